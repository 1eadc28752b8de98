#pragma once

#include <QList>
#include <QVector3D>

#include <array>

// The hierarchical split of a mesh into `cores` parts: three counts whose product is `cores`,
// each prime factor (largest first) going to the axis whose slabs are then the thickest, so the
// parts stay compact. The graph-based methods are stubs in the OpenFOAM build this runs on.
std::array<int, 3> hierarchicalFactors(int cores, const QVector3D& extent);

// The extent of the points' bounding box; zero when there are none.
QVector3D pointsExtent(const QList<QVector3D>& points);
