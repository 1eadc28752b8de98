#pragma once

#include <QString>
#include <QVector3D>

#include <optional>

// A point inside the closed STL surface with as much clearance from it as a bounded search
// finds: the hint when it lies deeper than 1.05 cell diagonals, else the best of the box centre,
// an 11 x 11 x 11 grid, offsets from the largest triangles and a pattern search around the best.
// Writes `point` (single precision) only on success; false for a missing, open or too small
// surface, or a negative or non-finite cell size.
bool findInteriorSeedPoint(const QString& stlPath, QVector3D& point, double cellSize,
                           std::optional<QVector3D> hint = std::nullopt);
