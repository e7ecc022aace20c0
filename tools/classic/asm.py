"""The classic-action assembler and disassembler, in one text format.

One record per line, `;` comments, labels ending in `:`. Records with bodies
(function, function2, with, try) take their bodies in braces, or, in the flat
form, an explicit size with the body's records following in line. The
disassembler prints records it cannot print canonically (a length that cuts a
record, operand bytes no canonical form gives, a body size that cuts a
record) as `raw` records and `bytes` lines, so that every byte string prints
and reassembles to the same bytes.

The assembler takes any code, length, size and byte, but only through its
explicit forms (`raw`, `bytes`, `t:N`, `size=`, `sizes=`, numeric offsets);
every field is range-checked before it is written.
"""

import math
import re
import struct

from . import actions as T


class AsmError(Exception):
    """A line the assembler cannot read, or a value that does not fit its field."""


# Nested bodies deeper than this print flat, so that hostile input cannot
# recurse without bound.
MAX_DEPTH = 64


# ---------------------------------------------------------------------------
# Items: what the text describes and what the compiler emits.

class Rec:
    """A canonical record: mnemonic and its operands (see encode_record)."""

    def __init__(self, op, *args, **kw):
        self.op = op
        self.args = list(args)
        self.kw = kw
        self.pos = None

    def __repr__(self):
        return "Rec(%r, %r, %r)" % (self.op, self.args, self.kw)


class Raw:
    """Any code with any operand bytes and, optionally, a declared length."""

    def __init__(self, code, payload=b"", length=None):
        self.code, self.payload, self.length = code, bytes(payload), length
        self.pos = None


class Bytes:
    """Bytes outside any record."""

    def __init__(self, data):
        self.data = bytes(data)
        self.pos = None


class Label:
    def __init__(self, name):
        self.name = name
        self.pos = None


class Push:
    """One Push value: kind is one of 'str', 'null', 'undefined', 'reg', 'bool',
    'double', 'int', 'const', 'const16', 'float', 'raw'."""

    def __init__(self, kind, value=None, extra=None):
        self.kind, self.value, self.extra = kind, value, extra

    def __eq__(self, other):
        return isinstance(other, Push) and (self.kind, self.value, self.extra) == (other.kind, other.value, other.extra)

    def __repr__(self):
        return "Push(%r, %r)" % (self.kind, self.value)


# ---------------------------------------------------------------------------
# Encoding

def _check(value, lo, hi, what):
    if not isinstance(value, int) or value < lo or value > hi:
        raise AsmError("%s %r is out of range %d to %d" % (what, value, lo, hi))
    return value


def cstring(raw, what="string"):
    if b"\0" in raw:
        raise AsmError("%s holds a NUL byte" % what)
    return raw + b"\0"


def double_bytes(v):
    """A Push double: two little-endian 32-bit halves, the high half first."""
    b = struct.pack("<d", v)
    return b[4:] + b[:4]


def double_of_bytes(b):
    return struct.unpack("<d", bytes(b[4:8]) + bytes(b[0:4]))[0]


def encode_push_value(p):
    k = p.kind
    if k == "str":
        return b"\x00" + cstring(p.value, "pushed string")
    if k == "null":
        return b"\x02"
    if k == "undefined":
        return b"\x03"
    if k == "reg":
        return b"\x04" + bytes([_check(p.value, 0, 255, "register")])
    if k == "bool":
        return b"\x05" + bytes([1 if p.value else 0])
    if k == "double":
        return b"\x06" + double_bytes(p.value)
    if k == "int":
        return b"\x07" + struct.pack("<i", _check(p.value, -2**31, 2**31 - 1, "integer"))
    if k == "const":
        if _check(p.value, 0, 65535, "constant index") < 256:
            return b"\x08" + bytes([p.value])
        return b"\x09" + struct.pack("<H", p.value)
    if k == "const16":
        return b"\x09" + struct.pack("<H", _check(p.value, 0, 65535, "constant index"))
    if k == "float":
        return b"\x01" + p.value      # the four bytes, as written
    if k == "raw":
        return bytes([_check(p.value, 0, 255, "push type")]) + p.extra
    raise AsmError("unknown push value kind %r" % k)


def _record(code, payload):
    if len(payload) > 65535:
        raise AsmError("record 0x%02X of %d bytes is longer than 65535" % (code, len(payload)))
    return bytes([code]) + struct.pack("<H", len(payload)) + payload


def encode_record(r, sizes=None, offset=None):
    """The bytes of a canonical record. sizes: the body sizes of a block record
    (from its braces, or its explicit size); offset: a resolved branch offset."""
    code, form = T.BY_NAME[r.op]
    a, kw = r.args, r.kw
    if form is None:
        if code >= 0x80:
            return _record(code, b"")
        return bytes([code])
    if form == "u16":
        p = struct.pack("<H", _check(a[0], 0, 65535, "frame"))
    elif form == "u8":
        p = bytes([_check(a[0], 0, 255, r.op + " operand")])
    elif form == "reg":
        p = bytes([_check(a[0], 0, 255, "register")])
    elif form == "u16u8":
        p = struct.pack("<HB", _check(a[0], 0, 65535, "frame"), _check(kw.get("skip", 0), 0, 255, "skip count"))
    elif form == "str":
        p = cstring(a[0])
    elif form == "str2":
        p = cstring(a[0]) + cstring(a[1])
    elif form == "pool":
        _check(len(a), 0, 65535, "constant count")
        p = struct.pack("<H", len(a)) + b"".join(cstring(s, "constant") for s in a)
    elif form == "push":
        p = b"".join(encode_push_value(v) for v in a)
    elif form == "branch":
        p = struct.pack("<h", _check(offset, -32768, 32767, "branch offset"))
    elif form == "gotoframe2":
        bias = kw.get("bias")
        flags = (T.GOTOFRAME2_PLAY if kw.get("play") else 0) | (T.GOTOFRAME2_BIAS if bias is not None else 0)
        p = bytes([flags]) + (struct.pack("<H", _check(bias, 0, 65535, "scene bias")) if bias is not None else b"")
    elif form == "with":
        p = struct.pack("<H", _check(sizes[0], 0, 65535, "with body size"))
    elif form == "function":
        params = kw.get("params", [])
        _check(len(params), 0, 65535, "parameter count")
        p = cstring(a[0], "function name") + struct.pack("<H", len(params))
        p += b"".join(cstring(n, "parameter name") for n in params)
        p += struct.pack("<H", _check(sizes[0], 0, 65535, "function body size"))
    elif form == "function2":
        params = kw.get("params", [])
        _check(len(params), 0, 65535, "parameter count")
        p = cstring(a[0], "function name") + struct.pack("<H", len(params))
        p += bytes([_check(kw.get("regs", 0), 0, 255, "register count")])
        p += struct.pack("<H", _check(kw.get("flags", 0), 0, 65535, "function flags"))
        for reg, name in params:
            p += bytes([_check(reg, 0, 255, "parameter register")]) + cstring(name, "parameter name")
        p += struct.pack("<H", _check(sizes[0], 0, 65535, "function body size"))
    elif form == "try":
        flags = kw["flags"]
        _check(flags, 0, 255, "try flags")
        p = bytes([flags]) + b"".join(struct.pack("<H", _check(s, 0, 65535, w))
                                      for s, w in zip(sizes, ("try body size", "catch body size", "finally body size")))
        catch = kw.get("catch", b"")
        if flags & T.TRY_REGISTER:
            p += bytes([_check(catch, 0, 255, "catch register")])
        else:
            p += cstring(catch, "catch name")
    else:
        raise AsmError("no encoder for %s" % r.op)
    return _record(code, p)


class Block:
    """A record with bodies: function, function2, with or try. bodies is a list
    of item lists (None for the flat form, with sizes given)."""

    def __init__(self, rec, bodies=None, sizes=None):
        self.rec, self.bodies, self.sizes = rec, bodies, sizes
        self.pos = None


def assemble(items):
    """The bytes of a list of items. Labels are resolved over the whole list."""
    out = bytearray()
    labels = {}
    fixups = []      # (position of the offset field, label, end of the record, item)

    def emit(lst):
        for it in lst:
            try:
                emit_one(it)
            except AsmError as e:
                # Name the construct (the compiler gives its items a position).
                where = getattr(it, "where", None)
                if where and not getattr(e, "located", False):
                    e = AsmError("%s: %s" % (where, e))
                    e.located = True
                    raise e
                raise

    def emit_one(it):
        it.pos = len(out)
        if isinstance(it, Label):
            if it.name in labels:
                raise AsmError("label %s is defined twice" % it.name)
            labels[it.name] = len(out)
        elif isinstance(it, Bytes):
            out.extend(it.data)
        elif isinstance(it, Raw):
            _check(it.code, 0, 255, "action code")
            if it.code < 0x80:
                if it.payload or it.length is not None:
                    raise AsmError("action 0x%02X has no length or operands; use a bytes line" % it.code)
                out.append(it.code)
            else:
                n = len(it.payload) if it.length is None else _check(it.length, 0, 65535, "record length")
                if len(it.payload) > 65535:
                    raise AsmError("record of %d bytes is longer than 65535" % len(it.payload))
                out.extend(bytes([it.code]) + struct.pack("<H", n) + it.payload)
        elif isinstance(it, Block):
            if it.bodies is None:
                out.extend(encode_record(it.rec, sizes=it.sizes))
                return
            header_at = len(out)
            n = len(it.bodies)
            out.extend(encode_record(it.rec, sizes=[0] * n))
            header_len = len(out) - header_at
            sizes = []
            for body in it.bodies:
                start = len(out)
                emit(body)
                sizes.append(len(out) - start)
            out[header_at:header_at + header_len] = encode_record(it.rec, sizes=sizes)
        elif isinstance(it, Rec):
            if T.BY_NAME[it.op][1] == "branch":
                target = it.args[0]
                if isinstance(target, int):
                    out.extend(encode_record(it, offset=target))
                else:
                    out.extend(encode_record(it, offset=0))
                    fixups.append((len(out) - 2, target, len(out), it))
            else:
                out.extend(encode_record(it))
        else:
            raise AsmError("cannot assemble %r" % (it,))

    emit(items)
    for at, name, end, it in fixups:
        if name not in labels:
            raise AsmError("label %s is not defined" % name)
        off = labels[name] - end
        if off < -32768 or off > 32767:
            where = getattr(it, "where", None)
            raise AsmError("%sbranch to %s is %d bytes away, beyond a 16-bit offset"
                           % (where + ": " if where else "", name, off))
        out[at:at + 2] = struct.pack("<h", off)
    return bytes(out)


# ---------------------------------------------------------------------------
# Decoding

class _Reader:
    def __init__(self, data):
        self.d, self.p = data, 0

    def need(self, n):
        if self.p + n > len(self.d):
            raise ValueError

    def u8(self):
        self.need(1)
        self.p += 1
        return self.d[self.p - 1]

    def u16(self):
        self.need(2)
        self.p += 2
        return struct.unpack_from("<H", self.d, self.p - 2)[0]

    def s16(self):
        self.need(2)
        self.p += 2
        return struct.unpack_from("<h", self.d, self.p - 2)[0]

    def cstr(self):
        end = self.d.find(b"\0", self.p)
        if end < 0:
            raise ValueError
        s = bytes(self.d[self.p:end])
        self.p = end + 1
        return s

    def done(self):
        return self.p == len(self.d)


def decode_push(payload):
    out = []
    i = 0
    while i < len(payload):
        t = payload[i]
        rest = payload[i + 1:]
        width = {2: 0, 3: 0, 4: 1, 5: 1, 6: 8, 7: 4, 8: 1, 9: 2, 1: 4}.get(t)
        if t == 0:
            end = rest.find(b"\0")
            if end < 0:
                out.append(Push("raw", t, bytes(rest)))
                break
            out.append(Push("str", bytes(rest[:end])))
            i += 2 + end
            continue
        if width is None or len(rest) < width:
            out.append(Push("raw", t, bytes(rest)))
            break
        v = rest[:width]
        if t == 1:
            out.append(Push("float", bytes(v)))
        elif t == 2:
            out.append(Push("null"))
        elif t == 3:
            out.append(Push("undefined"))
        elif t == 4:
            out.append(Push("reg", v[0]))
        elif t == 5:
            out.append(Push("bool", v[0] == 1) if v[0] in (0, 1) else Push("raw", 5, bytes(v)))
        elif t == 6:
            out.append(Push("double", double_of_bytes(v), bytes(v)))
        elif t == 7:
            out.append(Push("int", struct.unpack("<i", v)[0]))
        elif t == 8:
            out.append(Push("const", v[0]))
        elif t == 9:
            n = struct.unpack("<H", v)[0]
            out.append(Push("const" if n >= 256 else "const16", n))
        i += 1 + width
    return out


def decode_record(code, payload):
    """A canonical Rec (or Block header with sizes) for a record, or None."""
    if code not in T.BY_CODE:
        return None
    op, form = T.BY_CODE[code]
    r = _Reader(payload)
    try:
        if form is None:
            return Rec(op) if not payload else None
        if form in ("u16", "u8", "reg"):
            rec = Rec(op, r.u16() if form == "u16" else r.u8())
        elif form == "u16u8":
            rec = Rec(op, r.u16(), skip=r.u8())
        elif form == "str":
            rec = Rec(op, r.cstr())
        elif form == "str2":
            rec = Rec(op, r.cstr(), r.cstr())
        elif form == "pool":
            n = r.u16()
            rec = Rec(op, *[r.cstr() for _ in range(n)])
        elif form == "push":
            return Rec(op, *decode_push(payload))
        elif form == "branch":
            rec = Rec(op, r.s16())
        elif form == "gotoframe2":
            f = r.u8()
            if f & ~3:
                return None
            rec = Rec(op, play=bool(f & 1), bias=r.u16() if f & 2 else None)
        elif form == "with":
            return Block(Rec(op), sizes=[r.u16()]) if len(payload) == 2 else None
        elif form == "function":
            name = r.cstr()
            params = [r.cstr() for _ in range(r.u16())]
            size = r.u16()
            rec = Block(Rec(op, name, params=params), sizes=[size])
        elif form == "function2":
            name = r.cstr()
            n = r.u16()
            regs = r.u8()
            flags = r.u16()
            params = [(r.u8(), r.cstr()) for _ in range(n)]
            rec = Block(Rec(op, name, regs=regs, flags=flags, params=params), sizes=[r.u16()])
        elif form == "try":
            flags = r.u8()
            sizes = [r.u16(), r.u16(), r.u16()]
            catch = r.u8() if flags & T.TRY_REGISTER else r.cstr()
            rec = Block(Rec(op, flags=flags, catch=catch), sizes=sizes)
        else:
            return None
    except ValueError:
        return None
    return rec if r.done() else None


def _slice_record(data, pos, end):
    """(code, payload, next position) of the record at pos, or None when it runs past end."""
    code = data[pos]
    if code < 0x80:
        return code, b"", pos + 1
    if pos + 3 > end:
        return None
    n = struct.unpack_from("<H", data, pos + 1)[0]
    if pos + 3 + n > end:
        return None
    return code, bytes(data[pos + 3:pos + 3 + n]), pos + 3 + n


def parse_body(data, pos, end, depth=0):
    """Items of the code in data[pos:end], each with its position."""
    items = []
    while pos < end:
        sl = _slice_record(data, pos, end)
        if sl is None:
            b = Bytes(data[pos:end])
            b.pos = pos
            items.append(b)
            break
        code, payload, nxt = sl
        rec = decode_record(code, payload)
        if rec is not None:
            head = rec.rec if isinstance(rec, Block) else rec
            try:
                again = encode_record(head, sizes=getattr(rec, "sizes", None), offset=head.args[0] if T.BY_CODE[code][1] == "branch" else None)
            except AsmError:
                again = None
            if again != bytes(data[pos:nxt]):
                rec = None
        if rec is None:
            it = Raw(code, payload) if code >= 0x80 else Raw(code)
            it.pos = pos
            items.append(it)
            pos = nxt
            continue
        rec.pos = pos
        items.append(rec)
        if isinstance(rec, Block):
            rec.end = nxt
            _nest(rec, data, nxt, end, depth)
            if rec.bodies is not None:
                pos = nxt + sum(rec.sizes)
                continue
        pos = nxt
    return items


def _nest(blk, data, start, end, depth):
    """Puts the bodies of a block record in braces when they cut no record."""
    if depth >= MAX_DEPTH or start + sum(blk.sizes) > end:
        return
    r = blk.rec
    if r.op == "try":
        f = r.kw["flags"]
        if f & ~7 or (blk.sizes[1] and not f & T.TRY_CATCH) or (blk.sizes[2] and not f & T.TRY_FINALLY):
            return
    bodies = []
    p = start
    for s in blk.sizes:
        body = parse_body(data, p, p + s, depth + 1)
        if any(isinstance(x, Bytes) for x in body):
            return
        bodies.append(body)
        p += s
    blk.bodies = bodies


# ---------------------------------------------------------------------------
# Text

def quote(raw):
    """A byte string as text: UTF-8 where it is printable, \\xNN elsewhere."""
    out = ['"']
    for ch in raw.decode("utf-8", "surrogateescape"):
        o = ord(ch)
        if 0xDC80 <= o <= 0xDCFF:
            out.append("\\x%02x" % (o - 0xDC00))
        elif o < 0x20 or o == 0x7F:
            out.append("\\x%02x" % o)
        elif ch in '"\\':
            out.append("\\" + ch)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def _fmt_double(v, raw):
    if math.isfinite(v) and not (v == 0 and math.copysign(1, v) < 0):
        return repr(v)
    return "d:0x%016x" % struct.unpack("<Q", struct.pack("<d", v))[0]


def fmt_push(p):
    k = p.kind
    if k == "str":
        return quote(p.value)
    if k in ("null", "undefined"):
        return k
    if k == "reg":
        return "r:%d" % p.value
    if k == "bool":
        return "true" if p.value else "false"
    if k == "double":
        return _fmt_double(p.value, p.extra)
    if k == "int":
        return str(p.value)
    if k == "const":
        return "c:%d" % p.value
    if k == "const16":
        return "c16:%d" % p.value
    if k == "float":
        v = struct.unpack("<f", p.value)[0]
        if math.isfinite(v) and not (v == 0 and math.copysign(1, v) < 0):
            return "f:" + repr(v)
        return "f:0x%08x" % struct.unpack("<I", p.value)[0]
    return 't:%d "%s"' % (p.value, p.extra.hex())


def _fmt_flags(flags):
    names = [n for i, n in enumerate(T.FUNCTION2_FLAGS) if flags & (1 << i)]
    rest = flags & ~((1 << len(T.FUNCTION2_FLAGS)) - 1)
    if rest:
        names.append("0x%x" % rest)
    return "|".join(names) or "0"


def fmt_head(r, labels=None, pos=None, sizes=None):
    """The text of a record line (without a block's opening brace)."""
    op, a, kw = r.op, r.args, r.kw
    form = T.BY_NAME[op][1]
    if form is None:
        return op
    if form in ("u16", "u8"):
        return "%s %s" % (op, ("0x%02X" % a[0]) if op == "geturl2" else a[0])
    if form == "reg":
        return "%s r:%d" % (op, a[0])
    if form == "u16u8":
        return "%s %d skip=%d" % (op, a[0], kw["skip"])
    if form in ("str", "str2", "pool"):
        return (op + " " + ", ".join(quote(s) for s in a)).rstrip() if form == "pool" else op + " " + " ".join(quote(s) for s in a)
    if form == "push":
        return (op + " " + ", ".join(fmt_push(v) for v in a)).rstrip()
    if form == "branch":
        return "%s %s" % (op, labels if labels else a[0])
    if form == "gotoframe2":
        s = op + (" play" if kw.get("play") else "")
        return s + (" bias=%d" % kw["bias"] if kw.get("bias") is not None else "")
    size = "" if sizes is None else " size=%d" % sizes[0]
    if form == "with":
        return op + size
    if form == "function":
        return "%s %s params=(%s)%s" % (op, quote(a[0]), ", ".join(quote(n) for n in kw["params"]), size)
    if form == "function2":
        return "%s %s regs=%d flags=%s params=(%s)%s" % (
            op, quote(a[0]), kw["regs"], _fmt_flags(kw["flags"]),
            ", ".join("r%d %s" % (reg, quote(n)) for reg, n in kw["params"]), size)
    if form == "try":
        f = kw["flags"]
        s = op
        if sizes is not None:
            s += " flags=0x%02X" % f
        if f & T.TRY_REGISTER:
            s += " catch=r:%d" % kw["catch"]
        elif kw["catch"] or sizes is not None:
            s += " catch=" + quote(kw["catch"])
        if sizes is not None:
            s += " sizes=(%s)" % ", ".join(str(x) for x in sizes)
        return s
    raise AsmError("no text form for %s" % op)


def disassemble(data):
    """The text of a block of action bytes."""
    data = bytes(data)
    items = parse_body(data, 0, len(data))
    starts, ends, branches = set(), set(), []
    to_own_end = set()     # bodies with a branch to their own end: the label goes there

    enclosing = []         # (list id, end) of the bodies around the record being walked

    def walk(lst, end):
        enclosing.append((id(lst), end))
        for it in lst:
            starts.add(it.pos)
            if isinstance(it, Block) and it.bodies is not None:
                p = it.end
                for body, s in zip(it.bodies, it.sizes):
                    walk(body, p + s)
                    p += s
            elif isinstance(it, Rec) and T.BY_NAME[it.op][1] == "branch":
                target = it.pos + 5 + it.args[0]
                branches.append((it, target))
                # A branch to the end of a body around it: the label goes there.
                for body_id, body_end in reversed(enclosing):
                    if body_end == target:
                        to_own_end.add(body_id)
                        break
        enclosing.pop()
        ends.add(end)

    walk(items, len(data))
    targets = sorted({t for _, t in branches if t in starts or t in ends})
    names = {t: "L%d" % (i + 1) for i, t in enumerate(targets)}
    printed = set()
    lines = []
    pending_ends = set()

    def collect_pending(lst, end):
        # Positions whose label a body printed at its own end are not printed again.
        for it in lst:
            if isinstance(it, Block) and it.bodies is not None:
                p = it.end
                for body, s in zip(it.bodies, it.sizes):
                    if id(body) in to_own_end:
                        pending_ends.add(p + s)
                    collect_pending(body, p + s)
                    p += s
    collect_pending(items, len(data))

    def label(pos, indent, inline):
        if pos in names and pos not in printed:
            printed.add(pos)
            if inline:
                return names[pos] + ": "
            lines.append(indent + names[pos] + ":")
        return ""

    def out(lst, depth, end):
        ind = "  " * depth
        for it in lst:
            lab = label(it.pos, ind, True) if not (it.pos in pending_ends) else ""
            if isinstance(it, Bytes):
                lines.append(ind + lab + 'bytes "%s"' % it.data.hex(" "))
            elif isinstance(it, Raw):
                s = "raw 0x%02X" % it.code
                if it.code >= 0x80:
                    s += ' "%s"' % it.payload.hex()
                lines.append(ind + lab + s)
            elif isinstance(it, Block):
                if it.bodies is None:
                    lines.append(ind + lab + fmt_head(it.rec, sizes=it.sizes))
                    continue
                lines.append(ind + lab + fmt_head(it.rec) + " {")
                p = it.end
                heads = ["catch", "finally"]
                for i, (body, s) in enumerate(zip(it.bodies, it.sizes)):
                    if i > 0:
                        f = it.rec.kw["flags"]
                        if not f & (T.TRY_CATCH if i == 1 else T.TRY_FINALLY):
                            p += s
                            continue
                        lines.append(ind + "} %s {" % heads[i - 1])
                    out(body, depth + 1, p + s)
                    p += s
                lines.append(ind + "}")
            elif T.BY_NAME[it.op][1] == "branch":
                t = it.pos + 5 + it.args[0]
                lines.append(ind + lab + fmt_head(it, labels=names.get(t)))
            else:
                lines.append(ind + lab + fmt_head(it))
        if end not in starts or id(lst) in to_own_end:
            label(end, ind, False)

    out(items, 0, len(data))
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# Reading text

_TOKEN = re.compile(r'\s*(?:(;.*)|("(?:[^"\\]|\\.)*")|([(),{}=|])|([^\s"(),{}=|;]+))')


def _tokens(line, where):
    out = []
    pos = 0
    while pos < len(line):
        m = _TOKEN.match(line, pos)
        if not m or m.end() == pos:
            if line[pos:].strip() == "":
                break
            raise AsmError("%s: cannot read %r" % (where, line[pos:]))
        pos = m.end()
        if m.group(1):
            break
        if m.group(2):
            out.append(("s", _unquote(m.group(2), where)))
        elif m.group(3):
            out.append(("p", m.group(3)))
        elif m.group(4):
            out.append(("w", m.group(4)))
    return out


def _unquote(text, where):
    out = bytearray()
    i = 1
    body = text[:-1]
    while i < len(body):
        ch = body[i]
        if ch == "\\":
            nx = body[i + 1]
            if nx == "x":
                h = body[i + 2:i + 4]
                if not re.fullmatch(r"[0-9a-fA-F]{2}", h):
                    raise AsmError("%s: bad \\x escape" % where)
                out.append(int(h, 16))
                i += 4
                continue
            esc = {"n": b"\n", "t": b"\t", "r": b"\r", '"': b'"', "\\": b"\\"}.get(nx)
            if esc is None:
                raise AsmError("%s: unknown escape \\%s" % (where, nx))
            out.extend(esc)
            i += 2
        else:
            out.extend(ch.encode("utf-8", "surrogatepass"))
            i += 1
    return bytes(out)


def _int(text, where, what="number"):
    try:
        return int(text, 0)
    except ValueError:
        raise AsmError("%s: %r is not a %s" % (where, text, what))


def _hex(raw, where):
    try:
        return bytes.fromhex(raw.decode("ascii"))
    except (ValueError, UnicodeDecodeError):
        raise AsmError("%s: bad hex bytes" % where)


_DOUBLE = re.compile(r"[-+]?(\d+\.\d*|\.\d+|\d+(\.\d*)?[eE][-+]?\d+)$")


def parse_push_value(toks, where):
    kind, v = toks[0]
    if kind == "s":
        return Push("str", v), 1
    if kind != "w":
        raise AsmError("%s: bad push value" % where)
    if v in ("null", "undefined"):
        return Push(v), 1
    if v in ("true", "false"):
        return Push("bool", v == "true"), 1
    if v.startswith("c:") or v.startswith("c16:"):
        k, n = v.split(":", 1)
        return Push("const" if k == "c" else "const16", _int(n, where)), 1
    if v.startswith("r:"):
        return Push("reg", _int(v[2:], where)), 1
    if v.startswith("t:"):
        if len(toks) < 2 or toks[1][0] != "s":
            raise AsmError('%s: t:N needs a "hex" payload' % where)
        return Push("raw", _int(v[2:], where), _hex(toks[1][1], where)), 2
    if v.startswith("d:"):
        bits = _int(v[2:], where)
        _check(bits, 0, 2**64 - 1, "double bits")
        return Push("double", struct.unpack("<d", struct.pack("<Q", bits))[0]), 1
    if v.startswith("f:"):
        t = v[2:]
        if t.lower().startswith("0x"):
            return Push("float", struct.pack("<I", _check(_int(t, where), 0, 2**32 - 1, "float bits"))), 1
        try:
            return Push("float", struct.pack("<f", float(t))), 1
        except (ValueError, OverflowError):
            raise AsmError("%s: %r is not a float" % (where, t))
    if _DOUBLE.match(v):
        return Push("double", float(v)), 1
    if re.fullmatch(r"-?\d+", v):
        return Push("int", _check(int(v), -2**31, 2**31 - 1, where + ": integer")), 1
    raise AsmError("%s: bad push value %r" % (where, v))


def _split_commas(toks):
    groups, cur = [], []
    for t in toks:
        if t == ("p", ","):
            groups.append(cur)
            cur = []
        else:
            cur.append(t)
    if cur:
        groups.append(cur)
    return groups


def _kw(toks, where):
    """key=value pairs; a value is a word, a string, a|b|c or a (...) group."""
    kw, pos = {}, 0
    rest = []
    while pos < len(toks):
        if pos + 1 < len(toks) and toks[pos][0] == "w" and toks[pos + 1] == ("p", "="):
            key = toks[pos][1]
            pos += 2
            if pos < len(toks) and toks[pos] == ("p", "("):
                end = pos
                while end < len(toks) and toks[end] != ("p", ")"):
                    end += 1
                if end == len(toks):
                    raise AsmError("%s: unclosed (" % where)
                kw[key] = toks[pos + 1:end]
                pos = end + 1
            else:
                vals = [toks[pos]]
                pos += 1
                while pos + 1 < len(toks) and toks[pos] == ("p", "|"):
                    vals.append(toks[pos + 1])
                    pos += 2
                kw[key] = vals
        else:
            rest.append(toks[pos])
            pos += 1
    return kw, rest


def _flags(vals, where):
    f = 0
    for kind, v in vals:
        if v in T.FUNCTION2_FLAGS:
            f |= 1 << T.FUNCTION2_FLAGS.index(v)
        else:
            f |= _int(v, where, "flag")
    return f


class _Lines:
    def __init__(self, text, name):
        self.lines = text.split("\n")
        self.i = 0
        self.name = name

    def next(self):
        while self.i < len(self.lines):
            self.i += 1
            toks = _tokens(self.lines[self.i - 1], self.where())
            if toks:
                return toks
        return None

    def where(self):
        return "%s:%d" % (self.name, self.i)


def parse_text(text, name="<asm>"):
    """Items of assembler text."""
    src = _Lines(text, name)
    items, closer = _parse_lines(src, 0)
    if closer is not None:
        raise AsmError("%s: } without a block" % src.where())
    return items


def _parse_lines(src, depth):
    items = []
    while True:
        toks = src.next()
        if toks is None:
            if depth:
                raise AsmError("%s: block is not closed" % src.where())
            return items, None
        where = src.where()
        if toks[0] == ("p", "}"):
            return items, toks[1:]
        while toks and toks[0][0] == "w" and toks[0][1].endswith(":") and len(toks[0][1]) > 1 \
                and re.fullmatch(r"[A-Za-z_.$][\w.$]*:", toks[0][1]):
            items.append(Label(toks[0][1][:-1]))
            toks = toks[1:]
        if not toks:
            continue
        try:
            items.append(_parse_line(toks, src, where, depth))
        except (IndexError, KeyError, TypeError, ValueError, AttributeError):
            # An operand of the wrong kind or a key without a value.
            raise AsmError("%s: cannot read %s" % (where, " ".join(str(v) for _, v in toks)[:80]))


def _parse_line(toks, src, where, depth):
    kind, op = toks[0]
    args = toks[1:]
    if kind != "w":
        raise AsmError("%s: expected a mnemonic" % where)
    if op == "raw":
        kw, rest = _kw(args, where)
        if not rest or rest[0][0] != "w":
            raise AsmError("%s: raw needs a code" % where)
        code = _check(_int(rest[0][1], where), 0, 255, where + ": code")
        payload = _hex(rest[1][1], where) if len(rest) > 1 and rest[1][0] == "s" else b""
        length = _int(kw["len"][0][1], where) if "len" in kw else None
        return Raw(code, payload, length)
    if op == "bytes":
        if len(args) != 1 or args[0][0] != "s":
            raise AsmError('%s: bytes needs one "hex" string' % where)
        return Bytes(_hex(args[0][1], where))
    if op not in T.BY_NAME:
        raise AsmError("%s: unknown mnemonic %r" % (where, op))
    form = T.BY_NAME[op][1]
    opening = bool(args) and args[-1] == ("p", "{")
    if opening:
        args = args[:-1]
    if form in T.BLOCK_FORMS:
        return _parse_block(op, form, args, opening, src, where, depth)
    if opening:
        raise AsmError("%s: %s takes no body" % (where, op))
    kw, rest = _kw(args, where)
    try:
        if form is None:
            if rest:
                raise AsmError("%s: %s takes no operands" % (where, op))
            return Rec(op)
        if form == "push":
            vals = []
            for g in _split_commas(rest):
                v, n = parse_push_value(g, where)
                if n != len(g):
                    raise AsmError("%s: extra text after a push value" % where)
                vals.append(v)
            return Rec(op, *vals)
        if form == "pool":
            return Rec(op, *[_one_string(g, where) for g in _split_commas(rest)])
        if form in ("str", "str2"):
            strs = [v for k, v in rest if k == "s"]
            if len(strs) != (1 if form == "str" else 2) or len(strs) != len(rest):
                raise AsmError("%s: %s needs %d strings" % (where, op, 1 if form == "str" else 2))
            return Rec(op, *strs)
        if form == "reg":
            w = rest[0][1]
            return Rec(op, _int(w[2:] if w.startswith("r:") else w, where))
        if form in ("u16", "u8"):
            return Rec(op, _int(rest[0][1], where))
        if form == "u16u8":
            return Rec(op, _int(rest[0][1], where), skip=_int(kw["skip"][0][1], where) if "skip" in kw else 0)
        if form == "branch":
            w = rest[0][1]
            return Rec(op, _int(w, where) if re.fullmatch(r"[-+]?\d+|0x[0-9a-fA-F]+", w) else w)
        if form == "gotoframe2":
            return Rec(op, play=("w", "play") in rest, bias=_int(kw["bias"][0][1], where) if "bias" in kw else None)
    except (IndexError, KeyError):
        raise AsmError("%s: %s is missing an operand" % (where, op))
    raise AsmError("%s: cannot read %s" % (where, op))


def _one_string(g, where):
    if len(g) != 1 or g[0][0] != "s":
        raise AsmError("%s: expected a string" % where)
    return g[0][1]


def _parse_block(op, form, args, opening, src, where, depth):
    kw, rest = _kw(args, where)
    if depth >= MAX_DEPTH:
        raise AsmError("%s: blocks nest deeper than %d" % (where, MAX_DEPTH))
    if form == "function":
        rec = Rec(op, _one_string(rest, where), params=[_one_string(g, where) for g in _split_commas(kw.get("params", []))])
    elif form == "function2":
        params = []
        for g in _split_commas(kw.get("params", [])):
            if len(g) != 2 or g[0][0] != "w" or not g[0][1].startswith("r") or g[1][0] != "s":
                raise AsmError('%s: a parameter is rN "name"' % where)
            params.append((_int(g[0][1][1:], where), g[1][1]))
        rec = Rec(op, _one_string(rest, where), regs=_int(kw["regs"][0][1], where) if "regs" in kw else 0,
                  flags=_flags(kw.get("flags", []), where), params=params)
    elif form == "with":
        rec = Rec(op)
    else:
        catch = b""
        flags = 0
        if "catch" in kw:
            k, v = kw["catch"][0]
            if k == "s":
                catch = v
            elif v.startswith("r:"):
                catch = _int(v[2:], where)
                flags |= T.TRY_REGISTER
            else:
                raise AsmError('%s: catch=r:N or catch="name"' % where)
        rec = Rec(op, flags=flags, catch=catch)
    if not opening:
        key = "sizes" if form == "try" else "size"
        if key not in kw:
            raise AsmError("%s: %s needs a body in braces or %s=" % (where, op, key))
        sizes = [_int(v, where) for k, v in kw[key] if k == "w"]
        if form == "try" and "flags" in kw:
            rec.kw["flags"] = _int(kw["flags"][0][1], where)
        if len(sizes) != (3 if form == "try" else 1):
            raise AsmError("%s: wrong number of sizes" % where)
        return Block(rec, sizes=sizes)
    bodies = []
    body, closer = _parse_lines(src, depth + 1)
    bodies.append(body)
    if form == "try":
        bodies += [[], []]
        while closer:
            sect = closer[0][1] if closer[0][0] == "w" else None
            if sect not in ("catch", "finally") or closer[1:] != [("p", "{")]:
                raise AsmError("%s: expected } catch { or } finally {" % src.where())
            i = 1 if sect == "catch" else 2
            rec.kw["flags"] |= T.TRY_CATCH if i == 1 else T.TRY_FINALLY
            bodies[i], closer = _parse_lines(src, depth + 1)
    elif closer:
        raise AsmError("%s: unexpected text after }" % src.where())
    return Block(rec, bodies=bodies)


def assemble_text(text, name="<asm>"):
    return assemble(parse_text(text, name))
