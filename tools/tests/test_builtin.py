"""The committed builtin block has the layout the VM's tables rely on, and the
generator binds its natives by the naming rules."""

import os
import unittest

from vs3 import abc as A
from vs3 import gen as G
from vs3 import natives as N

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILTIN = os.path.join(REPO, "tervinx", "builtin", "builtin.abc")

CLASSES = [
    "Object", "Class", "Function", "Namespace", "Boolean", "Number", "int", "uint", "String", "Array",
    "__AS3__.vec::Vector", "__AS3__.vec::Vector$object", "__AS3__.vec::Vector$int", "__AS3__.vec::Vector$uint",
    "__AS3__.vec::Vector$double", "MethodClosure", "Math", "Error", "DefinitionError", "EvalError",
    "RangeError", "ReferenceError", "SecurityError", "SyntaxError", "TypeError", "URIError", "VerifyError",
    "UninitializedError", "ArgumentError", "vireo.errors::IOError", "vireo.errors::MemoryError",
    "vireo.errors::IllegalOperationError", "vireo.errors::EOFError", "RegExp", "Date", "XML", "XMLList",
    "QName", "vireo.utils::IDataInput", "vireo.utils::IDataOutput", "JSON", "Walker", "vireo.utils::Proxy",
    "vireo.utils::CompressionAlgorithm", "vireo.utils::ByteArray",
]

# Natives per class side, as the VM's native list counts them.
NATIVE_COUNTS = {
    None: 15, "Object$": 5, "Class": 1, "Function": 5, "Namespace": 2, "Number$": 3, "String$": 5, "String": 16,
    "Array$": 16, "Array": 5, "Math$": 20, "Error$": 1, "Error": 1, "RegExp": 9, "Date$": 2, "Date": 36,
    "XML$": 10, "XML": 39, "XMLList": 38, "QName": 2, "JSON$": 2, "vireo.utils::Proxy": 1,
    "vireo.utils::ByteArray$": 2, "vireo.utils::ByteArray": 39,
}


class BuiltinLayoutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(BUILTIN, "rb") as f:
            cls.lib = N.Library(A.Abc(f.read()))

    def test_classes_at_their_indexes(self):
        self.assertEqual([c.name for c in self.lib.classes], CLASSES)
        self.assertEqual([c.index for c in self.lib.classes if c.is_interface], [38, 39])

    def test_package_list(self):
        self.assertEqual(self.lib.packages, ["__AS3__.vec", "tervinx", "vireo.errors", "vireo.utils"])

    def test_native_count_per_class(self):
        counts = {}
        for n in self.lib.natives:
            key = None if n.owner is None else n.owner.name + ("$" if n.static else "")
            counts[key] = counts.get(key, 0) + 1
        for v in ("object", "int", "uint", "double"):
            self.assertEqual(counts.pop("__AS3__.vec::Vector$%s$" % v), 4)
            self.assertEqual(counts.pop("__AS3__.vec::Vector$%s" % v), 13)
        self.assertEqual(counts, NATIVE_COUNTS)
        self.assertEqual(len(self.lib.natives), 343)

    def test_native_names_follow_the_auto_rule(self):
        names = {n.script_name: "%s::%s" % (n.holder, n.cpp_member) for n in self.lib.natives}
        expected = {
            "RegExp/get ignoreCase": "RegExpObject::get_ignoreCase",
            "vireo.utils::ByteArray/set endian": "ByteArrayObject::set_endian",
            "Array$/_some": "ArrayClass::_some",
            "String/indexOf": "String::indexOf",
            "Math$/min": "MathClass::min",
            "escape": "Toplevel::escape",
            "bugzilla": "Toplevel::vaviruro",
            "getQualifiedClassName": "DescribeTypeClass::getQualifiedClassName",
            "__AS3__.vec::Vector$double/pop": "DoubleVectorObject::pop",
        }
        for script, native in expected.items():
            self.assertEqual(names.get(script), native, script)

    def test_declared_defaults_of_thunks(self):
        by = {n.script_name: n for n in self.lib.natives}
        strings = self.lib.abc.strings

        def defaults(name):
            out = []
            for p in by[name].params:
                if not p.has_default:
                    out.append(None)
                elif p.default_kind == A.CONST_UTF8:
                    out.append(strings[p.default_value])
                else:
                    out.append(p.default_value)
            return out, by[name].rest

        self.assertEqual(defaults("String/indexOf"), (["undefined", 0], False))
        self.assertEqual(defaults("String/lastIndexOf"), (["undefined", 2147483647], False))
        self.assertEqual(defaults("parseInt"), (["NaN", 0], False))
        self.assertEqual(defaults("Math$/max"), ([float("-inf"), float("-inf")], True))
        self.assertEqual(defaults("Date$/UTC"), ([None, None, 1, 0, 0, 0, 0], True))
        self.assertEqual(defaults("XML/elements"), (["*"], False))
        self.assertEqual(defaults("vireo.utils::ByteArray/readBytes"), ([None, 0, 0], False))
        self.assertEqual(defaults("Function/call")[1], True)

    def test_construction_kinds(self):
        lib = self.lib
        by = {c.name: c for c in lib.classes}
        self.assertEqual(lib.instance_creator(by["Object"]), "plain")
        self.assertEqual(lib.instance_creator(by["String"]), "guard")
        self.assertEqual(lib.instance_creator(by["JSON"]), "refuse")
        self.assertEqual(lib.instance_creator(by["Array"]), "native")
        self.assertEqual(lib.instance_type(by["vireo.errors::EOFError"]), "EOFErrorGeneratedObject")
        self.assertEqual(lib.base_instance_type(by["vireo.errors::EOFError"]), "ErrorObject")
        self.assertEqual([lib.class_flags(by[n]) for n in ("Object", "Array", "JSON", "Date")], [1, 0, 0, 1])
        self.assertEqual(by["vireo.utils::CompressionAlgorithm"].class_slots,
                         [("ZLIB", N.STRING), ("DEFLATE", N.STRING)])

    def test_thunk_offsets_count_numbers_as_eight_bytes(self):
        g = G.Generator(self.lib, "Builtin", "builtin.abc")
        by = {n.script_name: n for n in self.lib.natives}
        text = g.thunk(by["String/indexOf"])
        self.assertIn("readArg<double>(argv, argOffset(2, 0))", text)
        text = g.thunk(by["Math$/min"])
        self.assertIn("argOffset(1, 2)) : nullptr", text)


class GeneratorNamingTest(unittest.TestCase):
    def test_member_segments_keep_private_helpers_apart(self):
        self.assertEqual(N.member_segment("indexOf"), "indexOf")
        self.assertEqual(N.member_segment("_indexOf"), "priv_indexOf")
        self.assertEqual(N.sanitize_segment("__AS3__"), "AS3")
        self.assertEqual(G._const_name(["", "int"]), "int_")
