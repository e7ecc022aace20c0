"""Structural checks of classic movies: tags and sprites frame correctly; each
action block decodes to its End; body sizes and branch targets land on record
starts inside the same function body; pool indexes are below the block's pool
count; registers are below the function's register count (below the four run
registers elsewhere). Movies are read through the bounded readers of
tools/vs3/swf.py.
"""

import struct

from vs3 import swf as S

from . import actions as T
from . import asm as A
from . import movie as M


class _Unit:
    """One function body (or a whole block): its record starts and branches."""

    def __init__(self, end, regs):
        self.end, self.regs = end, regs
        self.starts = set()
        self.branches = []


class BlockChecker:
    def __init__(self, data, where, problems):
        self.d, self.where, self.problems = data, where, problems
        self.pool = None

    def bad(self, pos, msg):
        self.problems.append("%s at byte %d: %s" % (self.where, pos, msg))

    def run(self, need_end=True):
        unit = _Unit(len(self.d), T.RUN_REGISTERS)
        last = self.scan(0, len(self.d), unit, 0)
        self.close(unit)
        if need_end and last != 0:
            self.bad(len(self.d), "the block does not end with End")

    def close(self, unit):
        for pos, target in unit.branches:
            if target != unit.end and target not in unit.starts:
                self.bad(pos, "branch to %d lands on no record start of its body" % target)

    def scan(self, pos, end, unit, depth):
        """Checks the records of [pos, end); answers the last record's code."""
        last = None
        while pos < end:
            sl = A._slice_record(self.d, pos, end)
            if sl is None:
                self.bad(pos, "record runs past its body")
                return None
            code, payload, nxt = sl
            unit.starts.add(pos)
            last = code
            if code not in T.BY_CODE:
                self.bad(pos, "unassigned action code 0x%02X" % code)
                pos = nxt
                continue
            rec = A.decode_record(code, payload)
            if rec is None:
                self.bad(pos, "malformed %s record" % T.BY_CODE[code][0])
                pos = nxt
                continue
            head = rec.rec if isinstance(rec, A.Block) else rec
            op = head.op
            if op == "constants":
                self.pool = len(head.args)
            elif op == "push":
                for v in head.args:
                    if v.kind == "raw":
                        self.bad(pos, "push value of type %d is malformed" % v.value)
                    elif v.kind in ("const", "const16") and (self.pool is None or v.value >= self.pool):
                        self.bad(pos, "constant %d is beyond the pool" % v.value)
                    elif v.kind == "reg" and v.value >= unit.regs:
                        self.bad(pos, "register %d is beyond the %d registers" % (v.value, unit.regs))
            elif op == "store" and head.args[0] >= unit.regs:
                self.bad(pos, "register %d is beyond the %d registers" % (head.args[0], unit.regs))
            elif T.BY_NAME[op][1] == "branch":
                unit.branches.append((pos, nxt + head.args[0]))
            if isinstance(rec, A.Block):
                total = sum(rec.sizes)
                if nxt + total > end:
                    self.bad(pos, "%s body runs past its enclosing body" % op)
                    return None
                if depth >= A.MAX_DEPTH:
                    self.bad(pos, "bodies nest too deeply")
                    return None
                if op in ("function", "function2"):
                    regs = head.kw["regs"] if op == "function2" else T.RUN_REGISTERS
                    if op == "function2":
                        for reg, _ in head.kw["params"]:
                            if reg and reg >= regs:
                                self.bad(pos, "parameter register %d is beyond the %d registers" % (reg, regs))
                    inner = _Unit(nxt + total, regs)
                    self.scan(nxt, nxt + total, inner, depth + 1)
                    self.close(inner)
                else:
                    if op == "try" and head.kw["flags"] & T.TRY_REGISTER and head.kw["catch"] >= unit.regs:
                        self.bad(pos, "catch register %d is beyond the %d registers" % (head.kw["catch"], unit.regs))
                    p = nxt
                    for s in rec.sizes:
                        self.scan(p, p + s, unit, depth + 1)
                        p += s
                pos = nxt + total
                continue
            pos = nxt
        return last


def check_block(data, where, problems, need_end=True):
    BlockChecker(bytes(data), where, problems).run(need_end)


def _clip_actions(p, pos, version, where, problems, visit):
    wide = version >= 6
    fw = 4 if wide else 2
    fmt = "<I" if wide else "<H"
    pos += 2 + fw
    i = 0
    while True:
        if pos + fw > len(p):
            problems.append("%s: clip actions are truncated" % where)
            return
        flags = struct.unpack_from(fmt, p, pos)[0]
        pos += fw
        if flags == 0:
            return
        if pos + 4 > len(p):
            problems.append("%s: clip action record is truncated" % where)
            return
        size = struct.unpack_from("<I", p, pos)[0]
        pos += 4
        if size > len(p) - pos:
            problems.append("%s: clip action record runs past the tag" % where)
            return
        body = p[pos:pos + size]
        if flags & M.CLIP_KEY_PRESS and wide:
            body = body[1:]
        i += 1
        events = "|".join(n for b, n in enumerate(M.CLIP_EVENTS) if flags & (1 << b)) or "0x%x" % flags
        visit(body, "%s clip action %d (%s)" % (where, i, events))
        pos += size


def _place(p, version, where, problems, visit):
    flags = p[0] if p else 0
    if not flags & 0x80:
        return
    # Walk the optional fields up to the clip actions.
    pos = 3
    if flags & 0x02:
        pos += 2
    if flags & 0x04:
        pos += _matrix_len(p, pos)
    if flags & 0x08:
        pos += _cxform_len(p, pos)
    if flags & 0x10:
        pos += 2
    if flags & 0x20:
        end = p.find(b"\0", pos)
        if end < 0:
            problems.append("%s: name is not terminated" % where)
            return
        pos = end + 1
    if flags & 0x40:
        pos += 2
    _clip_actions(p, pos, version, where, problems, visit)


class _Bits:
    def __init__(self, data, pos):
        self.d, self.bit = data, pos * 8

    def u(self, n):
        v = 0
        for _ in range(n):
            byte = self.d[self.bit // 8] if self.bit // 8 < len(self.d) else 0
            v = (v << 1) | ((byte >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return v


def _matrix_len(p, pos):
    b = _Bits(p, pos)
    if b.u(1):
        n = b.u(5)
        b.u(2 * n)
    if b.u(1):
        n = b.u(5)
        b.u(2 * n)
    n = b.u(5)
    b.u(2 * n)
    return (b.bit + 7) // 8 - pos


def _cxform_len(p, pos):
    b = _Bits(p, pos)
    add, mult = b.u(1), b.u(1)
    n = b.u(4)
    b.u(n * 4 * (add + mult))
    return (b.bit + 7) // 8 - pos


def _button(p, where, problems, visit):
    if len(p) < 5:
        problems.append("%s: button is truncated" % where)
        return
    off = struct.unpack_from("<H", p, 3)[0]
    if not off:
        return
    pos = 3 + off
    i = 0
    while pos + 4 <= len(p):
        size = struct.unpack_from("<H", p, pos)[0]
        end = pos + size if size else len(p)
        if end > len(p) or (size and size < 4):
            problems.append("%s: condition record runs past the tag" % where)
            return
        i += 1
        visit(p[pos + 4:end], "%s condition %d" % (where, i))
        if not size:
            return
        pos = end
    problems.append("%s: condition records are truncated" % where)


def _tags(stream, version, where, problems, visit, depth=0):
    frames = 0
    for code, p in stream:
        if code == S.TAG_SHOW_FRAME:
            frames += 1
        w = "%s frame %d" % (where, frames + 1)
        if code == M.TAG_DO_ACTION:
            visit(p, w + " DoAction")
        elif code == M.TAG_DO_INIT_ACTION:
            if len(p) < 2:
                problems.append("%s: DoInitAction is truncated" % w)
            else:
                visit(p[2:], w + " DoInitAction %d" % struct.unpack_from("<H", p)[0])
        elif code == M.TAG_DEFINE_SPRITE:
            if len(p) < 4:
                problems.append("%s: DefineSprite is truncated" % w)
                continue
            sid, count = struct.unpack_from("<HH", p)
            if depth >= A.MAX_DEPTH:
                problems.append("%s: sprites nest deeper than %d" % (w, A.MAX_DEPTH))
                continue
            n = _tags(S.iter_tag_stream(p, 4, "sprite %d" % sid), version, "%s sprite %d" % (w, sid), problems,
                      visit, depth + 1)
            if n != count:
                problems.append("%s: sprite %d declares %d frames and has %d" % (w, sid, count, n))
        elif code == M.TAG_PLACE_OBJECT2:
            _place(p, version, w + " placement", problems, visit)
        elif code == M.TAG_DEFINE_BUTTON2:
            _button(p, w + " button", problems, visit)
    return frames


def check_movie(data, visit=None):
    """The problems found in a movie (empty when it passes). visit (action
    bytes, where) is called for every block, by tag, sprite, frame, placement
    and event; by default it checks the block."""
    problems = []
    if visit is None:
        def visit(block, where):
            check_block(block, where, problems)
    try:
        version, body = S.read_movie(data)
        count = struct.unpack_from("<H", body, S.movie_header_length(body) - 2)[0]
        n = _tags(S.iter_tags(body), version, "movie", problems, visit)
        if n != count:
            problems.append("movie declares %d frames and has %d" % (count, n))
    except S.SwfError as e:
        problems.append(str(e))
    return problems
