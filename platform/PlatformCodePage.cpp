#include "platform/PlatformCodePage.h"

#include "platform/CodePageTables.h"
#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <glib.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The locale caches and the converters are shared by the whole process. An
// iconv descriptor carries conversion state, so two threads must never use
// one at the same time; this lock covers both. Nothing that can abort to an
// entry frame (vxAlloc) runs while it is held.
std::mutex g_lock;

struct LocaleCache {
    char* name = nullptr; // system allocator: it outlives any heap
    int codesetKind = 0;
    int languageIndex = kLanguageUndetermined;
    int doubleByte = -1; // -1 until computed
};
LocaleCache g_locale;

// ------------------------------------------------------------- allocation

char* NewBytes(size_t size)
{
    return static_cast<char*>(vxAlloc(size));
}

char* NewEmptyString()
{
    char* s = NewBytes(1);
    s[0] = 0;
    return s;
}

char* NewCopy(const char* text, size_t length)
{
    char* s = NewBytes(length + 1);
    memcpy(s, text, length);
    s[length] = 0;
    return s;
}

uint16_t* NewUnits(size_t count)
{
    return static_cast<uint16_t*>(vxAlloc(count * sizeof(uint16_t)));
}

// a × b + c, or false when it does not fit a size_t.
bool SizeFor(size_t a, size_t b, size_t c, size_t* out)
{
    size_t product;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, out))
        return false;
    return true;
}

bool IsAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// ----------------------------------------------------------------- locale

struct LanguageRow {
    int index;
    const char* name;   // null: matches only the empty locale name
    const char* second; // null: none
};

// Searched in order. The French second name is how the language's own name
// reads once its "ç" has been through a converter that did not know it.
const LanguageRow kLanguages[] = {
    {kLanguageEnglish, "C", "LC"},
    {kLanguageEnglish, "POSIX", nullptr},
    {kLanguageEnglish, "en", "english"},
    {kLanguageGerman, "de", "deutsch"},
    {kLanguageGerman, nullptr, "german"},
    {kLanguageSpanish, "es", "spanish"},
    {kLanguageFrench, "fr", "fran\xEF\xBF\xBDis"},
    {kLanguageFrench, nullptr, "french"},
    {kLanguageItalian, "it", "italian"},
    {kLanguageJapanese, "ja", "japanese"},
    {kLanguageKorean, "ko", "korean"},
    {kLanguageChineseSimplified, "zh", "chinese"},
    {kLanguageCzech, "cs", "czech"},
    {kLanguageDutch, "nl", "dutch"},
    {kLanguagePolish, "pl", "polish"},
    {kLanguagePortuguese, "pt", "portuguese"},
    {kLanguageRussian, "ru", "russian"},
    {kLanguageSwedish, "sv", "swedish"},
    {kLanguageTurkish, "tr", "turkish"},
};

struct CodesetSuffix {
    const char* suffix;
    int kind;
};

const CodesetSuffix kCodesets[] = {
    {"UTF-8", 1}, {"utf8", 1}, {"gb18030", 1}, {"sjis", 2},      {"ujis", 3},  {"eucjp", 4},
    {"euctw", 5}, {"euckr", 6}, {"gbk", 7},    {"iso885915", 9}, {"koi8r", 10}, {"tcvn", 11},
};

const char* FirstSetVariable()
{
    // An empty variable counts as unset, as it does for the C library.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(var);
        if (value && *value)
            return value;
    }
    return nullptr;
}

int ClassifyCodeset(const char* codeset, const char* language, int previous)
{
    for (const CodesetSuffix& c : kCodesets) {
        if (strcasecmp(codeset, c.suffix) == 0)
            return c.kind;
    }
    if (strcasecmp(codeset, "euc") == 0) {
        if (strcasecmp(language, "japanese") == 0)
            return 4;
        if (strcasecmp(language, "korean") == 0)
            return 6;
    }
    return previous;
}

// Fills g_locale.name (and the codeset kind) on first use. Lock held.
const char* LocaleNameLocked()
{
    if (g_locale.name)
        return g_locale.name;

    const char* env = FirstSetVariable();
    const char* current = setlocale(LC_MESSAGES, nullptr);
    const char* chosen = current;
    if ((!current || strcmp(current, "C") == 0 || strcmp(current, "LC") == 0) && env)
        chosen = env;
    // Room for "zh-CN" whatever the source was.
    size_t length = strlen(chosen ? chosen : "C");
    char* name = static_cast<char*>(malloc(length + 6));
    if (!name)
        return "C";
    strcpy(name, chosen ? chosen : "C");

    // language[_territory][.codeset][@modifier]
    if (char* at = strchr(name, '@'))
        *at = 0;
    const char* codeset = nullptr;
    if (char* dot = strchr(name, '.')) {
        *dot = 0;
        codeset = dot + 1;
    }
    const char* territory = nullptr;
    if (char* underscore = strchr(name, '_')) {
        *underscore = 0;
        territory = underscore + 1;
    }

    if (codeset && *codeset)
        g_locale.codesetKind = ClassifyCodeset(codeset, name, g_locale.codesetKind);

    if (territory && strcasecmp(name, "zh") == 0) {
        if (strcmp(territory, "CN") == 0)
            strcpy(name, "zh-CN");
        else if (strcasecmp(territory, "TW") == 0 || strcasecmp(territory, "HK") == 0)
            strcpy(name, "zh-TW");
    }
    g_locale.name = name;
    return name;
}

int LanguageIndexLocked()
{
    if (g_locale.languageIndex != kLanguageUndetermined)
        return g_locale.languageIndex;
    const char* name = LocaleNameLocked();
    int index = kLanguageEnglish;
    if (strcmp(name, "zh-CN") == 0) {
        index = kLanguageChineseSimplified;
    } else if (strcmp(name, "zh-TW") == 0) {
        index = kLanguageChineseTraditional;
    } else {
        for (const LanguageRow& row : kLanguages) {
            bool nameMatches = row.name ? strcmp(row.name, name) == 0 : *name == 0;
            bool secondMatches = row.second && strcmp(row.second, name) == 0;
            if (nameMatches || secondMatches) {
                index = row.index;
                break;
            }
        }
    }
    g_locale.languageIndex = index;
    return index;
}

bool IsDoubleByteIndex(int index)
{
    return index >= kLanguageJapanese && index <= kLanguageChineseSimplified;
}

// ------------------------------------------------------------- converters

// The player's legacy code-page ids that have a converter of their own; every
// other id opens Windows-1252 (slot 0).
struct LegacyCodePage {
    int id;
    const char* name;
};
const LegacyCodePage kLegacyCodePages[] = {
    {0, "WINDOWS-1252"}, {5, "SHIFT-JIS"},     {6, "EUC-KR"},        {7, "BIG-5"},
    {8, "GB18030"},      {12, "WINDOWS-1250"}, {13, "WINDOWS-1251"}, {15, "WINDOWS-1254"},
};
constexpr int kLegacySlots = sizeof(kLegacyCodePages) / sizeof(kLegacyCodePages[0]);
constexpr int kShiftJisId = 5;

int LegacySlot(int id)
{
    for (int i = 1; i < kLegacySlots; ++i) {
        if (kLegacyCodePages[i].id == id)
            return i;
    }
    return 0;
}

// The legacy id of a language, or 0 for one that uses Windows-1252.
int LegacyIdForLanguage(int index)
{
    switch (index) {
    case kLanguageJapanese: return 5;
    case kLanguageKorean: return 6;
    case kLanguageChineseTraditional: return 7;
    case kLanguageChineseSimplified: return 8;
    case kLanguageCzech:
    case kLanguagePolish: return 12;
    case kLanguageRussian: return 13;
    case kLanguageTurkish: return 15;
    default: return 0;
    }
}

enum Direction { kToUTF8, kFromUTF8, kToUTF16, kFromUTF16, kDirections };

struct CachedConverter {
    bool tried = false;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};
CachedConverter g_converters[kDirections][kLegacySlots];

// The descriptor for a legacy id and direction, reset to its initial state;
// null when it cannot be opened (which is remembered). Lock held.
iconv_t* ConverterLocked(Direction direction, int legacyId)
{
    CachedConverter& c = g_converters[direction][LegacySlot(legacyId)];
    if (!c.tried) {
        c.tried = true;
        const char* legacy = kLegacyCodePages[LegacySlot(legacyId)].name;
        switch (direction) {
        case kToUTF8: c.cd = iconv_open("UTF-8", legacy); break;
        case kFromUTF8: c.cd = iconv_open(legacy, "UTF-8"); break;
        case kToUTF16: c.cd = iconv_open("UTF-16", legacy); break;
        case kFromUTF16: c.cd = iconv_open(legacy, "UTF-16"); break;
        default: break;
        }
    }
    if (c.cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    // A previous conversion may have stopped part-way through a character.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    return &c.cd;
}

// ------------------------------------------------------ Windows code pages

const char* SystemCodepageName()
{
    return PlatformWindowsCodepageName(PlatformGetSystemCodepage());
}

// The converter name for a Windows code page: its own, else the system's.
const char* ConverterNameFor(int codepage)
{
    const char* name = PlatformWindowsCodepageName(codepage);
    return name ? name : SystemCodepageName();
}

// The C library's own name for a code page whose table name its converter
// does not know, or null.
const char* SystemConverterName(int codepage)
{
    for (size_t i = 0; i < codepage::kSystemConverterNameCount; ++i) {
        if (codepage::kSystemConverterNames[i].codepage == codepage)
            return codepage::kSystemConverterNames[i].name;
    }
    return nullptr;
}

// g_convert between UTF-16 and a Windows code page, trying in turn the code
// page's table name, the C library's name for it, the system code page's
// name and UTF-8. `toUnicode` tells the direction.
gchar* ConvertWithFallbacks(const char* data, gssize length, int codepage, bool toUnicode,
                            gsize* written)
{
    const char* names[] = {ConverterNameFor(codepage), SystemConverterName(codepage),
                           SystemCodepageName(), "UTF-8"};
    for (const char* name : names) {
        if (!name)
            continue;
        gchar* r = toUnicode ? g_convert(data, length, "UTF-16", name, nullptr, written, nullptr)
                             : g_convert(data, length, name, "UTF-16", nullptr, written, nullptr);
        if (r)
            return r;
    }
    return nullptr;
}

} // namespace

// ----------------------------------------------------------------- locale

const char* PlatformGetLocaleName()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return LocaleNameLocked();
}

int PlatformGetLocaleCodesetKind()
{
    std::lock_guard<std::mutex> guard(g_lock);
    LocaleNameLocked();
    return g_locale.codesetKind;
}

int PlatformGetLanguageIndex()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return LanguageIndexLocked();
}

bool PlatformIsDoubleByteLanguage()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_locale.doubleByte < 0)
        g_locale.doubleByte = IsDoubleByteIndex(LanguageIndexLocked()) ? 1 : 0;
    return g_locale.doubleByte != 0;
}

bool PlatformIsLeadByte(unsigned char byte)
{
    switch (PlatformGetLanguageIndex()) {
    case kLanguageJapanese:
        // Shift-JIS lead bytes, and EUC-JP's for text in that encoding.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ||
               (byte >= 0xA1 && byte <= 0xFE);
    case kLanguageKorean:
    case kLanguageChineseSimplified: return byte >= 0xA1 && byte <= 0xFE;
    case kLanguageChineseTraditional: return byte >= 0xA1 && byte <= 0xF9;
    default: return false;
    }
}

void PlatformResetLocaleCaches()
{
    std::lock_guard<std::mutex> guard(g_lock);
    free(g_locale.name);
    g_locale = LocaleCache();
}

char* PlatformTextCopy(const char* text)
{
    return StrDup(text);
}

char* PlatformLocaleFromUTF8(const char* text, ssize_t length)
{
    if (!text)
        return nullptr;
    return g_locale_from_utf8(text, length, nullptr, nullptr, nullptr);
}

// ------------------------------------------------------- to and from UTF-8

char* ConvertWindows1252ToUTF8(const char* text)
{
    if (!text)
        return NewEmptyString();
    size_t length = strlen(text);
    size_t size;
    if (!SizeFor(length, 3, 1, &size))
        return NewEmptyString();
    char* out = NewBytes(size);
    char* p = out;
    for (size_t i = 0; i < length; ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 && c < 0xA0)
            c = codepage::kWindows1252High[c - 0x80];
        p += EncodeUTF8(c, p);
    }
    *p = 0;
    return out;
}

char* PlatformConvertCodepageToUTF8(const char* text, int encoding)
{
    if (!text || !*text)
        return NewEmptyString();
    size_t length = strlen(text);
    if (IsAscii(text, length))
        return NewCopy(text, length);

    int legacyId;
    switch (encoding) {
    case 3: return ConvertWindows1252ToUTF8(text);
    case 4: legacyId = kShiftJisId; break;
    case 5:
    case 6:
        legacyId = LegacyIdForLanguage(PlatformGetLanguageIndex());
        if (legacyId == 0)
            return ConvertWindows1252ToUTF8(text);
        break;
    default: return NewCopy(text, length);
    }

    // No legacy character needs more than three bytes of UTF-8 per byte.
    size_t size;
    if (!SizeFor(length, 3, 1, &size))
        return NewEmptyString();
    char* out = NewBytes(size);
    char* outPtr = out;
    size_t outLeft = size - 1; // the terminator always fits

    std::lock_guard<std::mutex> guard(g_lock);
    iconv_t* cd = ConverterLocked(kToUTF8, legacyId);
    if (cd) {
        char* in = const_cast<char*>(text);
        size_t inLeft = length;
        while (inLeft > 0) {
            if (iconv(*cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                break;
            if (errno != EILSEQ)
                break; // incomplete character at the end, or (never) no room
            unsigned lead = static_cast<unsigned char>(in[0]);
            unsigned trail = inLeft >= 2 ? static_cast<unsigned char>(in[1]) : 0;
            if (legacyId == kShiftJisId && lead == codepage::kNecRow13Lead &&
                trail >= codepage::kNecRow13FirstTrail && trail <= codepage::kNecRow13LastTrail &&
                codepage::kNecRow13[trail - codepage::kNecRow13FirstTrail] != 0) {
                if (outLeft < 3)
                    break;
                size_t n =
                    EncodeUTF8(codepage::kNecRow13[trail - codepage::kNecRow13FirstTrail], outPtr);
                outPtr += n;
                outLeft -= n;
                in += 2;
                inLeft -= 2;
            } else {
                ++in; // drop the byte the converter cannot read
                --inLeft;
            }
        }
    }
    *outPtr = 0;
    return out;
}

namespace {

// `*whole` tells whether every character made it.
char* ConvertFromUTF8(const char* utf8, bool* whole)
{
    *whole = true;
    if (!utf8 || !*utf8)
        return NewEmptyString();
    size_t length = strlen(utf8);
    if (IsAscii(utf8, length))
        return NewCopy(utf8, length);

    // No character of a legacy code page is longer than twice its UTF-8 form
    // (GB18030's four bytes for a two-byte character are the worst case).
    size_t size;
    if (!SizeFor(length, 2, 1, &size)) {
        *whole = false;
        return NewEmptyString();
    }
    char* out = NewBytes(size);
    char* outPtr = out;
    size_t outLeft = size - 1;

    std::lock_guard<std::mutex> guard(g_lock);
    int language = LanguageIndexLocked();
    iconv_t* cd = ConverterLocked(kFromUTF8, LegacyIdForLanguage(language));
    size_t inLeft = length;
    if (cd) {
        char* in = const_cast<char*>(utf8);
        while (inLeft > 0) {
            if (iconv(*cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                break;
            if (errno != EILSEQ || IsDoubleByteIndex(language) || inLeft < 2)
                break;
            // The controls that ConvertWindows1252ToUTF8 made of Windows-1252's
            // unassigned bytes go back to those bytes.
            unsigned lead = static_cast<unsigned char>(in[0]);
            unsigned trail = static_cast<unsigned char>(in[1]);
            bool unassigned =
                trail == 0x81 || trail == 0x8D || trail == 0x8F || trail == 0x90 || trail == 0x9D;
            if (lead != 0xC2 || !unassigned || outLeft < 1)
                break;
            *outPtr++ = static_cast<char>(trail);
            --outLeft;
            in += 2;
            inLeft -= 2;
        }
        iconv(*cd, nullptr, nullptr, &outPtr, &outLeft);
    }
    *outPtr = 0;
    *whole = inLeft == 0;
    return out;
}

} // namespace

char* PlatformConvertFromUTF8(const char* utf8)
{
    bool whole;
    return ConvertFromUTF8(utf8, &whole);
}

char* PlatformConvertFromUTF8Whole(const char* utf8)
{
    bool whole;
    char* out = ConvertFromUTF8(utf8, &whole);
    if (!whole) {
        vxFree(out);
        return nullptr;
    }
    return out;
}

// ------------------------------------------- legacy code pages and UTF-16

uint16_t* PlatformConvertCodepageToUTF16(const char* text, int* outCount, int legacyId)
{
    if (!text)
        text = "";
    size_t length = strlen(text);
    // One unit per byte at most, a byte-order mark and the terminator.
    size_t units = 0;
    size_t bytes;
    if (!SizeFor(length, 1, 2, &units) || !SizeFor(units, sizeof(uint16_t), 0, &bytes)) {
        // Too long to be allocated anyway: give an empty string.
        length = 0;
        units = 1;
    }
    uint16_t* out = NewUnits(units);
    size_t written = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        iconv_t* cd = ConverterLocked(kToUTF16, legacyId);
        if (!cd) {
            // Without a converter only ASCII is certain.
            for (size_t i = 0; i < length; ++i) {
                if (static_cast<unsigned char>(text[i]) < 0x80)
                    out[written++] = static_cast<unsigned char>(text[i]);
            }
        } else {
            char* in = const_cast<char*>(text);
            size_t inLeft = length;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t outLeft = (units - 1) * sizeof(uint16_t);
            while (inLeft > 0) {
                if (iconv(*cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                    break;
                if (errno != EILSEQ && errno != EINVAL)
                    break;
                ++in; // skip the byte that cannot be read
                --inLeft;
            }
            written = static_cast<size_t>(outPtr - reinterpret_cast<char*>(out)) / sizeof(uint16_t);
        }
    }
    out[written] = 0;
    if (outCount)
        *outCount = written > INT32_MAX ? INT32_MAX : static_cast<int>(written);
    return out;
}

char* PlatformConvertUTF16ToCodepage(const uint16_t* text, int count, int legacyId)
{
    size_t inBytes = 0;
    size_t size = 1;
    if (text && count > 0) {
        // A unit can take four bytes (GB18030), so twice the input's bytes.
        if (!SizeFor(static_cast<size_t>(count), 2, 0, &inBytes) ||
            !SizeFor(inBytes, 2, 1, &size)) {
            return NewEmptyString();
        }
    }
    char* out = NewBytes(size);
    char* outPtr = out;
    if (inBytes > 0) {
        size_t outLeft = size - 1;
        std::lock_guard<std::mutex> guard(g_lock);
        if (iconv_t* cd = ConverterLocked(kFromUTF16, legacyId)) {
            char* in = reinterpret_cast<char*>(const_cast<uint16_t*>(text));
            size_t inLeft = inBytes;
            // One call: it stops at the first character the code page lacks.
            if (iconv(*cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                iconv(*cd, nullptr, nullptr, &outPtr, &outLeft);
        }
    }
    *outPtr = 0;
    return out;
}

// ----------------------------------------- Windows code pages and UTF-16

const char* PlatformWindowsCodepageName(int codepage)
{
    size_t lo = 0;
    size_t hi = codepage::kWindowsCodePageCount;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const codepage::WindowsCodePage& e = codepage::kWindowsCodePages[mid];
        if (e.codepage == codepage)
            return e.name;
        if (e.codepage < codepage)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

int PlatformCodepageForCharsetName(const char* name)
{
    if (!name)
        return 0;
    for (size_t i = 0; i < codepage::kCharsetAliasCount; ++i) {
        if (strncasecmp(codepage::kCharsetAliases[i].name, name, 30) == 0)
            return codepage::kCharsetAliases[i].codepage;
    }
    return 0;
}

int PlatformGetSystemCodepage()
{
    const char* codeset = nl_langinfo(CODESET);
    int codepage = codeset && *codeset ? PlatformCodepageForCharsetName(codeset) : 0;
    return codepage ? codepage : 65001;
}

uint16_t* PlatformConvertWindowsCodepageToUTF16(const char* bytes, int codepage)
{
    if (!bytes)
        return nullptr;
    const char* name = ConverterNameFor(codepage);
    if (!name)
        return nullptr;

    if (codepage == 1200) {
        size_t n = UnalignedUnitCount(bytes);
        uint16_t* out = NewUnits(n + 1);
        memcpy(out, bytes, n * sizeof(uint16_t));
        out[n] = 0;
        return out;
    }

    size_t length = codepage == 1201 ? UnalignedUnitCount(bytes) * 2 : strlen(bytes);
    if (length == 0 || length > static_cast<size_t>(G_MAXSSIZE)) {
        uint16_t* out = NewUnits(1);
        out[0] = 0;
        return out;
    }
    gsize written = 0;
    gchar* converted =
        ConvertWithFallbacks(bytes, static_cast<gssize>(length), codepage, true, &written);
    if (!converted)
        return nullptr;
    size_t units = written / sizeof(uint16_t);
    size_t first = units > 0 && UnalignedUnitAt(converted, 0) == 0xFEFF ? 1 : 0;
    uint16_t* out = NewUnits(units - first + 1);
    memcpy(out, converted + first * sizeof(uint16_t), (units - first) * sizeof(uint16_t));
    out[units - first] = 0;
    g_free(converted);
    return out;
}

char* PlatformConvertUTF16ToWindowsCodepage(const uint16_t* text, int codepage)
{
    if (!text)
        return nullptr;
    const char* name = ConverterNameFor(codepage);
    if (!name)
        return nullptr;

    size_t n = UnalignedUnitCount(text);
    if (n == 0) {
        char* out = NewBytes(2);
        out[0] = out[1] = 0;
        return out;
    }
    size_t withTerminator;
    if (!SizeFor(n, 1, 1, &withTerminator) ||
        !SizeFor(withTerminator, sizeof(uint16_t), 0, &withTerminator) ||
        withTerminator > static_cast<size_t>(G_MAXSSIZE)) {
        return nullptr;
    }
    if (codepage == 1200) {
        char* out = NewBytes(withTerminator);
        memcpy(out, text, withTerminator);
        return out;
    }

    // A byte-order mark in front tells the converter the units' order.
    uint16_t* marked = static_cast<uint16_t*>(g_malloc(withTerminator));
    marked[0] = 0xFEFF;
    memcpy(marked + 1, text, n * sizeof(uint16_t));
    gsize written = 0;
    gchar* converted = ConvertWithFallbacks(reinterpret_cast<const char*>(marked),
                                            static_cast<gssize>(withTerminator), codepage, false,
                                            &written);
    g_free(marked);
    if (!converted)
        return nullptr;
    size_t size;
    if (!SizeFor(written, 1, 2, &size)) {
        g_free(converted);
        return nullptr;
    }
    char* out = NewBytes(size);
    memcpy(out, converted, written);
    out[written] = out[written + 1] = 0;
    g_free(converted);
    return out;
}
