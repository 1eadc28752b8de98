/*
 * Packs the geometry's naming state into one JSON object and unpacks it again. Writing nests the
 * two name maps and the visibility flags under "current", beside an archive object that the caller
 * has already built. Reading tests the outer shape first, hands the archive to the geometry
 * model's own reader, and then parses the current state with strict type checks, stopping at the
 * first failure.
 */
#include "geometry/stage/geometrynaminghistory.h"

#include "geometry/model/historyarchive.h"

#include <QCoreApplication>
#include <QJsonValue>

namespace vrix::geostage {

QJsonObject nameMapToJson(const QMap<QString, QString>& names)
{
    QJsonObject object;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject visibilityMapToJson(const QMap<QString, bool>& visibility)
{
    QJsonObject object;
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject geometryNamingHistoryObject(const QJsonObject& archive,
                                        const QMap<QString, QString>& faceNames,
                                        const QMap<QString, QString>& internalNames,
                                        const QMap<QString, bool>& visibility)
{
    return QJsonObject{
        {QStringLiteral("format"), 1},
        {QStringLiteral("archive"), archive},
        {QStringLiteral("current"),
         QJsonObject{{QStringLiteral("face_names"), nameMapToJson(faceNames)},
                     {QStringLiteral("internal_names"), nameMapToJson(internalNames)},
                     {QStringLiteral("visibility"), visibilityMapToJson(visibility)}}}};
}

namespace {
// Adds to `names` without clearing it, so entries read before a bad one stay there after a false
// return. A missing key arrives as an undefined value and is refused, while an empty object is
// accepted and adds nothing.
bool readNames(const QJsonValue& value, QMap<QString, QString>& names)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().isEmpty() || !it.value().isString())
            return false;
        names.insert(it.key(), it.value().toString());
    }
    return true;
}

bool readVisibility(const QJsonValue& value, QList<QPair<QString, bool>>& visibility)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The type test is strict: a 1 or the text "true" in place of a JSON boolean rejects the
        // whole map.
        if (it.key().isEmpty() || !it.value().isBool())
            return false;
        visibility.append({it.key(), it.value().toBool()});
    }
    return true;
}
}  // namespace

bool readGeometryNamingHistory(const QJsonObject& history, SavedGeometryNames& out,
                               QString& error)
{
    const QJsonValue archive = history.value(QStringLiteral("archive"));
    const QJsonValue current = history.value(QStringLiteral("current"));
    // toInt(0) yields 0 for a missing or non-numeric format, so the text "1" is refused just like
    // the number 2.
    if (history.value(QStringLiteral("format")).toInt(0) != 1 || !archive.isObject() ||
        !current.isObject()) {
        error = QCoreApplication::translate("MainWindow", "Unsupported geometry history format.");
        return false;
    }
    // The message in `error` comes from the archive reader here, so none is set on this path.
    if (!vrix::geometry::readGeometryHistoryArchive(archive.toObject(), out.stacks, error))
        return false;
    const QJsonObject state = current.toObject();
    if (!readNames(state.value(QStringLiteral("face_names")), out.faceNames) ||
        !readNames(state.value(QStringLiteral("internal_names")), out.internalNames) ||
        !readVisibility(state.value(QStringLiteral("visibility")), out.visibility)) {
        error = QCoreApplication::translate("MainWindow", "Invalid saved geometry history state.");
        return false;
    }
    return true;
}

}  // namespace vrix::geostage
