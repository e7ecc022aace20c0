#pragma once

// The English texts of the UI message numbers the standalone program shows
// (menus, the URL bar, the About box). Other languages are not there yet.

enum UiMessage {
    kUiZoomIn = 0,
    kUiZoomOut = 1,
    kUiZoom100 = 2,
    kUiShowAll = 3,
    kUiQuality = 4,
    kUiPlay = 5,
    kUiLoop = 6,
    kUiRewind = 7,
    kUiPrint = 11,
    kUiDebugger = 12,
    kUiAbout = 14,
    kUiHighQuality = 25,
    kUiMediumQuality = 26,
    kUiLowQuality = 27,
    kUiOpen = 32,
    kUiClose = 33,
    kUiCreateProjector = 34,
    kUiQuit = 35,
    kUiFileMenu = 36,
    kUiViewMenu = 37,
    kUiControlMenu = 38,
    kUiBookmarksMenu = 39,
    kUiFullScreen = 40,
    kUiAddBookmark = 41,
    kUiHelpMenu = 42,
    kUiUrlLabel = 43,
    kUiOk = 54,
    // Ends a menu table.
    kUiTableEnd = 195,
};

// The text of a message number; "" when it has none. "&" marks the
// mnemonic letter of a menu title.
const char* GetUiText(int messageId);

// The program's name with its version, the windows' title.
extern const char* const kPlayerTitle;
