#pragma once

// The Linux file-system service. It holds no state besides its virtual
// table: create one wherever it is needed, on the stack or the heap, and use
// it from one thread (any number may exist at once).
//
// Folders of the player below HOME (an unset or empty HOME gives none):
//   settings  $HOME/.halvorsken/Vireo_Player   ("#Security", "Logs" below it)
//   cache     $HOME/.quarn/Vireo_Player
// and the system configuration folder "/etc/quarn/". Folders are created
// with permissions 0700, missing parents included.

#include "platform/Forward.h"
#include "platform/FileManager.h"

#include <cstddef>
#include <cstdint>

// The check of signed add-in data belongs to the platform services above
// this layer; they install it here. Without one, nothing verifies and every
// signature check answers false. On success *content receives a new buffer
// (freed with vxFree) of *contentLength bytes.
using SignedDataVerifier = bool (*)(const uint8_t* data, uint32_t length, uint8_t** content,
                                    uint32_t* contentLength, void* player);
void SetSignedDataVerifier(SignedDataVerifier verifier);

class PlatformFileManager : public FileManager {
public:
    PlatformFileManager() {}
    ~PlatformFileManager() override {}

    FileStream* CreateTempFile() override;
    FileWriter* OpenWriteStream(const PlatformFilePath& path, int mode) override;
    FileStream* OpenReadStream(const PlatformFilePath& path) override;
    bool Exists(const PlatformFilePath& path) override;
    bool GetFileSize(const PlatformFilePath& path, int64_t* size) override;
    bool DeleteFile(const PlatformFilePath& path) override;
    bool RenameFile(const PlatformFilePath& newPath, const PlatformFilePath& oldPath) override;
    bool GetFileTimes(const PlatformFilePath& path, double* creationMs, double* modificationMs) override;
    int GetAccess(const PlatformFilePath& path) override;
    FileFindHandle* FindFirst(const PlatformFilePath& pattern, FileFindEntry& entry) override;
    bool FindNext(FileFindHandle* handle, FileFindEntry& entry) override;
    bool FindClose(FileFindHandle* handle) override;
    bool GetSettingsFolder(PlatformFilePath& path) override;
    bool GetCacheFolder(PlatformFilePath& path) override;
    bool GetCurrentFolder(PlatformFilePath& path) override;
    bool CreateFolder(const PlatformFilePath& path) override;
    bool RemoveFolder(const PlatformFilePath& path) override;
    bool NormalizePath(PlatformFilePath& path) override;
    bool GetHomeFolder(PlatformFilePath& path) override;

    virtual bool TruncateFile(const PlatformFilePath& path);
    // Checks signed add-in data through the installed SignedDataVerifier.
    virtual bool VerifySignature(const uint8_t* data, uint32_t length, uint8_t** content,
                                 uint32_t* contentLength, void* player);
    // Whether the process runs in a platform sandbox: never on Linux.
    virtual bool IsSandboxed();
    virtual bool GetSystemConfigFolder(PlatformFilePath& path);
    virtual bool SetCurrentFolder(const PlatformFilePath& path);
    virtual bool IsFolder(const PlatformFilePath& path);

    // The stream behind OpenWriteStream, for callers that seek and write at
    // a position (FileWriter itself only appends). Null when it fails.
    PlatformFileStream* OpenWriteFileStream(const PlatformFilePath& path, int mode);

    // Whole-file helpers (they close every stream they open).
    //
    // The file's bytes followed by zero bytes, so the buffer is also a
    // terminated 8-bit or 16-bit text; *length gets the file size. Null when
    // the file cannot be read whole or does not fit 32 bits. Free with vxFree.
    uint8_t* ReadWholeFile(const PlatformFilePath& path, uint32_t* length);
    // The file as UTF-8 text: a UTF-8 mark is dropped, UTF-16 with a mark is
    // converted, anything else is taken as text of the user's locale.
    // *length gets the raw file size. Free with vxFree.
    char* ReadTextFile(const PlatformFilePath& path, uint32_t* length);
    // mode 1 replaces the file's contents, any other mode appends. True only
    // when every byte reached the file; a length of 0 writes nothing and
    // answers false (the file is still created, and emptied with mode 1).
    bool WriteFile(const PlatformFilePath& path, const void* data, size_t length, int mode);

    // True when `name` is usable as one component below a folder: not empty,
    // not "." or "..", and without "/". Names that come from outside (files,
    // scripts, configuration) must pass this before they are appended.
    static bool IsPlainComponent(const char* name);
};

// Makes a path absolute against the environment's PWD; an absolute path is
// copied unchanged. False when the path is relative and PWD is unset.
bool MakeAbsolutePath(const PlatformFilePath& path, PlatformFilePath& absolute);

// Writes `text` to the file `fileName` in the logs folder (created when
// missing): mode 1 replaces the file, any other mode appends. An empty text
// with mode 1 leaves an empty file. False when nothing was written, and for a
// name that is not a single plain component (see IsPlainComponent).
bool WriteLogFile(PlatformFileManager* fileManager, const char* fileName, const char* text, int mode);
