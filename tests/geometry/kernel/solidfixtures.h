#pragma once

// Solids of every kind for the kernel tests.

#include "geometry/kernel/solid.h"

#include "analyticfixtures.h"

namespace vrix::geometry::test {

inline Solid boxSolid(Point3 origin, Point3 size)
{
    Solid s;
    s.origin = origin;
    s.dimensions = size;
    return s;
}

inline Solid roundSolid(int kind, double radius, double height = 0, double top = 0)
{
    Solid s;
    s.kind = kind;
    s.radius = radius;
    s.dimensions = {0, 0, height};
    s.top_radius = top;
    return s;
}

inline Solid faceListSolid(std::vector<Surface> faces)
{
    Solid s;
    s.kind = SolidKind::FaceList;
    s.faces = std::move(faces);
    return s;
}

// A profile of straight lines through the points (x the radius, y the height), revolved.
inline Solid revolvedSolid(const std::vector<Point3>& profile)
{
    Solid s;
    s.kind = SolidKind::Revolved;
    s.profile.loops.push_back(polygonLoop(profile));
    return s;
}

inline Solid analyticSolid(std::vector<AnalyticFace> faces)
{
    std::string message;
    Solid s;
    s.kind = SolidKind::Analytic;
    s.analytic_body = createAnalyticBody(std::move(faces), message);
    EXPECT_TRUE(s.analytic_body) << message;
    return s;
}

}  // namespace vrix::geometry::test
