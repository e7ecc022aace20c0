"""The classic-script compiler: ES5 source, parsed by acorn under node, to
classic action records.

Every error is collected with its file:line:col and reported together; a
compile with errors writes nothing. Code is built as assembler items
(tools/classic/asm.py) and written by the assembler, whose range checks make
a value that does not fit its field an error, never a wrapped field.
"""

import json
import math
import os
import subprocess

from . import actions as T
from . import asm as A
from .asm import Block, Label, Push, Rec

PARSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "parse.js")
NODE = os.environ.get("VIREO_NODE", "node")

MAX_REGISTERS = 255
MAX_SKIP = 255
MAX_RECORD = 65535


class CompileError(Exception):
    """One or more errors, each as file:line:col: message."""


_parsed = {}     # (path, text) -> the parser's JSON, so one process parses a source once


def parse(path, text):
    key = (path, text)
    if key in _parsed:
        return json.loads(_parsed[key])
    try:
        r = subprocess.run([NODE, PARSER, path], input=text.encode("utf-8"), capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise CompileError("%s: cannot run the parser (node): %s" % (path, e))
    if r.returncode != 0:
        raise CompileError(r.stderr.decode("utf-8", "replace").strip() or "%s: parser failed" % path)
    _parsed[key] = r.stdout
    return json.loads(r.stdout)


# ---------------------------------------------------------------------------
# Scope analysis

def _children(node):
    for k, v in node.items():
        if k in ("loc", "type"):
            continue
        if isinstance(v, dict) and "type" in v:
            yield k, v
        elif isinstance(v, list):
            for x in v:
                if isinstance(x, dict) and "type" in x:
                    yield k, x


def _refs(node, out):
    """Names read or written anywhere below node, nested functions included."""
    t = node["type"]
    if t == "Identifier":
        out.add(node["name"])
        return
    for k, c in _children(node):
        if t == "MemberExpression" and k == "property" and not node["computed"]:
            continue
        if t == "Property" and k == "key":
            continue
        if k == "label":
            continue
        _refs(c, out)


class FnInfo:
    """What one function (or the frame code) declares and uses."""

    def __init__(self, params):
        self.params = params
        self.vars = []            # in declaration order
        self.funcs = []           # function declarations, hoisted
        self.catches = []
        self.captured = set()
        self.uses = set()         # this, arguments, super, _root, _parent, _global
        self.dynamic = False      # with or eval: names must stay reachable by name
        self.called = set()       # names called as functions

    def declared(self):
        return set(self.params) | set(self.vars) | {f["id"]["name"] for f in self.funcs} | set(self.catches)


def analyze(body, params):
    info = FnInfo(params)

    def walk(n):
        t = n["type"]
        if t in ("FunctionDeclaration", "FunctionExpression"):
            if t == "FunctionDeclaration":
                info.funcs.append(n)
            inner = set()
            _refs(n["body"], inner)
            for p in n["params"]:
                inner.discard(p["name"])
            info.captured |= inner
            if "eval" in inner or _has_with(n["body"]):
                info.dynamic = True
            return
        if t == "VariableDeclarator" and n["id"]["name"] not in info.vars:
            info.vars.append(n["id"]["name"])
        if t == "CatchClause":
            info.catches.append(n["param"]["name"])
        if t in ("CallExpression", "NewExpression") and n["callee"]["type"] == "Identifier":
            info.called.add(n["callee"]["name"])
        if t == "WithStatement":
            info.dynamic = True
        if t == "ThisExpression":
            info.uses.add("this")
        if t == "Identifier" and n["name"] in ("arguments", "_root", "_parent", "_global", "eval", "__super"):
            info.uses.add({"__super": "super"}.get(n["name"], n["name"]))
            if n["name"] == "eval":
                info.dynamic = True
        for k, c in _children(n):
            if t == "MemberExpression" and k == "property" and not n["computed"]:
                continue
            if t == "Property" and k == "key":
                continue
            walk(c)

    for s in body:
        walk(s)
    return info


def _has_with(node):
    if node.get("type") == "WithStatement":
        return True
    return any(_has_with(c) for _, c in _children(node))


# ---------------------------------------------------------------------------
# Code generation

class Fn:
    """Per-function state of the generator."""

    def __init__(self, info, df2, top, parent=None):
        self.info = info
        self.parent = parent
        self.df2 = df2
        self.top = top
        self.regs = {}            # name -> register
        self.preload = {}         # this/arguments/... -> register
        self.next_reg = 1
        self.scratch = False      # register 0 used as a scratch slot
        self.targets = []         # break/continue targets, innermost last


class Target:
    def __init__(self, kind, labels, brk=None, cont=None):
        self.kind, self.labels, self.brk, self.cont = kind, labels, brk, cont


GLOBAL_FUNCTIONS = {
    "trace", "getURL", "loadMovie", "loadMovieNum", "loadVariables", "loadVariablesNum", "unloadMovie",
    "unloadMovieNum", "fscommand", "gotoAndPlay", "gotoAndStop", "nextFrame", "prevFrame", "play", "stop",
    "stopAllSounds", "toggleHighQuality", "getProperty", "setProperty", "duplicateMovieClip",
    "removeMovieClip", "startDrag", "stopDrag", "call", "eval", "set", "targetPath", "int", "random",
    "getTimer", "chr", "ord", "length", "substring", "mbchr", "mbord", "mblength", "mbsubstring",
}
SIMPLE = {  # name: (argument count, action)
    "trace": (1, "trace"), "nextFrame": (0, "nextframe"), "prevFrame": (0, "prevframe"), "play": (0, "play"),
    "stop": (0, "stop"), "stopAllSounds": (0, "stopsounds"), "toggleHighQuality": (0, "togglequality"),
    "removeMovieClip": (1, "removesprite"), "stopDrag": (0, "enddrag"), "call": (1, "call"),
    "eval": (1, "getvar"), "targetPath": (1, "targetpath"), "int": (1, "tointeger"), "random": (1, "random"),
    "getTimer": (0, "gettime"), "chr": (1, "asciitochar"), "ord": (1, "chartoascii"), "length": (1, "stringlength"),
    "substring": (3, "stringextract"), "mbchr": (1, "mbasciitochar"), "mbord": (1, "mbchartoascii"),
    "mblength": (1, "mbstringlength"), "mbsubstring": (3, "mbstringextract"),
}
# Global functions that leave a value.
VALUED = {"eval", "targetPath", "int", "random", "getTimer", "chr", "ord", "length", "substring", "mbchr",
          "mbord", "mblength", "mbsubstring", "getProperty"}
URL_METHODS = {"GET": 1, "POST": 2}

COMPARE = {"<": ["less2"], ">": ["greater"], "<=": ["greater", "not"], ">=": ["less2", "not"],
           "==": ["equals2"], "!=": ["equals2", "not"], "===": ["strictequals"], "!==": ["strictequals", "not"],
           "instanceof": ["instanceof"]}
ARITH = {"+": "add2", "-": "subtract", "*": "multiply", "/": "divide", "%": "modulo", "&": "bitand",
         "|": "bitor", "^": "bitxor", "<<": "bitlshift", ">>": "bitrshift", ">>>": "biturshift"}


class Compiler:
    def __init__(self, version=8, functions=None, codepage="cp1252"):
        if not 1 <= version <= 255:
            raise CompileError("SWF version %d is out of range" % version)
        self.version = version
        self.df2 = functions == 2 or (functions is None and version >= 7)
        self.codepage = codepage
        self.errors = []
        self.label_n = 0
        self.file = "<source>"

    # -- helpers
    def error(self, node, msg):
        loc = node.get("loc", {}).get("start", {}) if node else {}
        self.errors.append("%s:%d:%d: %s" % (self.file, loc.get("line", 0), loc.get("column", 0) + 1, msg))

    def where(self, node):
        loc = node.get("loc", {}).get("start", {})
        return "%s:%d:%d" % (self.file, loc.get("line", 0), loc.get("column", 0) + 1)

    def label(self):
        self.label_n += 1
        return "__L%d" % self.label_n

    def text(self, s, node):
        if "\0" in s:
            self.error(node, "string holds a NUL character")
            return b""
        try:
            return s.encode("utf-8" if self.version >= 6 else self.codepage, "strict")
        except UnicodeEncodeError:
            if self.version >= 6:
                self.error(node, "string %r holds a lone surrogate, which UTF-8 cannot write" % s[:40])
            else:
                self.error(node, "string %r cannot be written in code page %s below SWF 6" % (s[:40], self.codepage))
            return b""
        except LookupError:
            raise CompileError("unknown code page %s" % self.codepage)

    def push(self, out, *vals):
        out.append(Rec("push", *vals))

    def pstr(self, s, node):
        return Push("str", self.text(s, node))

    def num(self, v):
        if isinstance(v, bool):
            return Push("bool", v)
        if float(v).is_integer() and -2**31 <= v < 2**31 and not (v == 0 and math.copysign(1, v) < 0):
            return Push("int", int(v))
        return Push("double", float(v))

    # -- entry
    def compile(self, sources):
        """sources: [(path, text)], compiled into one block ending in End."""
        bodies = []
        for path, text in sources:
            self.file = path
            try:
                tree = parse(path, text)
            except CompileError as e:
                self.errors.append(str(e))
                continue
            bodies.append((path, tree["body"]))
        if self.errors:
            raise CompileError("\n".join(self.errors))
        all_stmts = [s for _, b in bodies for s in b]
        info = analyze(all_stmts, [])
        fn = Fn(info, False, True)
        out = []
        self.hoist(fn, out, all_stmts)
        for path, body in bodies:
            self.file = path
            for s in body:
                self.stmt(fn, s, out)
        out.append(Rec("end"))
        if self.errors:
            raise CompileError("\n".join(self.errors))
        out = self.finish(out)
        try:
            return A.assemble(out)
        except A.AsmError as e:
            raise CompileError(str(e))

    def finish(self, items):
        """One pool for the block, then consecutive pushes merged."""
        strs = []
        seen = set()

        def collect(lst):
            for it in lst:
                if isinstance(it, Rec) and it.op == "push":
                    for v in it.args:
                        if v.kind == "str" and v.value not in seen:
                            seen.add(v.value)
                            strs.append(v.value)
                elif isinstance(it, Block) and it.bodies:
                    for b in it.bodies:
                        collect(b)
        collect(items)
        pool, size = {}, 2
        for s in strs:
            if len(pool) >= 65535 or size + len(s) + 1 > 65535:
                break
            pool[s] = len(pool)
            size += len(s) + 1

        def rewrite(lst):
            out = []
            for it in lst:
                if isinstance(it, Rec) and it.op == "push":
                    vals = [Push("const", pool[v.value]) if v.kind == "str" and v.value in pool else v for v in it.args]
                    size = sum(len(A.encode_push_value(v)) for v in vals)
                    last = out[-1] if out else None
                    # Consecutive pushes share one record while it stays within its length field.
                    if isinstance(last, Rec) and last.op == "push" and last.size + size <= MAX_RECORD:
                        merged = Rec("push", *(last.args + vals))
                        merged.size = last.size + size
                        out[-1] = merged
                        continue
                    it = Rec("push", *vals)
                    it.size = size
                elif isinstance(it, Block) and it.bodies:
                    it.bodies = [rewrite(b) for b in it.bodies]
                out.append(it)
            return out
        items = rewrite(items)
        self.fix_skips(items)
        if pool:
            items.insert(0, Rec("constants", *pool.keys()))
        return items

    def fix_skips(self, lst):
        for i, it in enumerate(lst):
            if isinstance(it, Block) and it.bodies:
                for b in it.bodies:
                    self.fix_skips(b)
            # The skip count of ifFrameLoaded: the block's actions, counted
            # once pushes are merged (a label names the block's end until then).
            skip = it.kw.get("skip") if isinstance(it, Rec) and it.op == "waitforframe" else \
                it.args[0] if isinstance(it, Rec) and it.op == "waitforframe2" else None
            if isinstance(skip, str):
                end = next(j for j in range(i + 1, len(lst)) if isinstance(lst[j], Label) and lst[j].name == skip)
                n = sum(1 for x in lst[i + 1:end] if not isinstance(x, Label))
                if n > MAX_SKIP:
                    self.errors.append("%s: ifFrameLoaded block of %d actions is longer than %d" % (it.where, n, MAX_SKIP))
                    n = 0
                if it.op == "waitforframe":
                    it.kw["skip"] = n
                else:
                    it.args[0] = n
        if self.errors:
            raise CompileError("\n".join(self.errors))

    # -- functions
    def hoist(self, fn, out, body):
        for name in fn.info.vars:
            if name not in fn.regs and not fn.top:
                self.push(out, self.pstr(name, None))
                out.append(Rec("definelocal2"))
        for f in fn.info.funcs:
            self.function(fn, f, out, f["id"]["name"])

    def function(self, outer, node, out, name):
        body = node["body"]["body"]
        params = [p["name"] for p in node["params"]]
        info = analyze(body, params)
        df2 = self.df2
        fn = Fn(info, df2, False, outer)
        if node["type"] == "FunctionExpression" and node.get("id"):
            fn.self_name = node["id"]["name"]
            refs = set()
            _refs(node["body"], refs)
            if fn.self_name in refs and fn.self_name not in info.declared():
                self.error(node["id"], "a function expression cannot refer to its own name %s (it is compiled without one)" % fn.self_name)
        items = []
        rec_params = []
        flags = 0
        if df2:
            if not info.dynamic:
                order = [("this", 0), ("arguments", 2), ("super", None), ("_root", 6), ("_parent", 7), ("_global", 8)]
                used = info.uses - info.declared()
                if "_parent" in used:
                    used.discard("_global")
                for key, bit in order:
                    if key in used and bit is not None:
                        fn.preload[key] = fn.next_reg
                        fn.next_reg += 1
                        flags |= 1 << bit
                # A super call needs the this value: only suppress this when neither is used.
                if "this" not in info.uses and "super" not in info.uses:
                    flags |= 1 << 1
                if "arguments" not in info.uses:
                    flags |= 1 << 3
                if "super" not in info.uses:
                    flags |= 1 << 5
                excluded = {f["id"]["name"] for f in info.funcs} | {"arguments", "this"} | info.captured
                if self.version < 7:
                    # A value in a register can only be called through an undefined method name.
                    excluded |= info.called
                for n in params + info.vars + info.catches:
                    if n not in excluded and n not in fn.regs and fn.next_reg < MAX_REGISTERS:
                        fn.regs[n] = fn.next_reg
                        fn.next_reg += 1
            rec_params = [(fn.regs.get(p, 0), self.text(p, node)) for p in params]
        self.hoist(fn, items, body)
        for s in body:
            self.stmt(fn, s, items)
        fname = self.text(name, node) if name else b""
        if df2:
            count = fn.next_reg if fn.next_reg > 1 else (1 if fn.scratch else 0)
            rec = Rec("function2", fname, regs=count, flags=flags, params=rec_params)
        else:
            rec = Rec("function", fname, params=[self.text(p, node) for p in params])
        blk = Block(rec, bodies=[items])
        blk.where = self.where(node) + ": function body"
        out.append(blk)

    # -- statements
    def stmt(self, fn, s, out):
        m = getattr(self, "s_" + s["type"], None)
        if m is None:
            self.error(s, "%s is not supported" % s["type"])
            return
        start = len(out)
        m(fn, s, out)
        # Branches name the statement they belong to, for offset overflow errors.
        for it in out[start:]:
            if isinstance(it, Rec) and it.op in ("if", "jump") and not hasattr(it, "where"):
                it.where = self.where(s) + ": " + s["type"]

    def s_EmptyStatement(self, fn, s, out):
        pass

    def s_DebuggerStatement(self, fn, s, out):
        out.append(Rec("debugger"))

    def s_BlockStatement(self, fn, s, out):
        for x in s["body"]:
            self.stmt(fn, x, out)

    def s_FunctionDeclaration(self, fn, s, out):
        pass    # hoisted

    def s_ExpressionStatement(self, fn, s, out):
        self.expr(fn, s["expression"], out, want=False)

    def s_VariableDeclaration(self, fn, s, out):
        for d in s["declarations"]:
            if d["init"] is None:
                continue
            name = d["id"]["name"]
            if name in fn.regs:
                self.expr(fn, d["init"], out)
                out.append(Rec("store", fn.regs[name]))
                out.append(Rec("pop"))
            else:
                self.push(out, self.pstr(name, d))
                self.expr(fn, d["init"], out)
                out.append(Rec("definelocal"))

    def branch_false(self, fn, test, out, target):
        """Jumps to target when test is false: the test, Not, If."""
        self.expr(fn, test, out)
        out.append(Rec("not"))
        out.append(Rec("if", target))

    def s_IfStatement(self, fn, s, out):
        t = s["test"]
        if t["type"] == "CallExpression" and t["callee"]["type"] == "Identifier" and \
                t["callee"]["name"] in ("tellTarget", "ifFrameLoaded") and not self.shadowed(fn, t["callee"]["name"]):
            return self.block_form(fn, s, out)
        els = self.label()
        self.branch_false(fn, t, out, els)
        self.stmt(fn, s["consequent"], out)
        if s["alternate"]:
            end = self.label()
            out.append(Rec("jump", end))
            out.append(Label(els))
            self.stmt(fn, s["alternate"], out)
            out.append(Label(end))
        else:
            out.append(Label(els))

    def block_form(self, fn, s, out):
        t = s["test"]
        name = t["callee"]["name"]
        if s["alternate"]:
            self.error(s, "%s takes no else" % name)
        if len(t["arguments"]) != 1:
            self.error(t, "%s takes one argument" % name)
            return
        a = t["arguments"][0]
        fn.targets.append(Target("block", set()))
        if name == "tellTarget":
            if a["type"] == "Literal" and isinstance(a["value"], str):
                out.append(Rec("settarget", self.text(a["value"], a)))
            else:
                self.expr(fn, a, out)
                out.append(Rec("settarget2"))
            self.stmt(fn, s["consequent"], out)
            out.append(Rec("settarget", b""))
        else:
            end = self.label()
            if self.int_literal(a) is not None:
                r = Rec("waitforframe", self.frame_number(a), skip=end)
            else:
                self.expr(fn, a, out)
                r = Rec("waitforframe2", end)
            r.where = self.where(s)
            out.append(r)
            self.stmt(fn, s["consequent"], out)
            out.append(Label(end))
        fn.targets.pop()

    def s_LabeledStatement(self, fn, s, out):
        body = s["body"]
        labels = set(s.get("_labels", set())) | {s["label"]["name"]}
        if body["type"] in ("WhileStatement", "DoWhileStatement", "ForStatement", "ForInStatement", "LabeledStatement"):
            body = dict(body)
            body["_labels"] = labels
            self.stmt(fn, body, out)
            return
        end = self.label()
        fn.targets.append(Target("label", labels, brk=end))
        self.stmt(fn, body, out)
        fn.targets.pop()
        out.append(Label(end))

    def s_WhileStatement(self, fn, s, out):
        top, end = self.label(), self.label()
        out.append(Label(top))
        self.branch_false(fn, s["test"], out, end)
        fn.targets.append(Target("loop", s.get("_labels", set()), brk=end, cont=top))
        self.stmt(fn, s["body"], out)
        fn.targets.pop()
        out.append(Rec("jump", top))
        out.append(Label(end))

    def s_DoWhileStatement(self, fn, s, out):
        top, cont, end = self.label(), self.label(), self.label()
        out.append(Label(top))
        fn.targets.append(Target("loop", s.get("_labels", set()), brk=end, cont=cont))
        self.stmt(fn, s["body"], out)
        fn.targets.pop()
        out.append(Label(cont))
        self.expr(fn, s["test"], out)
        out.append(Rec("if", top))
        out.append(Label(end))

    def s_ForStatement(self, fn, s, out):
        if s["init"]:
            if s["init"]["type"] == "VariableDeclaration":
                self.stmt(fn, s["init"], out)
            else:
                self.expr(fn, s["init"], out, want=False)
        top, cont, end = self.label(), self.label(), self.label()
        out.append(Label(top))
        if s["test"]:
            self.branch_false(fn, s["test"], out, end)
        fn.targets.append(Target("loop", s.get("_labels", set()), brk=end, cont=cont))
        self.stmt(fn, s["body"], out)
        fn.targets.pop()
        out.append(Label(cont))
        if s["update"]:
            self.expr(fn, s["update"], out, want=False)
        out.append(Rec("jump", top))
        out.append(Label(end))

    def s_ForInStatement(self, fn, s, out):
        right = s["right"]
        if right["type"] == "Identifier" and right["name"] not in fn.regs and right["name"] not in fn.preload \
                and right["name"] != "undefined":
            self.push(out, self.pstr(right["name"], right))
            out.append(Rec("enumerate"))
        else:
            self.expr(fn, right, out)
            out.append(Rec("enumerate2"))
        top, exit_, end = self.label(), self.label(), self.label()
        out.append(Label(top))
        out.append(Rec("dup"))
        self.push(out, Push("null"))
        out.append(Rec("equals2"))
        out.append(Rec("if", exit_))
        left = s["left"]
        if left["type"] == "VariableDeclaration":
            name = left["declarations"][0]["id"]["name"]
            if name in fn.regs:
                out += [Rec("store", fn.regs[name]), Rec("pop")]
            else:
                self.push(out, self.pstr(name, left))
                out += [Rec("swap"), Rec("definelocal")]
        else:
            self.store_top(fn, left, out)
        fn.targets.append(Target("forin", s.get("_labels", set()), brk=end, cont=top))
        self.stmt(fn, s["body"], out)
        fn.targets.pop()
        out.append(Rec("jump", top))
        out.append(Label(exit_))
        out.append(Rec("pop"))
        out.append(Label(end))

    def drain(self, out):
        """Pops the names an enumeration left, up to and including its null."""
        top = self.label()
        out.append(Label(top))
        self.push(out, Push("null"))
        out += [Rec("equals2"), Rec("not"), Rec("if", top)]

    def store_top(self, fn, target, out):
        """Stores the value on top of the stack into target, consuming it."""
        if target["type"] == "Identifier":
            name = target["name"]
            if name in fn.regs:
                out += [Rec("store", fn.regs[name]), Rec("pop")]
            else:
                self.push(out, self.pstr(name, target))
                out += [Rec("swap"), Rec("setvar")]
        elif target["type"] == "MemberExpression":
            # value → value, o → o, value → o, value, p → o, p, value
            self.expr(fn, target["object"], out)
            out.append(Rec("swap"))
            self.prop(fn, target, out)
            out += [Rec("swap"), Rec("setmember")]
        else:
            self.error(target, "cannot assign to this expression")

    def jump_out(self, fn, s, kind):
        name = s["label"]["name"] if s.get("label") else None
        out_of = []
        for t in reversed(fn.targets):
            if name is None:
                hit = t.kind in ("loop", "forin") or (t.kind == "switch" and kind == "break")
            else:
                hit = name in t.labels and (kind == "break" or t.kind in ("loop", "forin"))
            if hit:
                return t, out_of
            out_of.append(t)
        self.error(s, "%s has no target" % kind + (" " + name if name else ""))
        return None, out_of

    def leave(self, fn, s, out_of, out):
        for t in out_of:
            if t.kind == "tryfinally":
                self.error(s, "break or continue cannot leave a try that has a finally body")
            elif t.kind in ("finally", "block"):
                self.error(s, "break or continue cannot leave a finally body, tellTarget or ifFrameLoaded block")
            elif t.kind == "forin":
                self.drain(out)

    def s_BreakStatement(self, fn, s, out):
        t, out_of = self.jump_out(fn, s, "break")
        if t is None:
            return
        self.leave(fn, s, out_of, out)
        if t.kind == "forin":
            self.drain(out)
        elif t.kind == "switch":
            pass
        out.append(Rec("jump", t.brk))

    def s_ContinueStatement(self, fn, s, out):
        t, out_of = self.jump_out(fn, s, "continue")
        if t is None:
            return
        self.leave(fn, s, out_of, out)
        out.append(Rec("jump", t.cont))

    def s_ReturnStatement(self, fn, s, out):
        if fn.top:
            self.error(s, "return outside a function")
            return
        if s["argument"]:
            self.expr(fn, s["argument"], out)
        else:
            self.push(out, Push("undefined"))
        forins = [t for t in fn.targets if t.kind == "forin"]
        if forins:
            self.use_scratch(fn)
            out += [Rec("store", 0), Rec("pop")]
            for _ in forins:
                self.drain(out)
            self.push(out, Push("reg", 0))
        out.append(Rec("return"))

    def s_ThrowStatement(self, fn, s, out):
        self.expr(fn, s["argument"], out)
        out.append(Rec("throw"))

    def s_SwitchStatement(self, fn, s, out):
        self.expr(fn, s["discriminant"], out)
        end = self.label()
        entries = []
        default = None
        for c in s["cases"]:
            lt, lb = self.label(), self.label()
            entries.append((lt, lb))
            if c["test"] is None:
                default = lt
                continue
            out.append(Rec("dup"))
            self.expr(fn, c["test"], out)
            out.append(Rec("strictequals"))
            out.append(Rec("if", lt))
        if default:
            out.append(Rec("jump", default))
        else:
            out.append(Rec("pop"))
            out.append(Rec("jump", end))
        fn.targets.append(Target("switch", s.get("_labels", set()), brk=end))
        for i, (c, (lt, lb)) in enumerate(zip(s["cases"], entries)):
            if i > 0:
                out.append(Rec("jump", lb))
            out.append(Label(lt))
            out.append(Rec("pop"))
            out.append(Label(lb))
            for x in c["consequent"]:
                self.stmt(fn, x, out)
        fn.targets.pop()
        out.append(Label(end))

    def s_WithStatement(self, fn, s, out):
        self.expr(fn, s["object"], out)
        body = []
        self.stmt(fn, s["body"], body)
        blk = Block(Rec("with"), bodies=[body])
        blk.where = self.where(s) + ": with body"
        out.append(blk)

    def s_TryStatement(self, fn, s, out):
        handler, fin = s["handler"], s["finalizer"]
        after = self.label()
        tb = []
        fn.targets.append(Target("tryfinally" if fin else "try", set()))
        self.stmt(fn, s["block"], tb)
        fn.targets.pop()
        tb.append(Rec("jump", after))
        cb, fb = [], []
        flags = 0
        catch = b""
        if handler:
            flags |= T.TRY_CATCH
            name = handler["param"]["name"]
            if name in fn.regs:
                flags |= T.TRY_REGISTER
                catch = fn.regs[name]
            else:
                catch = self.text(name, handler)
            fn.targets.append(Target("tryfinally" if fin else "try", set()))
            self.stmt(fn, handler["body"], cb)
            fn.targets.pop()
        if fin:
            flags |= T.TRY_FINALLY
            fb.append(Label(after))
            fn.targets.append(Target("finally", set()))
            self.stmt(fn, fin, fb)
            fn.targets.pop()
        blk = Block(Rec("try", flags=flags, catch=catch), bodies=[tb, cb, fb])
        blk.where = self.where(s) + ": try"
        out.append(blk)
        if not fin:
            out.append(Label(after))

    # -- expressions
    def shadowed(self, fn, name):
        """Whether a declaration of this function, an enclosing one or the program holds name."""
        while fn is not None:
            if name in fn.info.declared():
                return True
            fn = fn.parent
        return False

    def use_scratch(self, fn):
        fn.scratch = True

    def expr(self, fn, e, out, want=True):
        m = getattr(self, "e_" + e["type"], None)
        if m is None:
            self.error(e, "%s is not supported" % e["type"])
            if want:
                self.push(out, Push("undefined"))
            return
        left = m(fn, e, out, want)
        if want and left is False:
            self.push(out, Push("undefined"))
        elif not want and left is not False:
            out.append(Rec("pop"))

    # Each e_ method leaves one value, or returns False when it left none.
    def e_Literal(self, fn, e, out, want):
        v = e["value"]
        if e.get("regex"):
            self.error(e, "regular-expression literals are not supported")
            v = None
        if v is None:
            self.push(out, Push("null"))
        elif isinstance(v, str):
            self.push(out, self.pstr(v, e))
        else:
            self.push(out, self.num(v))

    def e_Identifier(self, fn, e, out, want):
        name = e["name"]
        if name == "undefined" and not self.shadowed(fn, name):
            return self.push(out, Push("undefined"))
        if name in fn.regs:
            return self.push(out, Push("reg", fn.regs[name]))
        if name in fn.preload:
            return self.push(out, Push("reg", fn.preload[name]))
        if name == "__super":
            name = "super"
        self.push(out, self.pstr(name, e))
        out.append(Rec("getvar"))

    def e_ThisExpression(self, fn, e, out, want):
        if "this" in fn.preload:
            return self.push(out, Push("reg", fn.preload["this"]))
        self.push(out, self.pstr("this", e))
        out.append(Rec("getvar"))

    def prop(self, fn, m, out):
        if m["computed"]:
            self.expr(fn, m["property"], out)
        else:
            self.push(out, self.pstr(m["property"]["name"], m["property"]))

    def e_MemberExpression(self, fn, e, out, want):
        self.expr(fn, e["object"], out)
        self.prop(fn, e, out)
        out.append(Rec("getmember"))

    def e_ArrayExpression(self, fn, e, out, want):
        for x in reversed(e["elements"]):
            if x is None:
                self.push(out, Push("undefined"))
            else:
                self.expr(fn, x, out)
        self.push(out, self.num(len(e["elements"])))
        out.append(Rec("initarray"))

    def e_ObjectExpression(self, fn, e, out, want):
        for p in e["properties"]:
            if p["kind"] != "init":
                self.error(p, "getters and setters in object literals are not supported")
                continue
            k = p["key"]
            key = k["name"] if k["type"] == "Identifier" else k["value"]
            if not isinstance(key, str):
                key = str(int(key)) if float(key).is_integer() else repr(key)
            self.push(out, self.pstr(key, k))
            self.expr(fn, p["value"], out)
        self.push(out, self.num(len(e["properties"])))
        out.append(Rec("initobject"))

    def e_FunctionExpression(self, fn, e, out, want):
        self.function(fn, e, out, "")

    def e_SequenceExpression(self, fn, e, out, want):
        for x in e["expressions"][:-1]:
            self.expr(fn, x, out, want=False)
        self.expr(fn, e["expressions"][-1], out, want)
        return None if want else False

    def e_UnaryExpression(self, fn, e, out, want):
        op, a = e["operator"], e["argument"]
        if op == "delete":
            if a["type"] == "MemberExpression":
                self.expr(fn, a["object"], out)
                self.prop(fn, a, out)
                out.append(Rec("delete"))
            elif a["type"] == "Identifier":
                self.push(out, self.pstr(a["name"], a))
                out.append(Rec("delete2"))
            else:
                self.expr(fn, a, out, want=False)
                self.push(out, Push("bool", True))
            return
        if op == "-" and a["type"] == "Literal" and isinstance(a["value"], (int, float)) and not isinstance(a["value"], bool):
            return self.push(out, self.num(-a["value"]))
        self.expr(fn, a, out)
        if op == "typeof":
            out.append(Rec("typeof"))
        elif op == "void":
            out.append(Rec("pop"))
            self.push(out, Push("undefined"))
        elif op == "!":
            out.append(Rec("not"))
        elif op == "-":
            self.push(out, Push("int", -1))
            out.append(Rec("multiply"))
        elif op == "+":
            out.append(Rec("tonumber"))
        elif op == "~":
            self.push(out, Push("int", -1))
            out.append(Rec("bitxor"))

    def e_BinaryExpression(self, fn, e, out, want):
        op = e["operator"]
        if op == "in":
            self.error(e, "the in operator is not supported")
        self.expr(fn, e["left"], out)
        self.expr(fn, e["right"], out)
        if op in COMPARE:
            out += [Rec(x) for x in COMPARE[op]]
        elif op in ARITH:
            out.append(Rec(ARITH[op]))

    def e_LogicalExpression(self, fn, e, out, want):
        end = self.label()
        self.expr(fn, e["left"], out)
        out.append(Rec("dup"))
        if e["operator"] == "&&":
            out.append(Rec("not"))
        out.append(Rec("if", end))
        out.append(Rec("pop"))
        self.expr(fn, e["right"], out)
        out.append(Label(end))

    def e_ConditionalExpression(self, fn, e, out, want):
        els, end = self.label(), self.label()
        self.branch_false(fn, e["test"], out, els)
        self.expr(fn, e["consequent"], out)
        out.append(Rec("jump", end))
        out.append(Label(els))
        self.expr(fn, e["alternate"], out)
        out.append(Label(end))

    def plain(self, e):
        t = e["type"]
        if t in ("Identifier", "ThisExpression", "Literal"):
            return True
        return t == "MemberExpression" and self.plain(e["object"]) and \
            (not e["computed"] or self.plain(e["property"]))

    def simple_prop(self, m):
        return not m["computed"] or m["property"]["type"] in ("Literal", "Identifier", "ThisExpression")

    def update(self, fn, target, out, want, prefix, compute):
        """Reads target, applies compute (which leaves the new value), stores
        it, and leaves the new value (prefix) or the old number (postfix)."""
        if target["type"] == "Identifier":
            name = target["name"]
            if name in fn.regs or name in fn.preload:
                reg = fn.regs.get(name, fn.preload.get(name))
                self.push(out, Push("reg", reg))
                if want and not prefix:
                    out += [Rec("tonumber"), Rec("dup")]
                compute(out)
                out.append(Rec("store", reg))
                if not want or not prefix:
                    out.append(Rec("pop"))
                return None if want else False
            if not want:
                self.push(out, self.pstr(name, target))
                self.push(out, self.pstr(name, target))
                out.append(Rec("getvar"))
                compute(out)
                out.append(Rec("setvar"))
                return False
            return self.update_on_stack(fn, target, out, prefix, compute)
        if target["type"] != "MemberExpression":
            self.error(target, "cannot assign to this expression")
            return False
        if not self.simple_prop(target):
            self.error(target, "a computed member name here must be a name or a literal (it is read twice)")
            return False
        if want and not fn.df2:
            # Stack only: the object is read twice, so it must be a plain reference.
            if not self.plain(target["object"]):
                self.error(target, "an update used as a value needs a plain object reference here "
                                   "(a name, this or their members)")
                return False
            return self.update_on_stack(fn, target, out, prefix, compute)
        self.expr(fn, target["object"], out)
        out.append(Rec("dup"))
        self.prop(fn, target, out)
        out.append(Rec("getmember"))
        if want and not prefix:
            self.use_scratch(fn)
            out += [Rec("tonumber"), Rec("store", 0)]
        compute(out)
        if want and prefix:
            self.use_scratch(fn)
            out.append(Rec("store", 0))
        self.prop(fn, target, out)
        out += [Rec("swap"), Rec("setmember")]
        if want:
            self.push(out, Push("reg", 0))
            return None
        return False

    def update_on_stack(self, fn, target, out, prefix, compute):
        """An update whose value is used, with no register: reads target,
        keeps the new value (prefix) or the old number (postfix) below the store."""
        self.expr(fn, target, out)
        if not prefix:
            out += [Rec("tonumber"), Rec("dup")]
        compute(out)
        if prefix:
            out.append(Rec("dup"))
        self.store_top(fn, target, out)
        return None

    def e_UpdateExpression(self, fn, e, out, want):
        op = "increment" if e["operator"] == "++" else "decrement"
        return self.update(fn, e["argument"], out, want, e["prefix"], lambda o: o.append(Rec(op)))

    def e_AssignmentExpression(self, fn, e, out, want):
        op, target, value = e["operator"], e["left"], e["right"]
        if op != "=":
            bop = ARITH[op[:-1]]

            def compute(o):
                self.expr(fn, value, o)
                o.append(Rec(bop))
            return self.update(fn, target, out, want, True, compute)
        if target["type"] == "Identifier":
            name = target["name"]
            if name in fn.regs:
                self.expr(fn, value, out)
                out.append(Rec("store", fn.regs[name]))
                if not want:
                    out.append(Rec("pop"))
                    return False
                return None
            if not want:
                self.push(out, self.pstr(name, target))
                self.expr(fn, value, out)
                out.append(Rec("setvar"))
                return False
            self.expr(fn, value, out)
            out.append(Rec("dup"))
            self.store_top(fn, target, out)
            return None
        if target["type"] != "MemberExpression":
            self.error(target, "cannot assign to this expression")
            return False
        if want and not fn.df2:
            # Run registers are shared with any setter the store calls: keep
            # the value on the stack, evaluated before the object.
            self.expr(fn, value, out)
            out.append(Rec("dup"))
            self.store_top(fn, target, out)
            return None
        self.expr(fn, target["object"], out)
        self.prop(fn, target, out)
        self.expr(fn, value, out)
        if want:
            self.use_scratch(fn)
            out.append(Rec("store", 0))
        out.append(Rec("setmember"))
        if want:
            self.push(out, Push("reg", 0))
            return None
        return False

    def args(self, fn, args, out):
        for a in reversed(args):
            self.expr(fn, a, out)
        self.push(out, self.num(len(args)))

    def e_NewExpression(self, fn, e, out, want):
        return self.call(fn, e, out, want, new=True)

    def e_CallExpression(self, fn, e, out, want):
        return self.call(fn, e, out, want, new=False)

    def call(self, fn, e, out, want, new):
        c = e["callee"]
        if c["type"] == "Identifier" and not new:
            name = c["name"]
            if name.startswith("__") and name in INTRINSICS and not self.shadowed(fn, name):
                return INTRINSICS[name](self, fn, e, out, want)
            if name in GLOBAL_FUNCTIONS and not self.shadowed(fn, name):
                return self.global_call(fn, e, out, want)
            if name in ("tellTarget", "ifFrameLoaded") and not self.shadowed(fn, name):
                self.error(e, "%s is only a block form: if (%s(...)) { ... }" % (name, name))
                return False
        if c["type"] == "Identifier" and c["name"] == "__super" and not new:
            self.args(fn, e["arguments"], out)
            self.push(out, self.pstr("super", c))
            out.append(Rec("callfunction"))
            return
        if c["type"] == "Identifier" and c["name"] not in fn.regs and c["name"] not in fn.preload:
            self.args(fn, e["arguments"], out)
            self.push(out, self.pstr(c["name"], c))
            out.append(Rec("newobject" if new else "callfunction"))
            return
        if c["type"] == "MemberExpression":
            self.args(fn, e["arguments"], out)
            self.expr(fn, c["object"], out)
            self.prop(fn, c, out)
            out.append(Rec("newmethod" if new else "callmethod"))
            return
        if self.version < 7:
            self.error(e, "calling a computed function value needs SWF 7 or later")
        self.args(fn, e["arguments"], out)
        self.expr(fn, c, out)
        self.push(out, Push("undefined"))
        out.append(Rec("newmethod" if new else "callmethod"))

    # -- classic global functions
    def int_literal(self, a):
        if a["type"] == "Literal" and isinstance(a["value"], (int, float)) and not isinstance(a["value"], bool) \
                and float(a["value"]).is_integer():
            return int(a["value"])
        return None

    def frame_number(self, a):
        n = self.int_literal(a) - 1
        if not 0 <= n <= 65535:
            self.error(a, "frame number %d is out of range 1 to 65536" % (n + 1))
            return 0
        return n

    def literal_string(self, a, what):
        if a["type"] == "Literal" and isinstance(a["value"], str):
            return a["value"]
        self.error(a, "%s must be a string literal" % what)
        return ""

    def global_call(self, fn, e, out, want):
        name = e["callee"]["name"]
        args = e["arguments"]

        def need(lo, hi=None):
            hi = lo if hi is None else hi
            if not lo <= len(args) <= hi:
                self.error(e, "%s takes %s arguments" % (name, lo if lo == hi else "%d to %d" % (lo, hi)))
                return False
            return True

        if name in SIMPLE:
            n, op = SIMPLE[name]
            if not need(n):
                return False
            for a in args:
                self.expr(fn, a, out)
            out.append(Rec(op))
        elif name == "set":
            if not need(2):
                return False
            self.expr(fn, args[0], out)
            self.expr(fn, args[1], out)
            out.append(Rec("setvar"))
        elif name in ("gotoAndPlay", "gotoAndStop"):
            if not need(1):
                return False
            play = name == "gotoAndPlay"
            a = args[0]
            if self.int_literal(a) is not None:
                out.append(Rec("gotoframe", self.frame_number(a)))
                out.append(Rec("play" if play else "stop"))
            elif a["type"] == "Literal" and isinstance(a["value"], str):
                out.append(Rec("gotolabel", self.text(a["value"], a)))
                out.append(Rec("play" if play else "stop"))
            else:
                self.expr(fn, a, out)
                out.append(Rec("gotoframe2", play=play, bias=None))
        elif name == "getURL":
            if not need(1, 3):
                return False
            lits = [a["type"] == "Literal" and isinstance(a["value"], str) for a in args]
            if len(args) <= 2 and all(lits):
                out.append(Rec("geturl", self.text(args[0]["value"], args[0]),
                               self.text(args[1]["value"], args[1]) if len(args) > 1 else b""))
            else:
                self.expr(fn, args[0], out)
                if len(args) > 1:
                    self.expr(fn, args[1], out)
                else:
                    self.push(out, self.pstr("", e))
                out.append(Rec("geturl2", self.method(args, 2)))
        elif name in ("loadMovie", "loadMovieNum", "loadVariables", "loadVariablesNum"):
            if not need(2, 3):
                return False
            self.expr(fn, args[0], out)
            self.target_arg(fn, args[1], name.endswith("Num"), out)
            base = T.GETURL2_LOAD_TARGET | (T.GETURL2_LOAD_VARIABLES if name.startswith("loadVariables") else 0)
            out.append(Rec("geturl2", base | self.method(args, 2)))
        elif name in ("unloadMovie", "unloadMovieNum"):
            if not need(1):
                return False
            self.push(out, self.pstr("", e))
            self.target_arg(fn, args[0], name.endswith("Num"), out)
            out.append(Rec("geturl2", T.GETURL2_LOAD_TARGET))
        elif name == "fscommand":
            if not need(1, 2):
                return False
            a = args[0]
            if a["type"] == "Literal" and isinstance(a["value"], str) and \
                    (len(args) < 2 or (args[1]["type"] == "Literal" and isinstance(args[1]["value"], str))):
                out.append(Rec("geturl", self.text("FSCommand:" + a["value"], a),
                               self.text(args[1]["value"], args[1]) if len(args) > 1 else b""))
            else:
                self.push(out, self.pstr("FSCommand:", e))
                self.expr(fn, a, out)
                out.append(Rec("add2"))
                if len(args) > 1:
                    self.expr(fn, args[1], out)
                else:
                    self.push(out, self.pstr("", e))
                out.append(Rec("geturl2", 0))
        elif name in ("getProperty", "setProperty"):
            if not need(2 if name == "getProperty" else 3):
                return False
            self.expr(fn, args[0], out)
            p = args[1]
            pname = p["name"] if p["type"] == "Identifier" else p.get("value")
            if pname not in T.PROPERTIES:
                self.error(p, "%s needs a property name literal (%s)" % (name, ", ".join(T.PROPERTIES[:3]) + ", ..."))
                pname = T.PROPERTIES[0]
            self.push(out, Push("int", T.PROPERTIES.index(pname)))
            if name == "setProperty":
                self.expr(fn, args[2], out)
            out.append(Rec("getproperty" if name == "getProperty" else "setproperty"))
        elif name == "duplicateMovieClip":
            if not need(3):
                return False
            for a in args:
                self.expr(fn, a, out)
            self.push(out, Push("int", T.CLONE_DEPTH_OFFSET))
            out += [Rec("add2"), Rec("clonesprite")]
        elif name == "startDrag":
            if len(args) not in (1, 2, 6):
                self.error(e, "startDrag takes 1, 2 or 6 arguments")
                return False
            if len(args) == 6:
                for a in args[2:]:
                    self.expr(fn, a, out)
                self.push(out, Push("int", 1))
            else:
                self.push(out, Push("int", 0))
            if len(args) > 1:
                self.expr(fn, args[1], out)
            else:
                self.push(out, Push("bool", False))
            self.expr(fn, args[0], out)
            out.append(Rec("startdrag"))
        if name not in VALUED:
            return False
        return None

    def method(self, args, i):
        if len(args) <= i:
            return 0
        a = args[i]
        if a["type"] == "Literal" and isinstance(a["value"], str) and a["value"].upper() in URL_METHODS:
            return URL_METHODS[a["value"].upper()]
        self.error(a, 'the method must be the literal "GET" or "POST"')
        return 0

    def target_arg(self, fn, a, level, out):
        if not level:
            return self.expr(fn, a, out)
        n = self.int_literal(a)
        if n is not None:
            self.push(out, self.pstr("_level%d" % n, a))
        else:
            self.push(out, self.pstr("_level", a))
            self.expr(fn, a, out)
            out.append(Rec("add2"))

    # -- tool intrinsics
    def i_extends(self, fn, e, out, want):
        if len(e["arguments"]) != 2:
            self.error(e, "__extends takes a subclass and a superclass")
            return False
        for a in e["arguments"]:
            self.expr(fn, a, out)
        out.append(Rec("extends"))
        return False

    def i_implements(self, fn, e, out, want):
        a = e["arguments"]
        if len(a) < 2:
            self.error(e, "__implements takes a class and one or more interfaces")
            return False
        for x in a[1:]:
            self.expr(fn, x, out)
        self.push(out, self.num(len(a) - 1))
        self.expr(fn, a[0], out)
        out.append(Rec("implementsop"))
        return False

    def i_cast(self, fn, e, out, want):
        if len(e["arguments"]) != 2:
            self.error(e, "__cast takes a type and a value")
            return False
        for a in e["arguments"]:
            self.expr(fn, a, out)
        out.append(Rec("castop"))

    def i_asm(self, fn, e, out, want):
        lines = [self.literal_string(a, "an __asm line") for a in e["arguments"]]
        try:
            out += A.parse_text("\n".join(lines), self.where(e))
        except A.AsmError as x:
            self.error(e, str(x))
        return None if want else False


INTRINSICS = {"__extends": Compiler.i_extends, "__implements": Compiler.i_implements,
              "__cast": Compiler.i_cast, "__asm": Compiler.i_asm}


def compile_files(paths, version=8, functions=None, codepage="cp1252"):
    sources = []
    for p in paths:
        with open(p, encoding="utf-8") as f:
            sources.append((p, f.read()))
    return compile_sources(sources, version, functions, codepage)


def compile_sources(sources, version=8, functions=None, codepage="cp1252"):
    try:
        return Compiler(version, functions, codepage).compile(sources)
    except RecursionError:
        # Blocks and expressions nested beyond what the compiler walks.
        raise CompileError("%s: the source nests too deeply to compile" % ", ".join(p for p, _ in sources))
