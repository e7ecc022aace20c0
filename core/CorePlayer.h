#pragma once

// The central object of the player: one per playing movie hierarchy. It is a
// root of its collector (every collected object a member points to stays
// alive) and hears of the heap's memory-status changes. The platform's player
// class derives from it and supplies the pure operations of its interface;
// the core reaches its host only through those.
//
// Members keep their declaration order; members of subsystems that are not
// built yet are declared and stay null, empty or at their initial values.
// Unnamed members (m_slotN, N their row in the member order) have no role yet.

#include "core/DisplayIteration.h"
#include "core/Forward.h"
#include "core/NetworkMessageQueue.h"
#include "core/PlayerTables.h"
#include "core/PlayerRecords.h"
#include "core/ScriptAtom.h"
#include "core/WarningFormat.h"
#include "platform/HashTable.h"
#include "render/RasterHost.h"
#include "platform/PlatformCriticalSection.h"
#include "platform/VireoString.h"
#include "vxgc/FixedAlloc.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCRoot.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {
template <class T> class GCMember;
class GC;
class GCHooks;
class GCWeakRef;
}
namespace coreplayer {
class View;
}
namespace tervinx {
class HeapHashtableRC;
class String;
}

// Holds the process context for a player.
struct PlatformGlobalsPtr {
    PlatformGlobals* m_glob;
};

// Classic clip events with a method name.
constexpr int kClipEventCount = 26;
// The fixed names the player interns at construction.
constexpr int kPlayerNameCount = 34;
constexpr int kDisplayPropertyCount = 22;
constexpr int kRendererThreadSlots = 16;
constexpr int kIndexNameCacheSize = 100;
constexpr int kInternTableInitialSize = 1024;
// The player's own SWF version and version string.
constexpr int kPlayerSwfVersion = 18;
extern const char* const kPlayerVersionString;

// The UI message numbers of the core's own warnings.
enum PlayerMessage {
    kMsgAbortSlowScript = 22,
    kMsgCorruptData = 113,
    kMsgPlaceDepthFailed = 114,
    kMsgPlaceMissingCharacter = 115,
    kMsgWarningLimit = 124,
    kMsgStackOverflow = 128,
    kMsgLegacyDomainMatch = 134,
    kMsgPolicyOk = 143,
    kMsgPolicyWarning = 144,
    kMsgPolicyError = 145,
};

// Warning kind of security-dialog warnings.
constexpr int kWarningKindSecurityDialog = 4;

class CorePlayer : public VXgc::GCRoot, public VXgc::MemoryStatusListener, public RasterHost {
public:
    // The whole object comes zero-filled from the general allocator (the
    // collector's root covers it), so members the constructor leaves alone
    // read as zero.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    CorePlayer(PlatformGlobals* glob, VXgc::GC* gc);

    // Creates a platform player of type T and answers it, or null when its
    // construction found the heap aborted or a termination pending (the
    // player is then terminated and deleted, the way a creator expects).
    template <class T, class... Args> static T* Create(Args&&... args)
    {
        T* player = new T(static_cast<Args&&>(args)...);
        if (player->m_dead || player->m_terminateRequested || !player->m_constructed) {
            player->m_dead = false;
            player->Terminate();
            return nullptr;
        }
        return player;
    }

    // ---- The player's interface (entries in table order) ----
    // 0: the root range's hook (gcTrace) answers false.
    // 1, 2
    ~CorePlayer() override;
    // 3: the heap's memory status changed.
    virtual void MemoryStatusChanged(int oldStatus, int newStatus);
    virtual void* CreatePlatformObject(void* argument);      // 4
    virtual void OnPerformanceEvent(int kind);               // 5
    virtual int Hook6() { return 0; }                        // 6
    virtual void* DisplayListObject();                       // 7
    virtual DisplayList* GetDisplayList();                   // 8
    virtual void* GetView();                                 // 9
    virtual void* GetDisplayContext();                       // 10
    virtual int Hook11() { return 0; }                       // 11
    virtual intptr_t PlatformValue() = 0;                    // 12
    virtual bool SetDisplayState(bool state);                // 13
    virtual void ClosePlayer();                              // 14
    virtual void DeleteSelf();                               // 15
    virtual void OnHeapAbort() {}                            // 16
    virtual int Hook17() { return 0; }                       // 17
    virtual void Hook18() {}                                 // 18
    virtual int Hook19() { return 0; }                       // 19
    virtual int IsControlKeyDown() { return 0; }             // 20
    virtual void Hook21() {}                                 // 21
    virtual void OpenAboutPage() = 0;                        // 22
    virtual uintptr_t GetNativeWindowID() { return 0; }      // 23
    virtual int Hook24() { return 0; }                       // 24
    virtual CorePlayer* GetRequestPlayer() = 0;              // 25
    virtual bool StartFrameTimer(int intervalMs, int blinkMs) = 0; // 26
    virtual void StopFrameTimer() = 0;                       // 27
    virtual int Hook28() { return 1; }                       // 28
    virtual void* GetDecimalSeparator() { return nullptr; }  // 29
    virtual void OpenURLInBrowserWindow(const char* url, const char* window) = 0; // 30
    virtual bool AskAbortScript(void* view) = 0;             // 31
    virtual int Hook32() { return 0; }                       // 32
    virtual int Hook33() { return 0; }                       // 33
    virtual int ShowConfirmDialog(const char* title, const char* text) = 0; // 34
    virtual int ShowMessage(const char* title, const char* text, int kind); // 35
    virtual int Hook36() { return 1; }                       // 36
    virtual void SetSystemCursor(int cursor) = 0;            // 37
    virtual bool ShowPrintDialog(void* settings) = 0;        // 38
    virtual void OnPrintJobEnded() = 0;                      // 39
    virtual void ShowSettingsDialog(int panel) = 0;          // 40
    virtual int Hook41() { return 0; }                       // 41
    virtual int ViewWindowQuery42();                         // 42
    virtual void ViewWindowQuery43() {}                      // 43
    virtual int ViewWindowQuery44();                         // 44
    virtual int Hook45() { return 0; }                       // 45
    virtual int Hook46() { return 0; }                       // 46
    virtual int Hook47() { return 0; }                       // 47
    virtual int Hook48() { return 0; }                       // 48
    virtual void Print(void* settings);                      // 49
    virtual void OnStreamNotify(URLStream* stream);          // 50
    virtual void ForwardStreamRequest(URLStream* stream);    // 51
    virtual void OnStreamComplete(URLStream* stream, int status); // 52
    virtual void ShowAlertDialog(const char* title, const char* text) = 0; // 53
    virtual void ViewRequest54() = 0;                        // 54
    virtual void ViewRequest55() = 0;                        // 55
    virtual bool ResolveUrl(const char* text, UrlResolutionRecord* out); // 56
    virtual bool ResolveUrlText(const char* text, UrlResolutionRecord* out); // 57
    virtual bool ResolveUrlForAccessCheck(const char* text, UrlResolutionRecord* out); // 58
    virtual int Hook59() { return 0; }                       // 59
    virtual int GetScriptTimeLimitMs() { return 15000; }     // 60
    virtual int GetPageUrl(VireoString* out) { (void)out; return 1; }    // 61
    virtual int GetTopPageUrl(VireoString* out) { (void)out; return 1; } // 62
    virtual int Hook63() { return 1; }                       // 63
    virtual void Hook64() { m_slot185 = true; }              // 64
    // The UI text of a message number; may hold printf-style placeholders.
    virtual const char* GetLocalizedString(int messageId) { (void)messageId; return ""; } // 65
    virtual void TraceWarning(int kind, int messageId, WarningArgs args = {}); // 66
    virtual void KeepSystemAwake() = 0;                      // 67
    virtual int Hook68() = 0;                                // 68
    virtual ScriptAtom BrowseForOpenFile() = 0;              // 69
    virtual ScriptAtom BrowseForSaveFile() = 0;              // 70
    virtual bool ShowOpenFileDialog() = 0;                   // 71
    virtual bool RunFileChooser() = 0;                       // 72
    virtual bool GetChosenFiles() = 0;                       // 73
    virtual bool ShowSaveFileDialog() = 0;                   // 74
    virtual bool RunSaveDialog() = 0;                        // 75
    virtual bool GetChosenSavePath() = 0;                    // 76
    virtual bool IsBitmapSizeAllowed(int width, int height); // 77
    virtual int GetMaxBitmapWidth();                         // 78
    virtual int GetMaxBitmapHeight();                        // 79
    virtual bool Hook80(int first, const int* second) { (void)first; return second && *second == 19; } // 80
    virtual int Hook81(int* out) { if (out) *out = 0; return 1; } // 81
    virtual int Hook82() { return 1; }                       // 82
    virtual int Hook83() { return 0; }                       // 83
    virtual int Hook84() { return 1; }                       // 84
    virtual int Hook85() { return 1; }                       // 85
    virtual int Hook86() { return 0; }                       // 86
    virtual void WarpPointer(int x, int y) { (void)x; (void)y; } // 87
    virtual void SendKeyEvent(const VireoKey& key) { (void)key; } // 88
    virtual int Hook89() { return 0; }                       // 89
    virtual uintptr_t CreateCustomCursor(const void* bitmap) { (void)bitmap; return 0; } // 90
    virtual int GetCurrentCursor() { return -1; }            // 91
    virtual void DestroyCustomCursor(uintptr_t cursor) { (void)cursor; } // 92
    virtual void ApplyCustomCursor(uintptr_t cursor) { (void)cursor; }   // 93
    virtual int Hook94(bool flag) { (void)flag; return 0; }  // 94
    virtual int Hook95() { return 0; }                       // 95
    virtual void Hook96() {}                                 // 96

    // The heap's notification, forwarded to entry 3.
    void memoryStatusChange(VXgc::MemoryStatus oldStatus, VXgc::MemoryStatus newStatus) override;

    // ---- Entry guards, termination and script limits ----
    int Terminate();
    bool ShouldTerminate() const;
    void SetScriptAbort(bool abort) { m_abortScript = abort; }
    void AbortScriptCorruptData();
    int CheckScriptStack();
    void ReportStackOverflow();
    void SetScriptTimeLimit(int ms);
    int GetScriptTimeLimit();
    void SuspendForModalDialog();
    void ResumeAfterModalDialog();
    void RestartFrameTimer();
    void SetDialogThreadBusy(bool busy);
    bool AllowsInternalApis() const;
    // The SWF version of the code now running, else of the root movie.
    int GetExecutingSwfVersion() const;
    bool IsSwf8OrLaterContext() const { return GetExecutingSwfVersion() >= 8; }

    // What the rasterizer asks of the player it paints for.
    int32_t RasterSwfVersion() override { return GetExecutingSwfVersion(); }
    GradRampHashTable* RasterGradientRamps() override { return m_gradRampCache; }
    void RasterAbortCorruptData() override { AbortScriptCorruptData(); }

    // ---- The display tree ----
    // Takes obj off its parent and keeps it alive, detached at the depth of
    // script-removed objects.
    void RemoveObject(SObject* obj, bool dispatchEvents);
    // Removes the object a link (a first-child or next-sibling field) holds
    // and tears it down; true when it was destroyed.
    bool DestroyObject(VXgc::GCMember<SObject>* link, DisplayList* list);
    // Shows the children of a button for a state (1 up, 2 over, 3 down,
    // 4 down outside).
    void SetButtonState(SObject* obj, int state, bool force);
    // Buttons whose state children are being placed, nested (a state child
    // that is a button places its own); bounded so that a chain of
    // buttons, each showing the next, cannot exhaust the native stack.
    int32_t m_buttonStateNesting = 0;
    static constexpr int32_t kMaxButtonStateNesting = 64;

    // ---- Action queues ----
    // Makes the four queues; false when the collector refuses one.
    bool CreateActionLists();
    // Runs the queued classic actions (until the classic interpreter exists:
    // empties every queue).
    void DoActions(bool flag);
    // A timeline goes: its queued entries run nothing, its list slots go.
    void ForgetTimeline(ScriptThread* thread);

    // ---- Pointer state the frame advance reads ----
    // The frame advance's roll-over refresh: objects that moved under a
    // still pointer get their roll-over and roll-out.
    void RollOverRefresh();
    // The script-VM mouse dispatch with roll-over handling (kind 1 or 2
    // move, 3 down, 4 up).
    bool DispatchMouseEvent(DisplayList* list, int kind, int32_t x, int32_t y, int32_t extra, bool* handled);
    static constexpr int kMouseEventMove = 2;
    // The last mouse event: position in twips, button state (negative
    // until one is seen) and whether a button is held.
    SPOINT m_lastPointer = {0, 0};
    int32_t m_lastButtonState = -1;
    bool m_buttonHeld = false;

    // ---- Classic names ----
    // The name atom of a text: the same object for the same text (without
    // regard to ASCII case for SWF 5 and older content).
    ScriptAtom Intern(const char* name);
    ScriptAtom InternString(const char* name, int swfVersion);
    ScriptAtom InternUTF16(const uint16_t* text);
    ScriptAtom InternVMString(tervinx::String* string);
    ScriptAtom InternStringRep16(StringRep16* string);
    ScriptAtom InternIndex(int index);
    ScriptAtom InternNumber(double value);
    int FindNameSlot(const uint16_t* text, uint32_t hash);
    void RehashNameTable(uint32_t capacity);
    ScriptAtom InsertName(StringRep16* name, int slot);
    void PurgeDeadNames();
    StringRep16* GetEmptyString() const { return m_emptyString; }
    // The classic value of a number: an integer when it fits in 29 bits.
    ScriptAtom MakeNumber(double value);

    // The quit a classic script asked for is carried out here once no
    // interval fires; the classic interpreter supplies it.
    void CheckPendingQuit() {}

    // ---- Tables and caches ----
    void AddStageCapture(const char* name, void* request);
    void RemoveStageCapture(const char* name);
    void ForEachStageCapture(void (*callback)(const char* name, void* request, void* user), void* user);
    void SweepDeadSharedObjects();
    void ReleaseSharedObjectsOf(void* object);

    // ---- Warnings and logs ----
    void PolicyFileLog(int type, int messageId, bool toPolicyFile, WarningArgs args = {});
    void WritePerformanceLog();

    // ---- Members, in declaration order ----
    PlatformGlobalsPtr m_glob;                                   // 1
    VXgc::GC* m_gc;                                              // 2
    void* m_slot3;                                               // 3
    PlayerAvmCore* m_avmCore;                                    // 4
    void* m_debuggerAgent;                                       // 5 (the debugger agent, not built)
    GradRampHashTable* m_gradRampCache;                          // 6
    SObjectAuxiliaryData* m_objectAuxData;                       // 7
    AuxiliaryData* m_auxData;                                    // 8
    DisplayList* m_displayList;                                  // 9
    DisplayListManager m_displayListManager;                     // 10
    VXgc::FixedAlloc m_fixedAlloc;                               // 11
    ScriptPlayer* m_rootPlayer;                                  // 12
    ScriptPlayer* m_levelPlayers;                                // 13
    int32_t m_slot14;                                            // 14
    int32_t m_slot15;                                            // 15
    IntervalMgr* m_intervalMgr;                                  // 16
    ShaderJobManager* m_shaderJobManager;                        // 17
    EditTextTable m_editTextTable;                               // 18
    HeapScriptNameHashTable* m_scriptNameTable;                  // 19
    PlatformCriticalSection m_playerLock;                        // 20
    CSoundChannel* m_soundChannel;                               // 21
    uint32_t m_slot22[4];                                        // 22
    PolicyFileManager m_policyFileManager;                       // 23
    int32_t m_quality;                                           // 24
    int32_t m_slot25;                                            // 25
    bool m_slot26;                                               // 26
    bool m_bestQuality;                                          // 27
    bool m_slot28;                                               // 28
    int32_t m_perfStartTime;                                     // 29
    int32_t m_updateStartTime;                                   // 30
    int32_t m_perfFrameCount;                                    // 31
    int32_t m_skippedUpdates;                                    // 32
    uint32_t m_perfMaxHeapBytes;                                 // 33
    int32_t m_perfHeapSampleTime;                                // 34
    int32_t m_perfLogTime;                                       // 35
    int32_t m_perfUpdateTotal;                                   // 36
    int32_t m_perfFrameTotal;                                    // 37
    int32_t m_soundBufferTime;                                   // 38
    int32_t m_slot39[5];                                         // 39
    int32_t m_slot40[4];                                         // 40-43
    SPOINT m_slot44;                                             // 44
    bool m_slot45[3];                                            // 45-47
    URLRequest* m_slot48[3];                                     // 48-50
    VireoScriptStack m_actionStack;                              // 51
    VireoScriptStack m_actionStack2;                             // 52
    ScriptObject* m_slot53;                                      // 53
    bool m_slot54;                                               // 54
    bool m_scriptHalted;                                         // 55
    uint16_t m_slot56;                                           // 56
    bool m_watchdogDisabled;                                     // 57
    bool m_autoContinueScripts;                                  // (Linux)
    bool m_slot57b;                                              // (Linux)
    int32_t m_modalNesting;                                      // 58
    bool m_slot59;                                               // 59
    bool m_slot60;                                               // 60
    int32_t m_slot61;                                            // 61
    bool m_slot62;                                               // 62
    PrintJob* m_printJob;                                        // 63
    ScriptObject* m_slot64;                                      // 64
    int32_t m_slot65a;                                           // (Linux)
    uint8_t m_slot65;                                            // 65
    int32_t m_slot66;                                            // 66
    SObject* m_dragObject;                                       // 67
    bool m_dragging;                                             // 68
    SPOINT m_dragAnchor;                                         // 69
    SRECT m_dragConstraint;                                      // 70
    Clipboard* m_clipboards[2];                                  // 71
    uint16_t m_slot72;                                           // 72
    int32_t m_actionNesting;                                     // 73
    uint16_t m_slot73a;                                          // (Linux)
    uintptr_t m_slot73b;                                         // (Linux)
    double m_frameDueTime;                                       // 74
    double m_frameDueTime2;                                      // 75
    int32_t m_frameStartTime;                                    // 76
    int32_t m_frameClockSync;                                    // 77
    RunningAverage m_frameIntervals;                             // 78
    RunningAverage m_frameTimes;                                 // 79
    RunningAverage m_updateTimes;                                // 80
    int32_t m_clockStartTime;                                    // 81
    int32_t m_lastUpdateTime;                                    // 82
    int16_t m_updateDivisor;                                     // 83
    int32_t m_minUpdateInterval;                                 // 84
    int32_t m_nextRateCheckTime;                                 // 85
    ScriptThread* m_slot86;                                      // 86
    int32_t m_framePeriodMs;                                     // 87
    bool m_pointerHidePending;                                   // 88
    bool m_playing;                                              // 89
    bool m_frameClockRunning;                                    // 90
    int32_t m_slot91;                                            // 91
    SPOINT m_mousePosition;                                      // 92
    bool m_pointerHidden;                                        // 93
    bool m_screenUpdateRequested;                                // 94
    VireoKey m_lastKey;                                          // 95
    int32_t m_slot96;                                            // 96
    double m_startTime;                                          // 97
    bool m_buildingGlobals;                                      // 98
    PlayerThreadContext* m_dialogThread;                         // 99
    bool m_dialogThreadBusy;                                     // 100
    bool m_slot100b[2];                                          // 100
    PointerList m_pendingCalls;                                  // 100
    uintptr_t m_slot100c;                                        // 100
    VireoString* m_serverString;                                 // 100
    URLStreamQueue m_streamQueue;                                // 101
    SoundXform m_soundTransform;                                 // 102
    int32_t m_uiLanguage;                                        // 105
    SPOINT m_printOffset;                                        // 106
    bool m_deferPointerHide;                                     // 107
    BackgroundWorkManager* m_backgroundWork;                     // 108
    MessageQueue m_messageQueue;                                 // 109-110: m_lock is the message lock
    int32_t m_slot111;                                           // 111
    Menu* m_contextMenu;                                         // 112
    PointerList m_contextMenuItems;                              // 113
    VXgc::GCWeakRef* m_slot114;                                  // 114
    VireoString m_slot115;                                       // 115
    URLRequestObject* m_slot116;                                 // 116
    VireoString m_slot117;                                       // 117
    SecurityContext* m_slot118;                                  // 118
    ScriptThread* m_slot119;                                     // 119
    SecurityContext* m_activeContext;                            // 120
    SecurityContext* m_overrideContext;                          // 121
    SecurityContextTable m_securityContexts;                     // 122
    bool m_traceSandboxViolations;                               // 123
    bool m_slot124;                                              // 124
    bool m_slot125;                                              // 125
    int32_t m_scriptStartTime;                                   // 126
    int32_t m_frameTimerStarts;                                  // 127
    bool m_askAbortPending;                                      // 129 (Linux: five bool)
    bool m_slot129b;
    bool m_scriptClockPaused;
    bool m_slot129d;
    bool m_slot129e;
    int32_t m_slot130[2];                                        // 130
    bool m_slot131;                                              // 131
    int32_t m_slot132;                                           // 132
    MouseCursorData* m_slot133;                                  // 133
    tervinx::HeapHashtableRC* m_slot134;                         // 134
    WindowNameMapElt* m_slot135;                                 // 135
    PointerList m_slot136[2];                                    // 136-137
    bool m_slot138[3];                                           // 138-140
    VXgc::GCWeakRef* m_slot141[2];                               // 141-142
    VXgc::GCWeakRef* m_overObject;                               // 143
    VXgc::GCWeakRef* m_pressedObject;                            // 144
    VXgc::GCWeakRef* m_lastClickObject;                          // 145
    int32_t m_lastClickTime;                                     // 146
    InteractiveObject* m_slot147;                                // 147
    PointerList m_savedRollChain;                                // 148
    HeapScriptNameHashTable* m_propertyNames;                    // 150
    UrlResolutionRecord m_urlResolution;                         // 151
    uint32_t m_slot152;                                          // 152
    bool m_paused;                                               // 153
    bool m_slot154;                                              // 154
    bool m_closing;                                              // 154 (Linux)
    bool m_slot154b;                                             // 154 (Linux)
    MenuData m_menuState[21];                                    // 155
    PlatformPrintInfo* m_slot156;                                // 156
    URLStream* m_slot157;                                        // 157
    uintptr_t m_slot157b;                                        // (Linux)
    char* m_baseUrl;                                             // 158
    SettingsManager* m_settingsManager;                          // 159
    CameraInstanceManager* m_cameraManager;                      // 160
    CoreMicrophoneManager* m_microphoneManager;                  // 161
    SharedObjectList* m_sharedObjects;                           // 162
    NetConnection* m_netConnections;                             // 163
    PointerList* m_slot164;                                      // 164
    NetConnectionIO* m_slot165;                                  // 165
    FileReferenceManager* m_fileReferences;                      // 166
    LocalConnectionManager* m_slot167;                           // 167
    LaunchManager* m_slot168;                                    // 168
    LocalConnectionManager* m_slot169;                           // 169
    bool m_slot171;                                              // 171
    char* m_slot172;                                             // 172
    bool m_slot173[3];                                           // 173-175
    uint16_t m_maxRecursionDepth;                                // 176
    int32_t m_scriptTimeLimit;                                   // 177
    bool m_slot178;                                              // 178
    DeadScriptElt* m_slot179;                                    // 179
    int32_t m_allowScriptAccess;                                 // 180
    int32_t m_allowNetworking;                                   // 181
    bool m_allowFullScreen;                                      // 182
    bool m_abortScript;                                          // 183
    bool m_quitIssued;                                           // 184
    bool m_slot185;                                              // 185
    ScriptPlayer* m_activeScriptPlayer;                          // 186
    ScriptPlayer* m_executingScriptPlayer;                       // 187
    StrictModeManager m_strictMode;                              // 188
    ScriptAtom m_contextObject;                                  // 189
    ScriptAtom m_contextObject2;                                 // 190
    int32_t m_warningCount;                                      // 192
    bool m_slot193;                                              // 193
    Canvas* m_slot194;                                           // 194
    int32_t m_slot195;                                           // 195
    HashTable* m_crossDomainCache;                               // 196
    CrossDomainCache* m_assetCache;                              // 197
    uintptr_t m_slot197a;                                        // (Linux)
    bool m_showRedrawRegions;                                    // (Linux)
    ScriptAtom m_undefinedAtom;                                  // 198
    StringRep16* m_emptyString;                                  // 199
    ScriptAtom m_names[kPlayerNameCount];                        // 200-233
    ScriptAtom m_booleanNames[2];                                // 234
    ScriptAtom m_clipEventNames[kClipEventCount];                // 235
    VXgc::GCHooks* m_gcHooks;                                    // 236
    uint32_t m_slot237;                                          // 237
    StringRep16** m_indexNames;                                  // 238
    int32_t m_indexNamesCapacity;                                // 239
    uintptr_t* m_internTable;                                    // 240
    uint32_t m_internTableSize;                                  // 241
    uint32_t m_internCount;                                      // 242
    uint32_t m_internDeleted;                                    // 243
    ExternalInterfaceGlobalData* m_slot244;                      // 244
    ScriptThread* m_slot245;                                     // 245
    int32_t m_maintenanceTime;                                   // 246
    bool m_slot247;                                              // 247
    int32_t m_slot248;                                           // 248
    bool m_slot249;                                              // 249
    PlatformFileManager* m_fileManager;                          // 250
    NetworkDetector* m_networkDetector;                          // 251
    int32_t m_slot252;                                           // 252
    int32_t m_playerSwfVersion;                                  // 253
    PathListElt* m_slot254;                                      // 254
    bool m_slot255;                                              // 255
    NetMonitor* m_netMonitor;                                    // 256
    SRECT m_zoomRect;                                            // 257
    NewScriptThreadList m_newThreads;                            // 258
    ScriptThreadList m_slot259[2];                               // 259-260
    ActionList* m_actionLists[4];                                // 261-264
    uint16_t m_slot265;                                          // 265
    ActionContext* m_actionContext;                              // 266
    int32_t m_instanceCounter;                                   // 267
    int32_t m_slot268;                                           // 268
    bool m_slot269[4];                                           // 269
    DRMModuleInterface* m_slot270;                               // 270
    bool m_slot271;                                              // 271
    bool m_slot271a;                                             // (Linux)
    uint32_t m_displayAccelerationMode;                          // 272
    int32_t m_slot273;                                           // 273
    bool m_slot274;                                              // 274
    ICCColorProfile* m_colorProfile;                             // 275
    int32_t m_colorCorrectionSupport;                            // 276
    int32_t m_colorCorrectionMode;                               // 277
    bool m_colorCorrectionDefaultOn;                             // 278
    SocketRecord* m_slot279;                                     // 279
    uintptr_t m_stackBase;                                       // 280
    RRunAllocator* m_runAllocators[kRendererThreadSlots];        // 281
    RActiveEdgeAllocator* m_edgeAllocators[kRendererThreadSlots];// 282
    TempAlloc* m_tempAllocators[kRendererThreadSlots];           // 283
    BitmapCache m_bitmapCache;                                   // 284
    int32_t m_slot285[2];                                        // 285-286
    bool m_displayState;                                         // 287
    HashTable* m_slot288;                                        // 288
    bool m_slot289;                                              // 289
    int32_t m_slot290;                                           // 290
    bool m_slot291[2];                                           // 291-292
    bool m_bitmapCacheRebuild;                                   // 293
    SObject* m_slot294;                                          // 294
    bool m_slot295;                                              // 295
    bool m_dead;                                                 // 296
    bool m_terminateRequested;                                   // 297
    bool m_limitFrameRate;                                       // 298
    bool m_firingIntervals;                                      // 299
    int32_t m_slot300[2];                                        // 300-301
    HashTable* m_slot302;                                        // 302
    PointerList m_eventListeners;                                // 303
    // The usage list of the bitmap caches (the rasterizer's), owned here.
    UsageList* m_usageList;

    // Pending stage captures by name, made on first use.
    StringHashTable* m_stageCaptures = nullptr;
    bool m_hasStageCaptures = false;

    // ---- State the guards use that other subsystems fill in ----
    // The SWF version of the running action context (0: none runs) and of
    // the root movie; the classic interpreter and the loader set them until
    // their objects carry the version themselves.
    int m_actionContextSwfVersion = 0;
    int m_rootSwfVersion = 0;
    // The root movie's frame period in milliseconds (1000 / frame rate);
    // 0 while no movie runs.
    double m_rootFramePeriod = 0.0;
    // Whether the root movie was loaded over HTTPS, and its host name.
    bool m_rootMovieSecure = false;
    const char* m_rootMovieHost = nullptr;
    // The dialog thread's stack base, when that thread has started.
    const void* m_dialogThreadStackBase = nullptr;
    bool m_dialogThreadStarted = false;
    uintptr_t m_dialogThreadId = 0;
    // Whether all three construction phases completed.
    bool m_constructed = false;
    // Whether the stack-overflow report was made.
    bool m_stackOverflowReported = false;
    // Whether the script core's time-limit clock is paused by this player
    // (the script core is not built yet; the pause is counted here).
    int m_scriptClockPauses = 0;
    // Whether the outermost modal suspension stopped the frame timer.
    bool m_modalStoppedTimer = false;

    // ---- Views, screen update and frame clock ----
    // The heartbeat's screen update of every view (keeps the minimum
    // interval between updates and the render-time averages), and the
    // movie clock with the platform's frame timer.
    void UpdateScreens();
    void StartFrameClock();
    void StopFrameClock();
    // One sample of a render-time or frame-time average: samples above
    // 30,000 ms (as unsigned differences) are dropped; the first fills all
    // eight slots.
    static void AddTimingSample(RunningAverage& average, int32_t sample);
    uint32_t GetWindowMode() const { return m_windowMode; }
    // Sets the mode and frees the display context of every view whose mode
    // differs, so that its next update makes one for the new mode.
    void SetWindowMode(uint32_t mode);
    bool IsPaintingSuspended() const { return m_paintingSuspended != 0; }
    // The view of the stage display list, or null.
    coreplayer::View* GetStageView() const;
    // Platform operations of the views with the core's defaults.
    virtual bool IsWindowless() { return false; }
    virtual void InvalidateHostRects(int count, const SRECT* rects) { (void)count; (void)rects; }
    virtual bool PresentsFramesItself() { return false; }
    // No display context of this build offers video planes.
    virtual bool SupportsStageVideo() { return false; }
    virtual bool PrepareStageVideo() { return true; }
    // The size of the screen that shows the player full screen, pixels.
    virtual SPOINT GetFullScreenSize() { return {m_fullScreenWidth, m_fullScreenHeight}; }

    // ---- Display properties and coordinate mapping ----
    // A classic display property by number (0 x, 1 y, 2 x scale ... 20, 21
    // mouse x and y): pixels, percent or degrees; 0 for a null object.
    double GetDisplayProperty(SObject* object, int property);
    // Stage (or, with fromWindow, window-pixel) point into the object's
    // coordinates, and back; points in twips. A singular matrix maps
    // through the identity.
    void GlobalToLocalPoint(SObject* object, SPOINT& point, bool fromWindow);
    void LocalToGlobalPoint(SObject* object, SPOINT& point, bool toWindow);
    // The object's bounds in stage twips (with deviceUnits, device pixels).
    void LocalToGlobalRect(SObject* object, SRECT& rect, bool deviceUnits);
    // Starts dragging object with the pointer: its position follows the
    // pointer from here, optionally centred on it and kept inside the
    // constraint rectangle (pixels).
    void StartDrag(SObject* object, bool lockCenter, bool constrain, int32_t left, int32_t top, int32_t right,
                   int32_t bottom);
    // Keeps the full-screen source rectangle between 302 x 74 and
    // 2880 x 2880 pixels.
    void ClampFullScreenSourceRect();
    void SetFullScreenSourceRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    // The rendering quality (0 LOW, 1 MEDIUM, 2 HIGH) from the View menu;
    // automatic quality off, the stage view rescaled.
    void SetQuality(int quality);

    uint32_t m_windowMode = 0;
    int32_t m_paintingSuspended = 0;
    bool m_autoQuality = false;
    // Set at construction, cleared by the first painted or invalidated
    // rectangle.
    bool m_firstPaint = true;
    // Per-context surface updates to apply before painting (none are made
    // yet; the flag stays false).
    bool m_pendingSurfaceUpdates = false;
    int32_t m_fullScreenWidth = 0;
    int32_t m_fullScreenHeight = 0;
    // The content's full-screen source rectangle in pixels; empty when
    // xmin is kRectEmptyCoord.
    SRECT m_fullScreenSourceRect = {kRectEmptyCoord, 0, 0, 0};
    // The last pointer position a view delivered, window pixels.
    SPOINT m_pointerCache = {INT32_MIN, INT32_MIN};
    // Pointer state: a press was recorded (button down, press pending), and
    // where the pointer is: -1 outside the window, 0 inside, 1 pressed
    // inside.
    bool m_mouseButtonDown = false;
    bool m_mousePressed = false;
    int32_t m_pointerInWindow = -1;
    // The object whose hand-cursor setting the cursor update examined last,
    // compared by address only, and its answer.
    const SObject* m_lastCursorObject = nullptr;
    bool m_lastCursorUsesHand = true;
    // True only while the host delivers a real key, button or menu event:
    // what the user-interaction checks read.
    bool m_inInputEvent = false;

    // ---- Timelines, the heartbeat, opening and reset ----
    // The host's frame timer drives Heartbeat; the core steps the movie
    // clock, the timelines and the services from it.
    void Heartbeat(bool timed);
    bool ReadyForFrame();
    bool ServiceTick(bool timed);
    bool AdvanceFrames();
    // Steps every timeline of the main display list once (newest first).
    void StepTimelines();
    double RootFramePeriod() const;
    // now - clock in milliseconds, safe across the wrap of the 32-bit tick
    // count (the clock may still count from before it).
    static double TickLag(int32_t now, double clock);
    // Neighbours' entries the heartbeat calls (the services of sound,
    // requests and rates).
    void DispatchSoundCompletions();
    void ProcessURLRequests(bool discard);
    void AdjustFrameRateMode();
    void PeriodicMaintenance();
    // The quit of content: raises the script-abort flag, which the next
    // services tick turns into one host quit and one reset.
    void SetQuitRequest(bool quit) { m_abortScript = quit; }
    bool CheckQuit();
    void OpenTopLevelUrl(const char* url, bool urlIsUtf8, void* postData, bool parse, void* headers);
    void ClearAll(bool fullReset);
    bool LoadIntoLevel(const char* url, int32_t level, void* postData, bool topLevel, void* headers);
    ScriptPlayer* FindOrCreateLevel(DisplayList* parent, int32_t level, bool keep, bool create);
    void ResetLevels();
    // The level-0 movie's first frame can play: its root is made and the
    // frame clock starts.
    void RootMovieReady();
    // Releases what the player holds, in an order that keeps the collector
    // consistent; the destructor runs it when the platform did not.
    void Close();
    // "instance" and the next number, for unnamed sprites and buttons.
    ScriptAtom MakeInstanceName(SObject* obj, ScriptPlayer* movie);
    // The core clock: the platform's tick count, or the tests' source.
    int32_t ReadTickCount() const { return m_tickSource ? m_tickSource(m_tickSourceContext) : PlatformTickCount(); }
    static int32_t PlatformTickCount();

    int32_t (*m_tickSource)(void*) = nullptr;
    void* m_tickSourceContext = nullptr;
    int32_t m_heartbeatDepth = 0;
    // Entries into the core now running on this player's stack.
    int32_t m_entryNesting = 0;
    // The host's content-command handler ("TWCommand:" texts); null when
    // the host takes none.
    bool (*m_contentCommand)(CorePlayer* player, const char* command, const char* argument, bool hostFlag) = nullptr;
    // Frames stepped, and those stepped in a heartbeat after its first.
    int32_t m_frameCount = 0;
    int32_t m_droppedFrameCount = 0;
    bool m_rootStarted = false;
    bool m_clearing = false;
    // Asks running classic script to stop; an open clears it.
    bool m_scriptStop = false;
    // Terminate inside an entry only marks the player dead; the entry
    // deletes it once it has unwound.
    bool m_deletePending = false;
    int32_t m_rootNameCounter = 0;
    // Timeline steps running (a reset then leaves the old movies to the
    // collector instead of deleting them under the step).
    int32_t m_steppingTimelines = 0;
    // The consumer of the level-0 load's URL stream (owned).
    LevelLoad* m_levelLoad = nullptr;
    // Placement limits: display objects placed and not removed, and the
    // depth of the display tree; placements beyond either are refused.
    int32_t m_placedObjects = 0;
    int32_t m_maxPlacedObjects = 200000;
    int32_t m_maxDisplayDepth = 128;

    // Names of the fixed atoms, in member order (#200 to #233).
    static const char* const kNameTexts[kPlayerNameCount];
    static const char* const kClipEventTexts[kClipEventCount];
    static const char* const kDisplayPropertyNames[kDisplayPropertyCount];
    // Positions in m_names of the names the constructor interns first.
    enum NameIndex {
        kNameEmpty = 0, kNameFalse = 9, kNameTrue = 10, kNamePrototype = 13,
        kNameProto = 18, kNameVersion = 25,
    };

protected:
    // The scope-pairing object built at every entry into the core.
    friend class CorePlayerScope;

private:
    void ConstructMembers();     // phase 1
    bool EntryCheck();           // phase 2, before the frame
    void ConstructInsideEntry(); // phase 3
    void ResetFrameClockState();
    void WriteWarningLine(const char* text);
    void CountWarning();
};

// Built at every entry into the core, paired with an entry frame and the
// collector's enter scope. Does nothing itself; the pairing is what matters.
class CorePlayerScope {
public:
    explicit CorePlayerScope(CorePlayer* player) : m_player(player) {}
    ~CorePlayerScope() {}
    CorePlayer* player() const { return m_player; }

private:
    CorePlayer* m_player;
};

// Gate of operations scripts may perform only in response to user
// interaction. Every caller asks here, so that a stricter answer can be
// given in one place; the standalone player allows them.
bool IsUserInteractionAllowed();
