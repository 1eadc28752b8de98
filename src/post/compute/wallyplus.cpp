/*
 * Brings the yPlus field of a time folder up to date by running an OpenFOAM solver in
 * post-processing mode, and skips the run while the stored field is fresh. updateWallYPlus turns
 * the time text into a folder name, asks turbulentRegions which regions count and hands them one
 * by one to runWallYPlus, stopping at the first failure. There the newest modification time of the
 * inputs decides before the run whether it is needed, and after it whether it delivered. No result
 * is kept in memory between calls; the case folder holds it all.
 */
#include "post/compute/wallyplus.h"

#include "platform/openfoam.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/foamrun.h"
#include "post/compute/resultchecks.h"
#include "setup/model/casetext.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// The empty region maps to the base itself: "constant" stays "constant", while region "fluid"
// gives "constant/fluid".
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
    QStringList inputs;
    // Results computed after the solve are no inputs: counting them would make an existing yPlus
    // look outdated as soon as one of them was written later.
    static const QStringList derived{QStringLiteral("yPlus"), QStringLiteral("P_A"),
                                     QStringLiteral("L_P"), QStringLiteral("Qdot")};
    for (const QFileInfo& info : QDir(timeDir).entryInfoList(QDir::Files)) {
        // The acoustic power fields are written as "<function>:P_A" and "<function>:L_P".
        if (derived.contains(baseFieldName(info.fileName())) ||
            info.fileName().startsWith(QLatin1String("vrix")))
            continue;
        inputs << info.filePath();
    }
    // Walks the whole tree, so a changed mesh file counts as well as a changed property. For the
    // empty region that tree is all of constant.
    QDirIterator constant(regionPath(caseDir + QStringLiteral("/constant"), region), QDir::Files,
                          QDirIterator::Subdirectories);
    while (constant.hasNext())
        inputs << constant.next();
    inputs << timeDir + QStringLiteral("/polyMesh/points")
           << timeDir + QStringLiteral("/polyMesh/boundary")
           << regionPath(caseDir + QStringLiteral("/system"), region) + QStringLiteral("/fvSchemes");
    return newestModification(inputs);
}

QString dictionaryText(const QString& region)
{
    // useNamePrefix false makes the function object write plain "yPlus", the file name
    // runWallYPlus checks. The two braces opened here stay open until the return, so that a region
    // entry can still go inside the function's block.
    QString text = QStringLiteral(
        "FoamFile { version 2.0; format ascii; class dictionary; object yPlusPost; }\n"
        "functions { vrixWallYPlus { type yPlus; libs (\"libfieldFunctionObjects\"); "
        "useNamePrefix false; useWallFunction true;");
    if (!region.isEmpty())
        text += QStringLiteral(" region \"%1\";").arg(region);
    return text + QStringLiteral(" } }\n");
}

}  // namespace

QString findTimeFolder(const QString& caseDir, const QString& timeText)
{
    const QString t = timeText.trimmed();
    if (t.isEmpty())
        return {};
    // An exact folder name wins before any numeric comparison. Only a text such as "0.50" for a
    // folder "0.5" needs the search below.
    if (QFileInfo(caseDir + QLatin1Char('/') + t).isDir())
        return t;
    bool ok = false;
    const double e = t.toDouble(&ok);
    if (!ok || !std::isfinite(e))
        return {};
    for (const QString& name : subfolders(caseDir)) {
        bool numeric = false;
        const double h = name.toDouble(&numeric);
        // The tolerance is relative above 1 and a fixed 1e-12 below it: 2000 allows 2e-9, 0.001
        // allows 1e-12.
        if (numeric && std::abs(h - e) <= std::max(std::abs(e), 1.0) * 1e-12)
            return name;
    }
    return {};
}

QStringList turbulentRegions(const QString& caseDir)
{
    static const QRegularExpression turbulent(QStringLiteral(R"(\bsimulationType\s+(RAS|LES)\s*;)"));
    static const QRegularExpression off(QStringLiteral(R"(\bturbulence\s+(off|false|no)\s*;)"));
    // The empty name comes first and stands for constant itself. Subfolders that are no regions,
    // such as polyMesh, are tried too and drop out because no turbulence settings are found in
    // them.
    QStringList candidates{QString()};
    candidates += subfolders(caseDir + QStringLiteral("/constant"));
    QStringList regions;
    for (const QString& region : candidates) {
        const QString folder = regionPath(caseDir + QStringLiteral("/constant"), region);
        QString text = readFileWithoutComments(folder + QStringLiteral("/turbulenceProperties"));
        if (text.isEmpty())
            text = readFileWithoutComments(folder + QStringLiteral("/momentumTransport"));
        // Both patterns search the whole text, so "simulationType RAS;" together with "turbulence
        // off;" leaves the region out.
        if (turbulent.match(text).hasMatch() && !off.match(text).hasMatch())
            regions.append(region);
    }
    return regions;
}

bool updateWallYPlus(const QString& caseDir, const QString& timeText,
                     const vrix::platform::OpenFoamInstall& openFoam, QString* error)
{
    // The pointer must not be null. After success the text is empty, also when there is no
    // turbulent region and nothing was run.
    error->clear();
    QString t = timeText.trimmed();
    const QString found = findTimeFolder(caseDir, t);
    // Without a matching folder the trimmed text is kept, and the missing velocity file then makes
    // runWallYPlus report the failure.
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
    // Taken once, before the run, so that the check before and the one after measure yPlus against
    // the same moment.
    const QDateTime newest = newestInput(caseDir, timeDir, region);
    const QString yPlus = timeDir + QStringLiteral("/yPlus");
    if (isFreshOutput(yPlus, newest))
        return true;

    const QString application = caseSolverName(caseDir);
    if (application.isEmpty()) {
        *error = QStringLiteral("Cannot determine the solver for y⁺.");
        return false;
    }
    // A region of a conjugate case is a compressible fluid region.
    const QString solver = region.isEmpty() ? application : QStringLiteral("rhoSimpleFoam");
    if (!openFoam.hasExecutable(solver)) {
        *error = QStringLiteral("The OpenFOAM solver needed to calculate y⁺ is unavailable.");
        return false;
    }
    const QString logName = region.isEmpty() ? QStringLiteral("log.vrixYPlus")
                                             : QStringLiteral("log.vrixYPlus_") + region;
    // The dictionary's final name is known only once the file has been created, hence the callback
    // that builds the arguments from it.
    const FoamRunOutcome run = runWithDictionary(
        openFoam, solver, caseDir, caseDir + QStringLiteral("/system/vrixYPlusPost-XXXXXX"),
        dictionaryText(region).toUtf8(),
        [&](const QString& dictionary) {
            QStringList arguments{QStringLiteral("-case"), QDir::fromNativeSeparators(caseDir),
                                  QStringLiteral("-postProcess"), QStringLiteral("-time"),
                                  timeFolder, QStringLiteral("-dict"), dictionary};
            if (!region.isEmpty())
                arguments << QStringLiteral("-region") << region;
            return arguments;
        },
        caseDir + QLatin1Char('/') + logName);
    if (run.status == FoamRunOutcome::NoDictionary) {
        *error = QStringLiteral("Cannot create the y⁺ post-processing dictionary.");
        return false;
    }
    if (run.status == FoamRunOutcome::NotStarted) {
        *error = QStringLiteral("Cannot start the y⁺ calculation: ") + run.startError;
        return false;
    }
    // A successful exit alone is not enough: an older yPlus still lying in the folder must not
    // pass for the result of this run.
    const bool ok = run.succeeded && isFreshOutput(yPlus, newest);
    if (!ok)
        *error = QStringLiteral("y⁺ calculation failed; see Solution/") + logName +
                 QLatin1Char('.');
    return ok;
}
