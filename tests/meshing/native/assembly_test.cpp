// Output assembly over the six-tetrahedron unit cube: the checks, their diagnostics and the face
// and point order of the result.

#include "fixtures.h"

#include "meshing/native/assembly.h"
#include "meshing/native/delaunay.h"
#include "meshing/native/facepairs.h"
#include "meshing/native/predicates.h"
#include "meshing/native/sliverperturb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    bool paired = false;  // the faces from their pairing instead of the face table
    bool boundaryOnly = false;  // the face table handed over with the boundary faces alone
    std::function<void(LargeVector<std::int32_t>&)> spoilPairing;  // applied to that pairing
    // The faces from this optimiser's memory, if its links pass their check, instead of either.
    SliverMemory* memory = nullptr;
    bool memoryTaken = false;
    LargeVector<std::int32_t> across;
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
        if (memory) {
            across = takeOutputPairing(*memory, cells);
            memoryTaken = !across.empty();
        } else if (paired) {
            const std::vector<std::int32_t> pairing = test::facePairing(cells);
            across.assign(pairing.begin(), pairing.end());
            if (spoilPairing)
                spoilPairing(across);
        }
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
        in.across = &across;
        in.preparedPoints = &cube.points;
        in.preparedTriangles = &cube.triangles;
        in.preparedPlanes = &planes;
        in.preparedAreas = &areas;
        in.preparedTree = &tree;
        in.eps = 3e-10;
        in.preparedVolume = volume;
        in.patches = cube.patches;
        try {
            if (across.empty() && boundaryOnly)
                collectBoundaryFacesOnly(cells, matchFaceSlots(cells, "unused"), faces);
            else if (across.empty())
                collectOutputBoundaryFaces(cells, faces);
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

TEST(NativeAssembly, FacePairingGivesTheOrderOfTheFaceTable)
{
    // The cells in their own order, reversed and with their vertices rotated (which changes
    // both the owners and the faces' vertex order): both ways of finding the faces give the
    // same result.
    for (int variant = 0; variant < 3; ++variant) {
        CubeAssembly table, pairing;
        for (CubeAssembly* a : {&table, &pairing}) {
            if (variant == 1)
                std::reverse(a->cells.begin(), a->cells.end());
            if (variant == 2)
                for (Cell& c : a->cells)
                    c = {c[1], c[2], c[0], c[3]};
        }
        pairing.paired = true;
        ASSERT_EQ(table.run(), "") << variant;
        ASSERT_EQ(pairing.run(), "") << variant;
        const Result& x = table.result;
        const Result& y = pairing.result;
        EXPECT_EQ(y.internalFaceCount, x.internalFaceCount) << variant;
        EXPECT_EQ(y.cells, x.cells) << variant;
        EXPECT_EQ(y.points.size(), x.points.size()) << variant;
        ASSERT_EQ(y.faces.size(), x.faces.size()) << variant;
        for (std::size_t i = 0; i < x.faces.size(); ++i) {
            EXPECT_EQ(y.faces[i].v, x.faces[i].v) << variant << " " << i;
            EXPECT_EQ(y.faces[i].owner, x.faces[i].owner) << variant << " " << i;
            EXPECT_EQ(y.faces[i].neighbour, x.faces[i].neighbour) << variant << " " << i;
            EXPECT_EQ(y.faces[i].patch, x.faces[i].patch) << variant << " " << i;
        }
        EXPECT_EQ(test::withoutTimes(y.log), test::withoutTimes(x.log)) << variant;
        EXPECT_TRUE(pairing.across.empty());
    }
}

// The cells listed as an optimiser's memory lists them, with dead ones at the front, between
// and at the end.
std::vector<Cell> withDeadCells(const std::vector<Cell>& live)
{
    const Cell dead{-1, -1, -1, -1};
    std::vector<Cell> listed{dead, live[0], live[1], dead, dead};
    listed.insert(listed.end(), live.begin() + 2, live.end());
    listed.push_back(dead);
    return listed;
}

// A memory of the listed cells, their faces paired by that numbering.
SliverMemory memoryOf(const std::vector<Cell>& listed)
{
    SliverMemory m;
    m.cells.assign(listed.begin(), listed.end());
    const std::vector<std::int32_t> across = test::facePairing(listed);
    m.adjacent.assign(across.begin(), across.end());
    return m;
}

// Two assemblies' results are the same mesh, face by face.
void expectSameResult(const Result& x, const Result& y)
{
    EXPECT_EQ(y.internalFaceCount, x.internalFaceCount);
    EXPECT_EQ(y.cells, x.cells);
    EXPECT_EQ(y.points.size(), x.points.size());
    ASSERT_EQ(y.faces.size(), x.faces.size());
    for (std::size_t i = 0; i < x.faces.size(); ++i) {
        EXPECT_EQ(y.faces[i].v, x.faces[i].v) << i;
        EXPECT_EQ(y.faces[i].owner, x.faces[i].owner) << i;
        EXPECT_EQ(y.faces[i].neighbour, x.faces[i].neighbour) << i;
        EXPECT_EQ(y.faces[i].patch, x.faces[i].patch) << i;
    }
    EXPECT_EQ(test::withoutTimes(y.log), test::withoutTimes(x.log));
}

TEST(NativeAssembly, TableOfTheBoundaryFacesAloneIsCompleted)
{
    for (const bool reversed : {false, true}) {
        CubeAssembly table, boundary;
        if (reversed) {
            std::reverse(table.cells.begin(), table.cells.end());
            std::reverse(boundary.cells.begin(), boundary.cells.end());
        }
        boundary.boundaryOnly = true;
        ASSERT_EQ(table.run(), "");
        ASSERT_EQ(boundary.run(), "");
        expectSameResult(table.result, boundary.result);
    }
}

TEST(NativeAssembly, OptimiserLeavesThePairingOfItsCells)
{
    // Flips kill cells in the memory's list and append their replacements; the links it keeps
    // through them pass their check and pair the faces as brute force does.
    test::JitteredBlock block(4);
    const std::size_t before = block.cells.size();
    SliverMemory memory;
    const SliverStats stats = perturbSlivers(block.cells, block.points, {}, {}, {}, 2, 0, {}, {},
                                             {}, 35, false, &memory);
    ASSERT_GT(stats.angleFlips, 0u);
    ASSERT_GT(stats.vertexMoves, 0u);
    ASSERT_GT(memory.cells.size(), before);
    ASSERT_TRUE(std::any_of(memory.cells.begin(), memory.cells.end(),
                            [](const Cell& c) { return c[0] < 0; }));
    ASSERT_TRUE(memoryHolds(memory, block.cells));
    const LargeVector<std::int32_t> across = takeOutputPairing(memory, block.cells);
    EXPECT_EQ(std::vector<std::int32_t>(across.begin(), across.end()),
              test::facePairing(block.cells));
}

TEST(NativeAssembly, OptimiserMemoryGivesThePairingOfTheLiveCells)
{
    // The memory lists the cells with dead ones at the front, between and at the end, and pairs
    // their faces by that numbering.
    const Surface cube = test::cubeSurface(1);
    const std::vector<Cell> live = test::cubeTetrahedra(cube.points);
    const std::vector<Cell> listed = withDeadCells(live);
    SliverMemory m = memoryOf(listed);
    ASSERT_TRUE(memoryHolds(m, live));
    const LargeVector<std::int32_t> across = takeOutputPairing(m, live);
    const std::vector<std::int32_t> expected = test::facePairing(live);
    EXPECT_EQ(std::vector<std::int32_t>(across.begin(), across.end()), expected);
    EXPECT_TRUE(m.adjacent.empty());

    // Not the cells the memory was left on: out of order, one short, one more, no pairing.
    std::vector<Cell> swapped = live;
    std::swap(swapped[1], swapped[2]);
    std::vector<Cell> shorter(live.begin(), live.end() - 1);
    std::vector<Cell> longer = live;
    longer.push_back(live[0]);
    const SliverMemory full = memoryOf(listed);
    for (const auto* cells : {&swapped, &shorter, &longer})
        EXPECT_FALSE(memoryHolds(full, *cells));
    SliverMemory unpaired = memoryOf(listed);
    unpaired.adjacent.clear();
    EXPECT_FALSE(memoryHolds(unpaired, live));
    EXPECT_FALSE(memoryHolds(SliverMemory{}, live));
    EXPECT_TRUE(memoryHolds(SliverMemory{}, {}));
}

TEST(NativeAssembly, OptimiserLinksThatDoNotPairTheFacesAreNotUsed)
{
    // The memory lists the cube's cells with dead ones between, paired correctly but for one
    // fault; the output is then the mesh the face table gives, or its refusal.
    // The slot of the first shared face of listed cell 1 (the cube's first).
    auto firstLink = [](const SliverMemory& m) {
        std::size_t s = 4;
        while (m.adjacent[s] < 0)
            ++s;
        return s;
    };
    struct Fault {
        const char* name;
        void (*apply)(CubeAssembly&, SliverMemory&, std::size_t slot);
    };
    const Fault faults[] = {
        {"one-sided", [](CubeAssembly&, SliverMemory& m, std::size_t s) { m.adjacent[s] = -1; }},
        {"to a cell without the face",
         [](CubeAssembly&, SliverMemory& m, std::size_t s) {
             // Another live cell than the one across: no other holds the face.
             std::int32_t other = 2;
             while (other == m.adjacent[s] || m.cells[std::size_t(other)][0] < 0)
                 ++other;
             m.adjacent[s] = other;
         }},
        {"two faces' links swapped",
         [](CubeAssembly&, SliverMemory& m, std::size_t s) {
             // Each cell across still links back, on the face it truly shares.
             std::size_t t = s + 1;
             while (m.adjacent[t] < 0)
                 ++t;
             ASSERT_LT(t, 8u);
             std::swap(m.adjacent[s], m.adjacent[t]);
         }},
        {"to a dead cell", [](CubeAssembly&, SliverMemory& m, std::size_t s) { m.adjacent[s] = 0; }},
        {"to itself", [](CubeAssembly&, SliverMemory& m, std::size_t s) { m.adjacent[s] = 1; }},
        {"third cell on a shared face",
         [](CubeAssembly& a, SliverMemory& m, std::size_t s) {
             // A cell on the face outside the cube, linked to nothing: both sides of the face
             // stay linked to each other.
             const auto face = tetFace(m.cells[s / 4], int(s % 4));
             a.cube.points.push_back({3, -2, -1});
             a.world = a.cube.points;
             Cell c{face[0], face[1], face[2], std::int32_t(a.cube.points.size() - 1)}, out;
             ASSERT_TRUE(positiveCell(c, a.cube.points, out));
             a.cells.push_back(out);
             a.volume += orient3d(out, a.cube.points);
             m.cells.push_back(out);
             for (int k = 0; k < 4; ++k)
                 m.adjacent.push_back(-1);
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        CubeAssembly table, remembered;
        SliverMemory memory = memoryOf(withDeadCells(remembered.cells));
        const std::size_t slot = firstLink(memory);
        fault.apply(remembered, memory, slot);
        // The table's assembly on the same cells and points.
        table.cells = remembered.cells;
        table.cube.points = remembered.cube.points;
        table.world = remembered.world;
        table.volume = remembered.volume;
        remembered.memory = &memory;
        const std::string refusal = table.run();
        EXPECT_EQ(remembered.run(), refusal);
        EXPECT_FALSE(remembered.memoryTaken);
        expectSameResult(table.result, remembered.result);
    }
    // Unfaulted, the same memory is taken and gives the table's mesh.
    CubeAssembly table, remembered;
    SliverMemory memory = memoryOf(withDeadCells(remembered.cells));
    remembered.memory = &memory;
    ASSERT_EQ(table.run(), "");
    ASSERT_EQ(remembered.run(), "");
    EXPECT_TRUE(remembered.memoryTaken);
    expectSameResult(table.result, remembered.result);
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
    // A pairing that does not fit the cells: a slot short, or a link past the last cell from
    // the first or the last cell's slots.
    const std::vector<std::function<void(LargeVector<std::int32_t>&)>> spoils = {
        [](LargeVector<std::int32_t>& across) { across.pop_back(); },
        [](LargeVector<std::int32_t>& across) { across.front() = std::int32_t(across.size() / 4); },
        [](LargeVector<std::int32_t>& across) { across.back() = std::int32_t(across.size() / 4); },
    };
    for (std::size_t i = 0; i < spoils.size(); ++i) {
        CubeAssembly a;
        a.paired = true;
        a.spoilPairing = spoils[i];
        EXPECT_EQ(a.run(), "Invalid output face pairing.") << i;
        EXPECT_TRUE(a.result.faces.empty()) << i;
    }
}

}  // namespace
}  // namespace vrix::meshing
