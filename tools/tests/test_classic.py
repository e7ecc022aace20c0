"""The classic toolchain: encodings against hand-computed bytes, assembler and
disassembler round trips (corrupt input included), the compiler's code shapes
and errors, the movie writer and the structural check."""

import glob
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

from classic import asm as A
from classic import check as K
from classic import compiler as C
from classic import movie as M
from vs3 import swf as S

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLASSICC = os.path.join(REPO, "tools", "classicc.py")
PROGRAMS = sorted(glob.glob(os.path.join(REPO, "classic", "tests", "programs", "*.vcs")))
SWFPARSE = os.path.join(REPO, "tools", "tests", "swfparse.py")


def h(text):
    return bytes.fromhex(text)


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def compile_src(src, version=8, functions=None):
    return C.compile_sources([("t.vcs", src)], version, functions)


def listing(src, version=8, functions=None):
    return A.disassemble(compile_src(src, version, functions))


def unpooled(text):
    """A listing with its pool entries written in place of their indexes."""
    import re
    first, rest = text.split("\n", 1)
    if not first.startswith("constants "):
        return text
    pool = [m.group(0) for m in re.finditer(r'"(?:[^"\\]|\\.)*"', first)]
    return re.sub(r"\bc:(\d+)", lambda m: pool[int(m.group(1))], rest)


class EncodingTest(unittest.TestCase):
    # Written from the record tables, not from the tool's output.
    CASES = [
        ("push 1.5", "96 09 00 06 00 00 f8 3f 00 00 00 00"),
        ('push "a", null, undefined, r:3, true, false', "96 0b 00 00 61 00 02 03 04 03 05 01 05 00"),
        ("push 7, -2", "96 0a 00 07 07 00 00 00 07 fe ff ff ff"),
        ("push c:2, c:300, c16:1", "96 08 00 08 02 09 2c 01 09 01 00"),
        ("push f:1.0", "96 05 00 01 00 00 80 3f"),
        ("push d:0x8000000000000000", "96 09 00 06 00 00 00 80 00 00 00 00"),
        ('constants "x", "trace"', "88 0a 00 02 00 78 00 74 72 61 63 65 00"),
        ('function2 "f" regs=2 flags=preload_this|suppress_arguments|preload_global params=(r1 "a") {\n}',
         "8e 0c 00 66 00 01 00 02 09 01 01 61 00 00 00"),
        ('function2 "" regs=0 flags=suppress_this|suppress_super|preload_root|preload_parent params=() {\n}',
         "8e 08 00 00 00 00 00 e2 00 00 00"),
        ('function "g" params=("p") {\n  return\n}', "9b 08 00 67 00 01 00 70 00 01 00 3e"),
        ("try catch=r:2 {\n} catch {\n} finally {\n}", "8f 08 00 07 00 00 00 00 00 00 02"),
        ('try catch="e" {\n  throw\n} catch {\n}', "8f 09 00 01 01 00 00 00 00 00 65 00 2a"),
        ("with {\n  stop\n}", "94 02 00 01 00 07"),
        ("gotoframe2 play bias=10", "9f 03 00 03 0a 00"),
        ("gotoframe2", "9f 01 00 00"),
        ("L1: stop\njump L1", "07 99 02 00 fa ff"),
        ("if 3", "9d 02 00 03 00"),
        ("geturl2 0xC1", "9a 01 00 c1"),
        ('geturl "u" "w"', "83 04 00 75 00 77 00"),
        ("store r:1", "87 01 00 01"),
        ("waitforframe 4 skip=2", "8a 03 00 04 00 02"),
        ("gotoframe 9", "81 02 00 09 00"),
        ("strictmode 1", "89 01 00 01"),
        ("debugger", "5f"),
    ]

    def test_records_assemble_to_their_bytes_and_print_back(self):
        for text, hexa in self.CASES:
            with self.subTest(text=text):
                b = A.assemble_text(text)
                self.assertEqual(b, h(hexa))
                self.assertEqual(A.assemble_text(A.disassemble(b)), b)

    def test_canonical_text_prints_unchanged(self):
        text = (
            'constants "x", "trace"\n'
            'push c:0, 5, 1.5, null, undefined, true, r:1, "l\\x01\\xffit\\"", c16:4, f:0.5, d:0x7ff8000000000001\n'
            "setvar\n"
            "L1: push r:1\n"
            "if L1\n"
            'function2 "f" regs=3 flags=preload_this|suppress_arguments params=(r1 "a", r0 "b") {\n'
            "  push r:1\n"
            "  if L2\n"
            "  return\n"
            "  L2:\n"
            "}\n"
            'try catch="e" {\n'
            "  throw\n"
            "} finally {\n"
            "  with {\n"
            "    stop\n"
            "  }\n"
            "}\n"
            "geturl2 0xC1\n"
            "gotoframe2 play bias=10\n"
            'raw 0xA3 "0a0b0c"\n'
            "end\n")
        self.assertEqual(A.disassemble(A.assemble_text(text)), text)


class CorruptTest(unittest.TestCase):
    """Hand-made corrupt fixtures assemble exactly as written and print back
    to the same bytes."""

    FIXTURES = [
        ("record past its block", 'raw 0x96 len=40 "0700"', "96 28 00 07 00"),
        ("push type above 9", 'push t:12 "0102"', "96 03 00 0c 01 02"),
        ("truncated push value", 'push 1, t:7 "0100"', "96 08 00 07 01 00 00 00 07 01 00"),
        ("pool overrun", 'raw 0x88 "05006100"', "88 04 00 05 00 61 00"),
        ("function past its block", 'function "f" params=() size=200\nend',
         "9b 06 00 66 00 00 00 c8 00 00"),
        ("branch outside the code", "jump 1000", "99 02 00 e8 03"),
        ("branch into a record", 'push 1\nif -3', "96 05 00 07 01 00 00 00 9d 02 00 fd ff"),
        ("with size cutting a record", 'with size=2\npush 1', "94 02 00 02 00 96 05 00 07 01 00 00 00"),
        ("try sizes cutting a record", 'try flags=0x01 catch="e" sizes=(1, 1, 0)\npush 1\nend',
         "8f 09 00 01 01 00 01 00 00 00 65 00 96 05 00 07 01 00 00 00 00"),
        ("catch register beyond the count",
         'function2 "f" regs=1 flags=0 params=() {\n  try catch=r:9 {\n  } catch {\n  }\n}',
         "8e 09 00 66 00 00 00 01 00 00 0b 00 8f 08 00 05 00 00 00 00 00 00 09"),
        ("init actions without End", "push 1\ntrace", "96 05 00 07 01 00 00 00 26"),
        ("bytes outside any record", 'bytes "ff ff"\nraw 0x5F\nraw 0xA3 "0a0b0c"', "ff ff 5f a3 03 00 0a 0b 0c"),
    ]

    def test_fixtures_assemble_exactly_and_round_trip(self):
        for name, text, hexa in self.FIXTURES:
            with self.subTest(name):
                b = A.assemble_text(text)
                self.assertEqual(b, h(hexa))
                self.assertEqual(A.assemble_text(A.disassemble(b)), b)

    def test_check_finds_each_fault(self):
        cases = {
            "record runs past": "96 28 00 07 00",
            "push value of type 12": "96 03 00 0c 01 02 00",
            "malformed constants": "88 04 00 05 00 61 00 00",
            "body runs past": "9b 06 00 66 00 00 00 c8 00 00",
            "branch to 1005": "99 02 00 e8 03 00",
            "branch to 10": "96 05 00 07 01 00 00 00 9d 02 00 fd ff 00",
            "catch register 9": "8e 09 00 66 00 00 00 01 00 00 0b 00 8f 08 00 05 00 00 00 00 00 00 09 00",
            "does not end with End": "96 05 00 07 01 00 00 00 26",
            "constant 3 is beyond": "88 04 00 01 00 61 00 96 02 00 08 03 00",
            "register 5 is beyond": "96 02 00 04 05 00",
        }
        for expect, hexa in cases.items():
            with self.subTest(expect):
                problems = []
                K.check_block(h(hexa), "b", problems)
                self.assertTrue(any(expect in p for p in problems), problems)

    def test_check_walks_stack_heights(self):
        cases = {
            "ends with 1 values": "push 1\nend",
            "pop pops 1 values from a stack of 0": "pop\nend",
            "reached with 1 and with 0 values": "push 1\nif L\npush 2\nL: pop\nend",
            "initarray pops 4 values from a stack of 2": 'push "a", 3\ninitarray\npop\nend',
            "callmethod pops 5 values from a stack of 3": 'push 2, "o", "m"\ngetvar\ncallmethod\npop\nend',
            "return finds an empty stack": 'function "f" params=() {\n  return\n}\nend',
        }
        for expect, text in cases.items():
            with self.subTest(expect):
                problems = []
                K.check_block(A.assemble_text(text), "b", problems)
                self.assertTrue(any(expect in p for p in problems), problems)
        # Balanced code with calls, an enumeration and handlers passes.
        fine = ('push 1, 2, 2, "f"\ncallfunction\npop\npush "o"\nenumerate\nL: dup\npush null\n'
                'equals2\nif E\npop\njump L\nE: pop\ntry catch="e" {\n  push 1\n  throw\n} catch {\n}\nend')
        problems = []
        K.check_block(A.assemble_text(fine), "b", problems)
        self.assertEqual(problems, [])

    def test_random_bytes_round_trip(self):
        rng = random.Random(24)
        seeds = [compile_src(read_text(p)) for p in PROGRAMS[:2]]
        for i in range(300):
            b = bytearray(rng.choice(seeds))
            for _ in range(rng.randint(1, 6)):
                b[rng.randrange(len(b))] = rng.randrange(256)
            b = bytes(b[:rng.randrange(1, len(b) + 1)])
            self.assertEqual(A.assemble_text(A.disassemble(b)), b, "case %d" % i)
        deep = h("94 03 00") * 200 + b"\x07"
        self.assertEqual(A.assemble_text(A.disassemble(deep)), deep)

    def test_assembler_reads_any_text_into_bytes_or_an_error(self):
        rng = random.Random(5)
        words = ["push", "if", "jump", "L1:", "L1", "function2", '"f"', "regs=", "flags=", "params=(", "r1",
                 ")", "{", "}", "try", "catch=", "r:2", "} catch {", "} finally {", "with", "size=", "sizes=(",
                 "1", ",", "raw", "0x96", "len=", '"0a0b"', "bytes", "t:12", "c:5", "d:0x1", "f:0x7fc00000",
                 "-5", "1.5", '"\\q"', "gotoframe2", "play", "bias=", "constants", "store", "|", "end", "1e400"]
        for i in range(3000):
            text = "\n".join(" ".join(rng.choice(words) for _ in range(rng.randint(1, 7)))
                             for _ in range(rng.randint(1, 5)))
            try:
                b = A.assemble_text(text)
            except A.AsmError:
                continue
            self.assertEqual(A.assemble_text(A.disassemble(b)), b, text)

    def test_assembler_refuses_values_that_do_not_fit(self):
        for text in ["push 2147483648", "push r:256", "gotoframe 65536", "raw 0x96 len=70000",
                     "jump nowhere", 'push "a\\x00b"', "with size=65536", "bogus 1", "raw 0x12 \"00\""]:
            with self.subTest(text):
                with self.assertRaises(A.AsmError):
                    A.assemble_text(text)


class CompilerTest(unittest.TestCase):
    def test_comparisons_branch_through_not_and_if(self):
        text = listing("var a, b; if (a <= b) trace(1);")
        self.assertIn("greater\nnot\nnot\nif", text)

    def test_for_in_drains_on_break_and_return(self):
        text = listing("function f(o) { for (var k in o) { if (k) return k; } }\n"
                       "for (var k in o) { break; }")
        drain = "push null\nequals2\nnot\nif L"
        body, top = text.split("\n}\n", 1)
        self.assertIn("store r:0\n  pop\n  L", body)       # the return value waits in register 0
        self.assertIn(drain.replace("\n", "\n  "), body)
        self.assertIn("push r:0\n  return", body)
        self.assertIn(drain, top)
        self.assertIn("push c:", top.split("enumerate")[0])   # a plain name: Enumerate

    def test_return_through_finally_runs_finally_in_line(self):
        text = listing("function f() { try { return 1; } finally { trace(2); } }")
        # The jump lands at the end of the try body: the finally body's start.
        self.assertRegex(text, r"try \{\n    push 1\n    return\n    jump (L\d+)\n    \1:\n  \} finally \{\n    push")

    def test_registers_preloads_and_captures(self):
        text = listing("function f(a, b) { var c = a; var d = 1; function g() { return b + d; } return this; }")
        self.assertIn('function2 "f" regs=4 flags=preload_this|suppress_arguments|suppress_super '
                      'params=(r2 "a", r0 "b")', text)
        self.assertIn("store r:3", text)           # c in a register
        self.assertIn('push c:', text.split("definelocal")[0])   # d by name: captured by g
        self.assertIn('function2 "g" regs=0 flags=suppress_this|suppress_arguments|suppress_super', text)
        one = listing("function f() { return _parent + _global + _root; }")
        self.assertIn("flags=suppress_this|suppress_arguments|suppress_super|preload_root|preload_parent ", one)
        dyn = listing("function f(a) { with (a) { return b; } }")
        self.assertIn('regs=0 flags=0 params=(r0 "a")', dyn)
        old = listing("function f(a) { return a; }", version=6)
        self.assertIn('function "f" params=("a")', old)

    def test_one_pool_per_block_and_pushes_merged(self):
        text = listing('trace("a" + "b" + "a");')
        self.assertTrue(text.startswith('constants "a", "b"\npush c:0, c:1\nadd2\npush c:0\n'), text)
        d = {"version": 8, "frames": [[{"doAction": {"inline": 'constants "p"\npush c:0\ntrace\nend'}},
                                       {"doAction": {"inline": 'constants "q"\npush c:0\ntrace\nend'}}]]}
        movie = M.Writer(d, ".", None).movie()
        self.assertEqual(K.check_movie(movie), [])

    def test_pool_and_pushes_stay_within_their_length_field(self):
        names = ['"%s%05d"' % ("y" * 95, i) for i in range(1500)]
        code = compile_src("x = [%s];" % ", ".join(names))
        items = A.parse_body(code, 0, len(code))
        pool = items[0]
        self.assertEqual(pool.op, "constants")
        self.assertLessEqual(len(A.encode_record(pool)), 65535 + 3)
        # "x", then the strings that fit, in first-use order.
        self.assertEqual(len(pool.args), 1 + (65535 - 2 - 2) // 101)
        pushes = [it for it in items if isinstance(it, A.Rec) and it.op == "push"]
        self.assertGreater(len(pushes), 1)
        kinds = {v.kind for p in pushes for v in p.args}
        self.assertEqual(kinds, {"const", "str", "int"})     # the rest as plain strings
        problems = []
        K.check_block(code, "b", problems)
        self.assertEqual(problems, [])

    def test_global_functions(self):
        cases = [
            ("gotoAndPlay(3);", "gotoframe 2\nplay\n"),
            ('gotoAndStop("x");', 'gotolabel "x"\nstop\n'),
            ('getURL("u", "_blank");', 'geturl "u" "_blank"\n'),
            ('getURL("u", "_blank", "POST");', "geturl2 0x02\n"),
            ('loadVariablesNum("u", 2, "GET");', 'push "u", "_level2"\ngeturl2 0xC1\n'),
            ('loadMovie("u", "t");', "geturl2 0x40\n"),
            ('duplicateMovieClip("a", "b", 3);', "push \"a\", \"b\", 3, 16384\nadd2\nclonesprite\n"),
            ("trace(getProperty(\"a\", _name));", 'push "a", 13\ngetproperty\ntrace\n'),
            ("if (tellTarget(t)) { play(); }", "settarget2\nplay\nsettarget \"\"\n"),
            ("if (ifFrameLoaded(5)) { play(); stop(); }", "waitforframe 4 skip=2\nplay\nstop\n"),
            ("if (ifFrameLoaded(n)) { play(); }", "getvar\nwaitforframe2 1\nplay\n"),
            ("function D(x) { __super(x); }", 'flags=suppress_arguments params=(r1 "x") {\n  push r:1, 1, "super"\n  callfunction'),
            ("__implements(C, I);", 'push "I"\ngetvar\npush 1, "C"\ngetvar\nimplementsop\n'),
            ("x = __cast(C, y);", "getvar\ncastop\nsetvar\n"),
            ("__extends(A, B);", "extends\n"),
            ('__asm("push 1", "pop");', "push 1\npop\n"),
            ("debugger;", "debugger\n"),
        ]
        for src, want in cases:
            with self.subTest(src):
                self.assertIn(want, unpooled(listing(src)))

    def test_errors_are_listed_with_positions(self):
        cases = [
            ("x = /a/;", "t.vcs:1:5: regular-expression literals"),
            ("var o = {get a() { return 1; }};", "t.vcs:1:10: getters and setters"),
            ('trace("a" in o);', "t.vcs:1:7: the in operator"),
            ("for (;;) { try { break; } finally { } }", "t.vcs:1:18: break or continue cannot leave a try"),
            ("for (;;) { try { } finally { break; } }", "t.vcs:1:30: break or continue cannot leave a finally"),
            ("var f = function g() { return g; };", "t.vcs:1:18: a function expression cannot refer"),
            ('trace("a\\0b");', "t.vcs:1:7: string holds a NUL"),
            ("x = 1 +;", "t.vcs:1:8: Unexpected token"),
            ("return 1;", "t.vcs:1:1: 'return' outside of function"),
            ('getURL("u", "w", m);', "t.vcs:1:18: the method must be"),
        ]
        for src, want in cases:
            with self.subTest(src):
                with self.assertRaises(C.CompileError) as cm:
                    compile_src(src)
                self.assertIn(want, str(cm.exception))
        with self.assertRaises(C.CompileError) as cm:
            compile_src("(a || b)(1);", version=6)
        self.assertIn("t.vcs:1:1: calling a computed function value needs SWF 7", str(cm.exception))
        with self.assertRaises(C.CompileError) as cm:
            compile_src('trace("\\u4e2d");', version=5)
        self.assertIn("cannot be written in code page cp1252", str(cm.exception))
        with self.assertRaises(C.CompileError) as cm:
            compile_src("x = /a/; y = /b/;")
        self.assertEqual(len(str(cm.exception).splitlines()), 2)

    def test_sixteen_bit_overflows_are_errors(self):
        big = "function f() { %s }" % ("g(1, 2, 3, 4);" * 3000)
        with self.assertRaises(C.CompileError) as cm:
            compile_src(big)
        self.assertIn("t.vcs:1:1: function body: function body size", str(cm.exception))
        jump = "if (x) { %s }" % ("g(1, 2, 3, 4);" * 3000)
        with self.assertRaises(C.CompileError) as cm:
            compile_src(jump)
        self.assertIn("branch to", str(cm.exception))
        with self.assertRaises(C.CompileError):
            compile_src("if (ifFrameLoaded(2)) { %s }" % ("play();" * 300))

    def test_no_file_is_written_on_error(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "bad.vcs")
            with open(src, "w") as f:
                f.write("x = /a/;\n")
            out = os.path.join(d, "bad.bin")
            r = subprocess.run([sys.executable, CLASSICC, "compile", src, "-o", out], capture_output=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"bad.vcs:1:5:", r.stderr)
            self.assertEqual(os.listdir(d), ["bad.vcs"])


class MovieTest(unittest.TestCase):
    def test_clip_action_flags_width_by_version(self):
        for version, width in ((5, 2), (6, 4)):
            d = {"version": version, "frames": [[{"defineSprite": 1, "frames": [[]]},
                                                  {"place": 1, "name": "c", "actions": [
                                                      {"events": ["load"], "inline": "end"}]}]]}
            movie = M.Writer(d, ".", None).movie()
            _, body = S.read_movie(movie)
            place = [p for c, p in S.iter_tags(body) if c == M.TAG_PLACE_OBJECT2][0]
            tail = place[place.index(b"c\0") + 2:]
            fmt = "<H" if width == 2 else "<I"
            self.assertEqual(tail, b"\0\0" + struct.pack(fmt, 1) + struct.pack(fmt, 1)
                             + struct.pack("<I", 1) + b"\0" + struct.pack(fmt, 0))
        d = {"version": 5, "frames": [[{"place": 1, "actions": [{"events": ["construct"], "inline": "end"}]}]]}
        with self.assertRaises(M.MovieError):
            M.Writer(d, ".", None).movie()

    def test_header_and_determinism(self):
        d = {"version": 8, "width": 550, "height": 400, "frameRate": 12, "background": "#ffffff",
             "fileAttributes": 0, "frames": [[{"doAction": {"inline": "end"}}]]}
        a = M.Writer(d, ".", None).movie()
        self.assertEqual(a, M.Writer(d, ".", None).movie())
        # Rectangle 0..11000 by 0..8000 twips needs 15-bit fields.
        self.assertEqual(a[:8], b"FWS\x08" + struct.pack("<I", len(a)))
        self.assertEqual(a[8:8 + 9], h("78 00 05 5f 00 00 0f a0 00"))
        d["compress"] = True
        c = M.Writer(d, ".", None).movie()
        self.assertEqual(S.read_movie(c), S.read_movie(a)[:1] + (S.read_movie(a)[1],))

    def test_bad_descriptions_are_errors(self):
        for d in [{"version": 300}, {"frames": [[{"nonsense": 1}]]}, {"frames": [[{"remove": 70000}]]},
                  {"frames": [[{"raw": 2000}]]}, {"background": "white"},
                  {"frames": [[{"defineSprite": 1, "frames": 3}]]}]:
            with self.subTest(d):
                with self.assertRaises(M.MovieError):
                    M.Writer(d, ".", None).movie()


@unittest.skipUnless(PROGRAMS, "no test programs")
class ProgramsTest(unittest.TestCase):
    """The classic test programs: node prints their committed output, and
    every compiled form passes the checks and round-trips."""

    def test_node_prints_the_committed_output(self):
        for p in PROGRAMS:
            with self.subTest(os.path.basename(p)):
                r = subprocess.run([sys.executable, CLASSICC, "node", p], capture_output=True)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                with open(p[:-4] + ".out", "rb") as f:
                    self.assertEqual(r.stdout, f.read())

    def test_compiled_movies_pass_the_checks(self):
        with tempfile.TemporaryDirectory() as d:
            movies = []
            for p in PROGRAMS:
                src = read_text(p)
                for version in (5, 6, 7, 8, 10):
                    for functions in (1, 2):
                        code = compile_src(src, version, functions)
                        self.assertEqual(A.assemble_text(A.disassemble(code)), code)
                        movie = S.movie(version, S.tag(M.TAG_DO_ACTION, code, long_header=True)
                                        + S.tag(S.TAG_SHOW_FRAME, b"") + S.tag(S.TAG_END, b""))
                        self.assertEqual(K.check_movie(movie), [], (p, version, functions))
                        out = os.path.join(d, "%s-%d-%d.swf" % (os.path.basename(p), version, functions))
                        with open(out, "wb") as f:
                            f.write(movie)
                        movies.append(out)
            r = subprocess.run(["/usr/bin/python3", SWFPARSE] + movies, capture_output=True)
            self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())

    def test_movie_command_writes_a_checked_movie(self):
        with tempfile.TemporaryDirectory() as d:
            desc = os.path.join(d, "m.json")
            with open(desc, "w") as f:
                json.dump({"version": 6, "frames": [[{"doAction": {"source": PROGRAMS[0]}}]]}, f)
            out = os.path.join(d, "m.swf")
            r = subprocess.run([sys.executable, CLASSICC, "movie", desc, "-o", out], capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            r = subprocess.run([sys.executable, CLASSICC, "check", out], capture_output=True)
            self.assertEqual((r.returncode, r.stdout), (0, b""))


GLOBALS = os.path.join(REPO, "classic", "builtins", "globals")
GLOBALS_TESTS = os.path.join(REPO, "classic", "tests", "globals")


@unittest.skipUnless(os.path.isdir(os.path.join(GLOBALS, "src")), "no classic-globals sources")
class GlobalsTest(unittest.TestCase):
    """The classic-globals movie: its layout, what its run defines (against a
    table transcribed by hand) and the edge cases of its script members,
    under node with recording stand-ins for the bootstrap functions."""

    def harness(self, *extra):
        sources = sorted(glob.glob(os.path.join(GLOBALS, "src", "*.vcs")))
        r = subprocess.run(["node", os.path.join(GLOBALS_TESTS, "harness.js")] + sources + list(extra),
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.splitlines()

    def test_committed_movie_is_what_the_sources_give(self):
        movie = M.write_movie(os.path.join(GLOBALS, "movie.json"),
                              lambda paths, d: C.compile_files(paths, d["version"]))
        with open(os.path.join(GLOBALS, "ClassicGlobals.swf"), "rb") as f:
            self.assertEqual(movie, f.read())
        self.assertEqual(movie[:4], b"FWS\x08")
        version, body = S.read_movie(movie)
        self.assertEqual(body[:S.movie_header_length(body)], S.rectangle(0, 11000, 0, 8000) + h("00 0c 01 00"))
        tags = list(S.iter_tags(body))
        self.assertEqual([c for c, _ in tags], [S.TAG_FILE_ATTRIBUTES, M.TAG_SET_BACKGROUND_COLOR,
                                                M.TAG_DO_ACTION, S.TAG_SHOW_FRAME, S.TAG_END])
        self.assertEqual(tags[0][1], b"\0\0\0\0")
        self.assertEqual(tags[1][1], b"\xff\xff\xff")
        # The DoAction has a long header, even where a short one would do.
        at = body.index(tags[2][1]) - 6
        self.assertEqual(body[at:at + 2], struct.pack("<H", (M.TAG_DO_ACTION << 6) | 0x3F))
        self.assertEqual(K.check_movie(movie), [])
        self.assertEqual(A.assemble_text(A.disassemble(tags[2][1])), tags[2][1])

    def test_run_defines_what_the_table_lists(self):
        with open(os.path.join(GLOBALS_TESTS, "bindings.txt"), encoding="utf-8") as f:
            expected = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        marker = expected.index("== members")
        kinds = ("ASSetNative", "ASSetNativeAccessor", "ASSetPropFlags", "addProperty")
        out = self.harness()
        calls = [l for l in out if l.split(" ")[0] in kinds]
        members = [l for l in out if l.split(" ")[0] not in kinds]
        self.assertEqual(calls, expected[:marker])
        self.assertEqual(sorted(members), sorted(expected[marker + 1:]))

    def test_script_members_edge_cases(self):
        out = self.harness("--then", os.path.join(GLOBALS_TESTS, "edges.js"))
        self.assertEqual([l for l in out if not l.startswith("ok ")], [])
        self.assertGreater(len(out), 40)
