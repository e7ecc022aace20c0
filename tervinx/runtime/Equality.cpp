// Abstract equality, strict equality and the abstract relational
// comparison, with the E4X rules for XML, XMLList and QName values. The
// eight script operators are derived from these three by their callers.

#include "tervinx/runtime/AtomConversions.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Traits.h"

#include <atomic>

namespace tervinx {

namespace {

std::atomic<const E4XEquality*> g_e4x{nullptr};

// The builtin type of a non-null object atom; BUILTIN_none when it has no
// traits.
int builtinTypeOf(Atom a)
{
    const ScriptObject* obj = atomToScriptObject(a);
    const Traits* t = obj->vtable ? obj->traits() : nullptr;
    return t ? int(t->builtinType) : int(BUILTIN_none);
}

// XML values exist only once their classes have registered the table.
const E4XEquality* xmlTable() { return g_e4x.load(std::memory_order_acquire); }

bool isXMLObject(Atom a, const E4XEquality* x) { return x && isObjectPtr(a) && builtinTypeOf(a) == BUILTIN_xml_t; }
bool isXMLListObject(Atom a, const E4XEquality* x)
{
    return x && isObjectPtr(a) && builtinTypeOf(a) == BUILTIN_xmlList_t;
}

// The script-level equality of namespaces: a namespace with a null prefix
// equals only itself; otherwise the URI (interned, so compared by identity),
// the kind and the API version decide, never the prefix.
bool namespaceEquals(const Namespace* a, const Namespace* b)
{
    if (a == b)
        return true;
    if (atomIsNull(a->getPrefix()) || atomIsNull(b->getPrefix()))
        return false;
    return a->uriAndKind() == b->uriAndKind() && a->getApiVersion() == b->getApiVersion();
}

bool isNumberKind(Atom a) { return atomIsIntptr(a) || atomIsDouble(a); }

// Numeric value of an integer or boxed-double atom.
double numberValue(Atom a) { return atomIsIntptr(a) ? double(atomGetIntptr(a)) : atomGetDouble(a); }

bool sameStrings(AvmCore* core, Atom a, Atom b) { return String_equals(string(core, a), string(core, b)); }

// The kind of an atom for equality: every null counts as one value.
uintptr_t equalityKind(Atom a) { return atomIsNull(a) ? 0 : atomKind(a); }

// A converted operand. defaultValue answers a primitive (or raises 1050);
// an object that still comes back from a broken override ends the
// comparison instead of restarting it forever.
bool toPrimitive(Atom* a)
{
    const Atom p = atomToScriptObject(*a)->defaultValue();
    if (isObjectPtr(p))
        return false;
    *a = p;
    return true;
}

bool equalObjects(AvmCore* core, Atom a, Atom b, const E4XEquality* x)
{
    if (a == b)
        return true;
    if (isXMLObject(a, x) && isXMLObject(b, x)) {
        ScriptObject* xa = atomToScriptObject(a);
        ScriptObject* xb = atomToScriptObject(b);
        if ((x->isAttributeTextOrCData(xa) && x->hasSimpleContent(xb)) ||
            (x->isAttributeTextOrCData(xb) && x->hasSimpleContent(xa)))
            return sameStrings(core, a, b);
        return x->deepEquals(xa, xb);
    }
    if (builtinTypeOf(a) == BUILTIN_qName_t && builtinTypeOf(b) == BUILTIN_qName_t) {
        const QNameObject* qa = static_cast<const QNameObject*>(atomToScriptObject(a));
        const QNameObject* qb = static_cast<const QNameObject*>(atomToScriptObject(b));
        return String_equals(qa->getURI(), qb->getURI()) && String_equals(qa->getLocalName(), qb->getLocalName());
    }
    return false;
}

bool equalsImpl(AvmCore* core, Atom a, Atom b, int32_t depth);

// List is an XMLList object; v anything.
bool equalsList(AvmCore* core, ScriptObject* list, Atom v, const E4XEquality* x, int32_t depth)
{
    const uint32_t length = x->listLength(list);
    if (v == undefinedAtom && length == 0)
        return true;
    if (!isXMLListObject(v, x)) {
        if (length != 1)
            return false;
        ScriptObject* item = x->listItem(list, 0);
        return item && equalsImpl(core, item->toAtom(), v, depth + 1);
    }
    ScriptObject* other = atomToScriptObject(v);
    if (x->listLength(other) != length)
        return false;
    for (uint32_t i = 0; i < length; i++) {
        ScriptObject* p = x->listItem(list, i);
        ScriptObject* q = x->listItem(other, i);
        if (!p || !q || !equalsImpl(core, p->toAtom(), q->toAtom(), depth + 1))
            return false;
    }
    return true;
}

// XML trees nest lists in items only through the E4X table's own calls, so
// the depth here stays small; the bound keeps a faulty table from running
// the native stack out.
constexpr int32_t kMaxListDepth = 64;

bool equalsImpl(AvmCore* core, Atom a, Atom b, int32_t depth)
{
    if (depth > kMaxListDepth)
        return false;
    const E4XEquality* x = xmlTable();
    // Each pass either answers or converts one side towards a number or a
    // primitive, so the loop ends after a handful of passes.
    for (;;) {
        if (isXMLListObject(a, x))
            return equalsList(core, atomToScriptObject(a), b, x, depth);
        if (isXMLListObject(b, x))
            return equalsList(core, atomToScriptObject(b), a, x, depth);

        const uintptr_t ka = equalityKind(a);
        const uintptr_t kb = equalityKind(b);
        if (ka == kb) {
            switch (ka) {
            case 0:
            case kSpecialType:
                return true;
            case kObjectType:
                return equalObjects(core, a, b, x);
            case kStringType:
                return String_equals(atomToString(a), atomToString(b));
            case kNamespaceType:
                return a == b || namespaceEquals(atomToNamespace(a), atomToNamespace(b));
            case kDoubleType:
                return atomGetDouble(a) == atomGetDouble(b);
            default: // booleans and integers: identical atoms
                return a == b;
            }
        }

        // a. null against undefined
        if ((ka == 0 && kb == kSpecialType) || (ka == kSpecialType && kb == 0))
            return true;
        // b. integer against double
        if (isNumberKind(a) && isNumberKind(b))
            return numberValue(a) == numberValue(b);
        // c, d. a number against a string: the string's numeric value. The
        // restart would compare it as a number atom; comparing the values
        // directly answers the same and boxes nothing.
        if (isNumberKind(a) && kb == kStringType)
            return numberValue(a) == atomToString(b)->toNumber();
        if (ka == kStringType && isNumberKind(b))
            return atomToString(a)->toNumber() == numberValue(b);
        // e, f. an XML object with simple content against anything else
        if (isXMLObject(a, x) && x->hasSimpleContent(atomToScriptObject(a)))
            return sameStrings(core, a, b);
        if (isXMLObject(b, x) && x->hasSimpleContent(atomToScriptObject(b)))
            return sameStrings(core, a, b);
        // g. booleans become 0 or 1
        if (ka == kBooleanType) {
            a = intptrToAtomUnchecked(atomGetBoolean(a) ? 1 : 0);
            continue;
        }
        if (kb == kBooleanType) {
            b = intptrToAtomUnchecked(atomGetBoolean(b) ? 1 : 0);
            continue;
        }
        // h, i. a string or number against an object: the object's primitive
        if ((ka == kStringType || isNumberKind(a)) && kb == kObjectType) {
            if (!toPrimitive(&b))
                return false;
            continue;
        }
        if (ka == kObjectType && (kb == kStringType || isNumberKind(b))) {
            if (!toPrimitive(&a))
                return false;
            continue;
        }
        return false;
    }
}

} // namespace

void setE4XEquality(const E4XEquality* table) { g_e4x.store(table, std::memory_order_release); }

const E4XEquality* e4xEquality() { return xmlTable(); }

Atom stricteq(AvmCore*, Atom a, Atom b)
{
    if (atomIsNull(a))
        return boolToAtom(atomIsNull(b));
    if (atomIsNull(b))
        return falseAtom;
    const uintptr_t ka = atomKind(a);
    const uintptr_t kb = atomKind(b);
    if (ka == kb) {
        switch (ka) {
        case kObjectType: {
            if (a == b)
                return trueAtom;
            const E4XEquality* x = xmlTable();
            if (isXMLObject(a, x) && isXMLObject(b, x))
                return boolToAtom(x->sameNode(atomToScriptObject(a), atomToScriptObject(b)));
            return falseAtom;
        }
        case kStringType:
            return boolToAtom(String_equals(atomToString(a), atomToString(b)));
        case kSpecialType:
            return trueAtom;
        case kDoubleType:
            return boolToAtom(atomGetDouble(a) == atomGetDouble(b));
        case kUnusedAtomTag:
            return falseAtom;
        default: // namespace, boolean, integer
            return boolToAtom(a == b);
        }
    }
    if (isNumberKind(a) && isNumberKind(b))
        return boolToAtom(numberValue(a) == numberValue(b));
    return falseAtom;
}

Atom equals(AvmCore* core, Atom a, Atom b) { return boolToAtom(equalsImpl(core, a, b, 0)); }

Atom compare(AvmCore*, Atom a, Atom b)
{
    if (atomIsIntptr(a) && atomIsIntptr(b))
        return boolToAtom(intptr_t(a) < intptr_t(b)); // both words carry tag 6
    if (isObjectPtr(a))
        a = AvmCore::primitive(a);
    if (isObjectPtr(b))
        b = AvmCore::primitive(b);
    if (isStringPtr(a) && isStringPtr(b))
        // By UTF-16 code units, a proper prefix first: b's units sort after a's.
        return boolToAtom(atomToString(a)->compare(atomToString(b)) > 0);
    const double x = number(a);
    const double y = number(b);
    if (x != x || y != y)
        return undefinedAtom;
    return boolToAtom(x < y);
}

String* typeOf(AvmCore* core, Atom a)
{
    if (atomIsNull(a))
        return core->constant(kstr_object);
    switch (atomKind(a)) {
    case kObjectType: {
        const int type = builtinTypeOf(a);
        if (type == BUILTIN_xml_t || type == BUILTIN_xmlList_t)
            return core->constant(kstr_xml);
        Traits* function = core->traits.function_itraits;
        if (function && AvmCore::istype(a, function))
            return core->constant(kstr_function);
        return core->constant(kstr_object);
    }
    case kStringType:
        return core->constant(kstr_string);
    case kSpecialType:
        return core->constant(kstr_undefined);
    case kBooleanType:
        return core->constant(kstr_boolean);
    case kIntptrType:
    case kDoubleType:
        return core->constant(kstr_number);
    default: // namespace
        return core->constant(kstr_object);
    }
}

} // namespace tervinx
