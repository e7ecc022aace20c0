// URL parsing of the player's current movie: file URLs and local paths in
// full, the network schemes far enough to be told apart.

#include "core/UrlResolution.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlResolution, ParsesUrlsIntoTheirParts)
{
    struct Case {
        const char* url;
        const char* wantUrl;
        int32_t protocol;
        const char* host;
        const char* correctHost;
        const char* path;
        int32_t port;
        int32_t correctPort;
    };
    const Case cases[] = {
        {"file:///C|/dir/a%20b.swf", "file:///C|/dir/a%20b.swf", kUrlFile, "", "", "/C:/dir/a b.swf", 80, 80},
        {"file://C:/x", "file://C:/x", kUrlFile, "", "", "C:/x", 80, 80},
        {"file:///x%zz/y", "file:///x%zz/y", kUrlFile, "", "", "/x", 80, 80},
        {"file://host/share/a.swf", "file://host/share/a.swf", kUrlFile, "", "", "/share/a.swf", 80, 80},
        {"FILE:///a|b|c", "FILE:///a|b|c", kUrlFile, "", "", "/a:b|c", 80, 80},
        {"HTTP://Host/a", "HTTP://Host/a", kUrlHttp, "Host", "Host", "/a", 80, -1},
        {"https://h/x", "https://h/x", kUrlHttp, "h", "h", "/x", 443, -1},
        {"https://h:8443/x", "https://h:8443/x", kUrlHttp, "h", "h", "/x", 8443, 8443},
        {"ftp://h/x", "ftp://h/x", kUrlFtp, "h", "h", "/x", 80, -1},
        {"http://user:pw@h/x", "http://user:pw@h/x", kUrlHttp, "user", "h", "pw@h/x", 0, -1},
        {"jar:jar:http://h/a.swf", "http://h/a.swf", kUrlHttp, "h", "h", "/a.swf", 80, -1},
        {"rtmp://s/app", "rtmp://s/app", kUrlRtmp, "s", "", "/app", -1, -1},
        {"http://[::1/x", "http://[::1/x", kUrlHttp, "", "", "[::1/x", 80, -1},
        {"mailto:a", "mailto:a", kUrlFile, "", "", "mailto:a", 80, 80},
        {"", "", kUrlFile, "", "", "", 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlResolution r;
        r.Set(c.url);
        EXPECT_STREQ(r.m_url.CStr(), c.wantUrl);
        EXPECT_EQ(r.m_protocol, c.protocol);
        EXPECT_STREQ(r.m_host.CStr(), c.host);
        EXPECT_STREQ(r.m_correctHost.CStr(), c.correctHost);
        EXPECT_STREQ(r.m_path.CStr(), c.path);
        EXPECT_EQ(r.m_port, c.port);
        EXPECT_EQ(r.m_correctPort, c.correctPort);
    }
}

TEST(UrlResolution, LocalPathsBecomeFileUrls)
{
    struct Case {
        const char* text;
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"/home/a b.swf", "file:///home/a b.swf", "/home/a b.swf"},
        {"http://h/a.swf", "http://h/a.swf", "/a.swf"},
        {"C:\\dir\\a-b.swf", "file:///C|/dir/a%2Db.swf", "/C:/dir/a-b.swf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UrlResolution r;
        r.SetFromPath(c.text, false);
        EXPECT_STREQ(r.m_url.CStr(), c.url);
        EXPECT_STREQ(r.m_path.CStr(), c.path);
    }
}

} // namespace
