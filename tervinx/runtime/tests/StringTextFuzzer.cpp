// Feeds arbitrary bytes to the String text creators (UTF-8 strict and
// lenient, UTF-16 strict and lenient, Latin-1) and to the operations that
// read them back: UTF-8 copies, interning, substrings, compare and search.
// Every created string must read back its own length's units only.

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tervinx;

namespace {

class FuzzCore : public AvmCore {
public:
    explicit FuzzCore(VXgc::GC* gc)
        : AvmCore(gc, 1)
    {
    }
    int32_t defaultApiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

VXgc::GC* s_gc;
AvmCore* s_core;

void exercise(String* s, String* other)
{
    if (!s)
        return;
    StUTF8String utf8(s);
    if (std::strlen(utf8.c_str()) > size_t(utf8.length()))
        abort();
    StIndexableUTF8String indexable(s);
    indexable.toIndex(indexable.toUtf8Index(s->length() / 2));
    s_core->internString(s);
    String* half = s->substring(s->length() / 3, s->length());
    half->compare(other, other->length() / 2, 0);
    s->compare(other);
    s->indexOfString(other);
    s->lastIndexOfString(half);
    s->toUpperCase()->toLowerCase();
    uint32_t index;
    half->parseIndex(&index);
    s->append(other);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    s_gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    VXgc::GCEnterScope scope(s_gc);
    if (!s_core)
        s_core = new FuzzCore(s_gc);
    const int32_t n = int32_t(size);
    String* latin1 = s_core->newStringLatin1(reinterpret_cast<const char*>(data), n);
    exercise(String::createUTF8(s_core, data, n, String::kAuto, false, true), latin1);
    exercise(String::createUTF8(s_core, data, n, String::kAuto, false, false), latin1);
    std::vector<uint16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    exercise(String::createUTF16(s_core, units.data(), int32_t(units.size()), String::kAuto, false, true), latin1);
    exercise(String::createUTF16(s_core, units.data(), int32_t(units.size()), String::kAuto, false, false), latin1);
    exercise(latin1, latin1->substring(1, n));
    return 0;
}
