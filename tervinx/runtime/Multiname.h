#pragma once

// A property name as the VM looks it up: a local name with one namespace or
// a set of them, either of which may only be known at run time. A plain
// four-word record, embedded in other records or built on the stack.
//
// Stack multinames hold their name and namespace uncounted. Records inside
// collected objects hold them counted: fill them with setMultiname and
// release them with clear.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/NamespaceSet.h"

#include <cstdint>

namespace tervinx {

class Multiname {
public:
    enum Flags : uint32_t {
        ATTR = 0x01,      // attribute name, written with "@"
        QNAME = 0x02,     // exactly one namespace is named
        RTNS = 0x04,      // the namespace comes from the operand stack
        RTNAME = 0x08,    // the name comes from the operand stack
        NSSET = 0x10,     // the namespace word holds a NamespaceSet
        TYPEPARAM = 0x20, // parameterised type name; next_index is valid
    };

    Multiname()
        : name(nullptr)
        , ns(nullptr)
        , flags(0)
        , next_index(0)
    {
    }
    Multiname(Namespace* ns_, String* name_, bool qualified = false)
        : name(name_)
        , ns(ns_)
        , flags(qualified ? uint32_t(QNAME) : 0u)
        , next_index(0)
    {
    }
    Multiname(NamespaceSet* set, String* name_)
        : name(name_)
        , nsset(set)
        , flags(NSSET)
        , next_index(0)
    {
    }

    String* getName() const { return name; }
    void setName(String* n) { name = n; }
    uint32_t getFlags() const { return flags; }
    void setFlags(uint32_t f) { flags = f; }

    // The namespace word itself when there is no set (whatever i is); else
    // member i of the set, or null for a missing set or an index past it.
    Namespace* getNamespace(uint32_t i = 0) const;
    NamespaceSet* getNsset() const { return isNsset() ? nsset : nullptr; }
    void setNamespace(Namespace* n)
    {
        flags &= ~uint32_t(NSSET);
        ns = n;
    }
    void setNsset(NamespaceSet* set)
    {
        flags |= NSSET;
        nsset = set;
    }
    // Members of the set, or 1 without one.
    uint32_t namespaceCount() const;

    bool isAttr() const { return (flags & ATTR) != 0; }
    void setAttr(bool b = true) { flags = b ? flags | ATTR : flags & ~uint32_t(ATTR); }
    bool isQName() const { return (flags & QNAME) != 0; }
    void setQName(bool b = true) { flags = b ? flags | QNAME : flags & ~uint32_t(QNAME); }
    bool isRtns() const { return (flags & RTNS) != 0; }
    void setRtns(bool b = true) { flags = b ? flags | RTNS : flags & ~uint32_t(RTNS); }
    bool isRtname() const { return (flags & RTNAME) != 0; }
    void setRtname(bool b = true) { flags = b ? flags | RTNAME : flags & ~uint32_t(RTNAME); }
    bool isNsset() const { return (flags & NSSET) != 0; }
    bool isParameterizedType() const { return (flags & TYPEPARAM) != 0; }
    uint32_t getTypeParameter() const { return next_index; }
    void setTypeParameter(uint32_t index)
    {
        flags |= TYPEPARAM;
        next_index = index;
    }
    bool isRuntime() const { return (flags & (RTNS | RTNAME)) != 0; }

    bool isAnyName() const { return !name && !isRtname(); }
    bool isAnyNamespace() const { return !ns && !isRtns() && !isNsset(); }
    // Not an attribute, no run-time parts, a name, and a public namespace
    // (or a set holding one): the only kind of name a plain object or a
    // primitive's prototype chain can answer by itself.
    bool isPlainPublicName() const;

    // This multiname used as a pattern against the qualified name other
    // (which may be null).
    bool matches(const Multiname* other) const;

    // Copies source into this record, which lies inside a collected object:
    // the name and a namespace are stored counted, a set with the plain
    // barrier.
    void setMultiname(const Multiname& source);
    // Releases a record filled by setMultiname and zeroes it.
    void clear();

    // mode 0 full form, 1 the name part only for the general case, 2 the
    // namespaces only.
    void format(TextWriter& out, int mode = 0) const;
    // "[]" for a runtime name, else the name, else "*".
    void formatName(TextWriter& out) const;
    static void formatQualified(TextWriter& out, const Namespace* ns, String* name, bool attr, bool hideNonPublic);

private:
    String* name;
    union {
        Namespace* ns;
        NamespaceSet* nsset;
    };
    uint32_t flags;
    uint32_t next_index; // type parameter of a parameterised type name
};

static_assert(sizeof(Multiname) == 2 * sizeof(void*) + 8, "a multiname is four words on i386");

// The name alone when ns is public or of a non-zero kind, else URI "::" name.
void writeNameWithNamespace(TextWriter& out, const Namespace* ns, String* name);

} // namespace tervinx
