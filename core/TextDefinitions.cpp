#include "core/TextDefinitions.h"

#include "core/CharacterDef.h"
#include "core/ScriptPlayer.h"
#include "core/SwfTags.h"

bool StaticTextReader::Open(const CharacterDef* text)
{
    m_glyphsLeft = 0;
    if (!text || text->m_type != kCharText || !text->m_owner || text->m_data < 0)
        return false;
    StreamBuffer* buffer = text->m_owner->m_stream.Buffer();
    if (!buffer)
        return false;
    m_stream.AttachShared(buffer, text->m_data, text->m_data + text->m_length);
    m_withAlpha = text->m_tagCode == stagDefineText2;
    m_stream.InitBits();
    if (!m_stream.ReadMatrix(&matrix))
        return false;
    glyphBits = m_stream.ReadU8();
    advanceBits = m_stream.ReadU8();
    return !m_stream.error && glyphBits <= kMaxFieldBits && advanceBits <= kMaxFieldBits;
}

bool StaticTextReader::SkipGlyphs()
{
    TextGlyph glyph;
    int r;
    while ((r = NextGlyph(&glyph)) == kRead) {
    }
    return r == kEnd;
}

int StaticTextReader::NextRecord(TextRecord* record)
{
    if (!SkipGlyphs())
        return kCorrupt;
    *record = {};
    record->flags = m_stream.ReadU8();
    if (m_stream.error)
        return kCorrupt;
    if (record->flags == 0)
        return kEnd;
    if (record->flags & kTextHasFont)
        record->fontId = m_stream.ReadU16();
    if (record->flags & kTextHasColor)
        record->color = m_stream.ReadRGB(m_withAlpha);
    if (record->flags & kTextHasXOffset)
        record->xOffset = m_stream.ReadS16();
    if (record->flags & kTextHasYOffset)
        record->yOffset = m_stream.ReadS16();
    if (record->flags & kTextHasFont)
        record->height = m_stream.ReadU16();
    record->glyphCount = m_stream.ReadU8();
    if (m_stream.error)
        return kCorrupt;
    m_glyphsLeft = record->glyphCount;
    m_stream.InitBits();
    return kRead;
}

int StaticTextReader::NextGlyph(TextGlyph* glyph)
{
    if (m_glyphsLeft == 0)
        return kEnd;
    // The entry must lie whole inside the data: a cut one is corrupt, not
    // read as zeros.
    const int64_t bitsLeft = int64_t(m_stream.Available()) * 8 + m_stream.bitCount;
    if (bitsLeft < glyphBits + advanceBits) {
        m_glyphsLeft = 0;
        return kCorrupt;
    }
    glyph->index = glyphBits ? m_stream.GetBits(glyphBits) : 0;
    glyph->advance = advanceBits ? m_stream.GetSBits(advanceBits) : 0;
    if (--m_glyphsLeft == 0 && !m_stream.EndBitRecord())
        return kCorrupt; // the record ends on a byte boundary
    return kRead;
}
