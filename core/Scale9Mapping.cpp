#include "core/Scale9Mapping.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/ScriptPlayer.h"
#include "core/SwfStream.h"
#include "core/DisplayObject.h"
#include "core/Matrix.h"

#include <algorithm>
#include <cmath>

namespace {

// The owner's local bounds the grid lies over: its own definition bounds
// and its children's, under their matrices from SWF 12 on.
SRECT GridBounds(const SObject* obj)
{
    SRECT out;
    RectSetEmpty(out);
    if (obj->m_character && (obj->m_kind == kCharShape || obj->m_kind == kCharMorph))
        RectUnion(out, obj->m_character->m_bounds, out);
    for (const SObject* c = obj->m_firstChild; c; c = c->m_nextSibling) {
        MATRIX m = c->m_matrix;
        if (c->GetSwfVersion() <= 11 && c->m_thread)
            MatrixIdentity(m, false);
        SRECT child;
        c->GetTreeBounds(m, child);
        RectUnion(out, child, out);
    }
    return out;
}

// Destination lines of one axis: the margins kept at their size, shrunk
// in proportion when they do not fit.
void Lines(int32_t from, int32_t to, int32_t before, int32_t after, int32_t out[4])
{
    int64_t a = int64_t(from) + before, b = int64_t(to) - after;
    if (a >= b) {
        const int32_t w = FixedDiv(int32_t(std::clamp<int64_t>(int64_t(to) - from, INT32_MIN, INT32_MAX)),
                                   int32_t(std::min<int64_t>(int64_t(before) + after + 1, INT32_MAX)));
        a = from + ((int64_t(before) * w + 0x8000) >> 16);
        b = to - ((int64_t(after) * w + 0x8000) >> 16);
    }
    out[0] = from;
    out[1] = int32_t(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX));
    out[2] = int32_t(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
    out[3] = to;
}

} // namespace

bool Scale9Mapping::Build(Scale9Mapping& mapping, const SObject* obj, const SRECT& grid)
{
    mapping.grid = grid;
    if (RectIsEmpty(grid) || grid.xmin >= grid.xmax || grid.ymin >= grid.ymax)
        return false;
    MATRIX p = obj->m_matrix;
    if (!MatrixIsPositiveScale(p))
        return false;
    const SRECT s = GridBounds(obj);
    if (RectIsEmpty(s))
        return false;
    MATRIX m = p;
    m.b = m.c = 0;
    const int64_t left = int64_t(grid.xmin) - s.xmin, right = int64_t(s.xmax) - grid.xmax;
    const int64_t top = int64_t(grid.ymin) - s.ymin, bottom = int64_t(s.ymax) - grid.ymax;
    if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0 || left > INT32_MAX || right > INT32_MAX ||
        top > INT32_MAX || bottom > INT32_MAX)
        return false;
    SPOINT p1, p2;
    MatrixTransformPoint(m, {s.xmin, s.ymin}, p1);
    MatrixTransformPoint(m, {s.xmax, s.ymax}, p2);
    int32_t cols[4], rows[4];
    Lines(p1.x, p2.x, int32_t(left), int32_t(right), cols);
    Lines(p1.y, p2.y, int32_t(top), int32_t(bottom), rows);
    const int32_t srcCols[4] = {s.xmin, grid.xmin, grid.xmax, s.xmax};
    const int32_t srcRows[4] = {s.ymin, grid.ymin, grid.ymax, s.ymax};
    const bool floatMode = MatrixFloatContext(obj->m_player);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            const SRECT from = {srcCols[c], srcCols[c + 1], srcRows[r], srcRows[r + 1]};
            const SRECT to = {cols[c], cols[c + 1], rows[r], rows[r + 1]};
            MatrixMapRect(from, to, mapping.cellMatrices[3 * r + c], floatMode);
        }
    }
    return true;
}

int Scale9Mapping::CellOf(int32_t x, int32_t y) const
{
    const int column = x <= grid.xmin ? 0 : x < grid.xmax ? 1 : 2;
    const int row = y <= grid.ymin ? 0 : y < grid.ymax ? 1 : 2;
    return 3 * row + column;
}

void Scale9Mapping::MapPoint(const SPOINT& local, SPOINT& out) const
{
    SPOINT owner, parent;
    MatrixTransformPoint(gridSpaceMatrix, local, owner);
    MatrixTransformPoint(cellMatrices[CellOf(owner.x, owner.y)], owner, parent);
    MatrixTransformPoint(outerMatrix, parent, out);
}

void Scale9Mapping::MapPointF(const SPOINTF& local, SPOINTF& out) const
{
    SPOINTF owner, parent;
    MatrixTransformPointF(gridSpaceMatrix, local, owner);
    const int cell = CellOf(int32_t(std::clamp(std::floor(owner.x), -2e9f, 2e9f)),
                            int32_t(std::clamp(std::floor(owner.y), -2e9f, 2e9f)));
    MatrixTransformPointF(cellMatrices[cell], owner, parent);
    MatrixTransformPointF(outerMatrix, parent, out);
}

void Scale9Mapping::MapRect(const SRECT& local, SRECT& out) const
{
    RectSetEmpty(out);
    if (RectIsEmpty(local))
        return;
    // The corners and the crossings with the grid lines: every cell the
    // rectangle meets contributes its own corners.
    int32_t xs[4] = {local.xmin, local.xmax, local.xmin, local.xmin};
    int32_t ys[4] = {local.ymin, local.ymax, local.ymin, local.ymin};
    int nx = 2, ny = 2;
    for (const int32_t g : {grid.xmin, grid.xmax})
        if (g > local.xmin && g < local.xmax)
            xs[nx++] = g;
    for (const int32_t g : {grid.ymin, grid.ymax})
        if (g > local.ymin && g < local.ymax)
            ys[ny++] = g;
    for (int i = 0; i < nx; i++) {
        for (int j = 0; j < ny; j++) {
            SPOINT mapped;
            MapPoint({xs[i], ys[j]}, mapped);
            RectUnionPoint(mapped, out);
        }
    }
}

int32_t Scale9Mapping::MapLength(int32_t length) const
{
    MATRIX inner = gridSpaceMatrix, outer = outerMatrix, both;
    MatrixConcat(inner, outer, both);
    return MatrixTransformLength(both, length);
}

bool CharacterDef::ReadScalingGrid(SRECT& out) const
{
    RectSetEmpty(out);
    const uint8_t* movie = m_owner ? m_owner->MovieData() : nullptr;
    if (!movie || m_scalingGrid < 0 || m_scalingGridLength <= 0)
        return false;
    SwfStream s;
    const int64_t end = int64_t(m_scalingGrid) + m_scalingGridLength;
    if (end > INT32_MAX || !s.Attach(movie, m_scalingGrid, int32_t(end)))
        return false;
    SRECT r;
    if (!s.ReadRect(&r) || s.error) {
        RectSetEmpty(out);
        return false;
    }
    out = r;
    return true;
}

const Scale9Mapping* SObject::GetScale9Mapping(const MATRIX& outer, Scale9Mapping& out,
                                               const Scale9Mapping* inherited) const
{
    if (inherited && !(m_character && (m_kind == kCharShape || m_kind == kCharMorph)))
        inherited = nullptr;
    const SRECT& grid = Aux()->scale9Grid;
    if (!RectIsEmpty(grid) && grid.xmin < grid.xmax) {
        RectSetEmpty(out.grid);
        for (MATRIX& m : out.cellMatrices)
            MatrixIdentity(m, false);
        out.outerMatrix = outer;
        MatrixIdentity(out.gridSpaceMatrix, false);
        if (Scale9Mapping::Build(out, this, grid))
            return &out;
    }
    if (inherited) {
        out = *inherited;
        MATRIX own = m_matrix, space = inherited->gridSpaceMatrix;
        MatrixConcat(own, space, out.gridSpaceMatrix);
        return &out;
    }
    return inherited;
}
