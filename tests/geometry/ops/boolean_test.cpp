#include "geometry/ops/boolean.h"
#include "geometry/ops/booleanfragments.h"
#include "geometry/ops/tessellation.h"

#include "occtreference.h"
#include "opstestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

constexpr const char* kDone = "Native triangulated Boolean completed.";

struct Fragments {
    std::vector<MeshFragment> list;
    std::string error;

    int ofOperand(int operand) const
    {
        int n = 0;
        for (const MeshFragment& f : list)
            n += f.operand == operand ? 1 : 0;
        return n;
    }
    double area(int operand) const
    {
        double a = 0;
        for (const MeshFragment& f : list) {
            if (f.operand != operand)
                continue;
            for (std::size_t k = 2; k < f.polygon.size(); ++k)
                a += 0.5 * magnitude(cross(subtract(f.polygon[k - 1], f.polygon[0]),
                                           subtract(f.polygon[k], f.polygon[0])));
        }
        return a;
    }
};

Fragments fragmentsOf(const SolidMesh& a, const SolidMesh& b, int operation,
                      std::uint64_t limit = 500000)
{
    const auto setA = buildTriangleSet(a, 6, {}, true, 1e-9);
    const auto setB = buildTriangleSet(b, 6, {}, true, 1e-9);
    Fragments f;
    f.error = thrownMessage([&] {
        collectBooleanFragments(*setA, *setB, 0, operation, f.list, limit);
        collectBooleanFragments(*setB, *setA, 1, operation, f.list, limit);
    });
    return f;
}

BooleanResult unite(const Solid& a, const Solid& b, BooleanOptions options = {})
{
    return triangulatedBoolean(a, b, 0, {}, {}, options);
}

BooleanResult subtract(const Solid& a, const Solid& b, BooleanOptions options = {})
{
    return triangulatedBoolean(a, b, 1, {}, {}, options);
}

double totalVolume(const BooleanResult& r)
{
    double v = 0;
    for (const Solid& s : r.solids)
        v += volume(s);
    return v;
}

// The face of a solid whose representative normal is closest to the direction.
int faceFacing(const Solid& s, Point3 direction)
{
    int best = -1;
    double bestDot = -2;
    for (int f = 0; f < faceCount(s); ++f) {
        const Point3 n = faceNormalAt(s, f);
        const double d = dot(n, direction) / magnitude(n);
        if (d > bestDot) {
            bestDot = d;
            best = f;
        }
    }
    return best;
}

}  // namespace

TEST(BooleanFragments, WholeTrianglesAndSharedSurfaces)
{
    const SolidMesh unit = boxMesh({0, 0, 0}, {1, 1, 1});
    // Far apart: nothing is cut, everything survives a union.
    const Fragments apart = fragmentsOf(unit, boxMesh({3, 0, 0}, {4, 1, 1}), 0);
    EXPECT_EQ(apart.ofOperand(0), 12);
    EXPECT_EQ(apart.ofOperand(1), 12);

    // A box inside the first: dropped in a union, kept and reversed in a subtraction.
    const SolidMesh inner = boxMesh({0.25, 0.25, 0.25}, {0.75, 0.75, 0.75});
    const Fragments inUnion = fragmentsOf(unit, inner, 0);
    EXPECT_EQ(inUnion.ofOperand(1), 0);
    const Fragments inCut = fragmentsOf(unit, inner, 1);
    ASSERT_EQ(inCut.ofOperand(1), 12);
    for (const MeshFragment& f : inCut.list) {
        if (f.operand != 1)
            continue;
        const Point3 n =
            cross(subtract(f.polygon[1], f.polygon[0]), subtract(f.polygon[2], f.polygon[0]));
        const Point3 c = scale(add(add(f.polygon[0], f.polygon[1]), f.polygon[2]), 1.0 / 3);
        EXPECT_GT(dot(n, subtract({0.5, 0.5, 0.5}, c)), 0);  // facing into the cavity
    }

    // Half overlapping: the union keeps the outer halves, the subtraction the first box's outer
    // half and the second box's pieces inside the first. The tops are coplanar: in the union the
    // shared part of the top comes from the first operand only.
    const SolidMesh shifted = boxMesh({0.5, 0, 0}, {1.5, 1, 1});
    const Fragments half = fragmentsOf(unit, shifted, 0);
    EXPECT_NEAR(half.area(0), 5.0, 1e-12);  // -x side, halves of four sides, the whole top/bottom
    EXPECT_NEAR(half.area(1), 3.0, 1e-12);  // +x side and four outer halves
    const Fragments halfCut = fragmentsOf(unit, shifted, 1);
    EXPECT_NEAR(halfCut.area(0), 3.0, 1e-12);
    EXPECT_NEAR(halfCut.area(1), 1.0, 1e-12);  // only the -x side of the second box

    // Touching face to face: the union drops both touching sides, the subtraction keeps the first
    // box's.
    const SolidMesh neighbour = boxMesh({1, 0, 0}, {2, 1, 1});
    EXPECT_NEAR(fragmentsOf(unit, neighbour, 0).area(0), 5.0, 1e-12);
    EXPECT_NEAR(fragmentsOf(unit, neighbour, 0).area(1), 5.0, 1e-12);
    EXPECT_NEAR(fragmentsOf(unit, neighbour, 1).area(0), 6.0, 1e-12);
    EXPECT_NEAR(fragmentsOf(unit, neighbour, 1).area(1), 0.0, 1e-12);
}

TEST(BooleanFragments, ComplexityLimit)
{
    const Fragments f =
        fragmentsOf(boxMesh({0, 0, 0}, {1, 1, 1}), boxMesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}), 0, 4);
    EXPECT_TRUE(f.error == "Mesh Boolean complexity limit reached. Use a coarser surface "
                           "tolerance or simpler operands." ||
                f.error == "Mesh Boolean complexity limit reached. The original bodies were "
                           "retained.")
        << f.error;
}

TEST(TriangulatedBoolean, HalfOverlappingCubes)
{
    const Solid a = box({0, 0, 0}, {1, 1, 1});
    const Solid b = box({0.5, 0, 0}, {1.5, 1, 1});
    const BooleanResult u = unite(a, b);
    ASSERT_EQ(u.status, 0) << u.message;
    EXPECT_EQ(u.message, kDone);
    ASSERT_EQ(u.solids.size(), 1u);
    ASSERT_EQ(u.faceSources.size(), 1u);
    EXPECT_NEAR(volume(u.solids[0]), 1.5, 1e-12);
    ASSERT_EQ(u.faceSources[0].size(), static_cast<std::size_t>(faceCount(u.solids[0])));
    const int top = faceFacing(u.solids[0], {0, 0, 1});
    EXPECT_EQ(u.faceSources[0][top], (std::vector<FaceSource>{{0, 5}, {1, 5}}));
    EXPECT_EQ(faceCount(u.solids[0]), 6);

    // The first body's top kept apart: the top stays two faces.
    const BooleanResult kept = triangulatedBoolean(a, b, 0, {5}, {}, {});
    ASSERT_EQ(kept.status, 0);
    EXPECT_EQ(faceCount(kept.solids[0]), 7);

    const BooleanResult d = subtract(a, b);
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.solids.size(), 1u);
    EXPECT_NEAR(volume(d.solids[0]), 0.5, 1e-12);
    // The new +x side of the rest comes from the second body's -x side.
    const int cutFace = faceFacing(d.solids[0], {1, 0, 0});
    EXPECT_EQ(d.faceSources[0][cutFace], (std::vector<FaceSource>{{1, 0}}));
}

TEST(TriangulatedBoolean, WholeContainmentAndDisjointBodies)
{
    const Solid a = box({0, 0, 0}, {1, 1, 1});
    const BooleanResult gone = subtract(a, box({-1, -1, -1}, {2, 2, 2}));
    EXPECT_EQ(gone.status, 0);
    EXPECT_EQ(gone.message, kDone);
    EXPECT_TRUE(gone.solids.empty());

    const BooleanResult two = unite(a, box({2, 0, 0}, {3, 1, 1}));
    ASSERT_EQ(two.status, 0);
    EXPECT_EQ(two.solids.size(), 2u);

    const BooleanResult hollow = subtract(box({-1, -1, -1}, {2, 2, 2}), a);
    ASSERT_EQ(hollow.status, 0);
    ASSERT_EQ(hollow.solids.size(), 1u);
    EXPECT_NEAR(volume(hollow.solids[0]), 26, 1e-12);
    EXPECT_EQ(shellCount(solidMesh(hollow.solids[0])), 2);
}

TEST(TriangulatedBoolean, RejectedInputs)
{
    const Solid a = box({0, 0, 0}, {1, 1, 1});
    const Solid b = box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5});
    Solid invalid;
    const BooleanOptions badTolerance{-1, 500000};
    BooleanResult r = unite(invalid, b, badTolerance);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.message, "Select two valid solid bodies.");
    for (const BooleanOptions& o :
         {badTolerance, BooleanOptions{NAN, 500000}, BooleanOptions{0, 3}}) {
        r = unite(a, b, o);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.message, "Invalid Boolean surface tolerance or complexity limit.");
    }
    r = unite(a, b, {0, 4});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.message.find("Mesh Boolean complexity limit reached."), std::string::npos);

    const Solid farLow = box({-1e308, -1e308, -1e308}, {-0.5e308, -0.5e308, -0.5e308});
    const Solid farHigh = box({0.5e308, 0.5e308, 0.5e308}, {1e308, 1e308, 1e308});
    r = unite(farLow, farHigh);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.message, "The body coordinates exceed the Boolean numerical range.");
    EXPECT_TRUE(r.solids.empty() && r.faceSources.empty());
}

TEST(TriangulatedBoolean, SpheresAgainstExactVolumes)
{
    // The triangulations are inscribed: a result's volume differs from the exact one by at most
    // what the two spheres lose by their own triangulation.
    const Solid a = sphere({0, 0, 0}, 1);
    const Solid b = sphere({0.7, 0.1, 0.05}, 1);
    const TopoDS_Shape ea = occtSphere(0, 0, 0, 1);
    const TopoDS_Shape eb = occtSphere(0.7, 0.1, 0.05, 1);
    const double tolerance =
        5e-4 * magnitude(subtract(boundingBox(a).second, boundingBox(a).first));
    double deflection = 0;
    const double lost =
        occtVolume(ea) - signedVolume(tessellateAtTolerance(a, tolerance, deflection)) +
        occtVolume(eb) - signedVolume(tessellateAtTolerance(b, tolerance, deflection));
    ASSERT_GT(lost, 0);
    ASSERT_LT(lost, 0.05);

    const BooleanResult u = unite(a, b);
    ASSERT_EQ(u.status, 0) << u.message;
    ASSERT_EQ(u.solids.size(), 1u);
    const double exactUnion = occtVolume(occtFuse(ea, eb));
    EXPECT_LE(volume(u.solids[0]), exactUnion + 1e-9);
    EXPECT_GE(volume(u.solids[0]), exactUnion - lost);
    // Faces: the outer parts of both spheres' hemispheres.
    for (const auto& sources : u.faceSources[0]) {
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_TRUE(sources[0].face == 0 || sources[0].face == 1);
    }

    const BooleanResult d = subtract(a, b);
    ASSERT_EQ(d.status, 0) << d.message;
    ASSERT_EQ(d.solids.size(), 1u);
    const double exactCut = occtVolume(occtCut(ea, eb));
    EXPECT_NEAR(volume(d.solids[0]), exactCut, lost);
    EXPECT_NEAR(totalVolume(u), totalVolume(d) + volume(b), lost);
}

TEST(TriangulatedBoolean, NearlyCoincidentSpheresGiveTheRightVolumeOrARefusal)
{
    // A sphere against its own copy moved by a tiny distance: the result's exact volume is that of
    // the tessellated sphere plus (union) or just (difference) the shift times the projected area.
    // The Boolean may take surfaces closer than its weld distance as one, which loses at most a
    // layer of that thickness; in between it may refuse with its own messages, but it may never
    // return another volume.
    const Solid a = sphere({0, 0, 0}, 1);
    const double tolerance =
        5e-4 * magnitude(subtract(boundingBox(a).second, boundingBox(a).first));
    double deflection = 0;
    const SolidMesh mesh = tessellateAtTolerance(a, tolerance, deflection);
    const double tessellated = signedVolume(mesh);
    const auto projectedArea = [&](Point3 d) {
        double area = 0;
        for (const auto& t : mesh.triangles)
            area += std::abs(dot(cross(subtract(mesh.vertices[t[1]], mesh.vertices[t[0]]),
                                       subtract(mesh.vertices[t[2]], mesh.vertices[t[0]])),
                                 d));
        return area / 4;  // half of each triangle's area, counted on both sides
    };
    const std::set<std::string> refusals = {
        "A trimmed triangle collapsed during topology reconstruction. The original bodies were "
        "retained.",
        "The Boolean result has an open or non-manifold boundary. The original bodies were "
        "retained.",
        "An intersection could not be classified reliably. The original bodies were retained."};
    const Point3 directions[] = {{1, 0, 0}, {0, 0, 1}, {0.267261, 0.534522, 0.801784}};
    // Both bodies are scaled into a box of unit diagonal, where the weld distance is 2e-9.
    const double weld = 2e-9 * 2 * std::sqrt(3.0);
    int decided = 0;
    for (const Point3& d : directions) {
        const double area = projectedArea(d);
        for (const double shift : {1e-9, 1e-8, 1e-7, 1e-6}) {
            const Solid b = sphere(scale(d, shift), 1);
            for (const int operation : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "direction " << d.x << " " << d.y << " " << d.z
                                                << ", shift " << shift << ", operation "
                                                << operation);
                const BooleanResult r = triangulatedBoolean(a, b, operation, {}, {}, {});
                if (r.status != 0) {
                    EXPECT_EQ(r.status, 3);
                    EXPECT_TRUE(refusals.count(r.message)) << r.message;
                    EXPECT_TRUE(r.solids.empty());
                    continue;
                }
                ++decided;
                const double exact = (operation == 0 ? tessellated : 0) + shift * area;
                EXPECT_NEAR(totalVolume(r), exact, 1e-3 * shift * area + 2 * weld * area);
            }
        }
    }
    // Not everything may be refused: the shifts of 1e-6 and most along the poles' axis are decided.
    EXPECT_GE(decided, 8);
}

TEST(TriangulatedBoolean, CylinderThroughBox)
{
    const Solid plate = box({0, 0, 0}, {2, 2, 0.5});
    const Solid pin = cylinder({1, 1, -1}, 0.3, 3);
    const TopoDS_Shape ePlate = occtBox(0, 0, 0, 2, 2, 0.5);
    const TopoDS_Shape ePin = occtCylinderZ(1, 1, -1, 0.3, 3);
    const BooleanResult hole = subtract(plate, pin);
    ASSERT_EQ(hole.status, 0) << hole.message;
    ASSERT_EQ(hole.solids.size(), 1u);
    const double exact = occtVolume(occtCut(ePlate, ePin));
    const double v = volume(hole.solids[0]);
    EXPECT_GE(v, exact);  // the inscribed pin removes a little less
    EXPECT_LT(v, exact + 0.5 * 0.3 * 0.3 * 0.01);
    // The hole's wall comes from the pin's side only.
    bool wall = false;
    for (const auto& sources : hole.faceSources[0])
        wall = wall || sources == std::vector<FaceSource>{{1, 0}};
    EXPECT_TRUE(wall);
}
