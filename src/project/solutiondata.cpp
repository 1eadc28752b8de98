#include "project/projectmanager.h"

#include "base/logger.h"
#include "base/magnitude.h"
#include "project/fileread.h"
#include "project/projectfiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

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

// Calls `line` with each line of a text file, trimmed. Only regular files within the data-file
// limit are read, and only as far as they reached when opened: a solver appending meanwhile
// adds nothing half-written.
template <typename LineFn> void forEachLine(const QString& path, LineFn&& line)
{
    QFile file;
    if (!openRegularFile(path, dataFileLimit(), file))
        return;
    qint64 budget = file.size();
    while (budget > 0) {
        const QByteArray bytes = file.readLine(budget + 1);
        if (bytes.isEmpty())
            break;
        budget -= bytes.size();
        line(QString::fromUtf8(bytes).trimmed());
    }
}

// A data line of a probe or average file: comments and blank lines give nothing, brackets are
// dropped (not turned into separators), and a line needs a time and one value. `parts` are
// views into `bare`.
bool dataParts(const QString& line, QString& bare, QList<QStringView>& parts, double& time)
{
    parts.clear();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return false;
    bare = line;
    bare.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    const QStringView text(bare);
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            parts.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    if (parts.size() < 2)
        return false;
    bool ok = false;
    time = parts.at(0).toDouble(&ok);
    return ok;
}

void sortByTime(QList<QPointF>& points)
{
    std::stable_sort(points.begin(), points.end(),
                     [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

bool isVelocityComponent(const QString& variable)
{
    return variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
           variable == QLatin1String("Uz") || variable == QLatin1String("Umag");
}

// One monitoring point's value on a data line: its column's value, or a velocity component or
// magnitude. False when the line holds no usable value for it.
bool probeValue(const QList<QStringView>& parts, const QString& variable, int column, double& value)
{
    const bool vector = isVelocityComponent(variable) || variable == QLatin1String("U");
    if (!vector) {
        if (parts.size() <= column + 1)
            return false;
        value = parts.at(column + 1).toDouble();
        return usableMonitorValue(value);
    }
    const qsizetype first = 3 * qsizetype(column) + 1;
    if (parts.size() <= first + 2)
        return false;
    const double x = parts.at(first).toDouble();
    const double y = parts.at(first + 1).toDouble();
    const double z = parts.at(first + 2).toDouble();
    if (!usableMonitorValue(x) || !usableMonitorValue(y) || !usableMonitorValue(z))
        return false;
    if (variable == QLatin1String("Ux"))
        value = x;
    else if (variable == QLatin1String("Uy"))
        value = y;
    else if (variable == QLatin1String("Uz"))
        value = z;
    else
        value = vectorMagnitude(x, y, z);
    return true;
}

// The probes of all monitoring points. Many points share one probe file (one column each), so
// every file is read once and its lines are handed to every point that reads it; each point
// keeps its own files in their order, so the result is that of reading them point by point.
class ProbeReader {
public:
    // Registers the files of one point, in reading order.
    void addPoint(const QString& variable, int column, const QStringList& files)
    {
        const int point = int(points_.size());
        points_.append({variable, column, QList<QList<QPointF>>(files.size())});
        for (int slot = 0; slot < files.size(); ++slot) {
            auto it = readers_.find(files.at(slot));
            if (it == readers_.end()) {
                it = readers_.insert(files.at(slot), {});
                order_.append(files.at(slot));
            }
            it->append({point, slot});
        }
    }

    // Reads every file once; then the time-sorted points of each registered point in turn.
    QList<QList<QPointF>> read()
    {
        QString bare;
        QList<QStringView> parts;
        for (const QString& file : std::as_const(order_)) {
            const QList<Reader>& readers = readers_[file];
            forEachLine(file, [&](const QString& line) {
                double time = 0.0;
                if (!dataParts(line, bare, parts, time))
                    return;
                for (const Reader& r : readers) {
                    Point& p = points_[r.point];
                    double value = 0.0;
                    if (probeValue(parts, p.variable, p.column, value))
                        p.perFile[r.slot].append(QPointF(time, value));
                }
            });
        }
        QList<QList<QPointF>> result;
        for (Point& p : points_) {
            QList<QPointF> all;
            for (QList<QPointF>& part : p.perFile)
                all.append(std::move(part));
            sortByTime(all);
            result.append(std::move(all));
        }
        return result;
    }

private:
    struct Point {
        QString variable;
        int column;
        QList<QList<QPointF>> perFile;
    };
    struct Reader {
        int point;
        int slot;
    };
    QList<Point> points_;
    QHash<QString, QList<Reader>> readers_;
    QStringList order_;
};

void readFaceFile(const QString& path, const QString& variable, QList<QPointF>& out)
{
    const bool vectorVariable =
        variable == QLatin1String("U") || variable.startsWith(QLatin1String("U_"));
    QString bare;
    QList<QStringView> parts;
    forEachLine(path, [&](const QString& line) {
        const bool vector =
            vectorVariable || (line.contains(QLatin1Char('(')) && line.contains(QLatin1Char(')')));
        // Averages are checked like probes: a diverged run writes nan or huge values into both.
        double time = 0.0;
        if (!dataParts(line, bare, parts, time))
            return;
        if (!vector) {
            const double value = parts.at(1).toDouble();
            if (usableMonitorValue(value))
                out.append(QPointF(time, value));
            return;
        }
        if (parts.size() < 4)
            return;
        const double x = parts.at(1).toDouble();
        const double y = parts.at(2).toDouble();
        const double z = parts.at(3).toDouble();
        if (usableMonitorValue(x) && usableMonitorValue(y) && usableMonitorValue(z))
            out.append(QPointF(time, vectorMagnitude(x, y, z)));
    });
}

QList<solProbeSeries> readResiduals(const QString& path)
{
    QMap<QString, QMap<int, double>> residuals;
    static const QRegularExpression separators(QStringLiteral("[,\\t ]+"));
    int nonFinite = 0;
    forEachLine(path, [&](const QString& line) {
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        if (parts.size() != 3)
            return;
        bool ok = false;
        const int iteration = parts.at(0).toInt(&ok, 10);
        if (!ok)
            return;
        QString variable = parts.at(1);
        if (variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
            variable == QLatin1String("Uz"))
            variable = QStringLiteral("U");
        // A residual that is no finite number (written by an older run, or edited) would put
        // an infinity or NaN into the chart and its logarithmic axis.
        const double residual = parts.at(2).toDouble();
        if (!std::isfinite(residual)) {
            ++nonFinite;
            return;
        }
        QMap<int, double>& series = residuals[variable];
        // The velocity residual of an iteration is its largest component.
        auto it = series.find(iteration);
        if (it == series.end())
            series.insert(iteration, residual);
        else
            it.value() = std::max(it.value(), residual);
    });
    if (nonFinite > 0)
        Logger::instance().log(1, QStringLiteral("WARN_RESIDUALS"),
                               QStringLiteral("%1: skipped %2 rows whose residual is not a finite "
                                              "number.")
                                   .arg(QDir::toNativeSeparators(path))
                                   .arg(nonFinite));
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
    // The presets come from the solution section that reading the project file kept, so that
    // opening a project parses the file once.
    projectSolutionData data;
    const QString stability =
        c.solutionSection.value(QStringLiteral("stability")).toString(data.stability).trimmed();
    const QString convergence =
        c.solutionSection.value(QStringLiteral("convergence")).toString(data.convergence).trimmed();
    if (!stability.isEmpty())
        data.stability = stability;
    if (!convergence.isEmpty())
        data.convergence = convergence;
    data.monitorSeries = readMonitorHistory(c);
    data.residualSeries = readResiduals(c.folder + QStringLiteral("/Solution/residuals.csv"));
    c.solutionData = data;
}

QList<solProbeSeries> projectManager::readMonitorHistory(const projectContents& c) const
{
    QList<solProbeSeries> series;
    const QString postProcessing = c.folder + QStringLiteral("/Solution/postProcessing");
    QHash<QString, QStringList> timesOf;
    const auto cachedTimeFolders = [&](const QString& folder) -> const QStringList& {
        auto it = timesOf.find(folder);
        if (it == timesOf.end())
            it = timesOf.insert(folder, timeFolders(folder));
        return *it;
    };
    ProbeReader probes;
    QStringList seriesNames;
    for (int column = 0; column < c.monitoringPoints.size(); ++column) {
        const solMonPoint& point = c.monitoringPoints.at(column);
        const QString variable = point.variable.trimmed();
        if (variable.isEmpty())
            continue;
        const QString field = isVelocityComponent(variable) ? QStringLiteral("U") : variable;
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
        QStringList files;
        for (const QString& candidate : candidates)
            for (const QString& time : cachedTimeFolders(candidate))
                files.append(candidate + QLatin1Char('/') + time + QLatin1Char('/') + field);
        probes.addPoint(variable, column, files);
        seriesNames.append(point.name.trimmed() + QStringLiteral(" [") + variable +
                           QLatin1Char(']'));
    }
    const QList<QList<QPointF>> pointSeries = probes.read();
    for (qsizetype i = 0; i < pointSeries.size(); ++i)
        if (!pointSeries.at(i).isEmpty())
            series.append({seriesNames.at(i), pointSeries.at(i)});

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
        series.append(
            {face.name.trimmed() + QStringLiteral(" [") + variable + QLatin1Char(']'), points});
    }
    return series;
}
