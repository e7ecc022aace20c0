// The builtin script library: the one top file that the compiler is given.
// Everything else is included here, in the order in which the classes must
// appear in the compiled block (class indexes are fixed by the VM's native
// class table).
include "Object.as"
include "Function.as"
include "Namespace.as"
include "Boolean.as"
include "Number.as"
include "String.as"
include "Array.as"
include "Vector.as"
include "MethodClosure.as"
include "Math.as"
include "Error.as"
include "RegExp.as"
include "Date.as"
include "XML.as"
include "IDataInput.as"
include "JSON.as"
include "Proxy.as"
include "ByteArray.as"
include "toplevel.as"
