#include "platform/PlatformRandom.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace {

// read() until `length` bytes have come, the device ends or fails.
bool ReadFully(int fd, unsigned char* p, size_t length)
{
    while (length > 0) {
        ssize_t n = read(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

int OpenDevice(const char* path)
{
    if (!path)
        return -1;
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

bool PlatformReadRandomDevice(const char* path, void* buffer, size_t length)
{
    int fd = OpenDevice(path);
    if (fd < 0)
        return false;
    bool ok = ReadFully(fd, static_cast<unsigned char*>(buffer), length);
    close(fd);
    return ok;
}

bool PlatformGetRandomBytes(void* buffer, int length)
{
    if (length < 0 || (length > 0 && !buffer))
        return false;
    unsigned char* p = static_cast<unsigned char*>(buffer);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        // Blocks only until the kernel's pool has been seeded once at boot.
        ssize_t n = getrandom(p, left, 0);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // No system call (old kernel, sandbox): the device gives the same bytes.
        return PlatformReadRandomDevice("/dev/urandom", p, left);
    }
    return true;
}

RandomDeviceSource::RandomDeviceSource()
    : RandomDeviceSource("/dev/urandom", "/dev/random")
{
}

RandomDeviceSource::RandomDeviceSource(const char* device, const char* fallback)
{
    fd = OpenDevice(device);
    if (fd < 0)
        fd = OpenDevice(fallback);
}

RandomDeviceSource::~RandomDeviceSource()
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

int RandomDeviceSource::Read(void* buffer, size_t size)
{
    if (!buffer)
        return kNullBuffer;
    if (fd < 0 || !ReadFully(fd, static_cast<unsigned char*>(buffer), size))
        return kReadFailed;
    return kOk;
}
