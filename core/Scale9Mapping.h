#pragma once

// The scaling grid of a display object: a rectangle in its local twips that
// cuts its drawing into three columns and three rows. Scaled, the corner
// cells keep their size, the edge cells stretch in one direction and the
// centre cell in both. One record carries the nine cell matrices from the
// grid owner's local space to its parent's, the matrix into the owner's
// space of the object drawn (its children's matrices) and the matrix the
// owner's parent is drawn with.

#include "core/Geometry.h"

#include <cstdint>

class SObject;

struct Scale9Mapping {
    SRECT grid;
    // Row by row from the top, left to right within a row.
    MATRIX cellMatrices[9];
    MATRIX outerMatrix;
    MATRIX gridSpaceMatrix;

    // Fills the cell matrices for obj's grid; false (draw without a grid)
    // for an empty grid, a grid not strictly inside the object's bounds, or
    // an object that is rotated, skewed or mirrored.
    static bool Build(Scale9Mapping& mapping, const SObject* obj, const SRECT& grid);

    // The cell of a point in the owner's space: a coordinate on the grid's
    // minimum belongs to the first column or row, on its maximum to the last.
    int CellOf(int32_t x, int32_t y) const;
    // A point of the drawn object's local twips through the grid into the
    // outer matrix's space.
    void MapPoint(const SPOINT& local, SPOINT& out) const;
    void MapPointF(const SPOINTF& local, SPOINTF& out) const;
    // The bounds of a rectangle's image: its corners and the points where
    // it crosses the grid lines.
    void MapRect(const SRECT& local, SRECT& out) const;
    // A length under the owner's scale alone (stroke widths).
    int32_t MapLength(int32_t length) const;
};
