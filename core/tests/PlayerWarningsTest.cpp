// Numbered warnings, their limit, the policy-file log and the message
// formatter.

#include "core/tests/TestPlatformPlayer.h"

#include "platform/PlatformSettings.h"
#include "platform/ProfilerLog.h"
#include "vxgc/VXAlloc.h"

#include <cstdio>
#include <string>

using namespace coreTest;

namespace {

using PlayerWarnings = PlayerTest;

TEST_F(PlayerWarnings, LimitWritesNWarningsThenTheNoticeOnce)
{
    PlatformSettings::Get().errorReportingEnable = true;
    PlatformSettings::Get().maxWarnings = 3;
    ASSERT_TRUE(makePlayer());
    player->texts = {{124, "Warning: Reached warning limit of %d"}, {7, "w%d"}};
    TraceCapture trace;
    for (int i = 0; i < 6; i++)
        player->TraceWarning(1, 7, {i});
    const std::vector<std::string> expected = {"w0\n", "w1\n", "w2\n", "Warning: Reached warning limit of 3\n"};
    EXPECT_EQ(trace.lines, expected);
}

TEST_F(PlayerWarnings, LimitZeroWritesOnlyTheFirstAndMinusOneHasNoLimit)
{
    PlatformSettings::Get().errorReportingEnable = true;
    PlatformSettings::Get().maxWarnings = 0;
    ASSERT_TRUE(makePlayer());
    player->texts = {{7, "w"}};
    {
        TraceCapture trace;
        for (int i = 0; i < 3; i++)
            player->TraceWarning(1, 7);
        EXPECT_EQ(trace.lines.size(), 1u);
    }
    PlatformSettings::Get().maxWarnings = -1;
    TraceCapture trace;
    for (int i = 0; i < 300; i++)
        player->TraceWarning(1, 7);
    EXPECT_EQ(trace.lines.size(), 300u);
}

TEST_F(PlayerWarnings, SecurityDialogWarningsPassWithoutErrorReporting)
{
    PlatformSettings::Get().errorReportingEnable = false;
    PlatformSettings::Get().securityDialogReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    player->texts = {{7, "plain"}, {8, "dialog"}};
    TraceCapture trace;
    player->TraceWarning(1, 7);
    player->TraceWarning(kWarningKindSecurityDialog, 8);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0], "dialog\n");
}

TEST_F(PlayerWarnings, AWarningWithoutTextWritesAnEmptyLineAndCounts)
{
    PlatformSettings::Get().errorReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    TraceCapture trace;
    player->TraceWarning(1, 999);
    EXPECT_EQ(trace.lines, std::vector<std::string>{"\n"});
    EXPECT_EQ(player->m_warningCount, 1);
}

TEST_F(PlayerWarnings, PolicyLogPrefixesAndTypes)
{
    PlatformSettings::Get().errorReportingEnable = true;
    ASSERT_TRUE(makePlayer());
    player->texts = {{143, "OK: "}, {144, "Warning: "}, {145, "Error: "}, {150, "policy %s"}};
    TraceCapture trace;
    player->PolicyFileLog(2, 150, false, {"a"});
    player->PolicyFileLog(3, 150, false, {"b"});
    player->PolicyFileLog(1, 150, false, {"c"}); // no prefix: nothing
    player->PolicyFileLog(0, 150, false, {"d"}); // success: only to the policy file
    player->PolicyFileLog(2, 151, false);        // no text: nothing
    const std::vector<std::string> expected = {"Warning: policy a\n", "Error: policy b\n"};
    EXPECT_EQ(trace.lines, expected);
}

TEST(MessageFormat, PlaceholdersTakeOnlyArgumentsOfTheirType)
{
    struct Case {
        const char* text;
        std::initializer_list<WarningArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"limit of %d", {3}, "limit of 3"},
        {"%s is trying to access %s", {"a.swf", "b.swf"}, "a.swf is trying to access b.swf"},
        {"100%% %5.2f|%-4d|%x", {1.5, 7, 255}, "100%  1.50|7   |ff"},
        // A translation whose placeholders disagree with the arguments.
        {"%s then %s", {12}, "%s then %s"},
        {"%d %d %d", {1}, "1 %d %d"},
        {"%n%p", {1, "x"}, "%n%p"},
        {"trailing %", {}, "trailing %"},
        {nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        char* out = FormatMessageText(c.text, c.args);
        EXPECT_STREQ(out, c.expected) << (c.text ? c.text : "(null)");
        vxFree(out);
    }
    // A long text argument is copied whole.
    std::string longText(5000, 'u');
    char* out = FormatMessageText("<%s>", {longText.c_str()});
    EXPECT_EQ(std::string(out), "<" + longText + ">");
    vxFree(out);
}

std::string s_profilerLine;
void captureProfiler(int, const char* format, va_list args)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    s_profilerLine = buffer;
}

TEST_F(PlayerWarnings, PerformanceLineAverageAndZeroTime)
{
    ASSERT_TRUE(makePlayer());
    SetProfilerLogSink(captureProfiler);
    SetProfilerLogFeatureMask(1);
    player->m_perfStartTime = 1000;
    player->m_perfLogTime = 41000;
    player->m_perfFrameCount = 1000;
    player->OnPerformanceEvent(1);
    EXPECT_NE(s_profilerLine.find("avgfps=25.000000,time=40000,frames=1000"), std::string::npos) << s_profilerLine;
    player->m_perfLogTime = 1000;
    player->OnPerformanceEvent(1);
    EXPECT_NE(s_profilerLine.find("avgfps=0.000000,time=0,"), std::string::npos) << s_profilerLine;
    SetProfilerLogSink(nullptr);
    SetProfilerLogFeatureMask(0);
}

} // namespace
