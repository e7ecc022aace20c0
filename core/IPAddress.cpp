#include "core/IPAddress.h"

#include "platform/StringHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at [p, end), value kept only while it stays at most limit:
// a longer run can never wrap back into range. Returns the position after
// the digits; *value is limit + 1 when the run is above the limit.
const char* ReadBoundedDecimal(const char* p, const char* end, uint32_t limit, uint32_t* value)
{
    uint32_t v = 0;
    for (; p < end && IsDigit(*p); ++p) {
        if (v <= limit)
            v = v * 10 + uint32_t(*p - '0');
        if (v > limit)
            v = limit + 1;
    }
    *value = v;
    return p;
}

bool AllZero(const uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// The end of a leading "[...]" host, just past the ']', or null.
const char* BracketedHostEnd(const char* text)
{
    const char* close = std::strchr(text, ']');
    return close ? close + 1 : nullptr;
}

const char* HostEnd(const char* p)
{
    while (*p && *p != ':' && *p != '/')
        ++p;
    return p;
}

} // namespace

bool ParseIPv4Text(const char* begin, const char* end, uint8_t out[4])
{
    const char* p = begin;
    uint8_t bytes[4];
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p >= end || *p != '.')
                return false;
            ++p;
        }
        uint32_t value;
        const char* next = ReadBoundedDecimal(p, end, 255, &value);
        if (next == p || value > 255)
            return false;
        bytes[part] = uint8_t(value);
        p = next;
    }
    if (p != end)
        return false;
    std::memcpy(out, bytes, 4);
    return true;
}

bool ParseIPv6Text(const char* begin, const char* end, int bracketMode, uint8_t out[16])
{
    const bool bracketed = end - begin >= 2 && begin[0] == '[' && end[-1] == ']';
    if ((bracketMode == 1) != bracketed)
        return false;
    if (bracketed) {
        ++begin;
        --end;
    }
    // Elements in order: a group (value), "::" (-1) or the quad (-2).
    int32_t elements[8];
    uint8_t quad[4] = {};
    int count = 0, bytes = 0;
    bool doubleColon = false, afterGroup = false;
    const char* p = begin;
    while (p < end) {
        if (count == 8)
            return false; // a ninth element
        if (*p == ':') {
            if (p + 1 < end && p[1] == ':') {
                if (doubleColon)
                    return false;
                doubleColon = true;
                elements[count++] = -1;
                bytes += 2;
                p += 2;
                afterGroup = false;
                continue;
            }
            // A single ':' only separates a group from what follows it.
            if (!afterGroup || p + 1 == end)
                return false;
            ++p;
            afterGroup = false;
            continue;
        }
        if (afterGroup)
            return false; // anything but a separator after a group
        const char* start = p;
        int32_t value = 0;
        while (p < end && p - start < 5 && HexCharValue(*p) >= 0) {
            value = value * 16 + HexCharValue(*p);
            ++p;
        }
        const int digits = int(p - start);
        if (p < end && *p == '.' && digits >= 1 && digits <= 4) {
            // The quad: once, after another element, ending the text.
            if (count == 0 || !ParseIPv4Text(start, end, quad))
                return false;
            elements[count++] = -2;
            bytes += 4;
            p = end;
            break;
        }
        if (digits == 0 || digits > 4)
            return false;
        elements[count++] = value;
        bytes += 2;
        afterGroup = true;
    }
    if (count == 0 || bytes > 16 || (!doubleColon && bytes < 16))
        return false;
    uint8_t result[16];
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (elements[i] == -1) {
            const int zeros = 18 - bytes;
            std::memset(result + at, 0, zeros);
            at += zeros;
        } else if (elements[i] == -2) {
            if (at > 12)
                return false; // cannot happen: the byte count above was at most 16
            std::memcpy(result + at, quad, 4);
            at += 4;
        } else {
            result[at++] = uint8_t(elements[i] >> 8);
            result[at++] = uint8_t(elements[i]);
        }
    }
    std::memcpy(out, result, 16);
    return true;
}

void AppendDottedQuad(VireoString& text, const uint8_t bytes[4])
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text.AppendChar('.');
        text.AppendInt(bytes[i], 10);
    }
}

IPAddress::IPAddress() { Reset(); }

void IPAddress::Reset()
{
    std::memset(m_bytes, 0, sizeof(m_bytes));
    m_family = kNone;
}

bool IPAddress::Parse(const char* text, int bracketMode)
{
    Reset();
    if (text == nullptr || *text == 0)
        return false;
    const char* end = text + std::strlen(text);
    if (ParseIPv6Text(text, end, bracketMode, m_bytes)) {
        m_family = kIPv6;
        return true;
    }
    if (ParseIPv4Text(text, end, m_bytes)) {
        m_family = kIPv4;
        return true;
    }
    Reset();
    return false;
}

bool IPAddress::SetFromSockAddr(const sockaddr* address)
{
    Reset();
    if (address == nullptr)
        return false;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(m_bytes, &v4->sin_addr, 4);
        m_family = kIPv4;
        return true;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(m_bytes, &v6->sin6_addr, 16);
        m_family = kIPv6;
        return true;
    }
    return false;
}

VireoString IPAddress::ToString() const
{
    VireoString text("");
    if (m_family == kIPv4) {
        AppendDottedQuad(text, m_bytes);
        return text;
    }
    if (m_family != kIPv6)
        return text;
    text.AppendChar('[');
    if (IsUnspecified()) {
        text.AppendString("::");
    } else if (IsLoopback()) {
        text.AppendString("::1");
    } else if (IsV4Mapped() || IsV4Compatible()) {
        text.AppendString(IsV4Mapped() ? "::ffff:" : "::");
        AppendDottedQuad(text, m_bytes + 12);
    } else {
        for (int i = 0; i < 8; ++i) {
            if (i > 0)
                text.AppendChar(':');
            text.AppendInt((m_bytes[2 * i] << 8) | m_bytes[2 * i + 1], 16);
        }
    }
    text.AppendChar(']');
    return text;
}

bool IPAddress::Equals(const IPAddress& other) const
{
    return m_family == other.m_family && std::memcmp(m_bytes, other.m_bytes, 16) == 0;
}

bool IPAddress::IsUnspecified() const
{
    if (m_family == kIPv4)
        return AllZero(m_bytes, 4);
    return m_family == kIPv6 && AllZero(m_bytes, 16);
}

bool IPAddress::IsLoopback() const
{
    if (m_family == kIPv4)
        return m_bytes[0] == 127 && m_bytes[1] == 0 && m_bytes[2] == 0 && m_bytes[3] == 1;
    return m_family == kIPv6 && AllZero(m_bytes, 15) && m_bytes[15] == 1;
}

bool IPAddress::IsV4Mapped() const
{
    return m_family == kIPv6 && AllZero(m_bytes, 10) && m_bytes[10] == 0xFF && m_bytes[11] == 0xFF;
}

bool IPAddress::IsV4Compatible() const
{
    return m_family == kIPv6 && AllZero(m_bytes, 12) && !IsUnspecified() && !IsLoopback();
}

bool IPAddress::IsLinkLocal() const
{
    if (m_family == kIPv4)
        return m_bytes[0] == 169 && m_bytes[1] == 254;
    return m_family == kIPv6 && m_bytes[0] == 0xFE && (m_bytes[1] & 0xC0) == 0x80;
}

bool IPAddress::IsPrivate() const
{
    if (m_family == kIPv4) {
        const uint8_t a = m_bytes[0], b = m_bytes[1];
        return a == 10 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
               (a == 192 && b == 168);
    }
    // fe80::/10 and fec0::/10
    return m_family == kIPv6 && m_bytes[0] == 0xFE && (m_bytes[1] & 0x80) == 0x80;
}

const char* SplitHostAndPort(const char* text, VireoString& host, uint32_t& port)
{
    host.Set("", 0);
    port = kNoPort;
    const char* p = text;
    if (*p == '[') {
        p = BracketedHostEnd(p);
        if (p == nullptr)
            return nullptr;
    }
    p = HostEnd(p);
    if (*p != ':') {
        host.Set(text, int(p - text));
        return p;
    }
    uint32_t value;
    const char* after = ReadBoundedDecimal(p + 1, p + 1 + std::strlen(p + 1), kMaxPort, &value);
    if (value > kMaxPort)
        return nullptr;
    host.Set(text, int(p - text));
    port = value;
    return after;
}

bool HasUnbracketedColon(const char* text)
{
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr)
        return false;
    const char* bracket = std::strchr(text, '[');
    return bracket == nullptr || bracket > colon;
}

bool NormalizeUrlIpAddress(VireoString& url)
{
    static const char* const kSchemes[] = {"http://", "https://", "ftp://", "xmlsocket://"};
    const char* text = url.CStr();
    const char* hostStart = nullptr;
    const char* scheme = nullptr;
    for (const char* s : kSchemes) {
        hostStart = StripPrefixNoCase(text, s);
        if (hostStart) {
            scheme = s;
            break;
        }
    }
    if (scheme == nullptr)
        return false;
    VireoString host;
    uint32_t port;
    const char* rest = SplitHostAndPort(hostStart, host, port);
    if (rest == nullptr)
        return false;
    IPAddress address;
    const char* h = host.CStr();
    const char* hEnd = h + host.Length();
    if (ParseIPv6Text(h, hEnd, 1, address.m_bytes))
        address.m_family = IPAddress::kIPv6;
    else if (ParseIPv4Text(h, hEnd, address.m_bytes))
        address.m_family = IPAddress::kIPv4;
    else
        return false;
    VireoString result(scheme);
    result.AppendString(address.ToString().CStr());
    if (port != kNoPort) {
        result.AppendChar(':');
        result.AppendInt(int(port), 10);
    }
    result.AppendString(rest);
    url = result;
    return true;
}

void SetHttpUrlForHost(VireoString& host)
{
    if (HasUnbracketedColon(host.CStr()))
        return;
    IPAddress address;
    const char* text = host.CStr();
    const bool parsed = address.Parse(text, 0) || address.Parse(text, 1);
    VireoString result("http://");
    result.AppendString(parsed ? address.ToString().CStr() : text);
    host = result;
}
