// The setup section of the result report against the case the writers wrote: how often the run
// saves and the gravity it falls under are read from the case, not from the Setup stage's
// fields, which a steady run does not use for its interval.
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "support/channelcase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace vrix::test;

namespace {

// The value of the entry "key value;" at the start of a line of the case file.
QString entryValue(const QString& file, const QString& key)
{
    const QRegularExpression entry(QStringLiteral("\\n%1\\s+([^;\\n]*);").arg(key));
    return entry.match(QString::fromUtf8(fileBytes(file))).captured(1).trimmed();
}

QJsonArray gravityOf(const QString& file)
{
    QJsonArray g;
    for (const QString& x :
         entryValue(file, "value").remove('(').remove(')').split(' ', Qt::SkipEmptyParts))
        g.append(x.toDouble());
    return g;
}

}  // namespace

TEST(SetupReport, TellsTheScheduleAndGravityTheWrittenCaseHolds)
{
    const struct {
        const char* name;
        std::function<void(::Setup&)> configure;
        const char* writeControl;
        bool gravity;  // the case's solver falls under the gravity of its g file
        bool buoyancy;
        bool boussinesq;      // with its reference temperature and expansion coefficient
        bool meshed = false;  // written against the Mesh stage's mesh (blockMesh)
    } cases[] = {
        // The window hands a steady run the interval 1 it never uses: the case writes every
        // 1000 of its 3000 iterations.
        {"steady, heated with buoyancy",
         [](::Setup& s) {
             s.iteration_number = 3000;
             s.write_interval = 1;
             s.heat_transfer = true;
             s.buoyancy = true;
             s.g = {0, -9.81, 0};
             s.TRef = 300;
         },
         "timeStep", true, true, true},
        // A steady reacting run saves by pseudo-time; rhoReactingFoam leaves the g file it is
        // given unread.
        {"gas mixture, heated with buoyancy",
         [](::Setup& s) {
             setChannelPhysics(s, {.heat = true, .mixture = true});
             s.buoyancy = true;
             s.g = {0, -9.81, 0};
         },
         "adjustableRunTime", false, false, false},
        {"steady, heated without buoyancy", [](::Setup& s) { s.heat_transfer = true; }, "timeStep",
         true, false, false},
        {"transient with a fixed step",
         [](::Setup& s) {
             s.steady = false;
             s.time_step = 0.01;
             s.total_step = 1;
             s.write_interval = 5;
         },
         "timeStep", false, false, false},
        {"transient two-phase, adaptive",
         [](::Setup& s) {
             setChannelPhysics(s, {.vof = true});
             s.steady = false;
             s.adaptive = true;
             s.time_step = 0.002;
             s.total_step = 0.1;
             s.write_interval = 5;
             s.environment.g = {0, 0, -9.81};
         },
         "adjustableRunTime", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (c.meshed && !openFoamAvailable())
            continue;
        if (c.meshed)
            ASSERT_TRUE(makeProjectChannel(dir.path()));
        ::Setup setup;
        setup.setPath(dir.path());
        setChannelRecords(setup, 3);
        setup.fluidMaterial = lookupMaterial(QStringLiteral("Air"));
        c.configure(setup);
        const CaseGeneration written = generateCase(setup);
        ASSERT_TRUE(written.written) << written.messages.join('\n').toStdString();
        ASSERT_TRUE(writeCaseFile(dir.filePath("Result/report.json"), "{}"));
        setup.emitSetupReport();
        const QJsonObject section =
            QJsonDocument::fromJson(fileBytes(dir.filePath("Result/report.json")))
                .object()["setup"]
                .toObject();

        const QString controlDict = setup.casePath + "/system/controlDict";
        const QJsonObject run = section["run"].toObject();
        EXPECT_EQ(entryValue(controlDict, "writeControl"), c.writeControl);
        EXPECT_EQ(run["writeControl"].toString(), entryValue(controlDict, "writeControl"));
        EXPECT_EQ(run["writeInterval"].toDouble(),
                  entryValue(controlDict, "writeInterval").toDouble());
        EXPECT_EQ(run["deltaT"].toDouble(), entryValue(controlDict, "deltaT").toDouble());

        const QJsonObject physics = section["physics"].toObject();
        const QString g = setup.casePath + "/constant/g";
        EXPECT_EQ(QFile::exists(g), c.gravity || setup.heat_transfer);
        EXPECT_EQ(physics["buoyancy"].toBool(), c.buoyancy);
        if (c.gravity) {
            EXPECT_EQ(physics["g"].toArray(), gravityOf(g));
        } else {
            EXPECT_FALSE(physics.contains("g") || physics.contains("buoyancy"));
        }
        const QString transport = setup.casePath + "/constant/transportProperties";
        if (c.boussinesq) {
            EXPECT_EQ(physics["TRef"].toDouble(),
                      entryValue(transport, "TRef").section(' ', -1).toDouble());
            EXPECT_EQ(physics["beta"].toDouble(),
                      entryValue(transport, "beta").section(' ', -1).toDouble());
        } else {
            EXPECT_FALSE(physics.contains("TRef") || physics.contains("beta"));
        }
        EXPECT_EQ(section["boundaries"].toObject()["symmetry"].toArray(),
                  (QJsonArray{QJsonObject{{"name", "front"}}, QJsonObject{{"name", "back"}}}));
    }
}
