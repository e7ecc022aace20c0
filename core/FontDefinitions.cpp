#include "core/FontDefinitions.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/ScriptPlayer.h"
#include "core/SwfStream.h"
#include "core/SwfTags.h"

#include <algorithm>
#include <new>

namespace {

uint32_t TableEntry(const uint8_t* table, int32_t index, int width)
{
    const uint8_t* p = table + int64_t(index) * width;
    return width == 4 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                      : uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// A font's kept data: the offset table first, to its tag's end.
struct FontData {
    const uint8_t* data;
    int32_t length;
    int width;     // of an offset entry
    int codeWidth; // of a code-table entry
    bool font2;    // DefineFont2/3: a code-table offset follows the offsets
};

bool FontDataOf(const CharacterDef* font, FontData* out)
{
    if (!font || font->m_type != kCharFont || font->m_length <= 0)
        return false;
    const uint16_t code = font->m_tagCode;
    if (code != stagDefineFont && code != stagDefineFont2 && code != stagDefineFont3)
        return false;
    out->data = font->Data();
    out->length = font->m_length;
    out->font2 = code != stagDefineFont;
    const uint8_t flags = font->m_payload.font.flags;
    out->width = out->font2 && (flags & kFontWideOffsets) ? 4 : 2;
    out->codeWidth = out->font2 && (flags & kFontWideCodes) ? 2 : 1;
    return out->data != nullptr;
}

// DefineFont2/3's code-table offset (the entry after the glyphs'), or -1.
int64_t CodeTableOffset(const FontData& d, int32_t count)
{
    if (!d.font2 || int64_t(count + 1) * d.width > d.length)
        return -1;
    return TableEntry(d.data, count, d.width);
}

// Pairs gathered first and put in key order: a map filled in file order
// would move its tail for every key that arrives out of order.
struct KeyValue {
    int32_t key;
    int32_t value;
};

bool PutSorted(SortedIntMap& map, KeyValue* pairs, int32_t count)
{
    // Stable: of two equal keys the later one is put last and stays.
    std::stable_sort(pairs, pairs + count, [](const KeyValue& a, const KeyValue& b) { return a.key < b.key; });
    bool ok = true;
    for (int32_t i = 0; i < count && ok; i++)
        map.Put(pairs[i].key, pairs[i].value, &ok);
    return ok;
}

FontTables* TablesOf(CharacterDef* font)
{
    auto& f = font->m_payload.font;
    if (!f.tables)
        f.tables = new (std::nothrow) FontTables;
    return f.tables;
}

} // namespace

FontTables::~FontTables()
{
    FreeBytes(glyphBounds);
    FreeZones();
}

void FontTables::FreeZones()
{
    FreeBytes(zones);
    zones = nullptr;
    zoneCount = 0;
    zoneIndex.Free();
}

bool ReadFontTables(ScriptPlayer* movie, CharacterDef* font, SwfStream& s)
{
    auto& f = font->m_payload.font;
    CorePlayer* player = movie->m_player;
    const int32_t table = s.pos;
    const int width = f.flags & kFontWideOffsets ? 4 : 2;
    const int32_t count = f.glyphCount;
    // Up to the tag end and the bytes received.
    const int32_t available = s.Available();
    if (int64_t(count) * width > available) {
        s.error = 1;
        if (player)
            player->SetScriptAbort(true);
        return false;
    }
    const uint8_t* entries = s.Data() + table;
    for (int32_t i = 0; i < count; i++) {
        if (TableEntry(entries, i, width) >= uint32_t(available)) {
            s.error = 1;
            if (player)
                player->SetScriptAbort(true);
            return false;
        }
    }
    if (!(f.flags & kFontHasLayout))
        return true;

    const int64_t codeTable = int64_t(count + 1) * width <= available ? TableEntry(entries, count, width) : -1;
    if (codeTable < 0 || codeTable > s.tagEnd - table) {
        if (player)
            player->AbortScriptCorruptData();
        return true;
    }
    // Code table, ascent, descent and leading, advances; then the bounds and
    // kerning pairs, read as far as the tag holds them.
    const int codeWidth = f.flags & kFontWideCodes ? 2 : 1;
    s.pos = table + static_cast<int32_t>(codeTable);
    FontTables* tables = TablesOf(font);
    if (tables && s.Skip(count * codeWidth + 6 + 2 * count)) {
        if (count > 0)
            tables->glyphBounds = reinterpret_cast<SRECT*>(AllocBytes(size_t(count) * sizeof(SRECT)));
        for (int32_t i = 0; tables->glyphBounds && i < count; i++) {
            s.InitBits();
            if (!s.ReadRect(&tables->glyphBounds[i]))
                break;
            tables->boundsCount++;
        }
        s.error = 0;
        const uint16_t pairCount = s.Available() >= 2 ? s.ReadU16() : 0;
        auto* pairs = pairCount ? reinterpret_cast<KeyValue*>(AllocBytes(pairCount * sizeof(KeyValue))) : nullptr;
        const int32_t recordSize = codeWidth * 2 + 2;
        int32_t got = 0;
        for (; pairs && got < pairCount && s.Available() >= recordSize; got++) {
            const uint32_t first = codeWidth == 2 ? s.ReadU16() : s.ReadU8();
            const uint32_t second = codeWidth == 2 ? s.ReadU16() : s.ReadU8();
            pairs[got] = {static_cast<int32_t>(first << 16 | second), s.ReadS16()};
        }
        if (pairs)
            PutSorted(tables->kerning, pairs, got);
        FreeBytes(pairs);
    }
    s.error = 0;
    s.pos = table;
    s.InitBits();
    return true;
}

void ReadFontAlignZones(ScriptPlayer* movie, SwfStream& s)
{
    const uint16_t id = s.ReadU16();
    CharacterDef* font = movie && !s.error ? movie->FindCharacter(id) : nullptr;
    if (!font || font->m_type != kCharFont)
        return;
    auto& f = font->m_payload.font;
    const uint8_t hint = s.ReadU8();
    if (s.error)
        return; // the dispatcher stops the movie's scripts
    f.zoneHint = hint >> 6;
    FontData d;
    const int32_t count = f.glyphCount;
    if ((f.tables && f.tables->zones) || count == 0 || !FontDataOf(font, &d) || !d.font2)
        return;
    CorePlayer* player = movie->m_player;
    const int64_t codeTable = CodeTableOffset(d, count);
    if (codeTable < 0 || codeTable > d.length) {
        if (player)
            player->AbortScriptCorruptData();
        return;
    }
    FontTables* tables = TablesOf(font);
    if (!tables)
        return;
    tables->zones = reinterpret_cast<FontZone*>(AllocBytes(size_t(count) * sizeof(FontZone)));
    auto* codes = reinterpret_cast<KeyValue*>(AllocBytes(size_t(count) * sizeof(KeyValue)));
    bool ok = tables->zones && codes;
    for (int32_t i = 0; ok && i < count; i++) {
        const int64_t at = codeTable + int64_t(i) * d.codeWidth;
        if (at + d.codeWidth > d.length) {
            ok = false;
            break;
        }
        const uint16_t code = d.codeWidth == 2 ? static_cast<uint16_t>(TableEntry(d.data + at, 0, 2)) : d.data[at];
        FontZone zone = {0, 0, 0};
        const uint8_t zoneCount = s.ReadU8();
        if (zoneCount >= 2) {
            zone.first = s.ReadU32();
            zone.second = s.ReadU32();
            s.Skip((zoneCount - 2) * 4);
        } else {
            s.Skip(zoneCount * 4);
        }
        zone.mask = s.ReadU8();
        ok = !s.error;
        tables->zones[i] = zone;
        tables->zoneCount = i + 1;
        codes[i] = {code, i + 1};
    }
    if (ok)
        ok = PutSorted(tables->zoneIndex, codes, count);
    FreeBytes(codes);
    if (!ok) {
        // The font can no longer be used.
        tables->FreeZones();
        font->m_data = -1;
        font->m_length = 0;
        f.glyphCount = 0;
        s.error = 1;
        if (player)
            player->SetScriptAbort(true);
    }
}

// ---------------------------------------------------------------------------
// Glyph access

int32_t FontGlyphCount(const CharacterDef* font)
{
    FontData d;
    if (!FontDataOf(font, &d))
        return 0;
    // DefineFont: the first offset is the table's size. Either way, no
    // more glyphs than entries the data holds.
    const int32_t entries = d.length / d.width;
    const int32_t count = d.font2 ? font->m_payload.font.glyphCount
                                  : (d.length >= 2 ? static_cast<int32_t>(TableEntry(d.data, 0, 2) / 2) : 0);
    return std::min(count, entries);
}

bool FontGlyphShape(const CharacterDef* font, int32_t index, int32_t* offset, int32_t* length)
{
    FontData d;
    const int32_t count = FontGlyphCount(font);
    if (index < 0 || index >= count || !FontDataOf(font, &d))
        return false;
    const uint32_t start = TableEntry(d.data, index, d.width);
    uint32_t end = uint32_t(d.length);
    if (index + 1 < count)
        end = TableEntry(d.data, index + 1, d.width);
    else if (const int64_t codeTable = CodeTableOffset(d, count); codeTable >= 0)
        end = uint32_t(codeTable);
    if (start > end || end > uint32_t(d.length) || start < uint32_t(count) * uint32_t(d.width))
        return false;
    *offset = font->m_data + static_cast<int32_t>(start);
    *length = static_cast<int32_t>(end - start);
    return true;
}

namespace {
// DefineFont's codes: the code table of its first DefineFontInfo, after the
// name, the flags (bit 0 wide codes) and, in DefineFontInfo2, the language.
bool InfoGlyphCode(const CharacterDef* font, int32_t index, uint16_t* code)
{
    const auto& f = font->m_payload.font;
    const uint8_t* movie = font->m_owner ? font->m_owner->MovieData() : nullptr;
    if (!movie || f.infoData < 0 || f.infoLength < 2)
        return false;
    const uint8_t* info = movie + f.infoData;
    int64_t at = 1 + int64_t(info[0]);
    if (at + 1 > f.infoLength)
        return false;
    const int codeWidth = info[at] & 0x01 ? 2 : 1;
    at += f.infoTagCode == stagDefineFontInfo2 ? 2 : 1;
    at += int64_t(index) * codeWidth;
    if (at + codeWidth > f.infoLength)
        return false;
    *code = codeWidth == 2 ? static_cast<uint16_t>(TableEntry(info + at, 0, 2)) : info[at];
    return true;
}
} // namespace

bool FontGlyphCode(const CharacterDef* font, int32_t index, uint16_t* code)
{
    FontData d;
    const int32_t count = FontGlyphCount(font);
    if (index < 0 || index >= count || !FontDataOf(font, &d))
        return false;
    if (!d.font2)
        return InfoGlyphCode(font, index, code);
    const int64_t codeTable = CodeTableOffset(d, count);
    const int64_t at = codeTable + int64_t(index) * d.codeWidth;
    if (codeTable < 0 || at + d.codeWidth > d.length)
        return false;
    *code = d.codeWidth == 2 ? static_cast<uint16_t>(TableEntry(d.data + at, 0, 2)) : d.data[at];
    return true;
}

bool FontGlyphAdvance(const CharacterDef* font, int32_t index, int16_t* advance)
{
    FontData d;
    const int32_t count = FontGlyphCount(font);
    if (index < 0 || index >= count || !FontDataOf(font, &d) || !(font->m_payload.font.flags & kFontHasLayout))
        return false;
    const int64_t codeTable = CodeTableOffset(d, count);
    const int64_t at = codeTable + int64_t(count) * d.codeWidth + 6 + int64_t(index) * 2;
    if (codeTable < 0 || at + 2 > d.length)
        return false;
    *advance = static_cast<int16_t>(TableEntry(d.data + at, 0, 2));
    return true;
}

int32_t FontKerning(const CharacterDef* font, uint16_t first, uint16_t second)
{
    if (!font || font->m_type != kCharFont || !font->m_payload.font.tables)
        return 0;
    return font->m_payload.font.tables->kerning.Find(static_cast<int32_t>(uint32_t(first) << 16 | second));
}

const FontZone* FontZoneOf(const CharacterDef* font, uint16_t code)
{
    if (!font || font->m_type != kCharFont || !font->m_payload.font.tables)
        return nullptr;
    const FontTables* tables = font->m_payload.font.tables;
    const int32_t index = tables->zones ? tables->zoneIndex.Find(code) : 0;
    return index > 0 && index <= tables->zoneCount ? &tables->zones[index - 1] : nullptr;
}
