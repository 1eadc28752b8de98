#include "post/compute/wallyplus.h"

#include "platform/openfoam.h"
#include "setup/model/casetext.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

constexpr int startTimeoutMs = 5000;
constexpr int runTimeoutMs = 120000;

QString regionPath(const QString& base, const QString& region)
{
    return region.isEmpty() ? base : base + QLatin1Char('/') + region;
}

QStringList subfolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Latest modification of the files y+ is computed from.
QDateTime newestInput(const QString& caseDir, const QString& timeDir, const QString& region)
{
    QDateTime newest;
    const auto consider = [&newest](const QFileInfo& info) {
        if (info.exists() && (!newest.isValid() || info.lastModified() > newest))
            newest = info.lastModified();
    };
    static const QStringList derived{QStringLiteral("yPlus"), QStringLiteral("P_A"),
                                     QStringLiteral("L_P"), QStringLiteral("Qdot")};
    for (const QFileInfo& info : QDir(timeDir).entryInfoList(QDir::Files)) {
        if (derived.contains(info.fileName()) || info.fileName().startsWith(QLatin1String("vrix")))
            continue;
        consider(info);
    }
    QDirIterator constant(regionPath(caseDir + QStringLiteral("/constant"), region), QDir::Files,
                          QDirIterator::Subdirectories);
    while (constant.hasNext()) {
        constant.next();
        consider(constant.fileInfo());
    }
    consider(QFileInfo(timeDir + QStringLiteral("/polyMesh/points")));
    consider(QFileInfo(timeDir + QStringLiteral("/polyMesh/boundary")));
    consider(QFileInfo(regionPath(caseDir + QStringLiteral("/system"), region) +
                       QStringLiteral("/fvSchemes")));
    return newest;
}

bool isFresh(const QString& path, const QDateTime& newest)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0 &&
           (!newest.isValid() || info.lastModified() >= newest);
}

QString dictionaryText(const QString& region)
{
    QString text = QStringLiteral(
        "FoamFile { version 2.0; format ascii; class dictionary; object yPlusPost; }\n"
        "functions { vrixWallYPlus { type yPlus; libs (\"libfieldFunctionObjects\"); "
        "useNamePrefix false; useWallFunction true;");
    if (!region.isEmpty())
        text += QStringLiteral(" region \"%1\";").arg(region);
    return text + QStringLiteral(" } }\n");
}

bool ownsOverrideCursor()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Waits for the process in a local loop that keeps painting and timers but takes no input.
void waitExcludingInput(QProcess& process)
{
    const bool cursor = ownsOverrideCursor();
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QEventLoop loop;
    QTimer::singleShot(runTimeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(startTimeoutMs);
    }
}

}  // namespace

QString findTimeFolder(const QString& caseDir, const QString& timeText)
{
    const QString t = timeText.trimmed();
    if (t.isEmpty())
        return {};
    if (QFileInfo(caseDir + QLatin1Char('/') + t).isDir())
        return t;
    bool ok = false;
    const double e = t.toDouble(&ok);
    if (!ok || !std::isfinite(e))
        return {};
    for (const QString& name : subfolders(caseDir)) {
        bool numeric = false;
        const double h = name.toDouble(&numeric);
        if (numeric && std::abs(h - e) <= std::max(std::abs(e), 1.0) * 1e-12)
            return name;
    }
    return {};
}

QStringList turbulentRegions(const QString& caseDir)
{
    static const QRegularExpression turbulent(QStringLiteral(R"(\bsimulationType\s+(RAS|LES)\s*;)"));
    static const QRegularExpression off(QStringLiteral(R"(\bturbulence\s+(off|false|no)\s*;)"));
    QStringList candidates{QString()};
    candidates += subfolders(caseDir + QStringLiteral("/constant"));
    QStringList regions;
    for (const QString& region : candidates) {
        const QString folder = regionPath(caseDir + QStringLiteral("/constant"), region);
        QString text = readFileWithoutComments(folder + QStringLiteral("/turbulenceProperties"));
        if (text.isEmpty())
            text = readFileWithoutComments(folder + QStringLiteral("/momentumTransport"));
        if (turbulent.match(text).hasMatch() && !off.match(text).hasMatch())
            regions.append(region);
    }
    return regions;
}

bool updateWallYPlus(const QString& caseDir, const QString& timeText,
                     const vrix::platform::OpenFoamInstall& openFoam, QString* error)
{
    error->clear();
    QString t = timeText.trimmed();
    const QString found = findTimeFolder(caseDir, t);
    if (!found.isEmpty())
        t = found;
    for (const QString& region : turbulentRegions(caseDir))
        if (!runWallYPlus(caseDir, t, region, openFoam, error))
            return false;
    return true;
}

bool runWallYPlus(const QString& caseDir, const QString& timeFolder, const QString& region,
                  const vrix::platform::OpenFoamInstall& openFoam, QString* error)
{
    const QString timeDir = regionPath(caseDir + QLatin1Char('/') + timeFolder, region);
    if (!QFileInfo::exists(timeDir + QStringLiteral("/U"))) {
        *error = QStringLiteral("The selected time has no solved velocity field for y⁺.");
        return false;
    }
    const QDateTime newest = newestInput(caseDir, timeDir, region);
    const QString yPlus = timeDir + QStringLiteral("/yPlus");
    if (isFresh(yPlus, newest))
        return true;

    static const QRegularExpression application(
        QStringLiteral(R"(\bapplication\s+([A-Za-z][A-Za-z0-9_]*)\s*;)"));
    const QRegularExpressionMatch match =
        application.match(readFileWithoutComments(caseDir + QStringLiteral("/system/controlDict")));
    if (!match.hasMatch()) {
        *error = QStringLiteral("Cannot determine the solver for y⁺.");
        return false;
    }
    // A region of a conjugate case is a compressible fluid region.
    const QString solver = region.isEmpty() ? match.captured(1) : QStringLiteral("rhoSimpleFoam");
    if (!openFoam.hasExecutable(solver)) {
        *error = QStringLiteral("The OpenFOAM solver needed to calculate y⁺ is unavailable.");
        return false;
    }
    QTemporaryFile dictionary(caseDir + QStringLiteral("/system/vrixYPlusPost-XXXXXX"));
    if (!dictionary.open()) {
        *error = QStringLiteral("Cannot create the y⁺ post-processing dictionary.");
        return false;
    }
    dictionary.write(dictionaryText(region).toUtf8());
    dictionary.flush();

    QProcess process;
    process.setProcessEnvironment(openFoam.environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(caseDir);
    QStringList arguments{QStringLiteral("-case"), QDir::fromNativeSeparators(caseDir),
                          QStringLiteral("-postProcess"), QStringLiteral("-time"), timeFolder,
                          QStringLiteral("-dict"),
                          QDir::fromNativeSeparators(dictionary.fileName())};
    if (!region.isEmpty())
        arguments << QStringLiteral("-region") << region;
    process.start(openFoam.executable(solver), arguments);
    if (!process.waitForStarted(startTimeoutMs)) {
        *error = QStringLiteral("Cannot start the y⁺ calculation: ") + process.errorString();
        return false;
    }
    waitExcludingInput(process);

    const QString logName = region.isEmpty() ? QStringLiteral("log.vrixYPlus")
                                             : QStringLiteral("log.vrixYPlus_") + region;
    QFile log(caseDir + QLatin1Char('/') + logName);
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write(process.readAll());

    const bool ok = process.state() == QProcess::NotRunning &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                    QFileInfo::exists(yPlus) && isFresh(yPlus, newest);
    if (!ok)
        *error = QStringLiteral("y⁺ calculation failed; see Solution/") + logName +
                 QLatin1Char('.');
    return ok;
}
