"""The native side of a compiled script library, read from its ABC block:
which classes have native parts (their `native` metadata), which methods are
native and what each native's C++ name, receiver and typed signature are.

Native names follow the `methods="auto"` rule: an instance method `m` of a
class is the member `m` of the class's instance type, a static method the
member of its class-object type, a getter `get_m` and a setter `set_m`. A
package function names its native in its own `native` metadata
("Toplevel::escape").
"""

import re

from . import abc as A
from .abc import AbcError

# Primitive and core forms of declared types.
NUMBER, INT, UINT, BOOL, STRING, NAMESPACE, ATOM, VOID, OBJECT = (
    "Number", "int", "uint", "Boolean", "String", "Namespace", "*", "void", "object")

BUILTIN_CONSTRUCT = ("override", "instance", "none")
PLAYER_CONSTRUCT = ("native", "none", "check", "abstract", "abstract-restricted", "restricted-check")

# Instance types that are values, not objects: no instance creator, no size of their own.
VALUE_INSTANCE_TYPES = {"double", "bool", "int32_t", "uint32_t", "String", "Namespace"}

_IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class NativeError(Exception):
    """A library whose native declarations cannot be bound."""


class Param:
    __slots__ = ("type", "cpp", "has_default", "default_kind", "default_value")

    def __init__(self, type_, cpp):
        self.type = type_           # NUMBER, INT, ..., or OBJECT
        self.cpp = cpp              # C++ type of the parameter
        self.has_default = False
        self.default_kind = None
        self.default_value = None   # python value; string index for strings


class ClassInfo:
    """A class of the library and its native declaration (if any)."""

    def __init__(self, index, name, package, local, super_index, flags):
        self.index = index
        self.name = name            # qualified script name, "pkg::Local" or "Local"
        self.package = package
        self.local = local
        self.super_index = super_index
        self.is_interface = bool(flags & A.CLASS_INTERFACE)
        self.meta = None            # dict of the `native` metadata keys
        self.cls = None             # class-object native type
        self.instance = None        # instance native type
        self.construct = None
        self.generated = False      # types generated because the class has no declaration
        self.instance_slots = []    # [(name, type)] declared by script, for generated types
        self.class_slots = []


class NativeMethod:
    def __init__(self, index):
        self.index = index
        self.owner = None           # ClassInfo, or None for a package function
        self.static = False
        self.kind = "method"        # "method", "getter", "setter"
        self.member = None          # script member name
        self.script_name = None     # "String/indexOf", "Math$/min", "escape"
        self.holder = None          # C++ class of the native
        self.cpp_member = None      # C++ member function name
        self.receiver = None        # C++ type of the receiver word
        self.params = []
        self.rest = False
        self.ret = None             # return form
        self.ret_cpp = None
        self.thunk = None


def sanitize_segment(text):
    seg = re.sub(r"[^A-Za-z0-9]", "_", text)
    seg = re.sub(r"_+", "_", seg).strip("_")
    return seg or "x"


def member_segment(name):
    # Leading underscores mark the library's private helpers; they are spelled
    # out so that "_indexOf" and "indexOf" keep distinct identifiers without a
    # double underscore (reserved in C++).
    m = re.match(r"^(_+)(.*)$", name)
    if m:
        return "priv" * len(m.group(1)) + "_" + sanitize_segment(m.group(2))
    return sanitize_segment(name)


class Library:
    def __init__(self, abc, flavor="builtin"):
        if flavor not in ("builtin", "player"):
            raise ValueError("unknown flavor %r" % flavor)
        self.abc = abc
        self.flavor = flavor
        self.classes = []
        self.natives = []
        self.packages = []
        self._by_name = {}
        self._read_classes()
        self._read_native_metadata()
        self._read_natives()

    # -- classes -------------------------------------------------------------

    def _read_classes(self):
        a = self.abc
        packages = set()
        for i, inst in enumerate(a.instances):
            ns = a.mn_ns(inst.name)
            package = a.ns_uri(ns) if ns and a.namespaces[ns].kind in (A.NS_PACKAGE, A.NS_NAMESPACE, A.NS_INTERNAL) else ""
            local = a.mn_name(inst.name)
            name = "%s::%s" % (package, local) if package else local
            super_index = None
            if inst.super_name:
                super_index = self._by_name.get(a.mn_qualified(inst.super_name))
            c = ClassInfo(i, name, package, local, super_index, inst.flags)
            self.classes.append(c)
            self._by_name[a.mn_qualified(inst.name)] = i
            if package:
                packages.add(package)
        for sc in a.scripts:
            for t in sc.traits:
                ns = a.mn_ns(t.name)
                if ns and a.namespaces[ns].kind == A.NS_PACKAGE and a.ns_uri(ns):
                    packages.add(a.ns_uri(ns))
        self.packages = sorted(packages)

    def _read_native_metadata(self):
        a = self.abc
        for s in a.scripts:
            for t in s.traits:
                if t.kind != A.TRAIT_CLASS:
                    continue
                for md in t.metadata:
                    if a.strings[a.metadata[md].name] == "native":
                        self._bind_class_metadata(self.classes[t.index], a.metadata_dict(md))
        for c in self.classes:
            if c.meta is None and not c.is_interface and self.flavor == "builtin":
                # Script-only classes get generated types on top of their nearest native base.
                c.generated = True
            self._read_slots(c)

    def _bind_class_metadata(self, c, meta):
        if c.meta is not None:
            raise NativeError("class %s has two native declarations" % c.name)
        for key in ("cls", "instance", "methods", "construct"):
            if key in meta and key in ("cls", "instance") and not _IDENT.match(meta[key]):
                raise NativeError("class %s: %s=%r is no C++ name" % (c.name, key, meta[key]))
        if meta.get("methods", "auto") != "auto":
            raise NativeError("class %s: methods=%r (only \"auto\" is known)" % (c.name, meta["methods"]))
        construct = meta.get("construct")
        allowed = BUILTIN_CONSTRUCT if self.flavor == "builtin" else PLAYER_CONSTRUCT
        if construct is not None and construct not in allowed:
            raise NativeError("class %s: unknown construct=%r" % (c.name, construct))
        if "cls" not in meta and "friend" not in meta:
            raise NativeError("class %s: native declaration without cls" % c.name)
        c.meta = meta
        c.cls = meta.get("cls")
        c.instance = meta.get("instance")
        c.construct = construct

    def _read_slots(self, c):
        a = self.abc
        inst, cls = a.instances[c.index], a.classes[c.index]
        c.instance_slots = [(a.mn_name(t.name), self.slot_form(t.type_name)) for t in inst.traits
                            if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST)]
        c.class_slots = [(a.mn_name(t.name), self.slot_form(t.type_name)) for t in cls.traits
                         if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST)]

    def native_base(self, c):
        """The nearest proper base class that has a native declaration, or None."""
        i = c.super_index
        while i is not None:
            b = self.classes[i]
            if b.meta is not None and b.cls:
                return b
            i = b.super_index
        return None

    def class_type(self, c):
        if c.meta is not None and c.cls:
            return c.cls
        if c.generated:
            return sanitize_segment(c.local) + "GeneratedClass"
        return "ClassClosure"

    def instance_type(self, c):
        """The C++ type of the class's instances (None for a static-only class)."""
        if c.meta is not None and c.cls:
            return c.instance
        if c.generated:
            return sanitize_segment(c.local) + "GeneratedObject"
        b = self.native_base(c)
        return b.instance if b else "ScriptObject"

    def base_instance_type(self, c):
        b = self.native_base(c)
        if b is None:
            return "ScriptObject"
        t = self.instance_type(b)
        return t if t and t not in VALUE_INSTANCE_TYPES else "ScriptObject"

    def base_class_type(self, c):
        b = self.native_base(c)
        return self.class_type(b) if b is not None and b.super_index is not None else "ClassClosure"

    # -- types ---------------------------------------------------------------

    def slot_form(self, mn):
        name = self.abc.mn_qualified(mn) if mn else "*"
        return {"Number": NUMBER, "int": INT, "uint": UINT, "Boolean": BOOL, "String": STRING,
                "Namespace": NAMESPACE, "*": ATOM, "Object": ATOM}.get(name, OBJECT)

    def cpp_type(self, mn):
        """(form, C++ type) of a declared parameter or return type."""
        a = self.abc
        if mn == 0:
            return ATOM, "Atom"
        name = a.mn_qualified(mn)
        simple = {"Number": (NUMBER, "double"), "int": (INT, "int32_t"), "uint": (UINT, "uint32_t"),
                  "Boolean": (BOOL, "bool"), "String": (STRING, "String*"),
                  "Namespace": (NAMESPACE, "Namespace*"), "Object": (ATOM, "Atom"), "*": (ATOM, "Atom"),
                  "void": (VOID, "void")}
        if name in simple:
            return simple[name]
        mnr = a.multinames[mn]
        if mnr.kind == A.MN_TYPENAME:
            # Vector.<T>: the specialised class for int, uint and Number, the object one otherwise.
            param = a.mn_qualified(mnr.params[0]) if mnr.params[0] else "*"
            special = {"int": "__AS3__.vec::Vector$int", "uint": "__AS3__.vec::Vector$uint",
                       "Number": "__AS3__.vec::Vector$double"}.get(param, "__AS3__.vec::Vector$object")
            i = self._by_name.get(special)
            t = self.instance_type(self.classes[i]) if i is not None else None
            return OBJECT, (t or "ScriptObject") + "*"
        i = self._by_name.get(name)
        if i is None:
            return OBJECT, "ScriptObject*"
        c = self.classes[i]
        if c.is_interface:
            return OBJECT, "ScriptObject*"
        t = self.instance_type(c)
        if t is None or t in VALUE_INSTANCE_TYPES:
            t = "ScriptObject"
        return OBJECT, t + "*"

    # -- natives ---------------------------------------------------------------

    def _read_natives(self):
        a = self.abc
        owners = {}
        for c in self.classes:
            for static, traits in ((False, a.instances[c.index].traits), (True, a.classes[c.index].traits)):
                for t in traits:
                    if t.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER):
                        owners.setdefault(t.index, (c, static, t))
        for s in a.scripts:
            for t in s.traits:
                if t.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER):
                    owners.setdefault(t.index, (None, True, t))
        seen_thunks = {}
        for m in a.methods:
            if not m.flags & A.METHOD_NATIVE:
                continue
            if m.index not in owners:
                raise NativeError("native method %d is not a member of any class or script" % m.index)
            owner, static, trait = owners[m.index]
            n = NativeMethod(m.index)
            n.owner, n.static = owner, static
            n.kind = {A.TRAIT_METHOD: "method", A.TRAIT_GETTER: "getter", A.TRAIT_SETTER: "setter"}[trait.kind]
            n.member = a.mn_name(trait.name)
            self._bind_native_name(n, trait)
            self._bind_signature(n, m)
            segs = []
            if owner is not None:
                segs += [sanitize_segment(p) for p in owner.package.split(".") if p]
                segs.append(sanitize_segment(owner.local))
                if static:
                    segs.append("static")
            elif n.holder:
                segs.append(sanitize_segment(n.holder))
            segs.append(member_segment(n.member))
            if n.kind == "getter":
                segs.append("get")
            elif n.kind == "setter":
                segs.append("set")
            n.thunk = "_".join(segs) + "_thunk"
            if n.thunk in seen_thunks:
                raise NativeError("methods %d and %d would share the thunk name %s"
                                  % (seen_thunks[n.thunk], m.index, n.thunk))
            seen_thunks[n.thunk] = m.index
            self.natives.append(n)

    def _bind_native_name(self, n, trait):
        a = self.abc
        if n.owner is None:
            names = [a.metadata_dict(md) for md in trait.metadata if a.strings[a.metadata[md].name] == "native"]
            values = [v for d in names for k, v in d.items() if k == "" or k is None]
            raws = [a.strings[v] for md in trait.metadata if a.strings[a.metadata[md].name] == "native"
                    for k, v in a.metadata[md].items if k == 0]
            values = raws or values
            if len(values) != 1 or not re.match(r"^[A-Za-z_]\w*::[A-Za-z_]\w*$", values[0]):
                raise NativeError("package function %s needs [native(\"Holder::name\")]" % n.member)
            n.holder, n.cpp_member = values[0].split("::")
            n.receiver = "ScriptObject*"
            n.script_name = n.member
            return
        c = n.owner
        if c.meta is None or not c.cls:
            raise NativeError("native %s of class %s, which has no native declaration" % (n.member, c.name))
        if n.static:
            n.holder = c.cls
        else:
            if not c.instance:
                raise NativeError("instance native %s of class %s, whose declaration has no instance type"
                                  % (n.member, c.name))
            n.holder = c.instance
        n.cpp_member = {"getter": "get_", "setter": "set_"}.get(n.kind, "") + n.member
        if not _IDENT.match(n.cpp_member):
            raise NativeError("native %s of %s is no C++ name" % (n.member, c.name))
        if n.static:
            n.receiver = c.cls + "*"
        elif c.instance in ("double", "bool", "int32_t", "uint32_t"):
            raise NativeError("instance native %s of value class %s" % (n.member, c.name))
        else:
            n.receiver = c.instance + "*"
        n.script_name = "%s%s/%s%s" % (c.name, "$" if n.static else "",
                                       {"getter": "get ", "setter": "set "}.get(n.kind, ""), n.member)

    def _bind_signature(self, n, m):
        n.params = []
        for t in m.param_types:
            form, cpp = self.cpp_type(t)
            if form == VOID:
                raise NativeError("method %d has a void parameter" % m.index)
            n.params.append(Param(form, cpp))
        first = len(n.params) - len(m.options)
        for i, (value, kind) in enumerate(m.options):
            p = n.params[first + i]
            p.has_default = True
            p.default_kind = kind
            p.default_value = self._default_value(p, value, kind, m.index)
        n.rest = bool(m.flags & A.METHOD_NEED_REST)
        n.ret, n.ret_cpp = self.cpp_type(m.return_type)

    def _default_value(self, p, value, kind, mi):
        a = self.abc
        if kind == A.CONST_UTF8:
            if p.type not in (STRING, ATOM):
                raise NativeError("method %d: string default for a %s parameter" % (mi, p.type))
            return value
        if kind in (A.CONST_INT, A.CONST_UINT, A.CONST_DOUBLE):
            v = {A.CONST_INT: a.ints, A.CONST_UINT: a.uints, A.CONST_DOUBLE: a.doubles}[kind][value]
            if p.type in (STRING, NAMESPACE, OBJECT):
                raise NativeError("method %d: numeric default for a %s parameter" % (mi, p.type))
            return v
        if kind in (A.CONST_TRUE, A.CONST_FALSE):
            return kind == A.CONST_TRUE
        if kind in (A.CONST_NULL, A.CONST_UNDEFINED):
            return None
        raise NativeError("method %d: default of kind 0x%02X is not supported by thunks" % (mi, kind))

    def class_flags(self, c):
        """The flags word of the class's table row."""
        if self.flavor == "builtin":
            return 1 if c.construct in ("override", "instance") else 0
        restricted = c.construct in ("abstract-restricted", "restricted-check")
        abstract = c.construct in ("abstract", "abstract-restricted")
        # Four flag bytes in memory order: reserved, restricted, abstract, reserved.
        return (int(restricted) << 8) | (int(abstract) << 16)

    def instance_creator(self, c):
        """'plain', 'guard', 'refuse', 'native' or None for classes without instances."""
        if self.flavor == "builtin":
            if c.super_index is None:
                return "plain"
            if c.generated:
                return "native"
            if c.construct in ("override", "instance"):
                return "guard"
            if c.construct == "none" or not c.instance:
                return "refuse"
            return "native"
        if c.construct in ("none", "native", "abstract", "abstract-restricted") or not c.instance:
            return "refuse"
        return "native"
