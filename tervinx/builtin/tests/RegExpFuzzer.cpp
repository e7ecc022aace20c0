// Compiles arbitrary patterns under arbitrary flags and runs them over an
// arbitrary subject: search and a global replace. The input is a flags byte,
// the pattern up to the first NUL byte, and the subject after it. Limits may
// raise script errors; nothing may crash, hang or leak.

#include "tervinx/builtin/RegExpPattern.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/BuiltinClasses.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
Toplevel* s_toplevel;

const char* const kFlagTexts[] = { "", "g", "i", "m", "s", "x", "gi", "gmsx" };

__attribute__((noinline)) void run(String* pattern, String* flags, String* subject, String* replacement)
{
    RegExpFlags f = parseRegExpFlags(pattern, flags);
    CompiledRegExp* re = CompiledRegExp::compile(s_toplevel, pattern, f.options);
    ExceptionFrame ef;
    TRY(s_core, ef)
    {
        regExpSearch(s_toplevel, *re, subject);
        regExpReplace(s_toplevel, *re, f.global, subject, replacement);
    }
    CATCH(ef) {}
    END_CATCH(ef)
    re->~CompiledRegExp();
    vxFree(re);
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
    if (size < 1 || size > 2048)
        return 0;
    VXgc::GCEnterScope scope(s_gc);
    if (!s_core) {
        s_core = new FuzzCore(s_gc);
        s_toplevel = createBuiltinToplevel(s_core);
    }
    const uint8_t* body = data + 1;
    size_t n = size - 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(body, 0, n));
    size_t patternLength = nul ? size_t(nul - body) : n;
    size_t subjectStart = nul ? patternLength + 1 : n;
    String* pattern = s_core->newStringUTF8(body, int32_t(patternLength));
    String* subject = s_core->newStringUTF8(body + subjectStart, int32_t(n - subjectStart));
    String* flags = (data[0] & 0x80) ? nullptr : s_core->newStringLatin1(kFlagTexts[data[0] & 7]);
    run(pattern, flags, subject, s_core->newStringLatin1("[$1|$&|$`|$'|$$|$10]"));
    return 0;
}
