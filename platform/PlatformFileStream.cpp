#include "platform/PlatformFileStream.h"

#include "platform/PlatformFileManager.h"
#include "platform/StringHelpers.h"
#include "platform/TextConversion.h"
#include "vxgc/VXAlloc.h"

#include <bit>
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

// Whole-file helpers of PlatformFileManager.

namespace {

// Zero bytes after the file's bytes: two terminate 8-bit and 16-bit text;
// the third keeps a 16-bit terminator whole when the text after a 2-byte
// mark has an odd length.
constexpr uint32_t kWholeFilePadding = 3;

} // namespace

uint8_t* PlatformFileManager::ReadWholeFile(const PlatformFilePath& path, uint32_t* length)
{
    if (length) {
        *length = 0;
    }
    FileStream* stream = OpenReadStream(path);
    if (!stream) {
        return nullptr;
    }
    int64_t size = 0;
    // The size and its padding must fit 32 bits in both word sizes, so the
    // allocation below can never wrap to a small buffer.
    if (!stream->GetSize(&size) || size < 0 ||
        static_cast<uint64_t>(size) > static_cast<uint64_t>(UINT32_MAX - kWholeFilePadding)) {
        delete stream;
        return nullptr;
    }
    size_t bytes = static_cast<size_t>(size);
    uint8_t* buffer =
        static_cast<uint8_t*>(vxAllocArray(bytes + kWholeFilePadding, 1, VXgc::kAllocCanFail, true));
    if (!buffer) {
        delete stream;
        return nullptr;
    }
    if (bytes > 0) {
        size_t count = 0;
        if (!stream->Read(buffer, bytes, &count) || count != bytes) {
            vxFree(buffer);
            delete stream;
            return nullptr;
        }
    }
    memset(buffer + bytes, 0, kWholeFilePadding);
    delete stream;
    if (length) {
        *length = static_cast<uint32_t>(bytes);
    }
    return buffer;
}

char* PlatformFileManager::ReadTextFile(const PlatformFilePath& path, uint32_t* length)
{
    uint32_t size = 0;
    uint8_t* raw = ReadWholeFile(path, &size);
    if (length) {
        *length = size;
    }
    if (!raw) {
        return nullptr;
    }
    constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;
    char* text;
    if (size >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) {
        text = StrDup(reinterpret_cast<const char*>(raw + 3));
    } else if (size >= 2 && raw[0] == 0xFF && raw[1] == 0xFE) {
        text = UTF16ToUTF8String(reinterpret_cast<const uint16_t*>(raw + 2), !kLittleEndianHost);
    } else if (size >= 2 && raw[0] == 0xFE && raw[1] == 0xFF) {
        text = UTF16ToUTF8String(reinterpret_cast<const uint16_t*>(raw + 2), kLittleEndianHost);
    } else {
        // Legacy text of the user's locale; plain ASCII and valid UTF-8 come
        // through unchanged.
        text = ConvertToUTF8(reinterpret_cast<const char*>(raw), 6);
    }
    vxFree(raw);
    return text;
}

bool PlatformFileManager::WriteFile(const PlatformFilePath& path, const void* data, size_t length, int mode)
{
    FileWriter* writer = OpenWriteStream(path, mode);
    if (!writer) {
        return false;
    }
    bool ok = writer->Append(data, length) && writer->Flush();
    delete writer;
    return ok;
}

bool WriteLogFile(PlatformFileManager* fileManager, const char* fileName, const char* text, int mode)
{
    // The name must stay inside the logs folder.
    if (!fileManager || !PlatformFileManager::IsPlainComponent(fileName)) {
        return false;
    }
    PlatformFilePath path;
    if (!fileManager->GetLogsFolder(path)) {
        return false;
    }
    path.AppendComponent(fileName);
    size_t length = text ? strlen(text) : 0;
    if (length == 0 && mode != 1) {
        return false;
    }
    return fileManager->WriteFile(path, text, length, mode);
}

bool ReadFileBytes(FileManager* fileManager, const PlatformFilePath& path, void* buffer, size_t length)
{
    if (!fileManager) {
        return false;
    }
    FileStream* stream = fileManager->OpenReadStream(path);
    if (!stream) {
        return false;
    }
    size_t count = 0;
    bool ok = stream->Read(buffer, length, &count) && count == length;
    delete stream;
    return ok;
}
