// Curvature refinement surfaces.
#include "mesh/workflow/curvaturerefinement.h"
#include "mesh/workflow/fixtures/meshfixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using vrix::geometry::Point3;
using vrix::geometry::SurfaceMesh;

namespace {

// Two triangles over the edge (0,0,0)-(1,0,0) whose normals differ by `degrees`.
SurfaceMesh roof(double degrees)
{
    // The first triangle has normal (0,0,1) and the second (0, sin a, cos a), so the angle between
    // them is exactly `a`. With 0 degrees the fourth point falls at (0.5,-1,0) and the two
    // triangles lie in one plane.
    const double a = degrees * std::numbers::pi / 180.0;
    SurfaceMesh s;
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -std::cos(a), std::sin(a)}};
    // The second triangle runs along the shared edge from 1 to 0, against the first one's 0 to 1.
    // Both then face the same side; with the same direction twice the normals would differ by 180
    // degrees minus `a`.
    s.triangles = {{0, 1, 2}, {1, 0, 3}};
    return s;
}

// The side of a cylinder with an extra ring of points half-way up.
SurfaceMesh twoRowSide()
{
    SurfaceMesh s;
    const int n = 24;
    auto p = [&](int i, double z) {
        // The remainder makes point 24 the same as point 0 bit for bit, so the last column closes
        // onto the first without a gap.
        const double t = 2.0 * std::numbers::pi * (i % n) / n;
        return Point3{0.05 * std::cos(t), 0.05 * std::sin(t), z};
    };
    for (int i = 0; i < n; ++i)
        for (double z : {0.0, 0.1}) {
            // Every quad brings four vertices of its own, starting at index k. Neighbouring quads
            // therefore meet by equal coordinates and not by shared indices, as they do in an STL
            // file.
            const std::uint64_t k = s.vertices.size();
            s.vertices.insert(s.vertices.end(),
                              {p(i, z), p(i + 1, z), p(i + 1, z + 0.1), p(i, z + 0.1)});
            s.triangles.push_back({k, k + 1, k + 2});
            s.triangles.push_back({k, k + 2, k + 3});
        }
    return s;
}

// Holds what the tests read back after a call: `levels` maps a refinement level to the surface
// file written for it, and `error` carries the message of a failed call. Input and output share
// one temporary folder.
class Curvature : public ::testing::Test {
protected:
    bool run(const SurfaceMesh& surface, double cell, double angle, const QString& name = "part")
    {
        // The file's base name comes back in the output names: "part" at level 3 gives
        // curvature/part_level_3.stl.
        const QString path = dir.path() + "/" + name + ".stl";
        EXPECT_TRUE(vrix::test::writeStlFile(path, surface));
        return writeCurvatureRefinementSurfaces(path, dir.path() + "/curvature", cell, angle,
                                                levels, error, {});
    }
    int facets(const QString& path)
    {
        // An ASCII STL closes every triangle with one "endfacet", so the count is the number of
        // triangles. The -1 keeps an unreadable file apart from one with no triangles.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("endfacet")) : -1;
    }
    QTemporaryDir dir;
    QMap<int, QString> levels;
    QString error;
};

}  // namespace

TEST_F(Curvature, CylinderSideLevelDependsOnRadiusNotSegments)
{
    // Neighbouring sides turn by 15, 7.5 and 3.75 degrees, yet the level stays at 3. The number
    // fits the arc that 16 degrees spans on the radius: 0.05 * 0.279 = 0.014, and 0.1 has to be
    // halved three times to get below it.
    for (int segments : {24, 48, 96}) {
        ASSERT_TRUE(run(vrix::test::cylinderSurface(0, 0, 0.05, 0, 0.2, segments), 0.1, 16.0))
            << error.toStdString();
        // Checked with ASSERT because `levels[3]` on a non-const map would insert an empty path if
        // the level were not there.
        ASSERT_EQ(levels.keys(), QList<int>({3})) << segments;
        EXPECT_EQ(levels[3], dir.path() + "/curvature/part_level_3.stl");
        EXPECT_EQ(facets(levels[3]), 2 * segments);  // every side triangle, no cap
    }
    QFile written(levels[3]);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readLine() == "solid curvature_refinement\n");

    // Half the cell size needs one halving less: 0.05 / 4 = 0.0125 is already below 0.014.
    ASSERT_TRUE(run(vrix::test::cylinderSurface(0, 0, 0.05, 0, 0.2, 48), 0.05, 16.0));
    EXPECT_EQ(levels.keys(), QList<int>({2}));
}

TEST_F(Curvature, EdgesThatAreNotEvaluated)
{
    struct Case {
        const char* what;
        SurfaceMesh surface;
        double cell;
        double angle;
        // Zero stands for "nothing to refine": the call still succeeds, but it writes no file and
        // no folder.
        int level;
    };
    // The two 60-degree cylinder rows straddle a limit: the arc is 0.05 * 1.047 = 0.052, which a
    // 0.05 cell already resolves and a 0.1 cell resolves after one halving.
    const Case cases[] = {
        {"flat box", vrix::test::boxSurface({0, 0, 0}, {1, 1, 1}), 0.1, 16.0, 0},
        {"angle too large to need refining", vrix::test::cylinderSurface(0, 0, 0.05, 0, 0.2, 48),
         0.05, 60.0, 0},
        {"same angle, larger cells", vrix::test::cylinderSurface(0, 0, 0.05, 0, 0.2, 48), 0.1, 60.0,
         1},
        {"40 degrees is sharp under the 30-degree cap", roof(40.0), 200.0, 60.0, 0},
        {"20 degrees is smooth", roof(20.0), 200.0, 60.0, 6},
        {"inner points are no feature points", twoRowSide(), 0.1, 16.0, 0},
    };
    for (const Case& c : cases) {
        // An earlier row may have left its output folder behind, which would spoil the check that
        // a row with level 0 creates none.
        QDir(dir.path() + "/curvature").removeRecursively();
        ASSERT_TRUE(run(c.surface, c.cell, c.angle)) << c.what << ": " << error.toStdString();
        if (c.level == 0) {
            EXPECT_TRUE(levels.isEmpty()) << c.what;
            EXPECT_FALSE(QDir(dir.path() + "/curvature").exists()) << c.what;
        } else {
            EXPECT_EQ(levels.keys(), QList<int>({c.level})) << c.what;
        }
    }
}

TEST_F(Curvature, Failures)
{
    const QString path = dir.path() + "/bad.stl";
    // Writes the given bytes as the surface, expects the call to fail and hands back its message.
    // Truncating matters because the same file is reused and a later text can be shorter than the
    // one before.
    auto runText = [&](const QByteArray& content, double cell = 0.1, double angle = 16.0,
                       CancelTest cancel = {}) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        f.close();
        EXPECT_FALSE(writeCurvatureRefinementSurfaces(path, dir.path() + "/curvature", cell, angle,
                                                      levels, error, cancel));
        return error.toStdString();
    };
    // Seven vertices make two triangles and one point left over. The points (i, i*i, 1) lie on a
    // parabola, so no three are in line and the degenerate-triangle error cannot come first.
    QByteArray seven;
    for (int i = 0; i < 7; ++i)
        seven += "vertex " + QByteArray::number(i) + " " + QByteArray::number(i * i) + " 1\n";
    EXPECT_EQ(runText(seven), "Incomplete ASCII curvature surface.");
    EXPECT_EQ(runText("solid s\nendsolid s\n"), "Incomplete ASCII curvature surface.");
    // Two vertices would also be an incomplete triangle, but the unreadable number is the error
    // that gets reported.
    EXPECT_EQ(runText("vertex 0 0 0\nvertex 1 0 zero\n"),
              "Invalid ASCII curvature surface vertex.");
    // Three points in line span no area, so the triangle has no normal to compare.
    EXPECT_EQ(runText("vertex 0 0 0\nvertex 1 0 0\nvertex 2 0 0\n"),
              "Degenerate curvature surface triangle.");
    EXPECT_EQ(runText("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n", 0.0),
              "Invalid curvature refinement target.");
    EXPECT_EQ(runText("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n", 0.1, -1.0),
              "Invalid curvature refinement target.");
    EXPECT_EQ(runText("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n", 0.1, 16.0, [] { return true; }),
              "Mesh generation cancelled.");
    // A binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes per triangle. With
    // a count of zero, 84 bytes is exactly the right size, so the file is accepted as binary and
    // found empty.
    QByteArray empty(84, '\0');
    EXPECT_EQ(runText(empty), "Empty curvature surface.");
    // At 85 bytes the size no longer fits the count, so the content is taken for text, in which no
    // vertex is found.
    EXPECT_EQ(runText(empty + "x"), "Incomplete ASCII curvature surface.");  // size mismatch
    QFile::remove(path);
    EXPECT_FALSE(writeCurvatureRefinementSurfaces(path, dir.path(), 0.1, 16, levels, error, {}));
    EXPECT_EQ(error, "Cannot read curvature surface.");
    EXPECT_TRUE(levels.isEmpty());
}
