/*
 * Sends STEP data through real files in the test home directory. Shapes built with the CAD kernel
 * are written by a plain writer, read back by Geo, and judged by the body list Geo signals and the
 * messages a scripted prompt records. Within a test both lists carry over between imports unless
 * cleared, so expected counts depend on the order of the steps. The export test ends by importing
 * what it wrote.
 */
#include "geometry/model/geo.h"
#include "geometry/model/stepexport.h"

#include "modelfixtures.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"

#include "geometry/kernel/occtbridge.h"

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

// Only joins the names: neither the file nor a parent folder is created, which the missing-file
// and missing-folder cases rely on.
QString tempPath(const QString& name)
{
    return QDir(tempHome()).filePath(name);
}

// Writes shapes to a STEP file the plain way, as another CAD program would.
QString writeRaw(const TopoDS_Shape& shape, const QString& name)
{
    STEPControl_Writer writer;
    // The setting is process-wide and outlasts the call. It makes the writer take model lengths as
    // metres; under the library's default of millimetres the box would be written a thousand times
    // smaller.
    Interface_Static::SetCVal("xstep.cascade.unit", "M");
    writer.Transfer(shape, STEPControl_AsIs);
    const QString path = tempPath(name);
    writer.Write(path.toUtf8().constData());
    return path;
}

// Collects the faces of a solid in explorer order, leaving out the one at index skip. Indices
// start at 0, so -1 matches no face and keeps the shell whole.
TopoDS_Shell shellOfFaces(const TopoDS_Shape& solid, int skip)
{
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    int i = 0;
    for (TopExp_Explorer it(solid, TopAbs_FACE); it.More(); it.Next(), ++i)
        if (i != skip)
            builder.Add(shell, it.Current());
    shell.Closed(skip < 0);
    return shell;
}

struct Imported {
    explicit Imported(Geo& geo)
    {
        // The lambda captures this, so the object must not be copied or moved and must exist
        // whenever geo emits. Each signal replaces the list, so the sizes in the tests count
        // everything geo sends, not what the last file added.
        QObject::connect(&geo, &Geo::BodyToGeoWindow,
                         [this](const QList<geoBody>& b) { bodies = b; });
    }
    QList<geoBody> bodies;
};

TEST(StepImport, ClosedShellsBecomeSolidsAndOpenOnesAreRefused)
{
    ScopedPrompt prompt;
    Geo geo;
    Imported imported(geo);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();

    geo.syncNameCounters({"Body4"});
    geo.importStep(writeRaw(box, "solid.step"));
    ASSERT_EQ(imported.bodies.size(), 1);
    EXPECT_EQ(imported.bodies[0].name, "Body5");
    EXPECT_TRUE(prompt->messages.isEmpty());

    geo.importStep(writeRaw(shellOfFaces(box, -1), "shell.step"));
    ASSERT_EQ(imported.bodies.size(), 2);
    EXPECT_EQ(imported.bodies[1].shape.ShapeType(), TopAbs_SOLID);

    // Five of the six faces remain. The gap is bounded by four edges, each now used by one face
    // only, hence the 4 free edges in the message.
    geo.importStep(writeRaw(shellOfFaces(box, 2), "open.step"));
    EXPECT_EQ(imported.bodies.size(), 2);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "STEP import");
    EXPECT_TRUE(prompt->messages[0].text.startsWith(
        "The STEP file contains an open or non-manifold shell (4 free edges, 0 non-manifold "
        "edges after sewing)."))
        << prompt->messages[0].text.toStdString();

    BRep_Builder builder;
    TopoDS_Compound solidAndFace;
    builder.MakeCompound(solidAndFace);
    builder.Add(solidAndFace, BRepPrimAPI_MakeBox(gp_Pnt(5, 0, 0), 1, 1, 1).Shape());
    TopExp_Explorer face(box, TopAbs_FACE);
    builder.Add(solidAndFace, face.Current());
    // The reader hands the loose face back as an open shell: the file is refused as a whole,
    // the valid solid beside the face included.
    geo.importStep(writeRaw(solidAndFace, "loose.step"));
    EXPECT_EQ(imported.bodies.size(), 2);
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_TRUE(prompt->messages[1].text.endsWith("No geometry was imported."));

    // Files the reader cannot read are refused with the reason the file shows and the reader's
    // own status, and nothing is imported.
    QFile good(writeRaw(box, "good.step"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray whole = good.readAll();
    // Half of a good file still begins with the right header but has lost its end marker, so it is
    // refused for another reason than the junk.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } unreadable[] = {
        {"empty.step", "", "The file is empty."},
        {"junk.step", "not a step file",
         "The file is not a STEP file: it does not begin with ISO-10303-21."},
        {"truncated.step", whole.left(whole.size() / 2),
         "The file is truncated: it ends before END-ISO-10303-21."},
    };
    for (const auto& u : unreadable) {
        QFile file(tempPath(u.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(u.bytes);
        file.close();
        // Cleared each round so that index 0 is this file's message; the bodies are kept, so their
        // count must stay at 2.
        prompt->messages.clear();
        geo.importStep(file.fileName());
        EXPECT_EQ(imported.bodies.size(), 2) << u.name;
        ASSERT_EQ(prompt->messages.size(), 1) << u.name;
        EXPECT_EQ(prompt->messages[0].text.toStdString(),
                  ("Failed to read STEP file:\n" + file.fileName() + "\n\n" + u.reason +
                   "\n(STEP reader: the file could not be parsed.)")
                      .toStdString());
    }
    prompt->messages.clear();
    geo.importStep(tempPath("missing.step"));
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text.toStdString(),
              ("Failed to read STEP file:\n" + tempPath("missing.step") +
               "\n\nThe file does not exist.\n(STEP reader: the file could not be opened.)")
                  .toStdString());
}

TEST(StepImport, ScrewArrivesInMetres)
{
    const QString dir = occtDataDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "occt-misc sample files are not installed";
    ScopedPrompt prompt;
    Geo geo;
    Imported imported(geo);
    geo.importStep(QDir(dir).filePath("step/screw.step"));
    ASSERT_EQ(imported.bodies.size(), 1) << prompt->texts().join("\n").toStdString();
    Bnd_Box box;
    BRepBndLib::Add(imported.bodies[0].shape, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The longest side is used because the axis the screw lies along does not matter. A length of
    // 30 mm gives 0.03; left in millimetres it would give 30 and break the upper bound.
    const double longest = std::max({x1 - x0, y1 - y0, z1 - z0});
    // The screw is a few centimetres long: in metres that is well below one.
    EXPECT_GT(longest, 0.005);
    EXPECT_LT(longest, 0.5);
}

TEST(StepExport, WritesSolidsAtomicallyAndRefusesWhatHasNone)
{
    QString error;
    // Shapes and path are both missing here, so the message also shows that the path is checked
    // first, with blanks counting as empty.
    EXPECT_FALSE(writeStepFile({}, "  ", &error));
    EXPECT_EQ(error, "Output file path is empty.");

    TopExp_Explorer face(BRepPrimAPI_MakeBox(1, 1, 1).Shape(), TopAbs_FACE);
    const QString target = tempPath("export.step");
    EXPECT_FALSE(writeStepFile({{"Sur1", face.Current()}}, target, &error));
    EXPECT_EQ(error, "No solid geometry is available to export.");
    EXPECT_FALSE(QFile::exists(target));

    // Gives the export a file to replace; were the old text left in place, the import further down
    // would find no bodies.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The mesh cube has faces without a surface, yet it must count as a solid for export, next to
    // an ordinary box.
    const TopoDS_Shape mesh = solidToOcct(meshCube({0, 0, 0}, 1));
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_TRUE(hasFaceWithoutSurface(mesh));
    ASSERT_TRUE(writeStepFile({{"Body1", mesh}, {"Body2", BRepPrimAPI_MakeBox(1, 1, 1).Shape()}},
                              target, &error))
        << error.toStdString();
    // The pattern would also catch a leftover temporary file named after the target.
    EXPECT_EQ(QDir(tempHome()).entryList({"export.step*"}, QDir::Files),
              QStringList{"export.step"});

    ScopedPrompt prompt;
    Geo geo;
    Imported imported(geo);
    geo.importStep(target);
    EXPECT_EQ(imported.bodies.size(), 2) << prompt->texts().join("\n").toStdString();

    // A folder that does not exist: the write fails and leaves nothing behind.
    EXPECT_FALSE(writeStepFile({{"Body2", BRepPrimAPI_MakeBox(1, 1, 1).Shape()}},
                               tempPath("missing/export.step"), &error));
    EXPECT_EQ(error, "Failed to write STEP file.");
}

}  // namespace
