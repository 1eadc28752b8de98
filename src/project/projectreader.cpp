#include "project/projectmanager.h"

#include "base/logger.h"
#include "base/numberfields.h"
#include "platform/sha256.h"
#include "project/fileread.h"
#include "project/jsonscan.h"
#include "project/projectparser.h"
#include "project/projectfiles.h"
#include "project/readerparts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Face names become patch and file names: a name that cannot be one is left out.
QMap<QString, QString> trimmedNameMap(const QJsonObject& object)
{
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key().trimmed();
        const QString value = it.value().toString().trimmed();
        if (!key.isEmpty() && !value.isEmpty() &&
            acceptFileName(value, QStringLiteral("face name")))
            map.insert(key, value);
    }
    return map;
}

// A saved file list without the names that could not be file names in their folder.
QStringList fileNames(const QJsonValue& value)
{
    QStringList names = stringListFromJson(value);
    names.removeIf(
        [](const QString& name) { return !acceptFileName(name, QStringLiteral("file")); });
    return names;
}

// An element of a geometry array as the log names it: "01_Geometry / points[3] (Pnt4)".
QString geometryEntryLabel(const char* array, qsizetype index, const QJsonValue& element)
{
    const QString where = QStringLiteral("01_Geometry / %1[%2]").arg(QLatin1String(array)).arg(index);
    const QString name = element.toObject().value(QStringLiteral("name")).toString().trimmed();
    return name.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(where, name);
}

// Solids are restored under their names, which later name region files and folders: a solid
// whose name cannot be a file name is left out.
QJsonArray solidsWithUsableNames(const QJsonArray& solids, QStringList& leftOut)
{
    QJsonArray kept;
    bool all = true;
    for (qsizetype i = 0; i < solids.size(); ++i) {
        const QJsonValue solid = solids.at(i);
        if (acceptOptionalFileName(solid.toObject().value(QStringLiteral("name")).toString(),
                                   QStringLiteral("solid"))) {
            kept.append(solid);
        } else {
            all = false;
            leftOut << geometryEntryLabel("solids", i, solid);
        }
    }
    // The array as read, shared with the document, unless something was left out.
    return all ? solids : kept;
}

// A stored history is used only with the very geometry it was saved with. The digest is first
// checked on the file's own text, which is quick; only a file laid out otherwise (edited by
// hand, say) has its section written out again to be checked.
void checkHistory(const QJsonObject& geometry, const QByteArray& text, projectContents& c)
{
    c.history = QJsonObject();
    c.historyError.clear();
    if (!geometry.contains(QStringLiteral("history")))
        return;
    const QJsonObject history = geometry.value(QStringLiteral("history")).toObject();
    const QString stored = history.value(QStringLiteral("model_sha256")).toString();
    const auto matches = [&] {
        const QString fromText = modelDigestOfText(text);
        if (!fromText.isEmpty() && fromText == stored)
            return true;
        QJsonObject model = geometry;
        model.remove(QStringLiteral("history"));
        return Sha256::hexOf(QJsonDocument(model).toJson(QJsonDocument::Compact)) == stored;
    };
    if (history.isEmpty() || !matches()) {
        c.historyError = QCoreApplication::translate(
            "projectManager", "Saved history does not match the geometry in this project file.");
        return;
    }
    c.history = history;
}

// The furthest stage whose section holds anything, for a file whose status names no stage:
// what the sections hold is restored rather than thrown away with an unreadable status.
int furthestFilledStage(const QJsonObject& doc)
{
    for (int stage = 4; stage >= 1; --stage)
        if (!doc.value(projectSectionKeys().at(stage)).toObject().isEmpty())
            return stage;
    return 0;
}

// A stored value as the file shows it, for a message.
QString jsonText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : jsonValueText(value);
}

// The largest coordinate of a sketch point, as the geometry's own fields take it.
constexpr double kLargestPointCoordinate = 1e12;

// Sketch points whose coordinates the geometry can work with; the others are left out with a
// warning each.
QJsonArray usablePoints(const QJsonArray& points, QStringList& warnings, QStringList& leftOut)
{
    QJsonArray kept;
    bool all = true;
    const NumberRange range = NumberRange::real(-kLargestPointCoordinate, kLargestPointCoordinate);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QJsonObject point = points.at(i).toObject();
        NumberReader numbers(QStringLiteral("01_Geometry / points[%1]").arg(i), &warnings,
                             QStringLiteral("the point is not restored"));
        for (const char* key : {"x", "y", "z"})
            if (point.contains(QLatin1String(key)) && !numbers.refused())
                numbers.real(point, QLatin1String(key), 0.0, range);
        if (numbers.refused()) {
            all = false;
            leftOut << geometryEntryLabel("points", i, points.at(i));
        } else {
            kept.append(points.at(i));
        }
    }
    // The array as read, shared with the document, unless something was left out.
    return all ? points : kept;
}

// Every array of the section is stored in the one format there is.
void checkFormats(const QJsonObject& geometry, QStringList& warnings)
{
    NumberReader numbers(QStringLiteral("01_Geometry"), &warnings);
    for (const char* key : {"point_format", "edge_format", "surface_format", "solid_format"})
        numbers.whole(geometry, QLatin1String(key), 1, NumberRange::whole(1, 1));
}
}  // namespace

QString modelDigestOfText(const QByteArray& text)
{
    JsonScanner scanner(text);
    if (!scanner.enterRoot())
        return {};
    Sha256 hash;
    const auto add = [&hash](QByteArrayView piece) {
        hash.add(piece);
    };
    JsonScanner::Member member;
    int sections = 0;
    while (scanner.nextKey(member)) {
        if (member.key != "01_Geometry") {
            if (!scanner.skipMemberValue(member))
                return {};
            continue;
        }
        if (++sections > 1 || !scanner.enterObject(member.valueStart))
            return {};
        hash.add("{");
        bool first = true;
        JsonScanner::Member inner;
        while (scanner.nextKey(inner)) {
            if (inner.key == "history") {
                if (!scanner.skipMemberValue(inner))
                    return {};
                continue;
            }
            if (!first)
                hash.add(",");
            first = false;
            QByteArray key;
            appendWithoutSpace(key, QByteArrayView(text.constData() + inner.start,
                                                   inner.valueStart - inner.start));
            hash.add(key);
            if (!scanner.compactMemberValue(inner, add))
                return {};
        }
        if (!scanner.atEnd())
            return {};
        hash.add("}");
        scanner.resumeParent();
    }
    if (!scanner.atEnd() || sections != 1)
        return {};
    return hash.hex();
}

bool projectManager::readProjectFile(const QString& path, projectContents& c, QString& error) const
{
    error.clear();
    c = projectContents();
    c.filePath = path;
    c.folder = QFileInfo(path).absolutePath();

    // The text is kept until the history has been checked against it.
    QByteArray text;
    QJsonObject doc;
    QString reason;
    if (!readRegularFile(path, projectFileLimit(), text, &reason) ||
        !parseJsonObject(text, path, doc, &reason)) {
        Logger::instance().log(2, QString(), reason);
        error = tr("Failed to open or parse project file.") + QStringLiteral("\n\n") + reason;
        return false;
    }

    const QJsonObject status = doc.value(QStringLiteral("00")).toObject();
    const QJsonValue current = status.value(QStringLiteral("current"));
    c.currentStage = current.toString(QStringLiteral("geometry"));
    c.stageIndex = int(projectStageWords().indexOf(c.currentStage));
    if (current.isUndefined() || current.isNull()) {
        c.currentStage = QStringLiteral("geometry");
        c.stageIndex = 0;
    } else if (c.stageIndex < 0 || !current.isString()) {
        c.unknownStage = jsonText(current);
        c.stageIndex = furthestFilledStage(doc);
        c.currentStage = projectStageWords().at(c.stageIndex);
    }
    c.stageState = status.value(QStringLiteral("state")).toString();
    c.simulationType = NumberReader(QStringLiteral("00"), &c.valueWarnings)
                           .whole(status, QStringLiteral("simulation_type"), 1,
                                  NumberRange::whole(1, 2));

    const QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
    c.geometryFiles = fileNames(filesOutput.value(QStringLiteral("Geometry")));

    const QJsonObject geometry = doc.value(QStringLiteral("01_Geometry")).toObject();
    checkFormats(geometry, c.valueWarnings);
    c.points = usablePoints(geometry.value(QStringLiteral("points")).toArray(), c.valueWarnings,
                            c.geometryRecordsLeftOut);
    c.edges = geometry.value(QStringLiteral("edges")).toArray();
    c.surfaces = geometry.value(QStringLiteral("surfaces")).toArray();
    c.solids = solidsWithUsableNames(geometry.value(QStringLiteral("solids")).toArray(),
                                     c.geometryRecordsLeftOut);
    c.sketchDimensions = geometry.value(QStringLiteral("sketch_dimensions")).toArray();
    checkHistory(geometry, text, c);
    c.historyStored = geometry.contains(QStringLiteral("history"));
    text.clear();
    c.faceMap = trimmedNameMap(geometry.value(QStringLiteral("face_map")).toObject());
    c.internalFaceMap =
        trimmedNameMap(geometry.value(QStringLiteral("internal_face_map")).toObject());

    c.polyMeshFiles = fileNames(filesOutput.value(QStringLiteral("Mesh/constant/polyMesh")));
    const QJsonObject setup = doc.value(QStringLiteral("03_Setup")).toObject();
    const QStringList refusedZones =
        readMeshSection(doc.value(QStringLiteral("02_Mesh")).toObject(),
                        setup.value(QStringLiteral("setup_set")).toObject(), c);
    readSetupSection(setup, c.folder, c);
    leaveOutZoneRecords(refusedZones, c);
    readBoundarySection(setup, c);
    c.solutionSection = doc.value(QStringLiteral("04_Solution")).toObject();
    readMonitors(c.solutionSection, c);
    c.resultSection = doc.value(QStringLiteral("05_Result")).toObject();
    {
        // The result entities are built when the Result stage is restored; what they refuse is
        // told with the rest.
        QList<postPoint> points;
        QList<postLine> lines;
        QList<postPlane> planes;
        QList<postPatch> patches;
        readResultEntities(c.resultSection, points, lines, planes, patches, &c.valueWarnings);
    }
    for (const QString& warning : std::as_const(c.valueWarnings))
        Logger::instance().log(1, QStringLiteral("PRJ_VALUE"), warning);
    return true;
}
