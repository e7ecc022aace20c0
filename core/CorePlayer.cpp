#include "core/CorePlayer.h"

#include "platform/PlatformClock.h"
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
    , m_editTextTable(15)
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
    m_displayListManager.m_iteratorCapacity = 4;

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
    m_newThreads.m_threads.capacity = 128;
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
    SetRectEmpty(m_dragConstraint);
    SetRectEmpty(m_zoomRect);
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

    // 3. The root movie and its stage definition belong to the loader.
    // 4. Flags; the security-context table learns this player.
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
    // 8, 9: the empty string and the name tables come with the strings.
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

    // 15. Access settings.
    m_policyFileManager.m_pCorePlayer = this;
    m_allowScriptAccess = 0;
    m_allowNetworking = 0;
    m_allowFullScreen = true;

    // 19. The renderer allocator slots stay empty until a render thread
    // makes its own.
    std::memset(m_runAllocators, 0, sizeof m_runAllocators);
    std::memset(m_edgeAllocators, 0, sizeof m_edgeAllocators);
    std::memset(m_tempAllocators, 0, sizeof m_tempAllocators);

    // 20. Registration and the frame-rate limit.
    RegisterPlayer(this);
    m_limitFrameRate = settings.limitFramerate;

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
    SetRectEmpty(m_dragConstraint);
}

CorePlayer::~CorePlayer()
{
    // Tolerates every member that a construction ended early left unmade.
    UnregisterPlayer(this);
    if (VXgc::GCHeap* heap = VXgc::GCHeap::GetGCHeap())
        heap->removeStatusListener(this);
    delete m_gcHooks;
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
void* CorePlayer::GetView() { return nullptr; }
void* CorePlayer::GetDisplayContext() { return nullptr; }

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
    // Products in 64 bits: 4 × 107,374,182² does not fit in 32.
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    const int version = GetExecutingSwfVersion();
    if (version <= 9)
        return width <= kClassicMaxBitmapSide && height <= kClassicMaxBitmapSide;
    if (version <= 12)
        return width < kMidMaxBitmapSide && height <= kMidMaxBitmapSide - 1 && bytes < 67108863;
    return width <= kLargeMaxBitmapSide && height <= kLargeMaxBitmapSide && bytes < (int64_t(1) << 31);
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
