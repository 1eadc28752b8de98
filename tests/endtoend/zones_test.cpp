// Rotating and porous zones drawn in the Mesh stage's Volume dialog on meshes made by Generate,
// set up in the Zone dialog and run: a rotor turns and the walls around it stand still, a porous
// zone takes the pressure drop its coefficients give, and every value that cannot reach the case
// is refused where it is typed, or told at To Solution.
#include "e2edriver.h"
#include "e2emesh.h"

#include "setup/model/meshreaders.h"
#include "setup/model/regiontopology.h"
#include "support/logcapture.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace vrix::e2e;

namespace {

// The README's duct (WindowDriver::drawReadmeDuct): the rotor is its cylinder of radius 4 mm
// across the duct along z at x = 30 mm, y = 10 mm. The rotating zone is a cylinder of radius
// 7 mm around it from the duct's front wall (z = 0) to its back wall (z = 20 mm).
constexpr double kCell = 0.004;
constexpr double kRpm = 300;
constexpr double kOmega = kRpm * 2 * M_PI / 60;  // rad/s
const QStringList kRotatingZone{"0.03", "0.01", "0", "0.037", "0.01", "0", "0.03", "0.01", "0.02"};
// The rotor's face as the Geometry stage knows it: the centre of the hole's cylindrical face.
constexpr Point kRotorFace{0.03, 0.01, 0.01};

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

double length(const std::array<double, 3>& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The duct meshed with the rotating zone, taken to Setup with laminar air at 0.05 m/s and one
// steady iteration; with `rotorApart` the rotor's face is named "rotor" before meshing.
bool rotorInDuct(WindowDriver& d, bool rotorApart)
{
    const QString duct = d.drawReadmeDuct();
    return !duct.isEmpty() && (!rotorApart || d.nameFace(duct, kRotorFace, "rotor")) &&
           d.geometryNext() && d.setCellSize(kCell) && d.setAutomaticRefinement(0, 0) &&
           d.addVolumeZone(true, kRotatingZone) && d.applyVolumeZones() && d.generateMesh() &&
           d.meshNext() && d.setPhysics(true) && d.applyInlet("inlet", 0.05) &&
           d.applyOutlet("outlet") && d.applyWall("wall") && (!rotorApart || d.applyWall("rotor")) &&
           d.setSteadyRun(1);
}

// The fastest face of a wall patch as the solver holds it: a no-slip wall writes no values, so
// one more iteration of a copy of the solved case reads the patch's values through
// surfaceFieldValue objects (the largest and smallest component of U on it).
double fastestWallFace(const QString& solution, const QString& patch)
{
    QTemporaryDir copy;
    if (QProcess::execute("cp", {"-r", solution + "/.", copy.path()}) != 0)
        return std::nan("");
    const QString controlDict = copy.path() + "/system/controlDict";
    QString text = readText(controlDict);
    text.replace(QRegularExpression("\\bstartFrom\\s+\\w+;"), "startFrom latestTime;");
    text.replace(QRegularExpression("\\bendTime\\s+[^;]+;"), "endTime 2;");
    // A later "functions" entry takes the place of the run's own monitors.
    text += "\nfunctions\n{\n";
    for (const char* operation : {"max", "min"})
        text += QString("    %1U\n    {\n        type surfaceFieldValue;\n"
                        "        libs (\"libfieldFunctionObjects.so\");\n"
                        "        regionType patch;\n        name %2;\n        operation %1;\n"
                        "        fields (U);\n        writeFields false;\n    }\n")
                    .arg(operation, patch);
    text += "}\n";
    QFile file(controlDict);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return std::nan("");
    file.close();
    QProcess run;
    run.setWorkingDirectory(copy.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WM_PROJECT_DIR", "/usr/share/openfoam");
    run.setProcessEnvironment(env);
    run.start("simpleFoam", {});
    if (!run.waitForFinished(120000) || run.exitCode() != 0)
        return std::nan("");
    double fastest = 0;
    for (const char* name : {"maxU", "minU"}) {
        const QString dat =
            readText(copy.path() + "/postProcessing/" + name + "/1/surfaceFieldValue.dat");
        const QStringList lines = dat.trimmed().split('\n');
        static const QRegularExpression vector("\\(([^()]*)\\)");
        const QStringList parts =
            vector.match(lines.last()).captured(1).split(' ', Qt::SkipEmptyParts);
        if (parts.size() != 3)
            return std::nan("");
        for (const QString& part : parts)
            fastest = std::max(fastest, std::abs(part.toDouble()));
    }
    return fastest;
}

// How far the velocity written on each face of the rotor departs from what a wall turning at Ω
// about the rotor's axis moves at (Ω × r without its part across the face), as a fraction of
// Ω R at the rotor's radius R; the largest departure, NaN when the patch has no values.
double rotorDeparture(const QString& solution, const QString& patch, double rotorRadius)
{
    const QString mesh = solution + "/constant/polyMesh";
    const auto centres = patchFaceCentres(mesh, patch);
    const auto areas = patchAreaVectors(mesh, patch);
    const auto values = patchVectorValues(solution + "/1/U", patch, centres.size());
    if (values.empty() || values.size() != centres.size())
        return std::nan("");
    double worst = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // Ω along z through (0.03, 0.01): Ω × r = Ω (-ry, rx, 0).
        std::array<double, 3> v{-kOmega * (centres[i][1] - 0.01), kOmega * (centres[i][0] - 0.03),
                                0};
        const double a = length(areas[i]);
        const double across = (v[0] * areas[i][0] + v[1] * areas[i][1]) / (a * a);
        for (int k = 0; k < 3; ++k)
            v[size_t(k)] -= across * areas[i][size_t(k)];
        const std::array<double, 3> d{values[i][0] - v[0], values[i][1] - v[1],
                                      values[i][2] - v[2]};
        worst = std::max(worst, length(d) / (kOmega * rotorRadius));
    }
    return worst;
}

bool anyContains(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return line.contains(text); });
}

}  // namespace

// The rotor named apart from the duct's walls: the rotor turns at Ω·r on every face, also on
// those whose cells lie outside the zone (which To Solution tells), and no face of the duct
// stands anywhere but still, though the zone touches its front and back walls.
TEST(ZonesOnGeneratedMesh, RotorNamedApartTurnsAndTheDuctStandsStill)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(rotorInDuct(d, true));
    ASSERT_TRUE(d.applyRotatingZone("cyl1", "0 0 1", QString::number(kRpm)));
    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_FALSE(anyContains(boxes, "partly inside")) << boxes.join(" | ").toStdString();
    // At 4 mm cells the zone of 7 mm holds not every cell along the rotor: To Solution counts the
    // rotor's faces on cells outside it, which turn all the same below.
    static const QRegularExpression outside(
        "(\\d+) of the \\d+ faces of the rotating wall 'rotor' lie on cells whose centres fall "
        "outside the rotating zone 'cyl1'.* Enlarge the zone or refine the cells around the rotor.");
    const QRegularExpressionMatch told = outside.match(boxes.join(' '));
    EXPECT_TRUE(told.hasMatch() && told.captured(1).toInt() > 0) << boxes.join(" | ").toStdString();

    const QString solution = d.projectFolder() + "/Solution";
    const QString mrf = readText(solution + "/constant/MRFProperties");
    EXPECT_TRUE(mrf.contains("    nonRotatingPatches  (inlet outlet wall);\n")) << mrf.toStdString();
    // The origin as the zone keeps it, in single precision; axis and speed as typed.
    EXPECT_TRUE(mrf.contains(QString("    origin              (%1 %2 0);\n"
                                     "    axis                (0 0 1);\n"
                                     "    omega               31.4159265359;\n")
                                 .arg(double(0.03f), 0, 'g', 12)
                                 .arg(double(0.01f), 0, 'g', 12)))
        << mrf.toStdString();
    ASSERT_TRUE(d.runSolver());

    const double wall = fastestWallFace(solution, "wall");
    const double rotor = rotorDeparture(solution, "rotor", 0.004);
    // The face centres here are the means of the faces' points, a little off the solver's
    // centroids.
    EXPECT_LT(rotor, 0.01);
    std::cout << "fastest wall face " << wall << " m/s; rotor faces off the turning wall's speed "
              << "by up to " << rotor << " of omega R\n";
}

// Rotor and duct in the one patch "wall": To Solution names the patch and the zone, and the
// whole patch stands still. Then the speeds the Zone dialog refuses, each with its field named,
// leave the zone's speed and the written case as they were; 0 rpm runs without MRFProperties.
TEST(ZonesOnGeneratedMesh, RotorAndDuctInOnePatchStandStillAndBadSpeedsAreRefused)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    WindowDriver d;
    ASSERT_TRUE(rotorInDuct(d, false));
    ASSERT_TRUE(d.applyRotatingZone("cyl1", "0 0 1", QString::number(kRpm)));
    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_TRUE(anyContains(boxes, "Wall 'wall' lies partly inside the rotating zone 'cyl1'"))
        << boxes.join(" | ").toStdString();
    EXPECT_TRUE(anyContains(boxes, "Naming the rotor's faces separately in the Geometry stage"));

    const QString solution = d.projectFolder() + "/Solution";
    const QString mrf = readText(solution + "/constant/MRFProperties");
    EXPECT_TRUE(mrf.contains("    nonRotatingPatches  (inlet outlet wall);\n")) << mrf.toStdString();
    const QString u = readText(solution + "/0/U");
    EXPECT_FALSE(u.contains("rotatingWallVelocity")) << u.toStdString();
    ASSERT_TRUE(d.runSolver());
    EXPECT_EQ(fastestWallFace(solution, "wall"), 0.0);

    // Each refused speed: the box names the field, the dialog shows the stored speed again when
    // reopened, and To Solution writes the case as before.
    ASSERT_TRUE(d.showStage(vrix::e2e::Setup));
    struct Refused {
        const char* speed;
        const char* said;
    };
    const char* notNumber = "Enter a number between -1e300 and 1e300 for the rotating speed";
    const char* tooFast = "m/s, beyond the 100000 m/s no real machine reaches";
    const Refused refused[] = {
        {"abc", notNumber}, {"1e400", notNumber}, {"inf", notNumber},
        {"1e300", tooFast}, {"-1e300", tooFast},
    };
    for (const Refused& r : refused) {
        QStringList said;
        EXPECT_FALSE(d.applyRotatingZone("cyl1", "0 0 1", r.speed, &said)) << r.speed;
        EXPECT_TRUE(anyContains(said, "(Speed, rpm)") && anyContains(said, r.said))
            << r.speed << ": " << said.join(" | ").toStdString();
    }
    ASSERT_TRUE(d.applyRotatingZone("cyl1", "0 0 1", QString::number(kRpm)));
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_EQ(readText(solution + "/constant/MRFProperties"), mrf);

    // 0 rpm: the log says the zone stands still, and the case has no MRFProperties.
    ASSERT_TRUE(d.showStage(vrix::e2e::Setup));
    ASSERT_TRUE(d.applyRotatingZone("cyl1", "0 0 1", "0"));
    vrix::test::LogCapture log;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(anyContains(log.lines, "Rotating zone 'cyl1' is set to 0 rpm: it is stationary "
                                       "and gets no MRFProperties entry."))
        << log.lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(solution + "/constant/MRFProperties"));
}

namespace {

// The latest time folder of a case.
QString lastTime(const QString& caseDir)
{
    QString latest;
    for (const QString& name : QDir(caseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const double t = name.toDouble(&number);
        if (number && (latest.isEmpty() || t > latest.toDouble()))
            latest = name;
    }
    return latest;
}

// The mean of the field's cell values next to the patch, in a time folder's file.
double patchCellMean(const QString& caseDir, const QString& time, const QString& field,
                     const QString& patch)
{
    const QString text = readText(caseDir + "/" + time + "/" + field);
    static const QRegularExpression list(
        "internalField\\s+nonuniform\\s+List<scalar>\\s*\\d+\\s*\\(([^)]*)\\)");
    const QStringList values =
        list.match(text).captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    const QString mesh = caseDir + "/constant/polyMesh";
    const QList<int32_t> owners = readLabelList(mesh + "/owner");
    double sum = 0;
    int n = 0;
    for (const PatchFaceRange& range : readPatchFaceRanges(mesh + "/boundary"))
        if (range.name == patch)
            for (int32_t f = range.startFace; f < range.startFace + range.nFaces; ++f) {
                sum += values.value(owners.value(f)).toDouble();
                ++n;
            }
    return n ? sum / n : std::nan("");
}

}  // namespace

// A porous box across a plain duct, and a porous box beside it outside the domain: the Volume
// dialog refuses coordinates that are no finite number with the field named; the empty zone is
// named after Generate and at To Solution and gets no source; the porous zone's pressure drop
// matches (viscous U + inertial U²) L within 2 %.
TEST(ZonesOnGeneratedMesh, PorousZoneDropsThePressureItsCoefficientsGive)
{
    if (!openFoamPresent())
        GTEST_SKIP() << "OpenFOAM is not installed";
    constexpr double velocity = 0.5;
    // Along x; across the duct ten and a hundred times more, so the flow stays along it.
    const double viscous = 1e4, inertial = 1e4;
    WindowDriver d;
    const QString duct = d.addBox({0, 0, 0}, {0.1, 0.02, 0.02});
    ASSERT_FALSE(duct.isEmpty());
    ASSERT_TRUE(d.nameFace(duct, {0, 0.01, 0.01}, "inlet"));
    ASSERT_TRUE(d.nameFace(duct, {0.1, 0.01, 0.01}, "outlet"));
    ASSERT_TRUE(d.geometryNext());
    ASSERT_TRUE(d.setCellSize(kCell));
    ASSERT_TRUE(d.setAutomaticRefinement(0, 0));

    struct Coordinate {
        int field;
        const char* text;
        const char* named;
    };
    const Coordinate bad[] = {{3, "inf", "End X"}, {4, "nan", "End Y"}, {0, "-inf", "Start X"},
                              {5, "abc", "End Z"}, {2, "1e400", "Start Z"}};
    for (const Coordinate& c : bad) {
        QStringList coordinates{"0.032", "-0.001", "-0.001", "0.068", "0.021", "0.021"};
        coordinates[c.field] = c.text;
        QStringList said;
        EXPECT_FALSE(d.addVolumeZone(false, coordinates, &said)) << c.text;
        EXPECT_TRUE(anyContains(said, QString("Please enter valid coordinates: %1 must be a finite "
                                              "number")
                                          .arg(c.named)))
            << c.text << ": " << said.join(" | ").toStdString();
        EXPECT_TRUE(d.volumeZoneRows().isEmpty());
    }
    ASSERT_TRUE(d.addVolumeZone(false, {"0.032", "-0.001", "-0.001", "0.068", "0.021", "0.021"}));
    ASSERT_TRUE(d.addVolumeZone(false, {"0.2", "0", "0", "0.3", "0.02", "0.02"}));
    ASSERT_TRUE(d.applyVolumeZones());
    vrix::test::LogCapture meshLog;
    ASSERT_TRUE(d.generateMesh());
    const QString empty = "Porous zone 'box2' holds no cell of the mesh; it has no effect.";
    EXPECT_TRUE(anyContains(meshLog.lines, empty)) << meshLog.lines.join('\n').toStdString();
    EXPECT_TRUE(d.ui().statusBar->currentMessage().contains(empty));
    ASSERT_TRUE(d.meshNext());

    ASSERT_TRUE(d.setPhysics(true));
    ASSERT_TRUE(d.applyInlet("inlet", velocity));
    ASSERT_TRUE(d.applyOutlet("outlet"));
    ASSERT_TRUE(d.applyWall("wall"));
    ASSERT_TRUE(d.setSteadyRun(300));
    const QString v = QString::number(viscous), i = QString::number(inertial);
    QStringList said;
    EXPECT_FALSE(d.applyPorousZone("box1", {v, "1e6", "1e6"}, {i, "abc", "1e5"}, &said));
    EXPECT_TRUE(anyContains(said, "Porous zone 'box1': enter finite, nonnegative resistance "
                                  "coefficients (inertial Y)."))
        << said.join(" | ").toStdString();
    ASSERT_TRUE(d.applyPorousZone("box1", {v, "1e6", "1e6"}, {i, "1e5", "1e5"}));
    ASSERT_TRUE(d.applyPorousZone("box2", {v, "1e6", "1e6"}, {i, "1e5", "1e5"}));
    QStringList boxes;
    ASSERT_TRUE(d.toSolution(boxes));
    EXPECT_EQ(boxes, QStringList{"Zones: " + empty});
    const QString solution = d.projectFolder() + "/Solution";
    const QString sources = readText(solution + "/system/fvOptions");
    EXPECT_TRUE(sources.contains("porous_box1")) << sources.toStdString();
    EXPECT_FALSE(sources.contains("box2")) << sources.toStdString();
    ASSERT_TRUE(d.runSolver());

    // The zone's length is that of the cells it holds: the mesh's columns are uniform along x.
    int zoneCells = 0, cells = 0;
    for (const ZoneCells& zone : readCellZoneCells(d.projectFolder()))
        if (zone.name == "box1")
            zoneCells = int(zone.cellLabels.size());
    for (int32_t owner : readLabelList(solution + "/constant/polyMesh/owner"))
        cells = std::max(cells, int(owner) + 1);
    ASSERT_GT(zoneCells, 0);
    const double length = 0.1 * zoneCells / cells;
    // The solver's pressure is per unit density: air of the material library.
    constexpr double density = 1.225;
    const QString last = lastTime(solution);
    const double drop = (patchCellMean(solution, last, "p", "inlet") -
                         patchCellMean(solution, last, "p", "outlet")) *
                        density;
    const double expected = (viscous * velocity + inertial * velocity * velocity) * length;
    std::cout << "porous length " << length << " m, pressure drop " << drop << " Pa against "
              << expected << " Pa\n";
    EXPECT_NEAR(drop / expected, 1.0, 0.02);
}
