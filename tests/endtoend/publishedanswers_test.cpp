// Classic laminar cases with published answers, set up in the window as an engineer does, meshed
// by Generate and solved by the program's run; each judged from outside the program's own sums:
// OpenFOAM's function objects on the written case, the same case run by hand, and the published
// tables.
//
// - A circular cylinder at Re 20 in a slab one base cell deep between Symmetry sides (Dennis &
//   Chang 1970: Cd 2.045; recirculation length L/D 0.91 to 0.94 across the published studies).
// - The differentially heated square cavity at Ra 1e5 (de Vahl Davis 1983: mean Nusselt number
//   of the hot wall 4.519), 50 cells across, in a slab one cell deep.
// - A dam break (a water column 146 x 292 mm in a tank 584 mm long), whose front must move as the
//   same case run without any relaxation moves it.
#include "e2edriver.h"

#include "app/mainwindow.h"
#include "setup/model/foamcases.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace vrix::e2e;
using vrix::test::copyFolder;
using vrix::test::fileBytes;
using vrix::test::internalValues;
using vrix::test::patchFaces;
using vrix::test::patchValues;
using vrix::test::runFoamTool;
using vrix::test::writeCaseFile;

namespace {

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// A number of a transportProperties entry ("nu [0 2 -1 0 0 0 0] 1.5e-05;").
double transportValue(const QString& caseDir, const QString& key)
{
    const QRegularExpression entry(QStringLiteral("\\n\\s*%1\\s+(?:\\[[^\\]]*\\]\\s*)?([^;\\s]+)\\s*;")
                                       .arg(QRegularExpression::escape(key)));
    return entry.match(readText(caseDir + "/constant/transportProperties")).captured(1).toDouble();
}

// The newest written time of a case, as its folder is named; empty when none is.
QString latestTime(const QString& caseDir)
{
    QString latest;
    double newest = -1;
    for (const QString& name : QDir(caseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const double t = name.toDouble(&ok);
        if (ok && t > newest && QFileInfo::exists(caseDir + "/" + name + "/U")) {
            newest = t;
            latest = name;
        }
    }
    return latest;
}

// The owner cell of every face of the mesh (ASCII polyMesh/owner).
QList<int> owners(const QString& caseDir)
{
    const QString text = readText(caseDir + "/constant/polyMesh/owner");
    const qsizetype open = text.indexOf(QLatin1Char('('), text.indexOf(QLatin1String("\n}")));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    QList<int> list;
    if (open < 0 || close < open)
        return list;
    for (const QString& word :
         text.mid(open + 1, close - open - 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        list.append(word.toInt());
    return list;
}

// The first face of a patch in the boundary file; -1 when it is missing.
int patchStart(const QString& caseDir, const QString& patch)
{
    const QRegularExpression entry(
        QStringLiteral("\\n\\s*%1\\s*\\{[^}]*\\bstartFace\\s+(\\d+)\\s*;").arg(patch));
    const QRegularExpressionMatch m =
        entry.match(readText(caseDir + "/constant/polyMesh/boundary"));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The solver's last iteration (time) in its log.
int lastIteration(const QString& log)
{
    static const QRegularExpression time(QStringLiteral("\\nTime = (\\d+)\\n"));
    int last = 0;
    auto it = time.globalMatch(log);
    while (it.hasNext())
        last = it.next().captured(1).toInt();
    return last;
}

}  // namespace

class PublishedAnswers : public ::testing::Test {
protected:
    std::unique_ptr<WindowDriver> d;

    void SetUp() override
    {
        if (!openFoamPresent())
            GTEST_SKIP() << "OpenFOAM is not installed";
        d = std::make_unique<WindowDriver>();
    }
    QString solution() const { return d->projectFolder() + "/Solution"; }

    // Generate at the cell size, with the automatic refinement as given.
    void generate(double cellSize, int cellsPerGap, double curvature)
    {
        ASSERT_TRUE(d->geometryNext());
        ASSERT_TRUE(d->setCellSize(cellSize));
        ASSERT_TRUE(d->setAutomaticRefinement(cellsPerGap, curvature));
        ASSERT_EQ(d->takeBoxes(), QStringList());
        ASSERT_TRUE(d->generateMesh(600000));
        const QString checkMesh = readText(d->meshFolder() + "/log.checkMesh");
        ASSERT_TRUE(checkMesh.contains("Mesh OK.")) << checkMesh.right(3000).toStdString();
        ASSERT_TRUE(d->meshNext());
    }

    void heatedCavity(double cell, int cellsPerGap);

    // Run, and the box its end shows.
    QString run(int timeoutMs = 900000)
    {
        EXPECT_TRUE(d->runSolver(timeoutMs));
        return d->takeBoxes().join(" | ");
    }

    // A steady run that stops on its own convergence before `limit`, saying it completed: its
    // last iteration, and the box in `box`.
    int runToConvergence(int limit, QString& box)
    {
        box = run();
        const QString log = readText(d->solverLog());
        const int last = lastIteration(log);
        EXPECT_EQ(box.toStdString(), "Simulation: Simulation completed successfully!")
            << log.right(2000).toStdString();
        EXPECT_LT(last, limit);
        return last;
    }
};

// The differentially heated square cavity at Ra 1e5, 50 mm across, in a slab one base cell
// deep, meshed at the cell size with the gap refinement given: the hot wall's mean Nusselt
// number, from the solved temperature face by face, within 2 % of de Vahl Davis's 4.519 on 50
// cells across; the run stops on its own convergence, its velocity judged on the two components
// that carry the flow, well before its limit.
void PublishedAnswers::heatedCavity(double kCell, int cellsPerGap)
{
    constexpr double kSide = 0.05, kRayleigh = 1e5, kReference = 4.519;
    constexpr int kLimit = 4000;
    const QString cavity = d->addBox({0, 0, 0}, {kSide, kSide, kCell});
    ASSERT_FALSE(cavity.isEmpty());
    ASSERT_TRUE(d->nameFace(cavity, {0, kSide / 2, kCell / 2}, "hot"));
    ASSERT_TRUE(d->nameFace(cavity, {kSide, kSide / 2, kCell / 2}, "cold"));
    ASSERT_TRUE(d->nameFace(cavity, {kSide / 2, kSide / 2, 0}, "front"));
    ASSERT_TRUE(d->nameFace(cavity, {kSide / 2, kSide / 2, kCell}, "back"));
    ASSERT_NO_FATAL_FAILURE(generate(kCell, cellsPerGap, 0));

    // The temperatures for Ra 1e5 come from the fluid's properties as the case writes them.
    ASSERT_TRUE(d->setPhysics(true, true));
    ASSERT_TRUE(d->setOperatingConditions(true, {0, -9.81, 0}));
    ASSERT_TRUE(d->applySymmetry("front"));
    ASSERT_TRUE(d->applySymmetry("back"));
    ASSERT_TRUE(d->applyWall("wall"));
    ASSERT_TRUE(d->applyWall("hot", "Temperature", 300));
    ASSERT_TRUE(d->applyWall("cold", "Temperature", 290));
    ASSERT_TRUE(d->setSteadyRun(kLimit));
    ASSERT_TRUE(d->toSolution());
    const double nu = transportValue(solution(), "nu"), pr = transportValue(solution(), "Pr"),
                 beta = transportValue(solution(), "beta");
    ASSERT_GT(nu * pr * beta, 0);
    const double deltaT = kRayleigh * nu * nu / (pr * 9.81 * beta * std::pow(kSide, 3));
    const double tRef = transportValue(solution(), "TRef");
    ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
    ASSERT_TRUE(d->applyWall("hot", "Temperature", tRef + deltaT / 2));
    ASSERT_TRUE(d->applyWall("cold", "Temperature", tRef - deltaT / 2));
    ASSERT_TRUE(d->toSolution());
    QString box;
    const int last = runToConvergence(kLimit, box);

    // q = k (T_wall - T_cell) / d on every hot face; Nu = mean(q) L / (k dT).
    const QString time = latestTime(solution());
    ASSERT_FALSE(time.isEmpty());
    ASSERT_TRUE(runFoamTool(solution(), "postProcess",
                            {"-func", "writeCellCentres", "-time", time}));
    const QString at = solution() + "/" + time;
    const int faces = patchFaces(solution() + "/constant/polyMesh/boundary", "hot");
    const int start = patchStart(solution(), "hot");
    ASSERT_GT(faces, 0);
    const QList<int> owner = owners(solution());
    const QList<double> wallT = patchValues(at + "/T", "hot", faces);
    const QList<double> wallX = patchValues(at + "/Cx", "hot", faces);
    const QList<double> cellT = internalValues(at + "/T", 0);
    const QList<double> cellX = internalValues(at + "/Cx", int(cellT.size()));
    ASSERT_EQ(wallT.size(), faces);
    ASSERT_EQ(wallX.size(), faces);
    ASSERT_EQ(cellX.size(), cellT.size());
    double gradient = 0;
    for (int f = 0; f < faces; ++f) {
        const int cell = owner.value(start + f, -1);
        ASSERT_GE(cell, 0);
        gradient += (wallT[f] - cellT[cell]) / std::abs(cellX[cell] - wallX[f]);
    }
    const double nusselt = gradient / faces * kSide / deltaT;
    std::printf("cavity Ra %.4g (dT %.6g K), %d faces on the hot wall: Nu %.5g against %.4g "
                "(%+.2f %%), stopped at iteration %d: \"%s\"\n",
                kRayleigh, deltaT, faces, nusselt, kReference, 100 * (nusselt / kReference - 1),
                last, qPrintable(box));
    EXPECT_NEAR(nusselt, kReference, 0.02 * kReference);
}

// One cell deep, 1 mm cells: a one-cell slab between Symmetry sides.
TEST_F(PublishedAnswers, HeatedSquareCavityAtRayleigh1e5)
{
    heatedCavity(0.001, 0);
}

// 2 mm cells with two cells per gap: Generate refines the slab across its depth to two layers
// of 1 mm cells, and the run still judges the velocity in the plane.
TEST_F(PublishedAnswers, HeatedSquareCavityRefinedAcrossItsGap)
{
    heatedCavity(0.002, 2);
}

namespace {

// The water's reach along the tank's floor at a written time: the water in the lowest row of
// cells (centres below `cell`, the row as high and as deep as a cell) over the row's
// cross-section.
double floorReach(const QString& caseDir, const QString& time, double cell)
{
    const QString at = caseDir + "/" + time;
    const QList<double> alpha = internalValues(at + "/alpha.phase1", 0);
    const QList<double> y = internalValues(at + "/Cy", int(alpha.size()));
    const QList<double> v = internalValues(at + "/V", int(alpha.size()));
    if (alpha.isEmpty() || y.size() != alpha.size() || v.size() != alpha.size())
        return std::nan("");
    double volume = 0;
    for (qsizetype i = 0; i < alpha.size(); ++i)
        if (y[i] < cell)
            volume += std::clamp(alpha[i], 0.0, 1.0) * v[i];
    return volume / (cell * cell);
}

// The text without its top-level block `name { ... }`.
QString withoutBlock(const QString& text, const QString& name)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\n%1\\s*\\{").arg(name)).match(text);
    if (!m.hasMatch())
        return text;
    int depth = 0;
    for (qsizetype i = m.capturedEnd() - 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('{'))
            ++depth;
        else if (text[i] == QLatin1Char('}') && --depth == 0)
            return text.left(m.capturedStart() + 1) + text.mid(i + 1);
    }
    return text;
}

}  // namespace

// A dam break: a water column 146 mm wide and 292 mm high at one end of a tank 584 mm long,
// 14.6 mm cells in a slab one cell deep. The program's run and the same written case run by hand
// with no relaxation at all (every factor 1) put the front at the same place at 0.1 and 0.2 s:
// a run relaxed in its last corrector of each step is damped in time and falls behind.
TEST_F(PublishedAnswers, DamBreakFrontIsNotDampedInTime)
{
    constexpr double kTank = 0.584, kColumn = 0.146, kCell = 0.0146;
    const QString tank = d->addBox({0, 0, 0}, {kTank, kTank, kCell});
    ASSERT_FALSE(tank.isEmpty());
    ASSERT_TRUE(d->nameFace(tank, {kTank / 2, kTank, kCell / 2}, "top"));
    ASSERT_TRUE(d->nameFace(tank, {kTank / 2, kTank / 2, 0}, "front"));
    ASSERT_TRUE(d->nameFace(tank, {kTank / 2, kTank / 2, kCell}, "back"));
    ASSERT_NO_FATAL_FAILURE(generate(kCell, 0, 0));

    ASSERT_TRUE(d->setTwoPhasePhysics());
    ASSERT_TRUE(d->choosePhaseMaterial(1, QStringLiteral("Water")));
    ASSERT_TRUE(d->choosePhaseMaterial(2, QStringLiteral("Air")));
    ASSERT_TRUE(d->setOperatingConditions(true, {0, -9.81, 0}));
    ASSERT_TRUE(d->fillBox(QStringLiteral("Phase 1: Water"), {-0.01, -0.01, -0.01},
                           {kColumn, 2 * kColumn, kCell + 0.01}));
    ASSERT_TRUE(d->applyOutlet("top"));
    ASSERT_TRUE(d->applyWall("wall"));
    ASSERT_TRUE(d->applySymmetry("front"));
    ASSERT_TRUE(d->applySymmetry("back"));
    // An adaptive step of at most 1 ms, saved every 100 of them: at 0.1 and 0.2 s.
    ASSERT_TRUE(d->setTransientRun(0.001, 0.2, 100));
    ASSERT_TRUE(d->setAdaptiveTimeStep(true));
    ASSERT_TRUE(d->toSolution());
    const QString box = run();
    EXPECT_EQ(box.toStdString(), "Simulation: Simulation completed successfully!")
        << readText(d->solverLog()).right(2000).toStdString();

    // The same case by hand: the start the run had (its water column set into 0), the
    // dictionaries as the run had them, no relaxation factor but 1 and none of the program's
    // function objects.
    const QString byHand = d->projectFolder() + "/ByHand";
    for (const char* sub : {"0", "constant", "system"})
        ASSERT_TRUE(copyFolder(solution() + "/" + sub, byHand + "/" + sub));
    QString fvSolution = readText(byHand + "/system/fvSolution");
    const qsizetype relaxation = fvSolution.indexOf("relaxationFactors");
    ASSERT_GE(relaxation, 0);
    fvSolution = fvSolution.left(relaxation) + "relaxationFactors { equations { \".*\" 1; } }\n";
    ASSERT_TRUE(QFile::remove(byHand + "/system/fvSolution"));
    ASSERT_TRUE(writeCaseFile(byHand + "/system/fvSolution", fvSolution));
    QString controlDict = readText(byHand + "/system/controlDict");
    controlDict = withoutBlock(controlDict, "functions");
    ASSERT_TRUE(QFile::remove(byHand + "/system/controlDict"));
    ASSERT_TRUE(writeCaseFile(byHand + "/system/controlDict", controlDict));
    ASSERT_TRUE(runFoamTool(byHand, "interFoam"))
        << readText(byHand + "/log.interFoam").right(2000).toStdString();

    for (const QString& caseDir : {solution(), byHand}) {
        ASSERT_TRUE(runFoamTool(caseDir, "postProcess",
                                {"-funcs", "(writeCellCentres writeCellVolumes)", "-time", "0.1,0.2"}))
            << readText(caseDir + "/log.postProcess").right(2000).toStdString();
    }
    for (const char* time : {"0.1", "0.2"}) {
        const double program = floorReach(solution(), time, kCell);
        const double reference = floorReach(byHand, time, kCell);
        std::printf("dam break at %s s: the front %.5g m from the wall, by hand without "
                    "relaxation %.5g m (%+.2f %%)\n",
                    time, program, reference, 100 * (program / reference - 1));
        ASSERT_TRUE(std::isfinite(program) && std::isfinite(reference)) << time;
        EXPECT_GT(reference, kColumn) << time;
        EXPECT_NEAR(program, reference, 0.03 * reference) << time;
    }
}

namespace {

// The last coefficients a forceCoeffs function object wrote ("# Time Cm Cd Cl ..."): the
// column of `name` on the last line; NaN when the file has none.
double lastCoefficient(const QString& file, const QString& name)
{
    const QStringList lines = readText(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList header;
    double value = std::nan("");
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('#'))) {
            const QStringList words = line.mid(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            if (words.contains(name))
                header = words;
            continue;
        }
        const QStringList words = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        const qsizetype column = header.indexOf(name);
        if (column >= 0 && column < words.size())
            value = words[column].toDouble();
    }
    return value;
}

// The first point behind the body where the velocity along the wake's axis turns positive
// again, from a line of samples ("distance Ux Uy Uz" per line, distance from the line's start);
// NaN when it never does.
double reattachment(const QString& file)
{
    double previousX = std::nan(""), previousU = std::nan("");
    for (const QString& line : readText(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        const double x = words[0].toDouble(), u = words[1].toDouble();
        if (std::isfinite(previousU) && previousU < 0 && u >= 0)
            return previousX + (x - previousX) * (-previousU) / (u - previousU);
        previousX = x;
        previousU = u;
    }
    return std::nan("");
}

}  // namespace

// A circular cylinder 10 mm across in a uniform stream at Re 20, in a slab one base cell deep
// between Symmetry sides, the channel's sides Symmetry planes 25 diameters apart, run to the
// Strict convergence preset: the drag coefficient that OpenFOAM's forceCoeffs reads off the
// solved case lies within 6 % of Dennis & Chang's 2.045 (what is left is the 4 % blockage and a
// mesh without layers), and the recirculation behind it, from the centreline's velocity, inside
// the published band of 0.91 to 0.94 diameters. First-order convection put the drag 9 % high and
// the bubble at 0.83 D.
TEST_F(PublishedAnswers, CylinderAtReynolds20)
{
    constexpr double kD = 0.01, kReynolds = 20;
    constexpr double kUpstream = 10 * kD, kDownstream = 20 * kD, kHeight = 25 * kD;
    constexpr double kCell = 0.0025;
    constexpr int kLimit = 3000;
    const double length = kUpstream + kDownstream, centreY = kHeight / 2;
    const QString box = d->addBox({0, 0, 0}, {length, kHeight, kCell});
    ASSERT_FALSE(box.isEmpty());
    // The box's faces are named before the cylinder is cut out of it; the names stay.
    ASSERT_TRUE(d->nameFace(box, {0, centreY, kCell / 2}, "inlet"));
    ASSERT_TRUE(d->nameFace(box, {length, centreY, kCell / 2}, "outlet"));
    ASSERT_TRUE(d->nameFace(box, {length / 2, 0, kCell / 2}, "bottom"));
    ASSERT_TRUE(d->nameFace(box, {length / 2, kHeight, kCell / 2}, "top"));
    ASSERT_TRUE(d->nameFace(box, {length / 2, centreY, 0}, "front"));
    ASSERT_TRUE(d->nameFace(box, {length / 2, centreY, kCell}, "back"));
    const QString cylinder = d->addCylinder({kUpstream, centreY, 0}, {kUpstream + kD / 2, centreY, 0},
                                            {kUpstream, centreY, kCell});
    ASSERT_FALSE(cylinder.isEmpty());
    ASSERT_FALSE(d->subtract(box, cylinder).isEmpty());
    // 2.5 mm cells, the cylinder's wall at D/16 and a box around it and 3 diameters of its
    // wake at D/16 too.
    ASSERT_TRUE(d->geometryNext());
    ASSERT_TRUE(d->setCellSize(kCell));
    ASSERT_TRUE(d->setAutomaticRefinement(0, 0));
    ASSERT_TRUE(d->refineSurface("wall", kD / 16));
    ASSERT_TRUE(d->addRefinementBox({kUpstream - kD, centreY - kD, -kCell},
                                    {kUpstream + 3 * kD, centreY + kD, 2 * kCell}, kD / 16));
    ASSERT_TRUE(d->applyVolumeZones());
    ASSERT_EQ(d->takeBoxes(), QStringList());
    ASSERT_TRUE(d->generateMesh(600000));
    const QString checkMesh = readText(d->meshFolder() + "/log.checkMesh");
    ASSERT_TRUE(checkMesh.contains("Mesh OK.")) << checkMesh.right(3000).toStdString();
    ASSERT_TRUE(d->meshNext());

    ASSERT_TRUE(d->setPhysics(true));
    for (const char* side : {"front", "back", "top", "bottom"})
        ASSERT_TRUE(d->applySymmetry(side));
    ASSERT_TRUE(d->applyOutlet("outlet"));
    ASSERT_TRUE(d->applyWall("wall"));
    ASSERT_TRUE(d->applyInlet("inlet", 0.03));
    ASSERT_TRUE(d->setSteadyRun(kLimit));
    ASSERT_TRUE(d->toSolution());
    // The stream for Re 20 from the fluid's viscosity as the case writes it.
    const double nu = transportValue(solution(), "nu");
    ASSERT_GT(nu, 0);
    const double speed = kReynolds * nu / kD;
    ASSERT_TRUE(d->showStage(vrix::e2e::Setup));
    ASSERT_TRUE(d->applyInlet("inlet", speed));
    ASSERT_TRUE(d->toSolution());
    // A validation is run to tighter residuals than a design study: the wake still grows a
    // little when the default targets are met.
    ASSERT_TRUE(d->choosePresets("Standard", "Strict"));
    QString box2;
    const int last = runToConvergence(kLimit, box2);
    const QString time = latestTime(solution());
    ASSERT_FALSE(time.isEmpty());

    // OpenFOAM's own forceCoeffs and a line of samples along the wake's axis on the solved case.
    const QString functions =
        QStringLiteral(
            "FoamFile { version 2.0; format ascii; class dictionary; object vrixCheck; }\n"
            "functions\n{\n"
            "    coefficients\n    {\n        type forceCoeffs;\n        libs (\"libforces.so\");\n"
            "        patches (wall);\n        rho rhoInf;\n        rhoInf 1;\n"
            "        liftDir (0 1 0);\n        dragDir (1 0 0);\n        CofR (%1 %2 0);\n"
            "        pitchAxis (0 0 1);\n        magUInf %3;\n        lRef %4;\n        Aref %5;\n"
            "    }\n"
            "    wake\n    {\n        type sets;\n        libs (\"libsampling.so\");\n"
            "        interpolationScheme cellPoint;\n        setFormat raw;\n        fields (U);\n"
            "        sets\n        (\n            axis\n            {\n"
            "                type uniform;\n                axis distance;\n"
            "                start (%6 %2 %7);\n                end (%8 %2 %7);\n"
            "                nPoints 2001;\n            }\n        );\n    }\n}\n")
            .arg(kUpstream, 0, 'g', 17)
            .arg(centreY, 0, 'g', 17)
            .arg(speed, 0, 'g', 17)
            .arg(kD, 0, 'g', 17)
            .arg(kD * kCell, 0, 'g', 17)
            .arg(kUpstream + kD / 2, 0, 'g', 17)
            .arg(kCell / 2, 0, 'g', 17)
            .arg(kUpstream + kD / 2 + 5 * kD, 0, 'g', 17);
    ASSERT_TRUE(writeCaseFile(solution() + "/system/vrixCheck", functions));
    ASSERT_TRUE(runFoamTool(solution(), "simpleFoam",
                            {"-postProcess", "-dict", "system/vrixCheck", "-time", time}))
        << readText(solution() + "/log.simpleFoam").right(3000).toStdString();
    QString coefficients;
    for (const char* name : {"coefficient.dat", "forceCoeffs.dat"})
        if (QFileInfo::exists(solution() + "/postProcessing/coefficients/" + time + "/" + name))
            coefficients = solution() + "/postProcessing/coefficients/" + time + "/" + name;
    ASSERT_FALSE(coefficients.isEmpty())
        << readText(solution() + "/log.simpleFoam").right(3000).toStdString();
    const double cd = lastCoefficient(coefficients, "Cd");
    QString wakeFile;
    for (const QString& name :
         QDir(solution() + "/postProcessing/wake/" + time).entryList(QDir::Files))
        wakeFile = solution() + "/postProcessing/wake/" + time + "/" + name;
    const double bubble = reattachment(wakeFile) / kD;
    std::printf("cylinder at Re %.4g (U %.6g m/s, %d iterations): Cd %.5g against 2.045 "
                "(%+.2f %%), recirculation %.4g D (published 0.91 to 0.94): \"%s\"\n",
                kReynolds, speed, last, cd, 100 * (cd / 2.045 - 1), bubble, qPrintable(box2));
    EXPECT_NEAR(cd, 2.045, 0.06 * 2.045);
    EXPECT_GE(bubble, 0.91);
    EXPECT_LE(bubble, 0.94);
}
