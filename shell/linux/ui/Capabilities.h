#pragma once

// What the standalone program tells content about the system it runs on:
// the user's language and the screen's size and pixel shape.

// The language code of a locale name: the first of the supported codes
// equal to it as a whole, else "en" (also for no name).
const char* UiLanguageOf(const char* localeName);
// The user's language from the process's locale.
const char* GetUILanguage();

struct ScreenMeasurements {
    int width = 0;
    int height = 0;
    double pixelAspectRatio = 1.0;
    // The ratio as content sees it: "%f", or "1.0" without a display.
    char aspectText[32] = "1.0";
};

// From the given X display (an Xlib Display pointer, kept opaque so that
// Xlib's macros stay out of this header); with null, from the display named
// by the environment, opened for the call (no display: 0 x 0 and "1.0").
ScreenMeasurements MeasureScreen(void* xDisplay = nullptr);
// The aspect ratio of a screen of these pixel and millimetre sizes; a
// millimetre size of 0 (virtual servers report it) gives 1.0.
double PixelAspectRatio(int widthPixels, int heightPixels, int widthMm, int heightMm);
