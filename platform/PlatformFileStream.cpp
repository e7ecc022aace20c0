#include "platform/PlatformFileStream.h"

#include "platform/StringHelpers.h"
#include "vxgc/VXAlloc.h"

#include <cerrno>
#include <cstring>

PlatformFileStream::PlatformFileStream(FileManager* owner, FILE* file, const PlatformFilePath& path)
    : m_owner(owner), m_file(file), m_path(path)
{
}

PlatformFileStream::~PlatformFileStream()
{
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
}

void* PlatformFileStream::operator new(size_t size)
{
    return vxAlloc(size);
}

void PlatformFileStream::operator delete(void* p)
{
    vxFree(p);
}

bool PlatformFileStream::PrepareRead()
{
    if (m_lastIo == kIoWrite && fflush(m_file) != 0) {
        return false;
    }
    m_lastIo = kIoRead;
    return true;
}

bool PlatformFileStream::PrepareWrite()
{
    // A positioning call between a read and a write, as stdio requires; it
    // keeps the current position.
    if (m_lastIo == kIoRead && fseeko64(m_file, 0, SEEK_CUR) != 0) {
        return false;
    }
    m_lastIo = kIoWrite;
    return true;
}

bool PlatformFileStream::Tell(int64_t* position)
{
    int64_t at = m_file ? static_cast<int64_t>(ftello64(m_file)) : -1;
    if (position) {
        *position = at;
    }
    return at != -1;
}

bool PlatformFileStream::GetSize(int64_t* size)
{
    if (size) {
        *size = 0;
    }
    int64_t here = 0;
    int64_t end = 0;
    if (!Tell(&here) || fseeko64(m_file, 0, SEEK_END) != 0) {
        return false;
    }
    bool ok = Tell(&end);
    if (fseeko64(m_file, here, SEEK_SET) != 0) {
        return false;
    }
    m_lastIo = kIoNone;
    if (ok && size) {
        *size = end;
    }
    return ok;
}

bool PlatformFileStream::Seek(int64_t offset, int origin, int64_t* newPosition)
{
    if (newPosition) {
        *newPosition = -1;
    }
    if (!m_file) {
        return false;
    }
    int whence = origin == kSeekFromStart ? SEEK_SET : origin == kSeekFromEnd ? SEEK_END : SEEK_CUR;
    if (fseeko64(m_file, offset, whence) != 0) {
        return false;
    }
    m_lastIo = kIoNone;
    return Tell(newPosition);
}

bool PlatformFileStream::Read(void* buffer, size_t length, size_t* count)
{
    if (count) {
        *count = 0;
    }
    if (!m_file || length == 0 || !buffer || !PrepareRead()) {
        return false;
    }
    size_t n = fread(buffer, 1, length, m_file);
    if (count) {
        *count = n;
    }
    // A short count at the end of the file is success; an error with nothing
    // read is not.
    if (n == 0 && ferror(m_file)) {
        clearerr(m_file);
        return false;
    }
    return true;
}

char* PlatformFileStream::ReadLine(char* buffer, int size)
{
    if (!m_file || !buffer || size <= 0 || !PrepareRead()) {
        return nullptr;
    }
    return fgets(buffer, size, m_file);
}

bool PlatformFileStream::Append(const void* data, size_t length)
{
    return AppendData(data, length);
}

bool PlatformFileStream::Flush()
{
    // Buffered bytes that cannot be written (a full disk, a lost server) are
    // lost data; the caller must hear of it.
    return m_file && fflush(m_file) == 0;
}

bool PlatformFileStream::WriteData(const void* data, size_t length)
{
    if (!m_file || length == 0 || !data || !PrepareWrite()) {
        return false;
    }
    // Anything short of every byte leaves a truncated file behind: a failure.
    return fwrite(data, 1, length, m_file) == length;
}

bool PlatformFileStream::AppendData(const void* data, size_t length)
{
    if (!m_file) {
        return false;
    }
    if (fseeko64(m_file, 0, SEEK_END) != 0 && errno != ESPIPE) {
        return false;
    }
    m_lastIo = kIoNone;
    return WriteData(data, length);
}

bool SeekStream(FileStream* stream, int64_t offset, int origin)
{
    return stream && stream->Seek(offset, origin, nullptr);
}

bool ClampInt64ToInt32(const int64_t* value, uint32_t* out)
{
    int64_t v = value ? *value : 0;
    uint32_t result;
    bool clamped;
    if (v < 0) {
        result = 0;
        clamped = true;
    } else if ((static_cast<uint64_t>(v) >> 32) == 0) {
        result = static_cast<uint32_t>(v);
        clamped = false;
    } else {
        result = 0xFFFFFFFFu;
        clamped = true;
    }
    if (out) {
        *out = result;
    }
    return clamped;
}
