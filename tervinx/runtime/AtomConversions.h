#pragma once

// The script language's implicit conversions on atoms (ToNumber, ToInt32,
// ToBoolean, ToString, ToPrimitive), string concatenation for "+", and the
// equality and relational comparisons. Generated code, the interpreter and
// natives call these by name; their results must be identical on every path.
// Conversions of objects run the object's valueOf/toString, which may throw
// a script error; it passes through unchanged.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"

#include <cstdint>

namespace tervinx {

double number(Atom a);
int32_t integer(Atom a);
// ToInt32 of a double, the fast truncation first (the x87 and the SSE2
// forms answer the same).
int32_t integer_d(double d);
int32_t integer_d_sse2(double d);
// The exact modular ToInt32 of a double, from its bits: the value truncated
// toward zero, modulo 2^32, read as signed; NaN and infinities give 0.
int32_t doubleToInt32(double d);
bool boolean(Atom a);
// Never null.
String* string(AvmCore* core, Atom a);
// Null for null (any kind) and undefined.
String* coerce_s(AvmCore* core, Atom a);
String* doubleToString(AvmCore* core, double d);
String* intToString(AvmCore* core, int32_t value);
String* uintToString(AvmCore* core, uint32_t value);
// A null operand reads as "null". A result too long for a string is the
// script error of the toplevel given.
String* concatStrings(AvmCore* core, String* s1, String* s2, Toplevel* toplevel = nullptr);

// Abstract equality and strict equality: the true or false atom.
Atom equals(AvmCore* core, Atom a, Atom b);
Atom stricteq(AvmCore* core, Atom a, Atom b);
// a < b: true, false, or undefined when a NaN is involved.
Atom compare(AvmCore* core, Atom a, Atom b);

// The type name of typeof: one of the core's constant strings "undefined",
// "object", "boolean", "number", "string", "function", "xml".
String* typeOf(AvmCore* core, Atom a);

// ---- the questions equality asks of XML values
//
// The XML and XMLList classes register these once for the process; until
// they do, no object has builtin type XML (25) or XMLList (24) and equality
// treats every object alike. The functions must be stateless. "xml" is an
// object of builtin type 25, "list" one of type 24.
struct E4XEquality {
    // The XML object's node is an attribute, a text or a CDATA node.
    bool (*isAttributeTextOrCData)(ScriptObject* xml);
    bool (*hasSimpleContent)(ScriptObject* xml);
    // The deep equality of two XML objects' nodes (names, attributes,
    // children), used when they are different objects.
    bool (*deepEquals)(ScriptObject* x, ScriptObject* y);
    // The two XML objects hold the very same node.
    bool (*sameNode)(ScriptObject* x, ScriptObject* y);
    uint32_t (*listLength)(ScriptObject* list);
    // Item index (< listLength) as an XML object. A bare node is wrapped and
    // the wrapper stored back into the list, so later calls find it.
    ScriptObject* (*listItem)(ScriptObject* list, uint32_t index);
};

// Null unregisters.
void setE4XEquality(const E4XEquality* table);
const E4XEquality* e4xEquality();

} // namespace tervinx
