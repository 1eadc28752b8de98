#include "project/projectparser.h"

#include "base/logger.h"
#include "base/numberfields.h"
#include "project/fileread.h"
#include "project/projectfiles.h"
#include "project/resultsection.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {
void logError(const char* code, const QString& message)
{
    Logger::instance().log(2, QLatin1String(code), message);
}

// The project file named by the path, or found in the folder it names; empty after logging
// why there is none.
QString locateProjectFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.suffix().compare(QLatin1String("vrix"), Qt::CaseInsensitive) == 0)
        return path;
    if (path.isEmpty() || !info.isDir()) {
        logError("ERR015", QStringLiteral("Project root directory does not exist."));
        return {};
    }
    QStringList files = QDir(path).entryList(QStringList{QStringLiteral("*.vrix")}, QDir::Files);
    std::sort(files.begin(), files.end());
    if (files.isEmpty()) {
        logError("ERR015", QStringLiteral("No .vrix file found in project directory."));
        return {};
    }
    const QString named = projectFilePath(path);
    return QFileInfo::exists(named) ? named : path + QLatin1Char('/') + files.first();
}

QString numberedLabel(const QString& label, const char* pattern, int id)
{
    return label.trimmed().isEmpty() ? QString::fromLatin1(pattern).arg(id) : label;
}

// An entity's number: 0 (numbered on reading) when missing or, with a warning, when it is no
// whole number an int holds from 0 up.
int entityId(const QJsonObject& o, const QString& where, QStringList* warnings)
{
    const QJsonValue value = o.value(QStringLiteral("id"));
    if (value.isUndefined())
        return 0;
    double id = 0.0;
    NumberReader numbers(where, warnings);
    return numbers.accept(value, QStringLiteral("id"), NumberRange::whole(0, INT_MAX),
                          QStringLiteral("a new number"), id)
               ? int(id)
               : 0;
}

// The numbers of one kind of entity as the file holds them, read before any entity is
// numbered: an entity keeps its stored number unless an earlier one of its kind holds it; one
// without a usable number, or with a number taken before it, gets the least number from 1 up
// that no entity of its kind holds, so that each number names one entity.
class EntityNumbers {
public:
    explicit EntityNumbers(const QList<int>& stored)
    {
        for (const int id : stored)
            if (id > 0)
                held.insert(id);
    }
    // The number of the next entity in file order, given its stored one (0 for none).
    int number(int stored)
    {
        if (stored > 0 && !given.contains(stored)) {
            given.insert(stored);
            return stored;
        }
        while (held.contains(next))
            ++next;
        held.insert(next);
        given.insert(next);
        return next++;
    }

private:
    QSet<int> held;
    QSet<int> given;
    int next = 1;
};

// What the entities of one kind held in the file, in the order they were read: their stored
// numbers (0 for none), their places in the file's list and their labels.
struct StoredNumbers {
    QList<int> ids;
    QList<qsizetype> indices;
    QStringList labels;
};

// Numbers and labels the entities read: a blank label becomes `pattern` with the number. An
// entity whose stored number an earlier one holds is told in `warnings`.
template <class Entity>
void numberEntities(QList<Entity>& entities, const StoredNumbers& stored, const char* list,
                    const char* kind, const char* pattern, QStringList* warnings)
{
    EntityNumbers numbers(stored.ids);
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const int id = stored.ids.at(i);
        entities[i].id = numbers.number(id);
        entities[i].label = numberedLabel(stored.labels.at(i), pattern, entities[i].id);
        if (warnings && id > 0 && entities[i].id != id)
            warnings->append(QStringLiteral("05_Result / %1[%2] / id: %3 is held by another %4; "
                                            "%5 is used instead.")
                                 .arg(QLatin1String(list))
                                 .arg(stored.indices.at(i))
                                 .arg(id)
                                 .arg(QLatin1String(kind))
                                 .arg(entities[i].id));
    }
}

// Contour and vector plots of a plane or patch, including the single-variable form of older
// files. `where` names the entity for the warnings.
void readPlots(const QJsonObject& o, QStringList& contourVars, bool& hasVector,
               QMap<QString, postBarSettings>& contourSettings, postBarSettings& vectorSettings,
               const QString& where, QStringList* warnings)
{
    QStringList vars;
    for (const QJsonValue& v : o.value(QStringLiteral("contourVars")).toArray()) {
        const QString name = v.toString().trimmed();
        if (!name.isEmpty())
            vars.append(name);
    }
    if (vars.isEmpty()) {
        const QString single = o.value(QStringLiteral("variable")).toString().trimmed();
        if (!single.isEmpty())
            vars.append(single);
    }
    vars.removeDuplicates();
    contourVars = vars;

    hasVector = o.value(QStringLiteral("hasVector")).toBool(false);
    if (!hasVector &&
        o.value(QStringLiteral("type")).toString().trimmed().toLower() == QLatin1String("vector"))
        hasVector = true;

    contourSettings.clear();
    const QJsonObject settings = o.value(QStringLiteral("contourSettings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QString name = it.key().trimmed();
        if (!name.isEmpty() && it.value().isObject()) {
            NumberReader numbers(where + QStringLiteral(" / contourSettings / ") + it.key(),
                                 warnings);
            contourSettings.insert(name, readBarSettings(it.value().toObject(), &numbers));
        }
    }
    const QJsonValue vector = o.value(QStringLiteral("vectorSettings"));
    if (vector.isObject()) {
        NumberReader numbers(where + QStringLiteral(" / vectorSettings"), warnings);
        vectorSettings = readBarSettings(vector.toObject(), &numbers);
    }
}
}  // namespace

projectParser::projectParser(QObject* parent) : QObject(parent) {}

void projectParser::readResults(QList<postPoint>& points, QList<postLine>& lines,
                                QList<postPlane>& planes, QList<postPatch>& patches)
{
    points.clear();
    lines.clear();
    planes.clear();
    patches.clear();

    const QString path = locateProjectFile(projectPath);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString reason;
    if (!readRegularFile(path, projectFileLimit(), bytes, &reason)) {
        logError("ERR015", QStringLiteral("Failed to open .vrix file for reading."));
        Logger::instance().log(1, QString(), reason);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    bytes.clear();
    if (!doc.isObject()) {
        logError("ERR016", QStringLiteral("Invalid .vrix JSON document."));
        return;
    }
    readResultEntities(doc.object().value(QStringLiteral("05_Result")).toObject(), points, lines,
                       planes, patches);
}

void readResultEntities(const QJsonObject& result, QList<postPoint>& points, QList<postLine>& lines,
                        QList<postPlane>& planes, QList<postPatch>& patches, QStringList* warnings)
{
    points.clear();
    lines.clear();
    planes.clear();
    patches.clear();
    if (result.isEmpty())
        return;
    const auto where = [](const char* list, qsizetype index) {
        return QStringLiteral("05_Result / %1[%2]").arg(QLatin1String(list)).arg(index);
    };

    StoredNumbers stored;
    const auto keep = [&](const QJsonObject& o, const char* list, qsizetype i) {
        stored.ids.append(entityId(o, where(list, i), warnings));
        stored.indices.append(i);
        stored.labels.append(o.value(QStringLiteral("label")).toString());
    };

    const QJsonArray pointArray = result.value(QStringLiteral("points")).toArray();
    for (qsizetype i = 0; i < pointArray.size(); ++i) {
        const QJsonObject o = pointArray.at(i).toObject();
        NumberReader numbers(where("points", i), warnings,
                             QStringLiteral("the point is not restored"));
        postPoint p;
        readPointField(o, QStringLiteral("coords"), QStringLiteral("x"), QStringLiteral("y"),
                       QStringLiteral("z"), p.x, p.y, p.z, &numbers);
        if (numbers.refused())
            continue;
        keep(o, "points", i);
        p.variable = o.value(QStringLiteral("variable")).toString();
        p.value = o.value(QStringLiteral("value")).toString();
        points.append(p);
    }
    numberEntities(points, stored, "points", "point", "Pnt%1", warnings);

    stored = {};
    const QJsonArray lineArray = result.value(QStringLiteral("lines")).toArray();
    for (qsizetype i = 0; i < lineArray.size(); ++i) {
        const QJsonObject o = lineArray.at(i).toObject();
        NumberReader numbers(where("lines", i), warnings,
                             QStringLiteral("the line is not restored"));
        postLine l;
        readPointField(o, QStringLiteral("start"), QStringLiteral("x1"), QStringLiteral("y1"),
                       QStringLiteral("z1"), l.x1, l.y1, l.z1, &numbers);
        readPointField(o, QStringLiteral("end"), QStringLiteral("x2"), QStringLiteral("y2"),
                       QStringLiteral("z2"), l.x2, l.y2, l.z2, &numbers);
        if (numbers.refused())
            continue;
        keep(o, "lines", i);
        l.variable = o.value(QStringLiteral("variable")).toString();
        lines.append(l);
    }
    numberEntities(lines, stored, "lines", "line", "Ln%1", warnings);

    stored = {};
    const QJsonArray planeArray = result.value(QStringLiteral("planes")).toArray();
    for (qsizetype i = 0; i < planeArray.size(); ++i) {
        const QJsonObject o = planeArray.at(i).toObject();
        // Origin and normal are single precision: a number beyond what a float holds cannot
        // even be converted.
        NumberReader numbers(where("planes", i), warnings,
                             QStringLiteral("the plane is not restored"));
        double origin[3] = {0.0, 0.0, 0.0};
        double normal[3] = {0.0, 0.0, 0.0};
        readPointField(o, QStringLiteral("origin"), QStringLiteral("ox"), QStringLiteral("oy"),
                       QStringLiteral("oz"), origin[0], origin[1], origin[2], &numbers,
                       &numberRanges::single);
        readPointField(o, QStringLiteral("normal"), QStringLiteral("nx"), QStringLiteral("ny"),
                       QStringLiteral("nz"), normal[0], normal[1], normal[2], &numbers,
                       &numberRanges::single);
        if (numbers.refused())
            continue;
        postPlane p;
        keep(o, "planes", i);
        p.ox = float(origin[0]);
        p.oy = float(origin[1]);
        p.oz = float(origin[2]);
        p.nx = float(normal[0]);
        p.ny = float(normal[1]);
        p.nz = float(normal[2]);
        readPlots(o, p.contourVars, p.hasVector, p.contourSettings, p.vectorSettings,
                  where("planes", i), warnings);
        planes.append(p);
    }
    numberEntities(planes, stored, "planes", "plane", "Pln%1", warnings);

    const QJsonArray patchArray = result.value(QStringLiteral("patches")).toArray();
    for (qsizetype i = 0; i < patchArray.size(); ++i) {
        const QJsonObject o = patchArray.at(i).toObject();
        postPatch p;
        p.name = o.value(QStringLiteral("name")).toString().trimmed();
        if (p.name.isEmpty())
            continue;
        readPlots(o, p.contourVars, p.hasVector, p.contourSettings, p.vectorSettings,
                  where("patches", i), warnings);
        if (!p.contourVars.isEmpty() || p.hasVector)
            patches.append(p);
    }
}
