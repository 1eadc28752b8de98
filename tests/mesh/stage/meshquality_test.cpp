/*
 * Runs computeMeshQuality and extractQualityBinCells on small grids built in memory, whose
 * volumes, angles and face counts can be worked out by hand. The helpers produce box corners in
 * hexahedron order, and tests join two boxes by giving their cells the same point ids. The
 * returned distribution holds the bands and angles, while volumes, face counts, components and
 * lists of bad cells come back through the MeshInspectionStats pointer, so many tests check the
 * two against each other. An optional callback lets the caller cancel.
 */
#include "mesh/stage/meshquality.h"

#include <gtest/gtest.h>

#include <vtkCellType.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using P = std::array<double, 3>;

// A grid of the given points (double precision) and no cells yet.
vtkSmartPointer<vtkUnstructuredGrid> gridOf(const std::vector<P>& points)
{
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    vtkNew<vtkPoints> pts;
    // vtkPoints stores floats unless told otherwise. A box length of 100.0001 could then be off by
    // about 4e-6, far more than the 1e-9 and 1e-12 tolerances used below.
    pts->SetDataTypeToDouble();
    for (const P& p : points)
        pts->InsertNextPoint(p.data());
    grid->SetPoints(pts);
    // The cell storage has to exist before cells are inserted. Sixteen is only a starting size,
    // which grows as needed: the largest grid here has 13824 cells.
    grid->Allocate(16);
    return grid;
}

// The ids go in unchecked, which is what lets a test build a cell naming a point the grid does not
// have, such as id 8 on a grid of eight points.
void addCell(vtkUnstructuredGrid* grid, int type, std::vector<vtkIdType> ids)
{
    grid->InsertNextCell(type, static_cast<vtkIdType>(ids.size()), ids.data());
}

// Points of the box [x0, x1] x [y0, y1] x [z0, z1] in hexahedron order.
std::vector<P> boxPoints(double x0, double x1, double y0 = 0, double y1 = 1, double z0 = 0,
                         double z1 = 1)
{
    // The four corners at z0 come first, then the four at z1 in the same order, so corner i + 4
    // lies above corner i. The side at x1 is therefore 1, 2, 6, 5 and the side at x0 is 0, 3, 7,
    // 4, which is how tests know the ids to share.
    return {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
            {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
}

void addPolyhedron(vtkUnstructuredGrid* grid, const std::vector<std::vector<vtkIdType>>& faces)
{
    // VTK takes a polyhedron as its distinct points plus a flat face stream in which each face is
    // preceded by its point count, for example 4, 0, 1, 2, 3, 4, 4, 7, 6, 5 for two quads. A cube
    // lists 24 ids in its faces but has only 8 distinct points.
    std::vector<vtkIdType> stream, unique;
    for (const auto& face : faces) {
        stream.push_back(static_cast<vtkIdType>(face.size()));
        for (vtkIdType id : face) {
            stream.push_back(id);
            if (std::find(unique.begin(), unique.end(), id) == unique.end())
                unique.push_back(id);
        }
    }
    // The second count is the number of faces, not the length of the stream. A face given twice is
    // kept twice in the stream while the point list stays the same.
    grid->InsertNextCell(VTK_POLYHEDRON, static_cast<vtkIdType>(unique.size()), unique.data(),
                         static_cast<vtkIdType>(faces.size()), stream.data());
}

// The six faces of hexahedron points 0..7 (offset by `base`), all listed inward.
std::vector<std::vector<vtkIdType>> inwardCubeFaces(vtkIdType b = 0)
{
    // By the right-hand rule 0, 1, 2, 3 on the z0 side gives a normal along +z, into the cube, and
    // 4, 7, 6, 5 on the z1 side gives one along -z. Changing the order of a single face would
    // break the sign of the enclosed volume.
    return {{b + 0, b + 1, b + 2, b + 3}, {b + 4, b + 7, b + 6, b + 5}, {b + 0, b + 4, b + 5, b + 1},
            {b + 3, b + 2, b + 6, b + 7}, {b + 0, b + 3, b + 7, b + 4}, {b + 1, b + 5, b + 6, b + 2}};
}

}  // namespace

TEST(MeshQuality, NothingToRateGivesZerosAndDefaults)
{
    MeshInspectionStats stats;
    // A stale value that the first call has to clear, even though it has nothing to rate.
    stats.pointCount = 7;
    int calls = 0;
    auto empty = gridOf({{0, 0, 0}});
    for (vtkDataSet* grid : {static_cast<vtkDataSet*>(nullptr), static_cast<vtkDataSet*>(empty)}) {
        // This callback counts and asks to cancel at its very first call, so a single poll would
        // both throw and spoil the zero expected at the end.
        const auto d = computeMeshQuality(grid, &stats, [&] { return ++calls > 0; });
        EXPECT_EQ(d.cellCount, 0);
        EXPECT_EQ(d.orthogonalityBins, (std::array<qint64, 10>{}));
        EXPECT_TRUE(d.cellSkewnessBins.isEmpty());
        EXPECT_EQ(stats.pointCount, 0);
        // The extremes keep their starting values: a minimum starts at plus infinity and a maximum
        // at minus infinity, so the first real value replaces either. A ratio of 1 is the neutral
        // value for a mesh without neighbours.
        EXPECT_TRUE(std::isinf(stats.minCellVolume));
        EXPECT_EQ(stats.maxVolumeRatio, 1.0);
        EXPECT_TRUE(std::isinf(stats.xMin) && stats.xMin > 0);
        EXPECT_TRUE(std::isinf(stats.zMax) && stats.zMax < 0);
    }
    EXPECT_EQ(calls, 0);
}

TEST(MeshQuality, UnitCubeIsPerfect)
{
    auto grid = gridOf(boxPoints(0, 1));
    addCell(grid, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
    MeshInspectionStats stats;
    const auto d = computeMeshQuality(grid, &stats);
    EXPECT_EQ(d.cellCount, 1);
    EXPECT_EQ(d.invalidCellCount, 0);
    EXPECT_EQ(d.orthogonalityBins[9], 1);
    EXPECT_EQ(d.skewnessBins[9], 1);
    // There is one byte per cell and it holds the band number itself, nine, not the character '9'.
    EXPECT_EQ(d.cellOrthogonalityBins, QByteArray(1, '\x09'));
    // A lone cell has no internal face and so no pair of cell centres to compare, which is why
    // both angles are expected to be exactly zero.
    EXPECT_EQ(d.maxNonOrthogonality, 0.0);
    EXPECT_EQ(d.meanNonOrthogonality, 0.0);
    EXPECT_NEAR(stats.totalCellVolume, 1.0, 1e-12);
    EXPECT_NEAR(stats.minCellVolume, 1.0, 1e-12);
    EXPECT_EQ(stats.componentCount, 1u);
    EXPECT_EQ(stats.boundaryFaceCount, 6u);
    EXPECT_EQ(stats.internalFaceCount, 0u);
    EXPECT_EQ(stats.pointCount, 8);
    EXPECT_EQ(stats.xMax, 1.0);
    EXPECT_TRUE(stats.invalidCells.isEmpty());
    EXPECT_TRUE(stats.disconnectedCells.isEmpty());
}

TEST(MeshQuality, VolumeRatioAcrossAFaceIsFlaggedOnlyAbove100)
{
    struct Case {
        double length;
        bool flagged;
    };
    // The first box has volume 1 and the second has a volume equal to its length, so the length is
    // the ratio. Exactly 100 is still accepted; the smallest step tried above it is flagged.
    for (const Case& c : {Case{1.0, false}, Case{100.0, false}, Case{100.0001, true}}) {
        auto points = boxPoints(-1, 0);
        for (const P& p : boxPoints(0, c.length))
            points.push_back(p);
        auto grid = gridOf(points);
        addCell(grid, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
        // The second box's own points start at id 8. Its corners 8, 11, 12 and 15 coincide with 1,
        // 2, 5 and 6 of the first box, and using the latter is what joins the cells.
        addCell(grid, VTK_HEXAHEDRON, {1, 9, 10, 2, 5, 13, 14, 6});  // shares the face x = 0
        MeshInspectionStats stats;
        const auto d = computeMeshQuality(grid, &stats);
        SCOPED_TRACE(c.length);
        EXPECT_EQ(stats.internalFaceCount, 1u);
        // Two cells have 12 sides in all; the shared face uses up two of them and leaves 10 on the
        // boundary.
        EXPECT_EQ(stats.boundaryFaceCount, 10u);
        EXPECT_NEAR(stats.maxVolumeRatio, c.length, 1e-9);
        // A face over the limit puts the cells on both sides of it in the list, not just the
        // larger one.
        EXPECT_EQ(stats.volumeRatioCells, (c.flagged ? QList<qint64>{0, 1} : QList<qint64>{}));
        EXPECT_NEAR(d.maxNonOrthogonality, 0.0, 1e-9);
        EXPECT_EQ(stats.componentCount, 1u);
    }
}

TEST(MeshQuality, NonOrthogonalityBandsAndFlags)
{
    // A unit cube with a parallelepiped on top, its top face shifted by s along x: the centres
    // are joined by (s/2, 0, 1), so the shared face is atan(s/2) from orthogonal.
    struct Case {
        double degrees;
        int band;
        bool flagged;
    };
    const double pi = std::acos(-1.0);
    // 64 and 69.9 degrees share band 0 with the flagged 71, so band 0 alone does not mean that a
    // cell is flagged. The flag has its own limit, somewhere between 69.9 and 71.
    for (const Case& c : {Case{30, 5, false}, Case{64, 0, false}, Case{69.9, 0, false},
                          Case{71, 0, true}}) {
        // Solves atan(s/2) = degrees for the shift: 30 degrees gives s of about 1.155, and 71
        // degrees about 5.81.
        const double s = 2 * std::tan(c.degrees * pi / 180);
        auto points = boxPoints(0, 1);
        for (P p : boxPoints(s, 1 + s, 0, 1, 1, 2))
            points.push_back(p);
        auto grid = gridOf(points);
        addCell(grid, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
        // Only the shifted box's upper points 12 to 15 are used. Its lower four, 8 to 11, are
        // replaced by the cube's top 4 to 7, which turns the box into a slanted cell on the shared
        // face.
        addCell(grid, VTK_HEXAHEDRON, {4, 5, 6, 7, 12, 13, 14, 15});
        MeshInspectionStats stats;
        const auto d = computeMeshQuality(grid, &stats);
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(d.maxNonOrthogonality, c.degrees, 1e-6);
        // The mean equals the maximum because the shared face is the only one measured; the ten
        // boundary faces must not dilute it.
        EXPECT_NEAR(d.meanNonOrthogonality, c.degrees, 1e-6);
        EXPECT_EQ(d.cellOrthogonalityBins.at(0), c.band);
        EXPECT_EQ(d.cellOrthogonalityBins.at(1), c.band);
        EXPECT_EQ(stats.highNonOrthogonalityCells, (c.flagged ? QList<qint64>{0, 1} : QList<qint64>{}));
        EXPECT_EQ(d.invalidCellCount, 0);
    }
}

TEST(MeshQuality, BadCellsLandInBandZero)
{
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::vector<P> points;
        std::vector<std::vector<vtkIdType>> hexes;
        // The first four cases are bad cells in themselves, so they are invalid without being
        // non-manifold. In the last case the cells are well shaped and only their shared face
        // makes them bad, so both lists name them.
        QList<qint64> invalid;
        QList<qint64> nonManifold;
    };
    auto twoCubes = boxPoints(-1, 0);
    for (const P& p : boxPoints(0, 1))
        twoCubes.push_back(p);
    // With z0 equal to z1 the upper corners fall on the lower ones, so the cell encloses no volume
    // although its ids are all distinct.
    auto flat = boxPoints(0, 1, 0, 1, 0, 0);
    auto withNan = boxPoints(0, 1);
    // Corner 6 keeps a finite x and z; one bad coordinate is enough to spoil the point.
    withNan[6][1] = nan;
    // In the last case cells 0 and 2 are the same cube, so cell 1 is the third user of the face at
    // x = 0. The cube's other five faces have two users each.
    const std::vector<Case> cases{
        {"point id outside the range", boxPoints(0, 1), {{0, 1, 2, 3, 4, 5, 6, 8}}, {0}, {}},
        {"non-finite point", withNan, {{0, 1, 2, 3, 4, 5, 6, 7}}, {0}, {}},
        {"repeated point in a face", boxPoints(0, 1), {{0, 1, 2, 2, 4, 5, 6, 7}}, {0}, {}},
        {"squashed flat", flat, {{0, 1, 2, 3, 4, 5, 6, 7}}, {0}, {}},
        {"face shared by three cells", twoCubes,
         {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 9, 10, 2, 5, 13, 14, 6}, {0, 1, 2, 3, 4, 5, 6, 7}},
         {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto grid = gridOf(c.points);
        for (const auto& hex : c.hexes)
            addCell(grid, VTK_HEXAHEDRON, hex);
        MeshInspectionStats stats;
        const auto d = computeMeshQuality(grid, &stats);
        EXPECT_EQ(stats.invalidCells, c.invalid);
        EXPECT_EQ(stats.nonManifoldCells, c.nonManifold);
        EXPECT_EQ(d.invalidCellCount, c.invalid.size());
        // Every cell in these cases is invalid, so band 0 has to hold the whole grid for both
        // measures.
        EXPECT_EQ(d.orthogonalityBins[0], c.invalid.size());
        EXPECT_EQ(d.skewnessBins[0], c.invalid.size());
        for (qint64 id : c.invalid) {
            EXPECT_EQ(d.cellOrthogonalityBins.at(id), 0);
            EXPECT_EQ(d.cellSkewnessBins.at(id), 0);
        }
    }
}

// The six faces of hexahedron points 0..7 (offset by `base`), all listed outward.
std::vector<std::vector<vtkIdType>> outwardCubeFaces(vtkIdType b = 0)
{
    // Reversing a face's ids flips its normal: 0, 1, 2, 3 becomes 3, 2, 1, 0, which points down
    // and out of the cube.
    auto faces = inwardCubeFaces(b);
    for (auto& face : faces)
        std::reverse(face.begin(), face.end());
    return faces;
}

TEST(MeshQuality, PolyhedraFaceOrderAndRepeatedFaces)
{
    // A face listed twice in one cell makes it invalid and non-manifold; the unused point and
    // the non-finite one are counted.
    auto points = boxPoints(0, 1);
    for (const P& p : boxPoints(3, 4))
        points.push_back(p);
    // This is point 16. No cell uses it, yet it still counts towards the bounds, hence xMax of 9
    // below. Point 17 is both unused and non-finite, which gives two unused points and one
    // non-finite, and it must leave the bounds alone.
    points.push_back({9, 9, 9});
    points.push_back({std::nan(""), 0, 0});
    auto grid = gridOf(points);
    addPolyhedron(grid, outwardCubeFaces(0));
    auto repeated = outwardCubeFaces(8);
    // Appending a vector's own element is allowed by the standard library even when the storage
    // has to grow. The cell ends up with seven faces on the same eight points.
    repeated.push_back(repeated.front());
    addPolyhedron(grid, repeated);
    MeshInspectionStats stats;
    const auto d = computeMeshQuality(grid, &stats);
    EXPECT_EQ(stats.invalidCells, QList<qint64>{1});
    EXPECT_EQ(stats.nonManifoldCells, QList<qint64>{1});
    EXPECT_EQ(d.cellOrthogonalityBins.at(0), 9);
    EXPECT_EQ(d.cellSkewnessBins.at(0), 9);
    EXPECT_NEAR(stats.minCellVolume, 1.0, 1e-12);
    EXPECT_EQ(stats.unusedPointCount, 2u);
    EXPECT_EQ(stats.nonFinitePointCount, 1u);
    EXPECT_EQ(stats.xMax, 9.0);
    // Two separate blocks: the second cube is its own component.
    EXPECT_EQ(stats.componentCount, 2u);
    // Both components have one cell, so neither is the smaller; the test asks only that one cell
    // is listed and leaves open which.
    EXPECT_EQ(stats.disconnectedCells.size(), 1);
}

TEST(MeshQuality, CellsTurnedInsideOutAreInvalid)
{
    // The faces' own orientation decides the sign of the volume: a cube whose faces all point
    // inward, and a hexahedron whose point order is mirrored, enclose negative volumes.
    struct Case {
        const char* name;
        std::function<void(vtkUnstructuredGrid*)> add;
    } cases[] = {
        {"inward polyhedron",
         [](vtkUnstructuredGrid* g) {
             // Maps cube corner n to a point id of the two-box grid. Corners 0, 3, 4 and 7 become
             // 1, 2, 5 and 6, so the polyhedron shares the face x = 1 with the first cube.
             const vtkIdType hex[8] = {1, 9, 10, 2, 5, 13, 14, 6};
             auto faces = inwardCubeFaces(0);
             for (auto& face : faces)
                 for (vtkIdType& id : face)
                     id = hex[id];
             addPolyhedron(g, faces);
         }},
        {"mirrored hexahedron",
         [](vtkUnstructuredGrid* g) { addCell(g, VTK_HEXAHEDRON, {5, 13, 14, 6, 1, 9, 10, 2}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto points = boxPoints(0, 1);
        for (const P& p : boxPoints(1, 2))
            points.push_back(p);
        auto grid = gridOf(points);
        addCell(grid, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
        // The mirrored case names the upper points 5, 13, 14, 6 before the lower 1, 9, 10, 2,
        // which turns every face of the hexahedron inward without moving a point.
        c.add(grid);
        MeshInspectionStats stats;
        const auto d = computeMeshQuality(grid, &stats);
        EXPECT_EQ(stats.invalidCells, QList<qint64>{1});
        EXPECT_EQ(d.cellOrthogonalityBins.at(1), 0);
        EXPECT_EQ(d.cellSkewnessBins.at(1), 0);
        // Only the valid cube is summed. Adding the inverted cell's signed volume would give 0,
        // and adding its size would give 2.
        EXPECT_NEAR(stats.totalCellVolume, 1.0, 1e-12);
        // The two cells still match on their common face: matching goes by the points, whichever
        // way round the face is listed.
        EXPECT_EQ(stats.internalFaceCount, 1u);
    }
}

TEST(MeshQuality, ComponentsListTheSmallerBlock)
{
    auto points = boxPoints(0, 1);
    for (const P& p : boxPoints(1, 2))
        points.push_back(p);
    for (const P& p : boxPoints(5, 6))
        points.push_back(p);
    // The cube at x 5..6 comes first but the two joined cubes are the larger component.
    auto joined = gridOf(points);
    addCell(joined, VTK_HEXAHEDRON, {16, 17, 18, 19, 20, 21, 22, 23});
    addCell(joined, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
    addCell(joined, VTK_HEXAHEDRON, {1, 9, 10, 2, 5, 13, 14, 6});
    MeshInspectionStats stats;
    computeMeshQuality(joined, &stats);
    EXPECT_EQ(stats.componentCount, 2u);
    // Cell 0 is listed because its component has one cell against two, not because of its place in
    // the grid.
    EXPECT_EQ(stats.disconnectedCells, QList<qint64>{0});
    EXPECT_EQ(stats.unusedPointCount, 4u);  // 8, 11, 12 and 15
}

TEST(MeshQuality, CancellationThrowsAfterTheReset)
{
    auto grid = gridOf(boxPoints(0, 1));
    addCell(grid, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
    MeshInspectionStats stats;
    // Stale values, to show that the results are cleared before the callback stops the work: after
    // the exception the caller sees empty stats, not those of an earlier mesh.
    stats.pointCount = 99;
    stats.invalidCells = {3};
    try {
        computeMeshQuality(grid, &stats, [] { return true; });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Mesh check canceled.");
    }
    EXPECT_EQ(stats.pointCount, 0);
    EXPECT_TRUE(stats.invalidCells.isEmpty());
    // An empty std::function means that there is nothing to ask. Calling it would throw
    // std::bad_function_call, so it has to be tested first.
    EXPECT_NO_THROW(computeMeshQuality(grid, &stats, std::function<bool()>{}));
}

TEST(MeshQuality, StandardCellsRateAsTheirOwnPolyhedra)
{
    // Each standard cell, slightly distorted, against the polyhedron made of the faces its cell
    // object gives: both must get the same bands and volume.
    for (int type : {VTK_TETRA, VTK_HEXAHEDRON, VTK_WEDGE, VTK_PYRAMID, VTK_PENTAGONAL_PRISM,
                     VTK_HEXAGONAL_PRISM}) {
        SCOPED_TRACE(type);
        vtkNew<vtkGenericCell> cell;
        cell->SetCellType(type);
        const double* pc = cell->GetParametricCoords();
        const int n = cell->GetNumberOfPoints();
        std::vector<P> points;
        std::vector<vtkIdType> ids;
        // VTK lists the wedge's parametric points with its base facing into the cell: mirrored,
        // its faces point outward as a mesh's do.
        const double flip = type == VTK_WEDGE ? -1.0 : 1.0;
        for (int i = 0; i < n; ++i) {
            // Moves each point by a different small amount so that no symmetry hides a mistake.
            // Point 1 of the tetrahedron, (1, 0, 0), becomes (1.03, -0.02, 0.01).
            points.push_back({pc[3 * i] + 0.03 * i, pc[3 * i + 1] * 1.5 - 0.02 * (i % 3),
                              flip * (pc[3 * i + 2] * 0.8 + 0.01 * (i % 2))});
            ids.push_back(i);
        }
        auto standard = gridOf(points);
        addCell(standard, type, ids);
        auto poly = gridOf(points);
        vtkNew<vtkGenericCell> built;
        standard->GetCell(0, built);
        std::vector<std::vector<vtkIdType>> faces;
        for (int f = 0; f < built->GetNumberOfFaces(); ++f) {
            // VTK may reuse one face object for the next call, so the ids are copied out before
            // another face is asked for.
            vtkIdList* faceIds = built->GetFace(f)->GetPointIds();
            faces.emplace_back(faceIds->GetPointer(0),
                               faceIds->GetPointer(0) + faceIds->GetNumberOfIds());
        }
        addPolyhedron(poly, faces);
        MeshInspectionStats a, b;
        const auto da = computeMeshQuality(standard, &a);
        const auto db = computeMeshQuality(poly, &b);
        EXPECT_EQ(da.invalidCellCount, 0);
        EXPECT_EQ(da.cellOrthogonalityBins, db.cellOrthogonalityBins);
        EXPECT_EQ(da.cellSkewnessBins, db.cellSkewnessBins);
        EXPECT_DOUBLE_EQ(da.maxSkewness, db.maxSkewness);
        // Two equally wrong results would still agree with each other, so the sign of the volume
        // is checked on its own.
        EXPECT_GT(a.totalCellVolume, 0.0);
        EXPECT_DOUBLE_EQ(a.totalCellVolume, b.totalCellVolume);
        EXPECT_EQ(a.boundaryFaceCount, b.boundaryFaceCount);
    }
}

TEST(MeshQuality, ExtractsTheCellsOfOneBand)
{
    auto points = boxPoints(-1, 0);
    for (const P& p : boxPoints(0, 1))
        points.push_back(p);
    auto grid = gridOf(points);
    addCell(grid, VTK_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7});
    addCell(grid, VTK_HEXAHEDRON, {8, 9, 10, 11, 12, 13, 14, 16});  // id 16 is outside: band 0
    const auto d = computeMeshQuality(grid);
    auto good = extractQualityBinCells(grid, d, false, 9);
    auto bad = extractQualityBinCells(grid, d, true, 0);
    EXPECT_EQ(good->GetNumberOfCells(), 1);
    EXPECT_EQ(bad->GetNumberOfCells(), 1);
    EXPECT_EQ(extractQualityBinCells(grid, d, false, 5)->GetNumberOfCells(), 0);
    // Bands run from 0 to 9. A band out of range, like a missing grid, gives an empty grid rather
    // than a null pointer, which is why the result can be used directly.
    EXPECT_EQ(extractQualityBinCells(grid, d, false, 10)->GetNumberOfCells(), 0);
    EXPECT_EQ(extractQualityBinCells(nullptr, d, false, 9)->GetNumberOfCells(), 0);
    MeshQualityDistribution other = d;
    // The bands now have one entry for two cells and no longer belong to this grid. Nothing may be
    // extracted, although entry 0 still says band 9.
    other.cellOrthogonalityBins.chop(1);
    EXPECT_EQ(extractQualityBinCells(grid, other, false, 9)->GetNumberOfCells(), 0);
}

// A refined mesh numbers the points it adds after the old ones, so most faces share their
// smallest point id with many others. Every shared face must still be found once: the counts
// and bands equal those of the same grid numbered plainly.
TEST(MeshQuality, FacesCrowdedOnFewPointIdsAreAllMatched)
{
    constexpr int n = 24, m = n + 1;
    const auto build = [&](bool coarseFirst) {
        std::vector<vtkIdType> id(m * m * m);
        vtkIdType next = 0;
        // The plain numbering needs one pass and skips nothing. The other takes the points with
        // even indices first, 13 * 13 * 13 = 2197 of them, and the rest in a second pass, so each
        // point gets one id either way.
        for (int pass = coarseFirst ? 0 : 1; pass < 2; ++pass)
            for (int k = 0; k < m; ++k)
                for (int j = 0; j < m; ++j)
                    for (int i = 0; i < m; ++i) {
                        // Each cell has exactly one corner with three even indices. That corner
                        // has the lowest id in the cell, so the three faces meeting there all have
                        // it as their smallest id, and up to 12 faces of the grid share it.
                        const bool coarse = i % 2 == 0 && j % 2 == 0 && k % 2 == 0;
                        if (coarseFirst && coarse != (pass == 0))
                            continue;
                        id[i + m * (j + m * k)] = next++;
                    }
        std::vector<P> points(id.size());
        // The shift between rows j and j + 1 is 0.03 * (2j + 1), growing from 0.03 at the bottom
        // to 1.41 at the top.
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < m; ++i)  // sheared unevenly, so the bands differ
                    points[id[i + m * (j + m * k)]] = {i + 0.03 * j * j, double(j), double(k)};
        auto grid = gridOf(points);
        const auto at = [&](int i, int j, int k) { return id[i + m * (j + m * k)]; };
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    addCell(grid, VTK_HEXAHEDRON,
                            {at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k), at(i, j + 1, k),
                             at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1),
                             at(i, j + 1, k + 1)});
        return grid;
    };
    MeshInspectionStats plain, crowded;
    const auto a = computeMeshQuality(build(false), &plain);
    const auto b = computeMeshQuality(build(true), &crowded);
    // Each of the three directions has 23 inner layers of 24 * 24 faces, 39744 in all. With the
    // 3456 boundary faces, 2 * 39744 + 3456 equals the 6 * 13824 sides of the cells.
    EXPECT_EQ(crowded.internalFaceCount, quint64(3 * n * n * (n - 1)));
    EXPECT_EQ(crowded.boundaryFaceCount, quint64(6 * n * n));
    EXPECT_EQ(crowded.componentCount, 1u);
    EXPECT_EQ(b.invalidCellCount, 0);
    EXPECT_EQ(a.orthogonalityBins, b.orthogonalityBins);
    EXPECT_EQ(a.skewnessBins, b.skewnessBins);
    // Both grids add their cells in the same order, so the bands can be compared cell by cell
    // although the point ids differ.
    EXPECT_EQ(a.cellOrthogonalityBins, b.cellOrthogonalityBins);
    EXPECT_DOUBLE_EQ(a.maxNonOrthogonality, b.maxNonOrthogonality);
    // Makes sure that the shear had an effect; if every cell were in band 9, the comparisons above
    // would show little.
    EXPECT_NE(a.orthogonalityBins[9], a.cellCount);
}
