/*
 * Helpers that turn shapes, zones and numbers into display text, copy a folder tree and read a
 * case's folders. The longest path is resultFieldNames: it takes the latest time folder, gathers
 * file names through addFields and skipField, adds computed names, then prunes with removeAll and
 * chemistryEnabled before sorting. An empty field list therefore stands equally for no Solution
 * folder, no time folder and no fields.
 */
#include "app/mainwindowhelpers.h"

#include "mesh/meshrecords.h"

#include <QDir>
#include <QObject>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>

int stageIndex(const QString& stage)
{
    static const QStringList stages{QStringLiteral("geometry"), QStringLiteral("mesh"),
                                    QStringLiteral("setup"), QStringLiteral("solution"),
                                    QStringLiteral("result")};
    // indexOf gives -1 for an unknown name and max lifts it to 0, so such a text cannot be told
    // from "geometry".
    return std::max<int>(0, stages.indexOf(stage.trimmed().toLower()));
}

QString formatFixed(double value, int decimals)
{
    // The threshold does not follow `decimals`: 0.0000005 is written as zero even with eight
    // decimals.
    if (std::abs(value) < 1e-6)
        value = 0.0;
    return QString::number(value, 'f', decimals);
}

QString vectorText(const QVector3D& v)
{
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(v.x(), 'f', 3), QString::number(v.y(), 'f', 3),
             QString::number(v.z(), 'f', 3));
}

QString zoneAxisText(const mshZone& zone)
{
    // This default stays for any type other than "cylinder" and for a cylinder whose two points
    // coincide.
    QVector3D axis(0.0f, 0.0f, 1.0f);
    if (zone.zone_type.compare(QLatin1String("cylinder"), Qt::CaseInsensitive) == 0) {
        const QVector3D d(zone.px3 - zone.px1, zone.py3 - zone.py1, zone.pz3 - zone.pz1);
        // A squared length above 1e-12 is a length above 1e-6. A length within 1e-5 of 1 is kept
        // as it is, one up to 1e-5 gives the zero vector, and the rest are divided: (0, 0, 2)
        // becomes (0, 0, 1).
        if (d.lengthSquared() > 1e-12f) {
            const float length = d.length();
            if (std::abs(length - 1.0f) <= 1e-5f)
                axis = d;
            else if (length <= 1e-5f)
                axis = QVector3D();
            else
                axis = d / length;
        }
    }
    return vectorText(axis);
}

QString describeShapeVertices(const QString& name, const TopoDS_Shape& shape, double scale,
                              const QString& unit)
{
    int decimals = 3;
    if (unit == QLatin1String("mm"))
        decimals = 0;
    else if (unit == QLatin1String("in"))
        decimals = 1;
    else if (unit == QLatin1String("ft"))
        decimals = 2;
    // The zero test comes after scaling, so 1e-9 is measured in the display unit; it keeps
    // rounding noise such as -1e-12 from printing as "-0".
    const auto coordinate = [&](double v) {
        v *= scale;
        return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'f', decimals);
    };

    QStringList vertices;
    // The explorer reaches a shared vertex once through each edge of each face, and repeats are
    // kept: a plain box lists 48 entries (6 faces, 4 edges, 2 ends), not 8.
    for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(it.Current()));
        vertices << QStringLiteral("(%1, %2, %3)")
                        .arg(coordinate(p.X()), coordinate(p.Y()), coordinate(p.Z()));
    }
    QString type = QStringLiteral("Shape");
    // The shape must not be null here, since its type is read from the underlying geometry. Wires,
    // shells and compounds keep the text "Shape".
    switch (shape.ShapeType()) {
    case TopAbs_SOLID: type = QStringLiteral("Solid"); break;
    case TopAbs_FACE: type = QStringLiteral("Face"); break;
    case TopAbs_EDGE: type = QStringLiteral("Edge"); break;
    case TopAbs_VERTEX: type = QStringLiteral("Vertex"); break;
    default: break;
    }
    // All three places are filled in one pass, so a "%2" inside the name stays as typed.
    return QStringLiteral("%1 [%2]: %3")
        .arg(name, type,
             vertices.isEmpty() ? QStringLiteral("(no vertices)")
                                : vertices.join(QStringLiteral(", ")));
}

QColor shapeTypeColor(TopAbs_ShapeEnum type)
{
    // Faces fall to the default as well, although describeShapeVertices has a word for them.
    switch (type) {
    case TopAbs_SOLID: return QColor(80, 160, 255);
    case TopAbs_WIRE:
    case TopAbs_EDGE: return QColor(80, 220, 80);
    case TopAbs_VERTEX: return QColor(255, 80, 80);
    default: return {};
    }
}

bool copyDirectoryRecursively(const QString& source, const QString& target)
{
    const QDir from(source);
    if (!from.exists())
        return false;
    // mkpath also succeeds on an existing folder, so a second copy into the same target adds just
    // the files it lacks.
    if (!QDir().mkpath(target))
        return false;
    const QDir to(target);
    // The results of the single copies and of the nested calls are not collected: true means that
    // the top folder was ready, not that each file arrived. Hidden entries are not listed without
    // QDir::Hidden.
    for (const QString& file : from.entryList(QDir::Files, QDir::Unsorted))
        QFile::copy(from.filePath(file), to.filePath(file));
    for (const QString& folder : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        copyDirectoryRecursively(from.filePath(folder), to.filePath(folder));
    return true;
}

bool chemistryEnabled(const QString& projectFolder)
{
    // The word must be followed by white space, on or off, and a semicolon, so an entry such as
    // "chemistryType" does not match.
    static const QRegularExpression switchLine(QStringLiteral(R"(\bchemistry\b\s+(on|off)\s*;)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // The first file with a match decides: "off" in Setup wins over "on" in Solution. A file that
    // cannot be opened or has no such entry passes the search on to the next.
    for (const char* stage : {"/Setup", "/Solution"}) {
        QFile file(projectFolder + QLatin1String(stage) +
                   QStringLiteral("/constant/chemistryProperties"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QRegularExpressionMatch match = switchLine.match(QString::fromUtf8(file.readAll()));
        if (match.hasMatch())
            return match.captured(1).compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

namespace {

// The subfolder whose name is the largest time (a number above -1); the first listed wins a
// tie. Empty when none.
QString latestTimeFolder(const QDir& solution)
{
    QString latest;
    double latestValue = -1.0;
    for (const QString& name :
         solution.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        bool ok = false;
        // Names such as "constant" fail the conversion and drop out. Comparing numbers rather than
        // text puts "10" above "9".
        const double value = name.toDouble(&ok);
        if (ok && value > latestValue) {
            latestValue = value;
            latest = name;
        }
    }
    return latest;
}

bool startsWith(const QString& name, const char* prefix)
{
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool same(const QString& name, const char* other)
{
    return name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

bool skipField(const QString& name, bool includeDerived)
{
    // These are left out in both modes; the group below only when derived fields are wanted. There
    // "alpha.water_0" is skipped while "alpha.water" stays.
    if (startsWith(name, "vrix") || same(name, "phi") || same(name, "yPlus"))
        return true;
    return includeDerived && (same(name, "rDeltaT") || startsWith(name, "alphaPhi") ||
                              (startsWith(name, "alpha.") &&
                               name.endsWith(QLatin1String("_0"), Qt::CaseInsensitive)));
}

void addFields(const QDir& folder, bool includeDerived, QStringList& fields)
{
    for (const QString& name : folder.entryList(QDir::Files, QDir::Unsorted))
        if (!skipField(name, includeDerived))
            fields << name;
}

void removeAll(QStringList& fields, const char* name)
{
    fields.removeIf([name](const QString& field) { return same(field, name); });
}

}  // namespace

QStringList resultFieldNames(const QString& projectFolder, bool includeDerived, bool allowMach)
{
    const QDir solution(projectFolder + QStringLiteral("/Solution"));
    if (!solution.exists())
        return {};
    const QString latest = latestTimeFolder(solution);
    if (latest.isEmpty())
        return {};

    // The time folder's own fields, then those of its regions (one level down).
    QStringList fields;
    const QDir time(solution.filePath(latest));
    addFields(time, includeDerived, fields);
    // OpenFOAM keeps time data in "uniform", not fields, so its files would show up as false field
    // names.
    for (const QString& region : time.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (!same(region.trimmed(), "uniform"))
            addFields(QDir(time.filePath(region)), includeDerived, fields);

    // The list is captured by reference, so each check also sees the names added just before it.
    const auto has = [&fields](const char* name) {
        return fields.contains(QLatin1String(name), Qt::CaseInsensitive);
    };
    const auto addMissing = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (!has(name))
                fields << QLatin1String(name);
    };
    // The velocity parts are added even without includeDerived. With U, p and T on disk and both
    // flags set, the list gains Ux, Uy, Uz, Umag, pAbs, pGauge, pTotAbs and Mach.
    if (has("U"))
        addMissing({"Ux", "Uy", "Uz", "Umag"});
    if (includeDerived && has("p"))
        addMissing({"pAbs", "pGauge"});
    if (includeDerived && has("p") && has("U"))
        addMissing({"pTotAbs"});
    if (includeDerived && allowMach && has("U") && has("T"))
        addMissing({"Mach"});

    // This also drops a Mach found as a file, as the next step does for Qdot. Without
    // includeDerived both stay listed when present.
    if (includeDerived && !allowMach)
        removeAll(fields, "Mach");
    if (includeDerived && !chemistryEnabled(projectFolder))
        removeAll(fields, "Qdot");

    // Regions often repeat a field. Duplicates are matched exactly, so "T" and "t" both stay, and
    // the stable sort leaves them in the order found.
    fields.removeDuplicates();
    std::stable_sort(fields.begin(), fields.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return fields;
}
