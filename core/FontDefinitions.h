#pragma once

// Embedded fonts of DefineFont, DefineFont2 and DefineFont3. The glyph
// outlines stay in the movie data; the handlers check the offset table that
// text drawing will index, and build the few tables that are cheaper to
// build once: glyph bounds and kerning pairs (fonts with layout) and
// alignment zones (DefineFontAlignZones). The accessors below are the only
// way to reach a glyph: they bound every index, offset and code by the
// font's kept data, so corrupt fonts answer false instead of reading
// elsewhere.

#include "core/Geometry.h"
#include "core/LoaderContainers.h"

#include <cstdint>

class ScriptPlayer;
class SwfStream;
struct CharacterDef;

// Flags byte of DefineFont2/3.
enum FontFlags : uint8_t {
    kFontBold = 0x01,
    kFontItalic = 0x02,
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontAnsi = 0x10,
    kFontSmallText = 0x20,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

// The two zone words and the mask (bit 0 x, bit 1 y) of one character.
struct FontZone {
    uint32_t first;
    uint32_t second;
    uint8_t mask;
};

struct FontTables {
    SRECT* glyphBounds = nullptr; // boundsCount rectangles in font units
    int32_t boundsCount = 0;
    SortedIntMap kerning;         // first code << 16 | second code -> adjustment
    SortedIntMap zoneIndex;       // character code -> index + 1 into zones
    FontZone* zones = nullptr;
    int32_t zoneCount = 0;

    FontTables() = default;
    ~FontTables();
    FontTables(const FontTables&) = delete;
    FontTables& operator=(const FontTables&) = delete;
    void FreeZones();
};

// DefineFont2/3, after the glyph count: s stands at the offset table.
// Checks the table against the tag and the received data and reads the
// layout's bounds and kerning. False when the font is unusable (the
// stream's error flag and the player's script abort are then set, or the
// corrupt-data abort was raised).
bool ReadFontTables(ScriptPlayer* movie, CharacterDef* font, SwfStream& s);
// DefineFontAlignZones.
void ReadFontAlignZones(ScriptPlayer* movie, SwfStream& s);

// The number of glyphs a font's offset table holds: DefineFont2/3's count,
// and for DefineFont (whose count field stays 0) the table's own size.
int32_t FontGlyphCount(const CharacterDef* font);
// A glyph's shape records as an offset into the movie data and a length;
// false for an index at or past the glyph count or offsets outside the
// font's data (corrupt).
bool FontGlyphShape(const CharacterDef* font, int32_t index, int32_t* offset, int32_t* length);
// The character code of a glyph (DefineFont2/3's code table, DefineFont's
// from its DefineFontInfo); false when there is none or it lies outside the
// font's data.
bool FontGlyphCode(const CharacterDef* font, int32_t index, uint16_t* code);
// The layout's advance of a glyph in font units; false without layout.
bool FontGlyphAdvance(const CharacterDef* font, int32_t index, int16_t* advance);
// The kerning adjustment of a pair of codes in font units (0 for none).
int32_t FontKerning(const CharacterDef* font, uint16_t first, uint16_t second);
// The alignment zone of a code, or null.
const FontZone* FontZoneOf(const CharacterDef* font, uint16_t code);
