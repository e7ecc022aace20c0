#include "platform/PlatformFilePath.h"

#include "platform/PlatformCodePage.h"
#include "platform/StringHelpers.h"
#include "platform/TextConversion.h"
#include "platform/VireoString.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {

// Stands for an empty native form. Read-only storage: never freed (every
// release compares against it) and never written (a stray write faults).
const char kEmptyPath[1] = {'\0'};

char* Sentinel()
{
    return const_cast<char*>(kEmptyPath);
}

uint16_t* CopyUnits(const uint16_t* units, size_t count)
{
    uint16_t* out = static_cast<uint16_t*>(vxAllocArray(count + 1, sizeof(uint16_t), 0, true));
    if (!out)
        return nullptr;
    if (count)
        std::memcpy(out, units, count * sizeof(uint16_t));
    out[count] = 0;
    return out;
}

// The native form of a UTF-8 path: the text in the locale's encoding. Under a
// UTF-8 locale, or one that names no codeset (file names are UTF-8 on every
// current system), that is the text itself; converting it into the language's
// legacy code page there would make every non-ASCII path unreachable. Only a
// locale that names a legacy codeset gets the conversion.
char* NativeFromUTF8(const char* utf8)
{
    const int codeset = PlatformGetLocaleCodesetKind();
    if (codeset == 0 || codeset == 1)
        return StrDup(utf8);
    // Null when the code page lacks a character: the path then names no file
    // and every operation on it fails.
    return PlatformConvertFromUTF8Whole(utf8);
}

} // namespace

PlatformFilePath::PlatformFilePath() : m_utf8Path(nullptr), m_nativePath(Sentinel()), m_utf16Path(nullptr), m_isNative(1)
{
}

PlatformFilePath::PlatformFilePath(const char* native) : PlatformFilePath()
{
    SetNativePath(native);
}

PlatformFilePath::PlatformFilePath(const VireoString& native) : PlatformFilePath()
{
    SetNativePath(native.CStr());
}

PlatformFilePath::PlatformFilePath(const PlatformFilePath& other)
    : m_utf8Path(StrDup(other.m_utf8Path)),
      m_nativePath(StrDup(other.m_nativePath)), // the sentinel becomes an owned ""
      m_utf16Path(other.m_utf16Path ? CopyUnits(other.m_utf16Path, WideStrLen(other.m_utf16Path)) : nullptr),
      m_isNative(other.m_isNative)
{
}

PlatformFilePath::PlatformFilePath(PlatformFilePath&& other) noexcept
    : m_utf8Path(other.m_utf8Path), m_nativePath(other.m_nativePath), m_utf16Path(other.m_utf16Path),
      m_isNative(other.m_isNative)
{
    other.m_utf8Path = nullptr;
    other.m_nativePath = Sentinel();
    other.m_utf16Path = nullptr;
    other.m_isNative = 1;
}

PlatformFilePath::~PlatformFilePath()
{
    FreeForms();
}

PlatformFilePath& PlatformFilePath::operator=(const PlatformFilePath& other)
{
    if (this == &other)
        return *this;
    PlatformFilePath copy(other);
    return *this = static_cast<PlatformFilePath&&>(copy);
}

PlatformFilePath& PlatformFilePath::operator=(PlatformFilePath&& other) noexcept
{
    if (this == &other)
        return *this;
    FreeForms();
    m_utf8Path = other.m_utf8Path;
    m_nativePath = other.m_nativePath;
    m_utf16Path = other.m_utf16Path;
    m_isNative = other.m_isNative;
    other.m_utf8Path = nullptr;
    other.m_nativePath = Sentinel();
    other.m_utf16Path = nullptr;
    other.m_isNative = 1;
    return *this;
}

void PlatformFilePath::FreeForms()
{
    if (m_utf8Path)
        vxFree(m_utf8Path);
    if (m_nativePath && m_nativePath != kEmptyPath)
        vxFree(m_nativePath);
    if (m_utf16Path)
        vxFree(m_utf16Path);
    m_utf8Path = nullptr;
    m_nativePath = nullptr;
    m_utf16Path = nullptr;
}

bool PlatformFilePath::HasSentinelNative() const
{
    return m_nativePath == kEmptyPath;
}

void PlatformFilePath::SetNativePath(const char* native)
{
    char* copy = (native && *native) ? StrDup(native) : Sentinel(); // before freeing: native may be ours
    FreeForms();
    m_nativePath = copy;
    m_isNative = 1;
}

void PlatformFilePath::SetUTF8Path(const char* utf8)
{
    char* copy = StrDup(utf8);
    FreeForms();
    m_utf8Path = copy;
    m_isNative = 0;
}

void PlatformFilePath::SetPath(const char* text)
{
    if (m_isNative)
        SetNativePath(text);
    else
        SetUTF8Path(text);
}

void PlatformFilePath::SetFromUTF16(const uint16_t* units, size_t count)
{
    if (!units || count == 0) {
        Clear();
        return;
    }
    uint16_t* utf16 = CopyUnits(units, count);
    char* native = UTF16ToUTF8StringN(units, count, false);
    FreeForms();
    m_utf16Path = utf16;
    m_nativePath = native;
    m_isNative = 1;
}

void PlatformFilePath::SetFromUTF16(const uint16_t* units)
{
    char* native = UTF16ToUTF8String(units, false);
    FreeForms();
    if (native && !*native) {
        vxFree(native);
        native = Sentinel();
    }
    m_nativePath = native;
    m_isNative = 1;
}

void PlatformFilePath::Clear()
{
    FreeForms();
    m_nativePath = Sentinel();
    m_isNative = 1;
}

const char* PlatformFilePath::GetNativePath()
{
    if (m_isNative || m_nativePath)
        return m_nativePath;
    if (!m_utf8Path)
        return nullptr;
    m_nativePath = NativeFromUTF8(m_utf8Path);
    return m_nativePath;
}

const char* PlatformFilePath::GetUTF8Path()
{
    if (m_utf8Path)
        return m_utf8Path;
    const char* native = GetNativePath();
    if (!native)
        return nullptr;
    m_utf8Path = PlatformConvertToUTF8(native, 0);
    return m_utf8Path;
}

const uint16_t* PlatformFilePath::GetUTF16Path()
{
    if (m_utf16Path)
        return m_utf16Path;
    // Through the UTF-8 form, so a native name in a legacy code page still
    // reads correctly.
    const char* utf8 = GetUTF8Path();
    if (!utf8)
        return nullptr;
    m_utf16Path = UTF8ToUTF16String(utf8);
    return m_utf16Path;
}

char*& PlatformFilePath::GetNativePathRef()
{
    GetNativePath();
    if (!m_nativePath || m_nativePath == kEmptyPath)
        m_nativePath = StrDup("");
    // The caller may change the text behind our back: only the native form
    // can be trusted afterwards.
    if (m_utf8Path)
        vxFree(m_utf8Path);
    if (m_utf16Path)
        vxFree(m_utf16Path);
    m_utf8Path = nullptr;
    m_utf16Path = nullptr;
    m_isNative = 1;
    return m_nativePath;
}

const char* PlatformFilePath::CurrentForm() const
{
    return m_isNative ? m_nativePath : m_utf8Path;
}

void PlatformFilePath::SetCurrentForm(const char* text)
{
    SetPath(text);
}

bool PlatformFilePath::IsEmpty() const
{
    const char* form = CurrentForm();
    return !form || !*form;
}

bool PlatformFilePath::Equals(PlatformFilePath& other)
{
    if (this == &other)
        return true;
    const char* a = GetNativePath();
    const char* b = other.GetNativePath();
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool PlatformFilePath::operator==(PlatformFilePath& other)
{
    if (this == &other)
        return true;
    const char* a = GetUTF8Path();
    const char* b = other.GetUTF8Path();
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

PlatformFilePath PlatformFilePath::Join(PlatformFilePath& a, PlatformFilePath& b, int isNative)
{
    PlatformFilePath result;
    if (isNative) {
        const char* na = a.GetNativePath();
        const char* nb = b.GetNativePath();
        // A side whose text the code page cannot hold has no native form;
        // neither has the joined path (dropping that side would name
        // another file).
        char* joined = (na && nb) ? StrConcat(na, nb) : nullptr;
        if (joined && !*joined) {
            vxFree(joined);
            joined = Sentinel();
        }
        result.FreeForms();
        result.m_nativePath = joined;
        result.m_isNative = 1;
    } else {
        const char* ua = a.GetUTF8Path();
        const char* ub = b.GetUTF8Path();
        char* joined = StrConcat(ua ? ua : "", ub ? ub : "");
        result.FreeForms();
        result.m_utf8Path = joined; // the native form is derived when asked for
        result.m_isNative = 0;
    }
    return result;
}

PlatformFilePath PlatformFilePath::Concat(PlatformFilePath& a, PlatformFilePath& b)
{
    return Join(a, b, a.m_isNative);
}

void PlatformFilePath::Append(PlatformFilePath& other)
{
    *this = Join(*this, other, m_isNative);
}

void PlatformFilePath::Prepend(PlatformFilePath& other)
{
    *this = Join(other, *this, m_isNative);
}

bool PlatformFilePath::AppendSeparatorIfMissing(char c)
{
    if (static_cast<signed char>(c) <= 0)
        return false;
    const char* native = GetNativePath();
    if (native && *native && native[std::strlen(native) - 1] == c)
        return false;
    const char text[2] = {c, '\0'};
    PlatformFilePath separator(text);
    Append(separator);
    return true;
}

void PlatformFilePath::AppendWithSeparator(char separator, const char* name)
{
    AppendSeparatorIfMissing(separator);
    if (name && *name) {
        PlatformFilePath tail(name);
        Append(tail);
    }
}

void PlatformFilePath::AppendComponent(const char* name)
{
    AppendWithSeparator('/', name);
}

void PlatformFilePath::AppendPath(const PlatformFilePath& other)
{
    PlatformFilePath tail(other); // a copy, so other may be this path
    AppendSeparatorIfMissing('/');
    Append(tail);
}

void PlatformFilePath::AppendWithComma(const char* name)
{
    AppendWithSeparator(',', name);
}

void PlatformFilePath::AppendWithSpace(const char* name)
{
    AppendWithSeparator(' ', name);
}

void PlatformFilePath::Quote()
{
    PlatformFilePath quote("\"");
    Prepend(quote);
    Append(quote);
}

bool PlatformFilePath::RemoveTrailingChar(char c)
{
    if (static_cast<signed char>(c) <= 0)
        return false;
    const char* form = CurrentForm();
    if (!form || !*form)
        return false;
    size_t len = std::strlen(form);
    if (form[len - 1] != c)
        return false;
    char* shorter = StrDupN(form, len - 1);
    SetCurrentForm(shorter);
    vxFree(shorter);
    return true;
}

bool PlatformFilePath::SplitLeafName(PlatformFilePath* leaf)
{
    if (leaf == this)
        leaf = nullptr; // the path keeps the folder part either way
    if (leaf)
        *leaf = *this;
    const char* form = CurrentForm();
    char* copy = StrDup(form ? form : "");
    char* slash = copy ? std::strrchr(copy, '/') : nullptr;
    if (!slash) {
        if (copy)
            vxFree(copy);
        return false;
    }
    *slash = '\0';
    if (leaf)
        leaf->SetPath(slash + 1); // same authoritative form as this path
    SetCurrentForm(copy);
    vxFree(copy);
    return true;
}
