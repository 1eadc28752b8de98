// The view's placed measurements in the project file: every change reaches the project writer,
// and what it writes reads back.
#include "geometry/kernel/solid.h"
#include "geometry/window/geowindow.h"
#include "geometry/window/measurement.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "stagefixture.h"

#include <QJsonArray>


// Two measurements go into the view, one on a body that exists and one on a body that does not,
// and the project is then saved. The file is read back with a separate reader, and the first
// measurement has to return with its source, kind and offset intact.
TEST_F(GeoStageTest, PlacedMeasurementsGoIntoTheProjectFile)
{
    vrix::geometry::Solid box;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {0.01, 0.01, 0.01}, box));
    p.store().loadSolid("Body1", box);
    settle();

    vrix::geoview::Measurement area;
    area.source = "Body1";
    area.edge = 0;
    area.kind = vrix::geoview::MeasurementKind::FaceArea;
    area.spatial = true;
    area.right = {1, 0, 0};
    area.up = {0, 0, 1};
    area.offsetU = 0.02;
    // Differs from the first measurement only in its source, so the missing body is the only
    // possible reason for it to be left out.
    vrix::geoview::Measurement gone = area;
    gone.source = "Body9";
    p.view().loadMeasurementsJson(QJsonArray{vrix::geoview::measurementToJson(area),
                                             vrix::geoview::measurementToJson(gone)});
    ASSERT_TRUE(p.saveGeometryHistoryProject());

    projectManager reader;
    projectContents contents;
    QString error;
    ASSERT_TRUE(reader.readProjectFile(projectFilePath(p.projectFolder()), contents, error))
        << error.toStdString();
    // Only the measurement whose body exists is written.
    ASSERT_EQ(contents.sketchDimensions.size(), 1);
    // The conversion can fail and yield nothing, so the result is checked before it is
    // dereferenced.
    const auto read = vrix::geoview::measurementFromJson(contents.sketchDimensions[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, "Body1");
    EXPECT_EQ(read->kind, vrix::geoview::MeasurementKind::FaceArea);
    EXPECT_EQ(read->offsetU, 0.02);
}
