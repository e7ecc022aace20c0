// Button behaviour: the state machine that turns pointer and focus input
// into the nine button transitions, the visual state of button objects
// (their state children, placed and removed from the definition's button
// records), the actions a transition queues, and the tests that make a
// sprite act as a button.

#include "core/ActionQueue.h"
#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"
#include "core/SwfStream.h"
#include "core/SwfTags.h"
#include "vxgc/VXAlloc.h"

#include <cstdint>

namespace {

// Clip events a sprite answers as a button: press, release, release
// outside, roll over, roll out, drag over, drag out, key press.
constexpr uint32_t kButtonClipEvents = 0x3FC00;

// Button record state bits.
enum : uint8_t {
    kRecordUp = 0x01,
    kRecordOver = 0x02,
    kRecordDown = 0x04,
    kRecordHasFilters = 0x10,
    kRecordHasBlendMode = 0x20,
};

// The record bit shown in each state (index: state, clamped to 5); the hit
// area (0x08) is never shown.
constexpr uint8_t kStateRecordBit[6] = {0, kRecordUp, kRecordOver, kRecordDown, kRecordOver, 0};

struct TransitionInfo {
    uint32_t clipEvent;
    int newState;
    bool menu;
};

// By transition number: the clip event, the tracker's next state and
// whether it is the track-as-menu form.
constexpr TransitionInfo kTransitions[9] = {
    {0x2000, ButtonTracker::kOver, false},        // 0 idle to over
    {0x4000, ButtonTracker::kIdle, false},        // 1 over to idle
    {0x400, ButtonTracker::kDown, false},         // 2 press
    {0x800, ButtonTracker::kOver, false},         // 3 release
    {0x10000, ButtonTracker::kDownOutside, false}, // 4 drag out
    {0x8000, ButtonTracker::kDown, false},        // 5 drag over
    {0x1000, ButtonTracker::kIdle, false},        // 6 release outside
    {0x8000, ButtonTracker::kDown, true},         // 7 idle to down (menu)
    {0x10000, ButtonTracker::kIdle, true},        // 8 down to idle (menu)
};

int StateRecordBit(int state) { return kStateRecordBit[state < 0 ? 0 : state > 5 ? 5 : state]; }

bool IsSpriteKind(int32_t kind) { return kind == kCharSprite || kind == kCharSpriteExternal; }

bool IsScriptVMMovie(const CharacterDef* def) { return def && def->m_owner && def->m_owner->m_as3Movie; }

uintptr_t ParentIdentity(const SObject* obj)
{
    return obj && obj->m_parent ? reinterpret_cast<uintptr_t>(obj->m_parent.value()) + ButtonTracker::kNoParent
                                : ButtonTracker::kNoParent;
}

// One button record of a definition.
struct ButtonRecord {
    uint8_t states;
    uint16_t id;
    uint16_t depth;
    MATRIX matrix;
    CXFORM cxform;
    uint8_t blendMode;
};

// Reads the button records of a definition in order; a record that runs
// past the data ends the walk silently. For DefineButton the colour
// transforms come from the separate DefineButtonCxform data, without alpha.
class ButtonRecordReader {
public:
    explicit ButtonRecordReader(const CharacterDef* def)
        : m_button2(def->m_tagCode == stagDefineButton2)
        , m_version(def->m_owner ? def->m_owner->GetSwfVersion() : 0)
    {
        ScriptPlayer* movie = def->m_owner;
        if (!movie || def->m_data < 0 || !movie->m_stream.Buffer())
            return;
        m_stream.AttachShared(movie->m_stream.Buffer(), def->m_data, def->m_data + def->m_length);
        if (m_button2)
            m_stream.Skip(2); // the offset of the condition actions
        const auto& b = def->m_payload.button;
        if (!m_button2 && b.cxformData >= 0)
            m_cxforms.AttachShared(movie->m_stream.Buffer(), b.cxformData, b.cxformData + b.cxformLength);
        m_ok = !m_stream.error;
    }
    ~ButtonRecordReader()
    {
        m_stream.Detach();
        m_cxforms.Detach();
    }

    bool Next(ButtonRecord& r)
    {
        if (!m_ok)
            return false;
        r.states = m_stream.ReadU8();
        if (m_stream.error || r.states == 0)
            return m_ok = false;
        r.id = m_stream.ReadU16();
        r.depth = m_stream.ReadU16();
        m_stream.ReadMatrix(&r.matrix);
        r.cxform = CXFORM{0, 256, 0, 256, 0, 256, 0, 256, 0};
        if (m_button2) {
            m_stream.ReadColorTransform(&r.cxform, true);
        } else if (m_cxforms.Buffer() && m_cxforms.Available() > 0) {
            m_cxforms.ReadColorTransform(&r.cxform, false);
        }
        r.blendMode = 1;
        if (m_button2 && m_version >= 8) {
            if ((r.states & kRecordHasFilters) && !SkipFilters())
                return m_ok = false;
            if (r.states & kRecordHasBlendMode)
                r.blendMode = m_stream.ReadU8();
        }
        if (m_stream.error)
            return m_ok = false;
        return true;
    }

private:
    // The filters of a state child are drawn by the filters subsystem; the
    // records are stepped over (each is checked against the data).
    bool SkipFilters()
    {
        auto* filters = static_cast<FilterList*>(vxAllocFlags(sizeof(FilterList), VXgc::kAllocCanFail));
        if (!filters)
            return false;
        const bool ok = filters->Read(m_stream);
        vxFree(filters);
        return ok;
    }

    SwfStream m_stream;
    SwfStream m_cxforms;
    bool m_button2;
    int m_version;
    bool m_ok = false;
};

// The child of parent at exactly depth, with the link that holds it.
VXgc::GCMember<SObject>* FindChildLink(SObject* parent, int32_t depth)
{
    VXgc::GCMember<SObject>* link = &parent->m_firstChild;
    while (*link && (*link)->m_depth < depth)
        link = &(*link)->m_nextSibling;
    return *link && (*link)->m_depth == depth ? link : nullptr;
}

// Whether a definition is already shown by obj or one of its ancestors:
// showing it again below would nest without end.
bool DefinitionOnAncestorChain(const SObject* obj, const CharacterDef* def)
{
    for (; obj; obj = obj->m_parent)
        if (obj->m_character == def)
            return true;
    return false;
}

// A state child's depth: the record's depth plus the button's, computed in
// 64 bits; false when the sum leaves the 32-bit depths.
bool StateChildDepth(const SObject* button, uint16_t recordDepth, int32_t* depth)
{
    const int64_t sum = int64_t(recordDepth) + int64_t(button->m_depth);
    if (sum < INT32_MIN || sum > INT32_MAX)
        return false;
    *depth = int32_t(sum);
    return true;
}

// The label a sprite acting as a button goes to for a clip event, or null.
const char* ButtonStateLabel(uint32_t clipEvent, bool menu)
{
    switch (clipEvent) {
    case 0x400:  // press
    case 0x8000: // drag over
        return "_down";
    case 0x800:  // release
    case 0x2000: // roll over
        return "_over";
    case 0x10000: // drag out
        return menu ? "_up" : "_over";
    case 0x1000: // release outside
    case 0x4000: // roll out
        return "_up";
    default:
        return nullptr;
    }
}

} // namespace

// ---- Clip-action events ------------------------------------------------

uint32_t ClipActionEventMask(const PlacementRecord& rec)
{
    // The clip actions start with a reserved word and the union of every
    // record's events: 16 bits up to SWF 5, 32 bits from SWF 6.
    if (!rec.clipActions)
        return 0;
    const uint8_t* p = rec.clipActions;
    const int32_t n = rec.clipActionsLength;
    if (rec.swfVersion >= 6)
        return n >= 6 ? uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24 : 0;
    return n >= 4 ? uint32_t(p[2]) | uint32_t(p[3]) << 8 : 0;
}

// ---- Button tests ------------------------------------------------------

bool SObject::HasButtonBehavior() const
{
    if (!IsSpriteKind(m_kind) || !m_thread)
        return false;
    // A script-VM sprite acts as a button through its buttonMode, which
    // needs its script object; classic sprites through the button events
    // of their clip actions (their classic objects, once they exist, add
    // the events their handlers define).
    if (m_scriptObject)
        return false;
    if (!m_thread->m_owner || m_thread->m_owner->m_as3Movie)
        return false;
    return (m_clipEventMask & kButtonClipEvents) != 0;
}

bool SObject::IsInButtonModeSprite() const
{
    // Only a script-VM Sprite carries a button mode; none exists yet.
    return false;
}

bool SObject::IsButtonObject() const { return m_kind == kCharButton; }

bool SObject::GetClipBoolean(const char* member, bool defaultValue) const
{
    // Members live on the classic script object of the object's timeline;
    // until the classic interpreter makes them, every member is undefined.
    (void)member;
    return defaultValue;
}

ScriptAtom SObject::GetClipMember(const char* member) const
{
    (void)member;
    return ScriptAtom();
}

bool SObject::TrackAsMenu() const
{
    const bool byDefinition = m_kind == kCharButton && m_character && m_character->m_tagCode == stagDefineButton2
        && (m_character->m_payload.button.flags & 1);
    return GetClipBoolean("trackAsMenu", byDefinition);
}

int SObject::TakeTrackedButtonState()
{
    // A button placed where a tracker remembers one (same parent,
    // definition, depth and ratio: the same button placed again) takes
    // the tracker and its state.
    DisplayList* list = GetDisplayList();
    if (!list)
        return ButtonTracker::kIdle;
    for (ButtonTracker& tracker : list->m_trackers) {
        if (tracker.definition && tracker.definition == m_character && tracker.parentIdentity == ParentIdentity(this)
            && tracker.depth == m_depth && tracker.ratio == Aux()->ratio) {
            tracker.SetButton(m_player, this);
            return tracker.state;
        }
    }
    return ButtonTracker::kIdle;
}

// ---- Visual state ------------------------------------------------------

void CorePlayer::SetButtonState(SObject* obj, int state, bool force)
{
    if (!obj || obj->HasButtonBehavior() || obj->m_kind != kCharButton)
        return;
    const int oldState = obj->ButtonState();
    if (state == oldState && !force)
        return;
    CharacterDef* def = obj->m_character;
    // A script-VM button shows its SimpleButton's state objects; without
    // its script object there is nothing to show.
    if (!def || IsScriptVMMovie(def))
        return;
    if (CheckScriptStack() != 0)
        return;
    if (m_buttonStateNesting >= kMaxButtonStateNesting) {
        TraceWarning(2, kMsgPlaceDepthFailed, {obj->m_depth});
        return;
    }
    m_buttonStateNesting++;
    const int shown = StateRecordBit(state);
    const int wasShown = StateRecordBit(oldState);
    ButtonRecord r;
    // Children of records no longer shown go first ...
    for (ButtonRecordReader reader(def); reader.Next(r);) {
        int32_t depth;
        if ((r.states & shown) || !(r.states & wasShown) || !StateChildDepth(obj, r.depth, &depth))
            continue;
        VXgc::GCMember<SObject>* link = FindChildLink(obj, depth);
        if (!link || ((*link)->m_flags & kObjBusy))
            continue;
        SObject* child = *link;
        child->m_flags |= kObjBusy;
        if (!DestroyObject(link, obj->GetDisplayList()))
            child->m_flags &= ~uint32_t(kObjBusy);
    }
    // ... then those of records newly shown are placed.
    for (ButtonRecordReader reader(def); reader.Next(r);) {
        if (!(r.states & shown) || (r.states & wasShown))
            continue;
        PlacementRecord rec;
        if (!StateChildDepth(obj, r.depth, &rec.depth)) {
            TraceWarning(2, kMsgPlaceDepthFailed, {int32_t(r.depth)});
            continue;
        }
        CharacterDef* child = def->m_owner ? def->m_owner->FindCharacter(r.id) : nullptr;
        if (!child || child == def)
            continue;
        if (DefinitionOnAncestorChain(obj, child)) {
            TraceWarning(2, kMsgPlaceDepthFailed, {rec.depth});
            continue;
        }
        rec.character = child;
        rec.flags = kPlaceCharacter | kPlaceMatrix | kPlaceColorTransform | kPlaceBlendMode;
        rec.matrix = r.matrix;
        rec.cxform = r.cxform;
        rec.blendMode = r.blendMode;
        rec.swfVersion = def->m_owner->GetSwfVersion();
        PlaceObject(this, obj, rec);
        if (m_abortScript)
            break;
    }
    m_buttonStateNesting--;
    obj->m_flags = (obj->m_flags & ~uint32_t(kObjButtonStateMask)) | (uint32_t(state) << 13 & kObjButtonStateMask);
}

// ---- The state machine -------------------------------------------------

bool DisplayList::UpdateButtons(SObject* hit, bool buttonDown, int source)
{
    bool any = false;
    // A transition that empties the tracker lets the object under the input
    // start its own at once (leaving one button for another is one call);
    // twice at most.
    for (int pass = 0; pass < 2; pass++) {
        if (hit && IsScriptVMMovie(hit->m_character) && !SObject::IsInParentChain(hit, m_root))
            return any;
        ButtonTracker& tracker
            = m_trackers[m_player->GetExecutingSwfVersion() > 8 && source == kSourcePointer ? 1 : 0];
        SObject* p = tracker.Button();
        if (!p && (tracker.button || tracker.state != ButtonTracker::kIdle))
            tracker.Clear(); // its button went
        int transition = -1;
        SObject* on = nullptr;
        switch (tracker.state) {
        case ButtonTracker::kIdle:
            if (hit && !buttonDown)
                transition = 0, on = hit;
            else if (hit && buttonDown && hit->IsButtonObject() && hit->TrackAsMenu())
                transition = 7, on = hit;
            break;
        case ButtonTracker::kOver:
            if (hit == p) {
                if (buttonDown)
                    transition = 2, on = hit;
            } else {
                transition = 1, on = p;
            }
            break;
        case ButtonTracker::kDown:
            if (hit == p) {
                if (!buttonDown)
                    transition = 3, on = hit;
            } else {
                transition = p->TrackAsMenu() ? 8 : 4, on = p;
            }
            break;
        case ButtonTracker::kDownOutside:
            if (hit == p)
                transition = 5, on = hit;
            else if (!buttonDown)
                transition = 6, on = p;
            break;
        }
        if (transition < 0)
            return any;
        DoButtonTransition(on, transition, &tracker);
        any = true;
        if (tracker.Button() || !hit || hit == on || !hit->GetClipBoolean("enabled", true))
            return any;
    }
    return any;
}

void DisplayList::DoButtonTransition(SObject* obj, int transition, ButtonTracker* tracker)
{
    const bool enabled = obj->GetClipBoolean("enabled", true);
    // Only a list shown in a window tracks its buttons (off-screen lists
    // drawn into bitmaps do not); until views exist, that is the player's
    // main list.
    if (m_player->GetDisplayList() != this)
        return;
    const TransitionInfo& info = kTransitions[transition];
    tracker->state = info.newState;
    bool recordObject = true;
    if (enabled) {
        ButtonTracker& other = tracker == &m_trackers[0] ? m_trackers[1] : m_trackers[0];
        const bool shared = m_player->GetExecutingSwfVersion() > 8 && other.Button() == obj;
        if (shared && (transition == 0 || transition == 1 || transition == 6)) {
            recordObject = false;
        } else if (shared && transition == 8) {
            m_player->SetButtonState(obj, ButtonTracker::kOver, false);
            DoButtonAction(obj, 3);
        } else if (!(shared && other.state == ButtonTracker::kDown)) {
            m_player->SetButtonState(obj, tracker->state, false);
            DoButtonAction(obj, transition);
        }
    } else {
        tracker->state = ButtonTracker::kIdle;
        m_player->SetButtonState(obj, ButtonTracker::kIdle, false);
    }
    if (!recordObject)
        return;
    if (tracker->state == ButtonTracker::kIdle) {
        tracker->Clear();
        return;
    }
    tracker->SetButton(m_player, obj);
    tracker->parentIdentity = ParentIdentity(obj);
    tracker->definition = obj->m_character;
    tracker->depth = obj->m_depth;
    tracker->ratio = obj->Aux()->ratio;
}

void DisplayList::DoButtonAction(SObject* obj, int transition)
{
    const TransitionInfo& info = kTransitions[transition];
    if (IsSpriteKind(obj->m_kind)) {
        ScriptThread* thread = obj->m_thread;
        if (!info.clipEvent || !thread)
            return;
        if (!thread->m_owner || !thread->m_owner->m_as3Movie) {
            thread->DispatchClipEvent(info.clipEvent, 0, info.menu, false, nullptr);
            return;
        }
        if (!obj->HasButtonBehavior())
            return;
        if (const char* label = ButtonStateLabel(info.clipEvent, info.menu)) {
            const int32_t frame = thread->FindFrameLabel(label, 0, false);
            if (frame >= 0)
                thread->GotoFrame(frame);
        }
        return;
    }
    if (obj->m_kind != kCharButton)
        return;
    // Condition actions run in the parent's timeline.
    const CharacterDef* def = obj->m_character;
    ScriptPlayer* movie = def ? def->m_owner : nullptr;
    ScriptThread* target = obj->m_parent ? obj->m_parent->m_thread : nullptr;
    ActionList* main = m_player->m_actionLists[kActionQueueMain];
    if (!movie || !main || def->m_data < 0)
        return;
    const uint8_t* data = movie->MovieData();
    const int32_t start = def->m_data;
    const int32_t end = def->m_data + def->m_length;
    if (def->m_tagCode == stagDefineButton2) {
        if (end - start < 2)
            return;
        const int32_t offset = data[start] | data[start + 1] << 8;
        int32_t pos = start + offset;
        // Each record: u16 size (0 for the last), u16 conditions, actions.
        while (offset != 0 && pos <= end - 4) {
            const int32_t size = data[pos] | data[pos + 1] << 8;
            const uint32_t conditions = uint32_t(data[pos + 2] | data[pos + 3] << 8);
            const int32_t recordEnd = size ? pos + size : end;
            if (recordEnd > end || recordEnd < pos + 4)
                break;
            if (conditions & (1u << transition))
                main->QueueActions(m_player, data + pos + 4, pos + 4, target, kActionNoEvent, nullptr, nullptr,
                                   recordEnd - pos - 4, 0);
            if (!size)
                break;
            pos = recordEnd;
        }
    } else if (transition == 3) {
        // DefineButton: the actions follow the records.
        SwfStream s;
        s.AttachShared(movie->m_stream.Buffer(), start, end);
        MATRIX m;
        while (!s.error && s.ReadU8() != 0 && !s.error) {
            s.Skip(4);
            s.ReadMatrix(&m);
        }
        if (!s.error && s.pos < end)
            main->QueueActions(m_player, data + s.pos, s.pos, target, kActionNoEvent, nullptr, nullptr, end - s.pos, 0);
        s.Detach();
    }
    // A button of a SWF 6 or later movie also queues its own event entry
    // once buttons have their own timelines; button sounds come with sound.
}

// ---- The roll-over refresh of the frame advance --------------------------

void CorePlayer::RollOverRefresh()
{
    // Objects that moved under a still pointer get their roll-over and
    // roll-out: every list with a view, unless a press is tracked, a button
    // is held or no mouse event was seen yet.
    if (m_buttonHeld || m_lastButtonState < 0)
        return;
    DisplayListIterator it(&m_displayListManager, true);
    while (DisplayList* list = it.Next()) {
        if (list != GetDisplayList())
            continue;
        bool tracking = false;
        for (const ButtonTracker& t : list->m_trackers)
            tracking |= t.state == ButtonTracker::kDown || t.state == ButtonTracker::kDownOutside;
        if (tracking)
            continue;
        DispatchMouseEvent(list, kMouseEventMove, m_lastPointer.x, m_lastPointer.y, 0, nullptr);
    }
}

SObject* DisplayList::PointerTrackerButton()
{
    // From SWF 9 the pointer has the second tracker to itself.
    return m_trackers[m_player->GetExecutingSwfVersion() > 8 ? 1 : 0].Button();
}
