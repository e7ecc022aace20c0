"""Writes the interpreter tests' programs: one block each, whose script
initializer is the program (its parameters untyped), as <name>.abc.

Code is a list of bytes, ("label", name) marks and ("branch", opcode, name)
jumps; branch offsets are resolved here.

Usage: make_programs.py OUTDIR
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))

from vs3 import abc as A  # noqa: E402
from vs3.writer import Block, u30  # noqa: E402

GETLOCAL0, GETLOCAL1, GETLOCAL2, GETLOCAL3 = 0xD0, 0xD1, 0xD2, 0xD3
SETLOCAL2, SETLOCAL3 = 0xD6, 0xD7
PUSHBYTE, PUSHSTRING, PUSHSCOPE = 0x24, 0x2C, 0x30
ADD, MODULO, INCREMENT, INCREMENT_I = 0xA0, 0xA4, 0x91, 0xC0
ADD_I, SUBTRACT_I, MULTIPLY_I, NEGATE_I = 0xC5, 0xC6, 0xC7, 0xC4
CONVERT_I, LABEL, JUMP, IFLT = 0x73, 0x09, 0x10, 0x15
LOOKUPSWITCH, RETURNVALUE, RETURNVOID, THROW, NEWOBJECT = 0x1B, 0x48, 0x47, 0x03, 0x55
NEWCATCH, DUP, SWAP, SETSLOT, GETSLOT, GETSCOPEOBJECT = 0x5A, 0x2A, 0x2B, 0x6D, 0x6C, 0x65
GETPROPERTY, SETPROPERTY, IN, SXI1, SXI8, SXI16 = 0x66, 0x61, 0xB4, 0x50, 0x51, 0x52


def s24(v):
    return list(struct.pack("<i", v)[:3])


def assemble(items):
    """Bytes of items, branches resolved (each branch is four bytes)."""
    labels = label_offsets(items)
    out = []
    for it in items:
        if isinstance(it, tuple):
            if it[0] == "branch":
                out += [it[1]] + s24(labels[it[2]] - (len(out) + 4))
        else:
            out.append(it)
    return out


def program(params, code, max_stack=4, locals_=None, strings=(), names=(), handlers=(), defaults=()):
    """strings: the string constants from index 1; names: public names, the
    multinames from index 1; handlers: (from label, to label, target label,
    catch variable name or None), catching every type; defaults: int
    defaults of the last parameters."""
    b = Block()
    for s in strings:
        b.string(s)
    pub = b.namespace(A.NS_PACKAGE, "")
    for n in names:
        b.qname(pub, n)
    extra, flags = b"", 0
    if defaults:
        flags = A.METHOD_HAS_OPTIONAL
        extra = u30(len(defaults))
        for v in defaults:
            b.ints.append(v)
            extra += u30(len(b.ints)) + bytes([A.CONST_INT])
    init = b.method(params=[0] * params, flags=flags, extra=extra)
    b.script(init)
    code_bytes = assemble(code)
    offsets = label_offsets(code)
    table = [(offsets[f], offsets[t], offsets[g], 0, b.qname(pub, name) if name else 0)
             for f, t, g, name in handlers]
    b.body(init, code_bytes, max_stack=max_stack, locals_=locals_ or params + 1, max_scope=2, handlers=table)
    return b.encode()


def label_offsets(items):
    labels, size = {}, 0
    for it in items:
        if isinstance(it, tuple):
            if it[0] == "label":
                labels[it[1]] = size
            else:
                size += 4
        else:
            size += 1
    return labels


def binary(op):
    return program(2, [GETLOCAL1, GETLOCAL2, op, RETURNVALUE])


def binary_int(op):
    return program(2, [GETLOCAL1, CONVERT_I, GETLOCAL2, CONVERT_I, op, RETURNVALUE])


def memory(store, load):
    """(address, value): stores value at address, then loads it back."""
    return program(2, [GETLOCAL2, GETLOCAL1, store, GETLOCAL1, load, RETURNVALUE])


# Domain memory: (store, load) opcodes by width.
MEMORY = {"8": (0x3A, 0x35), "16": (0x3B, 0x36), "32": (0x3C, 0x37), "f32": (0x3D, 0x38), "f64": (0x3E, 0x39)}

PROGRAMS = {
    # s = 0; for (i = 0; i < n; i++) s += i; return s
    "sum_loop": program(1, [
        PUSHBYTE, 0, SETLOCAL2, PUSHBYTE, 0, SETLOCAL3, ("branch", JUMP, "cond"),
        ("label", "body"), LABEL, GETLOCAL2, GETLOCAL3, ADD, SETLOCAL2,
        GETLOCAL3, INCREMENT, SETLOCAL3,
        ("label", "cond"), GETLOCAL3, GETLOCAL1, ("branch", IFLT, "body"),
        GETLOCAL2, RETURNVALUE], locals_=4),
    "add": binary(ADD),
    # function (a, b = 7) { return a + b }
    "optional": program(2, [GETLOCAL1, GETLOCAL2, ADD, RETURNVALUE], defaults=(7,)),
    "modulo": binary(MODULO),
    "add_i": binary_int(ADD_I),
    "subtract_i": binary_int(SUBTRACT_I),
    "multiply_i": binary_int(MULTIPLY_I),
    "negate_i": program(1, [GETLOCAL1, CONVERT_I, NEGATE_I, RETURNVALUE]),
    "increment_i": program(1, [GETLOCAL1, CONVERT_I, INCREMENT_I, RETURNVALUE]),
    # switch (int(x)) { case 0: 10; case 1: 11; case 2: 12; default: 99 }
    "switch": program(1, [GETLOCAL1, CONVERT_I, LOOKUPSWITCH] + s24(23) + [2] + s24(14) + s24(17) + s24(20)
                      + [PUSHBYTE, 10, RETURNVALUE, PUSHBYTE, 11, RETURNVALUE, PUSHBYTE, 12, RETURNVALUE,
                         PUSHBYTE, 99, RETURNVALUE]),
    "concat": program(1, [PUSHSTRING, 1, GETLOCAL1, ADD, RETURNVALUE], strings=("n=",)),
    "throws": program(1, [GETLOCAL1, THROW]),
    # try { throw x } catch (any) { return it + 100 }
    "catch_any": program(1, [("label", "from"), PUSHBYTE, 1, GETLOCAL1, THROW, ("label", "to"),
                             PUSHBYTE, 100, ADD, RETURNVALUE], handlers=[("from", "to", "to", None)]),
    # try { throw x } catch (e) { return e + 100 }: the catch scope holds e
    # (above the global scope, which the handler pushes again).
    "catch_named": program(1, [("label", "from"), GETLOCAL1, THROW, ("label", "to"),
                               GETLOCAL0, PUSHSCOPE, NEWCATCH, 0, DUP, PUSHSCOPE, SWAP, SETSLOT, 1,
                               GETSCOPEOBJECT, 1, GETSLOT, 1, PUSHBYTE, 100, ADD, RETURNVALUE],
                           handlers=[("from", "to", "to", "e")]),
    # A throw outside the handler's range passes on.
    "catch_outside": program(1, [("label", "from"), PUSHBYTE, 1, ("label", "to"), GETLOCAL1, THROW,
                                 ("label", "handler"), RETURNVALUE],
                             handlers=[("from", "to", "handler", None)]),
    # Verification refuses it: pop on an empty stack (VerifyError 1024).
    "underflow": program(0, [0x29, RETURNVOID]),
    # Frames of 2048 and 2050 atoms (4 stack, 2 scopes, the locals).
    "frame_2048": program(0, [RETURNVOID], locals_=2042),
    "frame_2050": program(0, [RETURNVOID], locals_=2044),
    # o = {a: x}; o.b = o.a + 1; return o.b
    "object": program(1, [PUSHSTRING, 1, GETLOCAL1, NEWOBJECT, 1, SETLOCAL2,
                          GETLOCAL2, GETLOCAL2, GETPROPERTY, 1, INCREMENT, SETPROPERTY, 2,
                          GETLOCAL2, GETPROPERTY, 2, RETURNVALUE], locals_=3, strings=("a",), names=("a", "b")),
    # "a" in {a: x}
    "object_in": program(1, [PUSHSTRING, 1, PUSHSTRING, 1, GETLOCAL1, NEWOBJECT, 1, IN, RETURNVALUE],
                         strings=("a",)),
    "sxi1": program(1, [GETLOCAL1, SXI1, RETURNVALUE]),
    "sxi8": program(1, [GETLOCAL1, SXI8, RETURNVALUE]),
    "sxi16": program(1, [GETLOCAL1, SXI16, RETURNVALUE]),
    # try { for (;;) {} } catch (any) { return it }
    "loop_catch": program(0, [("label", "from"), ("label", "loop"), LABEL, ("branch", JUMP, "loop"),
                              ("label", "to"), RETURNVALUE], handlers=[("from", "to", "to", None)]),
    # with (x) return a  (x's dynamic a found on the scope stack)
    "scope_lookup": program(1, [GETLOCAL1, 0x1C, 0x60, 1, RETURNVALUE], names=("a",)),  # pushwith, getlex
    # with (x) return b  (no scope has b: ReferenceError 1065)
    "scope_missing": program(1, [GETLOCAL1, 0x1C, 0x5D, 1, RETURNVALUE], names=("b",)),  # findpropstrict
    # x.toString() and x.missing()
    "call_method": program(1, [GETLOCAL1, 0x46, 1, 0, RETURNVALUE], names=("toString",)),  # callproperty
    "call_missing": program(1, [GETLOCAL1, 0x46, 1, 0, RETURNVALUE], names=("missing",)),
    # typeof new x()
    "construct": program(1, [GETLOCAL1, 0x42, 0, 0x95, RETURNVALUE]),  # construct, typeof
    # s = 0; for each (v in x) s += v
    "for_each": program(1, [
        PUSHBYTE, 0, SETLOCAL3, PUSHBYTE, 0, SETLOCAL2, ("branch", JUMP, "cond"),
        ("label", "body"), LABEL, GETLOCAL3, GETLOCAL1, GETLOCAL2, 0x23, ADD, SETLOCAL3,  # nextvalue
        ("label", "cond"), GETLOCAL1, GETLOCAL2, 0x1F, DUP, SETLOCAL2, ("branch", 0x11, "body"),  # hasnext, iftrue
        GETLOCAL3, RETURNVALUE], locals_=4),
    # x is y, x as y
    "istypelate": program(2, [GETLOCAL1, GETLOCAL2, 0xB3, RETURNVALUE]),
    "astypelate": program(2, [GETLOCAL1, GETLOCAL2, 0x87, RETURNVALUE]),
    "not_yet": program(0, [GETLOCAL0, PUSHSCOPE, PUSHBYTE, 0, 0x71, RETURNVALUE]),  # esc_xelem
}


PROGRAMS.update({"memory_" + kind: memory(*ops) for kind, ops in MEMORY.items()})


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in PROGRAMS.items():
        with open(os.path.join(out, name + ".abc"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
