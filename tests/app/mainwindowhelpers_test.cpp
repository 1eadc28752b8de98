/*
 * Checks the helper functions behind the main window, which turn names, numbers, shapes and
 * project folders into the texts, colours and lists it shows. The simpler ones run through tables
 * of inputs and expected results. Those that read the disk get a small project tree in a temporary
 * folder, which is removed when the test ends. Where a tree grows during a test, the order of the
 * steps matters, because each check sees the files written before it.
 */
#include "app/mainwindowhelpers.h"
#include "mesh/meshrecords.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pnt.hxx>

namespace {

// Missing parent folders are created first. The default text leaves an empty file, which is enough
// where only the file's name counts. A failed ASSERT leaves this helper but not the test that
// called it.
void writeFile(const QString& path, const QByteArray& text = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(MainWindowHelpers, StageIndexTrimsAndIgnoresCase)
{
    // The whole name has to match after trimming: "Results" and "mesh2" are unknown, and unknown
    // or empty names fall back to 0, the geometry stage.
    const struct {
        const char* name;
        int index;
    } cases[] = {{"geometry", 0}, {" Mesh ", 1},  {"SETUP", 2}, {"solution", 3},
                 {"result", 4},   {"Results", 0}, {"", 0},      {"mesh2", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(stageIndex(QString::fromLatin1(c.name)), c.index) << c.name;
}

TEST(MainWindowHelpers, FormatFixedHidesOnlyTinyValuesSign)
{
    // -4e-7 loses its sign but -4e-4 keeps it although both round to zero at three decimals, so
    // the cut-off depends on the value and not on the printed digits. 2.5 without decimals gives
    // 3, a half rounded up and not to the even 2.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{-4e-7, 3, "0.000"},    {-4e-4, 3, "-0.000"}, {1e-6, 6, "0.000001"},
                 {-1.23456, 2, "-1.23"}, {2.5, 0, "3"},        {0.0, 1, "0.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.value, c.decimals), QLatin1String(c.text)) << c.value;
    EXPECT_EQ(vectorText(QVector3D(0.6f, -0.0001f, 1.0f)), "0.600 -0.000 1.000");
}

TEST(MainWindowHelpers, ZoneAxisRunsFromACylindersCentreToItsHeightPoint)
{
    // A height of (3, 0, 4) has length 5 and gives 0.6, 0, 0.8. An exactly zero height and a zone
    // that is not a cylinder both take the z axis, whereas a tiny but non-zero height gives the
    // zero vector.
    const struct {
        const char* type;
        QVector3D height;  // the centre is the origin
        const char* axis;
    } cases[] = {
        {"Cylinder", {0, 0, 2}, "0.000 0.000 1.000"},
        {"cylinder", {3, 0, 4}, "0.600 0.000 0.800"},
        {"cylinder", {0, 0, 0}, "0.000 0.000 1.000"},
        {"cylinder", {0, 0.6f, 0.8f}, "0.000 0.600 0.800"},
        {"cylinder", {0, 0, 5e-6f}, "0.000 0.000 0.000"},  // too short to point anywhere
        {"box", {3, 0, 4}, "0.000 0.000 1.000"},
    };
    for (const auto& c : cases) {
        mshZone zone;
        zone.zone_type = QString::fromLatin1(c.type);
        zone.px1 = zone.py1 = zone.pz1 = 0.0f;
        zone.px2 = 1.0f;  // the radius point plays no part
        zone.px3 = c.height.x();
        zone.py3 = c.height.y();
        zone.pz3 = c.height.z();
        EXPECT_EQ(zoneAxisText(zone), QLatin1String(c.axis)) << c.type << " " << c.axis;
    }
}

TEST(MainWindowHelpers, ShapeVerticesAreListedAsTheExplorerMeetsThem)
{
    // The box is built in metres and the scale converts it: 0.002 times 1000 is printed as 2.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(0.002, 0.003, 0.004).Shape();
    const QString mm = describeShapeVertices("Box1", box, 1000.0, "mm");
    EXPECT_TRUE(mm.startsWith("Box1 [Solid]: (0, 0, 4), (0, 0, 0), ")) << mm.toStdString();
    // Nothing is removed: each corner is met once per end of an edge on each of its faces
    // (6 faces x 4 edges x 2 ends).
    EXPECT_EQ(mm.count('('), 48);
    // A corner lies on three faces and ends two edges on each, which makes 6 mentions; eight
    // corners give the 48 above.
    EXPECT_EQ(mm.count("(2, 3, 4)"), 6);
    // The unit label is compared exactly: "MM" is not millimetres.
    EXPECT_TRUE(describeShapeVertices("Box1", box, 1000.0, "MM").contains("(2.000, 3.000, 4.000)"));
    // The unit decides the decimals: none for mm, one for in, three for other labels. Here 0.002,
    // 0.003 and 0.004 m are 0.079, 0.118 and 0.157 in, printed as 0.1, 0.1 and 0.2.
    EXPECT_TRUE(describeShapeVertices("Box1", box, 39.37007874, "in").contains("(0.1, 0.1, 0.2)"));

    const TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(gp_Pnt(-1e-12, 0, 0), gp_Pnt(1, 2, 3)).Edge();
    EXPECT_EQ(describeShapeVertices("L", edge, 1.0, "m"),
              "L [Edge]: (0.000, 0.000, 0.000), (1.000, 2.000, 3.000)");

    // MakeCompound is needed because a default TopoDS_Compound is a null shape; this one is valid
    // but has no parts.
    TopoDS_Compound empty;
    BRep_Builder().MakeCompound(empty);
    EXPECT_EQ(describeShapeVertices("C", empty, 1.0, "m"), "C [Shape]: (no vertices)");

    EXPECT_EQ(shapeTypeColor(TopAbs_SOLID), QColor(80, 160, 255));
    EXPECT_EQ(shapeTypeColor(TopAbs_WIRE), QColor(80, 220, 80));
    EXPECT_EQ(shapeTypeColor(TopAbs_EDGE), QColor(80, 220, 80));
    EXPECT_EQ(shapeTypeColor(TopAbs_VERTEX), QColor(255, 80, 80));
    EXPECT_FALSE(shapeTypeColor(TopAbs_SHELL).isValid());
    EXPECT_FALSE(shapeTypeColor(TopAbs_FACE).isValid());
}

TEST(MainWindowHelpers, CopyKeepsFilesTheTargetAlreadyHolds)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Setup");
    writeFile(source + "/system/controlDict", "new control");
    writeFile(source + "/constant/polyMesh/points", "points");
    writeFile(source + "/0/U", "velocity");
    const QString target = dir.filePath("Solution/case");
    writeFile(target + "/system/controlDict", "old control");

    // Leaving an existing file alone still counts as success, so true does not mean that each file
    // was copied.
    EXPECT_TRUE(copyDirectoryRecursively(source, target));
    EXPECT_EQ(readFile(target + "/system/controlDict"), "old control");
    EXPECT_EQ(readFile(target + "/constant/polyMesh/points"), "points");
    EXPECT_EQ(readFile(target + "/0/U"), "velocity");

    EXPECT_FALSE(copyDirectoryRecursively(dir.filePath("missing"), dir.filePath("out")));
    EXPECT_FALSE(QDir(dir.filePath("out")).exists());
    // A target below a file cannot be made.
    writeFile(dir.filePath("plain"));
    EXPECT_FALSE(copyDirectoryRecursively(source, dir.filePath("plain/case")));
}

TEST(MainWindowHelpers, ChemistrySwitchIsReadFromSetupThenSolution)
{
    const struct {
        const char* setup;     // null: no file
        const char* solution;  // null: no file
        bool on;
    } cases[] = {
        {nullptr, nullptr, false},
        {"chemistryType { solver ode; }\n", "chemistry on;\n", true},
        {"// chemistry on;\n", "chemistry off;", true},  // a comment counts too
        {"Chemistry   OFF ;", "chemistry on;", false},
        {"chemistry yes;", "chemistry\ton ;", true},
        {"mychemistry on;", nullptr, false},
    };
    // Setup decides as soon as it holds a chemistry entry set to on or off, so its OFF beats the
    // on in Solution. An entry such as chemistryType or the value yes decides nothing, and
    // Solution is read next. Each case gets a fresh folder so that no file carries over.
    for (const auto& c : cases) {
        QTemporaryDir project;
        if (c.setup)
            writeFile(project.filePath("Setup/constant/chemistryProperties"), c.setup);
        if (c.solution)
            writeFile(project.filePath("Solution/constant/chemistryProperties"), c.solution);
        EXPECT_EQ(chemistryEnabled(project.path()), c.on)
            << (c.setup ? c.setup : "-") << " / " << (c.solution ? c.solution : "-");
    }
}

TEST(MainWindowHelpers, ResultFieldsComeFromTheLatestTimeWithDerivedNames)
{
    QTemporaryDir project;
    const QString solution = project.filePath("Solution");
    EXPECT_TRUE(resultFieldNames(project.path(), true, true).isEmpty());  // no Solution folder
    QDir().mkpath(solution + "/constant");
    EXPECT_TRUE(resultFieldNames(project.path(), true, true).isEmpty());  // no time folder

    writeFile(solution + "/0/U");
    EXPECT_EQ(resultFieldNames(project.path(), false, false),
              QStringList({"U", "Umag", "Ux", "Uy", "Uz"}));

    // 0.5 is later than 1e-1 and 0; the fields of 0.5 and its region folders count.
    writeFile(solution + "/1e-1/stale");
    for (const char* field : {"U", "p", "T", "phi", "Mach", "yPlus", "vrixMarker", "rDeltaT",
                              "alphaPhi0.water", "alpha.water_0", "alpha.water", "Qdot"})
        writeFile(solution + "/0.5/" + field);
    // Files directly inside a region folder such as solid count as fields; those in uniform or one
    // level deeper do not appear in the lists below.
    writeFile(solution + "/0.5/uniform/time");
    writeFile(solution + "/0.5/solid/Ts");
    writeFile(solution + "/0.5/solid/deeper/hidden");

    // With the first flag set, p brings pAbs, pGauge and pTotAbs, and helpers such as rDeltaT and
    // alpha.water_0 drop out. The second flag lets Mach through. Names are sorted without regard
    // to case, so T follows p.
    EXPECT_EQ(resultFieldNames(project.path(), true, false),
              QStringList({"alpha.water", "p", "pAbs", "pGauge", "pTotAbs", "T", "Ts", "U", "Umag",
                           "Ux", "Uy", "Uz"}));
    EXPECT_EQ(resultFieldNames(project.path(), true, true),
              QStringList({"alpha.water", "Mach", "p", "pAbs", "pGauge", "pTotAbs", "T", "Ts", "U",
                           "Umag", "Ux", "Uy", "Uz"}));
    // Without derived fields the solver's own helpers stay and nothing but U's parts is added.
    EXPECT_EQ(resultFieldNames(project.path(), false, false),
              QStringList({"alpha.water", "alpha.water_0", "alphaPhi0.water", "Mach", "p", "Qdot",
                           "rDeltaT", "T", "Ts", "U", "Umag", "Ux", "Uy", "Uz"}));

    // The project has no Setup folder, so the switch is found in Solution, and Qdot, absent from
    // the lists with the first flag set, is now offered.
    writeFile(solution + "/constant/chemistryProperties", "chemistry on;");
    EXPECT_TRUE(resultFieldNames(project.path(), true, false).contains("Qdot"));
}
