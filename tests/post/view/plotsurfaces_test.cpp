// The vector plots' rules on surfaces built in code, headless.
#include "post/view/plotsurfaces.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// Points on a line, each with its velocity and, when given, its normal.
vtkSmartPointer<vtkPolyData> surfaceWith(const std::vector<Vec>& velocity,
                                         const std::vector<Vec>& normals = {},
                                         int components = 3)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    vtkNew<vtkDoubleArray> u;
    u->SetName("U");
    u->SetNumberOfComponents(components);
    for (std::size_t i = 0; i < velocity.size(); ++i) {
        points->InsertNextPoint(static_cast<double>(i), 0.0, 0.0);
        // InsertNextTuple reads as many values as the array has components, so with components = 2
        // the third value of each Vec is left out.
        u->InsertNextTuple(velocity[i].data());
    }
    surface->SetPoints(points);
    surface->GetPointData()->AddArray(u);
    if (!normals.empty()) {
        vtkNew<vtkFloatArray> n;
        n->SetNumberOfComponents(3);
        for (const Vec& v : normals)
            n->InsertNextTuple(v.data());
        // The array has no name; SetNormals makes it the point data's normals attribute, which is
        // found without one.
        surface->GetPointData()->SetNormals(n);
    }
    return surface;
}

// Components the array lacks stay 0, so a single value such as Mag comes back in element 0. The
// array must exist and have at most three components, since neither is checked.
Vec tupleOf(vtkPolyData* surface, const char* name, vtkIdType i)
{
    Vec v{};
    vtkDataArray* a = surface->GetPointData()->GetArray(name);
    for (int c = 0; c < a->GetNumberOfComponents(); ++c)
        v[c] = a->GetComponent(i, c);
    return v;
}

TEST(VectorArrays, TheVelocityOrItsPartAlongTheSurface)
{
    const std::vector<Vec> u = {{3.0, 4.0, 5.0}, {0.0, 0.0, 2.0}};

    auto plain = surfaceWith(u);
    ASSERT_TRUE(addSurfaceVectorArrays(plain, false, std::nullopt));
    EXPECT_EQ(tupleOf(plain, "Proj", 0), (Vec{3.0, 4.0, 5.0}));
    // The length of (3, 4, 5) is sqrt(9 + 16 + 25) = sqrt(50), about 7.07.
    EXPECT_NEAR(tupleOf(plain, "Mag", 0)[0], std::sqrt(50.0), 1e-5);
    EXPECT_EQ(tupleOf(plain, "GlyphScale", 1)[0], 1.0);
    EXPECT_STREQ(plain->GetPointData()->GetScalars()->GetName(), "Mag");

    // A plane's own normal, not normalised, takes the part across the plane away.
    auto onPlane = surfaceWith(u);
    ASSERT_TRUE(addSurfaceVectorArrays(onPlane, true, Vec{0.0, 0.0, 2.0}));
    // With the unit normal (0, 0, 1) the part across the plane is 5, which leaves (3, 4, 0) of
    // length 5. Using (0, 0, 2) as it stands would give z = 5 - 10 * 2 = -15. The second vector
    // lies wholly across the plane, so its length drops to 0.
    EXPECT_EQ(tupleOf(onPlane, "Proj", 0), (Vec{3.0, 4.0, 0.0}));
    EXPECT_NEAR(tupleOf(onPlane, "Mag", 0)[0], 5.0, 1e-6);
    EXPECT_NEAR(tupleOf(onPlane, "Mag", 1)[0], 0.0, 1e-6);

    // A patch uses the normal of each point.
    auto onPatch = surfaceWith(u, {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}});
    ASSERT_TRUE(addSurfaceVectorArrays(onPatch, true, std::nullopt));
    // The first normal takes away the x part, 3. The second points along y, where (0, 0, 2) has no
    // part, so that vector stays whole.
    EXPECT_EQ(tupleOf(onPatch, "Proj", 0), (Vec{0.0, 4.0, 5.0}));
    EXPECT_EQ(tupleOf(onPatch, "Proj", 1), (Vec{0.0, 0.0, 2.0}));
}

TEST(VectorArrays, RefusedSurfacesGetNoArrays)
{
    const std::vector<Vec> u = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    struct Case {
        const char* what;
        vtkSmartPointer<vtkPolyData> surface;
        bool project;
        std::optional<Vec> normal;
    };
    auto noVelocity = surfaceWith(u);
    noVelocity->GetPointData()->RemoveArray("U");
    // One zero normal among the points is enough to refuse the whole surface, even though the
    // other point could be projected. A zero fixed normal is refused in the same way, as it has no
    // direction to project along.
    const std::vector<Case> cases = {
        {"no points", vtkSmartPointer<vtkPolyData>::New(), false, std::nullopt},
        {"no U", noVelocity, false, std::nullopt},
        {"two components", surfaceWith(u, {}, 2), false, std::nullopt},
        {"projected without normals", surfaceWith(u), true, std::nullopt},
        {"a zero point normal", surfaceWith(u, {{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}}), true,
         std::nullopt},
        {"a zero fixed normal", surfaceWith(u), true, Vec{0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(addSurfaceVectorArrays(c.surface, c.project, c.normal)) << c.what;
        // A refusal must not leave half of the result behind, so both arrays are looked for after
        // it.
        EXPECT_EQ(c.surface->GetPointData()->GetArray("Proj"), nullptr) << c.what;
        EXPECT_EQ(c.surface->GetPointData()->GetArray("Mag"), nullptr) << c.what;
    }
    // The null surface stands outside the table because the loop reads the point data of its
    // surfaces.
    EXPECT_FALSE(addSurfaceVectorArrays(nullptr, false, std::nullopt));
}

TEST(VectorGlyphRules, DensityGivesAbout300ArrowsPerStep)
{
    struct Case {
        vtkIdType points;
        int density;
        int onRatio;
    };
    // The expected ratio is points / (300 * density), and at least 1: 30000 / 1500 = 20, while
    // 1000 / 1500 is raised to 1. Densities of 0 and -3 count as 1, which gives 30000 / 300 = 100.
    for (const Case& c : {Case{30000, 5, 20}, Case{1000, 5, 1}, Case{30000, 0, 100},
                          Case{30000, -3, 100}, Case{1500, 5, 1}, Case{3000, 5, 2}})
        EXPECT_EQ(vectorMaskOnRatio(c.points, c.density), c.onRatio)
            << c.points << " points, density " << c.density;
}

TEST(VectorGlyphRules, UniformLengthLeavesTheShortestWithoutAnArrow)
{
    auto surface = surfaceWith({{10.0, 0.0, 0.0}, {0.19, 0.0, 0.0}, {0.0, 0.2, 0.0}, {}});
    ASSERT_TRUE(addSurfaceVectorArrays(surface, false, std::nullopt));
    hideShortVectors(surface, 10.0);
    // With a longest vector of 10 the limit lies at 0.2, or 2 %: 0.19 is hidden, 0.2 itself still
    // gets its arrow, and the zero vector is hidden.
    const double shown[] = {1.0, 0.0, 1.0, 0.0};
    for (vtkIdType i = 0; i < 4; ++i)
        EXPECT_EQ(tupleOf(surface, "GlyphScale", i)[0], shown[i]) << i;
    // Hiding a vector clears its Proj as well as its GlyphScale.
    EXPECT_EQ(tupleOf(surface, "Proj", 1), (Vec{0.0, 0.0, 0.0}));
    // The expected value is 0.2 rounded to float, because Proj keeps single precision; the double
    // 0.2 would not compare equal.
    EXPECT_EQ(tupleOf(surface, "Proj", 2), (Vec{0.0, 0.2f, 0.0}));
    // An all-zero field still hides its points: nothing there has a direction.
    auto still = surfaceWith({{}, {}});
    ASSERT_TRUE(addSurfaceVectorArrays(still, false, std::nullopt));
    // With a longest vector of 0 the limit is 0 too, and no length is below that, so a plain
    // less-than test would keep these points.
    hideShortVectors(still, 0.0);
    EXPECT_EQ(tupleOf(still, "GlyphScale", 0)[0], 0.0);
}

}  // namespace
