#include "solvercase.h"

#include <QDir>

using namespace vrix::test;

SolverCase::SolverCase(const QMap<QString, QString>& files, const QString& projectJson)
{
    project = dir.path() + "/Proj";
    solution = project + "/Solution";
    QDir().mkpath(solution + "/system");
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
