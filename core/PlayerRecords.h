#pragma once

// Small records held by value inside the player object. Those of subsystems
// that are not built yet carry only the fields the player object itself
// initialises; their owners give them behaviour.

#include "core/Forward.h"
#include "core/Geometry.h"
#include "core/ScriptAtom.h"

#include <cstdint>

// Mean of the last eight samples.
struct RunningAverage {
    int32_t sum;
    int32_t qt; // number of samples kept
    int32_t q[8];
};

// The global sound transform: volume and the four channel gains, in percent.
struct SoundXform {
    int32_t volume;
    int32_t ll;
    int32_t lr;
    int32_t rl;
    int32_t rr;
};

// A keyboard event.
struct VireoKey {
    int32_t key;
    int32_t scan;
    bool shift;
    bool control;
    bool alt;
    bool command;
    bool capsLock;
    bool numLock;
    bool isDown;
    bool isRepeat;
    int32_t location;
    SecurityContext* securityContext;
};

struct PolicyFileManager {
    CorePlayer* m_pCorePlayer;
    void* m_pFirstPolicy;
    void* m_pFirstSocketRequest;
    int32_t m_netConnectionsOutstanding;
    bool m_bHeaderAbsenceLogged;
};

// The classic operand stack: a root range over its atom storage.
struct VireoScriptStack {
    void* root; // the StackMemory root range, made by the interpreter
    int32_t m_iCount;
    int32_t m_iAllocSize;
    ScriptAtom* m_atoms;
};

struct URLStreamQueue {
    URLStream* m_firstNode;
    URLStream* m_lastNode;
};

struct SecurityContextTable {
    void* m_globClass;
    CorePlayer* m_corePlayer;
    SecurityContext* m_playerUIContext;
    void* m_pFirstDomain;
    void* m_pLastDomain;
    SecurityContext* m_pFirstContext;
    SecurityContext* m_pLastContext;
    int32_t m_localFileFailState;
    int32_t m_nextDynamicId;
    void* m_pImportRegex;
};

struct UrlResolutionRecord {
    char* m_url;
    char* m_host;
    char* m_correctHost;
    char* m_path;
    int32_t m_port;
    int32_t m_correctPort;
    int32_t m_protocol;
    bool m_formatConversionDone;
};

struct StrictModeManager {
    CorePlayer* m_corePlayer;
    void* m_saveActiveVireoScriptPlayerHandle;
    void* m_saveExecutingVireoScriptPlayerHandle;
    bool m_enteredFlag;
};

struct MenuData {
    bool enabled;
    bool checked;
};

// A list of pointers with a capacity, for the lists whose element types
// belong to subsystems not built yet.
struct PointerList {
    void** items;
    int32_t count;
    int32_t capacity;
};

struct BitmapCache {
    int32_t frameCount;
    int32_t gleanCount;
    int32_t totalSize[15];
    int32_t totalCount[15];
    BitmapCacheItem* bmHead;
    BitmapCacheItem* bmTail;
    BitmapCacheItem* nextCollectPtr;
};
