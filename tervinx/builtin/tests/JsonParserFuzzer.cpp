// Parses arbitrary text as JSON into plain objects and counts; a syntax
// error or the stack check may raise, nothing may crash or leak.

#include "tervinx/builtin/JsonParser.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"

#include <cstddef>
#include <cstdint>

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

// Counts what a parse makes; containers are immediates.
class CountingBuilder : public JsonValueBuilder {
public:
    Atom newArray() override { return nextContainer(); }
    void arrayAppend(Atom, Atom) override { m_items++; }
    Atom newObject() override { return nextContainer(); }
    void objectPut(Atom, String* key, Atom) override { m_items += key ? 1 : 0; }

private:
    Atom nextContainer() { return intToAtom(s_core, int32_t(++m_containers & 0xFFFF)); }
    uint32_t m_containers = 0;
    uint32_t m_items = 0;

public:
    static AvmCore* s_core;
};
AvmCore* CountingBuilder::s_core;

VXgc::GC* s_gc;
AvmCore* s_core;
Toplevel* s_toplevel;

__attribute__((noinline)) void run(String* text)
{
    CountingBuilder builder;
    ExceptionFrame ef;
    TRY(s_core, ef) { parseJson(s_toplevel, text, builder); }
    CATCH(ef) {}
    END_CATCH(ef)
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
    if (size > 65536)
        return 0;
    VXgc::GCEnterScope scope(s_gc);
    if (!s_core) {
        s_core = new FuzzCore(s_gc);
        s_toplevel = createBuiltinToplevel(s_core);
        CountingBuilder::s_core = s_core;
        // Deep nesting must meet the stack check well before the end of the
        // fuzzer's stack.
        s_core->stackCheckLimit = uintptr_t(__builtin_frame_address(0)) - 512 * 1024;
    }
    run(s_core->newStringUTF8(data, int32_t(size)));
    return 0;
}
