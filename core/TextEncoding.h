#pragma once

// Conversions between the player's three text forms: UTF-8, the system code
// page of the user's locale (SWF 5 and earlier content), and NUL-terminated
// 16-bit UTF-16 text (the classic interpreter, text fields, the XML
// tokenizer). Plain functions without state; every string returned is new
// and is freed with vxFree. The legacy code-page conversions themselves, and
// ConvertToUTF8 by encoding type, are the platform's (TextConversion.h).
//
// Ill-formed UTF-8 never stops a conversion: each maximal ill-formed subpart
// (overlong forms, encoded surrogates, values above U+10FFFF, broken
// continuations) becomes U+FFFD, so no ill-formed sequence can decode to a
// character such as '/' or '<'. A byte 0x80-0xBF where a character starts
// stands for itself (its value as a unit).

#include "platform/TextConversion.h"

#include <cstddef>
#include <cstdint>

class StringHashTable;

// Encoding types: what DetectTextEncoding answers and ConvertToUTF8 takes.
enum TextEncodingType {
    kEncodingUTF8 = 0,
    kEncodingUTF16BE = 1,
    kEncodingUTF16LE = 2,
    kEncodingWestern = 3,
    kEncodingShiftJIS = 4,
    kEncodingLocale = 5,
    kEncodingDefault = 6, // the locale's code page, for text without a byte-order mark
};

// --- UTF-8 sequences --------------------------------------------------------

// True for bytes that do not continue a sequence (below 0x80, or 0xC0 up).
bool IsUTF8CharStart(uint8_t byte);
// The first byte of the n-th character before pos; pos for n = 0; null when
// that would lie before start.
const char* UTF8BackUp(const char* pos, int n, const char* start);
// Encodes one unit, joined with next when the two form a surrogate pair (the
// result 4 then tells the caller to skip next). 0, nothing written, when the
// bytes do not fit before destEnd.
int EncodeUTF8Unit(uint16_t unit, uint16_t next, char* dest, const char* destEnd);
// Decodes the sequence at text into one unit (*second 0) or a surrogate
// pair; returns the bytes consumed. A sequence cut by end gives 0 and U+FFFD
// (0 when the byte at text is 0).
int DecodeUTF8Char(const char* text, const char* end, uint16_t* first, uint16_t* second);
// No byte with its top bit set; null counts as ASCII.
bool IsAscii(const char* text);
bool IsUTF16CodePage(int codePage);
// By the byte-order mark among the first length bytes: FE FF -> UTF-16BE,
// FF FE -> UTF-16LE, EF BB BF -> UTF-8, anything else kEncodingDefault.
int DetectTextEncoding(const uint8_t* bytes, size_t length);

// --- conversions ------------------------------------------------------------

// Without dest: the bytes needed, counting each unit alone (1, 2 or 3
// bytes; a surrogate pair counts 6 where 4 are written). With dest: the
// bytes written, no terminator; 0 (and dest[0] = 0) when a sequence does not
// fit. 0 for null or empty input.
size_t UTF16ToUTF8(const uint16_t* units, size_t count, char* dest, size_t destSize);
// Without dest: the units needed, or 0 when the last sequence is cut by the
// end. With dest: the units written, no terminator; a sequence cut by the
// end ends the text with a 0 unit and answers the units including it; 0
// (and dest[0] = 0) when the units do not fit.
size_t UTF8ToUTF16(const char* bytes, size_t count, uint16_t* dest, size_t capacity);
// New 16-bit text of NUL-terminated UTF-8; null when allocation fails or
// nothing of a non-empty text converts.
uint16_t* CreateUTF16FromUTF8(const char* text);
// New UTF-8 of 16-bit text; swap for big-endian input. "" for null or empty.
char* CreateUTF8FromUTF16(const uint16_t* units, bool swap);
// SWF 6 and later: ConvertToUTF8 by type; older content: a copy. Null stays
// null.
char* ConvertToUTF8ForVersion(const char* text, int swfVersion, int type, int flag);
// Text with high bytes from SWF 6+ content with flag set converts from the
// locale's code page; everything else is copied; null gives "".
char* ConvertToUTF8IfNeeded(const char* text, int swfVersion, bool flag);
// Below SWF 6 the locale's code page to UTF-8; otherwise a copy. Null stays
// null.
char* ConvertLegacyToUTF8(const char* text, int swfVersion, int flag);
// A copy with its terminator; for code page 1201 each unit byte-swapped.
uint16_t* CopyUTF16(const uint16_t* units, int codePage);

// --- 16-bit strings (WideStrLen is the platform's) ---------------------------
// Comparisons give the difference of the first differing units, 0 if equal.

int WideStrCmp(const uint16_t* a, const uint16_t* b);
int WideStrNCmp(const uint16_t* a, const uint16_t* b, size_t n);
uint16_t* WideStrCpy(uint16_t* dest, const uint16_t* src);
uint16_t* WideStrNCpy(uint16_t* dest, const uint16_t* src, size_t n);
uint16_t* WideStrCat(uint16_t* dest, const uint16_t* src);
// The first string for an empty pattern; null when absent.
const uint16_t* WideStrStr(const uint16_t* text, const uint16_t* pattern);
// In place, by the script VM's case mapping.
void WideStrToLower(uint16_t* text);
void WideStrToUpper(uint16_t* text);
int WideStrNCaseCmp(const uint16_t* a, const uint16_t* b, size_t n);

// --- character-set names ------------------------------------------------------

struct CharsetName {
    uint16_t codePage;
    const char* name;
};
extern const CharsetName kCharsetNames[];
extern const size_t kCharsetNameCount;

// Names of character sets to code page numbers, case-insensitive. Built once
// per process into the holder the process context keeps.
class CharsetTable {
public:
    static void Build(CharsetTable*& holder);
    // -1 when there is no table or the name is unknown.
    static int Lookup(const CharsetTable* holder, const char* name);
    static void Destroy(CharsetTable*& holder);

    StringHashTable* m_names;
};
