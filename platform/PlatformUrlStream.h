#pragma once

// Opens the stream of a URL for a player: a file URL becomes a local file
// request; every other scheme (HTTP transfers are not available in this
// build) reports the ordinary load error at the owner's next drain, so the
// program goes on.

#include "platform/PlatformFileRequest.h"

// The local path of a "file:" URL (percent escapes decoded), or an empty
// result (false) when url is not one.
bool FileUrlToPath(const char* url, char* path, size_t size);

// Starts loading url; the sink hears the data and the completion. Answers
// the file request when one was made (to cancel it), else null.
PlatformFileRequest* OpenUrlStream(void* owner, const char* url, UrlStreamSink* sink);
