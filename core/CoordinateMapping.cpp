// Display properties by number and the mapping of points and rectangles
// between an object's coordinates, the stage and the window. Points and
// rectangles are twips; window coordinates are pixels.

#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"
#include "core/View.h"

#include <cmath>

namespace {

enum DisplayProperty {
    kPropX = 0,
    kPropY = 1,
    kPropXScale = 2,
    kPropYScale = 3,
    kPropAlpha = 6,
    kPropVisible = 7,
    kPropWidth = 8,
    kPropHeight = 9,
    kPropRotation = 10,
    kPropXMouse = 20,
    kPropYMouse = 21,
    kPropLastZero = 25,
};

// The object's local-to-stage matrix: its own and every ancestor's below the
// display list's root.
MATRIX LocalToStageMatrix(SObject* object)
{
    MATRIX m;
    MatrixIdentity(m);
    for (SObject* o = object; o && o->m_parent; o = o->m_parent) {
        MATRIX step = o->m_matrix;
        MATRIX prior = m;
        MatrixConcat(prior, step, m);
    }
    return m;
}

// The local-to-stage matrix, followed with toWindow by the display list's
// stage-to-window matrix (twips to window pixels).
MATRIX LocalMatrix(SObject* object, bool toWindow)
{
    MATRIX m = LocalToStageMatrix(object);
    if (!toWindow)
        return m;
    MATRIX window;
    MatrixIdentity(window);
    if (DisplayList* list = object->GetDisplayList())
        list->GetDeviceMatrix(window);
    MATRIX prior = m;
    MatrixConcat(prior, window, m);
    return m;
}

// Adds the bounds of the object's character and of its subtree, mapped by
// m, to out.
void AccumulateBounds(SObject* object, const MATRIX& m, SRECT& out)
{
    if (object->m_character && !RectIsEmpty(object->m_character->m_bounds)) {
        SRECT mapped;
        MatrixTransformRect(m, object->m_character->m_bounds, mapped);
        RectUnion(out, mapped, out);
    }
    for (SObject* child = object->m_firstChild; child; child = child->m_nextSibling) {
        MATRIX childMatrix = child->m_matrix;
        MATRIX parent = m;
        MATRIX combined;
        MatrixConcat(childMatrix, parent, combined);
        AccumulateBounds(child, combined, out);
    }
}

// Degrees moved into -180 ... 180.
double NormalizeRotation(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r > 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    return r;
}

} // namespace

double CorePlayer::GetDisplayProperty(SObject* object, int property)
{
    if (!object)
        return 0.0;
    // The geometry read from the matrix (rather than the stored scales and
    // rotation) is that of classic contexts of newer content, which come
    // with the classic interpreter.
    switch (property) {
    case kPropX:
        return object->m_matrix.tx / 20.0;
    case kPropY:
        return object->m_matrix.ty / 20.0;
    case kPropXScale:
        return object->m_xScale;
    case kPropYScale:
        return object->m_yScale;
    case kPropAlpha:
        return object->Aux()->colorTransform.aMult * 100.0 / 256.0;
    case kPropVisible:
        return (object->m_flags & kObjVisible) ? 1.0 : 0.0;
    case kPropWidth:
    case kPropHeight: {
        SRECT bounds;
        RectSetEmpty(bounds);
        AccumulateBounds(object, object->m_matrix, bounds);
        if (RectIsEmpty(bounds))
            return 0.0;
        const int64_t extent = property == kPropWidth ? int64_t(bounds.xmax) - bounds.xmin
                                                      : int64_t(bounds.ymax) - bounds.ymin;
        return double(extent) / 20.0;
    }
    case kPropRotation:
        return NormalizeRotation(object->m_rotation);
    case kPropXMouse:
    case kPropYMouse: {
        SPOINT point = m_mousePosition;
        GlobalToLocalPoint(object, point, true);
        return (property == kPropXMouse ? point.x : point.y) / 20.0;
    }
    default:
        return property > kPropYMouse && property <= kPropLastZero ? 0.0 : 1.0;
    }
}

void CorePlayer::GlobalToLocalPoint(SObject* object, SPOINT& point, bool fromWindow)
{
    if (!object)
        return;
    const MATRIX m = LocalMatrix(object, fromWindow);
    // A singular matrix (an object scaled to nothing) inverts to the
    // identity: the point passes through unchanged.
    MATRIX inverse;
    MatrixInvert(m, inverse, MatrixIsFloat(m));
    MatrixTransformPoint(inverse, point, point);
}

void CorePlayer::LocalToGlobalPoint(SObject* object, SPOINT& point, bool toWindow)
{
    if (!object)
        return;
    MatrixTransformPoint(LocalMatrix(object, toWindow), point, point);
}

void CorePlayer::LocalToGlobalRect(SObject* object, SRECT& rect, bool deviceUnits)
{
    RectSetEmpty(rect);
    if (!object)
        return;
    AccumulateBounds(object, LocalMatrix(object, deviceUnits), rect);
}

namespace {

// Pixels to twips, clamped to the coordinate range rectangles allow so that
// content's values cannot overflow.
int32_t PixelsToTwips(int32_t pixels)
{
    const int64_t twips = int64_t(pixels) * 20;
    if (twips > kRectEmptyCoord - 1)
        return kRectEmptyCoord - 1;
    if (twips < -(kRectEmptyCoord - 1))
        return -(kRectEmptyCoord - 1);
    return int32_t(twips);
}

} // namespace

void CorePlayer::StartDrag(SObject* object, bool lockCenter, bool constrain, int32_t left, int32_t top,
                           int32_t right, int32_t bottom)
{
    if (!object)
        return;
    m_dragObject = object;
    m_dragging = true;
    // A dragged object's position is the script's, not its timeline's.
    object->m_flags |= kObjScriptControlled;
    m_dragAnchor = m_mousePosition;
    if (lockCenter)
        object->m_flags |= kObjDragLockCenter;
    else
        object->m_flags &= ~uint32_t(kObjDragLockCenter);
    if (constrain)
        m_dragConstraint = {PixelsToTwips(left), PixelsToTwips(right), PixelsToTwips(top), PixelsToTwips(bottom)};
    else
        RectSetEmpty(m_dragConstraint);
}

void CorePlayer::ClampFullScreenSourceRect()
{
    SRECT& r = m_fullScreenSourceRect;
    if (RectIsEmpty(r))
        return;
    constexpr int64_t kMaxSide = 2880;
    if (int64_t(r.xmax) - r.xmin >= kMaxSide)
        r.xmax = WrapAdd(r.xmin, int32_t(kMaxSide));
    if (int64_t(r.ymax) - r.ymin >= kMaxSide)
        r.ymax = WrapAdd(r.ymin, int32_t(kMaxSide));
    if (int64_t(r.xmax) - r.xmin <= 301)
        r.xmax = WrapAdd(r.xmin, 302);
    if (int64_t(r.ymax) - r.ymin <= 73)
        r.ymax = WrapAdd(r.ymin, 74);
}

void CorePlayer::SetFullScreenSourceRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    const SRECT before = m_fullScreenSourceRect;
    m_fullScreenSourceRect = {xmin, xmax, ymin, ymax};
    ClampFullScreenSourceRect();
    const SRECT& after = m_fullScreenSourceRect;
    coreplayer::View* view = GetStageView();
    const bool changed = before.xmin != after.xmin || before.xmax != after.xmax || before.ymin != after.ymin ||
                         before.ymax != after.ymax;
    if (view && changed && view->IsFullScreen())
        view->UpdateScaling(coreplayer::kRepaintFull);
}

void CorePlayer::SetQuality(int quality)
{
    m_autoQuality = false;
    m_quality = quality < 0 ? 0 : quality > 2 ? 2 : quality;
    if (coreplayer::View* view = GetStageView())
        view->UpdateScaling(coreplayer::kRepaintInvalidate);
}
