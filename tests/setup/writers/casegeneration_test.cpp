#include "setup/model/boundaryrewriters.h"
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "setup/writers/channelcase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

// Every file of the folder with its bytes, by relative path.
QMap<QString, QByteArray> folderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), fileBytes(path));
    }
    return files;
}

QString applicationOf(const QString& caseDir)
{
    const QRegularExpression pattern(QStringLiteral("application\\s+(\\w+);"));
    return pattern.match(QString::fromUtf8(fileBytes(caseDir + "/system/controlDict"))).captured(1);
}

// The channel's records with air as the fluid.
void prepareChannel(::Setup& setup, int iterations = 3)
{
    setChannelRecords(setup, iterations);
    setup.fluidMaterial = lookupMaterial(QStringLiteral("Air"));
}

strInterface baffleInterface(const QString& kind)
{
    strInterface f;
    f.geometryName = QStringLiteral("baffle");
    f.interfaceType = kind;
    return f;
}

}  // namespace

TEST(CaseGeneration, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    prepareChannel(setup);
    ASSERT_TRUE(writeCaseFile(setup.casePath + "/system/controlDict", "earlier"));

    setup.inlets[0].U = qQNaN();
    CaseGeneration outcome = generateCase(setup);
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(outcome.messages.isEmpty());
    EXPECT_EQ(fileBytes(setup.casePath + "/system/controlDict"), "earlier");

    // A file where the Setup folder should be cannot be emptied into a folder.
    setup.inlets[0].U = 1;
    QDir(setup.casePath).removeRecursively();
    ASSERT_TRUE(writeCaseFile(setup.casePath, "not a folder"));
    outcome = generateCase(setup);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.title, "Setup");
    EXPECT_EQ(outcome.messages,
              QStringList{"Could not prepare the Setup folder. Check file access and try again."});
    EXPECT_EQ(fileBytes(setup.casePath), "not a folder");
}

TEST(CaseGeneration, GeneratedTwiceGivesTheSameFilesAndNoLeftovers)
{
    QTemporaryDir dir;
    ::Setup setup;
    setup.setPath(dir.path());
    prepareChannel(setup);
    const CaseGeneration first = generateCase(setup);
    ASSERT_TRUE(first.written) << first.messages.join('\n').toStdString();
    const auto files = folderFiles(setup.casePath);
    EXPECT_TRUE(files.contains("0/U") && files.contains("0/p") && files.contains("0/omega") &&
                files.contains("constant/transportProperties"))
        << QStringList(files.keys()).join(' ').toStdString();
    EXPECT_FALSE(files.contains("0/p_rgh") || files.contains("0/epsilon"));

    ASSERT_TRUE(writeCaseFile(setup.casePath + "/0/epsilon", "stale"));
    ASSERT_TRUE(generateCase(setup).written);
    EXPECT_EQ(folderFiles(setup.casePath), files);
}

// Every combination is written through Setup onto the 20x6x3 channel, copied to Solution with
// the mesh and run for a few steps by the solver its controlDict names.
TEST(CaseGeneration, WrittenCasesRunOnOpenFoam)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    enum class Baffle { None, Cyclic, WallPair };
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        Baffle baffle = Baffle::None;
    } cases[] = {
        {"simpleFoam laminar",
         [](::Setup& s) {
             s.flow_mode = false;
         }},
        {"simpleFoam kEpsilon with a slip wall",
         [](::Setup& s) {
             s.model = 1;
             s.walls[0].flowType = "slip";
         }},
        {"simpleFoam SST rough wall",
         [](::Setup& s) {
             s.walls[0].roughness = 0.001;
         }},
        {"simpleFoam SST slip wall",
         [](::Setup& s) {
             s.walls[0].flowType = "slip";
         }},
        {"pimpleFoam laminar",
         [](::Setup& s) {
             s.steady = false;
             s.flow_mode = false;
             s.time_step = 0.001;
             s.total_step = 0.003;
             s.write_interval = 3;
         }},
        {"pimpleFoam SST adaptive",
         [](::Setup& s) {
             s.steady = false;
             s.adaptive = true;
             s.time_step = 0.001;
             s.total_step = 0.003;
             s.write_interval = 3;
         }},
        {"pimpleFoam SST-SAS",
         [](::Setup& s) {
             s.steady = false;
             s.model = 3;
             s.time_step = 0.001;
             s.total_step = 0.003;
             s.write_interval = 3;
         }},
        {"mass flow in and out",
         [](::Setup& s) {
             s.inlets[0].inletType = "Mass flow";
             s.inlets[0].massFlow = 0.01;
             s.outlets[0].outletType = "Mass flow";
             s.outlets[0].massFlow = 0.01;
         }},
        {"power-law fluid",
         [](::Setup& s) {
             s.flow_mode = false;
             s.fluidMaterial.viscosityModel = "powerLaw";
             s.fluidMaterial.density = 1060;
             s.fluidMaterial.powerLawM = 0.035;
             s.fluidMaterial.powerLawN = 0.6;
             s.fluidMaterial.muMin = 0.00345;
             s.fluidMaterial.muMax = 0.55471;
         }},
        {"fan on a cyclic baffle",
         [](::Setup& s) {
             strInterface fan = baffleInterface("Fan");
             fan.pressureRise = 10;
             s.interfaces = {fan};
         },
         Baffle::Cyclic},
        {"porous baffle on a wall pair made cyclic",
         [](::Setup& s) {
             strInterface porous = baffleInterface("Porous");
             porous.porousModel = "Viscous/Inertial";
             porous.porousLinear = 1e3;
             porous.porousQuadratic = 10;
             s.interfaces = {porous};
         },
         Baffle::WallPair},
        {"two cores",
         [](::Setup& s) {
             s.num_core = 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString project = dir.path() + "/Channel";
        ASSERT_TRUE(makeProjectChannel(project, {}, c.baffle == Baffle::None ? QString() : "baffle",
                                       c.baffle == Baffle::Cyclic ? "cyclic" : "wall"));
        if (c.baffle == Baffle::WallPair) {
            ASSERT_TRUE(makeInterfacePatchesCyclic(project + "/Mesh/constant/polyMesh/boundary",
                                                   "baffle_master", "baffle_slave"));
        }
        ::Setup setup;
        setup.setPath(project);
        prepareChannel(setup);
        c.configure(setup);
        const CaseGeneration outcome = generateCase(setup);
        ASSERT_TRUE(outcome.written) << outcome.messages.join('\n').toStdString();
        const QString solution = copyToSolution(project);
        ASSERT_FALSE(solution.isEmpty());
        const QString solver = applicationOf(solution);
        QString log;
        if (setup.num_core > 1) {
            ASSERT_TRUE(runClean(solution, "decomposePar", &log)) << log.toStdString();
            EXPECT_TRUE(runClean(solution, "mpirun", &log,
                                 {"--allow-run-as-root", "--oversubscribe", "-np",
                                  QString::number(setup.num_core), solver, "-parallel"}))
                << log.toStdString();
        } else {
            EXPECT_TRUE(runClean(solution, solver, &log)) << log.toStdString();
        }
        // The solver went through its steps to the end, not just through start-up.
        EXPECT_TRUE(log.contains(QRegularExpression("\\nTime = [0-9.e-]+\\n")))
            << log.toStdString();
        EXPECT_TRUE(log.contains("\nEnd")) << log.toStdString();
    }
}
