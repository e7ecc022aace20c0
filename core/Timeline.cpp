// Timeline control: a timeline's frame step, seeking (replaying tags up to
// a frame, from the first tag when the frame lies behind), go-to and play,
// and the clip events a timeline delivers.

#include "core/ScriptPlayer.h"

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/TimelineWalk.h"

#include "vxgc/GC.h"
#include "vxgc/WriteBarrier.h"

#include <cstdio>

namespace {

constexpr uint16_t kThreadPlayingBits = kThreadPlaying | kThreadFlag4;
// The last SWF version in which a go-to of a script-VM movie keeps its
// timelines from stepping again in the same frame.
constexpr int kLastSkipStepVersion = 9;

// The button-state label a button event goes to in a sprite acting as a
// button; null for other events.
const char* ButtonStateLabel(uint32_t event, bool labelFlag)
{
    switch (event) {
    case 0x400:
    case 0x8000:
        return "_down";
    case 0x800:
    case 0x2000:
        return "_over";
    case 0x1000:
    case 0x4000:
        return "_up";
    case 0x10000:
        return labelFlag ? "_up" : "_over";
    default:
        return nullptr;
    }
}

} // namespace

void ScriptThread::SetRootObject(SObject* root)
{
    VXgc::writeBarrier(reinterpret_cast<void**>(&m_rootObject), root);
}

void ScriptThread::AttachDefinition(const CharacterDef* def)
{
    // The definition's tags lie in the movie's data (they are complete once
    // defined); the reader shares the movie's block.
    ScriptPlayer* movie = def->m_owner;
    if (!movie || def->m_data < 0 || !movie->m_stream.Buffer()) {
        m_endOfData = m_firstTagPos = 0;
        return;
    }
    m_stream.AttachShared(movie->m_stream.Buffer(), def->m_data, -1);
    m_firstTagPos = def->m_data;
    m_endOfData = def->m_data + def->m_length;
    m_frameCount = def->m_payload.sprite.frameCount;
    m_currentFrame = -1;
    m_frameLabel = -1;
}

SObject* ScriptThread::MakeRootObject()
{
    ScriptPlayer* movie = m_owner;
    DisplayList* list = m_displayList ? m_displayList : m_player->GetDisplayList();
    if (!list || !list->m_root)
        return nullptr;
    CharacterDef* def = movie->DefineCharacter(kCharIdMovieRoot);
    if (def)
        def->m_type = kCharRoot;
    else
        def = movie->FindCharacter(kCharIdMovieRoot);
    if (!def)
        return nullptr;
    PlacementRecord rec;
    rec.flags = kPlaceCharacter;
    rec.character = def;
    rec.depth = m_levelNumber;
    if (movie->m_as3Movie) {
        char name[24];
        snprintf(name, sizeof name, "root%d", ++m_player->m_rootNameCounter);
        rec.name = m_player->Intern(name);
    }
    SObject* root = ::PlaceObject(m_player, list->m_root, rec);
    if (!root)
        return nullptr;
    m_flags |= kThreadMadeRoot;
    if (movie->m_as3Movie)
        root->m_flags |= kObjGeneratedName;
    root->SetThread(this);
    SetRootObject(root);
    VXgc::writeBarrier(reinterpret_cast<void**>(&m_displayList), list);
    return root;
}

void ScriptThread::DoFrame(int32_t frames)
{
    if (m_flags & kThreadFlag20) {
        m_flags &= ~uint16_t(kThreadFlag20);
        return;
    }
    if (m_flags & kThreadFrozen)
        return;
    DispatchClipEvent(kClipEnterFrame, 0, false, false, nullptr);
    if (!(m_flags & kThreadPlaying))
        return;
    int64_t target = int64_t(m_currentFrame) + frames;
    if (IsMainTimeline() && target > m_owner->m_framesLoaded)
        target = m_owner->m_framesLoaded;
    const int result = SeekFrame(static_cast<int32_t>(target), false);
    if (result == kSeekNotParsed)
        return;
    // The streaming sound of the timeline stops with it once sound exists.
    if (result < 0) {
        m_flags &= ~kThreadPlayingBits;
    } else if (result == kTagEndReached) {
        if ((m_flags & kThreadLoop) && m_currentFrame != 0)
            SeekFrame(0, true);
        else
            m_flags &= ~kThreadPlayingBits;
    }
}

int ScriptThread::SeekFrame(int32_t target, bool rebuild)
{
    if (m_status != kMovieGood)
        return m_status;
    if (!m_owner || !m_player)
        return kMovieNoPlayer;
    m_status = static_cast<int16_t>(m_player->CheckScriptStack());
    if (m_status != kMovieGood)
        return m_status;
    if (!m_owner->m_headerParsed)
        return kSeekNotParsed;
    if (m_owner->m_definitionsOnly && IsMainTimeline() && !(m_owner->m_loadFlags & kLoadFlagStreamMp3))
        return 0;
    if (m_flags & kThreadFrozen)
        return 0;
    if (!m_rootObject && !MakeRootObject())
        return kSeekNoRoot;

    if (!rebuild)
        return ProcessTagsUntilFrame(target);

    if (m_currentFrame > target) {
        // Backwards: replay from the first tag into an empty chain and
        // reconcile it with what was on screen. The old chain and the root
        // are held by this frame's stack (which the collector scans) while
        // the replay runs.
        SObject* root = m_rootObject;
        SObject* oldChain = root->m_firstChild;
        root->m_firstChild = nullptr;
        root->m_flags |= kObjChildArrayStale;
        root->m_childCount = 0;
        m_flags &= ~uint16_t(kThreadEndReached);
        m_stream.pos = m_firstTagPos;
        m_currentFrame = -1;
        m_frameLabel = -1;
        m_flags |= kThreadSeeking | kThreadFlag80;
        ProcessTagsUntilFrame(target - 1);
        m_flags &= ~uint16_t(kThreadSeeking);
        const int result = ProcessTagsUntilFrame(target);
        MergeRebuiltFrame(m_player, root, oldChain);
        asm volatile("" : : "r"(root), "r"(oldChain) : "memory");
        return result;
    }
    m_flags |= kThreadSeeking | kThreadFlag80;
    ProcessTagsUntilFrame(target - 1);
    m_flags &= ~uint16_t(kThreadSeeking);
    return ProcessTagsUntilFrame(target);
}

void ScriptThread::GotoFrame(int32_t frame)
{
    m_flags &= ~kThreadPlayingBits;
    SeekFrame(frame < 0 ? 0 : frame, true);
    if (m_owner && m_owner->m_as3Movie && m_owner->GetSwfVersion() <= kLastSkipStepVersion && m_rootObject)
        ForEachTimelineRoot(m_rootObject, [](SObject* obj) { obj->m_thread->m_flags |= kThreadFlag20; });
}

void ScriptThread::Play(bool restartAtEnd)
{
    m_flags |= kThreadFlag80;
    if (restartAtEnd && !(m_flags & kThreadLoop) && m_currentFrame >= m_frameCount - 1)
        GotoFrame(0);
    m_flags |= kThreadPlayingBits;
}

bool ScriptThread::DispatchClipEvent(uint32_t event, int32_t value, bool labelFlag, bool actionFlag, ActionList* list)
{
    (void)value;
    (void)actionFlag;
    (void)list;
    if (m_owner && m_owner->m_as3Movie && event != kClipLoad && event != kClipData)
        return false;
    if (event == kClipEnterFrame)
        m_clipEventRecord = 0;
    if ((event & kClipOncePerFrame) && (m_clipEventRecord & event))
        return false;
    if (!(event & (kClipOncePerFrame | kClipRepeating)))
        return false;
    m_clipEventRecord |= event;
    // Clip-action code and the handlers of classic script objects run with
    // the classic interpreter; until then nothing is queued.
    const bool queued = false;
    if (!m_owner || m_owner->GetSwfVersion() <= 5)
        return queued;
    if (const char* label = ButtonStateLabel(event, labelFlag)) {
        const int32_t frame = FindFrameLabel(label, 0, false);
        if (frame >= 0)
            GotoFrame(frame);
    }
    return queued;
}
