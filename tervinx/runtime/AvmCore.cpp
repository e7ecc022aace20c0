#include "tervinx/runtime/AvmCore.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/HeapHashtable.h"
#include "tervinx/base/MathUtils.h"
#include "tervinx/runtime/ObjectCache.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/base/NumericUtils.h"
#include "tervinx/runtime/String.h"
#include "tervinx/base/UTF8Codec.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"
#include "vxgc/WriteBarrier.h"

#include <cpuid.h>
#include <cstring>

namespace tervinx {

using VXgc::GC;

namespace {

// The API version each row's public namespace carries, by series.
constexpr int8_t kApiVersionTable[AvmCore::kApiVersionCount][2] = {
    {0, 0},   {1, 18},  {3, 2},   {3, 18},  {4, 18},  {6, 5},   {6, 18},
    {8, 7},   {8, 18},  {9, 18},  {11, 10}, {11, 18}, {13, 12}, {13, 18},
    {15, 14}, {15, 18}, {17, 16}, {17, 18}, {18, 18},
};

// Temporary unit buffers: the machine stack up to this size, else the
// collector's scanned temporary memory.
constexpr size_t kStackBufferBytes = 4000;

class TempUnits {
public:
    TempUnits(GC* gc, size_t count)
        : m_gc(gc)
        , m_heap(nullptr)
    {
        if (count * sizeof(uint16_t) > kStackBufferBytes)
            m_heap = static_cast<uint16_t*>(gc->allocaPush(count * sizeof(uint16_t), m_marker));
    }
    ~TempUnits()
    {
        if (m_heap)
            m_gc->allocaPop(m_marker.top);
    }
    uint16_t* get() { return m_heap ? m_heap : m_stack; }

private:
    GC* m_gc;
    uint16_t* m_heap;
    GC::AllocaMarker m_marker;
    uint16_t m_stack[kStackBufferBytes / sizeof(uint16_t)];
};

} // namespace

// A core lives in its collector's core slot for its life: any number of
// cores, each found in constant time.
AvmCore* AvmCore::coreOf(const GC* gc) { return gc ? static_cast<AvmCore*>(gc->core()) : nullptr; }

void* AvmCore::operator new(size_t size) { return vxAlloc(size, 0, VXgc::kAllocZero); }

void AvmCore::operator delete(void* p) { vxFree(p); }

int32_t AvmCore::apiVersionCell(int32_t row, int32_t series)
{
    if (row < 0 || row >= kApiVersionCount || series < 0 || series > 1)
        return Namespace::kApiVersionMax;
    return kApiVersionTable[row][series];
}

void AvmCore::setCounted(void* slot, const void* value) { VXgc::writeBarrierRC(slot, value); }

AvmCore::AvmCore(GC* gc, int32_t series)
    : VXgc::GCRoot(gc)
    , stackCheckLimit(0)
    , stackLimit(0)
    , interruptReason(0)
    , apiVersionSeries(series)
    , apiVersionSeriesMask(1u << (series & 1))
    , poolCodeFlushPending(false)
    , gc(gc)
    , xmlNameCompatibility(false)
    , languageIndex(-1)
    , passAllExceptionsToDebugger(false)
    , config{}
    , defaultBugCompatibility(nullptr)
    , booleanStrings{}
    , publicNamespace(nullptr)
    , publicNamespaces(nullptr)
    , constantStrings{}
    , nanAtom(0)
    , charStrings{}
    , exceptionFrame(nullptr)
    , exceptionAddr(nullptr)
    , currentMethodFrame(nullptr)
    , callStack(nullptr)
    , traits{}
    , emptyTraitsList(nullptr)
    , tbCache(nullptr)
    , tmCache(nullptr)
    , msCache(nullptr)
    , m_versionedURIs(nullptr)
    , m_debugger(nullptr)
    , gcHooks(gc, this)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    config.jitConfig[1] = 1;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & (1u << 26))
            config.jitConfig[1] |= 2; // SSE2
        if (edx & (1u << 15))
            config.jitConfig[1] |= 4; // CMOV
    }
    config.flag0 = 1;
    config.flag1 = 1;
    config.flag2 = 1;
    config.value1 = 17;
    gc->setCore(this);
    makeConstants();
    tbCache = ObjectCache::create(gc, 32);
    tmCache = ObjectCache::create(gc, 1);
    msCache = ObjectCache::create(gc, 32);
    emptyTraitsList = static_cast<Traits**>(gc->alloc(sizeof(Traits*), VXgc::kZero | VXgc::kContainsPointers));
}

void AvmCore::makeConstants()
{
    auto makeConstant = [this](CoreString id) {
        const char* text = kCoreStringTexts[id];
        String* s = String::createLatin1(this, text, String::checkedStrlen(text), String::k8, true);
        setCounted(&constantStrings[id], id == kstr_anonymous ? s : internString(s));
    };
    int32_t i = 0;
    for (; kCoreStringOrder[i] != kstr_NeedsDxns; i++)
        makeConstant(kCoreStringOrder[i]);
    nanAtom = allocDoubleAtom(gc, kVMNaN);
    for (; i < kCoreStringCount - 1; i++)
        makeConstant(kCoreStringOrder[i]);

    for (uint32_t c = 0; c < 128; c++) {
        const char ch = char(c);
        setCounted(&charStrings[c], internStringLatin1(&ch, 1));
    }
    setCounted(&booleanStrings[0], constantStrings[kstr_false]);
    setCounted(&booleanStrings[1], constantStrings[kstr_true]);
    makeConstant(kstr_empty);

    addVersionedURI(constantStrings[kstr_empty]);
    setCounted(&publicNamespace, internNamespace(newPublicNamespace(apiVersionCell(0, apiVersionSeries))));
    NamespaceSet* set = NamespaceSet::create(gc, kApiVersionCount);
    publicNamespaces = set;
    for (int32_t row = 0; row < kApiVersionCount; row++)
        set->setNsAt(uint32_t(row), internNamespace(newPublicNamespace(apiVersionCell(row, apiVersionSeries))));
}

AvmCore::~AvmCore()
{
    for (int32_t c = 127; c >= 0; c--)
        VXgc::writeBarrierRCClear(&charStrings[c]);
    for (int32_t i = kCoreStringCount - 1; i >= 0; i--)
        VXgc::writeBarrierRCClear(&constantStrings[i]);
    VXgc::writeBarrierRCClear(&publicNamespace);
    VXgc::writeBarrierRCClear(&booleanStrings[1]);
    VXgc::writeBarrierRCClear(&booleanStrings[0]);
    publicNamespaces = nullptr;
    defaultBugCompatibility = nullptr;
    if (m_versionedURIs)
        m_versionedURIs->table()->destroy();
    m_versionedURIs = nullptr;
    nanAtom = 0;
    tbCache = tmCache = msCache = nullptr;
    emptyTraitsList = nullptr;
    traits = BuiltinTraits{};
    if (gc->core() == this)
        gc->setCore(nullptr);
    // The tables release their entries, the hooks leave the collector and
    // the root leaves the root list as the members and the base go.
}

void AvmCore::presweep()
{
    m_strings.presweep(gc);
    m_namespaces.presweep(gc);
}

void AvmCore::postsweep() {}

int32_t AvmCore::determineLanguage()
{
    if (languageIndex < 0)
        languageIndex = 0;
    return languageIndex;
}

BugCompatibility* AvmCore::createBugCompatibility(int32_t version)
{
    BugCompatibility* b = new (gc, VXgc::kZero) BugCompatibility();
    if (version > 3) {
        b->flags[0] = 0xFF;
        b->flags[1] = 0xFF;
    } else if (version > 1) {
        b->flags[0] |= 0x7F;
        b->flags[1] |= 0x77;
    }
    return b;
}

void AvmCore::setStackLimit(uintptr_t limit)
{
    stackLimit = limit;
    if (!interruptReason)
        stackCheckLimit = limit;
}

// ---- string creation

String* AvmCore::newStringLatin1(const char* chars, int32_t length)
{
    return String::createLatin1(this, chars, length, String::kAuto, false);
}

String* AvmCore::newConstantStringLatin1(const char* text)
{
    return String::createLatin1(this, text, -1, String::k8, true);
}

String* AvmCore::newStringUTF8(const uint8_t* bytes, int32_t length, bool strict)
{
    return String::createUTF8(this, bytes, length, String::kAuto, false, strict);
}

String* AvmCore::newStringUTF16(const uint16_t* units, int32_t length, bool strict)
{
    return String::createUTF16(this, units, length, String::kAuto, false, strict);
}

String* AvmCore::newStringFromCString(const char* text)
{
    if (!text)
        return constantStrings[kstr_empty];
    return newStringUTF8(reinterpret_cast<const uint8_t*>(text), -1, false);
}

String* AvmCore::newStringEndianUTF16(bool nativeOrder, const uint16_t* units, int32_t length, bool strict)
{
    if (nativeOrder)
        return newStringUTF16(units, length, strict);
    if (!units || length == 0)
        return constantStrings[kstr_empty];
    if (length < 0)
        length = String::utf16Length(units);
    TempUnits temp(gc, size_t(length));
    uint16_t* swapped = temp.get();
    for (int32_t i = 0; i < length; i++)
        swapped[i] = uint16_t((units[i] << 8) | (units[i] >> 8));
    return newStringUTF16(swapped, length, strict);
}

// ---- interning

String* AvmCore::insertString(String* s)
{
    // Probed afresh: making s may have run the collector and changed the
    // table since the caller's probe.
    const int32_t i = m_strings.probeString(s);
    if (String* existing = m_strings.at(i))
        return existing;
    m_strings.insertAt(i, s);
    return s;
}

String* AvmCore::internString(String* s)
{
    if (s->isInterned())
        return s;
    if (String* existing = m_strings.at(m_strings.probeString(s)))
        return existing;
    s->fixDependentString();
    return insertString(s);
}

String* AvmCore::internStringLatin1(const char* chars, int32_t length)
{
    if (length < 0)
        length = String::checkedStrlen(chars);
    if (String* existing = m_strings.at(m_strings.probeLatin1(reinterpret_cast<const uint8_t*>(chars), length)))
        return existing;
    return insertString(newStringLatin1(chars, length));
}

String* AvmCore::internStringUTF16(const uint16_t* units, int32_t length)
{
    if (length < 0)
        length = String::utf16Length(units);
    if (String* existing = m_strings.at(m_strings.probeUTF16(units, length)))
        return existing;
    return insertString(newStringUTF16(units, length, false));
}

String* AvmCore::internStringUTF8(const uint8_t* bytes, int32_t length, bool constant, bool strict)
{
    String* s = String::createUTF8(this, bytes, length, String::kAuto, constant, strict);
    return s ? internString(s) : nullptr;
}

String* AvmCore::internConstantStringLatin1(const char* text) { return internString(newConstantStringLatin1(text)); }

String* AvmCore::internSubstring(String* s, int32_t start, int32_t end)
{
    const int32_t length = s->length();
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < 0 ? 0 : (end > length ? length : end);
    if (start == 0 && end == length)
        return internString(s);
    if (end < start)
        end = start;
    const int32_t n = end - start;
    const int32_t i = s->is8Bit() ? m_strings.probeLatin1(s->chars8() + start, n)
                                  : m_strings.probeUTF16(s->chars16() + start, n);
    if (String* existing = m_strings.at(i))
        return existing;
    return internString(s->substring(start, end));
}

String* AvmCore::internUint(uint32_t value)
{
    if (value >= 0x80000000u)
        return internDouble(double(value));
    if (String* existing = m_strings.at(m_strings.probeUint(value)))
        return existing;
    return insertString(uintToString(value));
}

String* AvmCore::internInt(int32_t value)
{
    if (value >= 0)
        return internUint(uint32_t(value));
    NumberText text;
    NumericUtils::intToStringRadix(value, 10, false, &text);
    return internStringLatin1(text.chars, text.length);
}

String* AvmCore::internDouble(double value)
{
    NumberText text;
    NumericUtils::doubleToString(value, &text);
    return internStringLatin1(text.chars, text.length);
}

String* AvmCore::internStringAtom(Atom a)
{
    return isStringPtr(a) ? internString(atomToString(a)) : constantStrings[kstr_null];
}

String* AvmCore::internAtom(Atom a)
{
    if (atomIsNull(a))
        return constantStrings[kstr_null];
    switch (atomKind(a)) {
    case kStringType:
        return internString(atomToString(a));
    case kNamespaceType:
        return internString(atomToNamespace(a)->getURI());
    case kSpecialType:
        return constantStrings[kstr_undefined];
    case kBooleanType:
        return booleanStrings[atomGetBoolean(a) ? 1 : 0];
    case kIntptrType: {
        const intptr_t v = atomGetIntptr(a);
        return v < 0 ? internInt(int32_t(v)) : internUint(uint32_t(v));
    }
    case kDoubleType:
        return internDouble(atomGetDouble(a));
    default:
        return internString(string(this, a)); // objects: their toString
    }
}

String* AvmCore::findInternedUTF8(const uint8_t* bytes, int32_t length)
{
    if (!bytes)
        return nullptr;
    if (length < 0)
        length = String::checkedStrlen(reinterpret_cast<const char*>(bytes));
    const int32_t units = Utf8Codec::toUtf16(bytes, length, nullptr, 0, false);
    if (units < 0)
        return nullptr;
    TempUnits temp(gc, size_t(units));
    if (Utf8Codec::toUtf16(bytes, length, temp.get(), units, false) != units)
        return nullptr;
    return m_strings.at(m_strings.probeUTF16(temp.get(), units));
}

bool AvmCore::findInternedUint(uint32_t value, String** result)
{
    String* s;
    if (value >= 0x80000000u) {
        NumberText text;
        NumericUtils::doubleToString(double(value), &text);
        s = m_strings.at(m_strings.probeLatin1(reinterpret_cast<const uint8_t*>(text.chars), text.length));
    } else {
        s = m_strings.at(m_strings.probeUint(value));
    }
    if (s)
        *result = s;
    return s != nullptr;
}

// ---- number text

String* AvmCore::intToStringRadix(int32_t value, int32_t radix, bool isUnsigned)
{
    NumberText text;
    NumericUtils::intToStringRadix(value, radix, isUnsigned, &text);
    return newStringLatin1(text.chars, text.length);
}

String* AvmCore::intToString(int32_t value) { return intToStringDecimal(value); }

String* AvmCore::uintToString(uint32_t value) { return intToStringDecimal(int32_t(value), true); }

String* AvmCore::doubleToString(double value)
{
    NumberText text;
    NumericUtils::doubleToString(value, &text);
    return newStringLatin1(text.chars, text.length);
}

// ---- namespaces

Namespace* AvmCore::newPublicNamespace(int32_t apiVersion)
{
    String* empty = constantStrings[kstr_empty];
    return Namespace::create(gc, empty->toAtom(), empty, Namespace::NS_Public, apiVersion);
}

Namespace* AvmCore::newNamespaceOfKind(String* uri, uint32_t kind)
{
    uri = internString(uri);
    const Atom prefix = uri->length() == 0 ? constantStrings[kstr_empty]->toAtom() : undefinedAtom;
    return Namespace::create(gc, prefix, uri, kind, kind ? 0 : Namespace::kApiVersionMax);
}

Namespace* AvmCore::newVersionedNamespace(String* uri, uint32_t kind, int32_t apiVersionRow)
{
    uri = internString(uri);
    const Atom prefix = uri->length() == 0 ? constantStrings[kstr_empty]->toAtom() : undefinedAtom;
    return Namespace::create(gc, prefix, uri, kind, apiVersionCell(apiVersionRow, apiVersionSeries));
}

Namespace* AvmCore::internNamespace(Namespace* ns) { return m_namespaces.intern(ns); }

Namespace* AvmCore::newNamespace(Atom uri, uint32_t kind)
{
    Atom prefix = 0;
    bool prefixTaken = false;
    String* text;
    if (isNamespacePtr(uri)) {
        Namespace* from = atomToNamespace(uri);
        text = from->getURI();
        prefix = from->getPrefix();
        prefixTaken = true;
    } else {
        // Null atoms of every kind give "null"; objects their toString.
        text = internAtom(uri);
    }
    text = internString(text);
    if (!prefixTaken)
        prefix = text->length() == 0 ? constantStrings[kstr_empty]->toAtom() : undefinedAtom;
    // No method frames run at this layer yet: the embedding's default.
    return Namespace::create(gc, prefix, text, kind, defaultApiVersion());
}

Namespace* AvmCore::getVersionedNamespace(Namespace* ns, int32_t apiVersion)
{
    if (ns->getKind() != Namespace::NS_Public || !isVersionedURI(ns->getURI()->toAtom()))
        return ns;
    if (Namespace* found = m_namespaces.find(ns->uriAndKind(), apiVersion))
        return found;
    String* uri = ns->getURI();
    const Atom prefix = uri->length() == 0 ? constantStrings[kstr_empty]->toAtom() : undefinedAtom;
    return internNamespace(Namespace::create(gc, prefix, uri, Namespace::NS_Public, apiVersion));
}

void AvmCore::addVersionedURI(String* uri)
{
    if (!m_versionedURIs)
        m_versionedURIs = HeapHashtableRC::create(gc, 16);
    m_versionedURIs->table()->put(internString(uri)->toAtom(), trueAtom);
}

void AvmCore::addVersionedURIs(const char* const* uris)
{
    for (; *uris; uris++)
        addVersionedURI(internString(newConstantStringLatin1(*uris)));
}

bool AvmCore::isVersionedURI(Atom uri) const
{
    if (!isStringPtr(uri))
        return false;
    if (!m_versionedURIs)
        return false;
    // The set's keys are interned: an equal string that is not interned is
    // looked up through the intern table (the probe may tidy that table,
    // which changes nothing anyone can see).
    String* s = atomToString(uri);
    if (!s->isInterned()) {
        StringInternTable& strings = const_cast<StringInternTable&>(m_strings);
        s = strings.at(strings.probeString(s));
        if (!s)
            return false;
    }
    return m_versionedURIs->table()->contains(s->toAtom());
}

} // namespace tervinx
