// IP literals and host helpers. The IPv6 parser is compared with the C
// library's inet_pton over generated texts (IPv6Vectors.h).

#include "core/IPAddress.h"

#include "IPv6Vectors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

namespace {

std::string Canonical(const char* text, int bracketMode = 0)
{
    IPAddress a;
    if (!a.Parse(text, bracketMode))
        return "(rejected)";
    return a.ToString().CStr();
}

TEST(IPAddress, IPv6AcceptanceMatchesInetPton)
{
    int deliberate = 0;
    for (const IPv6Case& c : kIPv6Cases) {
        uint8_t bytes[16];
        const bool ours = ParseIPv6Text(c.text, c.text + std::strlen(c.text), 0, bytes);
        if (c.leadingZeroQuad && ours && !c.accepted) {
            ++deliberate; // the quad's parts allow leading zeros here
            continue;
        }
        ASSERT_EQ(ours, c.accepted) << c.text;
        if (ours) {
            EXPECT_EQ(std::memcmp(bytes, c.bytes, 16), 0) << c.text;
        }
    }
    EXPECT_GT(deliberate, 0);
}

TEST(IPAddress, TextForms)
{
    const struct {
        const char* in;
        int bracketMode;
        const char* out;
    } cases[] = {
        {"2001:db8::1", 0, "[2001:db8:0:0:0:0:0:1]"},
        {"::ffff:10.0.0.1", 0, "[::ffff:10.0.0.1]"},
        {"::", 0, "[::]"},
        {"[0:0:0:0:0:0:0:1]", 1, "[::1]"},
        {"::1.2.3.4", 0, "[::1.2.3.4]"},
        {"ABCD:EF01::", 0, "[abcd:ef01:0:0:0:0:0:0]"},
        {"010.001.2.3", 0, "10.1.2.3"},
        {"[::1]", 0, "(rejected)"},
        {"::1", 1, "(rejected)"},
        {"1.2.3.4.", 0, "(rejected)"},
        {"1.2.3", 0, "(rejected)"},
        {"1..2.3", 0, "(rejected)"},
        {"256.1.1.1", 0, "(rejected)"},
        // Digit runs that would wrap to a small octet in 32 bits.
        {"4294967297.1.1.1", 0, "(rejected)"},
        {"1.2.3.00000000000000000000000000004", 0, "1.2.3.4"},
        {"", 0, "(rejected)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Canonical(c.in, c.bracketMode), c.out) << c.in;
    IPAddress none;
    EXPECT_STREQ(none.ToString().CStr(), "");
    EXPECT_FALSE(none.Parse(nullptr, 0));
}

TEST(IPAddress, Classification)
{
    const struct {
        const char* text;
        bool loopback, unspecified, linkLocal, isPrivate;
    } cases[] = {
        {"127.0.0.1", true, false, false, false},  {"127.0.0.2", false, false, false, false},
        {"0.0.0.0", false, true, false, false},    {"169.254.1.1", false, false, true, true},
        {"172.16.0.1", false, false, false, true}, {"172.32.0.1", false, false, false, false},
        {"10.9.9.9", false, false, false, true},   {"192.168.0.1", false, false, false, true},
        {"::1", true, false, false, false},        {"::", false, true, false, false},
        {"fe80::1", false, false, true, true},     {"fec0::1", false, false, false, true},
        {"fe00::1", false, false, false, false},
    };
    for (const auto& c : cases) {
        IPAddress a;
        ASSERT_TRUE(a.Parse(c.text, 0)) << c.text;
        EXPECT_EQ(a.IsLoopback(), c.loopback) << c.text;
        EXPECT_EQ(a.IsUnspecified(), c.unspecified) << c.text;
        EXPECT_EQ(a.IsLinkLocal(), c.linkLocal) << c.text;
        EXPECT_EQ(a.IsPrivate(), c.isPrivate) << c.text;
    }
    IPAddress a, b;
    a.Parse("::ffff:1.2.3.4", 0);
    b.Parse("1.2.3.4", 0);
    EXPECT_TRUE(a.IsV4Mapped());
    EXPECT_FALSE(a.Equals(b));
}

TEST(IPAddress, FromSocketAddress)
{
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.7", &v4.sin_addr);
    IPAddress a;
    ASSERT_TRUE(a.SetFromSockAddr(reinterpret_cast<sockaddr*>(&v4)));
    EXPECT_STREQ(a.ToString().CStr(), "192.0.2.7");
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::5", &v6.sin6_addr);
    ASSERT_TRUE(a.SetFromSockAddr(reinterpret_cast<sockaddr*>(&v6)));
    EXPECT_STREQ(a.ToString().CStr(), "[2001:db8:0:0:0:0:0:5]");
    sockaddr other = {};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(a.SetFromSockAddr(&other));
    EXPECT_EQ(a.m_family, IPAddress::kNone);
}

TEST(HostHelpers, SplitHostAndPort)
{
    const struct {
        const char* text;
        const char* host;
        uint32_t port;
        const char* rest; // null: invalid
    } cases[] = {
        {"[::1]:443/p", "[::1]", 443, "/p"},
        {"host", "host", kNoPort, ""},
        {"host/x", "host", kNoPort, "/x"},
        {"h:/x", "h", 0, "/x"},
        {"h:65535", "h", 65535, ""},
        {"[::1", "", kNoPort, nullptr},
        // Ports that would wrap in 32 bits, or do not fit 16, are invalid.
        {"1.2.3.4:4294967376/", "", kNoPort, nullptr},
        {"h:65536", "", kNoPort, nullptr},
    };
    for (const auto& c : cases) {
        VireoString host;
        uint32_t port = 7;
        const char* rest = SplitHostAndPort(c.text, host, port);
        EXPECT_STREQ(host.CStr(), c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        if (c.rest == nullptr) {
            EXPECT_EQ(rest, nullptr) << c.text;
        } else {
            EXPECT_STREQ(rest, c.rest) << c.text;
        }
    }
    EXPECT_TRUE(HasUnbracketedColon("::1"));
    EXPECT_FALSE(HasUnbracketedColon("[::1]:80"));
    EXPECT_FALSE(HasUnbracketedColon("host"));
}

TEST(HostHelpers, NormalizeUrlIpAddress)
{
    const struct {
        const char* in;
        bool changed;
        const char* out;
    } cases[] = {
        {"HTTP://010.001.2.3:8080/x", true, "http://10.1.2.3:8080/x"},
        {"http://[0:0:0:0:0:0:0:1]/", true, "http://[::1]/"},
        {"XmlSocket://[2001:DB8::1]:1", true, "xmlsocket://[2001:db8:0:0:0:0:0:1]:1"},
        {"https://1.2.3.4", true, "https://1.2.3.4"},
        {"http://example.com:80/", false, "http://example.com:80/"},
        {"file://1.2.3.4/", false, "file://1.2.3.4/"},
        {"http://[::1/", false, "http://[::1/"},
        {"http://::1/", false, "http://::1/"},
        // Not to be taken for the default port.
        {"http://1.2.3.4:4294967376/", false, "http://1.2.3.4:4294967376/"},
        {"http://1.2.3.4:70000/", false, "http://1.2.3.4:70000/"},
    };
    for (const auto& c : cases) {
        VireoString url(c.in);
        EXPECT_EQ(NormalizeUrlIpAddress(url), c.changed) << c.in;
        EXPECT_STREQ(url.CStr(), c.out) << c.in;
    }
}

TEST(HostHelpers, SetHttpUrlForHost)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"::1", "::1"}, {"[::1]", "http://[::1]"}, {"1.2.3.4", "http://1.2.3.4"},
        {"example.com", "http://example.com"}, {"", "http://"},
    };
    for (const auto& c : cases) {
        VireoString host(c.in);
        SetHttpUrlForHost(host);
        EXPECT_STREQ(host.CStr(), c.out) << c.in;
    }
}

} // namespace
