/*
 * Reads what the solver object needs to know of a project from two places: the project's JSON file
 * and the log of checkMesh. Regular expressions pull the mesh volume and bounding box out of the
 * log, and the box is combined with the inlet velocities of the JSON to estimate how long the flow
 * takes to cross the domain. Solver::setProjectDir runs all of it and stores the results under the
 * output state lock. A figure that cannot be had is reported as NaN or false, not as an error.
 */
#include "solver/projectsettings.h"

#include "platform/backgroundwrites.h"
#include "project/projectfiles.h"
#include "setup/model/casetext.h"
#include "solver/dicttext.h"
#include "solver/solver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

QString checkMeshLog(const QString& projectFolder)
{
    // The result of the read is not looked at: a text left empty matches neither pattern below, so
    // the callers report no value.
    QString text;
    readUtf8File(projectFolder + QStringLiteral("/Mesh/log.checkMesh"), &text);
    return text;
}

QJsonArray boundaryList(const QJsonObject& project, const char* key)
{
    // A missing or mistyped level gives an empty object or array, so callers simply loop over
    // nothing.
    return project.value(QStringLiteral("03_Setup"))
        .toObject()
        .value(QStringLiteral("boundary_cond"))
        .toObject()
        .value(QLatin1String(key))
        .toArray();
}

// The trimmed, non-empty "geometryName"s of a boundary list, each once.
QStringList geometryNames(const QJsonArray& list)
{
    QStringList names;
    for (const QJsonValue& v : list) {
        const QString name = v.toObject().value(QStringLiteral("geometryName")).toString().trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

}  // namespace

bool readProjectObject(const QString& projectFolder, QJsonObject* object)
{
    const QString path = projectFilePath(projectFolder);
    // A write of this file may still be queued in the background; opening before it is done could
    // read the earlier content.
    vrix::platform::waitForBackgroundWritesTo(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    *object = document.object();
    return true;
}

double meshTotalVolume(const QString& projectFolder)
{
    static const QRegularExpression pattern(
        QStringLiteral("Total volume\\s*=\\s*([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = pattern.match(checkMeshLog(projectFolder));
    bool ok = false;
    const double volume = m.hasMatch() ? QLocale::c().toDouble(m.captured(1), &ok) : 0.0;
    // NaN tells a missing volume from a real one of zero.
    return ok ? volume : std::nan("");
}

bool parseVector3(const QString& text, QVector3D* point)
{
    const QStringList parts = text.trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
                                                   Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return false;
    float values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Read in the C locale, so that the decimal point does not depend on the user's settings.
        // The point is written only once all three numbers have parsed.
        values[i] = float(QLocale::c().toDouble(parts.at(i), &ok));
        if (!ok)
            return false;
    }
    *point = QVector3D(values[0], values[1], values[2]);
    return true;
}

bool readMeshBoundingBox(const QString& projectFolder, QVector3D* minimum, QVector3D* maximum)
{
    static const QRegularExpression pattern(QStringLiteral(
        "Overall domain bounding box\\s*\\(\\s*([^\\)]+)\\)\\s*\\(\\s*([^\\)]+)\\)"));
    const QRegularExpressionMatch m = pattern.match(checkMeshLog(projectFolder));
    // The minimum is already written when the maximum fails to parse, so neither is to be used
    // after false.
    return m.hasMatch() && parseVector3(m.captured(1), minimum) &&
           parseVector3(m.captured(2), maximum);
}

double flowThroughTime(const QString& projectFolder, bool* freestream)
{
    const double none = std::nan("");
    *freestream = false;
    QVector3D low, high;
    if (!readMeshBoundingBox(projectFolder, &low, &high))
        return none;
    const QVector3D extent = high - low;
    // One extended direction is enough. Written as a negation so that NaN extents are refused too.
    if (!(extent.x() > 1e-12f || extent.y() > 1e-12f || extent.z() > 1e-12f))
        return none;
    QJsonObject project;
    if (!readProjectObject(projectFolder, &project))
        return none;
    int bestRank = -1;
    float bestSpeed = 0.0f;
    QVector3D direction;
    for (const QJsonValue& value : boundaryList(project, "inlets")) {
        const QJsonObject inlet = value.toObject();
        const bool isFreestream =
            inlet.value(QStringLiteral("inletType")).toString().trimmed().compare(
                QLatin1String("Freestream"), Qt::CaseInsensitive) == 0;
        // Set before the speed is tested: a freestream inlet at rest still counts as one.
        if (isFreestream)
            *freestream = true;
        // A component that is absent or not a JSON number counts as 0.
        const QVector3D velocity(float(inlet.value(QStringLiteral("U")).toDouble(0.0)),
                                 float(inlet.value(QStringLiteral("V")).toDouble(0.0)),
                                 float(inlet.value(QStringLiteral("W")).toDouble(0.0)));
        const float speed = std::sqrt(velocity.x() * velocity.x() + velocity.y() * velocity.y() +
                                      velocity.z() * velocity.z());
        if (!(speed > 1e-12f))
            continue;
        // Any moving ordinary inlet outranks every freestream one, however fast; speed decides
        // only between inlets of equal rank.
        const int rank = isFreestream ? 1 : 2;
        if (rank > bestRank || (rank == bestRank && speed > bestSpeed)) {
            bestRank = rank;
            bestSpeed = speed;
            direction = velocity / speed;
        }
    }
    if (!(bestSpeed > 1e-12f))
        return none;
    // The box's extents weighted by the flow direction. For a box of 10 x 2 x 1 and a velocity of
    // (3, 4, 0), the speed is 5, the direction (0.6, 0.8, 0), the length 6 + 1.6 = 7.6 and the
    // time 1.52.
    const double length = double(std::abs(direction.x())) * extent.x() +
                          double(std::abs(direction.y())) * extent.y() +
                          double(std::abs(direction.z())) * extent.z();
    // The length is zero when the flow runs only along directions in which the box is flat.
    return length > 1e-12 ? length / bestSpeed : none;
}

void Solver::setProjectDir(const QString& projectDirPath)
{
    const auto state = hold(outputStateMutex_);
    caseFolder_ = projectDirPath + QStringLiteral("/Solution");
    projectFolder_ = projectDirPath;
    meshVolume_ = ::meshTotalVolume(projectDirPath);
    flowThroughTime_ = ::flowThroughTime(projectDirPath, &hasFreestreamInlet_);
    inletNames_.clear();
    outletNames_.clear();
    QJsonObject project;
    // When the project cannot be read, steady_ and heatTransfer_ keep their values, while the name
    // lists stay empty.
    if (readProjectObject(projectDirPath, &project)) {
        const QJsonObject settings = project.value(QStringLiteral("03_Setup"))
                                         .toObject()
                                         .value(QStringLiteral("setup_set"))
                                         .toObject();
        steady_ = settings.value(QStringLiteral("steady")).toBool(true);
        heatTransfer_ = settings.value(QStringLiteral("heat_transfer")).toBool(false);
        inletNames_ = geometryNames(boundaryList(project, "inlets"));
        outletNames_ = geometryNames(boundaryList(project, "outlets"));
    }
    inletSet_ = QSet<QString>(inletNames_.begin(), inletNames_.end());
    outletSet_ = QSet<QString>(outletNames_.begin(), outletNames_.end());
    // Comes after the settings are read, since it overrides their "steady".
    if (usesKOmegaSSTSAS(caseFolder_))
        steady_ = false;
}
