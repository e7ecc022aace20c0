"""Writer of ABC blocks from a small model, and the suite of defective blocks
the VM's reader and verifier are tested with.

The model holds every section as plain lists of already-encoded fields, so a
test can build a sound block and then break exactly one thing in it: an index,
a count, a kind byte, a code array. Each suite case names the error id the
VM's reader or verifier must raise for it.
"""

import struct

from . import abc as A


def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack("<H", v)


def var32(v):
    """The 1-5 byte variable-length form of a 32-bit value (no range check)."""
    v &= 0xFFFFFFFF
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v and len(out) < 4:
            out.append(b | 0x80)
        else:
            out.append(b if len(out) < 4 else (b | (v << 7)) & 0xFF)
            return bytes(out)


def u30(v):
    return var32(v)


def d64(v):
    return struct.pack("<d", v)


def string(text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return u30(len(data)) + data


class Block:
    """A block: each list holds the entries after the implicit entry 0 (the
    constant pools) or every entry (methods and the rest)."""

    def __init__(self):
        self.minor, self.major = 16, 46
        self.ints, self.uints, self.doubles = [], [], []
        self.strings = []
        self.namespaces = []      # (kind byte, string index)
        self.ns_sets = []         # [namespace index, ...]
        self.multinames = []      # raw bytes after nothing: kind byte + fields
        self.methods = []         # raw method_info bytes
        self.metadata = []        # raw metadata bytes
        self.instances = []       # raw instance bytes (with traits)
        self.classes = []         # raw class bytes (with traits)
        self.scripts = []         # raw script bytes (with traits)
        self.bodies = []          # raw body bytes

    # ---- helpers that add an entry and answer its index
    def string(self, text):
        if text in self.strings:
            return self.strings.index(text) + 1
        self.strings.append(text)
        return len(self.strings)

    def namespace(self, kind, uri):
        self.namespaces.append((kind, self.string(uri)))
        return len(self.namespaces)

    def qname(self, ns_index, name):
        self.multinames.append(u8(A.MN_QNAME) + u30(ns_index) + u30(self.string(name)))
        return len(self.multinames)

    def method(self, params=(), ret=0, flags=0, name=0, extra=b""):
        self.methods.append(u30(len(params)) + u30(ret) + b"".join(u30(p) for p in params)
                            + u30(name) + u8(flags) + extra)
        return len(self.methods) - 1

    def body(self, method, code, max_stack=1, locals_=1, init_scope=0, max_scope=1, handlers=(), traits=b"\x00"):
        self.bodies.append(u30(method) + u30(max_stack) + u30(locals_) + u30(init_scope) + u30(max_scope)
                           + u30(len(code)) + bytes(code) + u30(len(handlers))
                           + b"".join(b"".join(u30(x) for x in h) for h in handlers) + traits)
        return len(self.bodies) - 1

    def script(self, init, traits=b"\x00"):
        self.scripts.append(u30(init) + traits)

    def encode(self):
        def section(entries, enc):
            if not entries:
                return u30(0)
            return u30(len(entries) + 1) + b"".join(enc(e) for e in entries)

        def counted(entries):
            return u30(len(entries)) + b"".join(entries)

        out = u16(self.minor) + u16(self.major)
        out += section(self.ints, var32)
        out += section(self.uints, var32)
        out += section(self.doubles, d64)
        out += section(self.strings, string)
        out += section(self.namespaces, lambda e: u8(e[0]) + u30(e[1]))
        out += section(self.ns_sets, lambda e: u30(len(e)) + b"".join(u30(i) for i in e))
        out += section(self.multinames, lambda e: e)
        out += counted(self.methods)
        out += counted(self.metadata)
        out += counted(self.instances) + b"".join(self.classes)
        out += counted(self.scripts)
        out += counted(self.bodies)
        return out


def trait_slot(name, slot_id=0, type_name=0, vindex=0, vkind=0, tag=A.TRAIT_SLOT):
    out = u30(name) + u8(tag) + u30(slot_id) + u30(type_name) + u30(vindex)
    return out + (u8(vkind) if vindex else b"")


def trait_method(name, method, kind=A.TRAIT_METHOD, attrs=0):
    return u30(name) + u8(kind | attrs << 4) + u30(0) + u30(method)


def traits(*entries):
    return u30(len(entries)) + b"".join(entries)


def sound_block():
    """A block with one script whose initializer returns: the base of most
    cases. Answers (block, public namespace index)."""
    b = Block()
    pub = b.namespace(A.NS_PACKAGE, "")
    init = b.method()
    b.script(init)
    b.body(init, [0xD0, 0x30, 0x47])  # getlocal0, pushscope, returnvoid
    return b, pub


def one_class_block(base_name=None, flags=A.CLASS_SEALED, interfaces=(), itraits=b"\x00", ctraits=b"\x00"):
    """A block defining class C (extending base_name, a multiname index, or
    nothing) and a script that declares it."""
    b, pub = sound_block()
    name = b.qname(pub, "C")
    iinit = b.method()
    cinit = b.method()
    b.body(iinit, [0xD0, 0x49, 0x00, 0x47] if base_name else [0x47])
    b.body(cinit, [0x47])
    b.instances.append(u30(name) + u30(base_name or 0) + u8(flags) + u30(len(interfaces))
                       + b"".join(u30(i) for i in interfaces) + u30(iinit) + itraits)
    b.classes.append(u30(cinit) + ctraits)
    # The script declares the class in a class trait.
    b.scripts[0] = u30(0) + traits(u30(name) + u8(A.TRAIT_CLASS) + u30(1) + u30(0))
    return b, pub, name


def reader_cases():
    """(name, error id, block bytes) for every defect the reader must find."""
    cases = []

    def add(name, error, data):
        cases.append((name, error, bytes(data)))

    b, _ = sound_block()
    good = b.encode()
    add("sound", 0, good)
    add("three_bytes", 1107, good[:3])
    add("header_only", 1107, good[:4])
    b, _ = sound_block()
    b.minor = 15
    add("version_46_15", 1042, b.encode())
    add("truncated_end", 1107, good[:-1])

    # A count beyond the bytes left sizes nothing.
    add("huge_int_count", 1107, good[:4] + u30(0x3FFFFFFF) + good[5:])
    # A u30 whose five-byte form has bit 30 or 31 set.
    add("u30_too_large", 1107, good[:4] + bytes([0xFF, 0xFF, 0xFF, 0xFF, 0x0F]) + good[5:])

    b, _ = sound_block()
    b.strings.append("tail")
    data = b.encode()
    add("string_past_end", 1107, data[: data.index(b"tail") + 2])

    b, _ = sound_block()
    b.namespaces.append((0x42, 0))
    add("namespace_kind", 1033, b.encode())

    b, pub = sound_block()
    b.ns_sets.append([0])
    add("nsset_zero", 1080, b.encode())
    b, pub = sound_block()
    b.ns_sets.append([9])
    add("nsset_range", 1032, b.encode())

    b, pub = sound_block()
    b.multinames.append(u8(A.MN_MULTINAME) + u30(b.string("x")) + u30(0))
    add("multiname_set_zero", 1032, b.encode())
    b, pub = sound_block()
    b.multinames.append(u8(A.MN_QNAME) + u30(7) + u30(0))
    add("qname_ns_range", 1032, b.encode())
    b, pub = sound_block()
    b.multinames.append(u8(0x42))
    add("multiname_kind", 1033, b.encode())

    b, pub = sound_block()
    v = b.qname(pub, "Vector")
    b.multinames.append(u8(A.MN_TYPENAME) + u30(v) + u30(2) + u30(v) + u30(v))
    add("typename_two_params", 1107, b.encode())
    b, pub = sound_block()
    v = b.qname(pub, "Vector")
    b.multinames.append(u8(A.MN_TYPENAME) + u30(v) + u30(1) + u30(0))
    t = len(b.multinames)
    b.multinames.append(u8(A.MN_TYPENAME) + u30(t) + u30(1) + u30(0))
    add("typename_of_typename", 1107, b.encode())
    b, pub = sound_block()
    v = b.qname(pub, "Vector")
    t = len(b.multinames) + 1
    b.multinames.append(u8(A.MN_TYPENAME) + u30(v) + u30(1) + u30(t + 1))
    b.multinames.append(u8(A.MN_TYPENAME) + u30(v) + u30(1) + u30(t))
    add("typename_cycle", 1107, b.encode())

    b, pub = sound_block()
    b.method(params=[0], flags=A.METHOD_HAS_OPTIONAL, extra=u30(0))
    add("optional_count_zero", 1107, b.encode())
    b, pub = sound_block()
    b.method(params=[0], flags=A.METHOD_HAS_OPTIONAL, extra=u30(2) + u30(0) + u8(0) + u30(0) + u8(0))
    add("optional_count_above_params", 1107, b.encode())
    b, pub = sound_block()
    b.method(flags=A.METHOD_NATIVE)
    add("native_in_loaded_code", 1079, b.encode())
    b, pub = sound_block()
    b.method(ret=99)
    add("return_type_range", 1032, b.encode())

    b, pub = sound_block()
    b.scripts[0] = u30(0) + traits(u30(b.qname(pub, "f")) + u8(5) + u30(0) + u30(0))
    add("trait_kind_5", 1045, b.encode())
    b, pub = sound_block()
    b.scripts[0] = u30(5)
    add("script_init_range", 1027, b.encode())
    b, pub = sound_block()
    b.scripts[0] = u30(0) + traits(u30(b.qname(pub, "K")) + u8(A.TRAIT_CLASS) + u30(1) + u30(3))
    add("class_index_range", 1060, b.encode())

    b, pub = sound_block()
    b.bodies[0] = u30(0) + u30(1) + u30(1) + u30(0) + u30(1) + u30(0) + u30(0) + u8(0)
    add("code_length_zero", 1043, b.encode())
    b, pub = sound_block()
    b.body(0, [0x47])
    add("duplicate_body", 1121, b.encode())
    b, pub = sound_block()
    b.body(0, [0x47], handlers=[(0, 1, 0, 0, 0)] * 1)
    b.bodies[0] = b.bodies[0][:-2] + u30(0x3FFFFFF) + b"\x00"
    add("handler_count_beyond_bytes", 1107, b.encode())

    # Classes.
    b, pub, name = one_class_block(base_name=None)
    add("class_sound", 0, b.encode())
    b, pub, name = one_class_block(base_name=None, flags=A.CLASS_SEALED | A.CLASS_INTERFACE)
    add("interface_method_body", 1122, b.encode())
    b, pub, name = one_class_block(base_name=None)
    d = b.qname(pub, "D")
    b.instances.append(u30(d) + u30(name) + u8(A.CLASS_FINAL) + u30(0) + u30(b.method()) + b"\x00")
    b.classes.append(u30(b.method()) + b"\x00")
    b.instances.append(u30(b.qname(pub, "E")) + u30(d) + u8(0) + u30(0) + u30(b.method()) + b"\x00")
    b.classes.append(u30(b.method()) + b"\x00")
    add("extends_final", 1103, b.encode())
    b, pub, name = one_class_block(base_name=None, flags=A.CLASS_INTERFACE)
    b.instances.append(u30(b.qname(pub, "D")) + u30(name) + u8(0) + u30(0) + u30(b.method()) + b"\x00")
    b.classes.append(u30(b.method()) + b"\x00")
    add("extends_interface", 1110, b.encode())
    b, pub, name = one_class_block(base_name=None)
    b.instances.append(u30(b.qname(pub, "D")) + u30(0) + u8(0) + u30(1) + u30(name) + u30(b.method()) + b"\x00")
    b.classes.append(u30(b.method()) + b"\x00")
    add("implements_class", 1111, b.encode())
    b, pub, name = one_class_block(base_name=None)
    b.instances.append(u30(b.qname(pub, "D")) + u30(0) + u8(0) + u30(0) + u30(1) + b"\x00")
    b.classes.append(u30(b.method()) + b"\x00")
    add("initializer_bound_twice", 1071, b.encode())
    b, pub, name = one_class_block(base_name=None)
    b.instances.append(u30(b.qname(pub, "D")) + u30(b.qname(pub, "Missing")) + u8(0) + u30(0) + u30(b.method())
                       + b"\x00")
    b.classes.append(u30(b.method()) + b"\x00")
    add("base_not_found", 1014, b.encode())
    b, pub, name = one_class_block(base_name=None)
    b.scripts[0] = u30(0) + traits(u30(name) + u8(A.TRAIT_CLASS) + u30(1) + u30(0),
                                   u30(name) + u8(A.TRAIT_SLOT) + u30(2) + u30(0) + u30(0))
    add("name_declared_twice", 1107, b.encode())
    b, pub, name = one_class_block(base_name=None)
    b.scripts[0] = u30(0) + traits(trait_slot(b.qname(pub, "n"), type_name=b.qname(pub, "Unknown")))
    add("slot_type_not_found", 1014, b.encode())
    # A method with metadata, overridden without any in a subclass: the
    # subclass reports the base's metadata.
    b, pub, name = one_class_block(base_name=None, flags=0)
    b.metadata.append(u30(b.string("Anno")) + u30(0))
    m = b.qname(pub, "m")
    m1 = b.method()
    b.body(m1, [0x47])
    b.instances[0] = b.instances[0][:-1] + traits(trait_method(m, m1, attrs=A.ATTR_METADATA) + u30(1) + u30(0))
    m2 = b.method()
    b.body(m2, [0x47])
    d_iinit = b.method()
    b.body(d_iinit, [0xD0, 0x49, 0x00, 0x47])
    d_cinit = b.method()
    b.body(d_cinit, [0x47])
    b.instances.append(u30(b.qname(pub, "D")) + u30(name) + u8(0) + u30(0) + u30(d_iinit)
                       + traits(trait_method(m, m2, attrs=A.ATTR_OVERRIDE)))
    b.classes.append(u30(d_cinit) + b"\x00")
    add("metadata_override", 0, b.encode())
    # A call with more arguments than the method's signature accepts stays
    # a property call: it fails when it runs, not when it is verified.
    b, pub, name = one_class_block(base_name=None, flags=0)
    m = b.qname(pub, "m")
    m1 = b.method()
    b.body(m1, [0x47])
    b.instances[0] = b.instances[0][:-1] + traits(trait_method(m, m1))
    others = b.bodies[1:]
    b.bodies = []
    b.body(0, [0xD0, 0x30, 0x60, name, 0x42, 0x00, 0x24, 0x01, 0x4F, m, 0x01, 0x47], max_stack=3)
    b.bodies += others
    add("call_with_extra_arguments", 0, b.encode())
    # A trait named with a namespace set outside an embedded library.
    b, pub = sound_block()
    b.ns_sets.append([pub])
    b.multinames.append(u8(A.MN_MULTINAME) + u30(b.string("m")) + u30(1))
    b.scripts[0] = u30(0) + traits(trait_slot(len(b.multinames)))
    add("trait_name_with_set", 1033, b.encode())
    cases += verifier_cases()
    return cases


def verifier_cases():
    """(name, error id, block) for bodies the verifier must refuse: one
    script whose initializer runs the given code."""
    cases = []

    def body_case(name, error, code, max_stack=2, locals_=1, max_scope=1, handlers=(), extra=None):
        b, pub = sound_block()
        b.bodies = []
        b.body(0, code, max_stack=max_stack, locals_=locals_, max_scope=max_scope, handlers=handlers)
        if extra:
            extra(b)
        cases.append(("verify_" + name, error, b.encode()))

    ret = [0x47]
    # An activation whose slot has a default value: it gets a synthetic
    # initializer, which verifies.
    b, pub = sound_block()
    b.methods[0] = b.methods[0][:-1] + u8(A.METHOD_NEED_ACTIVATION)
    b.ints.append(5)
    b.bodies = []
    b.body(0, [0x57, 0x29, 0x47], traits=traits(trait_slot(b.qname(pub, "v"), 1, 0, 1, A.CONST_INT)))
    cases.append(("verify_activation_with_default", 0, b.encode()))
    body_case("sound_loop", 0, [0x09, 0x26, 0x11] + list(struct.pack("<i", -6)[:3]) + ret)
    body_case("stack_underflow", 1024, [0x29] + ret)
    body_case("stack_overflow", 1023, [0x20, 0x20, 0x20] + ret)
    body_case("scope_underflow", 1018, [0x1D] + ret)
    body_case("scope_overflow", 1017, [0xD0, 0x30, 0xD0, 0x30] + ret)
    body_case("illegal_opcode", 1011, [0x0A] + ret)
    body_case("internal_opcode", 1011, [0x4B, 0x00, 0x00] + ret)
    body_case("falls_off_the_end", 1020, [0x02])
    body_case("branch_out_of_code", 1021, [0x10, 0x10, 0x00, 0x00] + ret)
    body_case("branch_before_code", 1021, [0x10, 0xF0, 0xFF, 0xFF] + ret)
    # Forward into the middle of pushbyte's operand.
    body_case("branch_into_instruction", 1021, [0x26, 0x11, 0x01, 0x00, 0x00, 0x24, 0x47, 0x29, 0x47])
    # Backward to an instruction boundary that is no block and no label.
    body_case("backward_without_label", 1021, [0x02, 0x10] + list(struct.pack("<i", -5)[:3]))
    body_case("last_instruction_exceeds_code", 1012, [0x02, 0x10, 0x00])
    body_case("invalid_register", 1025, [0x62, 0x05] + ret)
    body_case("stack_unbalanced", 1030, [0x26, 0x11, 0x01, 0x00, 0x00, 0x20, 0x47])
    body_case("getslot_id_zero", 1026, [0xD0, 0x30, 0x65, 0x00, 0x6C, 0x00, 0x29] + ret)
    body_case("newactivation_without_flag", 1113, [0x57, 0x29] + ret)
    body_case("hasnext2_same_register", 1124, [0x32, 0x00, 0x00, 0x29] + ret)
    body_case("findproperty_without_scope", 1013, [0x5D, 0x01, 0x29] + ret,
              extra=lambda b: b.qname(1, "x"))
    body_case("handler_past_code", 1054, [0x02] + ret, handlers=[(0, 1, 7, 0, 0)])
    body_case("handler_inverted", 1054, [0x02] + ret, handlers=[(1, 0, 1, 0, 0)])
    body_case("lookupswitch_needs_int", 1058, [0x20, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00] + ret)
    body_case("pushstring_zero", 1032, [0x2C, 0x00, 0x29] + ret)
    body_case("u30_operand_too_wide", 1107, [0x62, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F] + ret)
    # Frame states of 80 MB each: beyond the verifier's memory budget.
    body_case("frame_states_over_budget", 1000, ret, locals_=10000000)
    # The frame size (locals + scopes + stack) beyond int32: capped.
    body_case("frame_size_overflow", 1107, ret, max_stack=0x3FFFFFFF, locals_=0x3FFFFFFF, max_scope=0x3FFFFFFF)
    return cases


def write_suite(directory):
    """Writes every case as <name>.<error id>.abc into directory."""
    import os
    os.makedirs(directory, exist_ok=True)
    for name, error, data in reader_cases():
        with open(os.path.join(directory, "%s.%d.abc" % (name, error)), "wb") as f:
            f.write(data)
