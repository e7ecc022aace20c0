// The character dictionary of a movie and the definition tags that fill it.

#include "core/ScriptPlayer.h"

#include "core/BitmapDefinitions.h"
#include "core/CorePlayer.h"
#include "core/FontDefinitions.h"
#include "core/SwfTags.h"

#include "media/sound/SoundFormat.h"
#include "platform/StringHelpers.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const char* const kTypeNames[19] = {"shape", "bits", "button", "font", "text", "sound", "sprite",
                                    "morph", "command", "editText", "video", "behavior", "imageSprite",
                                    "binaryData", "newText", "external", "spriteExternal", "root", "lost"};

const SRECT kEmptyRect = {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord};

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = strlen(text) + 1;
    char* copy = reinterpret_cast<char*>(AllocBytes(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}
}

const char* CharacterTypeName(int32_t type)
{
    if (type >= 0 && type <= kCharNewText)
        return kTypeNames[type];
    if (type >= kCharExternal && type <= kCharLost)
        return kTypeNames[type - kCharExternal + 15];
    return "";
}

// ---------------------------------------------------------------------------
// CharacterDef

CharacterDef::CharacterDef(ScriptPlayer* owner, uint16_t id, int32_t type, uint16_t tagCode)
    : m_edgeBounds(kEmptyRect), m_bounds(kEmptyRect), m_scalingGrid(-1), m_scalingGridLength(0), m_next(nullptr),
      m_owner(owner), m_exportName(nullptr), m_data(-1), m_target(nullptr), m_length(0x7FFFFFFF), m_type(type),
      m_id(id), m_tagCode(tagCode), m_flags(0), m_useCount(0)
{
    memset(&m_payload, 0, sizeof m_payload);
}

CharacterDef::~CharacterDef()
{
    FreeData();
    FreeBytes(m_exportName);
}

void CharacterDef::FreeData()
{
    if (m_type == kCharVideo) {
        FreeBytes(m_payload.video.frameData);
        FreeBytes(m_payload.video.frameLength);
        m_payload.video.frameData = m_payload.video.frameLength = nullptr;
    }
    if (m_type == kCharFont) {
        FreeBytes(const_cast<char*>(m_payload.font.name));
        m_payload.font.name = nullptr;
        delete m_payload.font.tables;
        m_payload.font.tables = nullptr;
    }
    if (m_type == kCharBits) {
        delete m_payload.bits.bits;
        m_payload.bits.bits = nullptr;
    }
}

const uint8_t* CharacterDef::Data() const
{
    const uint8_t* movie = m_owner ? m_owner->MovieData() : nullptr;
    return movie && m_data >= 0 ? movie + m_data : nullptr;
}

// ---------------------------------------------------------------------------
// Dictionary operations

CharacterDef* ScriptPlayer::DefineCharacter(uint16_t id)
{
    CharacterDef*& head = m_characters[id & 0x7F];
    for (CharacterDef* c = head; c; c = c->m_next)
        if (c->m_id == id)
            return nullptr; // the first definition of an id wins
    // The count of entries follows the movie: an allocation that fails ends
    // the movie's scripts instead of the process.
    void* block = vxAllocFlags(sizeof(CharacterDef), VXgc::kAllocCanFail);
    if (!block) {
        if (m_player)
            m_player->SetScriptAbort(true);
        return nullptr;
    }
    CharacterDef* c = new (block) CharacterDef(this, id, kCharShape, 0);
    c->m_next = head;
    head = c;
    return c;
}

CharacterDef* ScriptPlayer::FindCharacter(uint16_t id)
{
    CharacterDef* c = m_characters[id & 0x7F];
    while (c && c->m_id != id)
        c = c->m_next;
    // Imports lead to the exporting movie's entry. Two movies importing from
    // each other make a cycle: the chain is bounded and a cycle is an
    // unresolved import.
    for (int depth = 0; c && c->m_type == kCharExternal; depth++) {
        if (depth >= kMaxImportChain)
            return nullptr;
        c = c->m_target;
    }
    return c;
}

void ScriptPlayer::FreeCharacter(uint16_t id, bool freeNow)
{
    CharacterDef** link = &m_characters[id & 0x7F];
    while (*link) {
        CharacterDef* c = *link;
        if (c->m_id != id) {
            link = &c->m_next;
            continue;
        }
        *link = c->m_next;
        if (freeNow || c->m_useCount == 0) {
            c->~CharacterDef();
            vxFree(c);
        } else {
            // Displayed objects may still use it: kept until the movie goes.
            c->m_id = kCharIdOrphaned;
            c->m_next = m_characters[kOrphanList];
            m_characters[kOrphanList] = c;
        }
    }
}

void ScriptPlayer::ReleaseOrphan(CharacterDef* orphan)
{
    for (CharacterDef** link = &m_characters[kOrphanList]; *link; link = &(*link)->m_next) {
        if (*link == orphan) {
            *link = orphan->m_next;
            orphan->~CharacterDef();
            vxFree(orphan);
            return;
        }
    }
}

void ScriptPlayer::FreeDictionary()
{
    for (CharacterDef*& head : m_characters) {
        while (head) {
            CharacterDef* c = head;
            head = c->m_next;
            c->~CharacterDef();
            vxFree(c);
        }
    }
}

// ---------------------------------------------------------------------------
// Exports

bool ScriptPlayer::ExportCharacter(CharacterDef* c, const char* name)
{
    void* previous = nullptr;
    if (m_exportNames.LookupItem(name, &previous) && previous) {
        CharacterDef* old = static_cast<CharacterDef*>(previous);
        FreeBytes(old->m_exportName);
        old->m_exportName = nullptr;
        m_exportNames.RemoveItem(name);
    }
    char* key = CopyText(name);
    char* shown = CopyText(name);
    if (!key || !shown || !m_exportNames.InsertItem(key, c)) {
        FreeBytes(key);
        FreeBytes(shown);
        return false;
    }
    FreeBytes(c->m_exportName);
    c->m_exportName = shown;
    return true;
}

CharacterDef* ScriptPlayer::FindExport(const char* name)
{
    ScriptPlayer* movie = this;
    for (int depth = 0; movie && depth < kMaxImportChain; depth++, movie = movie->m_parentMovie) {
        void* found = nullptr;
        if (movie->m_exportNames.LookupItem(name, &found))
            return static_cast<CharacterDef*>(found);
        if (movie->m_swfVersion >= 6) {
            struct Search {
                const char* name;
                void* found;
            } search = {name, nullptr};
            movie->m_exportNames.ForEachKeyValueUntil(
                [](HashTable::Key key, void* value, void* user) {
                    auto* s = static_cast<Search*>(user);
                    if (!StrEqualMaybeNoCase(reinterpret_cast<const char*>(key), s->name, false))
                        return true;
                    s->found = value;
                    return false;
                },
                &search);
            if (search.found)
                return static_cast<CharacterDef*>(search.found);
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Definition tags

namespace {
int32_t TypeOfDefinition(int code)
{
    switch (code) {
    case stagDefineShape:
    case stagDefineShape2:
    case stagDefineShape3:
    case stagDefineShape4:
        return kCharShape;
    case stagDefineBits:
    case stagDefineBitsLossless:
    case stagDefineBitsJPEG2:
    case stagDefineBitsJPEG3:
    case stagDefineBitsLossless2:
    case stagDefineBitsJPEG4:
        return kCharBits;
    case stagDefineButton:
    case stagDefineButton2:
        return kCharButton;
    case stagDefineFont:
    case stagDefineFont2:
    case stagDefineFont3:
    case stagDefineFont4:
        return kCharFont;
    case stagDefineText:
    case stagDefineText2:
        return kCharText;
    case stagDefineSound:
    case kTagLoadedMp3Sound:
        return kCharSound;
    case stagDefineSprite:
        return kCharSprite;
    case stagDefineMorphShape:
    case stagDefineMorphShape2:
        return kCharMorph;
    case stagDefineEditText:
        return kCharEditText;
    case stagDefineVideoStream:
        return kCharVideo;
    case stagDefineBinaryData:
        return kCharBinaryData;
    default:
        return -1;
    }
}

// The tags whose readers tell formats apart by the tag code.
bool KeepsTagCode(int code)
{
    switch (TypeOfDefinition(code)) {
    case kCharShape:
    case kCharMorph:
    case kCharText:
    case kCharEditText:
    case kCharButton:
    case kCharFont:
        return true;
    default:
        return false;
    }
}
}

// Returns false for tags that are not definitions (they go to the control
// switch).
bool ScriptThread::ProcessDefinitionTag(int code)
{
    ScriptPlayer* owner = m_owner;
    SwfStream& s = m_stream;
    switch (code) {
    case stagEnd:
        m_flags |= kThreadEndReached;
        return true;
    case stagFreeCharacter:
        if (owner) {
            const uint16_t id = s.ReadU16();
            if (!s.error)
                owner->FreeCharacter(id, false);
        }
        return true;
    case stagExportAssets: {
        if (!owner || owner->m_as3Movie)
            return true;
        const uint16_t count = s.ReadU16();
        for (uint32_t i = 0; i < count && !s.error; i++) {
            const uint16_t id = s.ReadU16();
            const char* name = s.GetStringInPlace();
            CharacterDef* c = name ? owner->FindCharacter(id) : nullptr;
            if (c)
                owner->ExportCharacter(c, name);
        }
        return true;
    }
    case stagDefineScalingGrid: {
        // The grid stays in the data; the renderer reads it when it draws.
        const uint16_t id = s.ReadU16();
        CharacterDef* c = owner && !s.error ? owner->FindCharacter(id) : nullptr;
        if (c) {
            c->m_scalingGrid = s.pos;
            c->m_scalingGridLength = s.tagEnd - s.pos;
        }
        return true;
    }
    case stagScriptLimits: {
        const uint16_t depth = s.ReadU16();
        const uint16_t seconds = s.ReadU16();
        if (!s.error && m_player) {
            m_player->m_maxRecursionDepth = depth;
            m_player->SetScriptTimeLimit(seconds * 1000);
        }
        return true;
    }
    case stagDebugID:
        if (owner) {
            memset(owner->m_debugId, 0, sizeof owner->m_debugId);
            s.ReadBytes(owner->m_debugId, 16);
        }
        return true;
    case stagDefineFontInfo:
    case stagDefineFontInfo2: {
        const uint16_t id = s.ReadU16();
        CharacterDef* font = owner && !s.error ? owner->FindCharacter(id) : nullptr;
        if (!font || font->m_type != kCharFont)
            return true;
        if (font->m_payload.font.infoData < 0) {
            font->m_payload.font.infoData = s.pos;
            font->m_payload.font.infoLength = s.tagEnd - s.pos;
        }
        font->m_payload.font.infoTagCode = static_cast<uint16_t>(code);
        // The name comes before the flags that give its style.
        const int32_t namePos = s.pos;
        const uint8_t nameLength = s.ReadU8();
        s.Skip(nameLength);
        const uint8_t flags = s.ReadU8();
        if (s.error) {
            m_player->SetScriptAbort(true);
            return true;
        }
        font->m_payload.font.language = code == stagDefineFontInfo2 ? s.ReadU8() : (flags & 0x40 ? 2 : 1);
        const int style = 0x20 + (flags & 0x02 ? 0x01 : 0) + (flags & 0x04 ? 0x02 : 0) + (flags & 0x20 ? 0x40 : 0);
        const int32_t after = s.pos;
        s.pos = namePos;
        ReadAndRegisterFontName(font, style);
        s.pos = after;
        return true;
    }
    case stagDefineButtonSound:
    case stagDefineButtonCxform: {
        const uint16_t id = s.ReadU16();
        CharacterDef* button = owner && !s.error ? owner->FindCharacter(id) : nullptr;
        if (!button || button->m_type != kCharButton)
            return true;
        auto& b = button->m_payload.button;
        int32_t& data = code == stagDefineButtonSound ? b.soundData : b.cxformData;
        int32_t& length = code == stagDefineButtonSound ? b.soundLength : b.cxformLength;
        if (data < 0) {
            data = s.pos;
            length = s.tagEnd - s.pos;
        }
        return true;
    }
    case stagCSMSettings: {
        // Read later by the text code; only static and edit texts take them.
        const uint16_t id = s.ReadU16();
        CharacterDef* text = owner && !s.error ? owner->FindCharacter(id) : nullptr;
        if (text && (text->m_type == kCharText || text->m_type == kCharEditText)) {
            text->m_payload.text.csmData = s.pos;
            text->m_payload.text.csmLength = s.tagEnd - s.pos;
        }
        return true;
    }
    case stagJPEGTables:
        ReadJpegTablesTag(owner, s);
        return true;
    case stagDefineFontAlignZones:
        ReadFontAlignZones(owner, s);
        return true;
    case stagImportAssets2:
    case stagEnableDebugger2:
    case stagPlaceImagePrivate:
    case stagDefineSceneAndFrameLabelData:
    case 67:
    case 68:
    case 80:
    case 81:
        // Read and left for their own handlers (imports, debugger, image
        // sprites, scenes), which build on this dictionary.
        return true;
    case stagImportAssets:
        return true;
    default:
        break;
    }
    const int32_t type = TypeOfDefinition(code);
    if (type < 0 || !owner)
        return false;

    const uint16_t id = s.ReadU16();
    if (s.error)
        return true;
    // A replay from the first tag (a loop, a seek back) meets the definition
    // of an id that was freed and defined again further on: the definition
    // made at this point of the stream is the one in force here. The later
    // one stays, orphaned, while objects show it.
    for (CharacterDef* e = owner->m_characters[id & 0x7F]; e; e = e->m_next) {
        if (e->m_id == id) {
            if (e->m_data >= s.tagEnd && e->m_type != kCharExternal)
                owner->FreeCharacter(id, false);
            break;
        }
    }
    CharacterDef* c = owner->DefineCharacter(id);
    if (!c)
        return true; // an existing id: the first definition wins
    c->m_type = type;
    c->m_tagCode = KeepsTagCode(code) ? static_cast<uint16_t>(code) : 0;
    if (type == kCharText || type == kCharEditText)
        c->m_payload.text.csmData = -1;
    switch (type) {
    case kCharShape:
    case kCharText:
    case kCharEditText:
        s.ReadRect(&c->m_bounds);
        c->m_edgeBounds = c->m_bounds;
        if (code == stagDefineShape4) {
            s.ReadRect(&c->m_edgeBounds);
            c->m_payload.shape.flags = s.ReadU8();
        }
        break;
    case kCharMorph: {
        SRECT endBounds;
        s.ReadRect(&c->m_bounds);
        s.ReadRect(&endBounds);
        c->m_edgeBounds = c->m_bounds;
        if (code == stagDefineMorphShape2) {
            SRECT endEdges;
            s.ReadRect(&c->m_edgeBounds);
            s.ReadRect(&endEdges);
            c->m_payload.shape.flags = s.ReadU8();
        }
        break;
    }
    case kCharBits:
        DefineBitmapCharacter(owner, c, s);
        if (s.error) {
            c->m_data = s.pos;
            c->m_length = 0;
            return true; // the entry stays, the movie's scripts stop
        }
        break;
    case kCharSound: {
        auto& sound = c->m_payload.sound;
        sound.format = s.ReadU8();
        sound.sampleCount = s.ReadU32();
        const int codec = sound.format >> 4;
        if (!(codec <= 8 || codec == 11)) {
            owner->FreeCharacter(id, true);
            return true;
        }
        if (codec == 2)
            sound.seekSamples = s.ReadU16();
        sound.loaded = code == kTagLoadedMp3Sound;
        // The declared count is lowered to what the data can yield.
        SoundFormat format = {};
        format.format = sound.format;
        format.sampleCount = static_cast<int32_t>(std::min<uint32_t>(sound.sampleCount, INT32_MAX));
        if (s.Available() > 0)
            format.SetDataRange(s.Data() + s.pos, static_cast<size_t>(s.Available()));
        format.ClampSampleCount();
        sound.sampleCount = std::min<uint32_t>(sound.sampleCount, static_cast<uint32_t>(format.sampleCount));
        sound.exactSamples = format.exactSampleCount;
        break;
    }
    case kCharSprite:
        c->m_payload.sprite.frameCount = s.ReadU16();
        break;
    case kCharButton:
        c->m_payload.button.soundData = c->m_payload.button.cxformData = -1;
        if (code == stagDefineButton2)
            c->m_payload.button.flags = s.ReadU8();
        break;
    case kCharBinaryData:
        s.Skip(4); // reserved
        break;
    case kCharVideo:
        c->m_payload.video.frameCount = s.ReadU16();
        c->m_payload.video.width = s.ReadU16();
        c->m_payload.video.height = s.ReadU16();
        s.ReadU8(); // deblocking and smoothing flags
        c->m_payload.video.codec = s.ReadU8();
        c->m_bounds = {0, c->m_payload.video.width * 20, 0, c->m_payload.video.height * 20};
        c->m_edgeBounds = c->m_bounds;
        if (const uint16_t n = c->m_payload.video.frameCount) {
            auto* data = reinterpret_cast<int32_t*>(AllocBytes(n * sizeof(int32_t)));
            auto* lengths = reinterpret_cast<int32_t*>(AllocBytes(n * sizeof(int32_t)));
            c->m_payload.video.frameData = data;
            c->m_payload.video.frameLength = lengths;
            if (!data || !lengths) {
                owner->FreeCharacter(id, true);
                return true;
            }
            memset(data, 0, n * sizeof(int32_t));
            memset(lengths, 0, n * sizeof(int32_t));
        }
        break;
    case kCharFont:
        c->m_payload.font.infoData = -1;
        c->m_payload.font.zoneHint = 1;
        if (code == stagDefineFont4) {
            // The style character is 0x20 with the bold and italic bits.
            c->m_payload.font.flags = s.ReadU8();
            const char* name = s.GetStringInPlace();
            if (name) {
                c->m_payload.font.name = CopyText(name);
                if (!owner->RegisterFontName(c, 0x20 | (c->m_payload.font.flags & 3), name,
                                             static_cast<int32_t>(strlen(name)), true))
                    s.error = 1;
            }
        } else if (code != stagDefineFont) {
            auto& f = c->m_payload.font;
            f.flags = s.ReadU8();
            f.language = s.ReadU8();
            // Movies of SWF 5 and earlier say Shift-JIS or Latin by the flag.
            if (owner->m_swfVersion <= 5)
                f.language = f.flags & 0x40 ? 2 : 1;
            else if (f.language == 0)
                f.language = 1;
            const int32_t afterLanguage = s.pos;
            ReadAndRegisterFontName(c, 0x20 + (f.flags & 0x43));
            if (s.error)
                break;
            f.glyphCount = s.ReadU16();
            f.headerLength = s.pos - afterLanguage;
            if (!s.error)
                ReadFontTables(owner, c, s);
        }
        break;
    default:
        break;
    }
    if (s.error) {
        if (type == kCharFont) {
            // Its name may be registered already: the entry stays, unusable.
            c->m_data = -1;
            c->m_length = 0;
            c->m_payload.font.glyphCount = 0;
            return true;
        }
        // A definition that runs past its tag is not kept.
        owner->FreeCharacter(id, true);
        return true;
    }
    c->m_data = s.pos;
    c->m_length = s.tagEnd - s.pos;
    return true;
}

// The length-prefixed name of DefineFont2/3 and DefineFontInfo, registered
// under the style character. A name cut short by its tag stops the movie's
// scripts and registers nothing.
void ScriptThread::ReadAndRegisterFontName(CharacterDef* font, int styleChar)
{
    const uint8_t length = m_stream.ReadU8();
    char name[256];
    const int32_t got = m_stream.ReadBytes(name, length);
    if (m_stream.error || got != length) {
        m_stream.error = 1;
        m_player->SetScriptAbort(true);
        return;
    }
    name[got] = 0;
    if (!font->m_payload.font.name)
        font->m_payload.font.name = CopyText(name);
    if (!m_owner->RegisterFontName(font, styleChar, name, got, false))
        m_player->SetScriptAbort(true);
}

bool ScriptPlayer::RegisterFontName(CharacterDef* font, int styleChar, const char* name, int32_t nameLength,
                                    bool font4)
{
    StringHashTable& table = font4 ? m_font4Names : m_fontNames;
    char* key = static_cast<char*>(vxAllocFlags(static_cast<size_t>(nameLength) + 2, VXgc::kAllocCanFail));
    if (!key)
        return false;
    key[0] = static_cast<char>(styleChar);
    memcpy(key + 1, name, static_cast<size_t>(nameLength));
    key[nameLength + 1] = 0;
    void* existing = nullptr;
    if (table.LookupItem(key, &existing) || !table.InsertItem(key, font)) {
        vxFree(key); // the first font of a key keeps it
        return existing != nullptr;
    }
    return true;
}

CharacterDef* ScriptPlayer::LookupFont(const char* name, int style, bool font4, bool fallback)
{
    // Styles by closeness to the one asked for: regular, bold, italic,
    // bold-italic.
    static const int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 0, 1, 2}};
    const int asked = style & 3;
    const int tries = fallback && m_swfVersion >= 9 ? 4 : 1;
    const size_t length = strlen(name);
    if (length > 1024)
        return nullptr;
    char key[1027];
    memcpy(key + 1, name, length + 1);
    StringHashTable& table = font4 ? m_font4Names : m_fontNames;
    for (int i = 0; i < tries; i++) {
        key[0] = static_cast<char>(0x20 + (style & 0x40) + kOrder[asked][i]);
        void* found = nullptr;
        if (table.LookupItem(key, &found))
            return static_cast<CharacterDef*>(found);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Filter lists

bool FilterList::Read(SwfStream& s)
{
    count = 0;
    const int n = s.ReadU8();
    for (int i = 0; i < n && !s.error; i++) {
        const uint8_t id = s.ReadU8();
        int32_t length;
        switch (id) {
        case 0: length = 23; break; // drop shadow
        case 1: length = 9; break;  // blur
        case 2: length = 15; break; // glow
        case 3: length = 27; break; // bevel
        case 4:                     // gradient glow
        case 7: {                   // gradient bevel
            if (s.Available() < 1) {
                s.error = 1;
                return false;
            }
            const int32_t colours = s.Data()[s.pos];
            length = 1 + colours * 5 + 19;
            break;
        }
        case 5: { // convolution: matrix x, matrix y, divisor, bias, x * y values, colour, flags
            if (s.Available() < 2) {
                s.error = 1;
                return false;
            }
            const int32_t cells = s.Data()[s.pos] * s.Data()[s.pos + 1];
            length = 2 + 4 + 4 + cells * 4 + 4 + 1;
            break;
        }
        case 6: length = 80; break; // colour matrix
        default:
            s.error = 1;
            return false;
        }
        filters[count] = {id, s.pos, length};
        if (!s.Skip(length))
            return false;
        count++;
    }
    return !s.error;
}
