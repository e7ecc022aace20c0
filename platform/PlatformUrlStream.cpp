#include "platform/PlatformUrlStream.h"

#include "platform/NetworkEventQueue.h"

#include <cstring>
#include <glib.h>

bool FileUrlToPath(const char* url, char* path, size_t size)
{
    if (!url || g_ascii_strncasecmp(url, "file:", 5) != 0)
        return false;
    // GLib's parser wants the scheme in lower case and an absolute path.
    gchar* lowered = g_strconcat("file:", url + 5, nullptr);
    gchar* local = g_filename_from_uri(lowered, nullptr, nullptr);
    g_free(lowered);
    if (!local)
        return false;
    const size_t length = strlen(local);
    const bool fits = length < size;
    if (fits)
        memcpy(path, local, length + 1);
    g_free(local);
    return fits;
}

namespace {
void ReportLoadError(void* data) { static_cast<UrlStreamSink*>(data)->OnStreamComplete(kStreamLoadError); }
} // namespace

PlatformFileRequest* OpenUrlStream(void* owner, const char* url, UrlStreamSink* sink)
{
    char path[4096];
    if (FileUrlToPath(url, path, sizeof path))
        return PlatformFileRequest::Start(owner, path, sink);
    NetworkEventQueue::Get().Post(owner, ReportLoadError, nullptr, sink);
    return nullptr;
}
