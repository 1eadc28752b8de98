// The Delaunay cell store: construction, cells, insertion in unprotected and protected mode, the
// edge search, and the driver's insertion order.

#include "meshing/native/delaunay.h"
#include "meshing/native/insertionorder.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>

namespace vrix::meshing {
namespace {

// n points drawn from `random` uniformly in the normalised box, or in [-half, half] per axis.
std::vector<Point> randomPoints(std::mt19937_64& random, std::size_t n, double half = 0.5)
{
    std::uniform_real_distribution<double> unit(-half, half);
    std::vector<Point> points(n);
    for (Point& p : points)
        p = {unit(random), unit(random), unit(random)};
    return points;
}

// A store of `count` random points with the first half of their insertion order inserted
// unprotected (the store adds its own corner points after the given ones), for the tests that
// go on with the rest under their own conditions.
struct HalfFilledStore {
    HalfFilledStore(std::uint64_t seed, std::size_t count)
        : random(seed), points(randomPoints(random, count)), mesh(points, 2147483647ULL, {}),
          order(insertionOrder(points, std::int32_t(count), {})), half(order.size() / 2)
    {
        for (std::size_t i = 0; i < half; ++i)
            EXPECT_TRUE(mesh.insertPoint(order[i], false)) << i;
    }

    std::mt19937_64 random;
    std::vector<Point> points;
    DelaunayMesh mesh;
    std::vector<std::int32_t> order;
    std::size_t half;
};

// n random points for the numbering checksums, rounded to eighths when onGrid (many cospherical
// points), with room for as many again and a few more.
std::vector<Point> checksumPoints(std::mt19937_64& random, std::int32_t n, bool onGrid)
{
    std::vector<Point> points = randomPoints(random, std::size_t(n));
    for (Point& p : points) {
        if (onGrid)
            p = {std::round(p.x * 8) / 8, std::round(p.y * 8) / 8, std::round(p.z * 8) / 8};
    }
    points.reserve(2 * std::size_t(n) + 8);
    return points;
}

// Every alive cell is positive, adjacency is symmetric across identical faces, and no cell's
// circumsphere holds the opposite vertex of a neighbour strictly inside. Returns the alive count.
std::uint64_t checkDelaunay(DelaunayMesh& mesh)
{
    std::uint64_t alive = 0;
    const std::vector<Point>& p = mesh.points;
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        const auto& cell = mesh.cells[c];
        if (!cell.alive)
            continue;
        ++alive;
        const auto& v = cell.vertices;
        EXPECT_GT(orientSign(p[std::size_t(v[1])], p[std::size_t(v[2])], p[std::size_t(v[3])],
                             p[std::size_t(v[0])]),
                  0)
            << "cell " << c;
        EXPECT_EQ(cell.marks, 0);
        for (int k = 0; k < 4; ++k) {
            const std::int32_t n = cell.neighbours[std::size_t(k)];
            if (n < 0) {
                // Only the faces of the bounding tetrahedron have no neighbour.
                for (std::int32_t w : tetFace(v, k))
                    EXPECT_GE(w, mesh.boundingVertex);
                continue;
            }
            const auto& other = mesh.cells[n];
            EXPECT_TRUE(other.alive);
            int back = 0;
            int backFace = -1;
            for (int j = 0; j < 4; ++j) {
                if (other.neighbours[std::size_t(j)] == c) {
                    ++back;
                    backFace = j;
                }
            }
            EXPECT_EQ(back, 1) << "cell " << c << " face " << k;
            if (back != 1)
                continue;
            EXPECT_EQ(sortedKey(tetFace(v, k)), sortedKey(tetFace(other.vertices, backFace)));
            const std::int32_t opposite = other.vertices[std::size_t(backFace)];
            EXPECT_GE(inSphereSign(p[std::size_t(v[0])], p[std::size_t(v[1])], p[std::size_t(v[2])],
                                   p[std::size_t(v[3])], p[std::size_t(opposite)]),
                      0)
                << "cell " << c << " face " << k;
        }
    }
    EXPECT_EQ(alive, mesh.liveCells);
    return alive;
}

TEST(NativeDelaunay, ConstructionAndCells)
{
    std::vector<Point> points = {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}};
    DelaunayMesh mesh(points, 100, {});
    ASSERT_EQ(points.size(), 7u);
    EXPECT_EQ(mesh.boundingVertex, 3);
    EXPECT_EQ(mesh.liveCells, 1u);
    ASSERT_EQ(mesh.cells.size(), 1u);
    EXPECT_EQ(mesh.cells[0].vertices, (std::array<std::int32_t, 4>{3, 5, 4, 6}));
    EXPECT_EQ(mesh.cells[0].neighbours, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(mesh.vertexCell, (std::vector<std::int32_t>{-1, -1, -1, 0, 0, 0, 0}));
    EXPECT_TRUE(mesh.touchesBoundingVertex(0));

    points.push_back({0, 0, 0.1});
    // A negatively oriented quadruple is stored with its second and third vertex swapped.
    const std::int32_t c = mesh.addCell(0, 2, 1, 7);
    EXPECT_EQ(mesh.cells[c].vertices, (std::array<std::int32_t, 4>{0, 1, 2, 7}));
    EXPECT_EQ(mesh.liveCells, 2u);
    EXPECT_EQ(mesh.vertexCell.size(), points.size());
    EXPECT_EQ(mesh.vertexCell[7], c);
    points.push_back({0.2, 0.2, 0});
    try {
        mesh.addCell(0, 1, 2, 8);
        ADD_FAILURE() << "a flat cell was stored";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A degenerate Delaunay cavity could not be retriangulated.");
    }
}

// The store grows block by block in place: cells keep their addresses and values across block
// boundaries, and a moved store takes them along.
TEST(NativeDelaunay, CellStoreGrowsInPlace)
{
    using Store = DelaunayMesh::CellStore;
    Store store;
    const std::int32_t n = std::int32_t(2 * Store::kBlockCells + 5);
    for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(store.append(), i);
        store[i].vertices = {i, i + 1, i + 2, i + 3};
        store[i].neighbours[0] = -i;
    }
    const DelaunayMesh::Cell* const first = &store[0];
    EXPECT_EQ(store.capacityBytes(), 3 * Store::kBlockBytes);
    Store built(std::move(store));
    Store moved;
    moved.append();
    moved = std::move(built);
    EXPECT_EQ(moved.size(), std::size_t(n));
    EXPECT_EQ(built.size(), 0u);
    EXPECT_EQ(&moved[0], first);
    for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(moved[i].vertices[3], i + 3) << i;
        ASSERT_EQ(moved[i].neighbours[0], -i) << i;
    }
}

TEST(NativeDelaunay, CellBudgetIsEnforced)
{
    std::vector<Point> points = {{0, 0, 0}};
    DelaunayMesh mesh(points, 3, {});
    try {
        mesh.insertPoint(0, false);
        ADD_FAILURE() << "budget not enforced";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Native working cell budget exceeded.");
    }
    // The cell that went over the budget is stored and counted, and no cell after it.
    std::uint64_t alive = 0;
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c)
        alive += mesh.cells[c].alive;
    EXPECT_EQ(alive, 4u);
    EXPECT_EQ(mesh.liveCells, 4u);
}

TEST(NativeDelaunay, RandomPointsAndAGridStayDelaunay)
{
    std::mt19937_64 random(17);
    std::vector<Point> points = randomPoints(random, 100000);
    const std::int32_t n = std::int32_t(points.size());
    int polls = 0;
    DelaunayMesh mesh(points, 2147483647ULL, [&polls] { ++polls; });
    for (std::int32_t i : insertionOrder(points, n, {}))
        ASSERT_TRUE(mesh.insertPoint(i, false));
    EXPECT_GE(polls, n);  // at least once per insertion
    const std::uint64_t cells = checkDelaunay(mesh);
    EXPECT_GT(cells, std::uint64_t(6 * n));
    for (std::int32_t i = 0; i < n; i += 997)
        EXPECT_GE(mesh.vertexCell[std::size_t(i)], 0);

    // A 20 x 20 x 20 grid: every point cospherical with many others.
    std::vector<Point> grid;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 20; ++k)
                grid.push_back({i / 19.0 - 0.5, j / 19.0 - 0.5, k / 19.0 - 0.5});
    const std::int32_t m = std::int32_t(grid.size());
    DelaunayMesh gridMesh(grid, 2147483647ULL, {});
    for (std::int32_t i : insertionOrder(grid, m, {}))
        ASSERT_TRUE(gridMesh.insertPoint(i, false));
    checkDelaunay(gridMesh);
    // The grid's cells inside its box fill it exactly.
    double volume = 0.0;
    for (std::int32_t c = 0; c < std::int32_t(gridMesh.cells.size()); ++c) {
        if (gridMesh.cells[c].alive && !gridMesh.touchesBoundingVertex(c))
            volume += orient3d(gridMesh.cells[c].vertices, grid);
    }
    EXPECT_NEAR(volume, 1.0, 1e-12);
}

TEST(NativeDelaunay, PointsOnFacesAndEdges)
{
    // The corners of a cube, then points on one of its faces, on an edge and at its centre.
    std::vector<Point> points;
    for (int b = 0; b < 8; ++b)
        points.push_back(
            {0.25 * ((b & 1) ? 1 : -1), 0.25 * ((b & 2) ? 1 : -1), 0.25 * ((b & 4) ? 1 : -1)});
    points.push_back({0, 0, 0.25});
    points.push_back({0.25, 0.25, 0});
    points.push_back({0, 0, 0});
    DelaunayMesh mesh(points, 1000, {});
    for (std::int32_t i = 0; i < 11; ++i)
        ASSERT_TRUE(mesh.insertPoint(i, false));
    checkDelaunay(mesh);
    EXPECT_TRUE(mesh.hasEdge(10, 0));
    EXPECT_TRUE(mesh.hasEdge(0, 10));
    EXPECT_FALSE(mesh.hasEdge(0, 7));  // the opposite corners: the centre lies between
    EXPECT_FALSE(mesh.hasEdge(-1, 0));
    EXPECT_FALSE(mesh.hasEdge(1000, 0));
    checkDelaunay(mesh);  // the searches, found or not, leave no cell marked
    std::map<std::pair<std::int32_t, std::int32_t>, bool> memo;
    EXPECT_TRUE(mesh.cachedHasEdge(memo, {0, 10}));
    EXPECT_EQ(memo.size(), 1u);
    memo[{0, 7}] = true;  // a stored answer is returned without a search
    EXPECT_TRUE(mesh.cachedHasEdge(memo, {0, 7}));
}

// Everything of the store.
std::vector<unsigned char> snapshot(DelaunayMesh& mesh)
{
    std::vector<unsigned char> bytes;
    auto put = [&bytes](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        const DelaunayMesh::Cell& cell = mesh.cells[c];
        put(cell.vertices.data(), sizeof cell.vertices);
        put(cell.neighbours.data(), sizeof cell.neighbours);
        put(&cell.alive, 1);
        put(&cell.marks, 1);
        const std::int32_t domain = mesh.domainClass(c);
        put(&domain, sizeof domain);
        put(&cell.protectedFaces, 1);
        const std::uint8_t refinementMark = cell.refinementMark;
        put(&refinementMark, 1);
        const double spacing = mesh.cachedSpacing(c);
        put(&spacing, sizeof spacing);
    }
    put(mesh.freeCells.data(), mesh.freeCells.size() * 4);
    put(mesh.vertexCell.data(), mesh.vertexCell.size() * 4);
    put(&mesh.startCell, 4);
    put(&mesh.liveCells, 8);
    put(mesh.points.data(), mesh.points.size() * sizeof(Point));
    return bytes;
}

// FNV-1a over every slot's vertices, neighbours and flags, the free list, the live count and
// the walk's start: what later stages see of the store's numbering.
std::uint64_t slotChecksum(DelaunayMesh& mesh)
{
    std::uint64_t h = 1469598103934665603ULL;
    auto add = [&h](const void* data, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) {
            h ^= static_cast<const unsigned char*>(data)[i];
            h *= 1099511628211ULL;
        }
    };
    for (std::int32_t j = 0; j < std::int32_t(mesh.cells.size()); ++j) {
        const auto& cell = mesh.cells[j];
        add(cell.vertices.data(), sizeof cell.vertices);
        add(cell.neighbours.data(), sizeof cell.neighbours);
        add(&cell.alive, 1);
        add(&cell.protectedFaces, 1);
    }
    add(mesh.freeCells.data(), mesh.freeCells.size() * sizeof(std::int32_t));
    add(&mesh.liveCells, sizeof mesh.liveCells);
    add(&mesh.startCell, sizeof mesh.startCell);
    return h;
}

TEST(NativeDelaunay, ProtectedFacesHoldAndRefusalsChangeNothing)
{
    // A tetrahedron whose four faces are protected, then points inside it and beyond a face.
    std::vector<Point> points = {{0, 0, 0}, {0.3, 0, 0}, {0, 0.3, 0}, {0, 0, 0.3}};
    DelaunayMesh mesh(points, 1000, {});
    for (std::int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(mesh.insertPoint(i, false));
    std::map<FaceKey, std::int32_t> faces = {{sortedKey(0, 1, 2), 0},
                                             {sortedKey(0, 1, 3), 0},
                                             {sortedKey(0, 2, 3), 0},
                                             {sortedKey(1, 2, 3), 0}};
    mesh.markProtectedCells(faces);
    int protectedFaces = 0;
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        if (mesh.cells[c].alive)
            protectedFaces += __builtin_popcount(mesh.cells[c].protectedFaces);
    }
    EXPECT_EQ(protectedFaces, 8);  // each face seen from both of its cells

    // On face (0, 1, 2): whichever side holds it, that face would be a flat cavity face.
    points.push_back({0.1, 0.1, 0.0});
    const std::int32_t onFace = std::int32_t(points.size()) - 1;
    const auto before = snapshot(mesh);
    EXPECT_FALSE(mesh.insertPoint(onFace, true));
    EXPECT_EQ(snapshot(mesh), before);

    // Inside the tetrahedron: inserted without touching the protected faces.
    points.push_back({0.05, 0.05, 0.05});
    EXPECT_TRUE(mesh.insertPoint(onFace + 1, true));
    checkDelaunay(mesh);
    std::set<FaceKey> stillProtected;
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        const auto& cell = mesh.cells[c];
        for (int k = 0; k < 4 && cell.alive; ++k) {
            if ((cell.protectedFaces >> k) & 1u)
                stillProtected.insert(sortedKey(tetFace(cell.vertices, k)));
        }
    }
    EXPECT_EQ(stillProtected.size(), 4u);

    // Unprotected insertion ignores the flags.
    EXPECT_TRUE(mesh.insertPoint(onFace, false));
    checkDelaunay(mesh);

    mesh.markProtectedCells(std::map<FaceKey, std::int32_t>{});
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c)
        EXPECT_EQ(mesh.cells[c].protectedFaces, 0);
}

// With no face protected, a protected insertion that is accepted must build the very store an
// unprotected one builds: same slots, vertex order and neighbours. The points of a grid, inserted
// first, are cospherical with many others; a point a protected insertion refuses goes into both
// stores unprotected.
TEST(NativeDelaunay, AcceptedProtectedInsertionBuildsTheUnprotectedStore)
{
    std::mt19937_64 random(29);
    std::vector<Point> points;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                points.push_back({i / 5.0 - 0.5, j / 5.0 - 0.5, k / 5.0 - 0.5});
    for (const Point& p : randomPoints(random, 3000))
        points.push_back(p);
    std::vector<Point> copy = points;
    DelaunayMesh plain(points, 1000000, {});
    DelaunayMesh guarded(copy, 1000000, {});
    for (std::int32_t i = 0; i < std::int32_t(points.size()) - 4; ++i) {
        ASSERT_TRUE(plain.insertPoint(i, false));
        if (!guarded.insertPoint(i, true)) {
            ASSERT_TRUE(guarded.insertPoint(i, false));
        }
        if (i % 500 == 0) {
            ASSERT_EQ(snapshot(guarded), snapshot(plain)) << "after point " << i;
        }
    }
    EXPECT_EQ(snapshot(guarded), snapshot(plain));
    checkDelaunay(guarded);
}

// Points moved after meshing leave a store that is no longer Delaunay: later insertions meet
// cavity boundaries that are not one consistently oriented surface and neighbours out of use.
// Cells must still be stored and numbered exactly as inserting and pairing them one by one did
// (later stages iterate by slot); the checksums over every slot were taken from that insertion.
TEST(NativeDelaunay, InsertingIntoAStoreOffDelaunayKeepsItsNumbering)
{
    const struct {
        std::uint64_t seed;
        bool onGrid;  // coordinates rounded to eighths: many cospherical points
        double shift;
        std::uint64_t checksum;
    } cases[] = {{1007, true, 0.16, 0xadb437ea7dbbad12ULL},
                 {1214, true, 0.12, 0x4ca34337674ea382ULL},
                 {1402, false, 0.12, 0xdf5b55221bc0f530ULL}};
    for (const auto& c : cases) {
        std::mt19937_64 random(c.seed);
        std::uniform_real_distribution<double> unit(-0.5, 0.5);
        const std::int32_t n = 300;
        std::vector<Point> points = checksumPoints(random, n, c.onGrid);
        DelaunayMesh mesh(points, 2147483647ULL, {});
        for (std::int32_t i : insertionOrder(points, n, {}))
            mesh.insertPoint(i, false);
        for (std::int32_t i = 0; i < n; ++i) {
            if (random() % 2) {
                points[std::size_t(i)].x += c.shift * unit(random);
                points[std::size_t(i)].y += c.shift * unit(random);
                points[std::size_t(i)].z += c.shift * unit(random);
            }
        }
        for (std::int32_t i = 0; i < n; ++i) {
            points.push_back({unit(random) * 0.9, unit(random) * 0.9, unit(random) * 0.9});
            mesh.insertPoint(std::int32_t(points.size()) - 1, false);
        }
        EXPECT_EQ(slotChecksum(mesh), c.checksum) << "seed " << c.seed;
    }
}

// A protected insertion grows its cavity only across unprotected faces, so the cavity and the
// order in which its cells take the new cells' slots depend on which faces block it. The
// checksums over every slot, with the insertions accepted, were taken from inserting and
// pairing cell by cell in the order of a depth-first search from the located cell.
TEST(NativeDelaunay, ProtectedInsertionKeepsItsNumbering)
{
    const struct {
        std::uint64_t seed;
        bool onGrid;  // coordinates rounded to eighths: many cospherical points
        std::uint64_t checksum;
        int accepted;
    } cases[] = {{2201, true, 0xa1accb60f9b8baefULL, 33},
                 {2417, false, 0x3321c772c12c2377ULL, 103}};
    for (const auto& c : cases) {
        std::mt19937_64 random(c.seed);
        const std::int32_t n = 300;
        std::vector<Point> points = checksumPoints(random, n, c.onGrid);
        DelaunayMesh mesh(points, 2147483647ULL, {});
        mesh.insertInOrder(insertionOrder(points, n, {}));
        // About one face in three protected.
        std::set<FaceKey> faces;
        for (std::int32_t j = 0; j < std::int32_t(mesh.cells.size()); ++j) {
            for (int k = 0; k < 4 && mesh.cells[j].alive; ++k) {
                if (random() % 3 == 0)
                    faces.insert(sortedKey(tetFace(mesh.cells[j].vertices, k)));
            }
        }
        mesh.markProtectedCells(faces);
        int accepted = 0;
        for (const Point& p : randomPoints(random, std::size_t(n), 0.45)) {
            points.push_back(c.onGrid ? Point{std::round(p.x * 16) / 16, std::round(p.y * 16) / 16,
                                              std::round(p.z * 16) / 16}
                                      : p);
            if (mesh.insertPoint(std::int32_t(points.size()) - 1, true))
                ++accepted;
            else
                points.pop_back();
        }
        EXPECT_EQ(accepted, c.accepted) << "seed " << c.seed;
        EXPECT_EQ(slotChecksum(mesh), c.checksum) << "seed " << c.seed;
        // No search leaves a mark behind.
        for (std::int32_t j = 0; j < std::int32_t(mesh.cells.size()); ++j)
            ASSERT_EQ(mesh.cells[j].marks, 0) << "seed " << c.seed << " slot " << j;
    }
}

// Every slot, the free list, the vertex slots and the walk's start of two stores agree.
void expectSameStore(DelaunayMesh& a, DelaunayMesh& b, const char* what)
{
    ASSERT_EQ(a.cells.size(), b.cells.size()) << what;
    for (std::int32_t j = 0; j < std::int32_t(a.cells.size()); ++j) {
        const auto& x = a.cells[j];
        const auto& y = b.cells[j];
        ASSERT_TRUE(x.vertices == y.vertices && x.neighbours == y.neighbours &&
                    x.alive == y.alive && x.marks == y.marks &&
                    x.protectedFaces == y.protectedFaces)
            << what << ": slot " << j;
    }
    EXPECT_EQ(a.freeCells, b.freeCells) << what;
    EXPECT_EQ(a.vertexCell, b.vertexCell) << what;
    EXPECT_EQ(a.liveCells, b.liveCells) << what;
    EXPECT_EQ(a.startCell, b.startCell) << what;
}

// Inserting a whole order at once works under its own numbering of the points; the store must
// come out as inserting them one by one leaves it, also when the mesh already holds points, when
// the order is not a set of distinct points, and when an insertion throws part way.
TEST(NativeDelaunay, InsertingInOrderGivesTheStoreOfOneByOne)
{
    std::mt19937_64 random(41);
    const std::vector<Point> scattered = randomPoints(random, 6000);
    std::vector<Point> grid;  // cospherical and coplanar everywhere
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            for (int k = 0; k < 12; ++k)
                grid.push_back({i / 11.0 - 0.5, j / 11.0 - 0.5, k / 11.0 - 0.5});
    // Points at the coordinates of earlier ones: each lies on every sphere around its twin.
    std::vector<Point> twins = scattered;
    for (std::size_t i = 0; i < 40; ++i)
        twins.push_back(scattered[97 * i]);
    // Coordinates far below the others': on a grid through zero, some zeros made 1e-80 (of
    // either sign) leave spheres that only those coordinates decide.
    std::vector<Point> tiny;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            for (int k = 0; k < 11; ++k) {
                const double y = (j - 5) / 10.0, z = (k - 5) / 10.0;
                tiny.push_back({i == 5 ? ((j + k) % 3 - 1) * 1e-80 : (i - 5) / 10.0, y, z});
            }
    // A cluster at 1e-80 among points of order one: the exact signs within it underflow, and
    // inserting one by one stops at a cavity it cannot retriangulate.
    std::vector<Point> cluster(scattered.begin(), scattered.begin() + 2000);
    std::uniform_real_distribution<double> jitter(0.0, 1e-5);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                cluster.push_back({(i + jitter(random)) * 1e-80, (j + jitter(random)) * 1e-80,
                                   k * 1e-80});
    struct Case {
        const char* what;
        const std::vector<Point>* points;
        std::int32_t before;     // inserted one by one first, in index order
        bool repeat;             // the order names one point twice
        int cancelAfter;         // polls before the cancel throws; 0 never
        std::uint64_t budget;
        bool stops;              // inserting one by one throws
    };
    const Case cases[] = {
        {"random", &scattered, 0, false, 0, 2147483647ULL, false},
        {"grid", &grid, 0, false, 0, 2147483647ULL, false},
        {"grid after 300 points", &grid, 300, false, 0, 2147483647ULL, false},
        {"points at the same place", &twins, 0, false, 0, 2147483647ULL, false},
        {"coordinates of 1e-80", &tiny, 0, false, 0, 2147483647ULL, false},
        {"a cluster at 1e-80", &cluster, 0, false, 0, 2147483647ULL, true},
        {"a point twice", &scattered, 0, true, 0, 2147483647ULL, false},
        {"cancelled", &scattered, 0, false, 2500, 2147483647ULL, true},
        {"over budget", &grid, 0, false, 0, 5000, true},
    };
    for (const Case& c : cases) {
        std::vector<Point> one = *c.points;
        std::vector<Point> all = *c.points;
        const std::int32_t n = std::int32_t(one.size());
        int pollsOne = 0, pollsAll = 0;
        auto canceller = [&c](int& polls) {
            return [&c, &polls] {
                if (++polls == c.cancelAfter)
                    throw std::runtime_error("cancelled");
            };
        };
        DelaunayMesh byOne(one, c.budget, canceller(pollsOne));
        DelaunayMesh byOrder(all, c.budget, canceller(pollsAll));
        std::vector<std::int32_t> order;
        for (std::int32_t i : insertionOrder(one, n, {})) {
            if (i >= c.before)
                order.push_back(i);
        }
        if (c.repeat)
            order.push_back(order[order.size() / 2]);
        std::string errorOne, errorAll;
        std::vector<std::size_t> progress;
        try {
            for (std::int32_t i = 0; i < c.before; ++i)
                byOne.insertPoint(i, false);
            for (std::int32_t i : order)
                byOne.insertPoint(i, false);
        } catch (const std::exception& e) {
            errorOne = e.what();
        }
        try {
            for (std::int32_t i = 0; i < c.before; ++i)
                byOrder.insertPoint(i, false);
            byOrder.insertInOrder(order, [&progress](std::size_t k) { progress.push_back(k); });
        } catch (const std::exception& e) {
            errorAll = e.what();
        }
        EXPECT_EQ(errorOne, errorAll) << c.what;
        EXPECT_EQ(errorAll.empty(), !c.stops) << c.what << errorAll;
        EXPECT_EQ(pollsOne, pollsAll) << c.what;
        expectSameStore(byOne, byOrder, c.what);
        EXPECT_EQ(std::memcmp(one.data(), all.data(), one.size() * sizeof(Point)), 0) << c.what;
        if (errorAll.empty()) {
            ASSERT_EQ(progress.size(), (order.size() + 127) / 128) << c.what;
            for (std::size_t k = 0; k < progress.size(); ++k)
                EXPECT_EQ(progress[k], 128 * k) << c.what;
        }
    }
}

TEST(NativeDelaunay, TheLogOfMadeCellsHoldsTheCellsMadeWhileItWasSet)
{
    // Half the points before the log is set, a quarter while it is (by both kinds of insertion),
    // a quarter after: when it is stopped, the alive cells among the slots logged are exactly
    // the alive cells over a point inserted while it was set.
    HalfFilledStore store(29, 4000);
    DelaunayMesh& mesh = store.mesh;
    const std::vector<std::int32_t>& order = store.order;
    const std::size_t half = store.half, threeQuarters = 3 * order.size() / 4;
    std::vector<std::int32_t> log;
    std::set<std::int32_t> inserted;
    mesh.logCreatedCells(&log);
    for (std::size_t i = half; i < threeQuarters; ++i) {
        if (mesh.insertPoint(order[i], i % 2 == 0))
            inserted.insert(order[i]);
    }
    mesh.logCreatedCells(nullptr);
    ASSERT_GT(inserted.size(), order.size() / 5);
    std::set<std::int32_t> fromLog;
    for (const std::int32_t c : log) {
        if (mesh.cells[c].alive)
            fromLog.insert(c);
    }
    std::set<std::int32_t> expected;
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        const auto& v = mesh.cells[c].vertices;
        if (mesh.cells[c].alive &&
            std::any_of(v.begin(), v.end(), [&](std::int32_t x) { return inserted.count(x); }))
            expected.insert(c);
    }
    EXPECT_EQ(fromLog, expected);
    // Nothing is logged once the log is stopped; a cell stored directly is logged too.
    const std::size_t whileSet = log.size();
    for (std::size_t i = threeQuarters; i < order.size(); ++i)
        ASSERT_TRUE(mesh.insertPoint(order[i], false));
    EXPECT_EQ(log.size(), whileSet);
    mesh.logCreatedCells(&log);
    const std::int32_t added = mesh.addCell(0, 1, 2, 3);
    mesh.logCreatedCells(nullptr);
    ASSERT_EQ(log.size(), whileSet + 1);
    EXPECT_EQ(log.back(), added);
}

// The later stages' values (class, cached spacing, refinement mark) stay with a cell until its
// slot takes a new cell, by either kind of insertion or directly, and read 0 there; a cell out of
// use keeps them, and setting them on one cell leaves every other cell's alone.
TEST(NativeDelaunay, LaterStageValuesLastUntilTheSlotIsReused)
{
    HalfFilledStore store(41, 600);
    DelaunayMesh& mesh = store.mesh;
    const std::vector<std::int32_t>& order = store.order;
    const std::size_t half = store.half;
    struct Values {
        std::int32_t domain;
        double spacing;
        int mark;
        std::array<std::int32_t, 4> vertices;
    };
    std::vector<Values> set(mesh.cells.size());
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        Values& v = set[std::size_t(c)];
        v = {c % 3 - 1, c % 5 == 0 ? 0.0 : 0.001 * c, c % 2, mesh.cells[c].vertices};
        mesh.setDomainClass(c, v.domain);
        if (c % 7 != 0)
            mesh.setCachedSpacing(c, v.spacing);
        else
            v.spacing = 0.0;
        mesh.cells[c].refinementMark = std::uint8_t(v.mark);
    }
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        ASSERT_EQ(mesh.domainClass(c), set[std::size_t(c)].domain) << c;
        ASSERT_EQ(mesh.cachedSpacing(c), set[std::size_t(c)].spacing) << c;
    }
    std::vector<std::int32_t> log;
    mesh.logCreatedCells(&log);
    for (std::size_t i = half; i < order.size(); ++i)
        mesh.insertPoint(order[i], i % 2 == 0);
    log.push_back(mesh.addCell(order[0], order[1], order[2], order[3]));
    mesh.logCreatedCells(nullptr);
    const std::set<std::int32_t> reused(log.begin(), log.end());
    for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c) {
        const bool fresh = reused.count(c) != 0 || std::size_t(c) >= set.size();
        const Values v = fresh ? Values{0, 0.0, 0, {}} : set[std::size_t(c)];
        if (!fresh) {
            ASSERT_EQ(mesh.cells[c].vertices, v.vertices) << c;
        }
        EXPECT_EQ(mesh.domainClass(c), v.domain) << c;
        EXPECT_EQ(mesh.cachedSpacing(c), v.spacing) << c;
        EXPECT_EQ(int(mesh.cells[c].refinementMark), v.mark) << c;
    }
    // Any sign is kept as its sign; a slot beyond the store reads 0.
    mesh.setDomainClass(0, 7);
    EXPECT_EQ(mesh.domainClass(0), 1);
    mesh.setDomainClass(0, -7);
    EXPECT_EQ(mesh.domainClass(0), -1);
    const std::int32_t beyond = std::int32_t(mesh.cells.size());
    EXPECT_EQ(mesh.domainClass(beyond), 0);
    EXPECT_EQ(mesh.cachedSpacing(beyond), 0.0);
}

// A cancel part way through a large cavity's search leaves no cell marked visited, so that a
// later search is not misled; the points on a sphere make every inner cell join the centre's.
TEST(NativeDelaunay, ACancelInTheSearchLeavesNoVisitMarks)
{
    std::mt19937_64 random(5);
    std::vector<Point> points;
    for (const Point& d : randomPoints(random, 400)) {
        const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        points.push_back({0.4 * d.x / l, 0.4 * d.y / l, 0.4 * d.z / l});
    }
    points.push_back({0, 0, 0});
    // Protected and unprotected insertions search their cavities each in their own way.
    for (const bool protect : {false, true}) {
        std::vector<Point> copy = points;
        bool armed = false;
        int polls = 0;
        DelaunayMesh mesh(copy, 1000000, [&] {
            // The insertion's own poll comes first, the search's after 128 cavity cells.
            if (armed && ++polls == 2)
                throw std::runtime_error("cancelled");
        });
        for (std::int32_t i = 0; i < 400; ++i)
            ASSERT_TRUE(mesh.insertPoint(i, false));
        armed = true;
        EXPECT_THROW(mesh.insertPoint(400, protect), std::runtime_error) << protect;
        EXPECT_EQ(polls, 2) << protect;
        for (std::int32_t c = 0; c < std::int32_t(mesh.cells.size()); ++c)
            ASSERT_EQ(mesh.cells[c].marks & DelaunayMesh::Cell::kVisited, 0)
                << protect << " " << c;
    }
}

// A cell whose neighbours no longer point back to it: an insertion whose cavity holds it and
// leaves one of them outside reports the broken address before it changes anything, and leaves
// no visit marks. Cells are tried until three insertions have met the break.
TEST(NativeDelaunay, ABrokenNeighbourAddressIsReportedBeforeAnyChange)
{
    std::mt19937_64 random(7);
    std::vector<Point> points = randomPoints(random, 60);
    points.push_back({0, 0, 0});  // the point inserted, moved into the chosen cell
    int reported = 0;
    for (std::int32_t target = 0; target < 600 && reported < 3; ++target) {
        std::vector<Point> work = points;
        DelaunayMesh mesh(work, 1000000, {});
        for (std::int32_t i = 0; i < 60; ++i)
            ASSERT_TRUE(mesh.insertPoint(i, false));
        if (std::size_t(target) >= mesh.cells.size() || !mesh.cells[target].alive ||
            mesh.touchesBoundingVertex(target))
            continue;
        Point centre{0, 0, 0};
        for (std::int32_t v : mesh.cells[target].vertices) {
            centre.x += 0.25 * work[std::size_t(v)].x;
            centre.y += 0.25 * work[std::size_t(v)].y;
            centre.z += 0.25 * work[std::size_t(v)].z;
        }
        work[60] = centre;
        // The neighbours point to a cell on the bounding hull instead, far from the point.
        std::int32_t far = 0;
        while (!mesh.cells[far].alive || !mesh.touchesBoundingVertex(far) || far == target ||
               std::count(mesh.cells[target].neighbours.begin(),
                          mesh.cells[target].neighbours.end(), far) != 0)
            ++far;
        for (std::int32_t n : mesh.cells[target].neighbours) {
            for (std::int32_t& back : mesh.cells[n].neighbours) {
                if (back == target)
                    back = far;
            }
        }
        std::vector<DelaunayMesh::Cell> before(mesh.cells.data(),
                                               mesh.cells.data() + mesh.cells.size());
        const std::vector<std::int32_t> freeBefore = mesh.freeCells;
        const std::uint64_t liveBefore = mesh.liveCells;
        try {
            mesh.insertPoint(60, false);
            continue;  // every neighbour joined the cavity
        } catch (const std::runtime_error& error) {
            // A cavity that takes in the neighbours meets other faults of the store instead.
            if (std::strcmp(error.what(), "Broken Delaunay neighbour addressing.") != 0)
                continue;
        }
        ++reported;
        ASSERT_EQ(mesh.cells.size(), before.size());
        for (std::int32_t c = 0; c < std::int32_t(before.size()); ++c) {
            const DelaunayMesh::Cell& cell = mesh.cells[c];
            const DelaunayMesh::Cell& old = before[std::size_t(c)];
            EXPECT_EQ(cell.vertices, old.vertices) << c;
            EXPECT_EQ(cell.neighbours, old.neighbours) << c;
            EXPECT_EQ(cell.alive, old.alive) << c;
            EXPECT_EQ(cell.marks & DelaunayMesh::Cell::kVisited, 0) << c;
        }
        EXPECT_EQ(mesh.freeCells, freeBefore);
        EXPECT_EQ(mesh.liveCells, liveBefore);
    }
    EXPECT_EQ(reported, 3);
}

TEST(NativeDelaunay, InsertionOrder)
{
    // Up to 4096 points: the seeded shuffle alone, the same on every run.
    std::vector<Point> few(4096);
    const auto a = insertionOrder(few, 4096, {});
    EXPECT_EQ(a, insertionOrder(few, 4096, {}));
    std::vector<std::int32_t> shuffled(4096);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::mt19937 generator(3325);
    std::shuffle(shuffled.begin(), shuffled.end(), generator);
    EXPECT_EQ(a, shuffled);

    // Beyond: a permutation whose doubling batches are each sorted by Morton key.
    std::mt19937_64 random(5);
    const std::vector<Point> points = randomPoints(random, 10000, 0.6);
    int polls = 0;
    const auto order = insertionOrder(points, 10000, [&polls] { ++polls; });
    EXPECT_EQ(polls, 8);  // 64, 128, ..., 4096, then the rest
    std::vector<std::int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (std::int32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(sorted[std::size_t(i)], i);
    std::size_t start = 0;
    for (std::size_t batch = 64; start < order.size(); batch *= 2) {
        const std::size_t end = std::min(start + batch, order.size());
        for (std::size_t i = start + 1; i < end; ++i)
            ASSERT_LE(mortonKey(points[std::size_t(order[i - 1])]),
                      mortonKey(points[std::size_t(order[i])]));
        start = end;
    }

    // The order within a batch is the one std::sort gives it, also among equal keys (the mesh
    // depends on it): points on a coarse grid share keys, random ones do not.
    auto sortedBatches = [](const std::vector<Point>& p) {
        std::vector<std::int32_t> shuffled(p.size());
        std::iota(shuffled.begin(), shuffled.end(), 0);
        std::mt19937 generator(3325);
        std::shuffle(shuffled.begin(), shuffled.end(), generator);
        std::vector<std::pair<std::uint64_t, std::int32_t>> keyed;
        for (std::int32_t i : shuffled)
            keyed.push_back({mortonKey(p[std::size_t(i)]), i});
        for (std::size_t start = 0, batch = 64; start < keyed.size(); batch *= 2) {
            const std::size_t end = std::min(start + batch, keyed.size());
            std::sort(keyed.begin() + std::ptrdiff_t(start), keyed.begin() + std::ptrdiff_t(end),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            start = end;
        }
        std::vector<std::int32_t> out;
        for (const auto& k : keyed)
            out.push_back(k.second);
        return out;
    };
    std::vector<Point> gridded = randomPoints(random, 20000);
    for (Point& p : gridded)
        p = {std::round(p.x * 8) / 8, std::round(p.y * 8) / 8, std::round(p.z * 8) / 8};
    EXPECT_EQ(insertionOrder(gridded, 20000, {}), sortedBatches(gridded));
    const std::vector<Point> scattered = randomPoints(random, 20000);
    EXPECT_EQ(insertionOrder(scattered, 20000, {}), sortedBatches(scattered));

    EXPECT_EQ(mortonKey({-0.5, -0.5, -0.5}), 0u);
    EXPECT_EQ(mortonKey({-0.9, -0.5, -0.5}), 0u);  // clamped
    EXPECT_EQ(mortonKey({0.5, 0.5, 0.5}), (std::uint64_t(1) << 63) - 1);
    // Bit i of the x coordinate lands on bit 3i.
    EXPECT_EQ(mortonKey({-0.5 + 1.0 / 2097151.0 * 1.5, -0.5, -0.5}), 1u);
}

}  // namespace
}  // namespace vrix::meshing
