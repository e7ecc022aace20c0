#pragma once

// One entry of a movie's character dictionary: what a definition tag
// declared under its 16-bit id. Definitions are read cheaply: the entry
// records where the tag's data lies (an offset into the movie data, which
// stays valid when the movie buffer grows) and what the tag's header fields
// say; the rest is decoded when first needed.

#include "core/Geometry.h"

#include <cstdint>

class CharacterBits;
struct FontTables;
class ScriptPlayer;

enum CharacterType : int32_t {
    kCharShape = 0,
    kCharBits = 1,
    kCharButton = 2,
    kCharFont = 3,
    kCharText = 4,
    kCharSound = 5,
    kCharSprite = 6,
    kCharMorph = 7,
    kCharCommand = 8,
    kCharEditText = 9,
    kCharVideo = 10,
    kCharBehavior = 11,
    kCharImageSprite = 12,
    kCharBinaryData = 13,
    kCharNewText = 14,
    kCharExternal = 96,
    kCharSpriteExternal = 97,
    kCharRoot = 98,
    kCharLost = 99,
};

// Ids that no tag defines.
enum : uint16_t {
    kCharIdOrphaned = 0xFFF3,
    kCharIdImageWrapper = 0xFFF4,
    kCharIdSpritePlaceholder = 0xFFFC,
};

// The name the debugger and profiler show for a type ("" for an unknown one).
const char* CharacterTypeName(int32_t type);

struct CharacterDef {
    CharacterDef(ScriptPlayer* owner, uint16_t id, int32_t type, uint16_t tagCode);
    ~CharacterDef();
    CharacterDef(const CharacterDef&) = delete;
    CharacterDef& operator=(const CharacterDef&) = delete;

    // Releases what the entry owns (never the entry).
    void FreeData();
    // The kept tag data in the owner's current movie data, or null.
    const uint8_t* Data() const;
    // The grid a DefineScalingGrid tag gave the character; false (and an
    // empty rectangle) without one.
    bool ReadScalingGrid(SRECT& out) const;

    // Kind-specific data read from the tag's header fields.
    union Payload {
        struct {
            uint16_t frameCount;
        } sprite;
        struct {
            uint8_t format;
            uint32_t sampleCount; // lowered to what the data holds
            uint16_t seekSamples;
            uint8_t loaded;       // a loaded MP3 file's definition
            double exactSamples;  // what the data holds, by codec
        } sound;
        struct {
            // Per slot (frame number mod frameCount): the offset of a played
            // VideoFrame's data in the movie (0 for none) and its length.
            int32_t* frameData;
            int32_t* frameLength;
            uint16_t frameCount;
            uint16_t width;
            uint16_t height;
            uint8_t codec;
        } video;
        struct {
            uint8_t flags; // DefineShape4's and DefineMorphShape2's flag byte
        } shape;
        struct {
            // CSMSettings' data after its text id (-1 for none).
            int32_t csmData;
            int32_t csmLength;
        } text;
        struct {
            // Offsets of DefineButtonSound's and DefineButtonCxform's data
            // after their button id (-1 for none; the first tag wins).
            int32_t soundData;
            int32_t soundLength;
            int32_t cxformData;
            int32_t cxformLength;
            uint8_t flags; // DefineButton2's (bit 0: track as menu)
        } button;
        struct {
            // Position and form of the tag's header: a bitmap's data must
            // never be read before its tag.
            int32_t tagStart;
            uint8_t longHeader;
            CharacterBits* bits; // the pixel store, decoded on demand; owned
        } bits;
        struct {
            uint8_t flags;
            uint8_t language;
            uint16_t glyphCount;
            uint16_t infoTagCode; // the last DefineFontInfo applied
            int32_t infoData;     // offset of the first DefineFontInfo's data, -1 for none
            int32_t infoLength;
            const char* name; // owned copy
            int32_t headerLength; // DefineFont2/3: name length + 3
            FontTables* tables;   // glyph bounds, kerning, zones; owned, null when none
            uint8_t zoneHint;     // DefineFontAlignZones' (0 thin, 1 medium, 2 thick)
        } font;
    } m_payload;
    SRECT m_edgeBounds;
    SRECT m_bounds;
    int32_t m_scalingGrid; // offset of the scaling-grid rectangle, -1 when none
    int32_t m_scalingGridLength;
    CharacterDef* m_next;
    ScriptPlayer* m_owner;
    char* m_exportName; // owned copy, null when not exported
    int32_t m_data;     // offset of the kept tag data in the owner's movie data, -1 for none
    CharacterDef* m_target; // an external entry's definition in the exporting movie
    int32_t m_length;
    int32_t m_type;
    uint16_t m_id;
    uint16_t m_tagCode;
    uint8_t m_flags; // bit 0 made at run time, bit 1 bound to a script class
    // Display objects placed from the entry and not yet removed: a freed
    // (orphaned) entry is released with its last one.
    int32_t m_useCount;
};
