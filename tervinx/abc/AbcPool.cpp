// The decoding members of AbcPool: what the verifier, the interpreter and
// the traits ask of a block after the reader has checked it. Positions and
// indices reaching here were validated by the reader, so these reads trust
// the block; the checks that remain are those the callers rely on.

#include "tervinx/runtime/MethodInfo.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/abc/AbcBytes.h"
#include "tervinx/abc/Domain.h"
#include "vxgc/GC.h"

#include <cmath>

namespace tervinx {

String* AbcPool::getString(uint32_t index)
{
    if (String* s = m_strings[index])
        return s;
    const uint8_t* p = abcStart + m_stringOffsets[index];
    const uint32_t length = abc::readU30Trusted(p);
    String* s = core->internStringUTF8(p, int32_t(length));
    setCounted(&m_strings[index], s);
    return s;
}

void AbcPool::parseMultiname(const uint8_t* pos, Multiname& m)
{
    const uint8_t kind = *pos++;
    auto nameAt = [&](uint32_t i) { return i ? getString(i) : nullptr; };
    switch (kind) {
    case abc::CONSTANT_Qname:
    case abc::CONSTANT_QnameA: {
        const uint32_t ns = abc::readU30Trusted(pos);
        const uint32_t name = abc::readU30Trusted(pos);
        m.setNamespace(ns ? getNamespace(ns) : nullptr);
        m.setName(nameAt(name));
        m.setFlags(Multiname::QNAME | (kind == abc::CONSTANT_QnameA ? uint32_t(Multiname::ATTR) : 0u));
        break;
    }
    case abc::CONSTANT_Multiname:
    case abc::CONSTANT_MultinameA: {
        const uint32_t name = abc::readU30Trusted(pos);
        const uint32_t set = abc::readU30Trusted(pos);
        m.setName(nameAt(name));
        m.setFlags(kind == abc::CONSTANT_MultinameA ? uint32_t(Multiname::ATTR) : 0u);
        m.setNsset(getNamespaceSet(set));
        break;
    }
    case abc::CONSTANT_RTQname:
    case abc::CONSTANT_RTQnameA:
        m.setName(nameAt(abc::readU30Trusted(pos)));
        m.setNamespace(nullptr);
        m.setFlags(Multiname::QNAME | Multiname::RTNS | (kind == abc::CONSTANT_RTQnameA ? uint32_t(Multiname::ATTR) : 0u));
        break;
    case abc::CONSTANT_RTQnameL:
    case abc::CONSTANT_RTQnameLA:
        m.setName(nullptr);
        m.setNamespace(nullptr);
        m.setFlags(Multiname::QNAME | Multiname::RTNS | Multiname::RTNAME |
                   (kind == abc::CONSTANT_RTQnameLA ? uint32_t(Multiname::ATTR) : 0u));
        break;
    case abc::CONSTANT_MultinameL:
    case abc::CONSTANT_MultinameLA: {
        const uint32_t set = abc::readU30Trusted(pos);
        m.setName(nullptr);
        m.setFlags(Multiname::RTNAME | (kind == abc::CONSTANT_MultinameLA ? uint32_t(Multiname::ATTR) : 0u));
        m.setNsset(getNamespaceSet(set));
        break;
    }
    case abc::CONSTANT_TypeName: {
        const uint32_t baseIndex = abc::readU30Trusted(pos);
        abc::readU30Trusted(pos); // the parameter count, always 1
        const uint32_t param = abc::readU30Trusted(pos);
        // The reader refused a typename as base, so this does not recurse
        // further.
        parseMultiname(m, baseIndex);
        m.setTypeParameter(param);
        break;
    }
    default:
        break; // refused by the reader
    }
}

void AbcPool::resolveQName(uint32_t index, Multiname& m, Toplevel* toplevel)
{
    if (index == 0 || index >= cpool_mn_count) {
        if (toplevel)
            toplevel->throwVerifyError(abc::kCpoolIndexRangeError, core->toErrorString(int32_t(index)),
                                       core->toErrorString(int32_t(cpool_mn_count)));
        m = Multiname();
        return;
    }
    parseMultiname(m, index);
    const bool setAllowed = isBuiltin && m.isNsset();
    if (m.isAttr() || m.isRuntime() || !m.getName() || (!m.isQName() && !setAllowed) ||
        (m.isQName() && !m.getNamespace())) {
        if (toplevel)
            toplevel->throwVerifyError(abc::kCpoolEntryWrongTypeError, core->toErrorString(int32_t(index)));
    }
}

Traits* AbcPool::findTypeName(uint32_t index, bool* found, bool* ambiguous)
{
    *found = true;
    if (ambiguous)
        *ambiguous = false;
    if (index == 0)
        return nullptr;
    if (index >= cpool_mn_count) {
        *found = false;
        return nullptr;
    }
    Multiname m;
    parseMultiname(m, index);
    // Compilers also write the any type as the public name "*".
    if (isAnyTypeName(m))
        return nullptr;
    bool twice = false;
    Traits* t = nullptr;
    if (namedTraits && m.getName()) {
        const uintptr_t own = m.isNsset() ? namedTraits->getMulti(m) : namedTraits->get(m.getName(), m.getNamespace());
        if (own != MultinameHashtable::kAmbiguous)
            t = reinterpret_cast<Traits*>(own);
    }
    if (!t && domain)
        t = domain->getNamedTraits(m, &twice);
    // The library compiler writes references to its package-internal
    // classes unqualified, in the public namespace: a library finds its
    // own classes by local name as well.
    if (!t && !twice && isBuiltin && namedTraits && m.getName())
        t = reinterpret_cast<Traits*>(namedTraits->getName(m.getName()));
    if (twice) {
        if (ambiguous)
            *ambiguous = true;
        *found = false;
        return nullptr;
    }
    if (t && m.isParameterizedType()) {
        bool paramFound;
        Traits* param = findTypeName(m.getTypeParameter(), &paramFound, nullptr);
        t = paramFound ? resolveParameterizedType(nullptr, t, param) : nullptr;
    }
    *found = t != nullptr;
    return t;
}

Traits* AbcPool::resolveParameterizedType(Toplevel* toplevel, Traits* base, Traits* param)
{
    if (!base || base->builtinType != BUILTIN_vector || !base->pool || !base->pool->namedTraits)
        return nullptr;
    // The specialised classes live in the generic Vector's own block.
    auto special = [&](const char* name) {
        return reinterpret_cast<Traits*>(base->pool->namedTraits->getName(core->internStringLatin1(name)));
    };
    const int code = param ? int(param->builtinType) : int(BUILTIN_any);
    if (code == BUILTIN_any)
        return special("Vector$object");
    if (code == BUILTIN_int_t)
        return special("Vector$int");
    if (code == BUILTIN_uint_t)
        return special("Vector$uint");
    if (code == BUILTIN_number_t)
        return special("Vector$double");
    Traits* objectVector = special("Vector$object");
    if (!objectVector)
        return nullptr;
    // One traits per element type and domain: registered by name in the
    // element type's domain under the generic Vector's namespace.
    String* name = core->internString(String::concatStrings(
        String::concatStrings(core->newStringLatin1("Vector.<"), param->qualifiedNameString()),
        core->newStringLatin1(">")));
    Domain* home = param->pool && param->pool->domain ? param->pool->domain : domain;
    if (home) {
        if (Traits* known = home->getNamedTraits(name, base->ns))
            return known;
    }
    Traits* t = Traits::create(core, objectVector->pool, objectVector, objectVector->nativeSize,
                               objectVector->slotStart, TRAITSTYPE_RT);
    if (objectVector->isDynamic())
        t->setDynamic();
    t->setName(base->ns, name);
    t->resolveTraitsBindings(toplevel);
    if (home)
        home->addNamedTraits(name, base->ns, t);
    return t;
}

Traits* AbcPool::resolveTypeName(uint32_t index, Toplevel* toplevel, bool allowVoid)
{
    if (index >= cpool_mn_count && index != 0) {
        if (toplevel)
            toplevel->throwVerifyError(abc::kCpoolIndexRangeError, core->toErrorString(int32_t(index)),
                                       core->toErrorString(int32_t(cpool_mn_count)));
        return nullptr;
    }
    bool found;
    bool ambiguous;
    Traits* t = findTypeName(index, &found, &ambiguous);
    if (!found) {
        Multiname m;
        parseMultiname(m, index);
        if (ambiguous) {
            if (toplevel)
                toplevel->throwReferenceError(abc::kAmbiguousBindingError, &m);
            return nullptr;
        }
        if (!toplevel) {
            TextWriter& w = core->console();
            w.writeChars("class not found: ");
            w.writeMultiname(&m);
            w.writeChars(" index=").writeUInt(index).writeChar('\n');
            return nullptr;
        }
        toplevel->throwVerifyError(abc::kClassNotFoundError, core->toErrorString(&m));
    }
    if (t && !allowVoid && t->builtinType == BUILTIN_void_t) {
        if (toplevel)
            toplevel->throwVerifyError(abc::kIllegalVoidError);
    }
    return t;
}

Atom AbcPool::getLegalDefaultValue(Toplevel* toplevel, uint32_t index, uint8_t kind, Traits* t)
{
    const int code = t ? int(t->builtinType) : int(BUILTIN_any);
    if (index == 0) {
        switch (code) {
        case BUILTIN_any:
            return undefinedAtom;
        case BUILTIN_boolean_t:
            return falseAtom;
        case BUILTIN_int_t:
        case BUILTIN_uint_t:
            return intptrToAtomUnchecked(0);
        case BUILTIN_namespace_t:
            return nullNsAtom;
        case BUILTIN_number_t:
            return core->nanAtom;
        case BUILTIN_string_t:
            return nullStringAtom;
        default:
            return nullObjectAtom;
        }
    }
    auto outOfRange = [&](uint32_t count) {
        if (toplevel)
            toplevel->throwVerifyError(abc::kCpoolIndexRangeError, core->toErrorString(int32_t(index)),
                                       core->toErrorString(int32_t(count)));
        return undefinedAtom;
    };
    Atom value = 0;
    bool known = true;
    switch (kind) {
    case abc::CONSTANT_Utf8:
        if (index >= constantStringCount)
            return outOfRange(constantStringCount);
        value = getString(index)->toAtom();
        break;
    case abc::CONSTANT_Int:
    case abc::CONSTANT_UInt: {
        const bool isInt = kind == abc::CONSTANT_Int;
        const uint32_t count = isInt ? constantIntCount : constantUIntCount;
        if (index >= count)
            return outOfRange(count);
        Atom& cached = m_boxedConstants[isInt ? index : constantIntCount + index];
        if (!cached) {
            const Atom a = isInt ? intToAtom(core, cpool_int[index]) : uintToAtom(core, cpool_uint[index]);
            if (atomIsIntptr(a))
                return a; // immediates are not kept
            atomWriteBarrierInit(core->gc, this, &cached, a);
        }
        value = cached;
        break;
    }
    case abc::CONSTANT_Double:
        if (index >= constantDoubleCount)
            return outOfRange(constantDoubleCount);
        value = reinterpret_cast<Atom>(cpool_double[index]) | kDoubleType;
        break;
    case abc::CONSTANT_False:
        value = falseAtom;
        break;
    case abc::CONSTANT_True:
        value = trueAtom;
        break;
    case abc::CONSTANT_Null:
        value = nullObjectAtom;
        break;
    default:
        if (abc::isNamespaceKind(kind)) {
            if (index >= constantNsCount)
                return outOfRange(constantNsCount);
            value = getNamespace(index)->toAtom();
        } else {
            known = false;
        }
        break;
    }
    if (known && isLegalDefault(value, code))
        return value;
    if (toplevel) {
        if (t)
            toplevel->throwVerifyError(abc::kIllegalDefaultValueError, t->qualifiedNameString());
        toplevel->throwVerifyError(abc::kCorruptABCError);
    }
    return undefinedAtom;
}

bool AbcPool::isLegalDefault(Atom value, int code)
{
    switch (code) {
    case BUILTIN_any:
        return true;
    case BUILTIN_boolean_t:
        return atomIsBoolean(value);
    case BUILTIN_int_t:
        if (atomIsIntptr(value))
            return atomGetIntptr(value) == intptr_t(int32_t(atomGetIntptr(value)));
        if (atomIsDouble(value)) {
            const double d = atomGetDouble(value);
            return d >= -2147483648.0 && d <= 2147483647.0 && d == std::floor(d);
        }
        return false;
    case BUILTIN_uint_t:
        if (atomIsIntptr(value))
            return atomGetIntptr(value) >= 0 && atomGetIntptr(value) <= intptr_t(0xFFFFFFFFu);
        if (atomIsDouble(value)) {
            const double d = atomGetDouble(value);
            return d >= 0 && d <= 4294967295.0 && d == std::floor(d);
        }
        return false;
    case BUILTIN_number_t:
        return atomIsIntptr(value) || atomIsDouble(value);
    case BUILTIN_string_t:
        return atomKind(value) == kStringType; // strings and null
    case BUILTIN_namespace_t:
        return atomKind(value) == kNamespaceType || value == nullObjectAtom;
    case BUILTIN_object_t:
        return value != undefinedAtom;
    default:
        return value == nullObjectAtom;
    }
}

MethodSignature* AbcPool::resolveSignature(MethodInfo* m, Toplevel* toplevel)
{
    const uint8_t* p = m->info_pos;
    const uint32_t paramCount = abc::readU30Trusted(p);
    const uint32_t returnIndex = abc::readU30Trusted(p);
    const uint8_t* params = p;
    for (uint32_t j = 0; j < paramCount; j++)
        abc::readU30Trusted(p);
    abc::readU30Trusted(p); // name
    const uint8_t flags = *p++;
    const uint32_t optional = (flags & MethodInfo::HAS_OPTIONAL) ? abc::readU30Trusted(p) : 0;
    bool found = true;
    auto type = [&](uint32_t index, bool allowVoid) {
        if (toplevel)
            return resolveTypeName(index, toplevel, allowVoid);
        return found ? findTypeName(index, &found) : nullptr;
    };
    MethodSignature* ms = MethodSignature::create(core->gc, int32_t(paramCount), int32_t(optional), flags);
    ms->setReturnTraits(type(returnIndex, true));
    ms->setParamTraits(0, m->declaringTraits); // closures (no traits) take any receiver
    for (uint32_t j = 1; j <= paramCount; j++)
        ms->setParamTraits(int32_t(j), type(abc::readU30Trusted(params), false));
    return found ? ms : nullptr;
}

bool AbcPool::isAnyTypeName(const Multiname& m) const
{
    Namespace* ns = m.isNsset() || m.isRuntime() ? nullptr : m.getNamespace();
    return !m.isParameterizedType() && m.getName() == core->constant(kstr_asterisk) && ns &&
           ns->getKind() == Namespace::NS_Public && ns->getURI()->length() == 0;
}

bool AbcPool::hasMetadataName(const uint8_t* pos, String* name)
{
    uint32_t count = abc::readU30Trusted(pos);
    while (count--) {
        const uint32_t index = abc::readU30Trusted(pos);
        if (index >= metadataCount)
            continue;
        const uint8_t* entry = abcStart + metadata_infos[index];
        const uint32_t nameIndex = abc::readU30Trusted(entry);
        if (nameIndex && nameIndex < constantStringCount && getString(nameIndex) == name)
            return true;
    }
    return false;
}

String* AbcPool::getMethodName(uint32_t methodIndex)
{
    if (!m_methodNames || methodIndex >= methodCount)
        return nullptr;
    const int32_t entry = m_methodNames[methodIndex];
    if (entry >= 0)
        return entry > 0 && uint32_t(entry) < constantStringCount ? getString(uint32_t(entry)) : nullptr;
    const uint32_t mn = uint32_t(-int64_t(entry));
    if (mn >= cpool_mn_count)
        return nullptr;
    Multiname m;
    parseMultiname(m, mn);
    Namespace* ns = m.isNsset() ? nullptr : m.getNamespace();
    if (!m.getName())
        return nullptr;
    if (ns && ns->getKind() == Namespace::NS_Public && ns->getURI()->length() > 0)
        return String::concatStrings(String::concatStrings(ns->getURI(), core->newStringLatin1("::")), m.getName());
    return m.getName();
}

} // namespace tervinx
