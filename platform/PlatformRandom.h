#pragma once

// Random bytes from the kernel, for identifiers that must not be guessable
// (peer and network ids, the asset cache's names) and for the SSL layer.

#include <cstddef>

// Fills `length` bytes of `buffer` from the kernel's random source
// (getrandom, or /dev/urandom where that call is missing). Returns false, with
// the buffer's contents undefined, when neither can deliver: there is no
// weaker fallback, since callers use the bytes as secrets. A length of 0
// succeeds without writing; a negative length or a null buffer fails.
bool PlatformGetRandomBytes(void* buffer, int length);

// Reads exactly `length` bytes from the device at `path` (retrying short and
// interrupted reads); false when it cannot be opened or ends early.
bool PlatformReadRandomDevice(const char* path, void* buffer, size_t length);

// A reader of the kernel's random device for the SSL layer, which subclasses
// it to name the devices it expects.
class RandomDeviceSource {
public:
    enum Status { kOk = 0, kNullBuffer = 1, kReadFailed = 2 };

    // Opens /dev/urandom, or /dev/random when that fails.
    RandomDeviceSource();
    virtual ~RandomDeviceSource();

    RandomDeviceSource(const RandomDeviceSource&) = delete;
    RandomDeviceSource& operator=(const RandomDeviceSource&) = delete;

    // Fills `size` bytes: kNullBuffer for a null buffer, kReadFailed when no
    // device is open or it delivered fewer bytes.
    virtual int Read(void* buffer, size_t size);
    virtual const char* DeviceName() const = 0;
    virtual const char* FallbackDeviceName() const = 0;

    bool IsOpen() const { return fd >= 0; }

protected:
    // Opens `device`, or `fallback` when that fails.
    RandomDeviceSource(const char* device, const char* fallback);

private:
    int fd = -1;
};
