#pragma once

// The player's 8-bit growable text for everything that is not a script value:
// URLs, file names, configuration values, log lines, headers, queries. The
// bytes are UTF-8 or, for SWF 5 and earlier content, the system code page;
// the type itself treats them as bytes.
//
// The string helpers (StrDup and friends) come with this header.

#include "platform/StringHelpers.h"
#include "platform/TextConversion.h"

#include <cstdarg>
#include <cstdint>

// Number text of the player core ("%f", AppendDouble). The core installs its
// classic number formatter at start-up; until then a plain 15-significant-
// digit form is used. The returned text is freed with vxFree.
using DoubleToStringFn = char* (*)(double value);
void SetDoubleToStringHandler(DoubleToStringFn fn);
char* FormatDoubleForString(double value);

class VireoString {
public:
    // m_buf: null (never held text), the shared empty buffer, or an owned
    // buffer from the general allocator. Whenever m_buf is non-null,
    // m_len < m_size and m_buf[m_len] is NUL.
    char* m_buf;
    int m_len;  // bytes before the NUL
    int m_size; // capacity of m_buf, NUL included

    VireoString() : m_buf(nullptr), m_len(0), m_size(0) {}
    VireoString(const char* text);
    explicit VireoString(int capacity);
    VireoString(const VireoString& other);
    VireoString(VireoString&& other) noexcept;
    ~VireoString() { Clear(); }

    VireoString& operator=(const VireoString& other);
    VireoString& operator=(VireoString&& other) noexcept;
    VireoString& operator=(const char* text);

    // Frees an owned buffer and zeroes all three fields.
    void Clear();
    // For credentials: zeroes the whole owned capacity first, then clears.
    void Wipe();

    // Replaces the text with the first n bytes of text (n < 0 or n at or
    // above its length: all of it). A count of 0 leaves the string on the
    // shared empty buffer.
    void Set(const char* text, int n);

    // Appends; each returns or acts as documented and drops the append (string
    // unchanged) when the buffer cannot grow.
    int AppendN(const char* text, int n);
    int AppendString(const char* text);
    void AppendChar(char c);
    void AppendInt(int value, int radix);
    void AppendIntPadded(int value, int width);
    void AppendDouble(double value);
    void AppendThreeChars(const char* text);
    void AppendFormatV(const char* format, va_list args);
    // The player's own codes, not printf's: %% %2 %3 %b %c %d %f %p %s %x.
    void AppendFormat(const char* format, ...);
    void Format(const char* format, ...);

    // Escaping.
    void AppendUrlEncoded(const char* text, int swfVersion, bool spaceAsPlus, bool useCodePage);
    void AppendEscapedHighBytes(const char* text, int swfVersion);
    char* EscapeToNewString(bool keepOnlySafe) const;
    char* EscapeHighBytesToNewString() const;

    // Query building for the classic load-variables and send routines; the
    // player core enumerates the object's variables and hands each pair over.
    // QueryStartsNew: true when the text holds none of '&', '=' and '?', so
    // the next pair is the first of the query.
    bool QueryStartsNew() const;
    // Appends '&' (or, for the first pair, '?' unless noLeadingSeparator),
    // then name=value, both URL-encoded with spaces as '+'. Null name or value
    // appends nothing.
    void AppendQueryPair(const char* name, const char* value, bool firstPair, bool noLeadingSeparator,
                         int swfVersion, bool useCodePage);

    // Queries and edits.
    bool Equals(const char* text) const;
    bool Equals(const VireoString& other) const;
    double CharCodeAt(int pos) const;
    VireoString Substring(int start, int end) const;
    char* Truncate(int pos);
    void TrimTrailingWhitespace();
    void ToLowerCase();
    void ToUpperCase();
    static VireoString FromCharCode(double code);

    // The text, "" for a null buffer.
    const char* CStr() const { return m_buf ? m_buf : ""; }
    int Length() const { return m_len; }
    bool IsEmpty() const { return m_len == 0; }
    bool IsOnSharedEmpty() const;

private:
    bool Reserve(int64_t grown, char** retired);
    void AppendFormatBody(const char* format, va_list args);
    bool FormatArgsAlias(const char* format, va_list args) const;
    void AppendPercentEscape(uint8_t byte);
    // Appends the text, converted to UTF-8 first when toUTF8, with every byte
    // escaped as %XX except ASCII letters and digits (urlEncode; a space may
    // become '+') or else except ASCII.
    void AppendPercentEscaped(const char* text, bool toUTF8, bool urlEncode, bool spaceAsPlus);
    void AppendBytesOneByOne(const char* text);
    const char* StableSource(const char* text, char** copy) const;
    void AppendUnsigned(uint32_t magnitude, int radix);
    void ReleaseBuffer();
};
