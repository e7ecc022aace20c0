#pragma once

// A local file read for a player in bounded chunks, one chunk per drain of
// the player's network events (that is, per frame tick), so that a large
// movie does not hold up the window. Only regular files are read: a FIFO or
// a device could block the main thread or never end.

#include <cstddef>
#include <cstdint>

// What a URL stream reports to whoever asked for it.
class UrlStreamSink {
public:
    virtual ~UrlStreamSink() = default;
    virtual void OnStreamData(const uint8_t* bytes, size_t length) = 0;
    // status: one of UrlStreamStatus.
    virtual void OnStreamComplete(int status) = 0;
};

enum UrlStreamStatus {
    kStreamOk = 0,
    kStreamLoadError = 1, // missing, unreadable, not a regular file, unsupported scheme
    kStreamTooLarge = 2,  // larger than the configured maximum
};

class PlatformFileRequest {
public:
    static constexpr size_t kChunkSize = 64 * 1024;
    // The default maximum movie size.
    static constexpr uint64_t kDefaultMaxBytes = 512ull * 1024 * 1024;

    // Starts reading path for owner; the first chunk comes at the owner's
    // next drain. Answers the request; it frees itself after the
    // completion, or when the owner's events are discarded.
    static PlatformFileRequest* Start(void* owner, const char* path, UrlStreamSink* sink,
                                      uint64_t maxBytes = kDefaultMaxBytes);

    // Stops a request early (its owner is going); nothing more is reported.
    void Cancel() { m_sink = nullptr; }

private:
    PlatformFileRequest(void* owner, UrlStreamSink* sink, uint64_t maxBytes)
        : m_owner(owner), m_sink(sink), m_maxBytes(maxBytes) {}
    ~PlatformFileRequest();
    static void Step(void* data);
    static void Dispose(void* data);
    void Finish(int status);
    void Post();

    void* m_owner;
    UrlStreamSink* m_sink;
    uint64_t m_maxBytes;
    uint64_t m_delivered = 0;
    int m_fd = -1;
    int m_openError = 0;
};
