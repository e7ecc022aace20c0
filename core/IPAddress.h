#pragma once

// One IPv4 or IPv6 address in network byte order, its text forms, and the
// host helpers the security code builds on. Hosts are compared textually, so
// every URL whose host is an IP literal is rewritten into the one canonical
// text defined here before it is compared.

#include "platform/VireoString.h"

#include <cstdint>

struct sockaddr;

class IPAddress {
public:
    enum Family { kIPv4 = 1, kIPv6 = 2, kNone = 3 };

    uint8_t m_bytes[16]; // an IPv4 address uses the first 4
    int m_family;

    IPAddress();

    void Reset();
    // A bracketMode of 1 requires an IPv6 literal to be bracketed, any other
    // value forbids the brackets. False (and reset) for null or empty text and
    // for text that is neither an IPv6 nor an IPv4 literal.
    bool Parse(const char* text, int bracketMode);
    // False (and reset) for null and for families other than AF_INET and
    // AF_INET6.
    bool SetFromSockAddr(const sockaddr* address);
    // IPv4: the dotted quad. IPv6: bracketed, "::" only for the unspecified,
    // loopback, mapped and compatible forms, otherwise all 8 groups in lower-
    // case hexadecimal. Family none: "".
    VireoString ToString() const;

    bool Equals(const IPAddress& other) const;
    bool IsLoopback() const;
    bool IsUnspecified() const;
    bool IsV4Mapped() const;
    bool IsV4Compatible() const;
    bool IsLinkLocal() const;
    bool IsPrivate() const;
};

// Exactly four '.'-separated decimal parts below 256 (leading zeros allowed)
// spanning [begin, end). A digit run is never allowed to wrap into range.
bool ParseIPv4Text(const char* begin, const char* end, uint8_t out[4]);
bool ParseIPv6Text(const char* begin, const char* end, int bracketMode, uint8_t out[16]);
void AppendDottedQuad(VireoString& text, const uint8_t bytes[4]);

// A port that is not there.
constexpr uint32_t kNoPort = 0xFFFFFFFF;
constexpr uint32_t kMaxPort = 65535;

// Splits "host[:port]" up to the first '/' (an IPv6 host keeps its
// brackets). Returns the position after the host and port, or null when a
// '[' has no ']' or the port is above kMaxPort (its digits never wrap), with
// host empty and port kNoPort then. Without a ':' port is kNoPort; a ':'
// without digits gives port 0.
const char* SplitHostAndPort(const char* text, VireoString& host, uint32_t& port);
// A ':' with no '[' before it: an unbracketed IPv6 literal (or host:port).
bool HasUnbracketedColon(const char* text);
// Rewrites an http, https, ftp or xmlsocket URL whose host is an IP literal
// into the canonical form (lower-case scheme, canonical host). False, URL
// unchanged, for other schemes, other hosts and ports above kMaxPort.
bool NormalizeUrlIpAddress(VireoString& url);
// The http URL of a bare host: "http://" and the canonical address when the
// host is an IP literal, else the host unchanged. A host with an unbracketed
// ':' is left as it is.
void SetHttpUrlForHost(VireoString& host);
