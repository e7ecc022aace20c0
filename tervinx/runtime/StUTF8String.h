#pragma once

// Scoped plain copies of a String for native callers: NUL-terminated UTF-8
// or UTF-16 arrays that live as long as the local object. A null or empty
// String gives a shared empty text that is never freed.

#include "tervinx/runtime/Forward.h"

#include <cstdint>

namespace tervinx {

class StUTF8String {
public:
    explicit StUTF8String(String* s);
    ~StUTF8String();
    StUTF8String(const StUTF8String&) = delete;
    StUTF8String& operator=(const StUTF8String&) = delete;

    const char* c_str() const { return m_buffer; }
    int32_t length() const { return m_length; }

protected:
    char* m_buffer;
    int32_t m_length; // bytes, without the terminator
};

class StUTF16String {
public:
    explicit StUTF16String(String* s);
    ~StUTF16String();
    StUTF16String(const StUTF16String&) = delete;
    StUTF16String& operator=(const StUTF16String&) = delete;

    const uint16_t* c_str() const { return m_buffer; }
    int32_t length() const { return m_length; }

private:
    uint16_t* m_buffer;
    int32_t m_length; // units, without the terminator
};

// A UTF-8 copy that also converts between character positions of the
// String and byte offsets of the copy (a surrogate pair is one character,
// as it is one 4-byte sequence). One cache pair makes left-to-right series
// of conversions linear; a step backwards restarts from the start.
class StIndexableUTF8String : public StUTF8String {
public:
    explicit StIndexableUTF8String(String* s);

    int32_t toUtf8Index(int32_t characterIndex);
    int32_t toIndex(int32_t byteOffset);

private:
    int32_t m_cachedIndex;
    int32_t m_cachedOffset;
    bool m_allAscii;
};

} // namespace tervinx
