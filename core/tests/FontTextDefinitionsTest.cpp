// Fonts and static text: the scene movies' DejaVu Sans outlines (read with
// fontTools by the scene writer) and their text records decode to what the
// scene describes; layout tables, alignment zones and corrupt fonts and
// texts, which no available tool writes, come from the bit writer.

#include "core/tests/MovieListing.h"

#include "core/FontDefinitions.h"
#include "core/Matrix.h"
#include "core/ShapeParser.h"
#include "core/TextDefinitions.h"
#include "core/tests/Fixtures.h"
#include "core/tests/MoviePlayerTest.h"

#include "TextExpectations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace coreTest;
using namespace movieListing;

namespace {

std::vector<uint8_t> ReadSceneMovie(const std::string& name)
{
    return ReadWholeFile(std::string(VIREO_SCENE_DIR) + "/static-text/" + name);
}

// A glyph's records read to their end record: true when they end cleanly.
bool GlyphParses(ScriptPlayer* m, int32_t offset, int32_t length)
{
    MATRIX identity;
    MatrixIdentity(identity, false);
    ShapeParser parser(m->MovieData(), offset, offset + length, identity);
    parser.stream.InitBits();
    parser.fillCount = 1;
    parser.numFillBits = int(parser.stream.GetBits(4));
    parser.numLineBits = int(parser.stream.GetBits(4));
    for (int i = 0; i < 100000 && !parser.Failed(); i++) {
        SCurve curve;
        if (parser.NextRecord(curve) == ShapeParser::kEnd)
            return !parser.Failed();
    }
    return false;
}

class FontTextTest : public MoviePlayerTest {
protected:
    const CharacterDef* FirstOfType(ScriptPlayer* m, int32_t type)
    {
        const CharacterDef* found = nullptr;
        m->ForEachCharacter([&](CharacterDef* c) {
            if (c->m_type == type && !found)
                found = c;
        });
        return found;
    }
};

TEST_F(FontTextTest, SceneTextDecodesToItsDescription)
{
    for (int version : kTextSceneVersions) {
        for (const char* suffix : {".swf", "c.swf"}) {
            const std::string name = "static-text-v" + std::to_string(version) + suffix;
            SCOPED_TRACE(name);
            const std::vector<uint8_t> file = ReadSceneMovie(name);
            ASSERT_FALSE(file.empty());
            ScriptPlayer* m = LoadAndWalk(file);
            EXPECT_FALSE(player->m_abortScript);
            const CharacterDef* font = m->LookupFont(kTextFontName, 0, false, false);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->m_tagCode, version >= 8 ? stagDefineFont3 : stagDefineFont2);
            EXPECT_EQ(font->m_payload.font.language, 1);
            EXPECT_EQ(font->m_payload.font.headerLength, int32_t(strlen(kTextFontName)) + 3);
            // Every glyph of the font reads to its end record.
            const int32_t glyphs = FontGlyphCount(font);
            EXPECT_GT(glyphs, 0);
            for (int32_t i = 0; i < glyphs; i++) {
                int32_t offset = 0, length = 0;
                ASSERT_TRUE(FontGlyphShape(font, i, &offset, &length)) << i;
                EXPECT_TRUE(GlyphParses(m, offset, length)) << i;
            }
            int32_t offset, length;
            EXPECT_FALSE(FontGlyphShape(font, glyphs, &offset, &length));

            StaticTextReader reader;
            ASSERT_TRUE(reader.Open(FirstOfType(m, kCharText)));
            EXPECT_TRUE(MatrixIsIdentity(reader.matrix));
            for (const TextRunExpectation& run : kTextRuns) {
                TextRecord record;
                ASSERT_EQ(reader.NextRecord(&record), StaticTextReader::kRead);
                EXPECT_EQ(record.fontId, font->m_id);
                EXPECT_EQ(record.color, run.color);
                EXPECT_EQ(record.xOffset, run.x);
                EXPECT_EQ(record.yOffset, run.y);
                EXPECT_EQ(record.height, run.height);
                ASSERT_EQ(record.glyphCount, strlen(run.characters));
                for (size_t i = 0; i < strlen(run.characters); i++) {
                    TextGlyph glyph;
                    ASSERT_EQ(reader.NextGlyph(&glyph), StaticTextReader::kRead);
                    uint16_t code = 0;
                    ASSERT_TRUE(FontGlyphCode(font, int32_t(glyph.index), &code));
                    EXPECT_EQ(code, uint8_t(run.characters[i])) << run.characters << " " << i;
                    EXPECT_EQ(glyph.advance, run.advances[i]) << run.characters << " " << i;
                }
                TextGlyph extra;
                EXPECT_EQ(reader.NextGlyph(&extra), StaticTextReader::kEnd);
            }
            TextRecord end;
            EXPECT_EQ(reader.NextRecord(&end), StaticTextReader::kEnd);
        }
    }
}

// DefineFont2 with layout: two glyphs (codes 'A' and 'V'), advances, bounds
// and one kerning pair.
void Font2WithLayout(SwfWriter& w, uint16_t id, uint16_t kerningPairs)
{
    w.BeginTag(stagDefineFont2, true);
    w.PutU16(id);
    w.PutByte(kFontHasLayout);
    w.PutByte(1);
    w.PutByte(2);
    w.PutBytes(reinterpret_cast<const uint8_t*>("AV"), 2);
    w.PutU16(2);
    // Offsets from the table: 3 entries of 2 bytes, two glyphs of 2 bytes
    // (one fill bit, no line bits, then an end record).
    w.PutU16(6);
    w.PutU16(8);
    w.PutU16(10);
    w.PutByte(0x10);
    w.PutByte(0x00);
    w.PutByte(0x10);
    w.PutByte(0x00);
    w.PutByte('A');
    w.PutByte('V');
    w.PutU16(900); // ascent, descent, leading
    w.PutU16(200);
    w.PutU16(0);
    w.PutU16(600); // advances
    w.PutU16(0xFFF6);
    w.WriteRect(0, 500, -700, 0);
    w.WriteRect(10, 600, -700, 0);
    w.PutU16(kerningPairs);
    for (uint16_t i = 0; i < kerningPairs; i++) {
        w.PutByte('V' - i);
        w.PutByte('A');
        w.PutU16(static_cast<uint32_t>(-80 - i) & 0xFFFF);
    }
    w.EndTag();
}

TEST_F(FontTextTest, LayoutTablesAndAlignZones)
{
    const std::vector<uint8_t> file = Movie(8, [](SwfWriter& w) {
        Font2WithLayout(w, 1, 2);
        // Zones: hint 2 (thick); 'A' with two zones, 'V' with one.
        w.BeginTag(stagDefineFontAlignZones, false);
        w.PutU16(1);
        w.PutByte(0x80);
        w.PutByte(2);
        w.PutU32(0x11112222);
        w.PutU32(0x33334444);
        w.PutByte(3);
        w.PutByte(1);
        w.PutU32(0x55556666);
        w.PutByte(1);
        w.EndTag();
        // A DefineFont font never gets zones.
        w.BeginTag(stagDefineFont, false);
        w.PutU16(2);
        w.PutU16(4); // two glyphs
        w.PutU16(5);
        w.PutByte(0x10);
        w.PutByte(0x00);
        w.EndTag();
        w.BeginTag(stagDefineFontInfo, false); // wide codes
        w.PutU16(2);
        w.PutByte(3);
        w.PutBytes(reinterpret_cast<const uint8_t*>("Old"), 3);
        w.PutByte(0x01);
        w.PutU16(0x3042);
        w.PutU16(0x3044);
        w.EndTag();
        w.BeginTag(stagDefineFontAlignZones, false);
        w.PutU16(2);
        w.PutByte(0x40);
        w.PutByte(0);
        w.PutByte(0);
        w.EndTag();
        ShowFrame(w);
    });
    ScriptPlayer* m = LoadAndWalk(file);
    EXPECT_FALSE(player->m_abortScript);
    const CharacterDef* font = m->FindCharacter(1);
    ASSERT_NE(font, nullptr);
    const FontTables* tables = font->m_payload.font.tables;
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->boundsCount, 2);
    EXPECT_EQ(tables->glyphBounds[1].xmin, 10);
    EXPECT_EQ(tables->glyphBounds[1].ymin, -700);
    EXPECT_EQ(FontKerning(font, 'V', 'A'), -80);
    EXPECT_EQ(FontKerning(font, 'U', 'A'), -81);
    EXPECT_EQ(FontKerning(font, 'A', 'V'), 0);
    int16_t advance = 0;
    ASSERT_TRUE(FontGlyphAdvance(font, 1, &advance));
    EXPECT_EQ(advance, -10);
    EXPECT_EQ(font->m_payload.font.zoneHint, 2);
    const FontZone* a = FontZoneOf(font, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->first, 0x11112222u);
    EXPECT_EQ(a->second, 0x33334444u);
    EXPECT_EQ(a->mask, 3);
    const FontZone* v = FontZoneOf(font, 'V');
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->first, 0u); // one zone keeps no zone words
    EXPECT_EQ(v->mask, 1);

    // DefineFont: the glyph count comes from its offset table.
    const CharacterDef* old = m->FindCharacter(2);
    EXPECT_EQ(old->m_payload.font.glyphCount, 0);
    EXPECT_EQ(FontGlyphCount(old), 2);
    EXPECT_EQ(old->m_payload.font.tables, nullptr);
    EXPECT_EQ(old->m_payload.font.zoneHint, 1);
    int32_t offset, length;
    ASSERT_TRUE(FontGlyphShape(old, 1, &offset, &length));
    EXPECT_EQ(length, 1);
    EXPECT_FALSE(FontGlyphShape(old, 2, &offset, &length));
    uint16_t code = 0;
    ASSERT_TRUE(FontGlyphCode(old, 1, &code));
    EXPECT_EQ(code, 0x3044);
    EXPECT_EQ(m->LookupFont("Old", 0, false, false), old);
}

TEST_F(FontTextTest, CorruptFontsStopTheMovie)
{
    struct Case {
        const char* name;
        std::function<void(SwfWriter&)> write;
        bool usable; // the font's glyphs stay reachable
    };
    const Case cases[] = {
        {"offset past the tag end",
         [](SwfWriter& w) {
             w.BeginTag(stagDefineFont2, false);
             w.PutU16(1);
             w.PutByte(0);
             w.PutByte(1);
             w.PutByte(1);
             w.PutByte('F');
             w.PutU16(1);
             w.PutU16(40);
             w.PutU16(4);
             w.EndTag();
         },
         false},
        {"offset table past the tag end",
         [](SwfWriter& w) {
             w.BeginTag(stagDefineFont3, false);
             w.PutU16(1);
             w.PutByte(kFontWideOffsets);
             w.PutByte(1);
             w.PutByte(1);
             w.PutByte('F');
             w.PutU16(3);
             w.PutU32(12);
             w.EndTag();
         },
         false},
        {"zones cut short",
         [](SwfWriter& w) {
             Font2WithLayout(w, 1, 0);
             w.BeginTag(stagDefineFontAlignZones, false);
             w.PutU16(1);
             w.PutByte(0);
             w.PutByte(0);
             w.PutByte(0);
             w.EndTag();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptPlayer* m = LoadAndWalk(Movie(8, [&](SwfWriter& w) {
            c.write(w);
            ShowFrame(w);
        }));
        EXPECT_TRUE(player->m_abortScript);
        player->SetScriptAbort(false);
        // The name stays registered; the entry it names stays, unusable.
        const CharacterDef* font = m->FindCharacter(1);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(m->LookupFont(c.name[0] == 'z' ? "AV" : "F", 0, false, false), font);
        int32_t offset, length;
        EXPECT_EQ(FontGlyphShape(font, 0, &offset, &length), c.usable);
        EXPECT_EQ(FontGlyphCount(font), 0);
    }

    // A code-table offset beyond the font's data is corrupt data.
    ScriptPlayer* m = LoadAndWalk(Movie(8, [](SwfWriter& w) {
        w.BeginTag(stagDefineFont2, false);
        w.PutU16(1);
        w.PutByte(kFontHasLayout);
        w.PutByte(1);
        w.PutByte(1);
        w.PutByte('F');
        w.PutU16(0);
        w.PutU16(500);
        w.EndTag();
    }));
    EXPECT_TRUE(player->m_abortScript);
    EXPECT_NE(m->FindCharacter(1), nullptr);
    player->SetScriptAbort(false);
}

// DefineText with hand-made records: bit counts, a glyph index past the
// font's glyphs, records cut by the tag end.
std::vector<uint8_t> TextMovie(uint8_t glyphBits, uint8_t advanceBits, const std::vector<uint8_t>& records)
{
    return Movie(8, [&](SwfWriter& w) {
        w.BeginTag(stagDefineText, false);
        w.PutU16(1);
        w.WriteRect(0, 100, 0, 100);
        w.PutByte(0); // identity matrix
        w.PutByte(glyphBits);
        w.PutByte(advanceBits);
        w.PutBytes(records.data(), static_cast<int32_t>(records.size()));
        w.EndTag();
        ShowFrame(w);
    });
}

TEST_F(FontTextTest, TextRecordsAreBounded)
{
    // A record with font 7, colour, x 5, height 240; two glyphs of 4 + 8
    // bits: (3, +100) and (15, -2); then the end.
    const std::vector<uint8_t> good = {0x8D, 7, 0, 1, 2, 3, 5, 0, 240, 0, 2, 0x36, 0x4F, 0xFE, 0};
    StaticTextReader reader;
    ScriptPlayer* m = LoadAndWalk(TextMovie(4, 8, good));
    ASSERT_TRUE(reader.Open(m->FindCharacter(1)));
    TextRecord record;
    ASSERT_EQ(reader.NextRecord(&record), StaticTextReader::kRead);
    EXPECT_EQ(record.fontId, 7);
    EXPECT_EQ(record.color, 0xFF010203u);
    EXPECT_EQ(record.xOffset, 5);
    EXPECT_EQ(record.height, 240);
    TextGlyph g;
    ASSERT_EQ(reader.NextGlyph(&g), StaticTextReader::kRead);
    EXPECT_EQ(g.index, 3u);
    EXPECT_EQ(g.advance, 100);
    ASSERT_EQ(reader.NextGlyph(&g), StaticTextReader::kRead);
    EXPECT_EQ(g.index, 15u);
    EXPECT_EQ(g.advance, -2);
    EXPECT_EQ(reader.NextRecord(&record), StaticTextReader::kEnd);

    struct Case {
        const char* name;
        uint8_t glyphBits, advanceBits;
        std::vector<uint8_t> records;
        bool opens;
    };
    const Case cases[] = {
        {"glyph bits above 32", 33, 8, {0}, false},
        {"advance bits above 32", 4, 33, {0}, false},
        {"glyphs cut by the tag end", 16, 16, {0x80, 3, 0x12, 0x34}, true},
        {"record cut by the tag end", 4, 8, {0x88, 7}, true},
        {"no end record", 4, 8, {0x80, 1, 0x36, 0x40}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticTextReader r;
        ScriptPlayer* movie = LoadAndWalk(TextMovie(c.glyphBits, c.advanceBits, c.records));
        ASSERT_EQ(r.Open(movie->FindCharacter(1)), c.opens);
        if (!c.opens)
            continue;
        int result = StaticTextReader::kEnd;
        for (int i = 0; i < 10; i++) {
            result = r.NextRecord(&record);
            if (result != StaticTextReader::kRead)
                break;
            while ((result = r.NextGlyph(&g)) == StaticTextReader::kRead) {
            }
            if (result == StaticTextReader::kCorrupt)
                break;
        }
        EXPECT_EQ(result, StaticTextReader::kCorrupt);
    }
    player->SetScriptAbort(false);
}

} // namespace
