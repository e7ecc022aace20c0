#include "core/CorePlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/IntervalMgr.h"
#include "core/ScriptPlayer.h"
#include "core/ScriptNameTable.h"
#include "core/StringRep16.h"
#include "platform/PlatformClock.h"
#include "tervinx/runtime/HeapHashtable.h"
#include "platform/PlatformFileManager.h"
#include "platform/PlatformSettings.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHooks.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

const char* const kPlayerVersionString = "LNX 11,1,102,62";

const char* const CorePlayer::kNameTexts[kPlayerNameCount] = {
    "", "null", "undefined", "boolean", "string", "object", "movieclip", "function", "number",
    "false", "true", "callee", "caller", "prototype", "this", "super", "Object", "constructor",
    "__proto__", "arguments", "__constructor__", "Function", "__resolve", "length", "scroll",
    "$version", "_global", "_parent", "hitArea", "_root", "maxscroll", "_listeners",
    "deleteStream", "closeStream",
};

const char* const CorePlayer::kClipEventTexts[kClipEventCount] = {
    "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown", "onMouseUp", "onKeyDown",
    "onKeyUp", "onData", "onInitialize", "onPress", "onRelease", "onReleaseOutside", "onRollOver",
    "onRollOut", "onDragOver", "onDragOut", "", "onConstruct", "onChanged", "onScroller",
    "onLoadStart", "onLoadComplete", "onLoadError", "onLoadProgress", "onLoadInit",
};

const char* const CorePlayer::kDisplayPropertyNames[kDisplayPropertyCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse",
};

namespace {

// The player's collector hooks; the name table's purge joins them.
class PlayerGCHooks : public VXgc::GCHooks {
public:
    PlayerGCHooks(VXgc::GC* gc, CorePlayer* player)
        : VXgc::GCHooks(gc)
        , m_player(player)
    {
    }

    // Names only the table still held are dead now: drop them before the
    // sweep frees them.
    void presweep() override { m_player->PurgeDeadNames(); }

private:
    CorePlayer* m_player;
};

void initRunningAverage(RunningAverage& average)
{
    average.sum = 0;
    average.qt = 8;
}

} // namespace

void* CorePlayer::operator new(size_t size) { return vxAlloc(size, 0, VXgc::SizeClassMalloc::kZero); }

void CorePlayer::operator delete(void* p) { vxFree(p); }

CorePlayer::CorePlayer(PlatformGlobals* glob, VXgc::GC* gc)
    : VXgc::GCRoot(gc)
    , m_fixedAlloc(48, VXgc::GCHeap::GetGCHeap())
{
    // Phase 1: member set-up. Nothing here needs the collector entered.
    m_glob.m_glob = glob;
    m_gc = gc;
    ConstructMembers();

    // Phase 2: the entry check.
    if (!EntryCheck())
        return;

    // Phase 3, inside an entry frame: an abort comes back here and ends the
    // construction with the members reached so far.
    VXgc::runInEntryFrame(
        [this] {
            VXgc::GCEnterScope scope(m_gc);
            CorePlayerScope playerScope(this);
            ConstructInsideEntry();
        },
        [] {});
}

void CorePlayer::ConstructMembers()
{
    m_displayListManager.m_gc = m_gc;

    m_policyFileManager.m_pCorePlayer = nullptr;
    initRunningAverage(m_frameIntervals);
    initRunningAverage(m_frameTimes);
    initRunningAverage(m_updateTimes);

    m_lastKey.scan = -1;
    m_lastKey.isDown = true;
    m_soundTransform = SoundXform{100, 100, 0, 0, 100};
    m_slot136[0].capacity = m_slot136[1].capacity = 128;
    m_savedRollChain.capacity = 128;
    m_strictMode.m_corePlayer = this;

    m_undefinedAtom = ScriptAtom();
    for (ScriptAtom& a : m_names)
        a = ScriptAtom();
    for (ScriptAtom& a : m_booleanNames)
        a = ScriptAtom();
    for (ScriptAtom& a : m_clipEventNames)
        a = ScriptAtom();
    m_contextObject = ScriptAtom();
    m_contextObject2 = ScriptAtom();
    m_indexNamesCapacity = 0;
    m_internTableSize = 0;
    m_eventListeners.capacity = 4;

    // Values the member table gives that no later step changes.
    m_slot25 = 1000;
    m_slot60 = true;
    m_slot96 = -1;
    m_uiLanguage = -1;
    m_printOffset = SPOINT{-1, -1};
    m_slot195 = -1;
    m_displayState = true;
    m_slot252 = 2;
    m_playerSwfVersion = kPlayerSwfVersion;
    m_slot271a = true;
    m_slot273 = 1;
    RectSetEmpty(m_dragConstraint);
    RectSetEmpty(m_zoomRect);
}

bool CorePlayer::EntryCheck()
{
    VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap();
    const bool heapAborted = !heap || heap->status() == VXgc::kMemAbort;
    if (!m_dead && (m_terminateRequested || (heapAborted && !VXgc::GCEntryFrame::current()))) {
        // Deleting from inside the constructor would leave the platform
        // class's constructors running on freed memory: the creator
        // (CorePlayer::Create) terminates the player once they are done.
        m_terminateRequested = true;
        return false;
    }
    return true;
}

void CorePlayer::ConstructInsideEntry()
{
    // 1. Memory status, collector policy.
    VXgc::GCHeap::GetGCHeap()->addStatusListener(this);
    const PlatformSettings& settings = PlatformSettings::Get();
    if (settings.minimumBudgetPages)
        m_gc->policy.setMinimumBudgetPages(settings.minimumBudgetPages);

    // 2. File service, counters, collector hooks.
    m_fileManager = new PlatformFileManager();
    m_perfStartTime = m_updateStartTime = m_perfFrameCount = m_skippedUpdates = 0;
    m_maintenanceTime = PlatformGetTickCount();
    m_gcHooks = new PlayerGCHooks(m_gc, this);

    // 3. The root movie and its stage come with the display list (8).
    // 4. The gradient-ramp cache; flags; the security-context table learns
    // this player.
    m_gradRampCache = new GradRampHashTable();
    m_closing = false;
    m_abortScript = false;
    m_activeScriptPlayer = m_executingScriptPlayer = nullptr;
    m_maxRecursionDepth = 256;
    m_securityContexts.m_corePlayer = this;
    m_traceSandboxViolations = true;
    m_slot124 = true;

    // 5. Tables, quality, sound buffer, start time.
    m_crossDomainCache = new HashTable(127);
    m_slot302 = new HashTable(127);
    m_quality = 2;
    m_bestQuality = false;
    m_slot25 = 1000;
    m_soundBufferTime = 5;
    m_startTime = PlatformGetTickCount();

    // 6. Microphone, camera, shared objects, settings and the network
    // monitor belong to subsystems not built yet.
    // 7. The first critical section is ready since phase 1.
    // 8. The shared empty string and the two name-keyed tables.
    m_emptyString = new (m_gc) StringRep16(nullptr, 0, false);
    m_propertyNames = HeapScriptNameHashTable::Create(m_gc, 16);
    m_scriptNameTable = HeapScriptNameHashTable::Create(m_gc, 16);
    // The side record every new display object shares until it writes one.
    m_objectAuxData = new (m_gc, VXgc::kContainsPointers | VXgc::kZero) SObjectAuxiliaryData();
    // The main display list, the first of the chain of display lists, and
    // the empty root movie.
    m_displayList = DisplayList::Create(this);
    if (m_displayList)
        m_displayListManager.Add(m_displayList);
    ResetLevels();
    // 9. The debugger agent is not built yet.
    // 10. Frame-clock state.
    m_slot28 = true;
    ResetFrameClockState();
    // 11, 12: the script thread context and the strict-mode entry need
    // the classic interpreter.
    // 13. The index-name cache and the intern table.
    m_indexNames = static_cast<StringRep16**>(
        vxAllocArray(kIndexNameCacheSize, sizeof(StringRep16*), VXgc::SizeClassMalloc::kZero, true));
    m_indexNamesCapacity = kIndexNameCacheSize;
    m_internTable = static_cast<uintptr_t*>(
        vxAllocArray(kInternTableInitialSize, sizeof(uintptr_t), VXgc::SizeClassMalloc::kZero, true));
    m_internTableSize = kInternTableInitialSize;
    m_internCount = 0;
    m_internDeleted = 0;

    // The fixed names are interned as the player's own version sees them,
    // exactly, so that names differing in case ("object", "Object") stay
    // distinct atoms whatever content loads later.
    m_actionContextSwfVersion = kPlayerSwfVersion;
    // 14. The names the root movie's variables need first; its $version
    // variable is set by the loader once the root movie exists.
    m_names[kNameVersion] = Intern(kNameTexts[kNameVersion]);
    m_names[kNamePrototype] = Intern(kNameTexts[kNamePrototype]);
    m_names[kNameProto] = Intern(kNameTexts[kNameProto]);

    // 15. Access settings.
    m_policyFileManager.m_pCorePlayer = this;
    m_allowScriptAccess = 0;
    m_allowNetworking = 0;
    m_allowFullScreen = true;

    // 16. The context objects need the classic interpreter.
    // 17. The name atoms in member order, the booleans, the clip events.
    m_names[kNameEmpty] = InsertName(m_emptyString, FindNameSlot(m_emptyString->GetBuffer(), 0));
    m_undefinedAtom = ScriptAtom();
    for (int i = 1; i < kPlayerNameCount; i++) {
        if (m_names[i].IsUndefined())
            m_names[i] = Intern(kNameTexts[i]);
    }
    m_booleanNames[0] = m_names[kNameFalse];
    m_booleanNames[1] = m_names[kNameTrue];
    for (int i = 0; i < kClipEventCount; i++)
        m_clipEventNames[i] = Intern(kClipEventTexts[i]);
    // 18. The display-property names, each to its number plus one.
    for (int i = 0; i < kDisplayPropertyCount; i++)
        m_propertyNames->Insert(Intern(kDisplayPropertyNames[i]), uintptr_t(i + 1));
    m_actionContextSwfVersion = 0;

    // 19. The interval manager; the asset cache belongs to the shared-object
    // subsystem. The renderer allocator slots stay empty until a render thread
    // makes its own.
    std::memset(m_runAllocators, 0, sizeof m_runAllocators);
    std::memset(m_edgeAllocators, 0, sizeof m_edgeAllocators);
    std::memset(m_tempAllocators, 0, sizeof m_tempAllocators);
    m_intervalMgr = IntervalMgr::Create(this);
    CreateActionLists();

    // 20. Registration and the frame-rate limit.
    RegisterPlayer(this);
    m_limitFrameRate = settings.limitFramerate;
    m_slot134 = tervinx::HeapHashtableRC::create(m_gc, 4);

    m_constructed = true;
}

void CorePlayer::ResetFrameClockState()
{
    m_frameDueTime = 0.0;
    m_frameDueTime2 = 0.0;
    m_frameStartTime = 0;
    m_frameClockSync = 0;
    m_clockStartTime = 0;
    m_lastUpdateTime = 0;
    m_updateDivisor = 8;
    m_minUpdateInterval = 0;
    m_nextRateCheckTime = 0;
    m_slot91 = -1;
    RectSetEmpty(m_dragConstraint);
}

CorePlayer::~CorePlayer()
{
    // Tolerates every member that a construction ended early left unmade.
    UnregisterPlayer(this);
    // Freed explicitly while every interval is still alive; the collector
    // would finalize them in no particular order.
    if (m_intervalMgr)
        delete m_intervalMgr;
    if (VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap())
        heap->removeStatusListener(this);
    Close();
    delete m_gcHooks;
    delete m_gradRampCache;
    delete m_stageCaptures;
    delete m_fileManager;
    delete m_crossDomainCache;
    delete m_slot302;
    if (m_indexNames)
        vxFree(m_indexNames);
    if (m_internTable)
        vxFree(m_internTable);
}

void CorePlayer::memoryStatusChange(VXgc::MemoryStatus oldStatus, VXgc::MemoryStatus newStatus)
{
    MemoryStatusChanged(int(oldStatus), int(newStatus));
}

void CorePlayer::MemoryStatusChanged(int oldStatus, int newStatus)
{
    (void)oldStatus;
    if (newStatus == VXgc::kMemAbort) {
        m_abortScript = true;
        OnHeapAbort();
    } else if (newStatus == VXgc::kMemNormal) {
        // The bitmap cache (not built yet) is purged here; it is rebuilt at
        // the next frame while the movie runs.
        if (m_frameClockRunning && !m_paused)
            m_bitmapCacheRebuild = true;
    }
}

void* CorePlayer::CreatePlatformObject(void* argument)
{
    (void)argument;
    return nullptr;
}

void CorePlayer::OnPerformanceEvent(int kind)
{
    if (kind == 1)
        WritePerformanceLog();
}

void* CorePlayer::DisplayListObject() { return nullptr; }
DisplayList* CorePlayer::GetDisplayList() { return m_displayList; }

bool CorePlayer::SetDisplayState(bool state)
{
    if (m_closing || m_dead || state == m_displayState)
        return false;
    m_displayState = state;
    return true;
}

void CorePlayer::ClosePlayer() { m_closing = true; }

void CorePlayer::DeleteSelf() { delete this; }

int CorePlayer::ShowMessage(const char* title, const char* text, int kind)
{
    (void)title;
    (void)text;
    (void)kind;
    return Hook36();
}

// Without a view, entry 42 answers 1 and entry 44 answers 0.
int CorePlayer::ViewWindowQuery42() { return 1; }
int CorePlayer::ViewWindowQuery44() { return 0; }

void CorePlayer::Print(void* settings) { (void)settings; }
void CorePlayer::OnStreamNotify(URLStream* stream) { (void)stream; }
void CorePlayer::ForwardStreamRequest(URLStream* stream) { (void)stream; }
void CorePlayer::OnStreamComplete(URLStream* stream, int status)
{
    (void)stream;
    (void)status;
}

bool CorePlayer::ResolveUrl(const char* text, UrlResolutionRecord* out)
{
    (void)text;
    (void)out;
    return false;
}

bool CorePlayer::ResolveUrlText(const char* text, UrlResolutionRecord* out) { return ResolveUrl(text, out); }

bool CorePlayer::ResolveUrlForAccessCheck(const char* text, UrlResolutionRecord* out) { return ResolveUrl(text, out); }

// ---- Bitmap-size limits ----------------------------------------------------------------

namespace {
constexpr int kClassicMaxBitmapSide = 2880;
constexpr int kMidMaxBitmapSide = 8192;
constexpr int kLargeMaxBitmapSide = 107374182;
} // namespace

bool CorePlayer::IsBitmapSizeAllowed(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    // Products in unsigned 64 bits: 4 × 107,374,182² does not fit in 32, and
    // 4 × (2^31 - 1)² does not fit in a signed 64.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    const int version = GetExecutingSwfVersion();
    if (version <= 9)
        return width <= kClassicMaxBitmapSide && height <= kClassicMaxBitmapSide;
    if (version <= 12)
        return width < kMidMaxBitmapSide && height <= kMidMaxBitmapSide - 1 && bytes < 67108863u;
    return width <= kLargeMaxBitmapSide && height <= kLargeMaxBitmapSide && bytes < (uint64_t(1) << 31);
}

int CorePlayer::GetMaxBitmapWidth()
{
    const int version = GetExecutingSwfVersion();
    return version <= 9 ? kClassicMaxBitmapSide : version <= 12 ? kMidMaxBitmapSide : kLargeMaxBitmapSide;
}

int CorePlayer::GetMaxBitmapHeight() { return GetMaxBitmapWidth(); }

int CorePlayer::GetExecutingSwfVersion() const
{
    return m_actionContextSwfVersion > 0 ? m_actionContextSwfVersion : m_rootSwfVersion;
}

bool IsUserInteractionAllowed() { return true; }
