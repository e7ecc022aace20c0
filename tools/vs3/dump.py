"""Text dump of an ABC block: constant pools, methods, metadata, classes with
their traits, scripts and method bodies with decoded operands. Used for
diagnostics and by the tests that check a compiled library's layout."""

from . import abc as A
from .abc import AbcError, Reader

# Operand kinds of the instruction set.
U8, S8, U30, S24, MN, STR, INT, UINT, DBL, NS, METHOD, CLASS, SWITCH, DEBUG = range(14)

OPCODES = {
    0x01: ("bkpt", ()), 0x02: ("nop", ()), 0x03: ("throw", ()),
    0x04: ("getsuper", (MN,)), 0x05: ("setsuper", (MN,)), 0x06: ("dxns", (STR,)),
    0x07: ("dxnslate", ()), 0x08: ("kill", (U30,)), 0x09: ("label", ()),
    0x0C: ("ifnlt", (S24,)), 0x0D: ("ifnle", (S24,)), 0x0E: ("ifngt", (S24,)), 0x0F: ("ifnge", (S24,)),
    0x10: ("jump", (S24,)), 0x11: ("iftrue", (S24,)), 0x12: ("iffalse", (S24,)),
    0x13: ("ifeq", (S24,)), 0x14: ("ifne", (S24,)), 0x15: ("iflt", (S24,)), 0x16: ("ifle", (S24,)),
    0x17: ("ifgt", (S24,)), 0x18: ("ifge", (S24,)), 0x19: ("ifstricteq", (S24,)),
    0x1A: ("ifstrictne", (S24,)), 0x1B: ("lookupswitch", (SWITCH,)),
    0x1C: ("pushwith", ()), 0x1D: ("popscope", ()), 0x1E: ("nextname", ()), 0x1F: ("hasnext", ()),
    0x20: ("pushnull", ()), 0x21: ("pushundefined", ()), 0x23: ("nextvalue", ()),
    0x24: ("pushbyte", (S8,)), 0x25: ("pushshort", (U30,)), 0x26: ("pushtrue", ()),
    0x27: ("pushfalse", ()), 0x28: ("pushnan", ()), 0x29: ("pop", ()), 0x2A: ("dup", ()),
    0x2B: ("swap", ()), 0x2C: ("pushstring", (STR,)), 0x2D: ("pushint", (INT,)),
    0x2E: ("pushuint", (UINT,)), 0x2F: ("pushdouble", (DBL,)), 0x30: ("pushscope", ()),
    0x31: ("pushnamespace", (NS,)), 0x32: ("hasnext2", (U30, U30)),
    0x35: ("li8", ()), 0x36: ("li16", ()), 0x37: ("li32", ()), 0x38: ("lf32", ()), 0x39: ("lf64", ()),
    0x3A: ("si8", ()), 0x3B: ("si16", ()), 0x3C: ("si32", ()), 0x3D: ("sf32", ()), 0x3E: ("sf64", ()),
    0x40: ("newfunction", (METHOD,)), 0x41: ("call", (U30,)), 0x42: ("construct", (U30,)),
    0x43: ("callmethod", (U30, U30)), 0x44: ("callstatic", (METHOD, U30)),
    0x45: ("callsuper", (MN, U30)), 0x46: ("callproperty", (MN, U30)),
    0x47: ("returnvoid", ()), 0x48: ("returnvalue", ()), 0x49: ("constructsuper", (U30,)),
    0x4A: ("constructprop", (MN, U30)), 0x4C: ("callproplex", (MN, U30)),
    0x4E: ("callsupervoid", (MN, U30)), 0x4F: ("callpropvoid", (MN, U30)),
    0x50: ("sxi1", ()), 0x51: ("sxi8", ()), 0x52: ("sxi16", ()), 0x53: ("applytype", (U30,)),
    0x55: ("newobject", (U30,)), 0x56: ("newarray", (U30,)), 0x57: ("newactivation", ()),
    0x58: ("newclass", (CLASS,)), 0x59: ("getdescendants", (MN,)), 0x5A: ("newcatch", (U30,)),
    0x5D: ("findpropstrict", (MN,)), 0x5E: ("findproperty", (MN,)), 0x5F: ("finddef", (MN,)),
    0x60: ("getlex", (MN,)), 0x61: ("setproperty", (MN,)), 0x62: ("getlocal", (U30,)),
    0x63: ("setlocal", (U30,)), 0x64: ("getglobalscope", ()), 0x65: ("getscopeobject", (U8,)),
    0x66: ("getproperty", (MN,)), 0x67: ("getouterscope", (U30,)), 0x68: ("initproperty", (MN,)),
    0x6A: ("deleteproperty", (MN,)), 0x6C: ("getslot", (U30,)), 0x6D: ("setslot", (U30,)),
    0x6E: ("getglobalslot", (U30,)), 0x6F: ("setglobalslot", (U30,)),
    0x70: ("convert_s", ()), 0x71: ("esc_xelem", ()), 0x72: ("esc_xattr", ()), 0x73: ("convert_i", ()),
    0x74: ("convert_u", ()), 0x75: ("convert_d", ()), 0x76: ("convert_b", ()), 0x77: ("convert_o", ()),
    0x78: ("checkfilter", ()), 0x80: ("coerce", (MN,)), 0x81: ("coerce_b", ()), 0x82: ("coerce_a", ()),
    0x83: ("coerce_i", ()), 0x84: ("coerce_d", ()), 0x85: ("coerce_s", ()), 0x86: ("astype", (MN,)),
    0x87: ("astypelate", ()), 0x88: ("coerce_u", ()), 0x89: ("coerce_o", ()),
    0x90: ("negate", ()), 0x91: ("increment", ()), 0x92: ("inclocal", (U30,)), 0x93: ("decrement", ()),
    0x94: ("declocal", (U30,)), 0x95: ("typeof", ()), 0x96: ("not", ()), 0x97: ("bitnot", ()),
    0xA0: ("add", ()), 0xA1: ("subtract", ()), 0xA2: ("multiply", ()), 0xA3: ("divide", ()),
    0xA4: ("modulo", ()), 0xA5: ("lshift", ()), 0xA6: ("rshift", ()), 0xA7: ("urshift", ()),
    0xA8: ("bitand", ()), 0xA9: ("bitor", ()), 0xAA: ("bitxor", ()), 0xAB: ("equals", ()),
    0xAC: ("strictequals", ()), 0xAD: ("lessthan", ()), 0xAE: ("lessequals", ()),
    0xAF: ("greaterthan", ()), 0xB0: ("greaterequals", ()), 0xB1: ("instanceof", ()),
    0xB2: ("istype", (MN,)), 0xB3: ("istypelate", ()), 0xB4: ("in", ()),
    0xC0: ("increment_i", ()), 0xC1: ("decrement_i", ()), 0xC2: ("inclocal_i", (U30,)),
    0xC3: ("declocal_i", (U30,)), 0xC4: ("negate_i", ()), 0xC5: ("add_i", ()),
    0xC6: ("subtract_i", ()), 0xC7: ("multiply_i", ()),
    0xD0: ("getlocal0", ()), 0xD1: ("getlocal1", ()), 0xD2: ("getlocal2", ()), 0xD3: ("getlocal3", ()),
    0xD4: ("setlocal0", ()), 0xD5: ("setlocal1", ()), 0xD6: ("setlocal2", ()), 0xD7: ("setlocal3", ()),
    0xEF: ("debug", (DEBUG,)), 0xF0: ("debugline", (U30,)), 0xF1: ("debugfile", (STR,)),
    0xF2: ("bkptline", (U30,)), 0xF3: ("timestamp", ()),
}


def _pool_ref(pool, index, what, at):
    if index == 0 or index >= len(pool):
        raise AbcError("%s operand %d at code offset %d is out of range" % (what, index, at))
    return pool[index]


def _q(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")


def _num(v):
    return repr(v)


def disassemble(a, code):
    """Lines 'offset  name operands' for a method's code; undecodable code raises AbcError."""
    r = Reader(code)
    lines = []
    while r.pos < r.end:
        at = r.pos
        op = r.u8()
        if op not in OPCODES:
            raise AbcError("unknown opcode 0x%02X at code offset %d" % (op, at))
        name, kinds = OPCODES[op]
        parts = []
        for k in kinds:
            if k == U8:
                parts.append(str(r.u8()))
            elif k == S8:
                b = r.u8()
                parts.append(str(b - 256 if b & 0x80 else b))
            elif k == U30:
                parts.append(str(r.u30()))
            elif k == S24:
                off = r.s24()
                parts.append("%+d (->%d)" % (off, r.pos + off))
            elif k == MN:
                i = r.u30()
                _pool_ref(a.multinames, i, "multiname", at)
                parts.append(mn_text(a, i))
            elif k == STR:
                parts.append(_q(_pool_ref(a.strings, r.u30(), "string", at)))
            elif k == INT:
                parts.append(str(_pool_ref(a.ints, r.u30(), "int", at)))
            elif k == UINT:
                parts.append(str(_pool_ref(a.uints, r.u30(), "uint", at)))
            elif k == DBL:
                parts.append(_num(_pool_ref(a.doubles, r.u30(), "double", at)))
            elif k == NS:
                i = r.u30()
                _pool_ref(a.namespaces, i, "namespace", at)
                parts.append(ns_text(a, i))
            elif k == METHOD:
                i = r.u30()
                if i >= len(a.methods):
                    raise AbcError("method operand %d at code offset %d is out of range" % (i, at))
                parts.append("method[%d]" % i)
            elif k == CLASS:
                i = r.u30()
                if i >= len(a.instances):
                    raise AbcError("class operand %d at code offset %d is out of range" % (i, at))
                parts.append("class[%d] %s" % (i, a.mn_qualified(a.instances[i].name)))
            elif k == SWITCH:
                default = r.s24()
                n = r.u30()
                if n + 1 > r.left() // 3:
                    raise AbcError("lookupswitch at code offset %d has too many cases" % at)
                cases = [r.s24() for _ in range(n + 1)]
                parts.append("default %+d (->%d) cases [%s]" % (
                    default, at + default, ", ".join("%+d (->%d)" % (c, at + c) for c in cases)))
            elif k == DEBUG:
                kind = r.u8()
                s = r.u30()
                reg = r.u8()
                extra = r.u30()
                parts.append("%d %s %d %d" % (kind, _q(a.strings[s]) if 0 < s < len(a.strings) else s, reg, extra))
        lines.append("%6d  %s%s" % (at, name, (" " + " ".join(parts)) if parts else ""))
    return lines


def ns_text(a, i):
    ns = a.namespaces[i]
    return "%s(%s)" % (A.NAMESPACE_KINDS[ns.kind], _q(a.strings[ns.name]) if ns.name else "-")


def mn_text(a, i):
    if i == 0:
        return "*"
    mn = a.multinames[i]
    name = _q(a.strings[mn.name]) if mn.name else "*"
    attr = "@" if mn.kind in (A.MN_QNAME_A, A.MN_RTQNAME_A, A.MN_RTQNAME_LA, A.MN_MULTINAME_A,
                              A.MN_MULTINAME_LA) else ""
    if mn.kind in (A.MN_QNAME, A.MN_QNAME_A):
        return "%sqname(%s, %s)" % (attr, ns_text(a, mn.ns) if mn.ns else "*", name)
    if mn.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A):
        return "%srtqname(%s)" % (attr, name)
    if mn.kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
        return "%srtqnamelate" % attr
    if mn.kind in (A.MN_MULTINAME, A.MN_MULTINAME_A):
        return "%smultiname(%s, set%d)" % (attr, name, mn.ns_set)
    if mn.kind in (A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
        return "%smultinamelate(set%d)" % (attr, mn.ns_set)
    return "typename(%s, %s)" % (mn_text(a, mn.base), mn_text(a, mn.params[0]))


def value_text(a, index, kind):
    if kind == A.CONST_UTF8:
        return _q(a.strings[index])
    if kind == A.CONST_INT:
        return "int %d" % a.ints[index]
    if kind == A.CONST_UINT:
        return "uint %d" % a.uints[index]
    if kind == A.CONST_DOUBLE:
        return "double %s" % _num(a.doubles[index])
    if kind == A.CONST_FALSE:
        return "false"
    if kind == A.CONST_TRUE:
        return "true"
    if kind == A.CONST_NULL:
        return "null"
    if kind == A.CONST_UNDEFINED:
        return "undefined"
    return "namespace %s" % ns_text(a, index)


def method_signature(a, m):
    params = [a.mn_qualified(t) for t in m.param_types]
    first_opt = len(params) - len(m.options)
    out = []
    for i, p in enumerate(params):
        if i >= first_opt:
            v, k = m.options[i - first_opt]
            p += " = " + value_text(a, v, k)
        out.append(p)
    if m.flags & A.METHOD_NEED_REST:
        out.append("...rest")
    return "(%s):%s" % (", ".join(out), a.mn_qualified(m.return_type))


def _traits(a, traits, indent, out):
    for t in traits:
        kind = A.TRAIT_KIND_NAMES[t.kind]
        attrs = "".join(s for bit, s in ((A.ATTR_FINAL, " final"), (A.ATTR_OVERRIDE, " override"))
                        if t.attrs & bit)
        line = "%s%s %s%s" % (indent, kind, a.mn_qualified(t.name), attrs)
        if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
            line += " slot_id=%d type=%s" % (t.slot_id, a.mn_qualified(t.type_name))
            if t.vindex or t.vkind:
                line += " value=" + value_text(a, t.vindex, t.vkind)
        elif t.kind == A.TRAIT_CLASS:
            line += " slot_id=%d class[%d]" % (t.slot_id, t.index)
        else:
            line += " disp_id=%d method[%d]" % (t.slot_id, t.index)
        out.append(line)
        for md in t.metadata:
            out.append("%s  [%s]" % (indent, metadata_text(a, md)))


def metadata_text(a, i):
    md = a.metadata[i]
    items = ", ".join(("%s=%s" % (a.strings[k], _q(a.strings[v])) if k else _q(a.strings[v]))
                      for k, v in md.items)
    return "%s(%s)" % (a.strings[md.name], items)


def dump(a):
    out = ["abc %d.%d" % (a.major, a.minor)]
    out.append("ints %d" % (len(a.ints) - 1))
    out += ["  int[%d] %d" % (i, v) for i, v in enumerate(a.ints) if i]
    out.append("uints %d" % (len(a.uints) - 1))
    out += ["  uint[%d] %d" % (i, v) for i, v in enumerate(a.uints) if i]
    out.append("doubles %d" % (len(a.doubles) - 1))
    out += ["  double[%d] %s" % (i, _num(v)) for i, v in enumerate(a.doubles) if i]
    out.append("strings %d" % (len(a.strings) - 1))
    out += ["  string[%d] %s" % (i, _q(v)) for i, v in enumerate(a.strings) if i]
    out.append("namespaces %d" % (len(a.namespaces) - 1))
    out += ["  ns[%d] %s" % (i, ns_text(a, i)) for i in range(1, len(a.namespaces))]
    out.append("namespace sets %d" % (len(a.ns_sets) - 1))
    out += ["  set[%d] {%s}" % (i, ", ".join(ns_text(a, n) for n in s)) for i, s in enumerate(a.ns_sets) if i]
    out.append("multinames %d" % (len(a.multinames) - 1))
    out += ["  mn[%d] %s" % (i, mn_text(a, i)) for i in range(1, len(a.multinames))]
    out.append("methods %d" % len(a.methods))
    for m in a.methods:
        name = _q(a.strings[m.name]) if m.name else "-"
        out.append("  method[%d] %s %s flags=0x%02X%s" % (
            m.index, name, method_signature(a, m), m.flags, " native" if m.flags & A.METHOD_NATIVE else ""))
    out.append("metadata %d" % len(a.metadata))
    out += ["  metadata[%d] %s" % (i, metadata_text(a, i)) for i in range(len(a.metadata))]
    out.append("classes %d" % len(a.instances))
    for i, (inst, cls) in enumerate(zip(a.instances, a.classes)):
        flags = [s for bit, s in ((A.CLASS_SEALED, "sealed"), (A.CLASS_FINAL, "final"),
                                  (A.CLASS_INTERFACE, "interface")) if inst.flags & bit]
        out.append("  class[%d] %s extends %s%s%s iinit=method[%d] cinit=method[%d]" % (
            i, a.mn_qualified(inst.name), a.mn_qualified(inst.super_name) if inst.super_name else "-",
            (" implements " + ", ".join(a.mn_qualified(x) for x in inst.interfaces)) if inst.interfaces else "",
            (" " + " ".join(flags)) if flags else "", inst.iinit, cls.cinit))
        out.append("    instance traits %d" % len(inst.traits))
        _traits(a, inst.traits, "      ", out)
        out.append("    class traits %d" % len(cls.traits))
        _traits(a, cls.traits, "      ", out)
    out.append("scripts %d" % len(a.scripts))
    for i, s in enumerate(a.scripts):
        out.append("  script[%d] init=method[%d] traits %d" % (i, s.init, len(s.traits)))
        _traits(a, s.traits, "    ", out)
    out.append("bodies %d" % len(a.bodies))
    for b in a.bodies:
        out.append("  body method[%d] max_stack=%d locals=%d scope=%d..%d code=%d" % (
            b.method, b.max_stack, b.local_count, b.init_scope_depth, b.max_scope_depth, len(b.code)))
        out += ["    " + line for line in disassemble(a, b.code)]
        for e in b.exceptions:
            out.append("    catch %d..%d -> %d type=%s name=%s" % (
                e.start, e.end, e.target, a.mn_qualified(e.exc_type), a.mn_qualified(e.var_name)))
        if b.traits:
            out.append("    activation traits %d" % len(b.traits))
            _traits(a, b.traits, "      ", out)
    return "\n".join(out) + "\n"
