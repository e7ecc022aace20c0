// Services of neighbouring parts that the display tree calls, answering
// "nothing to do" until those parts are merged.

#include "core/DisplayList.h"
#include "core/DisplayObject.h"

// The screen target's dirty rectangles come with the rendering.
void DisplayList::InvalidateRect(const SRECT& r) { (void)r; }

// The focus rectangle is drawn by the rendering.
void DisplayList::UpdateDirtyRect(SObject* obj) { (void)obj; }

// The hit-test cache belongs to hit testing; the trackers are cleared by
// ForgetTrackedObject.
void DisplayList::ForgetObject(SObject* obj) { (void)obj; }
