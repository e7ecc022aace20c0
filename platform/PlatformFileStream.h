#pragma once

// The file stream handed out by PlatformFileManager, and the whole-file
// helpers built on the streams.
//
// One object serves as both the FileStream and the FileWriter; deleting it
// through either closes the file. It lives in the global allocator.

#include "platform/Forward.h"
#include "platform/FileStream.h"
#include "platform/PlatformFilePath.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class PlatformFileStream : public FileStream, public FileWriter {
public:
    // Takes over `file` (closed on destruction); `path` is copied.
    PlatformFileStream(FileManager* owner, FILE* file, const PlatformFilePath& path);
    ~PlatformFileStream() override;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // The stream behind a writer from PlatformFileManager::OpenWriteStream.
    static PlatformFileStream* FromWriter(FileWriter* writer)
    {
        return static_cast<PlatformFileStream*>(writer);
    }

    bool Tell(int64_t* position) override;
    bool GetSize(int64_t* size) override;
    bool Seek(int64_t offset, int origin, int64_t* newPosition) override;
    bool Read(void* buffer, size_t length, size_t* count) override;
    char* ReadLine(char* buffer, int size) override;
    const PlatformFilePath& GetPath() const override { return m_path; }

    // Both interfaces' Append and Flush land here.
    bool Append(const void* data, size_t length) override;
    bool Flush() override;
    bool WriteData(const void* data, size_t length) override;
    bool AppendData(const void* data, size_t length) override;

    FileManager* GetOwner() const { return m_owner; }

private:
    PlatformFileStream(const PlatformFileStream&) = delete;
    PlatformFileStream& operator=(const PlatformFileStream&) = delete;

    // stdio needs a flush or a seek between reading and writing on one
    // handle; we track the last direction to put one in.
    enum LastIo { kIoNone, kIoRead, kIoWrite };
    bool PrepareRead();
    bool PrepareWrite();

    FileManager* m_owner; // not owned
    FILE* m_file;         // null when not open
    PlatformFilePath m_path;
    LastIo m_lastIo = kIoNone;
};

// Seek without wanting the new position.
bool SeekStream(FileStream* stream, int64_t offset, int origin);

// A 64-bit size for a 32-bit field: negative gives 0, 2^32 or more gives
// 0xFFFFFFFF; answers true when the value had to be clamped.
bool ClampInt64ToInt32(const int64_t* value, uint32_t* out);
