"""The classic action codes: one table giving each action's code, its
assembler mnemonic and its operand form.

Operand forms: None (a one-byte action without a length), or the name of the
record layout (records from 0x80 carry a u16 length).
"""

ACTIONS = [
    # code, mnemonic, operand form
    (0x00, "end", None),
    (0x04, "nextframe", None),
    (0x05, "prevframe", None),
    (0x06, "play", None),
    (0x07, "stop", None),
    (0x08, "togglequality", None),
    (0x09, "stopsounds", None),
    (0x0A, "add", None),
    (0x0B, "subtract", None),
    (0x0C, "multiply", None),
    (0x0D, "divide", None),
    (0x0E, "equals", None),
    (0x0F, "less", None),
    (0x10, "and", None),
    (0x11, "or", None),
    (0x12, "not", None),
    (0x13, "stringequals", None),
    (0x14, "stringlength", None),
    (0x15, "stringextract", None),
    (0x17, "pop", None),
    (0x18, "tointeger", None),
    (0x1C, "getvar", None),
    (0x1D, "setvar", None),
    (0x20, "settarget2", None),
    (0x21, "stringadd", None),
    (0x22, "getproperty", None),
    (0x23, "setproperty", None),
    (0x24, "clonesprite", None),
    (0x25, "removesprite", None),
    (0x26, "trace", None),
    (0x27, "startdrag", None),
    (0x28, "enddrag", None),
    (0x29, "stringless", None),
    (0x2A, "throw", None),
    (0x2B, "castop", None),
    (0x2C, "implementsop", None),
    (0x30, "random", None),
    (0x31, "mbstringlength", None),
    (0x32, "chartoascii", None),
    (0x33, "asciitochar", None),
    (0x34, "gettime", None),
    (0x35, "mbstringextract", None),
    (0x36, "mbchartoascii", None),
    (0x37, "mbasciitochar", None),
    (0x3A, "delete", None),
    (0x3B, "delete2", None),
    (0x3C, "definelocal", None),
    (0x3D, "callfunction", None),
    (0x3E, "return", None),
    (0x3F, "modulo", None),
    (0x40, "newobject", None),
    (0x41, "definelocal2", None),
    (0x42, "initarray", None),
    (0x43, "initobject", None),
    (0x44, "typeof", None),
    (0x45, "targetpath", None),
    (0x46, "enumerate", None),
    (0x47, "add2", None),
    (0x48, "less2", None),
    (0x49, "equals2", None),
    (0x4A, "tonumber", None),
    (0x4B, "tostring", None),
    (0x4C, "dup", None),
    (0x4D, "swap", None),
    (0x4E, "getmember", None),
    (0x4F, "setmember", None),
    (0x50, "increment", None),
    (0x51, "decrement", None),
    (0x52, "callmethod", None),
    (0x53, "newmethod", None),
    (0x54, "instanceof", None),
    (0x55, "enumerate2", None),
    (0x5F, "debugger", None),
    (0x60, "bitand", None),
    (0x61, "bitor", None),
    (0x62, "bitxor", None),
    (0x63, "bitlshift", None),
    (0x64, "bitrshift", None),
    (0x65, "biturshift", None),
    (0x66, "strictequals", None),
    (0x67, "greater", None),
    (0x68, "stringgreater", None),
    (0x69, "extends", None),
    (0x81, "gotoframe", "u16"),
    (0x83, "geturl", "str2"),
    (0x87, "store", "reg"),
    (0x88, "constants", "pool"),
    (0x89, "strictmode", "u8"),
    (0x8A, "waitforframe", "u16u8"),
    (0x8B, "settarget", "str"),
    (0x8C, "gotolabel", "str"),
    (0x8D, "waitforframe2", "u8"),
    (0x8E, "function2", "function2"),
    (0x8F, "try", "try"),
    (0x94, "with", "with"),
    (0x96, "push", "push"),
    (0x99, "jump", "branch"),
    (0x9A, "geturl2", "u8"),
    (0x9B, "function", "function"),
    (0x9D, "if", "branch"),
    (0x9E, "call", None),
    (0x9F, "gotoframe2", "gotoframe2"),
]

BY_CODE = {c: (m, f) for c, m, f in ACTIONS}
BY_NAME = {m: (c, f) for c, m, f in ACTIONS}
CODE = {m: c for c, m, f in ACTIONS}

# Records followed by bodies of code that are not part of the record.
BLOCK_FORMS = ("function", "function2", "with", "try")

# DefineFunction2 flag bits, bit 0 first.
FUNCTION2_FLAGS = [
    "preload_this", "suppress_this", "preload_arguments", "suppress_arguments",
    "preload_super", "suppress_super", "preload_root", "preload_parent", "preload_global",
]

TRY_CATCH, TRY_FINALLY, TRY_REGISTER = 1, 2, 4
GETURL2_LOAD_TARGET, GETURL2_LOAD_VARIABLES = 0x40, 0x80
GOTOFRAME2_PLAY, GOTOFRAME2_BIAS = 1, 2

# Display properties by index (GetProperty and SetProperty).
PROPERTIES = [
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
    "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded",
    "_name", "_droptarget", "_url", "_highquality", "_focusrect", "_soundbuftime",
    "_quality", "_xmouse", "_ymouse",
]

# The depth offset CloneSprite's callers add, so that script-made clips lie
# above the timeline's own.
CLONE_DEPTH_OFFSET = 16384

# Frame code and DefineFunction bodies share these with every function they call.
RUN_REGISTERS = 4
