"""The ABC and SWF readers refuse malformed input with their own errors; the
writer's movies read back."""

import os
import struct
import unittest

from vs3 import abc as A
from vs3 import compiler as C
from vs3 import dump as D
from vs3 import swf as S

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILTIN = os.path.join(REPO, "tervinx", "builtin", "builtin.abc")


def u30(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def abc_block(strings=(), methods=b"\x00", tail=b"\x00\x00\x00\x00"):
    """A minimal block: version 46.16, empty pools but the strings given."""
    out = struct.pack("<HH", 16, 46) + b"\x00\x00\x00"
    out += u30(len(strings) + 1 if strings else 0)
    for s in strings:
        raw = s.encode()
        out += u30(len(raw)) + raw
    out += b"\x00\x00\x00" + methods + tail
    return out


class AbcReaderTest(unittest.TestCase):
    def test_minimal_block_reads(self):
        a = A.Abc(abc_block(["x"]))
        self.assertEqual(a.strings, ["", "x"])
        self.assertEqual((a.methods, a.instances, a.scripts), ([], [], []))

    def test_malformed_blocks_are_refused(self):
        cases = {
            "three bytes": abc_block()[:3],
            "header only": struct.pack("<HH", 16, 46),
            "version 46.15": struct.pack("<HH", 15, 46) + abc_block()[4:],
            "string past the end": abc_block(["abc"])[:-6],
            "count beyond the bytes": struct.pack("<HH", 16, 46) + u30(1000000),
            "u30 with bit 30 set": struct.pack("<HH", 16, 46) + b"\xff\xff\xff\xff\x0f",
            "trailing bytes": abc_block() + b"\x00",
            # One method whose return type names multiname 5 of an empty pool.
            "index out of range": abc_block(methods=b"\x01\x00\x05\x00\x00"),
            # Optional flag with an option count of 0.
            "no options": abc_block(methods=b"\x01\x00\x00\x00\x08\x00"),
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(A.AbcError):
                    A.Abc(data)

    def test_u30_and_s32_encodings(self):
        self.assertEqual(A.Reader(b"\x7f").s32(), 127)
        self.assertEqual(A.Reader(b"\xff\xff\xff\xff\x0f").s32(), -1)
        self.assertEqual(A.Reader(b"\x80\x01").u30(), 128)
        with self.assertRaises(A.AbcError):
            A.Reader(b"\x80").u30()

    def test_disassembler_refuses_bad_code(self):
        a = A.Abc(abc_block(["s"]))
        self.assertEqual(D.disassemble(a, b"\x2c\x01\x48"), ['     0  pushstring "s"', "     2  returnvalue"])
        for code in (b"\x2c\x05", b"\x10\x00", b"\xff", b"\x1b\x00\x00\x00\x7f"):
            with self.subTest(code=code):
                with self.assertRaises(A.AbcError):
                    D.disassemble(a, code)


class SwfTest(unittest.TestCase):
    def test_wrapped_movie_reads_back(self):
        block = abc_block(["x"])
        movie = S.wrap_movie([("main", block)], symbol_class="Main")
        self.assertEqual(S.abc_blocks_of_movie(movie), [("main", block)])
        tags = [code for code, _ in S.iter_tags(S.read_movie(movie)[1])]
        self.assertEqual(tags, [S.TAG_FILE_ATTRIBUTES, S.TAG_DO_ABC, S.TAG_SYMBOL_CLASS, S.TAG_SHOW_FRAME, S.TAG_END])
        self.assertEqual(movie, S.wrap_movie([("main", block)], symbol_class="Main"))

    def test_compressed_movie_and_swc(self):
        import zlib
        movie = S.wrap_movie([("a", abc_block())])
        cws = b"CWS" + movie[3:8] + zlib.compress(movie[8:])
        self.assertEqual(S.abc_blocks_of_file(cws)[0][1], abc_block())
        swc = C.make_swc(abc_block())
        self.assertEqual(S.abc_blocks_of_file(swc)[0][1], abc_block())

    def test_malformed_movies_are_refused(self):
        good = S.wrap_movie([("a", abc_block())])
        cases = {
            "short": good[:7],
            "signature": b"XWS" + good[3:],
            "declared length too small": good[:4] + struct.pack("<I", 4) + good[8:],
            "truncated body": good[:-5],
            "tag past the end": good[:-2] + b"\xff\xff",
            "truncated zlib": b"CWS" + good[3:8] + b"\x78\x9c\x01",
            "not a zip": b"PK\x03\x04garbage",
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(S.SwfError):
                    S.abc_blocks_of_file(data)


class RenameTest(unittest.TestCase):
    def test_metadata_name_is_renamed_in_place(self):
        # One metadata entry named "Native" with no items.
        block = abc_block(["Native"], tail=b"\x01\x01\x00\x00\x00\x00")
        out = C.rename_metadata(block)
        self.assertEqual(len(out), len(block))
        a = A.Abc(out)
        self.assertEqual(a.strings[a.metadata[0].name], "native")

    def test_name_used_elsewhere_is_refused(self):
        # "Native" is also the key of the entry's only item.
        block = abc_block(["Native"], tail=b"\x01\x01\x01\x01\x01\x00\x00\x00")
        with self.assertRaises(C.CompileError):
            C.rename_metadata(block)
