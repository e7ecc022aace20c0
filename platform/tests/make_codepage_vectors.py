#!/usr/bin/env python3
"""Writes the expected results of the code-page tests as a C++ header.

The expectations come from Python's own codecs, an implementation independent
of the C library's iconv that the player converts with, so a wrong converter
name, table entry or repair shows up as a difference. The samples avoid the
few characters on which the two disagree by design (backslash and yen in
Shift-JIS, for instance).

Usage: make_codepage_vectors.py OUTPUT.h
"""
import sys


def c_bytes(data):
    return '"' + ''.join('\\x%02X' % b for b in data) + '"'


def c_units(text):
    data = text.encode('utf-16-le')
    units = [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]
    return '{' + ', '.join('0x%04X' % u for u in units + [0]) + '}'


def windows_1252(data):
    # The five bytes the code page leaves unassigned keep their value as C1
    # controls.
    return ''.join(bytes([b]).decode('cp1252') if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
                   else chr(b) for b in data)


def cp932_has(pair):
    try:
        pair.decode('cp932')
        return True
    except UnicodeDecodeError:
        return False


# Every character of row 13, lead byte 0x87, trail bytes 0x40 to 0x9C.
NEC_ROW_13 = b''.join(bytes([0x87, t]) for t in range(0x40, 0x9D) if cp932_has(bytes([0x87, t])))

# (locale, codec, sample, round trips back through PlatformConvertFromUTF8)
LANGUAGE_SAMPLES = [
    ('ja_JP.UTF-8', 'shift_jis', '日本語のテキスト、カタカナ ' + 'ｱｲｳｴｵ' * 20, True),
    ('ko_KR.UTF-8', 'euc_kr', '한국어 텍스트입니다', True),
    ('zh_TW.UTF-8', 'big5', '繁體中文的測試', True),
    ('zh_CN.UTF-8', 'gb18030', '简体中文 ¥€ \u0080\u00a9 \U00020000', True),
    ('cs_CZ.UTF-8', 'cp1250', 'Příliš žluťoučký kůň úpěl ďábelské ódy', True),
    ('pl_PL.UTF-8', 'cp1250', 'Zażółć gęślą jaźń', True),
    ('ru_RU.UTF-8', 'cp1251', 'Съешь же ещё этих мягких французских булок', True),
    ('tr_TR.UTF-8', 'cp1254', 'Çağrı İğdır şöyle', True),
    ('de_DE.UTF-8', 'cp1252', 'Größe: 5 € – „Zitat“', True),
]

# (Windows code page, codec, sample)
WINDOWS_SAMPLES = [
    (1252, 'cp1252', 'Größe € œ'),
    (932, 'cp932', '日本語①Ⅱ㍻'),
    (936, 'gb2312', '简体中文'),
    (949, 'cp949', '한국어 똠방각하'),
    (950, 'big5', '繁體中文'),
    (1251, 'cp1251', 'Привет'),
    (20866, 'koi8_r', 'Привет'),
    (28595, 'iso8859_5', 'Привет'),
    (37, 'cp037', 'Hello, EBCDIC!'),
    (437, 'cp437', 'Box ╔═╗ ░'),
    (51949, 'euc_kr', '한국어'),
    (51936, 'gb2312', '简体'),
    (54936, 'gb18030', '中文 \U00020000'),
    (65001, 'utf-8', 'UTF-8 ✓ \U0001F600'),
    (1201, 'utf-16-be', 'Big ☃'),
]


def main():
    out = ['// Made by make_codepage_vectors.py from Python\'s codecs; do not edit.',
           '#pragma once', '#include <cstdint>', '']

    data = bytes(range(1, 256))
    out.append('static const char kAllWindows1252Bytes[] = %s;' % c_bytes(data))
    out.append('static const char kAllWindows1252AsUTF8[] = %s;'
               % c_bytes(windows_1252(data).encode('utf-8')))
    out.append('static const char kNecRow13Bytes[] = %s;' % c_bytes(NEC_ROW_13))
    out.append('static const char kNecRow13AsUTF8[] = %s;'
               % c_bytes(NEC_ROW_13.decode('cp932').encode('utf-8')))
    out.append('')

    out.append('struct LanguageSample { const char* locale; const char* legacy; '
               'const char* utf8; bool roundTrips; };')
    out.append('static const LanguageSample kLanguageSamples[] = {')
    for loc, codec, text, round_trips in LANGUAGE_SAMPLES:
        out.append('    {"%s", %s, %s, %s},' % (loc, c_bytes(text.encode(codec)),
                                                c_bytes(text.encode('utf-8')),
                                                'true' if round_trips else 'false'))
    out.append('};')
    out.append('')

    # UTF-16 to GB18030, where one unit can take four bytes.
    gb = '¥\u0080€\U00020000¥'
    out.append('static const uint16_t kGb18030Units[] = %s;' % c_units(gb))
    out.append('static const char kGb18030Bytes[] = %s;' % c_bytes(gb.encode('gb18030')))
    out.append('')

    out.append('struct WindowsSample { int codepage; const char* bytes; unsigned byteCount; '
               'const uint16_t* units; };')
    for i, (cp, codec, text) in enumerate(WINDOWS_SAMPLES):
        out.append('static const uint16_t kWindowsUnits%d[] = %s;' % (i, c_units(text)))
    out.append('static const WindowsSample kWindowsSamples[] = {')
    for i, (cp, codec, text) in enumerate(WINDOWS_SAMPLES):
        # Terminated by a zero unit for the 16-bit code pages.
        data = text.encode(codec)
        out.append('    {%d, %s "\\x00", %d, kWindowsUnits%d},' % (cp, c_bytes(data), len(data), i))
    out.append('};')

    with open(sys.argv[1], 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
