#include "core/ScriptPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/SwfTags.h"

#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

ScriptThread::ScriptThread(CorePlayer* player)
    : m_flags(kThreadLoop | kThreadPlaying | kThreadFlag4 | kThreadFlag80), m_player(player),
      m_status(kMovieGood), m_owner(nullptr), m_parentMovie(nullptr), m_currentFrame(-1), m_firstTagPos(0),
      m_endOfData(0), m_dataOffset(0), m_frameCount(0), m_levelNumber(0), m_firstAbcPos(-1),
      m_frameLabel(-1), m_sink(nullptr), m_soundStream(nullptr), m_rootObject(nullptr), m_displayList(nullptr),
      m_clipEventRecord(0)
{
}

ScriptThread::~ScriptThread()
{
    if (m_soundStream)
        vxFree(m_soundStream);
}

SoundStreamState* ScriptThread::GetSoundStreamState()
{
    if (!m_soundStream) {
        m_soundStream = static_cast<SoundStreamState*>(vxAllocFlags(sizeof(SoundStreamState), VXgc::kAllocCanFail));
        if (m_soundStream) {
            memset(m_soundStream, 0, sizeof *m_soundStream);
            m_soundStream->playbackFormat = 11;
        }
    }
    return m_soundStream;
}

int64_t ScriptThread::StreamStartPosition(int32_t frame, int32_t samplesPerFrame, int rateIndex)
{
    if (frame <= 0 || samplesPerFrame <= 0)
        return 0;
    static const int kShifts[4] = {3, 2, 1, 0};
    return int64_t(frame) * samplesPerFrame << kShifts[rateIndex & 3];
}

void ScriptThread::VideoFrame()
{
    const uint16_t id = m_stream.ReadU16();
    CharacterDef* c = m_owner && !m_stream.error ? m_owner->FindCharacter(id) : nullptr;
    if (!c || c->m_type != kCharVideo || c->m_payload.video.frameCount == 0)
        return;
    const uint16_t frame = m_stream.ReadU16();
    if (m_stream.error)
        return;
    // The video decoder reads the frame from the slot when it draws.
    const int slot = frame % c->m_payload.video.frameCount;
    c->m_payload.video.frameData[slot] = m_stream.pos;
    c->m_payload.video.frameLength[slot] = m_stream.tagEnd - m_stream.pos;
}

void ScriptThread::SoundStreamHead()
{
    SoundStreamState* state = GetSoundStreamState();
    if (!state) {
        m_stream.error = 1;
        return;
    }
    state->playbackFormat = m_stream.ReadU8();
    state->streamFormat = m_stream.ReadU8();
    state->samplesPerBlock = m_stream.ReadU16();
    // A streaming MP3 load plays without synchronising to frames.
    state->noSync = m_owner && (m_owner->m_loadFlags & kLoadFlagStreamMp3) ? 1 : 0;
    state->samplesPerFrame = state->noSync ? 0 : state->samplesPerBlock;
    state->latencySeek = (state->streamFormat >> 4) == 2 ? m_stream.ReadU16() : 0;
}

bool ScriptThread::gcTrace(VXgc::GC* gc, size_t)
{
    if (m_owner != this)
        gc->markExactPointer(m_owner);
    gc->markExactPointer(m_parentMovie);
    gc->markExactPointer(m_rootObject);
    gc->markExactPointer(m_displayList);
    return false;
}

const char* ScriptThread::CurrentFrameLabel() const
{
    const uint8_t* data = m_stream.Data();
    return data && m_frameLabel >= 0 ? reinterpret_cast<const char*>(data + m_frameLabel) : nullptr;
}

bool ScriptThread::IsMainTimeline() const
{
    return m_owner == static_cast<const ScriptThread*>(this);
}

// ---------------------------------------------------------------------------
// Tag dispatch

int ScriptThread::ProcessTag()
{
    if (m_flags & kThreadEndReached)
        return kTagEndReached;
    if (!m_player)
        return m_status = kMovieNoPlayer;
    const int code = m_stream.ReadTagHeader(m_endOfData);
    if (code == SwfStream::kTagBad) {
        m_player->AbortScriptCorruptData();
        return kTagInvalid;
    }
    if (code == SwfStream::kTagNeedsData)
        return kTagWait;

    if (!ProcessDefinitionTag(code)) {
        // Control tags run for sprites, and for main timelines of movies that
        // are not loaded only for their definitions.
        if (!m_owner || !m_owner->m_definitionsOnly || !IsMainTimeline())
            ProcessControlTag(code);
    }

    m_stream.pos = m_stream.tagEnd;
    if (m_stream.error)
        m_player->SetScriptAbort(true);
    if (m_player->m_abortScript)
        m_status = kMovieRefused;
    return m_status;
}

int ScriptThread::ProcessTagsUntilFrame(int32_t frame)
{
    int result = 0;
    while (m_currentFrame < frame) {
        result = ProcessTag();
        if (result != 0)
            break;
    }
    return result;
}

void ScriptThread::ProcessControlTag(int code)
{
    switch (code) {
    case stagShowFrame:
        m_currentFrame++;
        break;
    case stagPlaceObject:
        PlaceObject();
        break;
    case stagPlaceObject2:
        PlaceObject2(true);
        break;
    case stagPlaceObject3:
        PlaceObject2(false);
        break;
    case stagRemoveObject:
        RemoveObject(true);
        break;
    case stagRemoveObject2:
        RemoveObject(false);
        break;
    case stagFrameLabel: {
        const int32_t at = m_stream.pos;
        if (m_stream.GetStringInPlace())
            m_frameLabel = at;
        break;
    }
    case stagDoABC:
    case stagDoABC2:
    case stagSymbolClass:
        if (m_firstAbcPos < 0)
            m_firstAbcPos = m_stream.tagStart;
        break;
    case stagSoundStreamHead:
    case stagSoundStreamHead2:
        SoundStreamHead();
        break;
    case stagVideoFrame:
        VideoFrame();
        break;
    case stagSetBackgroundColor:
        SetBackgroundColor();
        break;
    case stagDoAction:
    case stagStartSound:
    case stagStartSound2:
    case stagSoundStreamBlock:
    case stagDoInitAction:
    case stagSetTabIndex:
        // Their consumers (action queue, sound, video) are told through
        // the sink until they exist.
        break;
    default:
        return;
    }
    if (m_sink)
        m_sink->ControlTag(this, code);
}

// ---------------------------------------------------------------------------
// Placement

PlacementRecord::PlacementRecord()
    : matrix{0x10000, 0, 0, 0x10000, 0, 0, 0}, cxform{0, 256, 0, 256, 0, 256, 0, 256, 0}, flags(0),
      character(nullptr), thread(nullptr), depth(0), ratio(0), clipDepth(0), scriptPlaced(0), name(),
      nameText(nullptr), clipActions(nullptr), clipActionsLength(0), initObject(nullptr), swfVersion(0),
      clipActionsOffset(0), boundary(0), blendMode(1), filters(nullptr), cacheAsBitmap(0), scriptObject(nullptr),
      visible(1), opaqueBackground(0), trailing(0)
{
}

CharacterDef* ScriptThread::LookupPlacedCharacter(uint16_t id)
{
    return m_owner ? m_owner->FindCharacter(id) : nullptr;
}

void ScriptThread::PlaceObject()
{
    PlacementRecord r;
    r.flags = kPlaceCharacter | kPlaceMatrix;
    if (m_stream.error) {
        m_player->SetScriptAbort(true);
        return;
    }
    const uint16_t id = m_stream.ReadU16();
    if (m_stream.error) {
        m_player->SetScriptAbort(true);
        return;
    }
    r.character = LookupPlacedCharacter(id);
    if (!r.character)
        return;
    r.depth = m_stream.ReadU16();
    m_stream.ReadMatrix(&r.matrix);
    if (m_stream.Available() > 0) {
        m_stream.ReadColorTransform(&r.cxform, false);
        r.flags |= kPlaceColorTransform;
    }
    r.swfVersion = m_owner ? m_owner->m_swfVersion : 0;
    if (m_stream.error) {
        m_player->SetScriptAbort(true);
        return;
    }
    DeliverPlacement(r);
}

void ScriptThread::PlaceObject2(bool isPlaceObject2)
{
    PlacementRecord r;
    FilterList* filters = nullptr;
    r.flags = isPlaceObject2 ? m_stream.ReadU8() : m_stream.ReadU16();
    r.depth = m_stream.ReadU16();
    r.thread = this;
    const bool as3 = m_owner && m_owner->m_as3Movie;

    if ((r.flags & kPlaceClassName) && as3 && !isPlaceObject2) {
        // The class is looked up in the movie's script domain once the
        // script VM is bound; until then nothing is placed.
        m_stream.SkipString();
        return;
    }
    if (r.flags & kPlaceCharacter) {
        const uint16_t id = m_stream.ReadU16();
        r.character = LookupPlacedCharacter(id);
        if (!r.character)
            return;
        // The image form needs a bitmap and the bitmap wrapper of the
        // script side; a shape placed as an image places nothing.
        if ((r.flags & kPlaceImage) && !isPlaceObject2)
            return;
    }
    if (r.flags & kPlaceMatrix)
        m_stream.ReadMatrix(&r.matrix);
    if (r.flags & kPlaceColorTransform)
        m_stream.ReadColorTransform(&r.cxform, true);
    if (r.flags & kPlaceRatio)
        r.ratio = m_stream.ReadU16();
    if (r.flags & kPlaceName)
        r.nameText = m_stream.GetStringInPlace();
    if (r.flags & kPlaceClipDepth)
        r.clipDepth = m_stream.ReadU16();
    if (!isPlaceObject2) {
        if (r.flags & kPlaceFilters) {
            filters = static_cast<FilterList*>(vxAllocFlags(sizeof(FilterList), VXgc::kAllocCanFail));
            if (!filters) {
                m_stream.error = 1;
                return;
            }
            filters->count = 0;
            filters->Read(m_stream);
            r.filters = filters;
        }
        if (r.flags & kPlaceBlendMode)
            r.blendMode = m_stream.ReadU8();
        if (r.flags & kPlaceCacheAsBitmap)
            r.cacheAsBitmap = m_stream.ReadU8();
        if (r.flags & kPlaceVisible)
            r.visible = m_stream.ReadU8();
        if (r.flags & kPlaceOpaqueBackground) {
            const uint32_t rgba = m_stream.ReadU32();
            // Bytes R, G, B, A become A << 24 | R << 16 | G << 8 | B.
            r.opaqueBackground = (rgba & 0xFF000000u) | (rgba & 0xFF) << 16 | (rgba & 0xFF00) | (rgba >> 16 & 0xFF);
        }
    }
    if (r.flags & kPlaceClipActions) {
        int32_t count = 0;
        const uint8_t* actions = m_stream.RemainingTagData(&count);
        r.clipActions = actions;
        r.clipActionsLength = count;
        r.clipActionsOffset = m_stream.pos + m_dataOffset;
    }
    r.swfVersion = m_owner && m_owner->m_swfVersion ? m_owner->m_swfVersion : 14;
    if (!m_stream.error)
        DeliverPlacement(r);
    if (filters)
        vxFree(filters);
}

void ScriptThread::RemoveObject(bool withCharacterId)
{
    if (withCharacterId)
        m_stream.Skip(2);
    const int32_t depth = m_stream.ReadU16();
    if (m_stream.error)
        return;
    if (m_sink)
        m_sink->RemoveObject(this, depth);
    else if (m_rootObject)
        RemoveObjectAtDepth(m_player, m_rootObject, depth, nullptr);
}

void ScriptThread::DeliverPlacement(PlacementRecord& r)
{
    if (m_sink) {
        m_sink->PlaceObject(this, r);
        return;
    }
    if (!m_rootObject)
        return;
    if (r.nameText && (r.flags & kPlaceName))
        r.name = m_player->InternString(r.nameText, r.swfVersion);
    if (r.flags & kPlaceMove)
        ::MoveObject(m_player, m_rootObject, r);
    else
        ::PlaceObject(m_player, m_rootObject, r);
}

void ScriptThread::SetBackgroundColor()
{
    const uint32_t rgb = m_stream.ReadRGB(false);
    if (!m_stream.error && m_displayList)
        m_displayList->m_backgroundColor = rgb;
}

// ---------------------------------------------------------------------------
// Frame labels

void ScriptThread::AbortCorruptData()
{
    if (m_player)
        m_player->AbortScriptCorruptData();
}

int32_t FindEndOfTags(CorePlayer* player, StreamBuffer* buffer, int32_t length)
{
    const int32_t present = buffer ? buffer->length : 0;
    const int32_t limit = length < 0 || length > present ? present : length;
    SwfStream s;
    s.AttachShared(buffer, 0, limit);
    for (;;) {
        const int code = s.ReadTagHeader(limit);
        if (code < 0)
            break; // corrupt, or the bytes end before an End tag
        s.pos = s.tagEnd;
        if (code == stagEnd)
            return s.pos;
    }
    if (player)
        player->AbortScriptCorruptData();
    return 0;
}

template <typename Visit>
int32_t ScriptThread::WalkFrames(Visit visit)
{
    int32_t frame = 0;
    int32_t result = -1;
    WalkTags(m_firstTagPos, [&](int code, SwfStream& s) {
        if (code == stagEnd)
            return false;
        if (code == stagShowFrame) {
            frame++;
        } else if (code == stagFrameLabel) {
            const char* label = s.GetStringInPlace();
            const int r = label ? visit(frame, label) : 0;
            if (r != 0) {
                result = r > 0 ? frame : -1;
                return false;
            }
        }
        return true;
    });
    return result;
}

namespace {
bool LabelsEqual(const char* a, const char* b, bool caseSensitive)
{
    if (caseSensitive)
        return strcmp(a, b) == 0;
    // Only ASCII letters fold.
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}
}

int32_t ScriptThread::FindFrameLabel(const char* name, int32_t firstFrame, bool caseSensitive)
{
    return WalkFrames([&](int32_t frame, const char* label) {
        return frame >= firstFrame && LabelsEqual(label, name, caseSensitive) ? 1 : 0;
    });
}

const char* ScriptThread::GetFrameLabel(int32_t frame)
{
    const char* found = nullptr;
    WalkFrames([&](int32_t labelFrame, const char* label) {
        if (labelFrame > frame)
            return -1;
        if (labelFrame == frame) {
            found = label;
            return 1;
        }
        return 0;
    });
    return found;
}
