// The bridge on real CAD bodies: the STEP samples of the OpenCASCADE data package, read in place.
#include "geometry/kernel/occtbridge.h"

#include "occttestutil.h"
#include "support/testenv.h"

#include <BRepCheck_Analyzer.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <gtest/gtest.h>

#include <QFileInfo>

using namespace vrix::geometry;
using namespace vrix::geometry::test;

namespace {

// Finds the sample in the step folder of the data directory and returns its first solid. A missing
// directory, a missing file, a failed read or a file without solids all give a null shape, which
// the test takes as a sample to pass over.
TopoDS_Shape firstSolid(const char* name)
{
    const QString dir = vrix::test::occtDataDir();
    const QString path = dir + "/step/" + name;
    if (dir.isEmpty() || !QFileInfo::exists(path))
        return {};
    STEPControl_Reader reader;
    if (reader.ReadFile(path.toLocal8Bit().constData()) != IFSelect_RetDone)
        return {};
    // The roots have to be transferred first, because OneShape collects only what a transfer has
    // produced.
    reader.TransferRoots();
    TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID);
    return ex.More() ? ex.Current() : TopoDS_Shape();
}

}  // namespace

TEST(OcctStepSamples, CurvedBodiesBecomeMeshSolidsAndComeBack)
{
    // Counts the samples really read, so the test is skipped only when neither gave a solid.
    int read = 0;
    for (const char* name : {"screw.step", "linkrods.step"}) {
        const TopoDS_Shape shape = firstSolid(name);
        if (shape.IsNull())
            continue;
        ++read;
        Solid solid;
        ASSERT_TRUE(meshFromOcctShape(shape, solid, 0, 0.5)) << name;
        ASSERT_EQ(solid.kind, SolidKind::Mesh) << name;
        EXPECT_TRUE(isValidSolid(solid)) << name;
        EXPECT_EQ(faceCount(solid), countOf(shape, TopAbs_FACE)) << name;
        const double exact = occtVolume(shape);
        // Flat triangles stand in for curved faces, so the volume may differ by 1 %.
        EXPECT_NEAR(volume(solid), exact, std::abs(exact) * 0.01) << name;

        // Back to OpenCASCADE: triangulated faces, then the faceted solid for STEP export.
        const TopoDS_Shape triangulated = solidToOcct(solid);
        ASSERT_FALSE(triangulated.IsNull()) << name;
        EXPECT_EQ(matchOcctFaces(solid, triangulated).size(), std::size_t(faceCount(solid)));
        const TopoDS_Shape faceted = meshToOcctSolid(triangulated);
        ASSERT_FALSE(faceted.IsNull()) << name;
        EXPECT_TRUE(BRepCheck_Analyzer(faceted, true).IsValid()) << name;
        // Both volumes now come from the same triangles, so only rounding, 1e-9 of the volume, is
        // allowed.
        EXPECT_NEAR(occtVolume(faceted), volume(solid), volume(solid) * 1e-9) << name;
    }
    if (read == 0)
        GTEST_SKIP() << "the OpenCASCADE STEP samples are not installed";
}
