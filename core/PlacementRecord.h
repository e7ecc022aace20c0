#pragma once

// What the placement tags hand to the display list, and the filter list a
// PlaceObject3 record may carry (kept as plain records: identifier and where
// its bytes lie; the engine filter objects are made from them by the
// filters).

#include "core/ColorTransform.h"
#include "core/Geometry.h"
#include "core/ScriptAtom.h"

#include <cstdint>

class SwfStream;
class ScriptThread;
struct CharacterDef;

// Place flags of PlaceObject2 (one byte) and PlaceObject3 (two bytes).
enum PlaceFlags : uint32_t {
    kPlaceMove = 0x0001,
    kPlaceCharacter = 0x0002,
    kPlaceMatrix = 0x0004,
    kPlaceColorTransform = 0x0008,
    kPlaceRatio = 0x0010,
    kPlaceName = 0x0020,
    kPlaceClipDepth = 0x0040,
    kPlaceClipActions = 0x0080,
    kPlaceFilters = 0x0100,
    kPlaceBlendMode = 0x0200,
    kPlaceCacheAsBitmap = 0x0400,
    kPlaceClassName = 0x0800,
    kPlaceImage = 0x1000,
    kPlaceVisible = 0x2000,
    kPlaceOpaqueBackground = 0x4000,
};

struct FilterRecord {
    uint8_t id;     // 0 drop shadow ... 7 gradient bevel
    int32_t offset; // the record's bytes (after the identifier) in the movie data
    int32_t length;
};

class FilterList {
public:
    static constexpr int kMaxFilters = 255;

    // Reads the count byte and the records, each bounded by the tag; false
    // (stream error set) for an unknown identifier or a record past the tag.
    bool Read(SwfStream& stream);

    int count = 0;
    FilterRecord filters[kMaxFilters];
};

struct PlacementRecord {
    PlacementRecord();

    MATRIX matrix;
    CXFORM cxform;
    uint32_t flags;
    CharacterDef* character;
    ScriptThread* thread;
    int32_t depth;
    uint16_t ratio;
    uint16_t clipDepth;
    uint8_t scriptPlaced;
    ScriptAtom name;
    const char* nameText; // the name in the movie data (interned once the script side exists)
    const uint8_t* clipActions;
    int32_t clipActionsLength;
    void* initObject;
    int32_t swfVersion;
    int32_t clipActionsOffset;
    uint8_t boundary;
    uint8_t blendMode;
    FilterList* filters;
    uint8_t cacheAsBitmap;
    void* scriptObject;
    uint8_t visible;
    uint32_t opaqueBackground;
    int32_t trailing;
};

// A recorder of what the control tags of a timeline do, which tools and
// tests set in place of the display list (a timeline with one places
// nothing).
class PlacementSink {
public:
    virtual ~PlacementSink() = default;
    virtual void PlaceObject(ScriptThread* thread, const PlacementRecord& record) = 0;
    virtual void RemoveObject(ScriptThread* thread, int32_t depth) = 0;
    // Every control tag a timeline plays (ShowFrame included).
    virtual void ControlTag(ScriptThread* thread, int code) = 0;
};
