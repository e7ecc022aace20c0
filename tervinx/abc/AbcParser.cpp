#include "tervinx/abc/AbcParser.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/ClassClosure.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/MultinameHashtable.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ObjectCache.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/TextWriter.h"
#include "tervinx/runtime/Toplevel.h"
#include "tervinx/abc/AbcBytes.h"
#include "tervinx/abc/Domain.h"
#include "tervinx/abc/InitialValues.h"
#include "tervinx/abc/NativeLibrary.h"
#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstring>

namespace tervinx {

using namespace abc;

namespace {

constexpr int kPointerArray = VXgc::kZero | VXgc::kContainsPointers;
constexpr int kDataArray = VXgc::kZero;

// API version marks: a URI's last character in this range gives the
// version (character - first) and is not part of the URI.
constexpr uint16_t kFirstApiMark = 0xE294;
constexpr uint16_t kLastApiMark = 0xE2A6;

// Names of the constant kinds by kind byte, for the dump.
const char* const kConstantKindNames[30] = {
    "const-0", "utf8", "const-2", "int", "uint", "private", "double", "qname", "namespace", "multiname",
    "false", "true", "null", "@qname", "@multiname", "rtqname", "@rtqname", "rtqnamelate", "@rtqnamelate", "",
    "", "namespaceset", "namespace", "internal", "protected", "explicit", "staticprotected", "multinamelate",
    "@multinamelate", "typename",
};

template <class T> T* newArray(VXgc::GC* gc, uint32_t count, int flags)
{
    // Counts were bounded by the block's length, which is below 2^32.
    const size_t n = count ? count : 1;
    return static_cast<T*>(gc->alloc(n * sizeof(T), flags));
}

// The namespace kind a namespace kind byte gives, or -1.
int namespaceKindOf(uint8_t kind)
{
    switch (kind) {
    case CONSTANT_Namespace:
    case CONSTANT_PackageNamespace:
        return Namespace::NS_Public;
    case CONSTANT_PackageInternalNs:
        return Namespace::NS_PackageInternal;
    case CONSTANT_ProtectedNamespace:
        return Namespace::NS_Protected;
    case CONSTANT_ExplicitNamespace:
        return Namespace::NS_Explicit;
    case CONSTANT_StaticProtectedNs:
        return Namespace::NS_StaticProtected;
    case CONSTANT_PrivateNs:
        return Namespace::NS_Private;
    default:
        return -1;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Entry

AbcParser::AbcParser(AvmCore* core_, Toplevel* toplevel_, Domain* domain_, const NativeLibrary* natives_)
    : core(core_)
    , toplevel(toplevel_)
    , domain(domain_)
    , natives(natives_)
{
}

AbcPool* AbcParser::decodeAbc(AvmCore* core, const uint8_t* bytes, uint32_t length, Toplevel* toplevel,
                              Domain* domain, const NativeLibrary* natives, int32_t apiVersion)
{
    AbcParser parser(core, toplevel, domain, natives);
    std::jmp_buf jump;
    if (!toplevel) {
        // Embedded libraries are read without a toplevel: a defect comes
        // back here (only collected memory is held on the way).
        parser.failJump = &jump;
        if (setjmp(jump))
            return nullptr;
    }
    return parser.parse(apiVersion, bytes, length);
}

void AbcParser::fail(int32_t id, String* a1, String* a2)
{
    if (toplevel)
        toplevel->throwVerifyError(id, a1, a2);
    TextWriter& w = core->console();
    w.writeChars("VERIFY FAILED: ");
    w.writeString(core->formatErrorMessage(id, a1, a2));
    w.writeChar('\n');
    std::longjmp(*failJump, 1);
}

void AbcParser::failInt(int32_t id, int64_t a1)
{
    fail(id, core->doubleToString(double(a1)));
}

void AbcParser::failInts(int32_t id, int64_t a1, int64_t a2)
{
    fail(id, core->doubleToString(double(a1)), core->doubleToString(double(a2)));
}

AbcPool* AbcParser::parse(int32_t apiVersion, const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 4)
        fail(kCorruptABCError);
    const uint32_t minor = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
    const uint32_t major = uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8;
    const uint32_t version = major << 16 | minor;
    if (core->config.verbose & kVerboseParse)
        core->console().writeChars("major=").writeUInt(major).writeChars(" minor=").writeUInt(minor).writeChar('\n');
    if (version != kVersion46_16 && version != kVersion47_12)
        failInts(kNotAnAbcError, major, minor);

    // Bindings built before this block may name types it now defines.
    if (core->tbCache)
        core->tbCache->flush();
    if (core->tmCache)
        core->tmCache->flush();

    // The pool owns an immutable copy of the block, so no outside buffer
    // can change or vanish under positions kept into it.
    VXgc::GC* gc = core->gc;
    pool = AbcPool::create(core, natives != nullptr, apiVersion);
    uint8_t* copy = static_cast<uint8_t*>(gc->alloc(length, 0));
    std::memcpy(copy, bytes, length);
    VXgc::writeBarrier(&pool->abcStart, copy);
    pool->abcLength = length;
    pool->version = version;
    pool->verbose = core->config.verbose;
    VXgc::writeBarrier(&pool->domain, domain);
    VXgc::writeBarrier(&pool->namedTraits, MultinameHashtable::create(gc, 8, MultinameHashtable::kPointers));
    start = copy;
    end = copy + length;
    pos = copy + 4;
    needsDxns = core->internStringLatin1("NeedsDxns");

    parseCpool(apiVersion);
    parseMethodInfos();
    parseMetadataInfos();
    if (!parseInstanceInfos())
        fail(kCorruptABCError);
    firstBlock = core->traits.class_itraits == nullptr;
    if (natives)
        assignBuiltinCodes();
    if (firstBlock) {
        setupInstanceTypes();
        parseClassInfos();
        setupClassTypes();
    } else {
        parseClassInfos();
    }
    if (!parseScriptInfos())
        fail(kCorruptABCError);
    parseMethodBodies();
    declareAll();
    return pool;
}

// ---------------------------------------------------------------------------
// The "parse" dump: one line per record, on the core's console

bool AbcParser::dumping() const
{
    return (pool->verbose & kVerboseParse) != 0;
}

TextWriter& AbcParser::dumpRecord(const uint8_t* record, const uint8_t* sectionStart, const char* what, uint32_t index)
{
    TextWriter& w = core->console();
    w.writeChars("    ").writeUInt(uint32_t(record - sectionStart)).writeChar(':').writeChars(what);
    w.writeChar('[').writeUInt(index).writeChar(']');
    return w;
}

// ---------------------------------------------------------------------------
// Small readers

uint8_t AbcParser::readByte()
{
    if (pos >= end)
        fail(kCorruptABCError);
    return *pos++;
}

uint32_t AbcParser::readU32()
{
    uint32_t v;
    if (!readVar32(pos, end, &v))
        fail(kCorruptABCError);
    return v;
}

uint32_t AbcParser::readU30()
{
    const uint32_t v = readU32();
    if (v >= 0x40000000u)
        fail(kCorruptABCError);
    return v;
}

double AbcParser::readDouble()
{
    if (end - pos < 8)
        fail(kCorruptABCError);
    double d;
    std::memcpy(&d, pos, 8); // little-endian IEEE, like every build target
    pos += 8;
    return d;
}

uint32_t AbcParser::readCount()
{
    const uint32_t n = readU30();
    if (n > uint32_t(end - pos))
        fail(kCorruptABCError);
    return n;
}

uint32_t AbcParser::readIndex(uint32_t count)
{
    const uint32_t i = readU30();
    if (i >= count)
        failInts(kCpoolIndexRangeError, i, count);
    return i;
}

MethodInfo* AbcParser::resolveMethodInfo(uint32_t index)
{
    if (index >= pool->methodCount)
        failInts(kMethodInfoExceedsCountError, index, pool->methodCount);
    MethodInfo* m = pool->methods[index];
    if (!m)
        failInt(kMethodInfoOrderError, index);
    return m;
}

Namespace* AbcParser::publicNamespace() const
{
    return core->internNamespace(
        core->newVersionedNamespace(core->constant(kstr_empty), Namespace::NS_Public,
                                    natives ? 0 : pool->apiVersion));
}

Traits* AbcParser::requireType(uint32_t index, bool allowVoid)
{
    Traits* t = pool->resolveTypeName(index, toplevel, allowVoid);
    if (!t && index) {
        Multiname m;
        pool->parseMultiname(m, index);
        if (!pool->isAnyTypeName(m))
            fail(kClassNotFoundError, core->toErrorString(&m));
    }
    return t;
}

// A class or trait name: a plain qualified name, or (embedded libraries
// only) a name with a namespace set.
void AbcParser::parseTraitName(uint32_t index, Namespace** ns, NamespaceSet** nsset, String** name)
{
    if (index == 0 || index >= pool->cpool_mn_count)
        failInts(kCpoolIndexRangeError, index, pool->cpool_mn_count);
    Multiname m;
    pool->parseMultiname(m, index);
    const bool setAllowed = pool->isBuiltin && m.isNsset() && !m.isRtname();
    if (!m.getName() || m.isAttr() || m.isRuntime() || m.isParameterizedType() || (!m.isQName() && !setAllowed))
        failInt(kCpoolEntryWrongTypeError, index);
    *name = m.getName();
    *nsset = m.isNsset() ? m.getNsset() : nullptr;
    Namespace* first = m.getNamespace(0);
    if (!first)
        fail(kIllegalNamespaceError);
    *ns = first;
}

void AbcParser::bindMethod(MethodInfo* m, Traits* t, int32_t failId)
{
    if ((m->flags & MethodInfo::kBound) && m->declaringTraits != t) {
        if (pool->verbose & kVerboseParse) {
            TextWriter& w = core->console();
            w.writeChars("WARNING: method ");
            m->print(w);
            w.writeChars(" was already bound to ");
            if (m->declaringTraits)
                m->declaringTraits->print(w);
            w.writeChar('\n');
        }
        if (failId == kAlreadyBoundError)
            fail(failId, m->getMethodName(), m->declaringTraits ? core->toErrorString(m->declaringTraits) : nullptr);
        fail(failId);
    }
    m->flags |= MethodInfo::kBound;
    VXgc::writeBarrier(&m->declaringTraits, t);
}

// ---------------------------------------------------------------------------
// The constant pool

void AbcParser::parseCpool(int32_t /*apiVersion*/)
{
    parseIntegers();
    parseDoubles();
    parseStrings();
    parseNamespaces();
    parseNamespaceSets();
    parseMultinames();
    checkTypeNames();
}

void AbcParser::parseIntegers()
{
    VXgc::GC* gc = core->gc;
    uint32_t n = readCount();
    pool->constantIntCount = n ? n : 1;
    int32_t* ints = newArray<int32_t>(gc, n, kDataArray);
    VXgc::writeBarrier(&pool->cpool_int, ints);
    const uint8_t* section = pos;
    for (uint32_t i = 1; i < n; i++) {
        const uint8_t* record = pos;
        ints[i] = int32_t(readU32()); // a short form is not sign-extended
        if (dumping())
            dumpRecord(record, section, "cpool_int", i).writeChars("=int ").writeInt(ints[i]).writeChar('\n');
    }
    n = readCount();
    pool->constantUIntCount = n ? n : 1;
    uint32_t* uints = newArray<uint32_t>(gc, n, kDataArray);
    VXgc::writeBarrier(&pool->cpool_uint, uints);
    section = pos;
    for (uint32_t i = 1; i < n; i++) {
        const uint8_t* record = pos;
        uints[i] = readU32();
        if (dumping())
            dumpRecord(record, section, "cpool_uint", i).writeChars("=uint ").writeUInt(uints[i]).writeChar('\n');
    }
    Atom* boxes = newArray<Atom>(gc, pool->constantIntCount + pool->constantUIntCount, kPointerArray);
    VXgc::writeBarrier(&pool->m_boxedConstants, boxes);
}

void AbcParser::parseDoubles()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    double** doubles = newArray<double*>(gc, n, kPointerArray);
    VXgc::writeBarrier(&pool->cpool_double, doubles);
    pool->constantDoubleCount = n ? n : 1;
    const uint8_t* section = pos;
    for (uint32_t i = 1; i < n; i++) {
        const uint8_t* record = pos;
        const double d = readDouble();
        if (dumping())
            dumpRecord(record, section, "cpool_double", i).writeChars("=double ").writeDouble(d).writeChar('\n');
        const Atom box = allocDoubleAtom(gc, d);
        VXgc::writeBarrier(&doubles[i], static_cast<double*>(atomPtr(box)));
    }
}

void AbcParser::parseStrings()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    const uint32_t count = n ? n : 1;
    String** strings = newArray<String*>(gc, count, kPointerArray);
    uint32_t* offsets = newArray<uint32_t>(gc, count, kDataArray);
    VXgc::writeBarrier(&pool->m_strings, strings);
    VXgc::writeBarrier(&pool->m_stringOffsets, offsets);
    pool->constantStringCount = count;
    AbcPool::setCounted(&strings[0], core->constant(kstr_empty));
    for (uint32_t i = 1; i < n; i++) {
        offsets[i] = uint32_t(pos - start);
        const uint32_t length = readU30();
        // The string must end before the block does; otherwise no entry of
        // the table may be taken for a string later.
        if (length >= uint32_t(end - pos)) {
            pool->constantStringCount = 1;
            fail(kCorruptABCError);
        }
        if (pool->verbose & kVerboseParse) {
            TextWriter& w = core->console();
            w.writeChars("    ").writeUInt(offsets[i]).writeChars(":cpool_string[").writeUInt(i).writeChars("]=utf8 ");
            w.writeChars(pos, length);
            w.writeChar('\n');
        }
        pos += length;
    }
}

void AbcParser::parseNamespaces()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    Namespace** nss = newArray<Namespace*>(gc, n, kPointerArray);
    VXgc::writeBarrier(&pool->cpool_ns, nss);
    pool->constantNsCount = n ? n : 1;
    const uint8_t* section = pos;
    for (uint32_t i = 1; i < n; i++) {
        const uint8_t* record = pos;
        const uint8_t kindByte = readByte();
        const int kind = namespaceKindOf(kindByte);
        if (kind < 0)
            failInt(kCpoolEntryWrongTypeError, i);
        const uint32_t uriIndex = readIndex(pool->constantStringCount);
        Namespace* ns;
        if (kind == Namespace::NS_Private) {
            // Never interned: two private namespaces never compare equal.
            String* uri = uriIndex ? pool->getString(uriIndex) : core->constant(kstr_empty);
            ns = Namespace::create(gc, nullStringAtom, uri, Namespace::NS_Private, 0);
        } else if (uriIndex == 0) {
            ns = core->internNamespace(core->newNamespace(undefinedAtom, uint32_t(kind)));
        } else {
            String* uri = pool->getString(uriIndex);
            int32_t row = -1;
            const int32_t len = uri->length();
            if (len > 0) {
                const uint16_t last = uri->charAt(len - 1);
                if (last >= kFirstApiMark && last <= kLastApiMark) {
                    row = int32_t(last - kFirstApiMark);
                    uri = core->internSubstring(uri, 0, len - 1);
                }
            }
            // An unmarked name of a program library exists in every API
            // version: it takes the lowest row, which every version sees.
            if (row < 0)
                row = natives ? 0 : pool->apiVersion;
            ns = core->internNamespace(core->newVersionedNamespace(uri, uint32_t(kind), row));
        }
        AbcPool::setCounted(&nss[i], ns);
        if (dumping()) {
            TextWriter& w = dumpRecord(record, section, "cpool_ns", i);
            w.writeChar('=').writeChars(kConstantKindNames[kindByte]).writeChar(' ').writeString(ns->getURI());
            w.writeChar('\n');
        }
    }
}

void AbcParser::parseNamespaceSets()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    NamespaceSet** sets = newArray<NamespaceSet*>(gc, n, kPointerArray);
    VXgc::writeBarrier(&pool->cpool_ns_set, sets);
    pool->constantNsSetCount = n ? n : 1;
    const uint8_t* section = pos;
    for (uint32_t i = 1; i < n; i++) {
        const uint8_t* record = pos;
        const uint32_t m = readCount();
        NamespaceSet* set = NamespaceSet::create(gc, m);
        for (uint32_t j = 0; j < m; j++) {
            const uint32_t k = readU30();
            if (k == 0)
                fail(kIllegalNamespaceError);
            if (k >= pool->constantNsCount)
                failInts(kCpoolIndexRangeError, k, pool->constantNsCount);
            Namespace* ns = pool->cpool_ns[k];
            if (!ns)
                fail(kIllegalNamespaceError);
            set->setNsAt(j, ns);
        }
        VXgc::writeBarrier(&sets[i], set);
        if (dumping())
            dumpRecord(record, section, "cpool_ns_set", i).writeChars("=namespaceset ").writeNamespaceSet(set).writeChar('\n');
    }
}

void AbcParser::parseMultinames()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    uint32_t* offsets = newArray<uint32_t>(gc, n, kDataArray);
    VXgc::writeBarrier(&pool->cpool_mn_offsets, offsets);
    pool->cpool_mn_count = n ? n : 1;
    auto readName = [&]() {
        const uint32_t s = readIndex(pool->constantStringCount);
        if (s)
            pool->getString(s); // names of multinames exist once the pool is read
    };
    auto readSet = [&]() {
        const uint32_t s = readU30();
        if (s == 0 || s >= pool->constantNsSetCount)
            failInts(kCpoolIndexRangeError, s, pool->constantNsSetCount);
    };
    for (uint32_t i = 1; i < n; i++) {
        offsets[i] = uint32_t(pos - start);
        const uint8_t kind = readByte();
        switch (kind) {
        case CONSTANT_Qname:
        case CONSTANT_QnameA:
            readIndex(pool->constantNsCount);
            readName();
            break;
        case CONSTANT_RTQname:
        case CONSTANT_RTQnameA:
            readName();
            break;
        case CONSTANT_RTQnameL:
        case CONSTANT_RTQnameLA:
            break;
        case CONSTANT_Multiname:
        case CONSTANT_MultinameA:
            readName();
            readSet();
            break;
        case CONSTANT_MultinameL:
        case CONSTANT_MultinameLA:
            readSet();
            break;
        case CONSTANT_TypeName: {
            const uint32_t base = readU30();
            if (base == 0 || base >= n)
                failInts(kCpoolIndexRangeError, base, n);
            if (readU30() != 1)
                fail(kCorruptABCError);
            readIndex(n);
            break;
        }
        default:
            failInt(kCpoolEntryWrongTypeError, i);
        }
        if (dumping() && kind != CONSTANT_TypeName) {
            Multiname mn;
            pool->parseMultiname(mn, i);
            TextWriter& w = dumpRecord(start + offsets[i], start, "cpool_mn", i);
            w.writeChar('=').writeChars(kConstantKindNames[kind]).writeChar(' ').writeMultiname(&mn).writeChar('\n');
        }
    }
}

// A typename's base is never a typename, and following the parameters
// never comes back to an entry already met.
void AbcParser::checkTypeNames()
{
    const uint32_t n = pool->cpool_mn_count;
    const uint32_t* offsets = pool->cpool_mn_offsets;
    auto kindOf = [&](uint32_t i) { return start[offsets[i]]; };
    auto paramOf = [&](uint32_t i) {
        const uint8_t* p = start + offsets[i] + 1;
        readU30Trusted(p);
        readU30Trusted(p);
        return readU30Trusted(p);
    };
    uint8_t* seen = nullptr;
    for (uint32_t i = 1; i < n; i++) {
        if (kindOf(i) != CONSTANT_TypeName)
            continue;
        const uint8_t* p = start + offsets[i] + 1;
        if (kindOf(readU30Trusted(p)) == CONSTANT_TypeName)
            fail(kCorruptABCError);
        if (!seen)
            seen = static_cast<uint8_t*>(core->gc->alloc(n, kDataArray));
        else
            std::memset(seen, 0, n);
        seen[i] = 1;
        for (uint32_t k = paramOf(i); k != 0 && kindOf(k) == CONSTANT_TypeName; k = paramOf(k)) {
            if (seen[k])
                fail(kCorruptABCError);
            seen[k] = 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Methods and metadata

void AbcParser::parseMethodInfos()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    pool->methodCount = n;
    MethodInfo** methods = newArray<MethodInfo*>(gc, n, kPointerArray);
    VXgc::writeBarrier(&pool->methods, methods);
    int32_t* names = newArray<int32_t>(gc, n, kDataArray);
    VXgc::writeBarrier(&pool->m_methodNames, names);
    if (pool->verbose & kVerboseParse)
        core->console().writeChars("method_count=").writeUInt(n).writeChar('\n');
    const uint8_t* methodsStart = pos;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t* info = pos;
        const uint32_t paramCount = readCount();
        readIndex(pool->cpool_mn_count); // return type
        for (uint32_t j = 0; j < paramCount; j++)
            readIndex(pool->cpool_mn_count);
        const uint32_t nameIndex = readIndex(pool->constantStringCount);
        const uint8_t flags = readByte();
        NativeInvoker invoker = nullptr;
        if (flags & MethodInfo::NATIVE) {
            if (natives)
                invoker = natives->methodEntry(i);
            else if (core->verifyOnly())
                pool->isBuiltin = true; // a library checked on its own never runs
            else
                fail(kIllegalNativeMethodError);
        }
        if (flags & MethodInfo::HAS_OPTIONAL) {
            const uint32_t options = readU30();
            if (options == 0 || options > paramCount)
                fail(kCorruptABCError);
            for (uint32_t j = 0; j < options; j++) {
                readU30();
                readByte();
            }
        }
        if (flags & MethodInfo::HAS_PARAM_NAMES) {
            for (uint32_t j = 0; j < paramCount; j++)
                readU30();
        }
        MethodInfo* m = MethodInfo::create(pool, int32_t(i), nameIndex ? pool->getString(nameIndex) : nullptr,
                                           invoker, flags);
        if (dumping()) {
            TextWriter& w = dumpRecord(info, methodsStart, "method", i);
            w.writeChars("\n        param_count=").writeUInt(paramCount);
            w.writeChars("\n        name_index=").writeUInt(nameIndex);
            if (nameIndex)
                w.writeChars(" \"").writeString(pool->getString(nameIndex)).writeChar('"');
            w.writeChars("\n        flags=").writeUInt(flags).writeChar('\n');
        }
        m->info_pos = info;
        VXgc::writeBarrier(&methods[i], m);
        names[i] = int32_t(nameIndex);
    }
}

void AbcParser::parseMetadataInfos()
{
    VXgc::GC* gc = core->gc;
    const uint32_t n = readCount();
    pool->metadataCount = n;
    if (dumping())
        core->console().writeChars("metadata_count=").writeUInt(n).writeChar('\n');
    uint32_t* infos = newArray<uint32_t>(gc, n, kDataArray);
    VXgc::writeBarrier(&pool->metadata_infos, infos);
    metadataNames = newArray<String*>(gc, n, kPointerArray);
    for (uint32_t i = 0; i < n; i++) {
        infos[i] = uint32_t(pos - start);
        const uint32_t nameIndex = readU30();
        if (nameIndex == 0 || nameIndex >= pool->constantStringCount)
            failInts(kCpoolIndexRangeError, nameIndex, pool->constantStringCount);
        VXgc::writeBarrier(&metadataNames[i], pool->getString(nameIndex));
        if (dumping())
            core->console().writeChars("    ").writeString(metadataNames[i]).writeChar('\n');
        const uint32_t items = readCount();
        // The compiler writes every key, then every value.
        for (uint32_t j = 0; j < 2 * uint64_t(items); j++)
            readU30();
    }
}

// ---------------------------------------------------------------------------
// Instances, classes and scripts

bool AbcParser::parseInstanceInfos()
{
    VXgc::GC* gc = core->gc;
    classCount = readCount();
    pool->classCount = classCount;
    if (dumping())
        core->console().writeChars("class_count=").writeUInt(classCount).writeChar('\n');
    Traits** cinits = newArray<Traits*>(gc, classCount, kPointerArray);
    VXgc::writeBarrier(&pool->cinits, cinits);
    instances = newArray<Traits*>(gc, classCount, kPointerArray);
    for (uint32_t i = 0; i < classCount; i++) {
        Namespace* ns;
        NamespaceSet* nsset;
        String* name;
        parseTraitName(readU30(), &ns, &nsset, &name);
        const uint32_t superIndex = readU30();
        Traits* base = superIndex ? requireType(superIndex, false) : nullptr;
        if (base) {
            const bool finalBase = base->isFinal() || base == core->traits.class_itraits ||
                                   (base == core->traits.function_itraits && !pool->isBuiltin);
            if (finalBase) {
                if (pool->verbose & kVerboseParse) {
                    TextWriter& w = core->console();
                    w.writeString(name).writeChars(" can't extend final class ");
                    base->print(w);
                    w.writeChar('\n');
                }
                fail(kCannotExtendFinalClass, name);
            }
            if (base->isInterface())
                fail(kCannotExtendError, name, core->toErrorString(base));
        }
        const uint8_t flags = readByte();
        Namespace* protectedNs = nullptr;
        if (flags & CLASS_FLAG_protected) {
            const uint32_t k = readIndex(pool->constantNsCount);
            protectedNs = k ? pool->cpool_ns[k] : nullptr;
        }
        const uint32_t interfaceCount = readCount();
        // The interfaces are read before the traits are made: keep them in
        // a collected scratch array.
        Traits** ifaces = newArray<Traits*>(gc, interfaceCount, kPointerArray);
        for (uint32_t k = 0; k < interfaceCount; k++) {
            const uint32_t index = readU30();
            Traits* iface = requireType(index, false);
            if (!iface || !iface->isInterface())
                fail(kCannotImplementError, name, iface ? core->toErrorString(iface) : nullptr);
            VXgc::writeBarrier(&ifaces[k], iface);
        }
        MethodInfo* iinit = readMethod();

        uint16_t nativeSize = uint16_t(sizeof(ScriptObject));
        uint16_t slotStart = 0;
        const NativeClassRow* row = natives ? natives->classEntry(i) : nullptr;
        if (row && row->instanceSize) {
            nativeSize = row->instanceSize;
            slotStart = row->instanceSlotStart;
        } else {
            for (Traits* b = base; b; b = b->base) {
                if (b->nativeSize > sizeof(ScriptObject)) {
                    nativeSize = b->nativeSize;
                    break;
                }
            }
        }
        const bool isInterface = (flags & CLASS_FLAG_interface) != 0;
        Traits* t = parseTraits(nativeSize, slotStart, base, ns, name, nullptr,
                                isInterface ? TRAITSTYPE_INTERFACE : TRAITSTYPE_INSTANCE, protectedNs,
                                (flags & CLASS_FLAG_final) != 0);
        if (!t)
            return false;
        if (!base && !core->traits.object_itraits) {
            core->traits.object_itraits = t;
            t->builtinType = BUILTIN_object_t;
        }
        if (!(flags & CLASS_FLAG_sealed))
            t->setDynamic();
        for (uint32_t k = 0; k < interfaceCount; k++)
            t->addInterface(ifaces[k]);
        bindMethod(iinit, t, kAlreadyBoundError);
        VXgc::writeBarrier(&t->init, iinit);
        VXgc::writeBarrier(&instances[i], t);
        pool->namedTraits->put(name, ns, reinterpret_cast<uintptr_t>(t));
        // The library compiler can only build the specialised vector classes
        // as internal to their package, while its code names them as public
        // members of it: a library's internal classes are also public.
        if (pool->isBuiltin && ns->getKind() == Namespace::NS_PackageInternal) {
            Namespace* pub = core->internNamespace(core->newVersionedNamespace(ns->getURI(), Namespace::NS_Public, 0));
            pool->namedTraits->put(name, pub, reinterpret_cast<uintptr_t>(t));
            domain->addNamedTraits(name, pub, t);
        }
        if (ns->getKind() != Namespace::NS_Private) {
            if (nsset) {
                for (uint32_t k = 0; k < nsset->count(); k++)
                    domain->addNamedTraits(name, nsset->nsAt(k), t);
            } else {
                domain->addNamedTraits(name, ns, t);
            }
        }
    }
    return true;
}

void AbcParser::parseClassInfos()
{
    for (uint32_t i = 0; i < classCount; i++) {
        MethodInfo* cinit = readMethod();
        Traits* itraits = instances[i];
        String* cname = core->internString(String::concatStrings(itraits->name, core->newStringLatin1("$")));
        uint16_t size = uint16_t(sizeof(ClassClosure));
        uint16_t slotStart = 0;
        const NativeClassRow* row = natives ? natives->classEntry(i) : nullptr;
        if (row && row->classSize) {
            size = row->classSize;
            slotStart = row->classSlotStart;
        }
        Traits* ctraits = parseTraits(size, slotStart, core->traits.class_itraits, itraits->ns, cname, nullptr,
                                      TRAITSTYPE_CLASS, itraits->protectedNamespace, true);
        if (row && row->classSize) {
            ctraits->creator = row->creator;
            if (row->flags[0])
                ctraits->flags |= Traits::kSealedNative;
            if (row->flags[1])
                itraits->flags |= Traits::kNativeFlag1;
            if (row->flags[2])
                itraits->flags |= Traits::kNativeFlag2;
        }
        bindMethod(cinit, ctraits, kAlreadyBoundError);
        VXgc::writeBarrier(&ctraits->init, cinit);
        cinit->flags |= MethodInfo::kInitializer;
        VXgc::writeBarrier(&ctraits->itraits, itraits);
        ctraits->setDynamic();
        VXgc::writeBarrier(&pool->cinits[i], ctraits);
    }
}

bool AbcParser::parseScriptInfos()
{
    const uint32_t n = readCount();
    pool->scriptCount = n;
    if (dumping())
        core->console().writeChars("script_count=").writeUInt(n).writeChar('\n');
    if (n == 0)
        return true;
    Traits** scripts = newArray<Traits*>(core->gc, n, kPointerArray);
    VXgc::writeBarrier(&pool->scripts, scripts);
    Namespace* publicNs = publicNamespace();
    for (uint32_t i = 0; i < n; i++) {
        MethodInfo* init = readMethod();
        if (init->flags & MethodInfo::kBound)
            fail(kAlreadyBoundError, init->getMethodName(),
                 init->declaringTraits ? core->toErrorString(init->declaringTraits) : nullptr);
        Traits* t = parseTraits(uint16_t(sizeof(ScriptObject)), 0, core->traits.object_itraits, publicNs,
                                core->constant(kstr_global), init, TRAITSTYPE_SCRIPT, nullptr, true);
        if (!t)
            return false;
        t->setDynamic();
        bindMethod(init, t, kAlreadyBoundError);
        VXgc::writeBarrier(&t->init, init);
        init->flags |= MethodInfo::kInitializer;
        VXgc::writeBarrier(&scripts[i], t);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Method bodies

void AbcParser::parseMethodBodies()
{
    const uint32_t n = readCount();
    if (pool->verbose & kVerboseParse)
        core->console().writeChars("bodies_count=").writeUInt(n).writeChar('\n');
    const uint8_t* bodiesStart = pos;
    for (uint32_t i = 0; i < n; i++) {
        MethodInfo* m = readMethod();
        const uint8_t* body = pos;
        const uint32_t maxStack = readU30();
        const uint32_t localCount = readU30();
        const uint32_t initScope = readU30();
        const uint32_t maxScope = readU30();
        const uint32_t codeLength = readU30();
        if (codeLength < 1)
            failInt(kInvalidCodeLengthError, codeLength);
        if (codeLength >= uint32_t(end - pos))
            fail(kCorruptABCError);
        pos += codeLength;
        // Each handler takes at least five bytes: the count can never size
        // more than the bytes left.
        const uint32_t handlers = readCount();
        if (handlers)
            m->flags |= MethodInfo::kHasExceptions;
        if (dumping()) {
            TextWriter& w = dumpRecord(body, bodiesStart, "method", uint32_t(m->method_id));
            w.writeChars(" max_stack=").writeUInt(maxStack).writeChars(" local_count=").writeUInt(localCount);
            w.writeChars(" init_scope_depth=").writeUInt(initScope).writeChars(" max_scope_depth=").writeUInt(maxScope);
            w.writeChars(" code_length=").writeUInt(codeLength).writeChars(" exception_count=").writeUInt(handlers);
            w.writeChar('\n');
        }
        for (uint32_t j = 0; j < handlers; j++) {
            readU30(); // from
            readU30(); // to
            readU30(); // target
            readIndex(pool->cpool_mn_count);
            readIndex(pool->cpool_mn_count);
        }
        if (m->isNative())
            fail(kIllegalNativeMethodBodyError, m->getMethodName());
        if (m->declaringTraits && m->declaringTraits->isInterface())
            fail(kIllegalInterfaceMethodBodyError, m->getMethodName());
        if (m->body_pos)
            fail(kDuplicateMethodBodyError, m->getMethodName());
        m->body_pos = body;
        const uint8_t* countPos = pos;
        const uint32_t traitCount = readU30();
        if ((m->abcFlags & MethodInfo::NEED_ACTIVATION) || traitCount) {
            pos = countPos;
            Traits* act = parseTraits(uint16_t(sizeof(ScriptObject)), 0, nullptr, publicNamespace(),
                                      m->getMethodName(), nullptr, TRAITSTYPE_ACTIVATION, nullptr, true);
            m->setActivationTraits(act);
        }
    }
}

// ---------------------------------------------------------------------------
// Traits

void AbcParser::readTrait(TraitRecord& t, bool inScript)
{
    t.nameIndex = readU30();
    parseTraitName(t.nameIndex, &t.ns, &t.nsset, &t.name);
    t.tag = readByte();
    t.kind = t.tag & 0x0F;
    t.slotId = t.index = t.vindex = 0;
    t.vkind = 0;
    t.metadata = nullptr;
    switch (t.kind) {
    case TRAIT_Slot:
    case TRAIT_Const:
        t.slotId = readU30();
        t.index = readIndex(pool->cpool_mn_count);
        t.vindex = readU30();
        if (t.vindex)
            t.vkind = readByte();
        break;
    case TRAIT_Class:
        t.slotId = readU30();
        t.index = readU30();
        if (t.index >= classCount)
            failInts(kClassInfoExceedsCountError, t.index, classCount);
        if (!pool->cinits[t.index] && !inScript)
            failInt(kClassInfoOrderError, t.index);
        if (!pool->cinits[t.index] && inScript)
            failInt(kClassInfoOrderError, t.index);
        break;
    case TRAIT_Method:
    case TRAIT_Getter:
    case TRAIT_Setter:
        readU30(); // disp_id, ignored
        t.index = readU30();
        resolveMethodInfo(t.index);
        break;
    default:
        failInt(kUnsupportedTraitsKindError, t.kind);
    }
    if (t.tag & ATTR_metadata) {
        t.metadata = pos;
        const uint32_t count = readCount();
        for (uint32_t j = 0; j < count; j++) {
            if (readU30() >= pool->metadataCount)
                fail(kCorruptABCError);
        }
    }
}

void AbcParser::dumpTrait(const TraitRecord& t)
{
    static const char* const kTraitKindNames[] = {"slot", "method", "getter", "setter", "class", "", "const"};
    TextWriter& w = core->console();
    w.writeChars("            ").writeChars(kTraitKindNames[t.kind]).writeChars(" name=").writeString(t.name);
    if (t.kind == TRAIT_Slot || t.kind == TRAIT_Const || t.kind == TRAIT_Class) {
        w.writeChars(" slot_id=").writeUInt(t.slotId);
        if (t.kind == TRAIT_Class) {
            w.writeChars(" type=");
            pool->cinits[t.index]->print(w);
        } else {
            w.writeChars(" value_index=").writeUInt(t.vindex).writeChars(" type=").writeUInt(t.index);
        }
    } else {
        w.writeChars(" disp_id=0 (ignored) method_index=").writeUInt(t.index);
        w.writeChars((t.tag & ATTR_final) ? " attr=final" : " attr=virtual");
        if (t.tag & ATTR_override)
            w.writeChars("|override");
    }
    w.writeChar('\n');
}

void AbcParser::registerScriptName(const TraitRecord& t, MethodInfo* script, Traits* classTraits)
{
    auto each = [&](Namespace* ns) {
        domain->addNamedScript(t.name, ns, script);
        if (classTraits)
            domain->addNamedTraits(t.name, ns, classTraits);
    };
    if (t.nsset) {
        for (uint32_t k = 0; k < t.nsset->count(); k++)
            each(t.nsset->nsAt(k));
    } else {
        each(t.ns);
    }
}

Traits* AbcParser::parseTraits(uint16_t nativeSize, uint16_t slotStart, Traits* base, Namespace* ns, String* name,
                               MethodInfo* script, TraitsPosType kind, Namespace* protectedNs, bool isFinal)
{
    const uint8_t* countPos = pos;
    const uint32_t count = readCount();
    if (dumping())
        core->console().writeChars("        trait_count=").writeUInt(count).writeChar('\n');
    if (kind == TRAITSTYPE_INTERFACE && base)
        fail(kCannotExtendError, name, core->toErrorString(base));
    Traits* traits = Traits::create(core, pool, base, nativeSize, slotStart, kind);
    traits->setName(ns, name);
    if (protectedNs)
        traits->setProtectedNamespace(protectedNs);
    // The traits remember where their declarations are, for the second pass.
    traits->abcPosition = uint32_t(countPos - start);
    for (uint32_t i = 0; i < count; i++) {
        TraitRecord t;
        readTrait(t, script != nullptr);
        if (dumping())
            dumpTrait(t);
        switch (t.kind) {
        case TRAIT_Slot:
        case TRAIT_Const:
            if (script)
                registerScriptName(t, script, nullptr);
            break;
        case TRAIT_Class: {
            Traits* ctraits = pool->cinits[t.index];
            if (script)
                registerScriptName(t, script, ctraits->itraits);
            if (t.metadata) {
                Traits* owner = script ? ctraits->itraits : ctraits;
                owner->metadataPosition = uint32_t(t.metadata - start);
            }
            break;
        }
        default: { // methods and accessors
            MethodInfo* m = pool->methods[t.index];
            pool->m_methodNames[t.index] = -int32_t(t.nameIndex);
            bindMethod(m, traits, kCorruptABCError);
            AbcPool::setCounted(&m->name, t.name);
            if ((t.tag & ATTR_final) || isFinal)
                m->setFinal();
            if (t.metadata && pool->hasMetadataName(t.metadata, needsDxns))
                m->flags |= MethodInfo::kNeedsDxns;
            if (script)
                registerScriptName(t, script, nullptr);
            break;
        }
        }
    }
    if (isFinal)
        traits->setFinal();
    return traits;
}

// ---------------------------------------------------------------------------
// The second pass: declarations with types, signatures, validation

void AbcParser::declareAll()
{
    for (uint32_t i = 0; i < pool->methodCount; i++)
        buildSignature(pool->methods[i]);
    for (uint32_t i = 0; i < classCount; i++) {
        declareTraits(instances[i]);
        declareTraits(pool->cinits[i]);
    }
    for (uint32_t i = 0; i < pool->scriptCount; i++)
        declareTraits(pool->scripts[i]);
    for (uint32_t i = 0; i < pool->methodCount; i++) {
        if (Traits* act = pool->methods[i]->activationTraits) {
            declareTraits(act);
            addSyntheticInitializer(act, toplevel);
        }
    }
}

void AbcParser::declareTraits(Traits* traits)
{
    pos = start + traits->abcPosition;
    const uint32_t count = readCount();
    const bool inScript = traits->posType == TRAITSTYPE_SCRIPT;
    for (uint32_t i = 0; i < count; i++) {
        TraitRecord t;
        readTrait(t, inScript);
        Traits* type = nullptr;
        MethodInfo* method = nullptr;
        switch (t.kind) {
        case TRAIT_Slot:
        case TRAIT_Const:
            type = requireType(t.index, false);
            if (t.vindex)
                pool->getLegalDefaultValue(toplevel, t.vindex, t.vkind, type);
            break;
        case TRAIT_Class:
            type = pool->cinits[t.index];
            break;
        default:
            method = pool->methods[t.index];
            break;
        }
        const bool isOverride = (t.tag & ATTR_override) != 0;
        if (t.nsset && pool->isBuiltin) {
            for (uint32_t k = 0; k < t.nsset->count(); k++)
                traits->addDeclaration(TraitKind(t.kind), t.nsset->nsAt(k), t.name, type, method, t.slotId,
                                       isOverride);
        } else {
            traits->addDeclaration(TraitKind(t.kind), t.ns, t.name, type, method, t.slotId, isOverride);
        }
    }
    // Duplicate and illegal names are refused here, once, with the
    // toplevel; the traits build their bindings again on demand.
    traits->resolveTraitsBindings(toplevel);
}

void AbcParser::buildSignature(MethodInfo* m)
{
    // A type that does not resolve now leaves the method without a
    // signature; the verifier resolves it again and reports it then.
    if (MethodSignature* ms = pool->resolveSignature(m, nullptr))
        m->setSignature(ms);
}

// ---------------------------------------------------------------------------
// The builtin type table, filled from the first block read

Traits* AbcParser::ownInstanceTraits(const char* name) const
{
    String* s = core->internStringLatin1(name);
    for (uint32_t i = 0; i < classCount; i++) {
        if (instances[i]->name == s)
            return instances[i];
    }
    return nullptr;
}

void AbcParser::setupInstanceTypes()
{
    BuiltinTraits& bt = core->traits;
    Namespace* publicNs = publicNamespace();
    auto nva = [&](CoreString name, uint8_t code) {
        Traits* t = Traits::create(core, pool, nullptr, uint16_t(sizeof(ScriptObject)), 0, TRAITSTYPE_NVA);
        t->setName(publicNs, core->constant(name));
        t->setFinal();
        t->builtinType = code;
        t->resolve(nullptr);
        return t;
    };
    bt.null_itraits = nva(kstr_null, BUILTIN_null_t);
    bt.void_itraits = nva(kstr_void, BUILTIN_void_t);
    domain->addNamedTraits(core->constant(kstr_void), publicNs, bt.void_itraits);

    Traits** const slots[] = {
        &bt.array_itraits, &bt.boolean_itraits, &bt.class_itraits, &bt.error_itraits, &bt.function_itraits,
        &bt.int_itraits, &bt.methodClosure_itraits, &bt.namespace_itraits, &bt.number_itraits,
        &bt.qName_itraits, &bt.string_itraits, &bt.uint_itraits, &bt.xmlList_itraits, &bt.xml_itraits,
    };
    const uint8_t codes[] = {
        BUILTIN_array, BUILTIN_boolean_t, BUILTIN_class, BUILTIN_error, BUILTIN_function,
        BUILTIN_int_t, BUILTIN_methodClosure, BUILTIN_namespace_t, BUILTIN_number_t,
        BUILTIN_qName_t, BUILTIN_string_t, BUILTIN_uint_t, BUILTIN_xmlList_t, BUILTIN_xml_t,
    };
    static_assert(sizeof(slots) / sizeof(slots[0]) == sizeof(codes), "one code per table entry");
    for (uint32_t i = 0; i < classCount; i++) {
        for (size_t k = 0; k < sizeof(codes); k++) {
            if (instances[i]->builtinType == codes[k])
                *slots[k] = instances[i];
        }
    }
}

// A library block's classes get their builtin type codes by name.
void AbcParser::assignBuiltinCodes()
{
    struct Named {
        const char* name;
        uint8_t code;
    };
    static const Named table[] = {
        {"Array", BUILTIN_array}, {"Boolean", BUILTIN_boolean_t}, {"Class", BUILTIN_class},
        {"Date", BUILTIN_date}, {"Error", BUILTIN_error}, {"Function", BUILTIN_function},
        {"int", BUILTIN_int_t}, {"Math", BUILTIN_math}, {"MethodClosure", BUILTIN_methodClosure},
        {"Namespace", BUILTIN_namespace_t}, {"Number", BUILTIN_number_t}, {"Object", BUILTIN_object_t},
        {"QName", BUILTIN_qName_t},
        {"RegExp", BUILTIN_regexp}, {"String", BUILTIN_string_t}, {"uint", BUILTIN_uint_t},
        {"Vector", BUILTIN_vector}, {"Vector$double", BUILTIN_vectordouble}, {"Vector$int", BUILTIN_vectorint},
        {"Vector$object", BUILTIN_vectorobj}, {"Vector$uint", BUILTIN_vectoruint},
        {"XMLList", BUILTIN_xmlList_t}, {"XML", BUILTIN_xml_t},
    };
    for (const Named& e : table) {
        if (Traits* t = ownInstanceTraits(e.name))
            t->builtinType = e.code;
    }
    // Every library domain knows void, for return types.
    if (core->traits.void_itraits)
        domain->addNamedTraits(core->constant(kstr_void), publicNamespace(), core->traits.void_itraits);
}

void AbcParser::setupClassTypes()
{
    BuiltinTraits& bt = core->traits;
    for (uint32_t i = 0; i < classCount; i++) {
        Traits* ctraits = pool->cinits[i];
        if (ctraits->itraits == bt.object_itraits)
            bt.object_ctraits = ctraits;
        else if (ctraits->itraits == bt.class_itraits)
            bt.class_ctraits = ctraits;
    }
}

} // namespace tervinx
