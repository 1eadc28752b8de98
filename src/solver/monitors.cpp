/*
 * Takes the values of the project's monitored points and faces from the text files under the
 * case's postProcessing folder and reports them to the main window. updateMonitoringOncePerIter
 * drives it: it refreshes the cached project lists when the project file changes, finds each
 * monitor's data file, lets dataLineAt pick the line for the solver time last read, and cuts the
 * wanted columns out of it. The log and the data files advance independently, so lines are matched
 * by time and not by position. The column of a point follows from its place in the project list,
 * so that order has to agree with the order of the probes in the file. A monitor without a folder,
 * line, column or usable value is skipped for this update, and the others go on.
 */
#include "base/magnitude.h"
#include "mesh/workflow/geometrymeasures.h"
#include "project/projectfiles.h"
#include "setup/model/meshreaders.h"
#include "solver/monitors.h"
#include "solver/solver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

// Turns a face's name into the form used in its output folder's name: "Inlet (hot) 1" becomes
// "Inlet__hot__1" and then "Inlet_hot_1". A letter or digit outside ASCII stays as it is, and a
// name that is blank gives "x", so the result is never empty.
QString monitorFaceKey(const QString& name)
{
    QString key = name.trimmed();
    for (QChar& c : key)
        if (!c.isLetterOrNumber())
            c = u'_';
    // One pass replaces separate pairs, so a run of four underscores becomes two; the loop repeats
    // until no pair is left.
    while (key.contains(QLatin1String("__")))
        key.replace(QLatin1String("__"), QLatin1String("_"));
    return key.isEmpty() ? QStringLiteral("x") : key;
}

// Reads backwards from the end of the file for the last line that is neither blank nor a '#'
// comment, and returns it trimmed. The result is empty when the file cannot be opened or holds no
// such line.
QString lastDataLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only the end: the files grow by one line per iteration for the whole run. The part read
    // grows until it holds a whole data line, or is the whole file.
    const qint64 size = file.size();
    // The windows are 4096, 32768, 262144 bytes and so on. `start` is clamped at 0, so a file of
    // 3000 bytes is read whole in the first pass, and a file of comments alone ends the loop once
    // the window covers it.
    for (qint64 window = 4096;; window *= 8) {
        const qint64 start = std::max<qint64>(0, size - window);
        if (!file.seek(start))
            return {};
        const QByteArray tail = file.readAll();
        // From the last line back; the first one is whole only when the file starts there.
        qsizetype end = tail.size();
        while (end >= 0) {
            // `end` is the position of the newline that closes the line, or the end of the data.
            // The test for 0 is needed because lastIndexOf takes a start of -1 as the last
            // character and would search the whole buffer again.
            const qsizetype begin = end > 0 ? tail.lastIndexOf('\n', end - 1) + 1 : 0;
            // The line may be cut off at the front here, and a cut number could still parse as a
            // wrong one, so a larger window is read instead.
            if (begin == 0 && start > 0)
                break;
            const QByteArray line = QByteArrayView(tail).sliced(begin, end - begin).trimmed().toByteArray();
            if (!line.isEmpty() && !line.startsWith('#'))
                return QString::fromUtf8(line);
            // Steps onto the newline before this line; after the first line it becomes -1, which
            // ends the loop.
            end = begin - 1;
        }
        if (start == 0)
            return {};
    }
}

namespace {

// The number a data line starts with: its time.
double leadingTime(const QByteArray& line, bool* ok)
{
    // The number ends at the first blank or tab. An empty line gives an empty text, which does not
    // parse, so `ok` becomes false.
    qsizetype end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        ++end;
    return QLocale::c().toDouble(QString::fromLatin1(line.left(end)), ok);
}

// A line together with its parsed time. `text` and `time` count only when `found` is true.
struct TimedLine {
    QString text;
    double time = 0;
    bool found = false;
};

// The first data line that begins after `offset` (at the start for offset 0; the line the
// offset falls in is passed over), with its time; lines whose time does not parse are passed
// over too. It moves forward with the offset, which is what the bisection relies on.
TimedLine dataLineFrom(QFile& file, qint64 offset)
{
    TimedLine line;
    if (!file.seek(offset))
        return line;
    // Even an offset exactly on the start of a line passes that line over. In "1 a\n2 b\n" the
    // second line starts at byte 4: offsets 1 to 3 find it, offset 4 finds nothing.
    if (offset > 0)
        file.readLine();
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine().trimmed();
        if (raw.isEmpty() || raw.startsWith('#'))
            continue;
        bool ok = false;
        line.time = leadingTime(raw, &ok);
        if (!ok)
            continue;
        line.text = QString::fromUtf8(raw);
        line.found = true;
        return line;
    }
    return line;
}

// Compares with a tolerance, so a time that was rounded when written still counts as the same
// time. The margin is relative with a floor of 1e-9: 1e-9 for a limit of 0.5, 2e-6 for a limit of
// 2000.
bool notAfter(double time, double limit)
{
    return time <= limit + 1e-9 * std::max(1.0, std::abs(limit));
}

}  // namespace

// Returns the last data line whose time is not after `time`, by bisection over byte offsets, so a
// long file costs a few short reads. This needs times that do not decrease through the file. The
// newest line is returned when `time` is not finite, when the file has not passed it, or when even
// the first line is later.
QString dataLineAt(const QString& path, double time)
{
    const QString last = lastDataLine(path);
    bool ok = false;
    const double lastTime = leadingTime(last.trimmed().toUtf8(), &ok);
    if (!ok || !std::isfinite(time) || notAfter(lastTime, time))
        return last;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return last;
    // The line found from `low` is never after the time, the one found from `high` always is
    // (or there is none): when they meet, the first is the last line not after it.
    qint64 low = 0, high = file.size();
    const TimedLine first = dataLineFrom(file, 0);
    if (!first.found || !notAfter(first.time, time))
        return last;
    // With the lines "1 a", "2 b", "3 c" of 4 bytes each and time 2, the range starts as 0 to 12.
    // Offset 6 finds time 3, so high = 6; offset 3 finds time 2, so low = 3; offset 4 finds time
    // 3, so high = 4. Reading from 3 then gives "2 b".
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        const TimedLine probe = dataLineFrom(file, middle);
        if (probe.found && notAfter(probe.time, time))
            low = middle;
        else
            high = middle;
    }
    const TimedLine line = dataLineFrom(file, low);
    return line.found ? line.text : last;
}

namespace {

// One monitored point or face as the project file describes it; `coords` is used for points, to
// find their region.
struct MonitorEntry {
    QString name;
    QString variable;
    bool enabled = true;
    QJsonArray coords;
};

// Takes the list from 04_Solution and turns to 05_Result, under its own key, when the first is
// missing or empty.
QJsonArray monitorList(const QJsonObject& project, const char* key, const char* fallback)
{
    QJsonArray list = project.value(QStringLiteral("04_Solution")).toObject().value(QLatin1String(key)).toArray();
    if (list.isEmpty())
        list = project.value(QStringLiteral("05_Result")).toObject().value(QLatin1String(fallback)).toArray();
    return list;
}

// Keeps one entry per list element, including disabled and nameless ones, so the order stays that
// of the project; the callers do the filtering.
QList<MonitorEntry> monitorEntries(const QJsonArray& list)
{
    QList<MonitorEntry> entries;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        MonitorEntry e;
        e.name = o.value(QStringLiteral("name")).toString().trimmed();
        if (e.name.isEmpty())
            e.name = o.value(QStringLiteral("label")).toString().trimmed();
        e.variable = o.value(QStringLiteral("variable")).toString().trimmed();
        e.enabled = o.value(QStringLiteral("enabled")).toBool(true);
        e.coords = o.value(QStringLiteral("coords")).toArray();
        entries.append(e);
    }
    return entries;
}

// The parts of a data line without parentheses; the time must be a number.
bool splitDataLine(QString line, QStringList* parts)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Without the parentheses each vector simply fills three columns: "0.5 (1 2 3) (4 5 6)" gives
    // seven parts, the time first.
    line.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    *parts = line.split(blanks, Qt::SkipEmptyParts);
    bool ok = false;
    if (parts->size() >= 2)
        QLocale::c().toDouble(parts->first(), &ok);
    return ok;
}

// An index past the end also gives 0, so callers check the number of parts first; otherwise a
// missing column would be reported as a real zero.
double partValue(const QStringList& parts, int index)
{
    return QLocale::c().toDouble(parts.value(index));  // 0 when it does not parse
}

}  // namespace

// Finds the region a point lies in and remembers it, as this is asked for every point in each
// update and again while columns are counted. The coordinates are part of the key, so a point that
// is moved is looked up anew.
QString Solver::monitorRegion(const QString& name, const QJsonArray& coords, const QString& fallback)
{
    const QString key = name + QLatin1Char('@') + QString::fromUtf8(QJsonDocument(coords).toJson(QJsonDocument::Compact));
    auto it = pointRegions_.constFind(key);
    if (it != pointRegions_.cend())
        return *it;
    QString region;
    if (coords.size() == 3)
        region = regionContainingPoint(projectFolder_, coords[0].toDouble(), coords[1].toDouble(),
                                       coords[2].toDouble());
    // Covers a point that lies in no region as well as coordinates that are not three numbers
    // long; the fallback is remembered too, so the search is not repeated.
    if (region.isEmpty())
        region = fallback;
    pointRegions_.insert(key, region);
    return region;
}

void Solver::updateMonitoringOncePerIter()
{
    const auto state = hold(outputStateMutex_);
    const QString c = caseFolder_;
    // The update runs once per iteration: the project's paths are worked out once per case.
    if (monitorCaseFolder_ != c || monitorProjectFile_.isEmpty()) {
        monitorCaseFolder_ = c;
        monitorProjectDir_ = QFileInfo(c).absoluteDir().absolutePath();
        monitorProjectFile_ = projectFilePath(monitorProjectDir_);
        // Clearing the stamp has the new case's project file read even if its time and size equal
        // those of the previous one.
        monitorProjectStamp_ = {};
    }
    const QString& projectDir = monitorProjectDir_;
    const QString& projectFile = monitorProjectFile_;
    // The project file is parsed again only when it changed: its time and size straight from
    // the file system, in one call.
    ProjectStamp stamp;
    struct stat st {};
    // The nanoseconds tell apart two saves within one second that leave the size unchanged.
    if (::stat(QFile::encodeName(projectFile).constData(), &st) == 0)
        stamp = {true, qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_size)};
    if (stamp != monitorProjectStamp_) {
        monitorProjectStamp_ = stamp;
        QJsonObject project;
        QFile text(projectFile);
        if (text.open(QIODevice::ReadOnly | QIODevice::Text))
            project = QJsonDocument::fromJson(text.readAll()).object();
        monitorPoints_ = monitorList(project, "monitoringPoints", "points");
        monitorFaces_ = monitorList(project, "monitoringFaces", "faces");
        monitorRegions_ = readCellZoneNames(projectDir);
    }
    if (monitorPoints_.isEmpty() && monitorFaces_.isEmpty())
        return;
    // The horizontal position of the reported values: the solver time for a transient run that
    // counts in time, otherwise the iteration number, which also serves until a finite time has
    // been read.
    const double x = steady_ || !transientCounting_ || !std::isfinite(lastTime_) ? double(currentIteration_)
                                                                                 : lastTime_;
    // The files hold a line per solver time, written ahead of the output read so far: the line
    // shown is the one of the time just read (the newest while no time has been read).
    const double lineTime = lastTime_;
    const QString defaultRegion = monitorRegions_.isEmpty() ? QStringLiteral("fluid") : monitorRegions_.first();
    const bool twoRegion = monitorRegions_.size() >= 2;
    const QString post = c + QStringLiteral("/postProcessing/");

    const QList<MonitorEntry> points = monitorEntries(monitorPoints_);
    for (int i = 0; i < points.size(); ++i) {
        const MonitorEntry& p = points[i];
        if (!p.enabled || p.name.isEmpty() || p.variable.isEmpty() ||
            !p.name.startsWith(QLatin1String("Pnt")))
            continue;
        // Components and magnitude have no files of their own: they are worked out from the
        // vectors in the file U.
        const bool velocity = p.variable == QLatin1String("Ux") || p.variable == QLatin1String("Uy") ||
                              p.variable == QLatin1String("Uz") || p.variable == QLatin1String("Umag") ||
                              p.variable == QLatin1String("U");
        const QString field = velocity ? QStringLiteral("U") : p.variable;
        QString folder;
        QString region;
        if (!twoRegion) {
            const QString t = latestTimeDir(post + QStringLiteral("myProbes"));
            if (!t.isEmpty())
                folder = post + QStringLiteral("myProbes/") + t;
        } else {
            region = monitorRegion(p.name, p.coords, defaultRegion);
            // Two folder layouts are accepted for regions, myProbes_<region>/<region>/<time> first
            // and myProbes/<region>/<time> after it.
            const QString a = post + QStringLiteral("myProbes_") + region + QLatin1Char('/') + region;
            const QString b = post + QStringLiteral("myProbes/") + region;
            if (const QString t = latestTimeDir(a); !t.isEmpty())
                folder = a + QLatin1Char('/') + t;
            else if (const QString u = latestTimeDir(b); !u.isEmpty())
                folder = b + QLatin1Char('/') + u;
        }
        if (folder.isEmpty())
            continue;
        QStringList parts;
        if (!splitDataLine(dataLineAt(folder + QLatin1Char('/') + field, lineTime), &parts))
            continue;
        // The point's column among the probes of its file: the number of enabled "Pnt" points
        // before it, in the same region if there are several. With Pnt1 enabled, Pnt2 disabled and
        // Pnt3 wanted, k is 1. An earlier point without a variable still counts, although it is
        // not reported itself. This has to match the rule by which the probes are listed for the
        // solver.
        int k = 0;
        for (int j = 0; j < i; ++j)
            if (points[j].enabled && points[j].name.startsWith(QLatin1String("Pnt")) &&
                (!twoRegion || monitorRegion(points[j].name, points[j].coords, defaultRegion) == region))
                ++k;
        double value = 0;
        if (field == QLatin1String("U")) {
            // Column 0 is the time, so k = 1 needs columns 4 to 6 and at least seven parts.
            if (parts.size() <= 3 * k + 3)
                continue;
            const double u[3] = {partValue(parts, 3 * k + 1), partValue(parts, 3 * k + 2),
                                 partValue(parts, 3 * k + 3)};
            // One unusable component drops the whole vector, even when another component is the
            // one asked for.
            if (!usableMonitorValue(u[0]) || !usableMonitorValue(u[1]) || !usableMonitorValue(u[2]))
                continue;
            value = p.variable == QLatin1String("Ux")   ? u[0]
                    : p.variable == QLatin1String("Uy") ? u[1]
                    : p.variable == QLatin1String("Uz") ? u[2]
                                                        : vectorMagnitude(u[0], u[1], u[2]);
        } else {
            if (parts.size() <= k + 1)
                continue;
            value = partValue(parts, k + 1);
            if (!usableMonitorValue(value))
                continue;
        }
        report(&Solver::monitorValueToMainWin, x, value, p.name, p.variable);
    }

    for (const MonitorEntry& f : monitorEntries(monitorFaces_)) {
        if (!f.enabled || f.name.isEmpty() || f.variable.isEmpty())
            continue;
        // The folder name made by monitorFaceKey is tried first, then the name exactly as typed.
        QString folder = post + QStringLiteral("faceAvg_") + monitorFaceKey(f.name);
        if (!QFileInfo(folder).isDir())
            folder = post + QStringLiteral("faceAvg_") + f.name;
        if (!QFileInfo(folder).isDir())
            continue;
        const QString t = latestTimeDir(folder);
        if (t.isEmpty())
            continue;
        const QDir timeDir(folder + QLatin1Char('/') + t);
        QString file = timeDir.filePath(QStringLiteral("surfaceFieldValue.dat"));
        if (!QFileInfo(file).isFile()) {
            // Sorted by name, so the same file is chosen each time when there are several.
            const QStringList dats = timeDir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
            if (dats.isEmpty())
                continue;
            file = timeDir.filePath(dats.first());
        }
        const QString line = dataLineAt(file, lineTime);
        // Has to look at the raw line, since splitDataLine removes the parentheses that mark a
        // vector.
        const bool vectorLine = line.contains(QLatin1Char('(')) && line.contains(QLatin1Char(')'));
        QStringList parts;
        if (!splitDataLine(line, &parts))
            continue;
        const bool velocity = f.variable == QLatin1String("U") || f.variable == QLatin1String("Ux") ||
                              f.variable == QLatin1String("Uy") || f.variable == QLatin1String("Uz");
        // Averages are checked like probes: a diverged run writes nan or huge values into both.
        double value = 0;
        // A plain number stands right after the time. A velocity variable always takes the other
        // branch, so a line with a single value is skipped for it and not mistaken for a
        // component.
        if (!vectorLine && !velocity) {
            value = partValue(parts, 1);
            if (!usableMonitorValue(value))
                continue;
        } else {
            if (parts.size() < 4)
                continue;
            const double u[3] = {partValue(parts, 1), partValue(parts, 2), partValue(parts, 3)};
            if (!usableMonitorValue(u[0]) || !usableMonitorValue(u[1]) || !usableMonitorValue(u[2]))
                continue;
            // Any variable other than a component gets the magnitude when the line holds a vector:
            // "200 (3 0 4)" gives 5 for U.
            value = f.variable == QLatin1String("Ux")   ? u[0]
                    : f.variable == QLatin1String("Uy") ? u[1]
                    : f.variable == QLatin1String("Uz") ? u[2]
                                                        : vectorMagnitude(u[0], u[1], u[2]);
        }
        report(&Solver::monitorValueToMainWin, x, value, f.name, f.variable);
    }
}
