// Feeds arbitrary bytes to the UTF-8 decoder and the escaping routines.
// Checks: valid UTF-8 survives a round trip through UTF-16 unchanged; every
// decode gives no more units than bytes; escaping never reads past the text.

#include "platform/TextConversion.h"
#include "platform/VireoString.h"

#include "vxgc/GCHeap.h"
#include "vxgc/VXAlloc.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str(); // stops at the first NUL of the input
    size_t len = std::strlen(s);

    size_t count = 0;
    uint16_t* units = UTF8ToUTF16String(s, &count);
    if (!units || count > len)
        abort();
    char* back = UTF16ToUTF8StringN(units, count, false);
    if (IsValidUTF8(s) && std::strcmp(back, s) != 0)
        abort();
    vxFree(back);
    vxFree(units);

    // The same bytes taken as 16-bit text in either byte order.
    std::string wide(text);
    wide.append(2, '\0');
    vxFree(ConvertToUTF8(wide.c_str(), 1));
    vxFree(ConvertToUTF8(wide.c_str(), 2));

    VireoString v(s);
    vxFree(v.EscapeToNewString(true));
    vxFree(v.EscapeHighBytesToNewString());
    VireoString url;
    url.AppendUrlEncoded(s, 5, true, false);
    if (url.m_len > 0 && static_cast<size_t>(url.m_len) > 3 * len)
        abort();
    return 0;
}
