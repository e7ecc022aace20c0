#pragma once

// Forward declarations of the platform library's types, and of the
// names its headers use before they are defined, in one place.

struct AlsaCtl;
struct AlsaHwParams;
struct AlsaPcm;
struct AlsaPcmInfo;
struct FileFindHandle;
class FileManager;
class PlatformFileManager;
class PlatformFilePath;
class PlatformFileStream;
class PlatformGlobals;
class VireoString;
