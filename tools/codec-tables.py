#!/usr/bin/env python3
"""Turns one family of the codec constant tables (a JSON file) into C++.

    tools/codec-tables.py FAMILY OUT_BASE [--namespace NS] [--data DIR]

reads DIR/FAMILY.json (FAMILY is mp3, aac, sbr, ps or adpcm; DIR defaults to
$VIREO_CODEC_TABLES, else ../shared/codec-tables beside the repository) and
writes OUT_BASE.h and OUT_BASE.cpp, relative to the repository root. Both
files start with a line naming this tool and the exact command, which is how
tools/check-codec-tables.sh finds and regenerates every committed output.

Every table becomes a `const` array in namespace NS (default FAMILY_tables),
declared with its full extents in the header (so `std::size` works) and
defined in the source file. How each JSON form maps:

  * integers, any rectangular shape: an array of the smallest of int8_t,
    int16_t, int32_t that holds every value;
  * decimal strings ("0.85749...") of any shape: a float array, the decimal
    written as given (the decoders compute in single precision);
  * ragged rows of integers (band offsets per rate): one flat array NAME plus
    NAME_rows[rows + 1], the index where each row starts;
  * Huffman code lists ([codeword, value...]): an array of HuffmanCode
    codec_tables::HuffmanCode {code, length, value[4]} (one type for all
    families, also reachable as NS::HuffmanCode); the codeword's bits are right-aligned in code,
    first transmitted bit highest; unused value slots are 0. NAME_arity says
    how many values each entry carries;
  * lists of records (objects): a struct NAME_record with one member per key
    (int32_t, bool or const char*; a null in an integer member becomes -1);
  * a single object: one NAME_record value;
  * extra keys beside `values` that hold integers or lists of numbers
    (rates_hz, LAV, offset, D_times_65536, values_extended, ...): emitted as
    NAME_KEY in the same forms; objects of such values as NAME_KEY_SUBKEY.
    Text-only keys (notes, axes, precision) become comments or are dropped.
"""
import argparse
import json
import os
import re
import sys

TOOL = "tools/codec-tables.py"
DECIMAL = re.compile(r"^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$")
BITS = re.compile(r"^[01]+$")


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def is_decimal(v):
    return isinstance(v, str) and DECIMAL.match(v) is not None


def leaves(v):
    if isinstance(v, list):
        for x in v:
            yield from leaves(x)
    else:
        yield v


def rect_shape(v):
    """Extents of a rectangular nested list, or None when ragged."""
    if not isinstance(v, list):
        return []
    if not v:
        return [0]
    subs = [rect_shape(x) for x in v]
    if any(s is None for s in subs) or any(s != subs[0] for s in subs):
        return None
    return [len(v)] + subs[0]


def int_type(values):
    lo, hi = min(values), max(values)
    for name, bits in (("std::int8_t", 8), ("std::int16_t", 16), ("std::int32_t", 32)):
        if -(1 << (bits - 1)) <= lo and hi < (1 << (bits - 1)):
            return name
    sys.exit(f"{TOOL}: value out of 32-bit range")


def float_literal(s):
    if "." not in s and "e" not in s and "E" not in s:
        s += ".0"
    return s + "f"


def braces(v, fmt, indent=2):
    """Nested initialiser text, eight leaves to a line at the innermost level."""
    if v and not isinstance(v[0], list):
        items = [fmt(x) for x in v]
        lines = [", ".join(items[i:i + 8]) for i in range(0, len(items), 8)]
        if len(lines) == 1:
            return "{" + lines[0] + "}"
        pad = " " * (indent + 2)
        return "{\n" + ",\n".join(pad + ln for ln in lines) + "\n" + " " * indent + "}"
    pad = " " * (indent + 2)
    inner = [braces(x, fmt, indent + 2) for x in v]
    return "{\n" + ",\n".join(pad + x for x in inner) + "\n" + " " * indent + "}"


class Emitter:
    def __init__(self):
        self.decls = []   # header lines
        self.defs = []    # source lines
        self.types = []   # header type definitions
        self.uses_huffman = False

    def comment(self, text):
        for line in wrap(text):
            self.decls.append("// " + line)

    def array(self, name, ctype, values):
        shape = rect_shape(values)
        dims = "".join(f"[{n}]" for n in shape)
        fmt = float_literal if ctype == "float" else str
        self.decls.append(f"extern const {ctype} {name}{dims};")
        self.defs.append(f"const {ctype} {name}{dims} = {braces(values, fmt, 0)};")

    def scalar(self, name, value):
        self.decls.append(f"inline constexpr std::int32_t {name} = {value};")

    def huffman(self, name, entries):
        self.uses_huffman = True
        arity = len(entries[0]) - 1
        for e in entries:
            if len(e[0]) > 32 or len(e) - 1 != arity:
                sys.exit(f"{TOOL}: {name}: malformed codeword entry {e}")
        self.decls.append(f"inline constexpr int {name}_arity = {arity};")
        self.decls.append(f"extern const HuffmanCode {name}[{len(entries)}];")
        rows = []
        for e in entries:
            vals = list(e[1:]) + [0] * (4 - arity)
            rows.append(f"  {{0x{int(e[0], 2):x}, {len(e[0])}, {{{', '.join(map(str, vals))}}}}},")
        self.defs.append(f"const HuffmanCode {name}[{len(entries)}] = {{\n" + "\n".join(rows) + "\n};")

    def records(self, name, recs, single):
        keys = []
        for r in recs:
            for k in r:
                if k not in keys:
                    keys.append(k)
        kinds = {}
        for k in keys:
            vals = [r.get(k) for r in recs if r.get(k) is not None]
            if all(isinstance(v, bool) for v in vals):
                kinds[k] = "bool"
            elif all(is_int(v) for v in vals):
                kinds[k] = "std::int32_t"
            elif all(isinstance(v, str) for v in vals):
                kinds[k] = "const char*"
            else:
                sys.exit(f"{TOOL}: {name}.{k}: mixed member types")
        members = "\n".join(f"  {kinds[k]} {k};" for k in keys)
        self.types.append(f"struct {name}_record {{\n{members}\n}};")

        def init(r):
            out = []
            for k in keys:
                v = r.get(k)
                if kinds[k] == "bool":
                    out.append("true" if v else "false")
                elif kinds[k] == "std::int32_t":
                    out.append("-1" if v is None else str(v))
                else:
                    out.append(json.dumps(v if v is not None else ""))
            return "{" + ", ".join(out) + "}"

        if single:
            self.decls.append(f"extern const {name}_record {name};")
            self.defs.append(f"const {name}_record {name} = {init(recs[0])};")
        else:
            self.decls.append(f"extern const {name}_record {name}[{len(recs)}];")
            body = ",\n".join("  " + init(r) for r in recs)
            self.defs.append(f"const {name}_record {name}[{len(recs)}] = {{\n{body}\n}};")

    def value(self, name, v, top):
        """Emits one JSON value under a C++ name; returns False when the value
        has no numeric form (text), which is only allowed for extra keys."""
        if is_int(v):
            self.scalar(name, v)
            return True
        if isinstance(v, dict):
            if top:
                self.records(name, [v], True)
                return True
            done = False
            for k, sub in v.items():
                done = self.value(f"{name}_{k}", sub, False) or done
            return done
        if not isinstance(v, list) or not v:
            return False
        if all(isinstance(x, dict) for x in v):
            self.records(name, v, False)
            return True
        if all(isinstance(x, list) and x and isinstance(x[0], str) and BITS.match(x[0])
               and all(is_int(y) for y in x[1:]) for x in v):
            self.huffman(name, v)
            return True
        flat = list(leaves(v))
        if all(is_int(x) for x in flat):
            if rect_shape(v) is not None:
                self.array(name, int_type(flat), v)
                return True
            if all(isinstance(r, list) and all(is_int(x) for x in r) for r in v):
                starts = [0]
                for r in v:
                    starts.append(starts[-1] + len(r))
                self.array(name, int_type(flat), flat)
                self.array(f"{name}_rows", int_type(starts), starts)
                return True
        if all(is_decimal(x) or is_int(x) for x in flat) and rect_shape(v) is not None:
            self.array(name, "float", json.loads(json.dumps(v), parse_int=str))
            return True
        if top:
            sys.exit(f"{TOOL}: {name}: no C++ form for these values")
        return False


def wrap(text, width=76):
    words = str(text).split()
    line = ""
    for w in words:
        if line and len(line) + 1 + len(w) > width:
            yield line
            line = w
        else:
            line = f"{line} {w}" if line else w
    if line:
        yield line


def main():
    ap = argparse.ArgumentParser(
        description="Generate C++ tables (OUT_BASE.h and OUT_BASE.cpp) from one codec-table family.",
        epilog=__doc__.split("\n\n", 2)[2], formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("family", help="mp3, aac, sbr, ps or adpcm (the JSON file's base name)")
    ap.add_argument("out_base", help="output path without extension, relative to the repository root")
    ap.add_argument("--namespace", help="C++ namespace (default FAMILY_tables)")
    ap.add_argument("--data", help="folder holding FAMILY.json")
    ap.add_argument("--root", help="write under this folder instead of the repository root")
    a = ap.parse_args()

    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    data = a.data or os.environ.get("VIREO_CODEC_TABLES") or os.path.join(repo, "..", "shared", "codec-tables")
    path = os.path.join(data, a.family + ".json")
    if not os.path.isfile(path):
        sys.exit(f"{TOOL}: {path} not found (set --data or VIREO_CODEC_TABLES)")
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    ns = a.namespace or f"{a.family}_tables"

    em = Emitter()
    for t in doc["tables"]:
        name = t["name"]
        em.decls.append("")
        em.comment(f"{name}: {t.get('meaning', '')}")
        if t.get("standard"):
            em.comment(f"Defined by: {t['standard']}")
        em.value(name, t["values"], True)
        for k, v in t.items():
            if k in ("name", "meaning", "standard", "values", "shape"):
                continue
            em.value(f"{name}_{k}", v, False)

    cmd = f"{TOOL} {a.family} {a.out_base}" + (f" --namespace {a.namespace}" if a.namespace else "")
    head = f"// Generated by {cmd} from {a.family}.json; do not edit by hand."
    hdr = [head, "#pragma once", "", "#include <cstdint>", ""]
    if em.uses_huffman:
        # One type shared by every family's header, so that one decoder can
        # walk codebooks of several families.
        hdr += ["#ifndef CODEC_TABLES_HUFFMAN_CODE", "#define CODEC_TABLES_HUFFMAN_CODE",
                "namespace codec_tables {",
                "// One codeword: its bits right-aligned in `code`, the first transmitted",
                "// bit highest; `length` bits long; up to four decoded values.",
                "struct HuffmanCode {", "  std::uint32_t code;", "  std::uint8_t length;",
                "  std::int16_t value[4];", "};", "}  // namespace codec_tables", "#endif", ""]
    hdr += [f"namespace {ns} {{", ""]
    if em.uses_huffman:
        hdr += ["using codec_tables::HuffmanCode;", ""]
    hdr += em.types
    hdr += em.decls
    hdr += ["", f"}}  // namespace {ns}", ""]
    src = [head, f'#include "{os.path.basename(a.out_base)}.h"', "", f"namespace {ns} {{", ""]
    for d in em.defs:
        src += [d, ""]
    src += [f"}}  // namespace {ns}", ""]

    root = a.root or repo
    out = os.path.join(root, a.out_base)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out + ".h", "w", encoding="utf-8") as f:
        f.write("\n".join(hdr))
    with open(out + ".cpp", "w", encoding="utf-8") as f:
        f.write("\n".join(src))


if __name__ == "__main__":
    main()
