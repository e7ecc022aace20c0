#pragma once

// The stream interfaces the core sees when it opens a file through its
// file-system service (FileManager). Offsets and sizes are signed 64-bit so
// that large files work in both word sizes; every operation reports failure
// by its return value.

#include "platform/Forward.h"

#include <cstddef>
#include <cstdint>

// A readable, seekable file; the writable streams add the writing half.
class FileStream {
public:
    // Closes the file and frees the stream.
    virtual ~FileStream() {}

    virtual bool Tell(int64_t* position) = 0;
    virtual bool GetSize(int64_t* size) = 0;
    // origin: kSeekFromStart, kSeekFromEnd, anything else from the current
    // position. The new position goes to *newPosition (-1 on failure).
    virtual bool Seek(int64_t offset, int origin, int64_t* newPosition) = 0;
    // Up to `length` bytes; a short count at the end of the file is success.
    virtual bool Read(void* buffer, size_t length, size_t* count) = 0;
    // One line, as fgets: the buffer, or null at the end or on error.
    virtual char* ReadLine(char* buffer, int size) = 0;
    virtual const PlatformFilePath& GetPath() const = 0;

    virtual bool Write(const void* data, size_t length) { return WriteData(data, length); }
    virtual bool Flush() = 0;
    virtual bool Append(const void* data, size_t length) { return AppendData(data, length); }
    // Writes at the current position; true only when every byte was taken.
    virtual bool WriteData(const void* data, size_t length) = 0;
    // Writes at the end of the file whatever the current position.
    virtual bool AppendData(const void* data, size_t length) = 0;

    enum { kSeekFromCurrent = 0, kSeekFromStart = 1, kSeekFromEnd = 2 };
};

// The write-only view handed to writers (logs, downloads, saved files).
// Deleting it closes and frees the whole stream.
class FileWriter {
public:
    // Always writes at the end of the file.
    virtual bool Append(const void* data, size_t length) = 0;
    virtual ~FileWriter() {}
    // True only when the buffered bytes reached the file.
    virtual bool Flush() = 0;
};
