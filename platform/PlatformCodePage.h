#pragma once

// Character-set conversion of the Linux build. Every returned string is new
// and is freed with vxFree.

// Legacy text in `encoding` (3 Windows-1252, 4 Shift-JIS, 5 and 6 the user's
// language's code page) to UTF-8.
char* PlatformConvertCodepageToUTF8(const char* text, int encoding);

// UTF-8 to the locale's legacy code page (native file paths, log output).
char* PlatformConvertFromUTF8(const char* utf8);
