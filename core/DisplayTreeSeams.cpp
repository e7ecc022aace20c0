// Services of neighbouring parts that the display tree calls, answering
// "nothing to do" until those parts are built.

#include "core/CorePlayer.h"
#include "core/DisplayList.h"

// The focus rectangle is drawn with the focus itself (keyboard focus).
void DisplayList::UpdateDirtyRect(SObject* obj) { (void)obj; }

// The script-VM mouse dispatch comes with the script VM's display objects.
bool CorePlayer::DispatchMouseEvent(DisplayList* list, int kind, int32_t x, int32_t y, int32_t extra, bool* handled)
{
    (void)list;
    (void)kind;
    (void)x;
    (void)y;
    (void)extra;
    if (handled)
        *handled = false;
    return false;
}
