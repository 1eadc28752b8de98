#pragma once

#include "geometry/model/historystep.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The naming history that travels with the project file: the archive of the undo and redo
// stacks, and the current face names and visibility, {"format": 1, "archive", "current"}.
namespace vrix::geostage {

QJsonObject nameMapToJson(const QMap<QString, QString>& names);
QJsonObject visibilityMapToJson(const QMap<QString, bool>& visibility);

// The object a project file keeps, around an archive built by writeGeometryHistoryArchive.
QJsonObject geometryNamingHistoryObject(const QJsonObject& archive,
                                        const QMap<QString, QString>& faceNames,
                                        const QMap<QString, QString>& internalNames,
                                        const QMap<QString, bool>& visibility);

// What a saved naming history restores.
struct SavedGeometryNames {
    GeometryHistoryStacks stacks;
    QMap<QString, QString> faceNames;
    QMap<QString, QString> internalNames;
    QList<QPair<QString, bool>> visibility;  // in key order
};

// Reads a saved naming history (not empty) completely before anything is applied. False with
// "Unsupported geometry history format.", the archive reader's message, or "Invalid saved
// geometry history state."; `out` is then unusable.
bool readGeometryNamingHistory(const QJsonObject& history, SavedGeometryNames& out,
                               QString& error);

}  // namespace vrix::geostage
