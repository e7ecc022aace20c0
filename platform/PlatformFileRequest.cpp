#include "platform/PlatformFileRequest.h"

#include "platform/NetworkEventQueue.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

PlatformFileRequest* PlatformFileRequest::Start(void* owner, const char* path, UrlStreamSink* sink, uint64_t maxBytes)
{
    PlatformFileRequest* request = new (std::nothrow) PlatformFileRequest(owner, sink, maxBytes);
    if (!request)
        return nullptr;
    // Non-blocking open: opening a FIFO for reading would otherwise wait for
    // a writer. The type is checked on the open descriptor, so the file
    // cannot change between the check and the read.
    request->m_fd = path && *path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat st;
    if (request->m_fd < 0 || fstat(request->m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        request->m_openError = kStreamLoadError;
    } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        request->m_openError = kStreamTooLarge;
    } else {
        const int flags = fcntl(request->m_fd, F_GETFL);
        if (flags >= 0)
            fcntl(request->m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    request->Post();
    return request;
}

PlatformFileRequest::~PlatformFileRequest()
{
    if (m_fd >= 0)
        close(m_fd);
}

void PlatformFileRequest::Post() { NetworkEventQueue::Get().Post(m_owner, Step, Dispose, this); }

void PlatformFileRequest::Dispose(void* data) { delete static_cast<PlatformFileRequest*>(data); }

void PlatformFileRequest::Finish(int status)
{
    if (m_sink)
        m_sink->OnStreamComplete(status);
    delete this;
}

void PlatformFileRequest::Step(void* data)
{
    PlatformFileRequest* request = static_cast<PlatformFileRequest*>(data);
    if (!request->m_sink) {
        delete request;
        return;
    }
    if (request->m_openError) {
        request->Finish(request->m_openError);
        return;
    }
    uint8_t buffer[kChunkSize];
    ssize_t got;
    do {
        got = read(request->m_fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        request->Finish(kStreamLoadError);
        return;
    }
    if (got == 0) {
        request->Finish(kStreamOk);
        return;
    }
    // The file may have grown since it was opened.
    if (request->m_delivered + static_cast<uint64_t>(got) > request->m_maxBytes) {
        request->Finish(kStreamTooLarge);
        return;
    }
    request->m_delivered += static_cast<uint64_t>(got);
    request->m_sink->OnStreamData(buffer, static_cast<size_t>(got));
    if (request->m_sink)
        request->Post();
    else
        delete request;
}
