"""Reader of ABC bytecode blocks (the VireoScript 3 class file format).

The blocks come from outside the tool (a compiler's output, a movie), so every
read is bounded by the block, every count is checked against the bytes left
before it sizes anything, and every pool index is checked when it is read.
A defect raises AbcError naming the offset; nothing is repaired.
"""

import struct

# Namespace kind bytes.
NS_PRIVATE = 0x05
NS_NAMESPACE = 0x08
NS_PACKAGE = 0x16
NS_INTERNAL = 0x17
NS_PROTECTED = 0x18
NS_EXPLICIT = 0x19
NS_STATIC_PROTECTED = 0x1A
NAMESPACE_KINDS = {
    NS_PRIVATE: "private",
    NS_NAMESPACE: "namespace",
    NS_PACKAGE: "package",
    NS_INTERNAL: "internal",
    NS_PROTECTED: "protected",
    NS_EXPLICIT: "explicit",
    NS_STATIC_PROTECTED: "staticprotected",
}

# Multiname kind bytes.
MN_QNAME, MN_QNAME_A = 0x07, 0x0D
MN_RTQNAME, MN_RTQNAME_A = 0x0F, 0x10
MN_RTQNAME_L, MN_RTQNAME_LA = 0x11, 0x12
MN_MULTINAME, MN_MULTINAME_A = 0x09, 0x0E
MN_MULTINAME_L, MN_MULTINAME_LA = 0x1B, 0x1C
MN_TYPENAME = 0x1D

# Method flags.
METHOD_NEED_ARGUMENTS = 0x01
METHOD_NEED_ACTIVATION = 0x02
METHOD_NEED_REST = 0x04
METHOD_HAS_OPTIONAL = 0x08
METHOD_NATIVE = 0x20
METHOD_SET_DXNS = 0x40
METHOD_HAS_PARAM_NAMES = 0x80

# Instance flags.
CLASS_SEALED = 0x01
CLASS_FINAL = 0x02
CLASS_INTERFACE = 0x04
CLASS_PROTECTED_NS = 0x08

# Trait kinds and attributes.
TRAIT_SLOT, TRAIT_METHOD, TRAIT_GETTER, TRAIT_SETTER = 0, 1, 2, 3
TRAIT_CLASS, TRAIT_FUNCTION, TRAIT_CONST = 4, 5, 6
TRAIT_KIND_NAMES = ["slot", "method", "getter", "setter", "class", "function", "const"]
ATTR_FINAL, ATTR_OVERRIDE, ATTR_METADATA = 0x1, 0x2, 0x4

# Value kinds of default values and slot initialisers.
CONST_UTF8 = 0x01
CONST_INT = 0x03
CONST_UINT = 0x04
CONST_DOUBLE = 0x06
CONST_FALSE = 0x0A
CONST_TRUE = 0x0B
CONST_NULL = 0x0C
CONST_UNDEFINED = 0x00

ACCEPTED_VERSIONS = {(46, 16), (47, 12)}


class AbcError(Exception):
    """A structural defect of an ABC block."""


class Reader:
    """Bounded cursor over a byte string."""

    def __init__(self, data, pos=0, end=None):
        self.data = data
        self.pos = pos
        self.end = len(data) if end is None else end

    def need(self, n):
        if n < 0 or self.pos + n > self.end:
            raise AbcError("read of %d bytes at offset %d runs past the end (%d)" % (n, self.pos, self.end))

    def left(self):
        return self.end - self.pos

    def u8(self):
        self.need(1)
        v = self.data[self.pos]
        self.pos += 1
        return v

    def u16(self):
        self.need(2)
        v = self.data[self.pos] | (self.data[self.pos + 1] << 8)
        self.pos += 2
        return v

    def s24(self):
        self.need(3)
        b = self.data[self.pos:self.pos + 3]
        self.pos += 3
        v = b[0] | (b[1] << 8) | (b[2] << 16)
        return v - 0x1000000 if v & 0x800000 else v

    def _var32(self):
        v = 0
        for i in range(5):
            b = self.u8()
            if i < 4:
                v |= (b & 0x7F) << (7 * i)
                if not b & 0x80:
                    return v
            else:
                v |= b << 28
        return v & 0xFFFFFFFF

    def u30(self):
        at = self.pos
        v = self._var32()
        if v >= 0x40000000:
            raise AbcError("u30 at offset %d is out of range" % at)
        return v

    def u32(self):
        return self._var32()

    def s32(self):
        v = self._var32()
        return v - 0x100000000 if v & 0x80000000 else v

    def d64(self):
        self.need(8)
        v = struct.unpack_from("<d", self.data, self.pos)[0]
        self.pos += 8
        return v

    def raw(self, n):
        self.need(n)
        v = bytes(self.data[self.pos:self.pos + n])
        self.pos += n
        return v

    def count(self, what, min_entry_bytes=1):
        """A u30 count of entries that each take at least min_entry_bytes."""
        at = self.pos
        n = self.u30()
        if n * min_entry_bytes > self.left():
            raise AbcError("%s count %d at offset %d exceeds the bytes left" % (what, n, at))
        return n


class Namespace:
    __slots__ = ("kind", "name")

    def __init__(self, kind, name):
        self.kind = kind
        self.name = name


class Multiname:
    __slots__ = ("kind", "ns", "name", "ns_set", "base", "params", "offset")

    def __init__(self, kind, offset):
        self.kind = kind
        self.ns = 0
        self.name = 0
        self.ns_set = 0
        self.base = 0
        self.params = []
        self.offset = offset


class Method:
    __slots__ = ("index", "param_types", "return_type", "name", "flags", "options", "param_names", "body")

    def __init__(self, index):
        self.index = index
        self.param_types = []
        self.return_type = 0
        self.name = 0
        self.flags = 0
        self.options = []      # (value index, value kind), one per trailing optional parameter
        self.param_names = []
        self.body = None


class Metadata:
    __slots__ = ("name", "items")

    def __init__(self, name, items):
        self.name = name
        self.items = items     # [(key string index, value string index)]; key 0 means no key


class Trait:
    __slots__ = ("name", "kind", "attrs", "slot_id", "type_name", "vindex", "vkind", "index", "metadata")

    def __init__(self):
        self.name = 0
        self.kind = 0
        self.attrs = 0
        self.slot_id = 0
        self.type_name = 0
        self.vindex = 0
        self.vkind = 0
        self.index = 0         # class index, method index or function method index
        self.metadata = []


class Instance:
    __slots__ = ("name", "super_name", "flags", "protected_ns", "interfaces", "iinit", "traits")


class ClassInfo:
    __slots__ = ("cinit", "traits")


class Script:
    __slots__ = ("init", "traits")


class Exception_:
    __slots__ = ("start", "end", "target", "exc_type", "var_name")


class Body:
    __slots__ = ("method", "max_stack", "local_count", "init_scope_depth", "max_scope_depth",
                 "code", "code_offset", "exceptions", "traits")


class Abc:
    """A parsed ABC block. Pool entry 0 of every constant section is the implicit one."""

    def __init__(self, data):
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError("ABC data must be bytes")
        self.data = bytes(data)
        r = Reader(self.data)
        if len(self.data) < 4:
            raise AbcError("block of %d bytes is too short for a header" % len(self.data))
        self.minor = r.u16()
        self.major = r.u16()
        if (self.major, self.minor) not in ACCEPTED_VERSIONS:
            raise AbcError("not an ABC block: version %d.%d" % (self.major, self.minor))
        self._read_cpool(r)
        self._read_methods(r)
        self._read_metadata(r)
        self._read_classes(r)
        self._read_scripts(r)
        self._read_bodies(r)
        if r.pos != len(self.data):
            raise AbcError("%d bytes after the method bodies" % (len(self.data) - r.pos))

    # -- constant pool -----------------------------------------------------

    def _read_cpool(self, r):
        n = r.count("integer")
        self.ints = [0] + [r.s32() for _ in range(max(n - 1, 0))]
        n = r.count("unsigned integer")
        self.uints = [0] + [r.u32() for _ in range(max(n - 1, 0))]
        n = r.count("double", 8)
        self.doubles = [float("nan")] + [r.d64() for _ in range(max(n - 1, 0))]
        n = r.count("string")
        self.strings = [""]
        self.string_offsets = [None]   # offset of each string's bytes in the block
        for i in range(1, max(n, 1)):
            at = r.pos
            length = r.u30()
            start = r.pos
            raw = r.raw(length)
            try:
                self.strings.append(raw.decode("utf-8"))
            except UnicodeDecodeError:
                raise AbcError("string %d at offset %d is not UTF-8" % (i, at))
            self.string_offsets.append(start)
        n = r.count("namespace", 2)
        self.namespaces = [None]
        for i in range(1, max(n, 1)):
            at = r.pos
            kind = r.u8()
            if kind not in NAMESPACE_KINDS:
                raise AbcError("namespace %d at offset %d has unknown kind 0x%02X" % (i, at, kind))
            self.namespaces.append(Namespace(kind, self._string_index(r)))
        n = r.count("namespace set")
        self.ns_sets = [None]
        for i in range(1, max(n, 1)):
            m = r.count("namespace set member")
            members = []
            for _ in range(m):
                at = r.pos
                ns = r.u30()
                if ns == 0 or ns >= len(self.namespaces):
                    raise AbcError("namespace set %d names namespace %d at offset %d" % (i, ns, at))
                members.append(ns)
            self.ns_sets.append(members)
        n = r.count("multiname")
        self.multinames = [None]
        for i in range(1, max(n, 1)):
            mn = Multiname(r.u8(), r.pos - 1)
            k = mn.kind
            if k in (MN_QNAME, MN_QNAME_A):
                mn.ns = self._index(r, len(self.namespaces), "namespace")
                mn.name = self._string_index(r)
            elif k in (MN_RTQNAME, MN_RTQNAME_A):
                mn.name = self._string_index(r)
            elif k in (MN_RTQNAME_L, MN_RTQNAME_LA):
                pass
            elif k in (MN_MULTINAME, MN_MULTINAME_A):
                mn.name = self._string_index(r)
                mn.ns_set = self._index(r, len(self.ns_sets), "namespace set", nonzero=True)
            elif k in (MN_MULTINAME_L, MN_MULTINAME_LA):
                mn.ns_set = self._index(r, len(self.ns_sets), "namespace set", nonzero=True)
            elif k == MN_TYPENAME:
                # Parameters may refer forwards, so they are checked after the section.
                mn.base = r.u30()
                nparams = r.u30()
                if nparams != 1:
                    raise AbcError("type name %d has %d parameters" % (i, nparams))
                mn.params = [r.u30()]
            else:
                raise AbcError("multiname %d at offset %d has unknown kind 0x%02X" % (i, mn.offset, k))
            self.multinames.append(mn)
        for i, mn in enumerate(self.multinames):
            if mn is None or mn.kind != MN_TYPENAME:
                continue
            if mn.base == 0 or mn.base >= len(self.multinames) or any(p >= len(self.multinames) for p in mn.params):
                raise AbcError("type name %d refers outside the multiname pool" % i)
            if self.multinames[mn.base].kind == MN_TYPENAME:
                raise AbcError("type name %d has a type name as its base" % i)
            seen = {i}
            p = mn.params[0]
            while p and self.multinames[p].kind == MN_TYPENAME:
                if p in seen:
                    raise AbcError("type name %d is part of a cycle" % i)
                seen.add(p)
                p = self.multinames[p].params[0]

    def _index(self, r, size, what, nonzero=False):
        at = r.pos
        v = r.u30()
        if v >= size or (nonzero and v == 0):
            raise AbcError("%s index %d at offset %d is out of range %d" % (what, v, at, size))
        return v

    def _string_index(self, r):
        return self._index(r, len(self.strings), "string")

    def _mn_index(self, r):
        return self._index(r, len(self.multinames), "multiname")

    # -- methods and metadata ------------------------------------------------

    def _read_methods(self, r):
        n = r.count("method", 4)
        self.methods = []
        for i in range(n):
            m = Method(i)
            pc = r.u30()
            if pc > r.left():
                raise AbcError("method %d declares %d parameters" % (i, pc))
            m.return_type = self._mn_index(r)
            m.param_types = [self._mn_index(r) for _ in range(pc)]
            m.name = self._string_index(r)
            m.flags = r.u8()
            if m.flags & METHOD_HAS_OPTIONAL:
                oc = r.u30()
                if oc == 0 or oc > pc:
                    raise AbcError("method %d has %d optional of %d parameters" % (i, oc, pc))
                for _ in range(oc):
                    at = r.pos
                    value = r.u30()
                    kind = r.u8()
                    self._check_value(value, kind, at)
                    m.options.append((value, kind))
            if m.flags & METHOD_HAS_PARAM_NAMES:
                m.param_names = [self._string_index(r) for _ in range(pc)]
            self.methods.append(m)

    def _check_value(self, value, kind, at):
        pools = {CONST_UTF8: self.strings, CONST_INT: self.ints, CONST_UINT: self.uints,
                 CONST_DOUBLE: self.doubles}
        if kind in pools:
            if value == 0 or value >= len(pools[kind]):
                raise AbcError("constant %d of kind 0x%02X at offset %d is out of range" % (value, kind, at))
        elif kind in NAMESPACE_KINDS:
            if value == 0 or value >= len(self.namespaces):
                raise AbcError("namespace constant %d at offset %d is out of range" % (value, at))
        elif kind in (CONST_FALSE, CONST_TRUE, CONST_NULL, CONST_UNDEFINED):
            pass
        else:
            raise AbcError("unknown constant kind 0x%02X at offset %d" % (kind, at))

    def _read_metadata(self, r):
        n = r.count("metadata", 2)
        self.metadata = []
        for _ in range(n):
            name = self._string_index(r)
            # The compilers write all item keys first and then all values
            # (a key of 0 marks an item without key).
            k = r.count("metadata item", 2)
            keys = [self._string_index(r) for _ in range(k)]
            values = [self._string_index(r) for _ in range(k)]
            items = list(zip(keys, values))
            self.metadata.append(Metadata(name, items))

    # -- traits, classes, scripts, bodies -----------------------------------

    def _method_index(self, r):
        return self._index(r, len(self.methods), "method")

    def _read_traits(self, r, class_limit):
        n = r.count("trait", 3)
        traits = []
        for _ in range(n):
            t = Trait()
            t.name = self._mn_index(r)
            at = r.pos
            tag = r.u8()
            t.kind, t.attrs = tag & 0x0F, tag >> 4
            if t.kind in (TRAIT_SLOT, TRAIT_CONST):
                t.slot_id = r.u30()
                t.type_name = self._mn_index(r)
                t.vindex = r.u30()
                if t.vindex:
                    t.vkind = r.u8()
                    self._check_value(t.vindex, t.vkind, at)
            elif t.kind == TRAIT_CLASS:
                t.slot_id = r.u30()
                t.index = self._index(r, class_limit, "class")
            elif t.kind == TRAIT_FUNCTION:
                t.slot_id = r.u30()
                t.index = self._method_index(r)
            elif t.kind in (TRAIT_METHOD, TRAIT_GETTER, TRAIT_SETTER):
                t.slot_id = r.u30()
                t.index = self._method_index(r)
            else:
                raise AbcError("trait at offset %d has unknown kind %d" % (at, t.kind))
            if t.attrs & ATTR_METADATA:
                k = r.count("trait metadata")
                t.metadata = [self._index(r, len(self.metadata), "metadata") for _ in range(k)]
            traits.append(t)
        return traits

    def _read_classes(self, r):
        n = r.count("class", 5)
        self.instances = []
        for i in range(n):
            inst = Instance()
            inst.name = self._index(r, len(self.multinames), "class name", nonzero=True)
            inst.super_name = self._mn_index(r)
            inst.flags = r.u8()
            inst.protected_ns = 0
            if inst.flags & CLASS_PROTECTED_NS:
                inst.protected_ns = self._index(r, len(self.namespaces), "namespace", nonzero=True)
            k = r.count("interface")
            inst.interfaces = [self._index(r, len(self.multinames), "interface", nonzero=True) for _ in range(k)]
            inst.iinit = self._method_index(r)
            # Class traits refer only to classes already read.
            inst.traits = self._read_traits(r, i)
            self.instances.append(inst)
        self.classes = []
        for i in range(n):
            c = ClassInfo()
            c.cinit = self._method_index(r)
            c.traits = self._read_traits(r, i)
            self.classes.append(c)

    def _read_scripts(self, r):
        n = r.count("script", 2)
        self.scripts = []
        for _ in range(n):
            s = Script()
            s.init = self._method_index(r)
            s.traits = self._read_traits(r, len(self.instances))
            self.scripts.append(s)

    def _read_bodies(self, r):
        n = r.count("method body", 7)
        self.bodies = []
        for _ in range(n):
            b = Body()
            at = r.pos
            b.method = self._method_index(r)
            b.max_stack = r.u30()
            b.local_count = r.u30()
            b.init_scope_depth = r.u30()
            b.max_scope_depth = r.u30()
            length = r.u30()
            if length < 1:
                raise AbcError("method body at offset %d has no code" % at)
            b.code_offset = r.pos
            b.code = r.raw(length)
            k = r.count("exception", 5)
            b.exceptions = []
            for _ in range(k):
                e = Exception_()
                e.start, e.end, e.target = r.u30(), r.u30(), r.u30()
                e.exc_type = self._mn_index(r)
                e.var_name = self._mn_index(r)
                b.exceptions.append(e)
            b.traits = self._read_traits(r, len(self.instances))
            m = self.methods[b.method]
            if m.body is not None:
                raise AbcError("method %d has two bodies" % b.method)
            if m.flags & METHOD_NATIVE:
                raise AbcError("native method %d has a body" % b.method)
            m.body = b
            self.bodies.append(b)

    # -- names ---------------------------------------------------------------

    def ns_uri(self, index):
        return self.strings[self.namespaces[index].name] if index else "*"

    def mn_name(self, index):
        """Local name of a multiname ('*' for index 0 or a run-time name)."""
        if index == 0:
            return "*"
        mn = self.multinames[index]
        if mn.kind == MN_TYPENAME:
            return "%s.<%s>" % (self.mn_name(mn.base), self.mn_name(mn.params[0]) if mn.params[0] else "*")
        return self.strings[mn.name] if mn.name else "*"

    def mn_ns(self, index):
        """The namespace index of a qualified name, else 0."""
        mn = self.multinames[index] if index else None
        if mn is not None and mn.kind in (MN_QNAME, MN_QNAME_A):
            return mn.ns
        return 0

    def mn_qualified(self, index):
        """'uri::name' for a name in a namespace with a URI, else the local name."""
        if index == 0:
            return "*"
        mn = self.multinames[index]
        if mn.kind == MN_TYPENAME:
            return "%s.<%s>" % (self.mn_qualified(mn.base),
                                self.mn_qualified(mn.params[0]) if mn.params[0] else "*")
        ns = self.mn_ns(index)
        uri = self.ns_uri(ns) if ns else ""
        return "%s::%s" % (uri, self.mn_name(index)) if uri else self.mn_name(index)

    def metadata_dict(self, index):
        md = self.metadata[index]
        return {self.strings[k]: self.strings[v] for k, v in md.items}
