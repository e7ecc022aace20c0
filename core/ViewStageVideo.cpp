// The stage-video planes and 3D-stage slots of a view. No display context of
// this build offers video planes and no 3D stage exists yet, so the list and
// the slots stay empty; the operations work on that state, and the mapping
// of stage rectangles to the window is complete.

#include "core/View.h"

#include "core/CorePlayer.h"
#include "core/DisplayContext.h"
#include "core/DisplayList.h"
#include "core/Matrix.h"

namespace coreplayer {

StageVideoObject* View::GetStageVideoAt(int32_t* index)
{
    // Empty list: the index reached is that of the (absent) last element.
    if (index)
        *index = m_stageVideoCount - 1;
    return nullptr;
}

StageVideoObject* View::FindStageVideoByObject(SObject* object)
{
    (void)object;
    return nullptr;
}

StageVideoObject* View::FindStageVideoByPlane(VideoPlane* plane)
{
    (void)plane;
    return nullptr;
}

bool View::SyncStageVideos()
{
    int32_t planes = 0;
    if (!m_displayContext) {
        m_stageVideoSyncInProgress = true;
        EnsureDisplayContext(false);
    }
    if (m_displayContext && m_player && m_player->SupportsStageVideo())
        planes = m_displayContext->GetMaxVideoPlanes();
    // Stage-video objects come with stage video; until then the list keeps
    // the count of planes it has objects for, which is none.
    (void)planes;
    m_stageVideoSyncInProgress = false;
    return false;
}

void View::PositionStageVideos()
{
    if (m_stageVideoDetachInProgress)
        return;
    m_stageVideosDirty = false;
}

void View::DetachAllStageVideos(bool raiseEvents)
{
    (void)raiseEvents;
    m_stageVideoDetachInProgress = true;
    m_stageVideos = nullptr;
    m_stageVideoCount = 0;
    m_stageVideoDetachInProgress = false;
}

SRECT View::MapStageRectToWindow(double x0, double y0, double x1, double y1, bool transform)
{
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0) || !transform)
        return {0, 0, 0, 0};
    for (double v : {x0, y0, x1, y1}) {
        if (v == double(kRectEmptyCoord))
            return {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord};
    }
    MATRIX m;
    MatrixIdentity(m);
    if (DisplayList* list = m_displayList)
        list->GetDeviceMatrix(m);
    // Coefficients per twip, times 20 for a rectangle in pixels.
    const double a = MatrixGetA(m) * 20.0, b = MatrixGetB(m) * 20.0;
    const double c = MatrixGetC(m) * 20.0, d = MatrixGetD(m) * 20.0;
    const double tx = m.tx, ty = m.ty;
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (int i = 0; i < 4; i++) {
        const double x = tx + xs[i] * a + ys[i] * c;
        const double y = ty + xs[i] * b + ys[i] * d;
        if (i == 0 || x < xmin)
            xmin = x;
        if (i == 0 || x > xmax)
            xmax = x;
        if (i == 0 || y < ymin)
            ymin = y;
        if (i == 0 || y > ymax)
            ymax = y;
    }
    // Through the checked conversion: a rectangle beyond 32 bits (or NaN)
    // comes out as the indefinite value, never as undefined behaviour.
    SRECT out = {NearestInt(xmin), NearestInt(xmax), NearestInt(ymin), NearestInt(ymax)};
    if (out.xmin == kIntegerIndefinite || out.xmax == kIntegerIndefinite || out.ymin == kIntegerIndefinite ||
        out.ymax == kIntegerIndefinite)
        return {kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord, kRectEmptyCoord};
    return out;
}

Stage3DObject* View::GetStage3D(int index)
{
    if (index < 0 || index >= kStage3DSlots)
        return nullptr;
    return m_stage3Ds[index];
}

void View::SetStage3D(int index, Stage3DObject* stage3D)
{
    if (index < 0 || index >= kStage3DSlots)
        return;
    // Disposing the replaced object's 3D context comes with the 3D stage.
    m_stage3Ds[index] = stage3D;
}

void View::ServiceStage3Ds() {}

void View::ReleaseAllStage3Ds()
{
    for (auto& slot : m_stage3Ds)
        slot = nullptr;
}

} // namespace coreplayer
