#include "shell/linux/ui/Capabilities.h"

#include "platform/PlatformCodePage.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

const char* UiLanguageOf(const char* localeName)
{
    static const char* const kLanguages[] = {"en", "es", "de", "fr", "it", "ja", "ko", "zh-TW",
                                             "zh-CN", "cs", "nl", "pl", "pt", "ru", "sv", "tr"};
    if (!localeName)
        return "en";
    for (const char* language : kLanguages) {
        if (strcmp(localeName, language) == 0)
            return language;
    }
    return "en";
}

const char* GetUILanguage() { return UiLanguageOf(PlatformGetLocaleName()); }

double PixelAspectRatio(int widthPixels, int heightPixels, int widthMm, int heightMm)
{
    if (widthMm <= 0 || heightMm <= 0 || widthPixels <= 0 || heightPixels <= 0)
        return 1.0;
    const double horizontal = widthPixels * 25.4001 / widthMm;
    const double vertical = heightPixels * 25.4001 / heightMm;
    return horizontal / vertical;
}

ScreenMeasurements MeasureScreen(void* xDisplay)
{
    Display* display = static_cast<Display*>(xDisplay);
    ScreenMeasurements result;
    Display* opened = nullptr;
    if (!display)
        display = opened = XOpenDisplay(nullptr);
    if (!display)
        return result;
    const int screen = DefaultScreen(display);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (XGetGeometry(display, RootWindow(display, screen), &root, &x, &y, &width, &height, &border, &depth)) {
        result.width = static_cast<int>(width);
        result.height = static_cast<int>(height);
    }
    result.pixelAspectRatio = PixelAspectRatio(DisplayWidth(display, 0), DisplayHeight(display, 0),
                                               DisplayWidthMM(display, 0), DisplayHeightMM(display, 0));
    snprintf(result.aspectText, sizeof result.aspectText, "%f", result.pixelAspectRatio);
    if (opened)
        XCloseDisplay(opened);
    return result;
}
