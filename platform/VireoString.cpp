#include "platform/VireoString.h"

#include "vxgc/VXAlloc.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One read-only NUL shared by every string that holds "". Kept in read-only
// storage so that a stray write faults at once instead of corrupting all of
// them.
const char kSharedEmpty[1] = {'\0'};

char* SharedEmpty()
{
    return const_cast<char*>(kSharedEmpty);
}

char* AllocChars(int64_t count)
{
    return static_cast<char*>(vxAllocArray(static_cast<size_t>(count), 1, 0, true));
}

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::atomic<DoubleToStringFn> g_doubleToString{nullptr};

// Stand-in number text until the player core installs its formatter: the
// classic layout (integers plain, fixed notation for decimal exponents -5 to
// 14, otherwise d.ddde+x / d.ddde-x) with 15 significant digits and no
// trailing zeros.
char* FallbackDoubleText(double value)
{
    if (std::isnan(value))
        return StrDup("NaN");
    if (std::isinf(value))
        return StrDup(value > 0 ? "Infinity" : "-Infinity");
    char out[64];
    if (value == std::nearbyint(value) && value > -2147483648.0 && value <= 2147483647.0) {
        std::snprintf(out, sizeof out, "%d", static_cast<int>(value));
        return StrDup(out);
    }
    char sci[40];
    std::snprintf(sci, sizeof sci, "%.14e", value); // [-]d.ddddddddddddddde[+-]x
    const char* p = sci;
    bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[16];
    int nd = 0;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            digits[nd++] = *p;
    }
    int exponent = std::atoi(p + 1);
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;
    int o = 0;
    if (negative)
        out[o++] = '-';
    if (exponent >= -5 && exponent < 0) {
        out[o++] = '0';
        out[o++] = '.';
        for (int i = -1; i > exponent; --i)
            out[o++] = '0';
        for (int i = 0; i < nd; ++i)
            out[o++] = digits[i];
    } else if (exponent >= 0 && exponent <= 14) {
        for (int i = 0; i <= exponent || i < nd; ++i) {
            if (i == exponent + 1)
                out[o++] = '.';
            out[o++] = i < nd ? digits[i] : '0';
        }
    } else {
        out[o++] = digits[0];
        if (nd > 1) {
            out[o++] = '.';
            for (int i = 1; i < nd; ++i)
                out[o++] = digits[i];
        }
        o += std::snprintf(out + o, sizeof out - o, "e%c%d", exponent > 0 ? '+' : '-', std::abs(exponent));
    }
    out[o] = '\0';
    return StrDup(out);
}

} // namespace

void SetDoubleToStringHandler(DoubleToStringFn fn)
{
    g_doubleToString.store(fn, std::memory_order_release);
}

char* FormatDoubleForString(double value)
{
    DoubleToStringFn fn = g_doubleToString.load(std::memory_order_acquire);
    return fn ? fn(value) : FallbackDoubleText(value);
}

VireoString::VireoString(const char* text) : m_buf(nullptr), m_len(0), m_size(0)
{
    Set(text, -1);
}

VireoString::VireoString(int capacity) : m_buf(nullptr), m_len(0), m_size(0)
{
    if (capacity <= 0)
        return;
    m_buf = AllocChars(capacity);
    if (!m_buf)
        return;
    m_buf[0] = '\0';
    m_size = capacity;
}

VireoString::VireoString(const VireoString& other) : m_buf(nullptr), m_len(0), m_size(0)
{
    if (other.m_buf)
        Set(other.m_buf, -1);
}

VireoString::VireoString(VireoString&& other) noexcept : m_buf(other.m_buf), m_len(other.m_len), m_size(other.m_size)
{
    other.m_buf = nullptr;
    other.m_len = 0;
    other.m_size = 0;
}

VireoString& VireoString::operator=(const VireoString& other)
{
    if (this == &other)
        return *this;
    if (!other.m_buf)
        Clear();
    else
        Set(other.m_buf, -1);
    return *this;
}

VireoString& VireoString::operator=(VireoString&& other) noexcept
{
    if (this != &other) {
        ReleaseBuffer();
        m_buf = other.m_buf;
        m_len = other.m_len;
        m_size = other.m_size;
        other.m_buf = nullptr;
        other.m_len = 0;
        other.m_size = 0;
    }
    return *this;
}

VireoString& VireoString::operator=(const char* text)
{
    Set(text, -1);
    return *this;
}

bool VireoString::IsOnSharedEmpty() const
{
    return m_buf == kSharedEmpty;
}

void VireoString::ReleaseBuffer()
{
    if (m_buf && m_buf != kSharedEmpty)
        vxFree(m_buf);
}

void VireoString::Clear()
{
    ReleaseBuffer();
    m_buf = nullptr;
    m_len = 0;
    m_size = 0;
}

void VireoString::Wipe()
{
    if (m_buf && m_buf != kSharedEmpty)
        explicit_bzero(m_buf, static_cast<size_t>(m_size));
    Clear();
}

void VireoString::Set(const char* text, int n)
{
    size_t count = 0;
    if (text)
        count = n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
    if (count == 0) {
        ReleaseBuffer();
        m_buf = SharedEmpty();
        m_len = 0;
        m_size = 1;
        return;
    }
    if (count >= static_cast<size_t>(INT_MAX))
        return; // cannot be represented; keep the old text
    int len = static_cast<int>(count);
    if (m_buf && m_buf != kSharedEmpty && m_size >= len + 1) {
        std::memmove(m_buf, text, count); // the text may be a part of this very buffer
        m_buf[len] = '\0';
        m_len = len;
        return;
    }
    char* buf = AllocChars(len + 1);
    if (!buf)
        return;
    // Copy before the old buffer goes: the text may live in it.
    std::memcpy(buf, text, count);
    buf[len] = '\0';
    ReleaseBuffer();
    m_buf = buf;
    m_len = len;
    m_size = len + 1;
}

// Growth: when `grown` (m_len + n + 1 for an append of n bytes, m_len + 1
// for a single byte) reaches the capacity, the new capacity is grown + 256,
// or grown + half the capacity once that is 1024 or more. An owned old buffer
// is handed back through *retired instead of being freed, so that a caller
// appending text taken from this very string can copy it first.
bool VireoString::Reserve(int64_t grown, char** retired)
{
    *retired = nullptr;
    if (grown < m_size)
        return true;
    int64_t capacity = grown + (m_size >= 1024 ? m_size / 2 : 256);
    if (capacity > INT_MAX)
        return false;
    char* buf = AllocChars(capacity);
    if (!buf)
        return false;
    if (m_buf)
        std::memcpy(buf, m_buf, static_cast<size_t>(m_len));
    buf[m_len] = '\0';
    if (m_buf != kSharedEmpty)
        *retired = m_buf;
    m_buf = buf;
    m_size = static_cast<int>(capacity);
    return true;
}

int VireoString::AppendN(const char* text, int n)
{
    if (!text)
        return 0;
    size_t count = n <= 0 ? 0 : strnlen(text, static_cast<size_t>(n));
    char* retired;
    if (!Reserve(static_cast<int64_t>(m_len) + static_cast<int64_t>(count) + 1, &retired))
        return 0;
    std::memmove(m_buf + m_len, text, count);
    m_len += static_cast<int>(count);
    m_buf[m_len] = '\0';
    if (retired)
        vxFree(retired);
    return static_cast<int>(count);
}

int VireoString::AppendString(const char* text)
{
    if (!text)
        return 0;
    size_t len = std::strlen(text);
    if (len > static_cast<size_t>(INT_MAX))
        return 0;
    return AppendN(text, static_cast<int>(len));
}

void VireoString::AppendChar(char c)
{
    char* retired;
    if (!Reserve(static_cast<int64_t>(m_len) + 1, &retired))
        return;
    m_buf[m_len++] = c;
    m_buf[m_len] = '\0';
    if (retired)
        vxFree(retired);
}

// Byte-by-byte appends may replace the buffer while they read; text taken
// from this very string is copied first.
const char* VireoString::StableSource(const char* text, char** copy) const
{
    *copy = nullptr;
    if (text && m_buf && m_buf != kSharedEmpty && text >= m_buf && text < m_buf + m_size) {
        *copy = StrDup(text);
        return *copy;
    }
    return text;
}

void VireoString::AppendBytesOneByOne(const char* text)
{
    char* copy;
    text = StableSource(text, &copy);
    if (!text)
        return;
    for (; *text; ++text)
        AppendChar(*text);
    if (copy)
        vxFree(copy);
}

void VireoString::AppendPercentEscape(uint8_t byte)
{
    AppendChar('%');
    AppendChar(HexDigitChar(byte >> 4));
    AppendChar(HexDigitChar(byte));
}

void VireoString::AppendUnsigned(uint32_t magnitude, int radix)
{
    char digits[40];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<uint32_t>(radix)];
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    while (n > 0)
        AppendChar(digits[--n]);
}

void VireoString::AppendInt(int value, int radix)
{
    if (radix < 2 || radix > 36)
        return;
    if (value < 0 && radix == 10) {
        AppendChar('-');
        AppendUnsigned(0u - static_cast<uint32_t>(value), 10);
        return;
    }
    AppendUnsigned(static_cast<uint32_t>(value), radix);
}

void VireoString::AppendIntPadded(int value, int width)
{
    char text[16];
    int len = std::snprintf(text, sizeof text, "%d", value);
    for (int i = len; i < width; ++i)
        AppendChar('0');
    AppendBytesOneByOne(text);
}

void VireoString::AppendDouble(double value)
{
    char* text = FormatDoubleForString(value);
    if (text) {
        if (*text)
            AppendString(text);
        vxFree(text);
    }
}

void VireoString::AppendThreeChars(const char* text)
{
    // Callers pass a three-character escape such as "%20"; a shorter text
    // stops at its NUL rather than reading beyond it.
    char* copy;
    text = StableSource(text, &copy);
    if (!text)
        return;
    for (int i = 0; i < 3 && text[i]; ++i)
        AppendChar(text[i]);
    if (copy)
        vxFree(copy);
}

// Whether a %s or %3 argument points into this string's own buffer. Reads a
// copy of the argument list by the same codes as the formatter.
bool VireoString::FormatArgsAlias(const char* format, va_list args) const
{
    if (!format || !m_buf || m_buf == kSharedEmpty)
        return false;
    va_list scan;
    va_copy(scan, args);
    bool alias = false;
    for (const char* p = format; *p && !alias; ++p) {
        if (*p != '%')
            continue;
        switch (*++p) {
        case '\0':
            --p; // the loop ends at the terminator
            break;
        case '2':
        case 'b':
        case 'c':
        case 'd':
            (void)va_arg(scan, int);
            break;
        case 'x':
            (void)va_arg(scan, unsigned int);
            break;
        case 'f':
            (void)va_arg(scan, double);
            break;
        case 'p':
            (void)va_arg(scan, void*);
            break;
        case '3':
        case 's': {
            const char* text = va_arg(scan, const char*);
            alias = text && text >= m_buf && text < m_buf + m_size;
            break;
        }
        default:
            break;
        }
    }
    va_end(scan);
    return alias;
}

void VireoString::AppendFormatV(const char* format, va_list args)
{
    if (!FormatArgsAlias(format, args)) {
        AppendFormatBody(format, args);
        return;
    }
    // A text argument lives in this string's own buffer, which growth would
    // free before it is read: format into a mirror of this string (same text,
    // same capacity, so the growth rule gives the same result) and let the
    // old buffer go only at the end.
    VireoString out;
    out.m_buf = AllocChars(m_size);
    if (!out.m_buf)
        return;
    std::memcpy(out.m_buf, m_buf, static_cast<size_t>(m_len) + 1);
    out.m_len = m_len;
    out.m_size = m_size;
    out.AppendFormatBody(format, args);
    *this = static_cast<VireoString&&>(out);
}

void VireoString::AppendFormatBody(const char* format, va_list args)
{
    if (!format)
        return;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            AppendChar(*p);
            continue;
        }
        char code = *++p;
        if (code == '\0')
            return;
        switch (code) {
        case '%':
            AppendChar('%');
            break;
        case '2':
            AppendIntPadded(va_arg(args, int), 2);
            break;
        case '3':
            AppendThreeChars(va_arg(args, const char*));
            break;
        case 'b':
            AppendChar(va_arg(args, int) ? 't' : 'f');
            break;
        case 'c':
            AppendChar(static_cast<char>(va_arg(args, int)));
            break;
        case 'd':
            AppendInt(va_arg(args, int), 10);
            break;
        case 'f': {
            char* text = FormatDoubleForString(va_arg(args, double));
            if (text) {
                AppendBytesOneByOne(text);
                vxFree(text);
            }
            break;
        }
        case 'p': {
            uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            AppendChar('0');
            AppendChar('x');
            char digits[2 * sizeof(uintptr_t)];
            int n = 0;
            do {
                digits[n++] = "0123456789abcdef"[v & 0xF];
                v >>= 4;
            } while (v != 0);
            while (n > 0)
                AppendChar(digits[--n]);
            break;
        }
        case 's':
            AppendBytesOneByOne(va_arg(args, const char*));
            break;
        case 'x':
            AppendUnsigned(va_arg(args, unsigned int), 16);
            break;
        default:
            break; // unknown codes vanish and take no argument
        }
    }
}

void VireoString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void VireoString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (!FormatArgsAlias(format, args)) {
        Clear();
        AppendFormatBody(format, args);
    } else {
        VireoString out; // clearing first would free an argument's text
        out.AppendFormatBody(format, args);
        *this = static_cast<VireoString&&>(out);
    }
    va_end(args);
}

void VireoString::AppendUrlEncoded(const char* text, int swfVersion, bool spaceAsPlus, bool useCodePage)
{
    AppendPercentEscaped(text, swfVersion > 5 && useCodePage, true, spaceAsPlus);
}

void VireoString::AppendEscapedHighBytes(const char* text, int swfVersion)
{
    AppendPercentEscaped(text, swfVersion > 5, false, false);
}

void VireoString::AppendPercentEscaped(const char* text, bool toUTF8, bool urlEncode, bool spaceAsPlus)
{
    char* copy;
    text = StableSource(text, &copy);
    if (!text)
        return;
    char* converted = toUTF8 ? PlatformConvertToUTF8(text, 0) : nullptr;
    if (converted)
        text = converted;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (urlEncode ? IsAsciiAlnum(*p) : *p < 0x80)
            AppendChar(static_cast<char>(*p));
        else if (urlEncode && *p == ' ' && spaceAsPlus)
            AppendChar('+');
        else
            AppendPercentEscape(*p);
    }
    if (converted)
        vxFree(converted);
    if (copy)
        vxFree(copy);
}

namespace {

// Walks the text by UTF-8 sequences: every byte of a multi-byte sequence is
// escaped (a sequence cut short by the end only up to the end); a single byte
// is kept when keep() says so.
template <typename KeepFn>
char* EscapeWalk(const char* buf, int len, KeepFn keep)
{
    if (!buf || len == 0)
        return nullptr;
    VireoString out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(buf);
    for (int i = 0; i < len;) {
        int seq = UTF8SequenceLength(s[i]);
        if (seq >= 2) {
            for (int k = 0; k < seq && i < len; ++k, ++i) {
                out.AppendChar('%');
                out.AppendChar(HexDigitChar(s[i] >> 4));
                out.AppendChar(HexDigitChar(s[i]));
            }
            continue;
        }
        if (keep(s[i])) {
            out.AppendChar(static_cast<char>(s[i]));
        } else {
            out.AppendChar('%');
            out.AppendChar(HexDigitChar(s[i] >> 4));
            out.AppendChar(HexDigitChar(s[i]));
        }
        ++i;
    }
    return StrDup(out.CStr());
}

} // namespace

char* VireoString::EscapeToNewString(bool keepOnlySafe) const
{
    return EscapeWalk(m_buf, m_len, [keepOnlySafe](unsigned char c) {
        return !keepOnlySafe || IsAsciiAlnum(c) || c == '-' || c == '.';
    });
}

char* VireoString::EscapeHighBytesToNewString() const
{
    return EscapeWalk(m_buf, m_len, [](unsigned char c) { return c < 0x80; });
}

bool VireoString::QueryStartsNew() const
{
    for (int i = m_len - 1; i >= 0; --i) {
        char c = m_buf[i];
        if (c == '&' || c == '=' || c == '?')
            return false;
    }
    return true;
}

void VireoString::AppendQueryPair(const char* name, const char* value, bool firstPair, bool noLeadingSeparator,
                                  int swfVersion, bool useCodePage)
{
    if (!name || !value)
        return;
    if (!firstPair)
        AppendChar('&');
    else if (!noLeadingSeparator)
        AppendChar('?');
    AppendUrlEncoded(name, swfVersion, true, useCodePage);
    AppendChar('=');
    AppendUrlEncoded(value, swfVersion, true, useCodePage);
}

bool VireoString::Equals(const char* text) const
{
    if (m_buf == text)
        return true;
    if (!m_buf || !text)
        return false;
    return std::strcmp(m_buf, text) == 0;
}

bool VireoString::Equals(const VireoString& other) const
{
    if (this == &other)
        return true;
    if (m_buf && other.m_buf)
        return std::strcmp(m_buf, other.m_buf) == 0;
    return !m_buf && !other.m_buf;
}

double VireoString::CharCodeAt(int pos) const
{
    if (pos < 0 || pos >= m_len)
        return std::nan("");
    return static_cast<double>(static_cast<int8_t>(m_buf[pos]));
}

VireoString VireoString::Substring(int start, int end) const
{
    VireoString result;
    if (end == -1)
        end = m_len - 1;
    if (start < 0 || start >= m_len || end >= m_len || end < start)
        return result;
    result.Set(m_buf + start, end - start + 1);
    return result;
}

char* VireoString::Truncate(int pos)
{
    if (static_cast<unsigned>(pos) >= static_cast<unsigned>(m_len))
        return nullptr;
    m_buf[pos] = '\0';
    m_len = pos;
    return m_buf;
}

void VireoString::TrimTrailingWhitespace()
{
    int len = m_len;
    while (len > 0) {
        char c = m_buf[len - 1];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            break;
        --len;
    }
    if (len != m_len) {
        m_buf[len] = '\0';
        m_len = len;
    }
}

void VireoString::ToLowerCase()
{
    for (int i = 0; i < m_len; ++i)
        m_buf[i] = static_cast<char>(AsciiToLower(static_cast<unsigned char>(m_buf[i])));
}

void VireoString::ToUpperCase()
{
    for (int i = 0; i < m_len; ++i)
        m_buf[i] = static_cast<char>(AsciiToUpper(static_cast<unsigned char>(m_buf[i])));
}

VireoString VireoString::FromCharCode(double code)
{
    // Truncation toward zero to a 16-bit integer; NaN and values outside the
    // range give the "indefinite" 0x8000 as the hardware conversion does.
    uint16_t unit = 0x8000;
    if (!std::isnan(code)) {
        double t = std::trunc(code);
        if (t >= -32768.0 && t <= 32767.0)
            unit = static_cast<uint16_t>(static_cast<int16_t>(t));
    }
    char byte[2] = {static_cast<char>(unit & 0xFF), '\0'};
    return VireoString(byte);
}
