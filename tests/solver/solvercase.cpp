/*
 * Builds the project folders and files that the solver tests work on. SolverCase writes given
 * texts into a bare project with a Solution folder, while writeChannelProject makes a meshed
 * channel, fills its Setup and generates the case from it.
 */
#include "solvercase.h"

#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "support/channelcase.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vrix::test;

SolverCase::SolverCase(const QMap<QString, QString>& files, const QString& projectJson)
{
    project = dir.path() + "/Proj";
    solution = project + "/Solution";
    QDir().mkpath(solution + "/system");
    // Keys may climb out of the Solution folder, as "../Mesh/log.checkMesh" does to reach the
    // project's Mesh folder.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeCaseFile(path(it.key()), it.value());
    if (!projectJson.isEmpty())
        writeCaseFile(project + "/proj.vrix", projectJson);
}

QByteArray SolverCase::bytes(const QString& relative) const
{
    return fileBytes(path(relative));
}

QString setupProjectJson(bool steady, double timeStep, double saveEvery)
{
    return QString(R"({"03_Setup": {"setup_set": {"steady": %1, "time_step": %2,
                       "write_interval": %3}}})")
        .arg(steady ? "true" : "false")
        .arg(timeStep)
        .arg(saveEvery);
}

// The channel's records and the project file the Solver reads the run settings from.
bool writeChannelProject(const QString& project, Setup& setup,
                         const std::function<void(Setup&)>& configure, const ChannelLayout& layout)
{
    if (!makeProjectChannel(project, {}, {}, {}, layout))
        return false;
    setup.setPath(project);
    setChannelRecords(setup, 3);
    setup.fluidMaterial = lookupMaterial(QStringLiteral("Air"));
    // Runs after the defaults so that the caller's changes win, and before the settings are copied
    // below, so that the project file and the generated case agree.
    configure(setup);
    const QJsonObject settings{{"steady", setup.steady},
                               {"heat_transfer", setup.heat_transfer},
                               {"time_step", setup.time_step},
                               {"write_interval", setup.write_interval}};
    const QJsonObject document{{"03_Setup", QJsonObject{{"setup_set", settings}}}};
    // The case is generated only if the project file could be written; either failure returns
    // false.
    return writeCaseFile(project + "/channel.vrix",
                         QString::fromUtf8(QJsonDocument(document).toJson())) &&
           generateCase(setup).written;
}

