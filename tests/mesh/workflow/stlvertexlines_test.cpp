// The one reading of a published STL surface shared by the cell-size estimate and the Mesh
// view: for plain files the same surface as vtkSTLReader, the lenient vertex lines for the
// rest, and the kept reading dropped once the file changes.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/geometrymeasures.h"
#include "mesh/workflow/stlvertexlines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkExtractEdges.h>
#include <vtkFeatureEdges.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>

#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

using vrix::mesh::readStlVertexLines;
using vrix::mesh::sharedStlVertexLines;
using vrix::mesh::shareStlVertexLines;
using vrix::mesh::weldedStlSurface;
using vrix::mesh::writtenStlVertexLines;

namespace {

vtkSmartPointer<vtkPolyData> vtkRead(const QString& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(QFile::encodeName(path).constData());
    reader->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(reader->GetOutput());
    return out;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Points bit for bit (as single-precision values) and cells point for point.
void expectSameSurface(vtkPolyData* ours, vtkPolyData* theirs, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(ours->GetNumberOfPoints(), theirs->GetNumberOfPoints());
    ASSERT_EQ(ours->GetNumberOfCells(), theirs->GetNumberOfCells());
    EXPECT_EQ(ours->GetPoints()->GetDataType(), theirs->GetPoints()->GetDataType());
    for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        ours->GetPoint(i, a);
        theirs->GetPoint(i, b);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(float(a[k])),
                      std::bit_cast<std::uint32_t>(float(b[k])))
                << "point " << i;
    }
    vtkIdType n1 = 0, n2 = 0;
    const vtkIdType* p1 = nullptr;
    const vtkIdType* p2 = nullptr;
    vtkCellArray* c1 = ours->GetPolys();
    vtkCellArray* c2 = theirs->GetPolys();
    c1->InitTraversal();
    c2->InitTraversal();
    while (c1->GetNextCell(n1, p1)) {
        ASSERT_TRUE(c2->GetNextCell(n2, p2));
        ASSERT_EQ(n1, n2);
        EXPECT_EQ(std::memcmp(p1, p2, size_t(n1) * sizeof(vtkIdType)), 0);
    }
}

QByteArray facet(const char* a, const char* b, const char* c)
{
    return QByteArray("  facet normal 0 0 1\n    outer loop\n      vertex ") + a +
           "\n      vertex " + b + "\n      vertex " + c + "\n    endloop\n  endfacet\n";
}

}  // namespace

TEST(StlVertexLines, PlainFilesGiveTheStrictReadersSurface)
{
    QTemporaryDir dir;
    const QString cube = dir.filePath("cube.stl");
    ASSERT_TRUE(vrix::test::writeStlFile(cube, vrix::test::boxSurface({0, 0, 0}, {1, 1, 1})));
    QFile cubeFile(cube);
    ASSERT_TRUE(cubeFile.open(QIODevice::ReadOnly));
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"exported cube", cubeFile.readAll()},
        // -0 and +0 are one point; the first one seen is kept.
        {"signed zeros", "solid s\n" + facet("-0 0 0", "1 0 0", "0 1 0") +
                             facet("0 -0 0", "0 1 0", "1 0 0.5") + "endsolid s\n"},
        // Two doubles that round to one float are one point, and a triangle whose corners
        // fall together is left out while its new point stays.
        {"single precision", "solid s\n" + facet("1.00000001 0 0", "0 1 0", "0 0 1") +
                                 facet("1.00000002 0 0", "1.00000003e+00 0 0", "5 5 5") +
                                 facet("1.0000000000000000e+00 0 0", "0 0 1", "2.5e-01 7.5E-01 0") +
                                 "endsolid s"},
        // Records spaced unlike the export's still are plain facets.
        {"irregular spacing",
         "solid\n" +
             facet("0 0 0", "1  0 0", "0 1 0   ").replace("facet normal", "facet   normal   ") +
             QByteArray(facet("0 0 0", "0 1 0", "0 0 1"))
                 .replace("outer loop", "outer  loop ")
                 .replace("endloop", "endloop  ") +
             "endsolid\n"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.stl");
        ASSERT_TRUE(writeText(path, c.text));
        const vrix::mesh::StlVertexLines lines = readStlVertexLines(path);
        EXPECT_TRUE(lines.plain) << c.name;
        expectSameSurface(weldedStlSurface(lines), vtkRead(path), c.name);
    }
}

TEST(StlVertexLines, OtherFilesAreReadLenientlyAndNotPlain)
{
    QTemporaryDir dir;
    const QByteArray good = facet("0 0 0", "1 0 0", "0 1 0");
    struct Case {
        const char* name;
        QByteArray text;
        int vertices;
    };
    const Case cases[] = {
        {"unparsable coordinate", "solid s\n" + facet("0 0 0", "1 x 0", "0 1 0") + "endsolid s\n",
         3},
        {"five words", "solid s\n" + facet("0 0 0", "1 0 0 0", "0 1 0") + "endsolid s\n", 2},
        {"tab", "solid s\n" + facet("0\t0 0", "1 0 0", "0 1 0") + "endsolid s\n", 3},
        {"carriage returns", QByteArray("solid s\n" + good + "endsolid s\n").replace("\n", "\r\n"),
         3},
        {"plus sign", "solid s\n" + facet("+1 0 0", "0 0 0", "0 1 0") + "endsolid s\n", 3},
        {"no endsolid", "solid s\n" + good, 3},
        {"no facet", "solid s\nendsolid s\n", 0},
        {"blank line", "solid s\n\n" + good + "endsolid s\n", 3},
        {"text after the end", "solid s\n" + good + "endsolid s\nsolid t\n", 3},
        {"label beyond ASCII", "solid s\xc3\xa9\n" + good + "endsolid s\n", 3},
        {"overflowing float", "solid s\n" + facet("1e39 0 0", "1 0 0", "0 1 0") + "endsolid s\n",
         3},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.stl");
        ASSERT_TRUE(writeText(path, c.text));
        const vrix::mesh::StlVertexLines lines = readStlVertexLines(path);
        EXPECT_FALSE(lines.plain) << c.name;
        EXPECT_EQ(int(lines.vertices.size()), c.vertices) << c.name;
    }
    // An unparsable coordinate reads 0, as the estimate has always taken it.
    ASSERT_TRUE(writeText(dir.filePath("x.stl"),
                          "solid s\n" + facet("0 0 1", "2 x 0", "0 3 0") + "endsolid s\n"));
    const auto lines = readStlVertexLines(dir.filePath("x.stl"));
    ASSERT_EQ(lines.vertices.size(), 3u);
    EXPECT_EQ(lines.vertices[1], (std::array<float, 3>{2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(readStlVertexLines(dir.filePath("missing.stl")).vertices.empty());
}

TEST(StlVertexLines, TheEstimateReadsAChangedFileAgain)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("triSurface");
    const QString closed = folder + "/add/closed_geometry.stl";
    ASSERT_TRUE(QDir().mkpath(folder + "/add"));
    // A file the lenient reading takes and a strict reader refuses: the tetrahedron of volume
    // 1 on the origin, each origin corner with a word that is no number (read as 0).
    ASSERT_TRUE(writeText(closed, "solid s\n" + facet("junk 0 0", "0 6 0", "1 0 0") +
                                      facet("0 junk 0", "1 0 0", "0 0 1") +
                                      facet("0 0 junk", "0 0 1", "0 6 0") +
                                      facet("1 0 0", "0 6 0", "0 0 1") + "endsolid s\n"));
    EXPECT_FALSE(sharedStlVertexLines(closed)->plain);
    const auto [size, volume] = stlVolumeAndCellSize({closed}, 100000);
    EXPECT_DOUBLE_EQ(volume, 1.0);
    EXPECT_DOUBLE_EQ(estimateCellSizeFromClosedGeometry(folder), size);

    // Replaced by a cube of side 2: the kept reading of the old file is not used.
    const QString replacement = folder + "/new.stl";
    ASSERT_TRUE(
        vrix::test::writeStlFile(replacement, vrix::test::boxSurface({0, 0, 0}, {2, 2, 2})));
    ASSERT_TRUE(QFile::remove(closed));
    ASSERT_TRUE(QFile::rename(replacement, closed));
    EXPECT_NEAR(stlVolumeAndCellSize({closed}, 100000).second, 8.0, 1e-5);
    EXPECT_TRUE(sharedStlVertexLines(closed)->plain);
}

// The lines made of a surface are what reading the file the export writes of it gives, to the
// bit: signed zeros, doubles that round to one float, values below double's normal range.
TEST(StlVertexLines, WrittenLinesAreTheFilesReading)
{
    QTemporaryDir dir;
    vrix::geometry::SurfaceMesh shapes = vrix::test::boxSurface({0, 0, 0}, {1, 1, 1});
    vrix::test::appendSurface(shapes, vrix::test::cylinderSurface(3, 0, 0.5, 0, 2, 24));
    struct Case {
        const char* name;
        vrix::geometry::SurfaceMesh surface;
    };
    const Case cases[] = {
        {"box and cylinder", shapes},
        {"awkward coordinates", vrix::test::boxSurface({-0.0, 1.0 / 3.0, 1.00000001},
                                                       {2.0 / 3.0 + 1e-9, 1.1, 123456.789})},
        {"tiny and signed zero", vrix::test::boxSurface({1e-310, -0.0, 5e-324}, {1, 1e-30, 1})},
        {"large", vrix::test::boxSurface({-3e37, 1e30, 0}, {3e38, 2e30, 1})},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("case.stl");
        ASSERT_TRUE(vrix::test::writeStlFile(path, c.surface)) << c.name;
        const vrix::mesh::StlVertexLines read = readStlVertexLines(path);
        const std::optional<vrix::mesh::StlVertexLines> made = writtenStlVertexLines(c.surface);
        ASSERT_TRUE(made.has_value()) << c.name;
        EXPECT_TRUE(read.plain) << c.name;
        EXPECT_EQ(made->plain, read.plain) << c.name;
        ASSERT_EQ(made->vertices.size(), read.vertices.size()) << c.name;
        EXPECT_EQ(std::memcmp(made->vertices.data(), read.vertices.data(),
                              read.vertices.size() * sizeof read.vertices[0]),
                  0)
            << c.name;
    }
    // Beyond single precision the file is no plain one, and is left to be read.
    const vrix::geometry::SurfaceMesh huge = vrix::test::boxSurface({0, 0, 0}, {1e39, 1, 1});
    ASSERT_TRUE(vrix::test::writeStlFile(dir.filePath("huge.stl"), huge));
    EXPECT_FALSE(readStlVertexLines(dir.filePath("huge.stl")).plain);
    EXPECT_FALSE(writtenStlVertexLines(huge).has_value());
    EXPECT_FALSE(writtenStlVertexLines(vrix::geometry::SurfaceMesh{}).has_value());
}

// Lines handed on for a file serve its readers until the file changes.
TEST(StlVertexLines, SharedLinesServeUntilTheFileChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("closed.stl");
    const vrix::geometry::SurfaceMesh cube = vrix::test::boxSurface({0, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(vrix::test::writeStlFile(path, cube));
    const auto handed =
        std::make_shared<const vrix::mesh::StlVertexLines>(*writtenStlVertexLines(cube));
    shareStlVertexLines(path, handed);
    EXPECT_EQ(sharedStlVertexLines(path), handed);
    EXPECT_DOUBLE_EQ(stlVolumeAndCellSize({path}, 100000).second, 1.0);

    const QString replacement = dir.filePath("new.stl");
    ASSERT_TRUE(
        vrix::test::writeStlFile(replacement, vrix::test::boxSurface({0, 0, 0}, {2, 2, 2})));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(replacement, path));
    EXPECT_NE(sharedStlVertexLines(path), handed);
    EXPECT_NEAR(stlVolumeAndCellSize({path}, 100000).second, 8.0, 1e-5);

    // A path that is no file keeps nothing.
    shareStlVertexLines(dir.filePath("missing.stl"), handed);
    EXPECT_TRUE(sharedStlVertexLines(dir.filePath("missing.stl"))->vertices.empty());
}

// The edge count of the sharp-edge share is made without vtkExtractEdges for split normals.
TEST(StlVertexLines, SharpFractionMatchesTheFiltersOnSplitNormals)
{
    QTemporaryDir dir;
    vrix::geometry::SurfaceMesh shapes = vrix::test::boxSurface({0, 0, 0}, {1, 1, 1});
    vrix::test::appendSurface(shapes, vrix::test::cylinderSurface(3, 0, 0.5, 0, 2, 24));
    const QString path = dir.filePath("shapes.stl");
    ASSERT_TRUE(vrix::test::writeStlFile(path, shapes));
    // Split normals repeat points along sharp edges, each copy an edge of its own; at 10
    // degrees the cylinder's sides are sharp on the split surface too.
    for (const auto& [splitting, angle] : {std::pair{true, 45.0}, {true, 10.0}, {false, 45.0}}) {
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(vtkRead(path));
        normals->SetFeatureAngle(45.0);
        normals->SetSplitting(splitting);
        normals->ConsistencyOn();
        normals->AutoOrientNormalsOn();
        normals->Update();
        vtkPolyData* surface = normals->GetOutput();
        vtkNew<vtkExtractEdges> all;
        all->SetInputData(surface);
        all->Update();
        vtkNew<vtkFeatureEdges> features;
        features->SetInputData(surface);
        features->BoundaryEdgesOff();
        features->NonManifoldEdgesOff();
        features->ManifoldEdgesOff();
        features->FeatureEdgesOn();
        features->SetFeatureAngle(angle);
        features->Update();
        const double expected = double(features->GetOutput()->GetNumberOfCells()) /
                                double(all->GetOutput()->GetNumberOfCells());
        EXPECT_EQ(sharpEdgeFraction(surface, angle), expected) << splitting << angle;
    }
}
