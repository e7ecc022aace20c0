// Parses arbitrary text as JSON into plain objects and counts; a syntax
// error or the stack check may raise, nothing may crash or leak.

#include "tervinx/builtin/JsonParser.h"
#include "BuiltinFuzzSupport.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"

#include <cstddef>
#include <cstdint>

using namespace tervinx;

namespace {

// Counts what a parse makes; containers are immediates.
class CountingBuilder : public JsonValueBuilder {
public:
    explicit CountingBuilder(AvmCore* core)
        : m_core(core)
    {
    }
    Atom newArray() override { return nextContainer(); }
    void arrayAppend(Atom, Atom) override { m_items++; }
    Atom newObject() override { return nextContainer(); }
    void objectPut(Atom, String* key, Atom) override { m_items += key ? 1 : 0; }

private:
    Atom nextContainer() { return intToAtom(m_core, int32_t(++m_containers & 0xFFFF)); }
    AvmCore* m_core;
    uint32_t m_containers = 0;
    uint32_t m_items = 0;
};

__attribute__((noinline)) void run(Toplevel* toplevel, String* text)
{
    CountingBuilder builder(toplevel->core());
    ExceptionFrame ef;
    TRY(toplevel->core(), ef) { parseJson(toplevel, text, builder); }
    CATCH(ef) {}
    END_CATCH(ef)
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tervinxFuzz::initFuzzHeap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    VXgc::GCEnterScope scope(tervinxFuzz::fuzzGC());
    Toplevel* toplevel = tervinxFuzz::fuzzToplevel();
    run(toplevel, toplevel->core()->newStringUTF8(data, int32_t(size)));
    return 0;
}
