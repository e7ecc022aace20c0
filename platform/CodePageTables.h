#pragma once

// The fixed tables of the code-page layer: Windows code pages and the names
// the converter knows them by, charset names and the code pages they mean,
// and the byte-to-character tables kept in code because the system's
// converters disagree about them.

#include <cstddef>
#include <cstdint>

namespace codepage {

struct WindowsCodePage {
    int codepage;
    const char* name; // as handed to the converter
};

// Sorted by code page, for binary search.
extern const WindowsCodePage kWindowsCodePages[];
extern const size_t kWindowsCodePageCount;

// The names the C library's converter knows for the code pages whose name
// above it does not (checked against glibc's iconv), tried second.
extern const WindowsCodePage kSystemConverterNames[];
extern const size_t kSystemConverterNameCount;

struct CharsetAlias {
    const char* name;
    int codepage;
};

// Searched in order; the first name that matches wins.
extern const CharsetAlias kCharsetAliases[];
extern const size_t kCharsetAliasCount;

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same
// value so that text survives a round trip through UTF-8.
extern const uint16_t kWindows1252High[32];

// The NEC special characters of Windows' Shift-JIS (lead byte 0x87, trail
// bytes 0x40 to 0x9C: circled numbers, Roman numerals, unit and era
// symbols), which plain Shift-JIS converters reject. 0 where the trail byte
// has no character.
constexpr unsigned kNecRow13Lead = 0x87;
constexpr unsigned kNecRow13FirstTrail = 0x40;
constexpr unsigned kNecRow13LastTrail = 0x9C;
extern const uint16_t kNecRow13[kNecRow13LastTrail - kNecRow13FirstTrail + 1];

} // namespace codepage
