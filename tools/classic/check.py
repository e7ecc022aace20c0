"""Structural checks of classic movies: tags and sprites frame correctly; each
action block decodes to its End; body sizes and branch targets land on record
starts inside the same function body; pool indexes are below the block's pool
count; registers are below the function's register count (below the four run
registers elsewhere); every path reaches each record with one stack height.
Movies are read through the bounded readers of tools/vs3/swf.py.
"""

import struct

from vs3 import swf as S

from . import actions as T
from . import asm as A
from . import movie as M


class _Unit:
    """One function body (or a whole block): its record starts and branches."""

    def __init__(self, start, end, regs):
        self.start, self.end, self.regs = start, end, regs
        self.starts = set()
        self.branches = []
        self.records = {}      # position -> (decoded record or block, next position)


# Stack effects of the actions with fixed operands: (values popped, values pushed).
_BINARY = ("add", "subtract", "multiply", "divide", "equals", "less", "and", "or", "stringequals",
           "stringless", "stringgreater", "stringadd", "add2", "less2", "equals2", "strictequals", "greater",
           "modulo", "bitand", "bitor", "bitxor", "bitlshift", "bitrshift", "biturshift", "instanceof",
           "getmember", "getproperty", "delete", "castop")
_UNARY = ("not", "stringlength", "mbstringlength", "tointeger", "tonumber", "tostring", "typeof", "increment",
          "decrement", "chartoascii", "mbchartoascii", "asciitochar", "mbasciitochar", "random", "getvar",
          "targetpath", "delete2")
EFFECTS = dict([(op, (2, 1)) for op in _BINARY] + [(op, (1, 1)) for op in _UNARY] + [
    ("pop", (1, 0)), ("dup", (1, 2)), ("swap", (2, 2)), ("setvar", (2, 0)), ("settarget2", (1, 0)),
    ("setproperty", (3, 0)), ("clonesprite", (3, 0)), ("removesprite", (1, 0)), ("trace", (1, 0)),
    ("gettime", (0, 1)), ("definelocal", (2, 0)), ("definelocal2", (1, 0)), ("stringextract", (3, 1)),
    ("mbstringextract", (3, 1)), ("setmember", (3, 0)), ("extends", (2, 0)), ("call", (1, 0)),
    ("geturl2", (2, 0)), ("gotoframe2", (1, 0)), ("store", (1, 1)), ("with", (1, 0)),
    ("waitforframe2", (1, 0))])
# Actions whose count operand (a literal pushed before them) sets how many more values they pop:
# (position of the count below the top, values per counted item, fixed values, values pushed).
COUNTED = {"callfunction": (1, 1, 2, 1), "newobject": (1, 1, 2, 1), "callmethod": (2, 1, 3, 1),
           "newmethod": (2, 1, 3, 1), "initarray": (0, 1, 1, 1), "initobject": (0, 2, 1, 1),
           "implementsop": (1, 1, 2, 0)}


class BlockChecker:
    def __init__(self, data, where, problems):
        self.d, self.where, self.problems = data, where, problems
        self.pool = None

    def bad(self, pos, msg):
        self.problems.append("%s at byte %d: %s" % (self.where, pos, msg))

    def run(self, need_end=True):
        unit = _Unit(0, len(self.d), T.RUN_REGISTERS)
        last = self.scan(0, len(self.d), unit, 0)
        self.close(unit, frame_code=True)
        if need_end and last != 0:
            self.bad(len(self.d), "the block does not end with End")

    def close(self, unit, frame_code=False):
        bad_branch = False
        for pos, target in unit.branches:
            if target != unit.end and target not in unit.starts:
                self.bad(pos, "branch to %d lands on no record start of its body" % target)
                bad_branch = True
        if not bad_branch:
            self.heights(unit, frame_code)

    def heights(self, unit, frame_code):
        """Walks every path of a body with the stack height each action leaves
        (counts of calls and initialisers from the literal pushed before
        them): every record must be reached with one height, no action may
        pop more than the stack holds, and frame code ends with nothing left.
        A path stops at an enumeration, whose names are counted at run time."""
        order = sorted(unit.records)
        index = {p: i for i, p in enumerate(order)}
        seen = {}
        work = [(unit.start, ())]
        while work:
            pos, vals = work.pop()
            while True:
                if pos >= unit.end or pos not in unit.records:
                    if pos == unit.end and vals and frame_code:
                        self.bad(pos, "the block ends with %d values on the stack" % len(vals))
                    break
                if pos in seen:
                    if seen[pos] != len(vals):
                        self.bad(pos, "reached with %d and with %d values on the stack" % (seen[pos], len(vals)))
                    break
                seen[pos] = len(vals)
                rec, nxt = unit.records[pos]
                head = rec.rec if isinstance(rec, A.Block) else rec
                op = head.op
                if op in ("end", "return", "throw"):
                    need = 0 if op == "end" else 1
                    if len(vals) < need:
                        self.bad(pos, "%s finds an empty stack" % op)
                    elif op == "end" and vals and frame_code:
                        self.bad(pos, "the block ends with %d values on the stack" % len(vals))
                    break
                if op in ("enumerate", "enumerate2"):
                    break
                if op == "push":
                    vals = vals + tuple(v.value if v.kind == "int" else None for v in head.args)
                elif op in COUNTED:
                    at, per, fixed, pushed = COUNTED[op]
                    count = vals[-1 - at] if len(vals) > at else None
                    if count is None or count < 0:
                        break
                    popped = fixed + per * count
                    if len(vals) < popped:
                        self.bad(pos, "%s pops %d values from a stack of %d" % (op, popped, len(vals)))
                        break
                    vals = vals[:len(vals) - popped] + (None,) * pushed
                elif op == "startdrag":
                    constrain = vals[-3] if len(vals) >= 3 else None
                    if constrain is None:
                        break
                    popped = 7 if constrain == 1 else 3
                    if len(vals) < popped:
                        self.bad(pos, "startdrag pops %d values from a stack of %d" % (popped, len(vals)))
                        break
                    vals = vals[:len(vals) - popped]
                elif op in EFFECTS:
                    popped, pushed = EFFECTS[op]
                    if len(vals) < popped:
                        self.bad(pos, "%s pops %d values from a stack of %d" % (op, popped, len(vals)))
                        break
                    if op == "swap":
                        vals = vals[:-2] + (vals[-1], vals[-2])
                    elif op == "dup":
                        vals = vals + (vals[-1],)
                    elif op != "store":
                        vals = vals[:len(vals) - popped] + (None,) * pushed
                elif op in ("function", "function2"):
                    if not head.args[0]:
                        vals = vals + (None,)
                    nxt = nxt + rec.sizes[0]
                elif op == "try":
                    # The handler bodies are entered with the stack cut back to the try's height.
                    h = len(vals)
                    p = nxt + rec.sizes[0]
                    for size in rec.sizes[1:]:
                        if size:
                            work.append((p, (None,) * h))
                        p += size
                if op in ("if", "jump"):
                    if op == "if":
                        if not vals:
                            self.bad(pos, "if finds an empty stack")
                            break
                        vals = vals[:-1]
                    work.append((nxt + head.args[0], vals))
                    if op == "jump":
                        break
                if op in ("waitforframe", "waitforframe2"):
                    skip = head.kw["skip"] if op == "waitforframe" else head.args[0]
                    i = index[pos] + 1 + skip
                    work.append((order[i] if i < len(order) else unit.end, vals))
                pos = nxt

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
            unit.records[pos] = (rec, nxt)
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
                    inner = _Unit(nxt, nxt + total, regs)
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
