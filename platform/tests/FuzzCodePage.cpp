// Feeds arbitrary text to the code-page conversions. Every result must be
// terminated inside its buffer (the sanitizers watch that), conversions to
// UTF-8 must give valid UTF-8, and Windows-1252 text must come back byte for
// byte from UTF-8 in an English locale.

#include "platform/PlatformCodePage.h"

#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    PlatformResetLocaleCaches();
    return 0;
}

namespace {

const int kWindowsCodePages[] = {1252, 932, 936, 949, 950, 1200, 1201, 54936, 65001, 50220, 99999};

void CheckUTF8(char* text)
{
    if (!text || !g_utf8_validate(text, -1, nullptr))
        abort();
    vxFree(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned selector = data[0];
    // The text up to its first zero byte, as the callers hand it over.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.resize(strlen(text.c_str()));
    const char* in = text.c_str();

    switch (selector % 6) {
    case 0: {
        char* utf8 = ConvertWindows1252ToUTF8(in);
        char* back = PlatformConvertFromUTF8(utf8);
        if (strcmp(back, in) != 0 || !g_utf8_validate(utf8, -1, nullptr))
            abort();
        vxFree(back);
        vxFree(utf8);
        break;
    }
    case 1: CheckUTF8(PlatformConvertCodepageToUTF8(in, 4)); break;
    case 2: CheckUTF8(PlatformConvertCodepageToUTF8(in, 5)); break;
    case 3: vxFree(PlatformConvertFromUTF8(in)); break;
    case 4: {
        static const int kLegacyIds[] = {0, 5, 6, 7, 8, 12, 13, 15};
        int id = kLegacyIds[(selector / 6) % 8];
        int count = -1;
        uint16_t* units = PlatformConvertCodepageToUTF16(in, &count, id);
        if (count < 0 || units[count] != 0)
            abort();
        vxFree(PlatformConvertUTF16ToCodepage(units, count, id));
        vxFree(units);
        break;
    }
    default: {
        int codepage = kWindowsCodePages[(selector / 6) % (sizeof(kWindowsCodePages) / sizeof(int))];
        // 16-bit code pages read up to a zero unit: give them one.
        text.append(2, '\0');
        uint16_t* units = PlatformConvertWindowsCodepageToUTF16(text.data(), codepage);
        if (units) {
            vxFree(PlatformConvertUTF16ToWindowsCodepage(units, codepage));
            vxFree(units);
        }
        break;
    }
    }
    return 0;
}
