// Stand-ins for the display list's rendering operations that the view calls
// and that the rendering code supplies. This file goes when that code lands.
//
// The dirty area is kept as a real (small) list so that the screen update
// can be exercised before the render pass exists: InvalidateRect adds a
// rectangle in window pixels, merging into the last one beyond four.

#include "core/DisplayList.h"

#include "core/DisplayContext.h"
#include "core/Matrix.h"
#include "core/View.h"
#include "render/PixelBuffer.h"

#include <unordered_map>

namespace {

struct DirtyArea {
    SRECT rects[DisplayList::kMaxDirtyRects];
    int count = 0;
};

// Keyed by display list; main thread only.
std::unordered_map<const DisplayList*, DirtyArea>& DirtyAreas()
{
    static std::unordered_map<const DisplayList*, DirtyArea> areas;
    return areas;
}

} // namespace

// The dirty rectangles of the screen target, window pixels.
int DisplayList::GetDirtyRects(SRECT* rects)
{
    auto it = DirtyAreas().find(this);
    if (it == DirtyAreas().end())
        return 0;
    for (int i = 0; i < it->second.count; i++)
        rects[i] = it->second.rects[i];
    return it->second.count;
}

// Empties the dirty list after an update.
void DisplayList::ClearViewDirtyRects() { DirtyAreas().erase(this); }

// The whole screen target becomes dirty: the surface of the display context.
void DisplayList::InvalidateAll()
{
    if (!m_displayContext || !m_displayContext->GetSurface())
        return;
    PixelBuffer* surface = m_displayContext->GetSurface();
    DirtyArea& area = DirtyAreas()[this];
    area.rects[0] = {0, surface->width, 0, surface->height};
    area.count = 1;
}

// Adds a rectangle in window pixels to the dirty list.
void DisplayList::InvalidateRect(const SRECT& rect)
{
    if (RectIsEmpty(rect))
        return;
    DirtyArea& area = DirtyAreas()[this];
    if (area.count < kMaxDirtyRects)
        area.rects[area.count++] = rect;
    else
        RectUnion(area.rects[kMaxDirtyRects - 1], rect, area.rects[kMaxDirtyRects - 1]);
}

// Renders the dirty area into the display context's surface: nothing to render yet.
void DisplayList::RenderDirty() {}

// The display list renders into the view's context.
void DisplayList::SetDisplayContext(DisplayContext* context) { m_displayContext = context; }

// Installs the stage matrix: the matrix stays as it is.
void DisplayList::SetStageMatrix(const SRECT&, const SRECT&, int, uint32_t) {}

// Refresh after a matrix or target change: the whole target is dirty.
void DisplayList::OnMatrixChanged() { InvalidateAll(); }

// The stage-to-device matrix: the list's matrix.
void DisplayList::GetDeviceMatrix(MATRIX* out) { *out = m_matrix; }

// The mouse target under a device point: nothing is hit.
SObject* DisplayList::HitTestCached(const SPOINT&, uint8_t) { return nullptr; }

// One step of button tracking: no button changes state.
bool DisplayList::UpdateButtons(SObject*, bool, int) { return false; }

// The pointer tracker's button: none is tracked.
SObject* DisplayList::PointerTrackerButton() { return nullptr; }
