#pragma once

// Classes the player object refers to by pointer. The ones of subsystems
// that do not exist yet stay declared only; their members of the player are
// null until those subsystems add them to the constructor.

class CorePlayer;
class StringRep16;
class IntervalMgr;
class ScriptInterval;
class GradRampHashTable;
class EditTextTable;

// Display list, movies and the classic interpreter.
class DisplayList;
class DLElement;
class ScriptPlayer;
class ScriptThread;
class ScriptObject;
class SObject;
class InteractiveObject;
class ActionList;
class ActionContext;
class HeapScriptNameHashTable;
class MouseCursorData;
class WindowNameMapElt;
class DeadScriptElt;
class PathListElt;
class STElement;
class LevelLoad;

// Services made on demand by the Parts that own them.
class PlayerAvmCore;
class ShaderJobManager;
class CSoundChannel;
class URLRequest;
class URLRequestObject;
class URLStream;
class PrintJob;
class Clipboard;
class BackgroundWorkManager;
class NetworkASyncMessageImpl;
class Menu;
class MenuItem;
class SecurityContext;
class SettingsManager;
class CameraInstanceManager;
class CoreMicrophoneManager;
class SharedObjectList;
class NetConnection;
class NetConnectionIO;
class FileReferenceManager;
class LocalConnectionManager;
class LaunchManager;
class ExternalInterfaceGlobalData;
class NetworkDetector;
class NetMonitor;
class PlayerThreadContext;
class Canvas;
class CrossDomainCache;
class DRMModuleInterface;
class ICCColorProfile;
class SocketRecord;
class PlatformPrintInfo;
class PlatformFileManager;
class PlatformGlobals;
class BitmapCacheItem;
class SObjectAuxiliaryData;
class AuxiliaryData;
class UsageList;

// The rasterizer's per-thread allocators.
class RRunAllocator;
class RActiveEdgeAllocator;
class TempAlloc;
