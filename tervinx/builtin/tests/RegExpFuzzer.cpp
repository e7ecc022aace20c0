// Compiles arbitrary patterns under arbitrary flags and runs them over an
// arbitrary subject: search and a global replace. The input is a flags byte,
// the pattern up to the first NUL byte, and the subject after it. Limits may
// raise script errors; nothing may crash, hang or leak.

#include "tervinx/builtin/RegExpPattern.h"
#include "BuiltinFuzzSupport.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/Exception.h"
#include "tervinx/runtime/String.h"
#include "vxgc/VXAlloc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tervinx;

namespace {


const char* const kFlagTexts[] = { "", "g", "i", "m", "s", "x", "gi", "gmsx" };

__attribute__((noinline)) void run(Toplevel* toplevel, String* pattern, String* flags, String* subject, String* replacement)
{
    RegExpFlags f = parseRegExpFlags(pattern, flags);
    CompiledRegExp* re = CompiledRegExp::compile(toplevel, pattern, f.options);
    ExceptionFrame ef;
    TRY(toplevel->core(), ef)
    {
        regExpSearch(toplevel, *re, subject);
        regExpReplace(toplevel, *re, f.global, subject, replacement);
    }
    CATCH(ef) {}
    END_CATCH(ef)
    re->~CompiledRegExp();
    vxFree(re);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tervinxFuzz::initFuzzHeap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    VXgc::GCEnterScope scope(tervinxFuzz::fuzzGC());
    Toplevel* toplevel = tervinxFuzz::fuzzToplevel();
    AvmCore* core = toplevel->core();
    const uint8_t* body = data + 1;
    size_t n = size - 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(body, 0, n));
    size_t patternLength = nul ? size_t(nul - body) : n;
    size_t subjectStart = nul ? patternLength + 1 : n;
    String* pattern = core->newStringUTF8(body, int32_t(patternLength));
    String* subject = core->newStringUTF8(body + subjectStart, int32_t(n - subjectStart));
    String* flags = (data[0] & 0x80) ? nullptr : core->newStringLatin1(kFlagTexts[data[0] & 7]);
    run(toplevel, pattern, flags, subject, core->newStringLatin1("[$1|$&|$`|$'|$$|$10]"));
    return 0;
}
