#include "project/projectmanager.h"

#include "project/projectfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {
// A time folder name as a number; NaN is no order and counts as text.
bool timeValue(const QString& name, double& value)
{
    bool ok = false;
    value = name.toDouble(&ok);
    return ok && !std::isnan(value);
}

QStringList textLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream stream(&file);
    while (!stream.atEnd())
        lines.append(stream.readLine().trimmed());
    return lines;
}

// Splits a data line of a probe or average file: comments and blank lines give nothing,
// brackets are dropped, a line needs a time and one value.
bool dataParts(const QString& line, QStringList& parts, double& time)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return false;
    QString bare = line;
    bare.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    parts = bare.split(blanks, Qt::SkipEmptyParts);
    bool ok = false;
    if (parts.size() < 2)
        return false;
    time = parts.at(0).toDouble(&ok);
    return ok;
}

bool usableValue(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e299;
}

void sortByTime(QList<QPointF>& points)
{
    std::stable_sort(points.begin(), points.end(),
                     [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

// One probe file: the point's value in its column, or a velocity component or magnitude.
void readProbeFile(const QString& path, const QString& variable, int column, QList<QPointF>& out)
{
    const bool vector = variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
                        variable == QLatin1String("Uz") || variable == QLatin1String("Umag") ||
                        variable == QLatin1String("U");
    for (const QString& line : textLines(path)) {
        QStringList parts;
        double time = 0.0;
        if (!dataParts(line, parts, time))
            continue;
        if (vector) {
            const int first = 3 * column + 1;
            if (parts.size() <= first + 2)
                continue;
            const double x = parts.at(first).toDouble();
            const double y = parts.at(first + 1).toDouble();
            const double z = parts.at(first + 2).toDouble();
            if (!usableValue(x) || !usableValue(y) || !usableValue(z))
                continue;
            double value = std::sqrt(x * x + y * y + z * z);
            if (variable == QLatin1String("Ux"))
                value = x;
            else if (variable == QLatin1String("Uy"))
                value = y;
            else if (variable == QLatin1String("Uz"))
                value = z;
            out.append(QPointF(time, value));
        } else {
            if (parts.size() <= column + 1)
                continue;
            const double value = parts.at(column + 1).toDouble();
            if (usableValue(value))
                out.append(QPointF(time, value));
        }
    }
}

void readFaceFile(const QString& path, const QString& variable, QList<QPointF>& out)
{
    const bool vectorVariable =
        variable == QLatin1String("U") || variable.startsWith(QLatin1String("U_"));
    for (const QString& line : textLines(path)) {
        const bool vector =
            vectorVariable || (line.contains(QLatin1Char('(')) && line.contains(QLatin1Char(')')));
        QStringList parts;
        double time = 0.0;
        if (!dataParts(line, parts, time))
            continue;
        if (!vector) {
            out.append(QPointF(time, parts.at(1).toDouble()));
            continue;
        }
        if (parts.size() < 4)
            continue;
        const double x = parts.at(1).toDouble();
        const double y = parts.at(2).toDouble();
        const double z = parts.at(3).toDouble();
        out.append(QPointF(time, std::sqrt(x * x + y * y + z * z)));
    }
}

QList<solProbeSeries> readResiduals(const QString& path)
{
    QMap<QString, QMap<int, double>> residuals;
    static const QRegularExpression separators(QStringLiteral("[,\\t ]+"));
    for (const QString& line : textLines(path)) {
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const int iteration = parts.at(0).toInt(&ok, 10);
        if (!ok)
            continue;
        QString variable = parts.at(1);
        if (variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
            variable == QLatin1String("Uz"))
            variable = QStringLiteral("U");
        const double residual = parts.at(2).toDouble();
        QMap<int, double>& series = residuals[variable];
        // The velocity residual of an iteration is its largest component.
        auto it = series.find(iteration);
        if (it == series.end())
            series.insert(iteration, residual);
        else
            it.value() = std::max(it.value(), residual);
    }
    QList<solProbeSeries> result;
    for (auto it = residuals.cbegin(); it != residuals.cend(); ++it) {
        solProbeSeries series;
        series.name = it.key();
        for (auto p = it.value().cbegin(); p != it.value().cend(); ++p)
            series.points.append(QPointF(p.key(), p.value()));
        result.append(series);
    }
    return result;
}
}  // namespace

bool timeFolderLess(const QString& a, const QString& b)
{
    double va = 0.0;
    double vb = 0.0;
    const bool numberA = timeValue(a, va);
    const bool numberB = timeValue(b, vb);
    if (numberA != numberB)
        return numberA;
    if (numberA && va != vb)
        return va < vb;
    return a < b;
}

QStringList projectManager::timeFolders(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), timeFolderLess);
    return names;
}

void projectManager::reloadSolutionData(projectContents& c) const
{
    projectSolutionData data;
    QJsonObject doc;
    if (readJsonObjectFile(projectFilePath(c.folder), doc)) {
        const QJsonObject solution = doc.value(QStringLiteral("04_Solution")).toObject();
        const QString stability =
            solution.value(QStringLiteral("stability")).toString(data.stability).trimmed();
        const QString convergence =
            solution.value(QStringLiteral("convergence")).toString(data.convergence).trimmed();
        if (!stability.isEmpty())
            data.stability = stability;
        if (!convergence.isEmpty())
            data.convergence = convergence;
    }

    const QString postProcessing = c.folder + QStringLiteral("/Solution/postProcessing");
    for (int column = 0; column < c.monitoringPoints.size(); ++column) {
        const solMonPoint& point = c.monitoringPoints.at(column);
        const QString variable = point.variable.trimmed();
        if (variable.isEmpty())
            continue;
        const bool velocity = variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
                              variable == QLatin1String("Uz") || variable == QLatin1String("Umag");
        const QString field = velocity ? QStringLiteral("U") : variable;
        if (!acceptFileName(field, QStringLiteral("monitored field")))
            continue;
        QStringList candidates;
        if (c.simulationType == 2) {
            QString region =
                regionLocator ? regionLocator(c.folder, point.x, point.y, point.z) : QString();
            if (region.isEmpty())
                region = c.fluidDomain.isEmpty() ? QStringLiteral("fluid") : c.fluidDomain;
            if (!acceptFileName(region, QStringLiteral("monitor region")))
                continue;
            candidates << postProcessing + QStringLiteral("/myProbes_") + region +
                              QLatin1Char('/') + region
                       << postProcessing + QStringLiteral("/myProbes/") + region;
        } else {
            candidates << postProcessing + QStringLiteral("/myProbes");
        }
        QList<QPointF> points;
        for (const QString& candidate : candidates)
            for (const QString& time : timeFolders(candidate))
                readProbeFile(candidate + QLatin1Char('/') + time + QLatin1Char('/') + field,
                              variable, column, points);
        if (points.isEmpty())
            continue;
        sortByTime(points);
        data.monitorSeries.append(
            {point.name.trimmed() + QStringLiteral(" [") + variable + QLatin1Char(']'), points});
    }

    for (const solMonFace& face : c.monitoringFaces) {
        const QString variable = face.variable.trimmed();
        if (variable.isEmpty())
            continue;
        const QString folderName = QStringLiteral("faceAvg_") + face.name;
        if (!acceptFileName(folderName, QStringLiteral("monitored face")))
            continue;
        const QString folder = postProcessing + QLatin1Char('/') + folderName;
        QList<QPointF> points;
        for (const QString& time : timeFolders(folder))
            readFaceFile(folder + QLatin1Char('/') + time +
                             QStringLiteral("/surfaceFieldValue.dat"),
                         variable, points);
        if (points.isEmpty())
            continue;
        sortByTime(points);
        data.monitorSeries.append(
            {face.name.trimmed() + QStringLiteral(" [") + variable + QLatin1Char(']'), points});
    }

    data.residualSeries = readResiduals(c.folder + QStringLiteral("/Solution/residuals.csv"));
    c.solutionData = data;
}
