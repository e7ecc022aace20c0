// Stand-ins for the button tracking that the view's pointer entries call and
// that the display list's button code supplies. This file goes when that
// code lands.

#include "core/DisplayList.h"

// One step of button tracking: no button changes state.
bool DisplayList::UpdateButtons(SObject*, bool, int) { return false; }

// The pointer tracker's button: none is tracked.
SObject* DisplayList::PointerTrackerButton() { return nullptr; }
