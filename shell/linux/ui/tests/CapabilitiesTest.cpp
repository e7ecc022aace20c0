// The user's language and the screen measurements, with and without a
// display.

#include "shell/linux/ui/Capabilities.h"
#include "shell/linux/ui/UiTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Capabilities, LanguageFromTheLocaleName)
{
    struct Case {
        const char* locale;
        const char* language;
    } cases[] = {{"zh-TW", "zh-TW"}, {"pt", "pt"}, {"tr", "tr"}, {"fi", "en"}, {"zh", "en"},
                 {"", "en"},         {nullptr, "en"}, {"C", "en"}};
    for (const Case& c : cases)
        EXPECT_STREQ(UiLanguageOf(c.locale), c.language) << (c.locale ? c.locale : "(none)");
}

TEST(Capabilities, PixelAspectRatio)
{
    EXPECT_NEAR(PixelAspectRatio(1280, 1024, 338, 270), 0.9985, 0.0001);
    // Virtual servers may report no physical size.
    EXPECT_EQ(PixelAspectRatio(1280, 1024, 0, 0), 1.0);
    EXPECT_EQ(PixelAspectRatio(1280, 1024, 338, 0), 1.0);
}

TEST(Capabilities, NoDisplayGivesZeroByZeroAndOne)
{
    const char* saved = getenv("DISPLAY");
    const std::string keep = saved ? saved : "";
    setenv("DISPLAY", ":9999", 1); // no such server
    const ScreenMeasurements m = MeasureScreen();
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.height, 0);
    EXPECT_STREQ(m.aspectText, "1.0");
    if (saved)
        setenv("DISPLAY", keep.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(UiTexts, MenuTextsAndUnknownNumbers)
{
    EXPECT_STREQ(GetUiText(kUiUrlLabel), "URL:");
    EXPECT_STREQ(GetUiText(kUiFileMenu), "&File");
    EXPECT_STREQ(GetUiText(kUiTableEnd), "");
    EXPECT_STREQ(GetUiText(-1), "");
}

} // namespace
