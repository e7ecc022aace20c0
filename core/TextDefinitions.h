#pragma once

// The records of a static text (DefineText, DefineText2), which its
// definition keeps undecoded: the text matrix, the glyph-index and advance
// bit counts, then records of a style change and its glyphs. Drawing,
// hit testing and the text snapshot read them through this reader, which
// never reads past the definition's data: a bit count above 32, a record or
// a glyph entry cut by the tag end answer "corrupt" (the caller raises the
// corrupt-data abort).

#include "core/Geometry.h"
#include "core/SwfStream.h"

#include <cstdint>

struct CharacterDef;

// Flags byte of a text record (0 ends the text).
enum TextRecordFlags : uint8_t {
    kTextHasXOffset = 0x01,
    kTextHasYOffset = 0x02,
    kTextHasColor = 0x04,
    kTextHasFont = 0x08,
};

struct TextRecord {
    uint8_t flags;
    uint16_t fontId;    // with kTextHasFont
    uint16_t height;    // twips, with kTextHasFont
    uint32_t color;     // 0xAARRGGBB (alpha 255 in DefineText), with kTextHasColor
    int16_t xOffset;    // twips, with kTextHasXOffset
    int16_t yOffset;    // twips, with kTextHasYOffset
    uint8_t glyphCount;
};

struct TextGlyph {
    uint32_t index;  // into the record's font; draw only below FontGlyphCount
    int32_t advance; // twips
};

class StaticTextReader {
public:
    enum { kCorrupt = -1, kEnd = 0, kRead = 1 };
    static constexpr int kMaxFieldBits = 32;

    // Opens a static text's kept data and reads its matrix and bit counts;
    // false when it is not a static text or they are corrupt.
    bool Open(const CharacterDef* text);
    // The next record's style and glyph count: kRead, kEnd or kCorrupt.
    // The glyphs of the previous record need not have been read.
    int NextRecord(TextRecord* record);
    // The next glyph of the current record: kRead, kEnd (the record's
    // glyphs are done) or kCorrupt.
    int NextGlyph(TextGlyph* glyph);

    MATRIX matrix;
    int glyphBits = 0;
    int advanceBits = 0;

private:
    bool SkipGlyphs();

    SwfStream m_stream;
    bool m_withAlpha = false;
    int32_t m_glyphsLeft = 0;
};
