// The combustion library the set-up builds, under OpenFOAM alone: rhoReactingFoam's eddy
// dissipation model starts and burns with the species' viscosity constant or Sutherland and
// their heat capacity constant or JANAF, all four ways. Debian's OpenFOAM has the one-step
// reacting mixture the model needs for Sutherland with JANAF only; without the library the
// other three stop at start-up ("Unknown rhoReactionThermo type").
//
// The case is the channel the program writes for turbulent methane-air combustion, once with
// constant species data and once with Sutherland and JANAF data; each species' entry then holds
// both sets (OpenFOAM reads the entries its models name), and the thermoType names the model
// pair of each run.
#include "platform/openfoam.h"
#include "setup/model/setup.h"
#include "solvercase.h"
#include "support/channelcase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vrix::test;

namespace {

QString readText(const QString& path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The Solution case of the turbulent combustion channel with every species' transport model
// set; empty on failure.
QString combustionChannel(const QString& project, const QString& transport)
{
    ::Setup setup;
    const bool written = writeChannelProject(project, setup, [&](::Setup& s) {
        setChannelPhysics(s, ChannelPhysics{.turbulent = true, .combustion = true});
        s.steady = false;
        s.time_step = 1e-4;
        s.total_step = 1;
        s.write_interval = 1000;
        for (const QString& species : s.mixtureSpecies()) {
            setupMaterial m;
            if (s.materialForSpecies(species, m)) {
                m.transportModel = transport;
                s.combustion_materials[species] = m;
            }
        }
    });
    return written ? copyToSolution(project) : QString();
}

// The body of one species' sub-dictionary ("thermodynamics" or "transport") in a
// thermo.compressibleGas text.
QString speciesPart(const QString& text, const QString& species, const QString& part)
{
    const QRegularExpression block(
        QStringLiteral("(?:^|\\n)%1\\s*\\n\\{([\\s\\S]*?)\\n\\}").arg(species));
    const QString body = block.match(text).captured(1);
    const QRegularExpression sub(QStringLiteral("\\b%1\\s*\\{([^{}]*)\\}").arg(part));
    return sub.match(body).captured(1);
}

}  // namespace

TEST(CombustionLibrary, EddyDissipationRunsWithEveryViscosityAndHeatCapacity)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString library = install.pluginLibrary("libvrixCombustionThermo");
    ASSERT_TRUE(QFileInfo::exists(library)) << "the set-up did not build " << library.toStdString();

    QTemporaryDir dir;
    const QString constant = combustionChannel(dir.filePath("const"), "const");
    const QString janaf = combustionChannel(dir.filePath("sutherland"), "sutherland");
    ASSERT_FALSE(constant.isEmpty());
    ASSERT_FALSE(janaf.isEmpty());
    ASSERT_TRUE(readText(constant + "/constant/thermophysicalProperties").contains("hConst;"));
    ASSERT_TRUE(readText(janaf + "/constant/thermophysicalProperties").contains("janaf;"));
    EXPECT_TRUE(readText(constant + "/system/controlDict").contains("\"libvrixCombustionThermo\""));

    // Each species with both data sets.
    const QString constantGas = readText(constant + "/constant/thermo.compressibleGas");
    const QString janafGas = readText(janaf + "/constant/thermo.compressibleGas");
    QString both = foamDictionary("thermo.compressibleGas", QString());
    ::Setup mechanism;
    mechanism.combustion_model = 1;
    for (const QString& species : mechanism.mixtureSpecies()) {
        const QRegularExpression weight(
            QStringLiteral("(?:^|\\n)%1\\s*\\n\\{[\\s\\S]*?molWeight\\s+([^;\\s]+)").arg(species));
        both += QStringLiteral("%1\n{\n    specie { molWeight %2; }\n"
                               "    thermodynamics\n    {\n%3%4    }\n"
                               "    transport\n    {\n%5%6    }\n}\n\n")
                    .arg(species, weight.match(constantGas).captured(1),
                         speciesPart(constantGas, species, "thermodynamics"),
                         speciesPart(janafGas, species, "thermodynamics"),
                         speciesPart(constantGas, species, "transport"),
                         speciesPart(janafGas, species, "transport"));
    }

    const struct {
        const char* transport;
        const char* thermo;
    } pairs[] = {
        {"const", "hConst"}, {"const", "janaf"}, {"sutherland", "hConst"}, {"sutherland", "janaf"}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair.transport) + " with " + pair.thermo);
        const QString run = dir.filePath(QStringLiteral("%1-%2").arg(pair.transport, pair.thermo));
        ASSERT_TRUE(copyFolder(constant, run));
        QString properties = readText(run + "/constant/thermophysicalProperties");
        properties.replace(QRegularExpression("\\btransport\\s+\\w+;"),
                           QStringLiteral("transport       %1;").arg(pair.transport));
        properties.replace(QRegularExpression("\\bthermo\\s+\\w+;"),
                           QStringLiteral("thermo          %1;").arg(pair.thermo));
        ASSERT_TRUE(QFile::remove(run + "/constant/thermophysicalProperties"));
        ASSERT_TRUE(writeCaseFile(run + "/constant/thermophysicalProperties", properties));
        ASSERT_TRUE(QFile::remove(run + "/constant/thermo.compressibleGas"));
        ASSERT_TRUE(writeCaseFile(run + "/constant/thermo.compressibleGas", both));
        // Twenty steps, the last one written.
        QString control = readText(run + "/system/controlDict");
        control.replace(QRegularExpression("\\bendTime\\s+[^;]+;"), "endTime 0.002;");
        control.replace(QRegularExpression("\\badjustTimeStep\\s+\\w+;"), "adjustTimeStep no;");
        control.replace(QRegularExpression("\\bwriteControl\\s+\\w+;"), "writeControl timeStep;");
        control.replace(QRegularExpression("\\bwriteInterval\\s+[^;]+;"), "writeInterval 20;");
        ASSERT_TRUE(QFile::remove(run + "/system/controlDict"));
        ASSERT_TRUE(writeCaseFile(run + "/system/controlDict", control));

        QProcess solver;
        solver.setProcessEnvironment(install.environment());
        solver.setWorkingDirectory(run);
        solver.setProcessChannelMode(QProcess::MergedChannels);
        solver.start(install.executable("rhoReactingFoam"), {"-case", run});
        ASSERT_TRUE(solver.waitForFinished(180000));
        const QString log = QString::fromUtf8(solver.readAll());
        ASSERT_EQ(solver.exitCode(), 0) << log.right(3000).toStdString();
        EXPECT_FALSE(log.contains("FOAM FATAL")) << log.right(3000).toStdString();
        EXPECT_TRUE(log.contains("Selecting combustion model EDM")) << log.left(3000).toStdString();
        // It burns: the hottest cell is well above the 300 K the gas came in at.
        const QList<double> T = internalValues(run + "/0.002/T", 0);
        ASSERT_FALSE(T.isEmpty());
        const double peak = *std::max_element(T.cbegin(), T.cend());
        std::printf("%s viscosity, %s heat capacity: %.1f K after 20 steps\n", pair.transport,
                    pair.thermo, peak);
        EXPECT_GT(peak, 310.0);
    }
}
