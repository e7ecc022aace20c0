// URL parsing: the record the loader and the player's current movie keep.

#include "core/UrlResolution.h"

#include "core/IPAddress.h"
#include "platform/PlatformCodePage.h"

#include <cstring>
#include <strings.h>

namespace {

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a file URL after "file://": a host part is passed over only
// when a '/' follows it; '|' becomes ':' once, escapes are decoded and a
// broken escape ends the path.
void ParseFilePath(const char* rest, VireoString& path)
{
    const char* start = rest;
    if (*rest && *rest != '/') {
        const char* p = rest;
        bool skip = true;
        if (*p == '[') {
            while (*p && *p != '/')
                p++;
            for (const char* q = rest; q < p; q++)
                if (*q == '\\' || *q == '|' || (*q == ':' && p[-1] != ']'))
                    skip = false;
        } else {
            while (*p && *p != '/') {
                if (*p == ':' || *p == '\\' || *p == '|')
                    skip = false;
                p++;
            }
        }
        if (skip && *p == '/')
            start = p;
    }
    bool barDone = false;
    for (const char* p = start; *p;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '|' && !barDone) {
            barDone = true;
            path.AppendChar(':');
            p++;
        } else if (c == '%') {
            const int hi = HexValue(p[1]);
            const int lo = hi >= 0 ? HexValue(p[2]) : -1;
            if (lo < 0)
                return;
            path.AppendChar(static_cast<char>(hi << 4 | lo));
            p += 3;
        } else if (PlatformIsLeadByte(c) && static_cast<unsigned char>(p[1]) >= 0x40) {
            path.AppendN(p, 2);
            p += 2;
        } else {
            path.AppendChar(static_cast<char>(c));
            p++;
        }
    }
}

} // namespace

void UrlResolution::Reset()
{
    m_url.Clear();
    m_host.Clear();
    m_correctHost.Clear();
    m_path.Clear();
    m_port = m_correctPort = 80;
    m_protocol = kUrlFile;
    m_formatConversionDone = false;
}

void UrlResolution::Set(const char* url)
{
    Reset();
    m_url = url ? url : "";
    NormalizeUrlIpAddress(m_url);
    Parse();
}

void UrlResolution::SetFromPath(const char* text, bool keepQuerySeparators)
{
    Reset();
    PathToFileUrl(text, keepQuerySeparators, m_url);
    Parse();
}

void UrlResolution::Parse()
{
    m_host.Clear();
    m_path.Clear();
    m_port = m_correctPort = 80;
    while (StartsWithNoCase(m_url.CStr(), "jar:")) {
        VireoString rest(m_url.CStr() + 4);
        m_url = rest;
    }
    const char* url = m_url.CStr();
    struct Scheme {
        const char* prefix;
        int32_t kind;
        int32_t port;
    };
    static const Scheme kSchemes[] = {
        {"file://", kUrlFile, 80},   {"http://", kUrlHttp, 80},   {"https://", kUrlHttp, 443},
        {"rtmp://", kUrlRtmp, -1},   {"rtmpt://", kUrlRtmp, -1},  {"rtmps://", kUrlRtmp, -1},
        {"rtmfp://", kUrlRtmp, -1},  {"ftp://", kUrlFtp, 80},
    };
    const Scheme* scheme = nullptr;
    for (const Scheme& s : kSchemes)
        if (StartsWithNoCase(url, s.prefix)) {
            scheme = &s;
            break;
        }
    if (!scheme) {
        m_path = url;
        return;
    }
    const char* rest = url + strlen(scheme->prefix);
    m_protocol = scheme->kind;
    if (scheme->kind == kUrlFile) {
        ParseFilePath(rest, m_path);
        return;
    }
    m_port = m_correctPort = scheme->port;
    uint32_t port = kNoPort;
    if (scheme->kind != kUrlRtmp) {
        // The host without user information.
        const char* at = strchr(rest, '@');
        const char* end = strpbrk(rest, "/#?");
        const char* hostText = at && at[1] && (!end || at < end) ? at + 1 : rest;
        if (!SplitHostAndPort(hostText, m_correctHost, port))
            m_correctHost.Clear();
        m_correctPort = port == kNoPort ? -1 : int32_t(port);
    }
    const char* after = SplitHostAndPort(rest, m_host, port);
    if (!after) {
        m_path = rest;
        return;
    }
    if (port != kNoPort)
        m_port = int32_t(port);
    m_path = after;
}

void PathToFileUrl(const char* text, bool keepQuerySeparators, VireoString& out)
{
    out.Clear();
    if (!text)
        return;
    static const char* const kKept[] = {"http://", "https://", "ftp://", "file://"};
    for (const char* prefix : kKept)
        if (StartsWithNoCase(text, prefix)) {
            out = text;
            return;
        }
    if (!strchr(text, ':') && text[0] != '\\') {
        out = "file://";
        out.AppendString(text);
        return;
    }
    out = "file:///";
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* p = text; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c >= 0x80)
            out.AppendChar(static_cast<char>(c));
        else if (c == ':')
            out.AppendChar('|');
        else if (c == '\\')
            out.AppendChar('/');
        else if (keepQuerySeparators && (c == '?' || c == '=' || c == '&'))
            out.AppendChar(static_cast<char>(c));
        else {
            out.AppendChar('%');
            out.AppendChar(kHex[c >> 4]);
            out.AppendChar(kHex[c & 15]);
        }
    }
}
