#include "platform/PlatformFileManager.h"

#include "platform/PlatformFileStream.h"
#include "platform/StringHelpers.h"
#include "platform/TextConversion.h"
#include "vxgc/VXAlloc.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Folder listing state: the open directory and the folder it lists (without
// the pattern's "*"), which FindNext needs to lstat each entry.
struct FileFindHandle {
    DIR* dir = nullptr;
    char* folder = nullptr; // from StrDup
};

namespace {

std::atomic<SignedDataVerifier> g_signedDataVerifier{nullptr};

// The native form of a path held by a const reference. Deriving the native
// form caches it inside the path, so a private copy does the deriving.
class NativeText {
public:
    explicit NativeText(const PlatformFilePath& path) : m_copy(path), m_text(m_copy.GetNativePath()) {}
    // Null for an unset or empty path.
    const char* Get() const { return (m_text && m_text[0]) ? m_text : nullptr; }

private:
    PlatformFilePath m_copy;
    const char* m_text;
};

// The 64-bit calls throughout: in the 32-bit build the plain ones fail on
// files of 2 GiB and more.
bool StatNative(const char* native, struct stat64* st)
{
    return native && stat64(native, st) == 0;
}

// HOME as the player uses it: an empty value counts as unset, so the folders
// never land at the root of the file system.
const char* HomeValue()
{
    const char* home = getenv("HOME");
    return (home && home[0]) ? home : nullptr;
}

bool FolderBelowHome(PlatformFilePath& path, const char* first, const char* second)
{
    const char* home = HomeValue();
    if (!home) {
        return false;
    }
    path.SetNativePath(home);
    path.AppendComponent(first);
    path.AppendComponent(second);
    return true;
}

} // namespace

void SetSignedDataVerifier(SignedDataVerifier verifier)
{
    g_signedDataVerifier.store(verifier);
}

FileStream* PlatformFileManager::CreateTempFile()
{
    char name[] = "/tmp/VireoXXXXXX";
    int fd = mkostemp64(name, O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    // The descriptor mkostemp made is used as it is: reopening the name would
    // give anyone who can swap it in /tmp a chance to hand us another file.
    FILE* file = fdopen(fd, "w+");
    if (!file) {
        close(fd);
        unlink(name);
        return nullptr;
    }
    PlatformFilePath path(name);
    EnsureParentFolder(this, path);
    PlatformFileStream* stream = new PlatformFileStream(this, file, path);
    // Nameless from now on: the file goes away with the stream, even when the
    // process dies.
    unlink(name);
    return stream;
}

PlatformFileStream* PlatformFileManager::OpenWriteFileStream(const PlatformFilePath& path, int mode)
{
    NativeText native(path);
    if (!native.Get()) {
        return nullptr;
    }
    // Read-write without O_APPEND, positioned at the end: plain appends land
    // at the end as before, and a caller that seeks writes where it sought.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (mode == 1) {
        flags |= O_TRUNC;
    }
    errno = 0;
    int fd = open64(native.Get(), flags, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "r+");
    if (!file) {
        int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    // Pipes and terminals cannot seek; they are written in order anyway.
    if (fseeko64(file, 0, SEEK_END) != 0 && errno != ESPIPE) {
        int err = errno;
        fclose(file);
        errno = err;
        return nullptr;
    }
    errno = 0;
    return new PlatformFileStream(this, file, path);
}

FileWriter* PlatformFileManager::OpenWriteStream(const PlatformFilePath& path, int mode)
{
    return OpenWriteFileStream(path, mode);
}

FileStream* PlatformFileManager::OpenReadStream(const PlatformFilePath& path)
{
    NativeText native(path);
    if (!native.Get()) {
        return nullptr;
    }
    errno = 0;
    FILE* file = fopen64(native.Get(), "re");
    if (!file) {
        return nullptr;
    }
    // fopen accepts a folder, whose reads and sizes are nonsense.
    struct stat64 st;
    if (fstat64(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return new PlatformFileStream(this, file, path);
}

bool PlatformFileManager::Exists(const PlatformFilePath& path)
{
    if (path.IsEmpty()) {
        return false;
    }
    NativeText native(path);
    struct stat64 st;
    return StatNative(native.Get(), &st);
}

bool PlatformFileManager::GetFileSize(const PlatformFilePath& path, int64_t* size)
{
    if (size) {
        *size = 0;
    }
    if (path.IsEmpty()) {
        return false;
    }
    NativeText native(path);
    struct stat64 st;
    if (!StatNative(native.Get(), &st)) {
        return false;
    }
    if (size) {
        *size = static_cast<int64_t>(st.st_size);
    }
    return true;
}

bool PlatformFileManager::DeleteFile(const PlatformFilePath& path)
{
    if (path.IsEmpty()) {
        return false;
    }
    NativeText native(path);
    return native.Get() && unlink(native.Get()) == 0;
}

bool PlatformFileManager::RenameFile(const PlatformFilePath& newPath, const PlatformFilePath& oldPath)
{
    NativeText to(newPath);
    NativeText from(oldPath);
    if (!to.Get() || !from.Get()) {
        return false;
    }
    return rename(from.Get(), to.Get()) == 0;
}

bool PlatformFileManager::GetFileTimes(const PlatformFilePath& path, double* creationMs, double* modificationMs)
{
    NativeText native(path);
    struct stat64 st;
    if (!StatNative(native.Get(), &st)) {
        return false;
    }
    // Whole seconds, as the core has always seen them.
    if (creationMs) {
        *creationMs = static_cast<double>(st.st_ctime) * 1000.0;
    }
    if (modificationMs) {
        *modificationMs = static_cast<double>(st.st_mtime) * 1000.0;
    }
    return true;
}

int PlatformFileManager::GetAccess(const PlatformFilePath& path)
{
    NativeText native(path);
    const char* p = native.Get();
    if (!p) {
        return kAccessNone;
    }
    if (euidaccess(p, R_OK | W_OK) == 0) {
        return kAccessReadWrite;
    }
    if (euidaccess(p, R_OK) == 0) {
        return kAccessRead;
    }
    if (euidaccess(p, F_OK) == 0) {
        return kAccessExists;
    }
    return kAccessNone;
}

FileFindHandle* PlatformFileManager::FindFirst(const PlatformFilePath& pattern, FileFindEntry& entry)
{
    NativeText native(pattern);
    if (!native.Get()) {
        return nullptr;
    }
    char* folder = StrDup(native.Get());
    if (char* star = strrchr(folder, '*')) {
        *star = '\0';
    }
    DIR* dir = opendir(folder);
    if (!dir) {
        vxFree(folder);
        return nullptr;
    }
    FileFindHandle* handle = new (vxAlloc(sizeof(FileFindHandle))) FileFindHandle;
    handle->dir = dir;
    handle->folder = folder;
    // The handle is returned even when the first read fails; the caller's
    // FindNext then reports the end.
    FindNext(handle, entry);
    return handle;
}

bool PlatformFileManager::FindNext(FileFindHandle* handle, FileFindEntry& entry)
{
    if (!handle || !handle->dir) {
        return false;
    }
    struct dirent* d = readdir(handle->dir);
    if (!d) {
        return false;
    }
    entry.name.SetNativePath(d->d_name);
    if (strcmp(d->d_name, ".") == 0) {
        entry.kind = FileFindEntry::kDot;
        return true;
    }
    if (strcmp(d->d_name, "..") == 0) {
        entry.kind = FileFindEntry::kDotDot;
        return true;
    }
    // A folder that already ends in "/" gives "//", which the system accepts.
    size_t folderLength = strlen(handle->folder);
    size_t nameLength = strlen(d->d_name);
    char* full = static_cast<char*>(vxAlloc(folderLength + nameLength + 2));
    memcpy(full, handle->folder, folderLength);
    full[folderLength] = '/';
    memcpy(full + folderLength + 1, d->d_name, nameLength + 1);
    struct stat64 st;
    bool ok = lstat64(full, &st) == 0;
    vxFree(full);
    if (!ok) {
        return false;
    }
    // lstat: a link to a folder is listed as a file, so walks never follow
    // links out of the tree they were started in.
    entry.kind = S_ISDIR(st.st_mode) ? FileFindEntry::kFolder : FileFindEntry::kFile;
    return true;
}

bool PlatformFileManager::FindClose(FileFindHandle* handle)
{
    if (!handle) {
        return false;
    }
    bool ok = true;
    if (handle->dir) {
        ok = closedir(handle->dir) == 0;
    }
    vxFree(handle->folder);
    handle->~FileFindHandle();
    vxFree(handle);
    return ok;
}

bool PlatformFileManager::GetSettingsFolder(PlatformFilePath& path)
{
    return FolderBelowHome(path, ".halvorsken", "Vireo_Player");
}

bool PlatformFileManager::GetCacheFolder(PlatformFilePath& path)
{
    return FolderBelowHome(path, ".quarn", "Vireo_Player");
}

bool PlatformFileManager::GetCurrentFolder(PlatformFilePath& path)
{
    char buffer[4096];
    path.Clear();
    // A removed or unreachable working folder is a failure, not an empty path.
    if (!getcwd(buffer, sizeof(buffer))) {
        return false;
    }
    path.SetNativePath(buffer);
    return true;
}

bool PlatformFileManager::CreateFolder(const PlatformFilePath& path)
{
    NativeText native(path);
    const char* p = native.Get();
    if (!p) {
        return false;
    }
    struct stat64 st;
    if (stat64(p, &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    if (mkdir(p, 0700) == 0) {
        return true;
    }
    int err = errno;
    if (err == EEXIST) {
        // Someone made it between our stat and mkdir.
        return stat64(p, &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (err != ENOENT) {
        return false;
    }
    // A missing parent: make it first (through the virtual slot, so a
    // subclass's CreateFolder serves the parents too), then try again.
    const char* slash = strrchr(p, '/');
    if (!slash) {
        return false;
    }
    char* parentText = StrDupN(p, static_cast<size_t>(slash - p));
    PlatformFilePath parent(parentText);
    vxFree(parentText);
    if (!CreateFolder(parent)) {
        return false;
    }
    return CreateFolder(path);
}

bool PlatformFileManager::RemoveFolder(const PlatformFilePath& path)
{
    NativeText native(path);
    return native.Get() && rmdir(native.Get()) == 0;
}

bool PlatformFileManager::NormalizePath(PlatformFilePath& path)
{
    NativeText native(path);
    const char* p = native.Get();
    if (!p) {
        return true;
    }
    size_t length = strlen(p);
    bool absolute = p[0] == '/';
    bool trailingSlash = length > 1 && p[length - 1] == '/';

    // Components are kept as (start, length) pairs in a stack; ".." pops one
    // and must never pop past the first, or the path would leave the folder
    // it names.
    struct Span {
        size_t start;
        size_t length;
    };
    Span* stack = static_cast<Span*>(vxAllocArray(length / 2 + 1, sizeof(Span), 0, true));
    size_t depth = 0;
    for (size_t i = 0; i < length;) {
        while (i < length && p[i] == '/') {
            ++i;
        }
        size_t start = i;
        while (i < length && p[i] != '/') {
            ++i;
        }
        size_t n = i - start;
        if (n == 0 || (n == 1 && p[start] == '.')) {
            continue;
        }
        if (n == 2 && p[start] == '.' && p[start + 1] == '.') {
            if (depth == 0) {
                vxFree(stack);
                return false;
            }
            --depth;
            continue;
        }
        stack[depth++] = Span{start, n};
    }

    char* out = static_cast<char*>(vxAlloc(length + 2));
    size_t o = 0;
    if (absolute) {
        out[o++] = '/';
    }
    for (size_t k = 0; k < depth; ++k) {
        if (k > 0) {
            out[o++] = '/';
        }
        memcpy(out + o, p + stack[k].start, stack[k].length);
        o += stack[k].length;
    }
    if (depth > 0 && trailingSlash) {
        out[o++] = '/';
    }
    if (o == 0) {
        out[o++] = '.'; // a relative path that cancels itself out
    }
    out[o] = '\0';
    path.SetNativePath(out);
    vxFree(out);
    vxFree(stack);
    return true;
}

bool PlatformFileManager::GetHomeFolder(PlatformFilePath& path)
{
    const char* home = HomeValue();
    if (!home) {
        return false;
    }
    path.SetNativePath(home);
    return true;
}

bool PlatformFileManager::TruncateFile(const PlatformFilePath& path)
{
    if (path.IsEmpty()) {
        return false;
    }
    NativeText native(path);
    return native.Get() && truncate64(native.Get(), 0) == 0;
}

bool PlatformFileManager::VerifySignature(const uint8_t* data, uint32_t length, uint8_t** content,
                                          uint32_t* contentLength, void* player)
{
    if (content) {
        *content = nullptr;
    }
    if (contentLength) {
        *contentLength = 0;
    }
    SignedDataVerifier verifier = g_signedDataVerifier.load();
    if (!verifier || !data) {
        return false;
    }
    return verifier(data, length, content, contentLength, player);
}

bool PlatformFileManager::IsSandboxed()
{
    return false;
}

bool PlatformFileManager::GetSystemConfigFolder(PlatformFilePath& path)
{
    path.SetNativePath("/etc/quarn/");
    return true;
}

bool PlatformFileManager::SetCurrentFolder(const PlatformFilePath& path)
{
    NativeText native(path);
    return native.Get() && chdir(native.Get()) == 0;
}

bool PlatformFileManager::IsFolder(const PlatformFilePath& path)
{
    if (path.IsEmpty()) {
        return false;
    }
    // The native form already is what the file system takes; converting it
    // again would lose every name that is not plain ASCII in a non-UTF-8
    // locale.
    NativeText native(path);
    struct stat64 st;
    return StatNative(native.Get(), &st) && S_ISDIR(st.st_mode);
}

bool PlatformFileManager::IsPlainComponent(const char* name)
{
    if (!name || !name[0]) {
        return false;
    }
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        return false;
    }
    return strchr(name, '/') == nullptr;
}

bool MakeAbsolutePath(const PlatformFilePath& path, PlatformFilePath& absolute)
{
    NativeText native(path);
    const char* p = native.Get();
    if (!p) {
        return false;
    }
    if (p[0] == '/') {
        absolute = path;
        return true;
    }
    const char* pwd = getenv("PWD");
    if (!pwd || !pwd[0]) {
        return false;
    }
    PlatformFilePath result(pwd);
    result.AppendPath(path);
    absolute = result;
    return true;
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
