// Services of neighbouring parts that the display tree calls, answering
// "nothing to do" until those parts are merged.

#include "core/DisplayList.h"
#include "core/CorePlayer.h"
#include "core/DisplayObject.h"
#include "core/ScriptPlayer.h"

// The screen target's dirty rectangles come with the rendering.
void DisplayList::InvalidateRect(const SRECT& r) { (void)r; }

// The focus rectangle is drawn by the rendering.
void DisplayList::UpdateDirtyRect(SObject* obj) { (void)obj; }

// The hit-test cache belongs to hit testing; the trackers are cleared by
// ForgetTrackedObject.
void DisplayList::ForgetObject(SObject* obj) { (void)obj; }

// Clip events and their button-state labels belong to timeline control.
bool ScriptThread::DispatchClipEvent(uint32_t event, int32_t value, bool labelFlag, bool actionFlag, ActionList* list)
{
    (void)event;
    (void)value;
    (void)labelFlag;
    (void)actionFlag;
    (void)list;
    return false;
}

// Going to a frame belongs to timeline control.
void ScriptThread::GotoFrame(int32_t frame) { (void)frame; }

// The script-VM mouse dispatch comes with pointer input and the script VM.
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
