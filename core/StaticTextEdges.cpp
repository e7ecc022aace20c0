// Static text: the text records of DefineText and DefineText2 walked glyph
// by glyph, each glyph's outline read from its font and built by the shape
// edge builder, filled with the record's colour.

#include "core/ShapeEdges.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/DrawTransform.h"
#include "core/Matrix.h"
#include "core/ScriptPlayer.h"
#include "core/SwfStream.h"
#include "core/SwfTags.h"
#include "render/RColor.h"
#include "render/RenderTarget.h"

#include <algorithm>
#include <memory>

namespace {

enum : uint8_t {
    kTextHasX = 0x01,
    kTextHasY = 0x02,
    kTextHasColour = 0x04,
    kTextHasFont = 0x08,
};
constexpr uint8_t kFontWideOffsets = 0x08;
constexpr int kMaxFieldBits = 32;

// One font's glyph table, every read bounded by the font's data.
struct FontGlyphs {
    const uint8_t* movie = nullptr;
    int32_t table = 0; // offset of the offset table in the movie data
    int32_t end = 0;   // end of the font's data
    int32_t entry = 2; // 2 or 4 bytes per offset
    uint32_t count = 0;
    int32_t em = 1024;

    bool Open(const CharacterDef* font)
    {
        if (!font || font->m_type != kCharFont || font->m_tagCode == stagDefineFont4 || !font->m_owner ||
            font->m_data < 0)
            return false;
        movie = font->m_owner->MovieData();
        if (!movie)
            return false;
        table = font->m_data;
        end = int32_t(std::min<int64_t>(int64_t(table) + font->m_length, INT32_MAX));
        entry = (font->m_tagCode != stagDefineFont && (font->m_payload.font.flags & kFontWideOffsets)) ? 4 : 2;
        em = font->m_tagCode == stagDefineFont3 ? 20480 : 1024;
        count = font->m_tagCode == stagDefineFont ? 0 : font->m_payload.font.glyphCount;
        if (count == 0) {
            // No count in the header (or 0): the offset table says how many
            // entries it holds, its first offset being its own size.
            uint32_t first = 0;
            if (!Offset(0, first))
                return true; // no glyphs at all
            count = first / uint32_t(entry);
        }
        return true;
    }

    // The offset entry `index`; false when it lies outside the font's data.
    bool Offset(uint32_t index, uint32_t& out) const
    {
        const int64_t at = int64_t(table) + int64_t(index) * entry;
        if (at < table || at + entry > end)
            return false;
        const uint8_t* p = movie + at;
        out = entry == 4 ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : uint32_t(p[0] | p[1] << 8);
        return true;
    }
};

} // namespace

bool BuildStaticTextEdges(SObject* obj, const DrawTransform& ctx, RColor* clipColour)
{
    const CharacterDef* def = obj->m_character;
    RenderTarget* target = obj->GetRenderTarget();
    if (!def || !def->m_owner || !target)
        return false;
    ScriptPlayer* owner = def->m_owner;
    const uint8_t* movie = owner->MovieData();
    const int32_t end = int32_t(std::min<int64_t>(int64_t(def->m_data) + def->m_length, INT32_MAX));
    SwfStream s;
    if (!movie || !s.Attach(movie, def->m_data, end))
        return false;
    MATRIX textMatrix;
    s.ReadMatrix(&textMatrix);
    MATRIX outer = ctx.matrix, text;
    MatrixConcat(textMatrix, outer, text);
    const int glyphBits = s.ReadU8(), advanceBits = s.ReadU8();
    if (s.error || glyphBits > kMaxFieldBits || advanceBits > kMaxFieldBits)
        return false;
    const bool hasAlpha = def->m_tagCode == stagDefineText2;
    const bool floatGlyphs = obj->m_player->IsSwf8OrLaterContext();

    FontGlyphs font;
    bool fontUsable = false;
    RColor* colour = clipColour;
    uint32_t counter = 0;
    int32_t x = 0, y = 0, height = 0;
    for (;;) {
        const uint8_t flags = s.ReadU8();
        if (s.error)
            return false;
        if (flags == 0)
            return true;
        if (flags & kTextHasFont) {
            const uint16_t fontId = s.ReadU16();
            font = FontGlyphs();
            fontUsable = font.Open(owner->FindCharacter(fontId));
        }
        bool newColour = false;
        uint32_t argb = 0;
        if (flags & kTextHasColour) {
            argb = s.ReadRGB(hasAlpha);
            newColour = true;
        }
        if (flags & kTextHasX)
            x = s.ReadS16();
        if (flags & kTextHasY)
            y = s.ReadS16();
        if (flags & kTextHasFont)
            height = s.ReadU16();
        const int count = s.ReadU8();
        if (s.error)
            return false;
        if (newColour && !clipColour)
            colour = obj->NewSolidColor(argb, &ctx, counter);

        MATRIX scale;
        if (floatGlyphs) {
            MatrixIdentity(scale, true);
            const float k = float(height) / float(font.em);
            MatrixSetScaleF(k, k, scale);
        } else {
            const int32_t k = (65536 / font.em) * height;
            MatrixSetScale(k, k, scale);
        }
        s.InitBits();
        for (int i = 0; i < count; i++) {
            const uint32_t index = s.GetBits(glyphBits);
            const int32_t advance = s.GetSBits(advanceBits);
            if (s.error)
                return false;
            if (fontUsable) {
                if (index >= font.count)
                    continue; // neither drawn nor advanced
                uint32_t offset = 0;
                if (!font.Offset(index, offset) || int64_t(font.table) + offset >= font.end)
                    return false;
                if (colour && obj->m_player->CheckScriptStack() == 0) {
                    MATRIX glyph = scale, placed, textCopy = text;
                    glyph.tx = x;
                    glyph.ty = y;
                    MatrixConcat(glyph, textCopy, placed);
                    auto builder = std::make_unique<ShapeEdgeBuilder>(font.movie, int32_t(font.table + offset),
                                                                      font.end, placed);
                    ShapeEdgeBuilder& b = *builder;
                    b.raster = &target->raster;
                    b.allocator = &target->edges;
                    b.edgeHead = &obj->m_edges;
                    b.colourHead = &obj->m_colors;
                    b.contentVersion = obj->GetSwfVersion();
                    b.antiAliasFactor = target->raster.aaFactor;
                    b.glyphColour = colour;
                    b.cullRect = target->bounds;
                    b.cull = true;
                    if (!b.Build(false, true))
                        return false;
                }
            }
            x = int32_t(int64_t(x) + advance);
        }
        // The bit reader reads ahead: the next record starts at the byte
        // after the last bit used.
        s.UngetBitBytes();
        s.InitBits();
    }
}
