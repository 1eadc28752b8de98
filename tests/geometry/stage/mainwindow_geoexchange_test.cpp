// Import and export in the window: STL bodies named after the stored ones in one undoable step,
// refused files that change nothing, a STEP file as one step whatever tool is armed, and the
// export into the project's Geometry folder.
#include "geometry/kernel/solid.h"
#include "geometry/stage/geometrytools.h"
#include "stagefixture.h"
#include "base/logger.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vrix::geostage;

namespace {

// ASCII STL of unit cubes (in file units) side by side along x, two units apart.
QByteArray cubesStl(int count)
{
    // Corners by bits (x, y, z); each face listed counter-clockwise seen from outside.
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    QByteArray text = "solid cubes\n";
    // Bits 0, 1 and 2 of a corner number are its x, y and z, and cube c starts at x = 2c. For c =
    // 1, corner 5 (binary 101) gives "3 0 1". The gap of one unit between cubes keeps them from
    // touching, so they import as separate bodies.
    for (int c = 0; c < count; ++c) {
        const auto corner = [c](int i) {
            return QStringLiteral("%1 %2 %3").arg(2 * c + (i & 1)).arg((i >> 1) & 1).arg(i >> 2);
        };
        // Each square is split along the diagonal from its first to its third corner, so {0, 2, 3,
        // 1} gives 0, 2, 3 and 0, 3, 1. Both keep the order of the square, and a cube comes to 12
        // triangles.
        for (const auto& f : faces)
            for (const auto& tri : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
                // The normal is written as zero, so only the vertex order tells which side is
                // outside.
                text += "facet normal 0 0 0\nouter loop\n";
                for (int i : tri)
                    text += "vertex " + corner(i).toUtf8() + "\n";
                text += "endloop\nendfacet\n";
            }
    }
    return text + "endsolid cubes\n";
}

// The file is closed when the local QFile goes out of scope, so the bytes are on disk before the
// caller uses the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Returns an empty string when the sample folder is not set or the file is not there; callers test
// for that and leave out the checks that need the sample.
QString occtSample(const QString& relative)
{
    const QString root = vrix::test::occtDataDir();
    const QString path = root + QLatin1Char('/') + relative;
    return root.isEmpty() || !QFile::exists(path) ? QString() : path;
}

// Tests queue the answers to the coming dialogs, trigger the menu action, then read what was asked
// and shown from the prompt. As a member, the prompt exists before SetUp runs and so catches the
// message of the first start.
class GeoExchangeTest : public GeoStageTest {
protected:
    vrix::test::ScopedPrompt prompt;

    void SetUp() override
    {
        GeoStageTest::SetUp();
        // Cleared after the base SetUp, so that message counts and indexes in the tests start from
        // zero.
        prompt->messages.clear();  // the first start's "Project Created"
    }
    QTemporaryDir dir;

    QStringList undoOperations()
    {
        QStringList ops;
        for (const auto& step : p.undoStack())
            ops << step.operation;
        return ops;
    }
};

}  // namespace

TEST_F(GeoExchangeTest, StlBodiesFollowTheStoredNamesAndUndoAsOneStep)
{
    vrix::geometry::Solid box;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {0.01, 0.01, 0.01}, box));
    // Takes the name Body1, so the imported cubes must start at Body2. The box lies inside the
    // first cube and does not widen the extents checked below. The step count is read after this
    // load, so only the import is counted.
    p.store().loadSolid("Body1", box);
    const qsizetype stepsBefore = p.undoStack().size();

    // A capital suffix is still an STL file; feet scale the file by 0.3048.
    prompt->fileAnswers.enqueue(writeFile(dir, "cubes.STL", cubesStl(3)));
    // Both answers must be queued before the trigger, since the import asks for the file and the
    // unit while the action runs.
    prompt->inputAnswers.enqueue(QStringLiteral("Feet (ft)"));
    ui.actionGeometry->trigger();

    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    ASSERT_EQ(prompt->itemRequests.size(), 1);
    EXPECT_EQ(prompt->itemRequests[0].items,
              (QStringList{"Millimetres (mm)", "Metres (m)", "Inches (in)", "Feet (ft)"}));
    EXPECT_EQ(prompt->itemRequests[0].current, 0);  // SI with millimetres
    for (const char* name : {"Body2", "Body3", "Body4"})
        EXPECT_TRUE(p.store().solidMap().contains(name)) << name;
    // Three cubes of 12 triangles each.
    EXPECT_EQ(p.status(), "Imported 3 native body/bodies from STL (36 triangles).");
    ASSERT_EQ(p.undoStack().size(), stepsBefore + 1);
    EXPECT_EQ(p.undoStack().last().operation, "Import STL");
    // Five cubes' widths of 0.3048 m along x (three cubes two feet apart).
    EXPECT_TRUE(p.extentLabel()->text().contains("ΔX=1.524 m")) << p.extentLabel()->text().toStdString();

    // One undo has to remove all three bodies and leave the box that was there before.
    ui.action_Undo->trigger();
    for (const char* name : {"Body2", "Body3", "Body4"})
        EXPECT_FALSE(p.store().solidMap().contains(name)) << name;
    EXPECT_TRUE(p.store().solidMap().contains("Body1"));
    ui.action_Redo->trigger();
    EXPECT_TRUE(p.store().solidMap().contains("Body4"));
}

TEST_F(GeoExchangeTest, RefusedOrUnreadableStlChangesNothing)
{
    const qsizetype stepsBefore = p.undoStack().size();
    const QString open = occtSample("stl/TR12J_OCC64K.stl");
    // This part runs only where the sample is installed; the rest of the test needs no outside
    // file.
    if (!open.isEmpty()) {
        prompt->fileAnswers.enqueue(open);
        prompt->inputAnswers.enqueue(QStringLiteral("Millimetres (mm)"));
        ui.actionGeometry->trigger();
        // Asserted, because the next lines index the first message.
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "STL import");
        EXPECT_FALSE(prompt->messages[0].text.isEmpty());
        EXPECT_EQ(p.status(), prompt->messages[0].text);
        EXPECT_TRUE(p.store().solidMap().isEmpty());
        EXPECT_EQ(p.undoStack().size(), stepsBefore);
    }

    // Starts with other text to show that the call overwrites it. Calling importStl directly
    // bypasses the dialogs, so the reason for the failure comes back through this string.
    QString error = "stale";
    EXPECT_FALSE(p.importStl(dir.filePath("missing.stl"), 1.0, &error));
    EXPECT_EQ(error, "The STL file could not be opened:\n" + dir.filePath("missing.stl"));
    // Cancelling the unit choice imports nothing.
    prompt->fileAnswers.enqueue(writeFile(dir, "one.stl", cubesStl(1)));
    // An invalid QVariant plays the part of the cancelled unit choice; a file has already been
    // chosen by then.
    prompt->inputAnswers.enqueue(QVariant());
    ui.actionGeometry->trigger();
    EXPECT_TRUE(p.store().solidMap().isEmpty());
    EXPECT_EQ(p.undoStack().size(), stepsBefore);
}

TEST_F(GeoExchangeTest, StepFileIsOneImportStepWhateverToolIsArmed)
{
    const QString screw = occtSample("step/screw.step");
    if (screw.isEmpty())
        GTEST_SKIP() << "occt-misc sample files are not installed";
    // Arms a drawing tool first, to show that the import does not depend on the active one.
    click(ui.pushButton_geoBox);
    ASSERT_EQ(p.activeTool(), ToolBox);
    const qsizetype stepsBefore = p.undoStack().size();
    prompt->fileAnswers.enqueue(screw);
    vrix::test::LogCapture log;
    ui.actionGeometry->trigger();

    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    // STEP bodies are looked up in the shape map, whereas the STL bodies above are in the solid
    // map.
    EXPECT_TRUE(p.store().shapeMap().contains("Body1"));
    // The log names the file and the bodies it brought.
    ASSERT_FALSE(log.lines.isEmpty());
    // The expected start comes from the logger itself, formatted with empty texts, so the test
    // does not repeat the line format.
    EXPECT_TRUE(log.lines.last().startsWith(Logger::formatLine(0, {}, {})));
    EXPECT_TRUE(log.lines.last().endsWith("Imported 1 body/bodies from STEP (Body1): " + screw))
        << log.lines.join('|').toStdString();
    ASSERT_EQ(p.undoStack().size(), stepsBefore + 1);
    EXPECT_EQ(p.undoStack().last().operation, "Import STEP");
    EXPECT_TRUE(p.undoStack().last().importedBodies);
    EXPECT_EQ(p.undoStack().last().resultBodies.keys(), QStringList{"Body1"});
    EXPECT_EQ(p.extentLabel()->text(), "📦 ΔX=0.020 m, ΔY=0.020 m, ΔZ=0.042 m");

    ui.action_Undo->trigger();
    EXPECT_TRUE(p.store().shapeMap().isEmpty());
    ui.action_Redo->trigger();
    EXPECT_TRUE(p.store().shapeMap().contains("Body1"));
}

TEST_F(GeoExchangeTest, ExportWritesTheProjectNamedStepFile)
{
    const QString project = dir.filePath("Duct");
    // Only the project folder is made here. The Geometry folder below it has to come from the
    // program, and the file takes its name from the last part of the project path, Duct.
    ASSERT_TRUE(QDir().mkpath(project));
    p.setProjectFolder(project);

    // Nothing to export: the writer's message, and no file.
    ui.actionGeometry_export->trigger();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Geometry export");
    EXPECT_EQ(prompt->messages[0].text, "No solid geometry is available to export.");
    EXPECT_EQ(p.status(), "No solid geometry is available to export.");

    vrix::geometry::Solid box;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {0.01, 0.01, 0.01}, box));
    p.store().loadSolid("Body1", box);
    ui.actionGeometry_export->trigger();
    const QString file = project + "/Geometry/Duct_geometry.step";
    // Messages add up over both exports, so the second one is at index 1.
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[1].text, "Geometry exported to:\n" + QDir::toNativeSeparators(file));
    EXPECT_EQ(p.status(), "Geometry exported to Geometry folder.");
    // QFileInfo gives size 0 for a file that does not exist, so this checks both that the file is
    // there and that it has content.
    EXPECT_GT(QFileInfo(file).size(), 0);
}
