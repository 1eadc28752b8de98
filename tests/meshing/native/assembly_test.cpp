// Output assembly over the six-tetrahedron unit cube: the checks, their diagnostics and the face
// and point order of the result.

#include "fixtures.h"

#include "meshing/native/assembly.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vrix::meshing {
namespace {

struct CubeAssembly {
    Surface cube = test::cubeSurface(1);
    std::vector<Point> world = cube.points;
    std::vector<Cell> cells = test::cubeTetrahedra(cube.points);
    std::vector<Plane> planes;
    std::vector<double> areas;
    SurfaceIndex tree{cube.points, cube.triangles};
    OutputFaceMap faces;
    double volume = 1.0;
    Result result;
    std::vector<int> progress;

    CubeAssembly()
    {
        for (const Triangle& t : cube.triangles)
            addPlane(t);
    }
    void addPlane(const Triangle& t)
    {
        const Point& a = cube.points[std::size_t(t.v[0])];
        const Point n = geometry::cross(geometry::subtract(cube.points[std::size_t(t.v[1])], a),
                                        geometry::subtract(cube.points[std::size_t(t.v[2])], a));
        const double length = std::sqrt(geometry::dot(n, n));
        planes.push_back({a, {n.x / length, n.y / length, n.z / length}});
        areas.push_back(length / 2);
    }
    // Runs the assembly; returns the failure text, empty on success.
    std::string run()
    {
        collectOutputBoundaryFaces(cells, faces);
        const CancelFunction cancel;
        const ProgressFunction report = [this](int p) {
            progress.push_back(p);
        };
        AttemptContext attempt(Options{}, cancel, report, result);
        OutputAssembly in;
        in.cells = &cells;
        in.points = &cube.points;
        in.worldPoints = &world;
        in.faces = &faces;
        in.preparedPoints = &cube.points;
        in.preparedTriangles = &cube.triangles;
        in.preparedPlanes = &planes;
        in.preparedAreas = &areas;
        in.preparedTree = &tree;
        in.eps = 3e-10;
        in.preparedVolume = volume;
        in.patches = cube.patches;
        try {
            assembleOutput(attempt, in);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }
};

TEST(NativeAssembly, CubeComesOutInPolyMeshOrder)
{
    CubeAssembly a;
    ASSERT_EQ(a.run(), "");
    const Result& r = a.result;
    ASSERT_EQ(r.cells.size(), 6u);
    EXPECT_EQ(r.cells[0], (Cell{0, 1, 2, 3}));  // points numbered by first use
    EXPECT_EQ(r.points.size(), 8u);
    EXPECT_EQ(r.internalFaceCount, 6u);
    ASSERT_EQ(r.faces.size(), 18u);
    for (std::size_t i = 0; i < r.faces.size(); ++i) {
        const OutputFace& f = r.faces[i];
        if (i < r.internalFaceCount) {
            EXPECT_LT(f.owner, f.neighbour);
            EXPECT_EQ(f.patch, -1);
            if (i > 0) {
                const OutputFace& p = r.faces[i - 1];
                EXPECT_TRUE(p.owner < f.owner || (p.owner == f.owner && p.neighbour < f.neighbour));
            }
        } else {
            EXPECT_EQ(f.neighbour, -1);
            EXPECT_EQ(f.patch, std::int32_t(i - r.internalFaceCount) / 2);  // two per face
            // The normal points out of the owner: its fourth vertex lies on the other side.
            const Cell& owner = r.cells[std::size_t(f.owner)];
            for (std::int32_t v : owner) {
                if (v == f.v[0] || v == f.v[1] || v == f.v[2])
                    continue;
                EXPECT_EQ(orientSign(r.points[std::size_t(f.v[0])], r.points[std::size_t(f.v[1])],
                                     r.points[std::size_t(f.v[2])], r.points[std::size_t(v)]),
                          1);
            }
        }
    }
    double volume = 0;
    for (const Cell& c : r.cells)
        volume += orient3d(c, r.points);
    EXPECT_DOUBLE_EQ(volume, 1.0);
    EXPECT_EQ(r.patches.size(), 6u);
    EXPECT_NE(
        r.log.find(" s: Numerical boundary matching: tolerance 3e-10 m; sampled deviation 0 m.\n"),
        std::string::npos);
    EXPECT_EQ(a.progress, std::vector<int>{90});
}

TEST(NativeAssembly, VolumeMustMatchThePreparedSurface)
{
    for (const auto& [relative, ok] :
         {std::pair{1e-6, false}, std::pair{1e-8, true}, std::pair{-1e-6, false}}) {
        CubeAssembly a;
        a.volume = 1.0 + relative;
        EXPECT_EQ(a.run(), ok ? "" : "Recovered mesh volume does not match the input surface.")
            << relative;
    }
}

TEST(NativeAssembly, RefusalsAndTheirDiagnostics)
{
    {
        CubeAssembly a;
        a.cells.clear();
        EXPECT_EQ(a.run(), "No interior tetrahedra found.");
    }
    {
        CubeAssembly a;
        std::swap(a.cells[2][1], a.cells[2][2]);
        EXPECT_EQ(a.run(),
                  "Native mesh still contains a collapsed cell after local sliver optimization.");
    }
    {
        // Positive in normalised coordinates, flat in the exported ones.
        CubeAssembly a;
        for (Point& p : a.world)
            p.z = 0;
        EXPECT_EQ(a.run(),
                  "A native cell could not be resolved at the exported coordinate precision.");
    }
    {
        // A missing cell leaves faces inside the cube that no input triangle covers.
        CubeAssembly a;
        a.volume = 1.0 - orient3d(a.cells.back(), a.cube.points);
        a.cells.pop_back();
        EXPECT_EQ(a.run(), "An output face is not covered by its original boundary patch.");
        EXPECT_EQ(a.result.log.rfind("Unmatched output boundary face: (", 0), 0u);
        EXPECT_TRUE(a.result.cells.empty());
    }
    {
        // Input triangles facing into the domain.
        CubeAssembly a;
        a.planes.clear();
        a.areas.clear();
        for (Triangle& t : a.cube.triangles) {
            std::swap(t.v[1], t.v[2]);
            a.addPlane(t);
        }
        EXPECT_EQ(a.run(), "A boundary face points into the domain.");
    }
    {
        // An input triangle that no boundary face covers.
        CubeAssembly a;
        a.cube.points.push_back({3, 0, 0});
        a.cube.points.push_back({4, 0, 0});
        a.cube.points.push_back({3, 1, 0});
        a.cube.triangles.push_back({{8, 9, 10}, 0, -1});
        a.addPlane(a.cube.triangles.back());
        a.world = a.cube.points;
        a.tree = SurfaceIndex(a.cube.points, a.cube.triangles);
        EXPECT_EQ(a.run(), "Original boundary facet coverage was not preserved.");
        EXPECT_EQ(a.result.log, "Final coverage: facet 12, area 0.5 m^2, ratio 0.\n");
    }
}

}  // namespace
}  // namespace vrix::meshing
