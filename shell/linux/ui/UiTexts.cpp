#include "shell/linux/ui/UiTexts.h"

const char* const kPlayerTitle = "Quarn Vireo Player 11,1,102,62";

namespace {
struct UiText {
    int id;
    const char* text;
};
constexpr UiText kEnglish[] = {
    {kUiZoomIn, "Zoom In"},
    {kUiZoomOut, "Zoom Out"},
    {kUiZoom100, "100%"},
    {kUiShowAll, "Show All"},
    {kUiQuality, "Quality"},
    {kUiPlay, "Play"},
    {kUiLoop, "Loop"},
    {kUiRewind, "Rewind"},
    {kUiPrint, "Print..."},
    {kUiDebugger, "Debugger"},
    {kUiAbout, "About Quarn Vireo Player 11..."},
    {kUiHighQuality, "High Quality"},
    {kUiMediumQuality, "Medium Quality"},
    {kUiLowQuality, "Low Quality"},
    {kUiOpen, "Open..."},
    {kUiClose, "Close"},
    {kUiCreateProjector, "Create Projector..."},
    {kUiQuit, "Quit"},
    {kUiFileMenu, "&File"},
    {kUiViewMenu, "&View"},
    {kUiControlMenu, "&Control"},
    {kUiBookmarksMenu, "&Bookmarks"},
    {kUiFullScreen, "Full Screen"},
    {kUiAddBookmark, "Add"},
    {kUiHelpMenu, "&Help"},
    {kUiUrlLabel, "URL:"},
    {kUiOk, "OK"},
};
} // namespace

const char* GetUiText(int messageId)
{
    for (const UiText& t : kEnglish) {
        if (t.id == messageId)
            return t.text;
    }
    return "";
}
