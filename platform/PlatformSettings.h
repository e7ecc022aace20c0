#pragma once

// The process context's configuration values and process-wide services that
// the player core reads: the developer and administrator configuration keys,
// the trace log, and the list of live players. The configuration reader
// fills the values once at start-up (tests set them directly); until then
// each holds the default the configuration file would give when the key is
// absent.

#include <cstddef>
#include <cstdint>

struct PlatformSettings {
    // Developer keys.
    bool errorReportingEnable = false;          // ErrorReportingEnable
    bool securityDialogReportingEnable = false; // SecurityDialogReportingEnable
    int maxWarnings = 100;                      // MaxWarnings; -1 means no limit
    int scriptStuckTimeoutMs = 0;               // ScriptStuckTimeout, seconds in the file; 0 when absent
    // Administrator key LimitFramerate.
    bool limitFramerate = true;
    // The process-wide switch that opens the internal script interfaces to
    // every movie (off unless the developer configuration turns it on).
    bool internalInterfaces = false;
    // Whether pending stage captures are served.
    bool stageCaptureEnabled = true;
    // Display contexts: the developer key ForceGPUBlend (window mode asks
    // for a direct context), the user setting "safefullscreen" (no hardware
    // contexts or video decoding), and the largest side of a window's back
    // buffer, in pixels.
    bool forceGpuBlend = false;
    bool safeFullScreen = false;
    int maxDisplaySurfaceSide = 16384;
    // Collector settings a player applies to its own collector.
    uint32_t minimumBudgetPages = 0; // 0 keeps the collector's default

    static PlatformSettings& Get();
};

// The trace log: one line of text per call. Lines go to standard error
// unless a sink is installed (the debugger's log window, or a test).
using TraceLogSink = void (*)(const char* text);
void SetTraceLogSink(TraceLogSink sink);
void WriteTraceLog(const char* text);

// The process's live players, in registration order. Thread-safe.
void RegisterPlayer(void* player);
void UnregisterPlayer(void* player);
size_t RegisteredPlayerCount();
// The first registered player for which match answers true; null when none.
void* FindRegisteredPlayer(bool (*match)(void* player, void* user), void* user);
