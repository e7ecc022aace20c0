"""Driving the VireoScript 3 compiler (the Royale compc jar, run on the
system's Java) and turning its output into our ABC and SWF files.

The compiler writes SWC libraries; we keep only the one ABC block inside.
Libraries are compiled from one top source file (which includes the rest) so
that they come out as a single block. Programs are compiled against our own
libraries only, each handed to the compiler as a SWC that we build from the
library's ABC block.
"""

import io
import os
import shutil
import subprocess
import tempfile
import zipfile

from . import abc as A
from . import swf as S

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CONFIG = os.path.join(HERE, "royale-config.xml")
ROYALE_LIB = os.path.join("node_modules", "@apache-royale", "royale-js", "royale-asjs", "lib")
# The compiler keeps only metadata it is told about, and `native` is a keyword
# inside metadata: sources write [Native(...)] and the name is changed back.
SOURCE_METADATA = "Native"
NATIVE_METADATA = "native"


class CompileError(Exception):
    pass


def royale_dir():
    return os.environ.get("VIREO_ROYALE_DIR") or os.path.join(REPO, "build", "tools", "royale")


def compc_jar():
    jar = os.path.join(royale_dir(), ROYALE_LIB, "compiler-compc.jar")
    if not os.path.isfile(jar):
        raise CompileError("the compiler is not installed (%s missing); run scripts/install-royale.sh" % jar)
    return jar


def java():
    exe = shutil.which(os.environ.get("JAVA", "java"))
    if not exe:
        raise CompileError("no Java runtime found")
    return exe


def rename_metadata(data, old=SOURCE_METADATA, new=NATIVE_METADATA):
    """The block with the metadata name `old` changed to `new` in its string
    pool, in place (same length, so no offset of the block moves). Refused when
    the string also serves as something other than a metadata name."""
    if len(old.encode()) != len(new.encode()):
        raise CompileError("metadata names must have the same length")
    a = A.Abc(data)
    targets = {i for i, s in enumerate(a.strings) if s == old}
    used = {md.name for md in a.metadata} & targets
    if not used:
        return bytes(data)
    others = _string_uses_except_metadata_names(a)
    clash = used & others
    if clash:
        raise CompileError("string %r is used outside metadata names; cannot rename it in place" % old)
    out = bytearray(data)
    for i in used:
        off = a.string_offsets[i]
        out[off:off + len(old.encode())] = new.encode()
    A.Abc(bytes(out))  # still well formed
    return bytes(out)


def _string_uses_except_metadata_names(a):
    uses = set()
    for ns in a.namespaces[1:]:
        uses.add(ns.name)
    for mn in a.multinames[1:]:
        uses.add(mn.name)
    for m in a.methods:
        uses.add(m.name)
        uses.update(m.param_names)
        uses.update(v for v, k in m.options if k == A.CONST_UTF8)
    for md in a.metadata:
        for k, v in md.items:
            uses.update((k, v))

    def traits(ts):
        for t in ts:
            if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST) and t.vkind == A.CONST_UTF8:
                uses.add(t.vindex)

    for inst, cls in zip(a.instances, a.classes):
        traits(inst.traits)
        traits(cls.traits)
    for s in a.scripts:
        traits(s.traits)
    for b in a.bodies:
        traits(b.traits)
        # pushstring, dxns and debugfile operands
        uses.update(_code_strings(a, b.code))
    uses.discard(0)
    return uses


def _code_strings(a, code):
    from . import dump as D
    r = A.Reader(code)
    found = set()
    while r.pos < r.end:
        op = r.u8()
        name, kinds = D.OPCODES[op]
        for k in kinds:
            if k in (D.U8, D.S8):
                r.u8()
            elif k == D.S24:
                r.s24()
            elif k == D.STR:
                found.add(r.u30())
            elif k == D.SWITCH:
                r.s24()
                n = r.u30()
                for _ in range(n + 1):
                    r.s24()
            elif k == D.DEBUG:
                r.u8()
                found.add(r.u30())
                r.u8()
                r.u30()
            else:
                r.u30()
    return found


def _def_id(a, mn):
    ns = a.mn_ns(mn)
    uri = a.ns_uri(ns) if ns else ""
    local = a.mn_name(mn)
    return "%s:%s" % (uri, local) if uri else local


def make_swc(abc_data, name="library"):
    """A SWC library holding the block, for the compiler to compile against.
    Deterministic: fixed member order and times."""
    a = A.Abc(abc_data)
    defs = []
    for s in a.scripts:
        for t in s.traits:
            ns = a.mn_ns(t.name)
            if ns and a.namespaces[ns].kind == A.NS_PRIVATE:
                continue
            d = _def_id(a, t.name)
            if d not in defs:
                defs.append(d)
    from xml.sax.saxutils import quoteattr
    lines = ['<?xml version="1.0" ?>',
             '<swc xmlns="urn:vireo:library-catalog:1">',
             '  <versions><swc version="1.2"/></versions>',
             '  <features><feature-script-deps/></features>',
             '  <libraries>', '    <library path="library.swf">',
             '      <script name=%s mod="0">' % quoteattr(name)]
    lines += ['        <def id=%s/>' % quoteattr(d) for d in defs]
    lines += ['      </script>', '    </library>', '  </libraries>', '</swc>', '']
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for member, payload in (("catalog.xml", "\n".join(lines).encode()),
                                ("library.swf", S.wrap_movie([(name, abc_data)]))):
            info = zipfile.ZipInfo(member, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, payload)
    return buf.getvalue()


def _run_compc(sources, libraries, keep_metadata, workdir):
    out = os.path.join(workdir, "out.swc")
    cmd = [java(), "-Dsun.io.useCanonCaches=false", "-jar", compc_jar(),
           "-load-config=" + CONFIG, "-output=" + out]
    for i, lib in enumerate(libraries):
        path = os.path.join(workdir, "lib%d.swc" % i)
        with open(path, "wb") as f:
            f.write(make_swc(lib, "lib%d" % i))
        cmd.append("-compiler.external-library-path+=" + path)
    if keep_metadata:
        cmd.append("-compiler.keep-as3-metadata=" + SOURCE_METADATA)
    cmd += ["-include-sources=" + os.path.abspath(s) for s in sources]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=workdir)
    text = proc.stdout.decode("utf-8", "replace")
    if proc.returncode != 0 or not os.path.isfile(out):
        raise CompileError("compiler failed (status %d):\n%s" % (proc.returncode, text))
    with open(out, "rb") as f:
        blocks = S.abc_blocks_of_file(f.read())
    return blocks, text


def compile_library(top_source, libraries=()):
    """One ABC block from a library's top source file, with `native` metadata."""
    with tempfile.TemporaryDirectory(prefix="vs3c-") as work:
        blocks, log = _run_compc([top_source], libraries, True, work)
    if len(blocks) != 1:
        raise CompileError("expected one ABC block from %s, got %d" % (top_source, len(blocks)))
    return rename_metadata(blocks[0][1]), log


def compile_program(sources, libraries):
    """ABC blocks of a program's sources (one per source file, in order)."""
    with tempfile.TemporaryDirectory(prefix="vs3c-") as work:
        blocks, log = _run_compc(sources, libraries, False, work)
    if not blocks:
        raise CompileError("the compiler wrote no code for %s" % ", ".join(sources))
    return [b for _, b in blocks], log
