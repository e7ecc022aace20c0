#pragma once

// A file-system path in up to three forms: native (the bytes the file calls
// take), UTF-8 (for comparison with URLs and script strings) and UTF-16 (for
// script strings and dialogs). One form is authoritative, the others are
// derived on first request and cached; every change drops the caches. '/' is
// the separator. On Linux the native form of valid UTF-8 is the UTF-8 text
// itself.

#include "platform/Forward.h"

#include <cstddef>
#include <cstdint>

class PlatformFilePath {
public:
    char* m_utf8Path;     // owned or null
    char* m_nativePath;   // owned, null, or the shared empty-path sentinel
    uint16_t* m_utf16Path; // owned or null; derived only
    int m_isNative;       // 1: native form authoritative; 0: UTF-8 form

    PlatformFilePath();
    PlatformFilePath(const char* native);
    explicit PlatformFilePath(const VireoString& native);
    PlatformFilePath(const PlatformFilePath& other);
    PlatformFilePath(PlatformFilePath&& other) noexcept;
    ~PlatformFilePath();

    PlatformFilePath& operator=(const PlatformFilePath& other);
    PlatformFilePath& operator=(PlatformFilePath&& other) noexcept;

    void SetNativePath(const char* native);
    void SetUTF8Path(const char* utf8);
    void SetPath(const char* text);
    void SetFromUTF16(const uint16_t* units, size_t count);
    void SetFromUTF16(const uint16_t* units);
    void Clear();

    // Forms, derived and cached on first use. Null only when the path has no
    // text at all in its authoritative form.
    const char* GetNativePath();
    const char* GetUTF8Path();
    const uint16_t* GetUTF16Path();
    // The native-form pointer for callers that fill or replace it in place
    // (a replacement must come from the general allocator). The native form
    // becomes authoritative and the other forms are dropped.
    char*& GetNativePathRef();

    bool IsEmpty() const;
    // Byte equality of the native forms.
    bool Equals(PlatformFilePath& other);
    // Byte equality of the UTF-8 forms.
    bool operator==(PlatformFilePath& other);

    static PlatformFilePath Concat(PlatformFilePath& a, PlatformFilePath& b);
    void Append(PlatformFilePath& other);
    void Prepend(PlatformFilePath& other);
    bool AppendSeparatorIfMissing(char c);
    void AppendComponent(const char* name);
    void AppendPath(const PlatformFilePath& other);
    void AppendWithComma(const char* name);
    void AppendWithSpace(const char* name);
    void Quote();
    bool RemoveTrailingChar(char c);
    // Splits at the last '/': the leaf (when given) gets the text after it,
    // this path keeps the text before it. False, and nothing split, when there
    // is no '/'.
    bool SplitLeafName(PlatformFilePath* leaf);

    bool HasSentinelNative() const;

private:
    void FreeForms();
    const char* CurrentForm() const;
    void SetCurrentForm(const char* text);
    void AppendWithSeparator(char separator, const char* name);
    static PlatformFilePath Join(PlatformFilePath& a, PlatformFilePath& b, int isNative);
};
