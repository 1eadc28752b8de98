/*
 * Builds the text of OpenFOAM function objects that record values while the solver runs. Point
 * monitors go as one probes object into a stream the caller owns, with monitorField turning each
 * variable into the field to sample. Patch monitors go through writePatchObject, which gives every
 * object a file of its own; the two callers differ in the object name, the operation and the
 * field. The returned object name is also the file name, so a caller can refer to the file by it.
 */
#include "setup/model/monitorfunctions.h"

#include "base/numbertext.h"
#include "setup/model/patchnames.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace {
// A surfaceFieldValue object over one patch, written to its own file.
void writePatchObject(const QString& path, const QString& object, const QString& patch,
                      const QString& operation, const QString& field)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&file);
    out << object << "\n{\n"
        << "    type            surfaceFieldValue;\n"
        << "    libs            (\"libfieldFunctionObjects\");\n"
        << "    writeControl    timeStep;\n"
        << "    writeInterval   1;\n"
        << "    log             true;\n"
        << "    writeFields     no;\n"
        << "    regionType      patch;\n"
        << "    name            " << patch << ";\n"
        << "    operation       " << operation << ";\n"
        << "    fields          (" << field << ");\n"
        << "}\n";
}
}  // namespace

QString monitorField(const QString& variable)
{
    if (variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
        variable == QLatin1String("Uz") || variable == QLatin1String("Umag"))
        return QStringLiteral("U");
    return variable.trimmed();
}

void probesFunctionText(const QString& objectName, const QString& region,
                        const QList<solMonPoint>& points, QTextStream& out)
{
    QStringList fields;
    for (const solMonPoint& p : points) {
        const QString field = monitorField(p.variable);
        // Points on Ux, Uy and p give the fields U and p: the two components share one entry.
        if (!field.isEmpty() && !fields.contains(field))
            fields << field;
    }
    std::sort(fields.begin(), fields.end());
    // Tested before the first write, so the stream stays untouched when there is nothing to probe.
    if (points.isEmpty() || fields.isEmpty())
        return;
    out << objectName << "\n{\n"
        << "    type            probes;\n"
        << "    libs            (\"libsampling\");\n";
    if (!region.isEmpty())
        out << "    region          " << region << ";\n";
    out << "    writeControl    timeStep;\n"
        << "    writeInterval   1;\n"
        << "    fields          (" << fields.join(QLatin1Char(' ')) << ");\n"
        << "    probeLocations\n"
        << "    (\n";
    // Each coordinate with every digit the point holds (its single-precision shortest digits):
    // a point typed in feet to nine decimals is written where it was typed, not six digits off.
    const auto coordinate = [](float v) { return exactNumberText(v); };
    // Every point is listed, in the order given, and the object samples all its fields at all
    // locations: with Ux at one point and p at another, both U and p are recorded at both. The
    // enabled flag is not looked at here.
    for (const solMonPoint& p : points)
        out << "        (" << coordinate(p.x) << ' ' << coordinate(p.y) << ' ' << coordinate(p.z)
            << ")\n";
    out << "    );\n"
        << "}\n";
}

QString patchFlowFunctionText(const QString& functionsFolder, const QString& patch,
                              const QString& prefix)
{
    // The sanitised name serves for the object and its file, while the object's name entry gets
    // the patch as passed in, since it has to match the mesh.
    QString name = patch;
    const QString object = prefix + QLatin1Char('_') + sanitizeName(name);
    writePatchObject(functionsFolder + QLatin1Char('/') + object, object, patch,
                     QStringLiteral("sum"), QStringLiteral("phi"));
    return object;
}

QString patchAverageFunctionText(const QString& functionsFolder, const QString& patch,
                                 const QString& field)
{
    QString name = patch;
    const QString object = QStringLiteral("faceAvg_") + sanitizeName(name);
    writePatchObject(functionsFolder + QLatin1Char('/') + object, object, patch,
                     QStringLiteral("areaAverage"), field);
    return object;
}
