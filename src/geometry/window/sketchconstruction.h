#pragma once

#include "geometry/kernel/point3.h"

#include <array>

// The points a sketch creation tool has placed so far, one block per tool; everything zero and
// false when nothing is placed. Points are world coordinates on the sketch plane.
struct SketchConstruction {
    using Point3 = vrix::geometry::Point3;

    bool lineStartPlaced = false;
    Point3 lineStart;

    int arcStep = 0;  // 0 nothing, 1 centre, 2 centre and start placed
    Point3 arcCenter;
    Point3 arcStart;

    bool circleCenterPlaced = false;
    Point3 circleCenter;

    int ellipsePointCount = 0;  // 0 nothing, 1 centre, 2 centre and major point
    Point3 ellipseCenter;
    Point3 ellipseMajorPoint;

    int curvePointCount = 0;
    std::array<Point3, 2> curvePoints;  // start, middle

    bool rectangleCornerPlaced = false;
    Point3 rectangleCorner;

    bool polygonCenterPlaced = false;
    Point3 polygonCenter;

    bool inProgress() const
    {
        return lineStartPlaced || arcStep > 0 || circleCenterPlaced || curvePointCount > 0 ||
               rectangleCornerPlaced || ellipsePointCount > 0 || polygonCenterPlaced;
    }
};
