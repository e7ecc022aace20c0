#pragma once

// Character-set conversion of the Linux build. Every returned string is new
// and is freed with vxFree, unless its comment says otherwise.
//
// Two numberings of code pages meet here: the player's own legacy ids (5
// Shift-JIS, 6 EUC-KR, 7 Big5, 8 GB18030, 12 Windows-1250, 13 Windows-1251,
// 15 Windows-1254, anything else Windows-1252), which follow the user's
// language, and Windows code-page numbers (1252, 932, 65001 ...), which the
// script API's multi-byte reads and writes name.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// The user-interface languages of the player, as `PlatformGetLanguageIndex`
// answers them.
enum PlatformLanguage : int {
    kLanguageEnglish = 0,
    kLanguageGerman = 1,
    kLanguageFrench = 2,
    kLanguageItalian = 3,
    kLanguageSpanish = 4,
    kLanguageJapanese = 5,
    kLanguageKorean = 6,
    kLanguageChineseTraditional = 7, // "zh-TW"
    kLanguageChineseSimplified = 8,  // "zh-CN"
    kLanguageCzech = 9,
    kLanguageDutch = 10,
    kLanguagePolish = 11,
    kLanguagePortuguese = 12,
    kLanguageRussian = 13,
    kLanguageSwedish = 14,
    kLanguageTurkish = 15,
    kLanguageUndetermined = 16,
};

// ---------------------------------------------------------------- locale

// The language part of the user's message locale ("de", "ja", "zh-TW", "C"),
// from LC_ALL, LC_MESSAGES or LANG when the process's own message locale is
// "C". Cached for the process; the caller must not free it.
const char* PlatformGetLocaleName();

// The locale's codeset suffix as a small number: 1 UTF-8 or GB18030, 2 SJIS,
// 3 UJIS, 4 EUC-JP, 5 EUC-TW, 6 EUC-KR, 7 GBK, 9 ISO-8859-15, 10 KOI8-R,
// 11 TCVN; 0 when the suffix is missing or another one.
int PlatformGetLocaleCodesetKind();

// One of PlatformLanguage (never kLanguageUndetermined); cached.
int PlatformGetLanguageIndex();

// Whether the language is Japanese, Korean or Chinese; cached.
bool PlatformIsDoubleByteLanguage();

// Whether `byte` starts a double-byte character in the language's code page.
bool PlatformIsLeadByte(unsigned char byte);

// Forgets the locale name, the codeset kind, the language and the converter
// that follows the language, so that the next call reads the environment
// again. The process context calls it at shut-down; tests call it after
// changing the environment. Not to be called while other threads convert.
void PlatformResetLocaleCaches();

// A new copy of `text` (null for null).
char* PlatformTextCopy(const char* text);

// `text` (`length` bytes, or up to its terminator when -1) in the encoding of
// the C library's locale, from the desktop library; null for null text or a
// failed conversion. Freed with g_free, not vxFree.
char* PlatformLocaleFromUTF8(const char* text, ssize_t length);

// ------------------------------------------------------- to and from UTF-8

// Legacy text in `encoding` (3 Windows-1252, 4 Shift-JIS, 5 and 6 the user's
// language's code page; anything else is copied) to UTF-8. Never null:
// unconvertible bytes are dropped, an unavailable converter gives "".
char* PlatformConvertCodepageToUTF8(const char* text, int encoding);

// Windows-1252 to UTF-8 by table; the five bytes Windows-1252 leaves
// unassigned become the C1 control code points of the same value, so that
// `PlatformConvertFromUTF8` can give them back.
char* ConvertWindows1252ToUTF8(const char* text);

// UTF-8 to the locale's legacy code page (native file paths, log output).
// Never null; the conversion ends at the first character the code page
// cannot hold.
char* PlatformConvertFromUTF8(const char* utf8);
// The same, but null unless every character converts: a file path must never
// be shortened into another file's name.
char* PlatformConvertFromUTF8Whole(const char* utf8);

// ------------------------------------------- legacy code pages and UTF-16

// `text` in the code page of legacy id `legacyId` to machine-order UTF-16,
// zero-terminated. `*outCount` (when not null) receives the number of units
// written, a leading byte-order mark included when the converter writes one.
// Undecodable bytes are skipped. Never null.
uint16_t* PlatformConvertCodepageToUTF16(const char* text, int* outCount, int legacyId);

// `count` units of machine-order UTF-16 to the code page of `legacyId`,
// zero-terminated. Stops at the first character the code page cannot hold;
// "" when the converter is unavailable. Never null.
char* PlatformConvertUTF16ToCodepage(const uint16_t* text, int count, int legacyId);

// ----------------------------------------- Windows code pages and UTF-16

// The Windows code page that matches the C library's codeset (20127 in the
// "C" locale); 65001 when none does.
int PlatformGetSystemCodepage();

// The name handed to the converter for a Windows code page, or null when the
// code page is not one the player knows.
const char* PlatformWindowsCodepageName(int codepage);

// The Windows code page of a charset name (case-insensitive), or 0 when the
// name is unknown.
int PlatformCodepageForCharsetName(const char* name);

// Zero-terminated `bytes` in Windows code page `codepage` (1200 and 1201:
// zero-terminated 16-bit units, machine order and big-endian) to a new
// zero-terminated machine-order UTF-16 string. An unknown code page converts
// as the system's. Null for null input, an unknown system code page, or when
// neither the code page, the system's nor UTF-8 can decode the bytes.
uint16_t* PlatformConvertWindowsCodepageToUTF16(const char* bytes, int codepage);

// Zero-terminated machine-order UTF-16 to a new byte string in `codepage`,
// followed by two zero bytes (so that 16-bit results are terminated too).
// Null under the same conditions as the reverse conversion.
char* PlatformConvertUTF16ToWindowsCodepage(const uint16_t* text, int codepage);
