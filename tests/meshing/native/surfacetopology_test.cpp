// Adjacency helpers of the working surface and the smooth-region labels.

#include "fixtures.h"

#include "meshing/native/surfacetopology.h"
#include "meshing/native/vertexedges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vrix::meshing {
namespace {

TEST(NativeSurfaceTopology, RegionsCountDownAndCadFacesKeepTheirIndex)
{
    // Every face of the box is a region of its own (bent by 90 degrees); the first face is a CAD
    // face and uses up -2.
    Surface box = test::cubeSurface(2);
    for (std::size_t t = 0; t < 8; ++t)
        box.triangles[t].face = 0;
    int polls = 0;
    labelSmoothRegions(box.triangles, box.points, 30.0, [&polls] { ++polls; });
    EXPECT_EQ(polls, 6);
    for (std::size_t t = 0; t < box.triangles.size(); ++t)
        EXPECT_EQ(box.triangles[t].face, t < 8 ? 0 : -2 - std::int32_t(t / 8)) << t;

    // Two patches on one flat face split it; so does a bend beyond the feature angle.
    auto hinge = [](double degrees, std::int32_t secondPatch) {
        const double a = degrees * std::acos(-1.0) / 180.0;
        std::vector<Point> points{
            {0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, std::cos(a), std::sin(a)}};
        std::vector<Triangle> triangles{{{0, 2, 1}, 0, -1}, {{0, 1, 3}, secondPatch, -1}};
        labelSmoothRegions(triangles, points, 30.0, {});
        return std::pair{triangles[0].face, triangles[1].face};
    };
    EXPECT_EQ(hinge(29.0, 0), std::pair(-2, -2));
    EXPECT_EQ(hinge(31.0, 0), std::pair(-2, -3));
    EXPECT_EQ(hinge(0.0, 1), std::pair(-2, -3));
}

TEST(NativeSurfaceTopology, NeighboursAndShape)
{
    const Surface box = test::cubeSurface(1);
    const VertexIncidence incidence = vertexIncidence(box.triangles, box.points.size());
    ASSERT_EQ(incidence.size(), 8u);
    // The corners along the edges from the origin are its neighbours; the far corner shares no
    // face with it.
    const std::int32_t origin = test::indexOf(box.points, {0, 0, 0});
    const std::set<std::int32_t> around = vertexNeighbours(incidence, box.triangles, origin);
    EXPECT_FALSE(around.count(origin));
    EXPECT_FALSE(around.count(test::indexOf(box.points, {1, 1, 1})));
    for (const Point p : {Point{1, 0, 0}, Point{0, 1, 0}, Point{0, 0, 1}})
        EXPECT_TRUE(around.count(test::indexOf(box.points, p)));
    std::size_t uses = 0;
    for (const auto& triangles : incidence)
        uses += triangles.size();
    EXPECT_EQ(uses, 36u);

    EXPECT_NEAR(shapeMeasure({0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(0.75), 0}), 0.288675, 1e-6);
    EXPECT_EQ(shapeMeasure({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0.0);
    EXPECT_EQ(triangleEdgeKeys(Triangle{{5, 2, 9}, 0, -1}),
              (std::array<EdgeKey, 3>{EdgeKey{2, 5}, EdgeKey{2, 9}, EdgeKey{5, 9}}));
}

// The per-vertex edge lists against an ordered map, with one vertex gaining far more edges than
// the room its triangles gave it, so that its list moves while the others keep their values.
TEST(NativeSurfaceTopology, VertexEdgesKeepEveryValueWhenAListOutgrowsItsRoom)
{
    const std::vector<Triangle> triangles = {{{0, 1, 2}, 0, 0}, {{0, 2, 3}, 0, 0},
                                             {{1, 3, 2}, 0, 0}, {{0, 3, 1}, 0, 0}};
    VertexEdges<int> edges(triangles, 40);
    std::map<EdgeKey, int> expected;
    int next = 1;
    auto add = [&](std::int32_t a, std::int32_t b) {
        const EdgeKey key = edgeKey(a, b);
        edges[key] += next;
        expected[key] += next;
        ++next;
    };
    for (const Triangle& t : triangles) {
        for (const EdgeKey& key : triangleEdgeKeys(t))
            add(key.first, key.second);
    }
    for (std::int32_t w = 39; w > 3; --w) {
        add(1, w);
        add(2, w);
        add(1, w);
    }
    for (std::int32_t a = 0; a < 40; ++a) {
        std::map<std::int32_t, int> listed;
        for (const auto& e : edges.list(std::size_t(a)))
            EXPECT_TRUE(listed.emplace(e.other, e.value).second);
        for (std::int32_t b = 0; b < 40; ++b) {
            const auto it = expected.find({a, b});
            const int* value = edges.find({a, b});
            ASSERT_EQ(value != nullptr, it != expected.end()) << a << " " << b;
            if (value) {
                EXPECT_EQ(*value, it->second);
                EXPECT_EQ(listed.at(b), it->second);
            }
        }
        EXPECT_EQ(listed.size(), std::size_t(std::count_if(expected.begin(), expected.end(),
                                                           [a](const auto& entry) {
                                                               return entry.first.first == a;
                                                           })));
    }

    // Sorted, each list runs in the map's order; an edge keeps its place in the list while more
    // are added, even when the list moves again.
    edges.sortLists();
    auto sorted = [&](std::size_t v) {
        std::vector<std::pair<std::int32_t, int>> out;
        for (const auto& e : edges.list(v))
            out.emplace_back(e.other, e.value);
        return out;
    };
    for (std::int32_t a = 0; a < 40; ++a) {
        std::vector<std::pair<std::int32_t, int>> fromMap;
        for (const auto& [key, value] : expected) {
            if (key.first == a)
                fromMap.emplace_back(key.second, value);
        }
        EXPECT_EQ(sorted(std::size_t(a)), fromMap) << a;
    }
    const auto before = sorted(0);
    for (std::int32_t w = 39; w > 3; --w)
        add(0, w);
    for (std::size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(edges.at(0, k).other, before[k].first);
        EXPECT_EQ(edges.at(0, k).value, before[k].second);
    }
    EXPECT_EQ(edges.list(0).size(), before.size() + 36);
}

// Filled at once, the lists hold what adding every use one by one and sorting leaves: the same
// edges in the same order with their uses in triangle order, also for an open fan whose apex
// outgrows its room, an edge used three times and a triangle with a repeated corner.
TEST(NativeSurfaceTopology, VertexEdgesFilledAtOnceMatchOneByOne)
{
    std::vector<Triangle> triangles;
    for (std::int32_t k = 1; k < 12; ++k)
        triangles.push_back({{0, 1 + (k * 7) % 13, 1 + (k * 7 + 7) % 13}, 0, 0});
    triangles.push_back({{2, 5, 3}, 0, 0});
    triangles.push_back({{5, 2, 9}, 0, 0});
    triangles.push_back({{2, 5, 11}, 0, 0});
    triangles.push_back({{4, 4, 6}, 0, 0});
    using Uses = std::vector<std::int32_t>;
    VertexEdges<Uses> oneByOne(triangles, 14), atOnce(triangles, 14);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (const EdgeKey& key : triangleEdgeKeys(triangles[i]))
            oneByOne[key].push_back(std::int32_t(i));
    }
    oneByOne.sortLists();
    const auto addUse = [](Uses& u, std::int32_t t) { u.push_back(t); };
    atOnce.fillSorted(triangles, addUse);
    VertexEdges<Uses> built(triangles, 14, addUse);
    auto listed = [](const VertexEdges<Uses>& edges, std::size_t v) {
        std::vector<std::pair<std::int32_t, Uses>> out;
        for (const auto& e : edges.list(v))
            out.emplace_back(e.other, e.value);
        return out;
    };
    EXPECT_GT(listed(atOnce, 0).size(), 8u);
    ASSERT_NE(atOnce.find({2, 5}), nullptr);
    EXPECT_EQ(*atOnce.find({2, 5}), (Uses{11, 12, 13}));
    for (std::size_t v = 0; v < 14; ++v) {
        EXPECT_EQ(listed(atOnce, v), listed(oneByOne, v)) << v;
        EXPECT_EQ(listed(built, v), listed(oneByOne, v)) << v;
    }
    // The filled lists grow in place like any other.
    for (VertexEdges<Uses>* edges : {&atOnce, &built}) {
        for (std::int32_t w = 13; w > 0; --w)
            (*edges)[edgeKey(0, w)].push_back(99);
        EXPECT_EQ(edges->list(0).size(), 13u);
        EXPECT_EQ(*edges->find({2, 5}), (Uses{11, 12, 13}));
    }
}

}  // namespace
}  // namespace vrix::meshing
