#pragma once

// The file-system service through which the player core reaches files and
// folders. The core only ever holds a FileManager; each build supplies the
// implementation (PlatformFileManager on Linux). Paths are PlatformFilePath
// values and the implementation works on their native form. Every operation
// reports failure by false, null or an access level of 0; none aborts.
//
// The virtual operations keep the order the core was built against; add new
// ones at the end only.

#include "platform/Forward.h"
#include "platform/FileStream.h"
#include "platform/PlatformFilePath.h"

#include <cstdint>

// One entry of a folder listing, filled by FindFirst/FindNext.
struct FileFindEntry {
    enum Kind {
        kFile = 0,   // a file, or anything else that is not a folder (links too)
        kFolder = 1,
        kDot = 2,    // the entry "."
        kDotDot = 3, // the entry ".."
    };
    int kind = kFile;
    PlatformFilePath name; // the entry's name, without its folder
};

// Opaque folder-listing state of the implementation.

class FileManager {
public:
    // Access levels answered by GetAccess.
    enum Access {
        kAccessNone = 0,      // missing, or not reachable at all
        kAccessExists = 1,    // exists but cannot be read
        kAccessRead = 2,      // readable only
        kAccessReadWrite = 3, // readable and writable
    };

    virtual ~FileManager() {}

    // The "Logs" folder below the settings folder, created when missing.
    virtual bool GetLogsFolder(PlatformFilePath& path);

    // A read-write file with no name left in the file system: it disappears
    // when the stream is deleted.
    virtual FileStream* CreateTempFile() = 0;
    // mode 1 empties the file first; any other mode keeps its contents.
    // The file is created when missing.
    virtual FileWriter* OpenWriteStream(const PlatformFilePath& path, int mode) = 0;
    virtual FileStream* OpenReadStream(const PlatformFilePath& path) = 0;
    virtual bool Exists(const PlatformFilePath& path) = 0;
    virtual bool GetFileSize(const PlatformFilePath& path, int64_t* size) = 0;
    virtual bool DeleteFile(const PlatformFilePath& path) = 0;
    virtual bool RenameFile(const PlatformFilePath& newPath, const PlatformFilePath& oldPath) = 0;
    // Times in milliseconds since 1970; "creation" is the status-change time
    // where the system keeps no creation time.
    virtual bool GetFileTimes(const PlatformFilePath& path, double* creationMs, double* modificationMs) = 0;
    virtual int GetAccess(const PlatformFilePath& path) = 0;
    // pattern: a folder, optionally followed by "*" ("/a/b/*" lists /a/b).
    virtual FileFindHandle* FindFirst(const PlatformFilePath& pattern, FileFindEntry& entry) = 0;
    virtual bool FindNext(FileFindHandle* handle, FileFindEntry& entry) = 0;
    virtual bool FindClose(FileFindHandle* handle) = 0;
    virtual bool GetSettingsFolder(PlatformFilePath& path) = 0;
    virtual bool GetCacheFolder(PlatformFilePath& path) = 0;
    virtual bool GetCurrentFolder(PlatformFilePath& path) = 0;
    // mkdir -p with owner-only permissions; true when the folder exists.
    virtual bool CreateFolder(const PlatformFilePath& path) = 0;
    virtual bool RemoveFolder(const PlatformFilePath& path) = 0;
    // Resolves "." and ".." components lexically; false (path unchanged)
    // when ".." would climb above the path's own start.
    virtual bool NormalizePath(PlatformFilePath& path) = 0;
    virtual bool GetHomeFolder(PlatformFilePath& path) = 0;

    // Called right after creation (a per-thread value of the caller); the
    // platforms that have no use for it ignore it.
    virtual void SetOwnerTag(uint32_t tag);
    // Finishes pending writes of a file before it is moved into place.
    virtual bool Flush(const PlatformFilePath& path);
    // Records type texts for a file where the file system keeps them.
    virtual bool SetFileTypes(const PlatformFilePath& path, const char* type, const char* creator);
    // Whether file downloads write through OpenAlternateWriter; without it
    // they use OpenWriteStream with mode 1.
    virtual bool UsesAlternateWriter();
    virtual FileWriter* OpenAlternateWriter(const PlatformFilePath& path);
    // Told of a finished download (its path and where it came from).
    virtual bool FinishDownload(const PlatformFilePath& path, const char* sourceUrl);
    // Maps a path to the one the platform wants opened.
    virtual const PlatformFilePath& ResolvePath(const PlatformFilePath& path);

protected:
    FileManager() {}
    FileManager(const FileManager&) = default;
    FileManager& operator=(const FileManager&) = default;
};

// Creates the folder that holds `path` (through fileManager->CreateFolder).
// False when the path has no folder part.
bool EnsureParentFolder(FileManager* fileManager, const PlatformFilePath& path);

// Reads exactly `length` bytes from the start of the file.
bool ReadFileBytes(FileManager* fileManager, const PlatformFilePath& path, void* buffer, size_t length);
