#pragma once

// The parsed form of a URL: the whole text, the host as written and without
// user information, the path, two ports and the protocol kind. File URLs
// and local paths are parsed in full; the network schemes are parsed far
// enough to be told apart and to fail cleanly where they are not served.

#include "platform/VireoString.h"

#include <cstdint>

enum UrlProtocol : int32_t {
    kUrlHttp = 0,
    kUrlFtp = 1,
    kUrlFile = 2,
    kUrlRtmp = 3,
    kUrlNetworkShare = 4,
};

class UrlResolution {
public:
    UrlResolution() { Reset(); }

    // Sets the record from a URL text (no base).
    void Set(const char* url);
    // Sets the record from a local path or URL given by the user or the
    // host: a path becomes a file URL first.
    void SetFromPath(const char* text, bool keepQuerySeparators);
    // Parses m_url into the other fields.
    void Parse();
    void Reset();

    VireoString m_url;
    VireoString m_host;
    VireoString m_correctHost;
    VireoString m_path;
    int32_t m_port;
    int32_t m_correctPort;
    int32_t m_protocol;
    bool m_formatConversionDone;
};

// The file URL of a local path: URLs of known schemes are kept, a path
// without ':' (a POSIX path) is prefixed with "file://", others escaped.
void PathToFileUrl(const char* text, bool keepQuerySeparators, VireoString& out);
