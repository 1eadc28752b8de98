// The native meshing job: reading the exported patches, the input fingerprint, and whole jobs on
// the worker thread with checkMesh as the last step.
#include "mesh/workflow/mesh.h"
#include "mesh/workflow/nativejobio.h"

#include "meshing/native/records.h"
#include "support/checkmesh.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// One ASCII solid of the given triangles.
QByteArray solid(const char* name, const std::vector<std::array<std::array<double, 3>, 3>>& tris)
{
    QByteArray out = QByteArray("solid ") + name + "\n";
    for (const auto& t : tris) {
        // The normal is left at zero, so the orientation of a facet is given by the order of its
        // vertices.
        out += " facet normal 0 0 0\n  outer loop\n";
        // QByteArray::number writes 1.0 as "1". The folded box test below relies on this when it
        // searches for the text "vertex 1 1 1".
        for (const auto& p : t)
            out += "   vertex " + QByteArray::number(p[0]) + " " + QByteArray::number(p[1]) + " " +
                   QByteArray::number(p[2]) + "\n";
        out += "  endloop\n endfacet\n";
    }
    return out + "endsolid " + name + "\n";
}

// Creates the missing parent folders first, so callers can write straight into a new project. The
// file is flushed and closed when it goes out of scope, and a failed ASSERT leaves this helper but
// not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Turns the reader's exception into its text, and a successful read into an empty string. An
// exception of another type passes through and fails the test.
std::string readError(const QString& dir)
{
    std::atomic<bool> cancel{false};
    try {
        readExportedNativeSurface(dir, cancel);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// The unit box as six exported patch files, two triangles per face, outward.
void exportBox(const QString& triSurface, double size = 1.0)
{
    const double s = size;
    using T = std::array<std::array<double, 3>, 3>;
    // Splits the four corners along the diagonal from a to c. The corners must run around the
    // face, and their order sets the side the face looks to.
    auto quad = [](std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c,
                   std::array<double, 3> d) {
        return std::vector<T>{{a, b, c}, {a, c, d}};
    };
    // The corner order gives the outward direction. Here the first edge runs along +z and the
    // second along +y, and their cross product points to -x, away from the box.
    writeFile(triSurface + "/inlet.stl",
              solid("inlet", quad({0, 0, 0}, {0, 0, s}, {0, s, s}, {0, s, 0})));
    writeFile(triSurface + "/outlet.stl",
              solid("outlet", quad({s, 0, 0}, {s, s, 0}, {s, s, s}, {s, 0, s})));
    writeFile(triSurface + "/bottom.stl",
              solid("bottom", quad({0, 0, 0}, {0, s, 0}, {s, s, 0}, {s, 0, 0})));
    writeFile(triSurface + "/top.stl",
              solid("top", quad({0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s})));
    writeFile(triSurface + "/front.stl",
              solid("front", quad({0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s})));
    writeFile(triSurface + "/back.stl",
              solid("back", quad({0, s, 0}, {0, s, s}, {s, s, s}, {s, s, 0})));
}

TEST(NativeJobInput, PatchFilesBecomePatchesInNameOrder)
{
    QTemporaryDir dir;
    const QString tri = dir.filePath("triSurface");
    // The two halves of a unit square, which share the edge from (1,0,0) to (0,1,0).
    const std::vector<std::array<std::array<double, 3>, 3>> two{
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}};
    writeFile(tri + "/outflow.stl", solid("outflow", {two[0]}));
    writeFile(tri + "/SYMmetry.stl", solid("SYMmetry", {two[0]}));
    writeFile(tri + "/Inlet_1.stl", solid("Inlet_1", two));
    // This file and the one with the IFC_ prefix lie beside the patches but are not read as
    // patches, so five files give three.
    writeFile(tri + "/closed_geometry.stl", solid("all", two));
    writeFile(tri + "/IFC_baffle.stl", solid("baffle", two));
    std::atomic<bool> cancel{false};
    const vrix::meshing::Surface s = readExportedNativeSurface(tri, cancel);
    ASSERT_EQ(s.patches.size(), 3u);
    // The order is case-sensitive, with capitals first: "SYMmetry" comes before "outflow", which
    // ignoring case would reverse.
    EXPECT_EQ(s.patches[0].name, "Inlet_1");
    EXPECT_EQ(s.patches[0].type, "patch");
    EXPECT_EQ(s.patches[1].name, "SYMmetry");
    // The type follows from the name whatever its case. "Inlet_1" and "SYMmetry" are recognised
    // and become "patch", while "outflow" is not and becomes "wall".
    EXPECT_EQ(s.patches[1].type, "patch");
    EXPECT_EQ(s.patches[2].name, "outflow");
    EXPECT_EQ(s.patches[2].type, "wall");
    // Two facets sharing two corners give six points: nothing is merged here.
    EXPECT_EQ(s.points.size(), 12u);
    ASSERT_EQ(s.triangles.size(), 4u);
    // Facets take their points in reading order, so the second facet of the first file owns points
    // 3 to 5.
    EXPECT_EQ(s.triangles[1].v, (std::array<std::int32_t, 3>{3, 4, 5}));
    // Inlet_1 supplies triangles 0 and 1, SYMmetry triangle 2 and outflow triangle 3, whose patch
    // index is therefore 2. Face -1 says that a triangle read from STL has no geometry face behind
    // it.
    EXPECT_EQ(s.triangles[3].patch, 2);
    EXPECT_EQ(s.triangles[3].face, -1);

    // A missing domains.json is accepted; a wrong one refuses.
    const std::string regionText =
        "Native meshing requires one exported simulation region in metres.";
    // The unit and the number of regions are broken one at a time, so each check is shown to
    // refuse by itself. The last version has both right and is read without error.
    writeFile(tri + "/domains.json", R"({"units": "mm", "regions": [{}]})");
    EXPECT_EQ(readError(tri), regionText);
    writeFile(tri + "/domains.json", R"({"units": "m", "regions": [{}, {}]})");
    EXPECT_EQ(readError(tri), regionText);
    writeFile(tri + "/domains.json", R"({"units": "m", "regions": [{}]})");
    EXPECT_EQ(readError(tri), "");
}

TEST(NativeJobInput, RefusedInputs)
{
    QTemporaryDir dir;
    EXPECT_EQ(readError(dir.filePath("none")),
              "Export geometry to Mesh before starting native meshing.");
    const std::vector<std::array<std::array<double, 3>, 3>> one{
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
    struct Case {
        QByteArray content;
        std::string error;
    };
    // Each row breaks the format at a different point: a second solid after the first, a facet
    // normal that is not a number, a vertex with two coordinates, or a missing end. The 84 bytes
    // in the second row are as long as the header and triangle count of a binary STL, which gets
    // its own message. One message quotes wall.stl, so the loop below must write under that name.
    const Case cases[] = {
        {solid("a", one) + solid("b", one), "Incomplete or trailing data in exported STL patch."},
        {QByteArray(80, 'x') + QByteArray(4, '\0'),
         "Native meshing expects the ASCII STL patches written by the geometry exporter. "
         "Re-export geometry."},
        {"", "Native patch input is empty."},
        {"solid a\n facet normal 0 0 x\n", "Invalid STL normal."},
        {"solid a\n facet normal 0 0 1\n outer loop\n vertex 0 0\n endloop", "Invalid STL vertex."},
        {"solid a\n facet normal 0 0 1\n outer ring\n", "Malformed exported STL patch: wall.stl"},
        {"solid a\n vertex 0 0 0\nendsolid a\n", "Malformed exported STL facet."},
        {"solid a\n", "Incomplete or trailing data in exported STL patch."},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the reader sees one file and the error can come from that
        // file alone.
        QTemporaryDir tri;
        writeFile(tri.filePath("wall.stl"), c.content);
        EXPECT_EQ(readError(tri.path()), c.error) << c.content.toStdString();
    }
    QTemporaryDir regions;
    // A single file in the regions subfolder is enough for the refusal, even with no patch file
    // beside it.
    writeFile(regions.filePath("regions/fluid.stl"), solid("a", one));
    EXPECT_EQ(readError(regions.path()),
              "Native meshing does not yet support internal surfaces or multiple regions.");
}

TEST(NativeJobInput, FingerprintFollowsInputAndCellSize)
{
    vrix::meshing::Surface s;
    s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // One triangle over points 0, 1 and 2, in patch 0 and without a geometry face.
    s.triangles = {{{0, 1, 2}, 0, -1}};
    s.patches = {{"wall", "wall"}};
    const QByteArray a = nativeInputFingerprint(s, 0.1);
    EXPECT_EQ(a.size(), 32);
    EXPECT_EQ(nativeInputFingerprint(s, 0.1), a);
    EXPECT_NE(nativeInputFingerprint(s, 0.2), a);
    // The points and triangles stay the same, so this shows that a patch name alone changes the
    // fingerprint. A surface made under old names is then not taken for a match.
    vrix::meshing::Surface renamed = s;
    renamed.patches[0].name = "other";
    EXPECT_NE(nativeInputFingerprint(renamed, 0.1), a);
    // A projector is a function, and its behaviour cannot be read into a fingerprint. Without a
    // source text the result is therefore empty, meaning that no comparison is possible. Once the
    // text describes the geometry, the usual 32 bytes come back.
    vrix::meshing::Surface hooked = s;
    hooked.faceProjector = [](int, vrix::meshing::Point, vrix::meshing::Point&) {
        return false;
    };
    EXPECT_TRUE(nativeInputFingerprint(hooked, 0.1).isEmpty());
    hooked.text = "geometry";
    EXPECT_EQ(nativeInputFingerprint(hooked, 0.1).size(), 32);
    EXPECT_EQ(nativePointBudget(0), 0u);
    EXPECT_GT(nativePointBudget(std::uint64_t(1) << 33), 1000000u);
}

bool stagingFolderLeft(const QString& caseDir)
{
    // The folder name starts with a dot, so the listing needs the Hidden flag. Without it the
    // folder would be missed and the cleanup checks would pass for nothing.
    return !QDir(caseDir)
                .entryList({".native-mesh-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty();
}

bool waitFinished(QSignalSpy& spy)
{
    // The count comes first because wait() sees new signals alone. If the job had ended before the
    // call, waiting would run the full five minutes and then report a failure.
    return spy.count() > 0 || spy.wait(300000);
}

TEST(NativeJob, VolumeJobIsValidatedPublishedAndReusesItsSurface)
{
    if (!vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "checkMesh not installed";
    QTemporaryDir dir;
    Mesh mesh;
    // Setting the path also sets caseDir, so it must come before the export that writes below that
    // folder.
    mesh.setPath(dir.filePath("Box"));
    exportBox(mesh.caseDir + "/constant/triSurface");
    vrix::test::LogCapture logs;
    QSignalSpy finished(&mesh, &Mesh::meshFinished);
    QSignalSpy progress(&mesh, &Mesh::updProgressToMainWin);
    QSignalSpy surfaces(&mesh, &Mesh::nativeSurfaceReady);
    // The call returns while the job is still working. Its signals reach the spies when the event
    // loop runs inside the wait below.
    mesh.setAndRunNativeMesh(0.25);
    EXPECT_TRUE(mesh.isRunning());
    ASSERT_TRUE(waitFinished(finished));
    ASSERT_TRUE(finished.at(0).at(0).toBool()) << logs.lines.join('\n').toStdString();
    EXPECT_EQ(surfaces.count(), 1);
    // Progress stays at 92 while checkMesh runs, then ends at 100.
    QList<int> values;
    for (const auto& args : progress)
        values.append(args.at(0).toInt());
    ASSERT_GE(values.size(), 2);
    EXPECT_EQ(values.at(values.size() - 2), 92);
    EXPECT_EQ(values.last(), 100);
    EXPECT_TRUE(logs.lines.filter("Published validated native OpenFOAM tetrahedral mesh.").size() ==
                1)
        << logs.lines.join('\n').toStdString();
    // Runs checkMesh again on the published case, apart from the job's own check. The unit box
    // must keep its volume of 1, so a lost or doubled cell would show here.
    const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(mesh.caseDir);
    EXPECT_TRUE(report.meshOk) << report.output.toStdString();
    EXPECT_NEAR(report.totalVolume, 1.0, 1e-6);
    QFile log(mesh.caseDir + "/log.nativeMesh");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.startsWith("Native size limits: no prototype point, triangle or STL byte cap; "
                                "manual cancellation.\nGenerated fresh native surface.\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nNative Delaunay: ")) << text.toStdString();
    // The staging folder goes once the job's last holder lets go of it.
    for (int i = 0; i < 50 && stagingFolderLeft(mesh.caseDir); ++i)
        QTest::qWait(100);
    EXPECT_FALSE(stagingFolderLeft(mesh.caseDir));

    // The same input and cell size again: the inspected surface is reused.
    finished.clear();
    mesh.setAndRunNativeMesh(0.25);
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // An open QFile cannot be opened again, so it is closed first and then read from the start for
    // the second job's log.
    log.close();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(
        "\nReused inspected native surface; geometry, patches and cell size match.\n"));
}

TEST(NativeJob, RefusalsAndAStopDuringAJob)
{
    QTemporaryDir dir;
    Mesh mesh;
    vrix::test::LogCapture logs;
    QSignalSpy failed(&mesh, &Mesh::nativeMeshFailed);
    QSignalSpy finished(&mesh, &Mesh::meshFinished);
    // With no project path the refusal comes during the call itself, so both signals are checked
    // without waiting. A refused start still reports meshFinished with false, so a listener is not
    // left waiting.
    mesh.setAndRunNativeMesh(0.25);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              "Save the project and export its geometry before native meshing.");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());

    mesh.setPath(dir.filePath("Box"));
    exportBox(mesh.caseDir + "/constant/triSurface");
    mshZone zone;
    zone.refinement = true;
    // Assigned directly to the member, past the filtering in setRefinementBoxes, so a zone with
    // just its refinement flag set reaches the job's own check.
    mesh.refinementZones = {zone};
    mesh.setAndRunNativeMesh(0.25);
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.at(1).at(0).toString(),
              "Native meshing does not yet support volume refinement, porous or rotating zones. "
              "Disable these settings or use Generate.");
    EXPECT_FALSE(stagingFolderLeft(mesh.caseDir));

    // A file where the mesh folder must go: the job fails in the worker and says why.
    mesh.refinementZones.clear();
    QTemporaryDir other;
    mesh.setPath(other.filePath("Case"));
    writeFile(mesh.caseDir, "not a folder");
    mesh.setAndRunNativeMesh(0.25);
    ASSERT_EQ(failed.count(), 3);
    EXPECT_EQ(failed.at(2).at(0).toString(), "Cannot create the project mesh directory.");

    // A box with its corner pushed through the bottom: refused by a crossing pair of triangles,
    // and no mesh appears.
    mesh.setPath(other.filePath("Folded"));
    const QString folded = mesh.caseDir + "/constant/triSurface";
    exportBox(folded);
    // The corner (1,1,1) belongs to the outlet, top and back patches. Moving it in all three files
    // keeps the surface closed, so the crossing at z = -0.5, below the bottom face at z = 0, is
    // the one defect to find.
    for (const QString& name : QDir(folded).entryList({"*.stl"})) {
        QFile file(folded + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll().replace("vertex 1 1 1\n", "vertex 0.3 0.3 -0.5\n");
        // Closed before writeFile opens the same path again for writing.
        file.close();
        writeFile(folded + "/" + name, text);
    }
    mesh.setAndRunNativeMesh(0.25);
    // The refusal may arrive before or during the wait, so the count is checked first. This is the
    // fourth failure, at index 3.
    ASSERT_TRUE(failed.count() > 3 || failed.wait(60000));
    const QString refusal = failed.at(3).at(0).toString();
    EXPECT_TRUE(refusal.startsWith("The surface intersects itself: triangle (") &&
                refusal.contains("(0.3,0.3,-0.5)"))
        << refusal.toStdString();
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/constant/polyMesh/faces"));
    // The job's log ends with the reason, once and with its line end.
    const auto loggedOnce = [&](const QString& reason) {
        QFile log(mesh.caseDir + "/log.nativeMesh");
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_EQ(text.count(reason), 1) << text.toStdString();
        EXPECT_TRUE(text.endsWith(reason + "\n")) << text.toStdString();
    };
    loggedOnce(refusal);

    // Internal surfaces are refused by the reader, in a surface job as in a volume job.
    mesh.setPath(other.filePath("Baffled"));
    exportBox(mesh.caseDir + "/constant/triSurface");
    // The box itself stays complete and valid, so the single triangle at x = 0.5 in the internal
    // subfolder is the sole reason for the refusal.
    writeFile(mesh.caseDir + "/constant/triSurface/internal/baffle.stl",
              solid("baffle", {{{{0.5, 0.2, 0.2}, {0.5, 0.8, 0.2}, {0.5, 0.8, 0.8}}}}));
    const QString internal =
        "Native meshing does not yet support internal surfaces or multiple regions.";
    for (const bool surfaceOnly : {true, false}) {
        SCOPED_TRACE(surfaceOnly ? "surface" : "volume");
        // This spy is cleared for each run so that the wait belongs to the current job. The
        // failure spy keeps counting, which is why its last entry is read below.
        finished.clear();
        if (surfaceOnly)
            mesh.setAndRunNativeSurface(0.25);
        else
            mesh.setAndRunNativeMesh(0.25);
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_EQ(failed.last().at(0).toString(), internal);
        // Both runs end with the same reason, so a count of one after the second also shows that
        // the log starts anew with each job.
        loggedOnce(internal);
    }

    // resetState during a job waits for it; nothing of that job arrives afterwards.
    mesh.setPath(dir.filePath("Box"));
    const int before = finished.count();
    QSignalSpy progress(&mesh, &Mesh::updProgressToMainWin);
    QSignalSpy surfaces(&mesh, &Mesh::nativeSurfaceReady);
    // The cell size is a fifth of the 0.25 used before, which makes the job long enough to be
    // still running when the reset comes.
    mesh.setAndRunNativeMesh(0.05);
    ASSERT_TRUE(mesh.isRunning());
    mesh.resetState();
    EXPECT_FALSE(mesh.isRunning());
    // The counts are taken after the reset, because signals sent while it waits for the job are
    // allowed.
    const int progressAfterReset = progress.count();
    const int finishedAfterReset = finished.count();
    // Runs the event loop so that a signal still queued from the stopped job would be delivered
    // and change the counts.
    QTest::qWait(300);
    EXPECT_EQ(progress.count(), progressAfterReset);
    EXPECT_EQ(surfaces.count(), 0);
    EXPECT_EQ(finished.count(), finishedAfterReset);
    EXPECT_GE(finishedAfterReset, before);
}

}  // namespace
