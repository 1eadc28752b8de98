// Feature edges of the closed domain surface: surfaceCheck, then the feature extractor.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "platform/openfoam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

bool isFoamCaseFolder(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/system")).isDir() &&
           QFileInfo(folder + QStringLiteral("/constant")).isDir();
}

}  // namespace

// Writes the settings that runSurfaceFeature reads back. Without the closed surface nothing is
// written, as the single entry names that file. An included angle of 130 selects edges where the
// two faces meet at less than 130 degrees, that is, where their normals turn by more than 50.
void Mesh::surfaceFeatureExtractDict()
{
    QDir().mkpath(caseDir + QStringLiteral("/system"));
    if (!QFileInfo::exists(caseDir + QStringLiteral("/constant/triSurface/closed_geometry.stl")))
        return;
    const QString path = caseDir + QStringLiteral("/system/surfaceFeatureExtractDict");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        Logger::instance().log(2, QStringLiteral("ERR017"),
                               QStringLiteral("Cannot write surfaceFeatureExtractDict: ") + path);
        return;
    }
    file.write("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
               "    class       dictionary;\n    object      surfaceFeatureExtractDict;\n}\n\n"
               "closed_geometry.stl\n{\n    extractionMethod    extractFromSurface;\n\n"
               "    // - 0  : selects no edges\n    // - 180: selects all edges\n"
               "    includedAngle       130;\n\n    // write options\n"
               "    writeFeatureEdgeMesh           yes;\n    writeObj                       no;\n"
               "}\n\n");
}

// Finds the surface named in the dictionary, has it checked, extracts its edges and leaves the
// outcome in featuresOk. The dictionary must have been written before. Both tools run through
// waitForMeshTool, so an abort can stop either of them.
void Mesh::runSurfaceFeature()
{
    // Cleared first, so that each early return below counts as a failure and no success from an
    // earlier run remains.
    featuresOk = false;
    QString root = caseDir;
    // caseDir may be a subfolder of the real case, so the parent is tried as well, but nothing
    // above it. From here on, paths are built on root and not on caseDir.
    if (!isFoamCaseFolder(root)) {
        const QString parent = QFileInfo(root).absolutePath();
        if (!isFoamCaseFolder(parent))
            return;
        root = parent;
    }
    // QFile::copy does not overwrite, so a closed surface that is already in place is kept. The
    // result is not tested, because having nothing to copy is no reason to stop.
    QFile::copy(root + QStringLiteral("/constant/triSurface/add/closed_geometry.stl"),
                root + QStringLiteral("/constant/triSurface/closed_geometry.stl"));

    QFile dictionary(root + QStringLiteral("/system/surfaceFeatureExtractDict"));
    if (!dictionary.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Takes the first name that ends in .stl and is followed by an opening brace, possibly on the
    // next line. The FoamFile header has no such ending and is passed over.
    static const QRegularExpression stlEntry(QStringLiteral("([^ \\t\\r\\n]+\\.stl)\\s*\\{"));
    const QRegularExpressionMatch match = stlEntry.match(QString::fromUtf8(dictionary.readAll()));
    if (!match.hasMatch())
        return;
    const QString name = match.captured(1);
    QString surface;
    // An absolute name is used as it is, a name with a slash starts from the case root, and a bare
    // name lies in constant/triSurface. The entry closed_geometry.stl therefore becomes
    // constant/triSurface/closed_geometry.stl under root.
    if (QDir::isAbsolutePath(name))
        surface = QDir::cleanPath(name);
    else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        surface = QDir::cleanPath(root + QLatin1Char('/') + QString(name).replace('\\', '/'));
    else
        surface = QDir::cleanPath(root + QStringLiteral("/constant/triSurface/") + name);
    const QFileInfo surfaceInfo(surface);
    // Only the last suffix is cut off, so part.v2.stl gives part.v2. Both the report of
    // surfaceCheck and the expected .eMesh file are named from this stem.
    const QString stem =
        surfaceInfo.absolutePath() + QLatin1Char('/') + surfaceInfo.completeBaseName();

    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    // The two names are tried in this order, so surfaceFeatureExtract is preferred when the
    // installation has both.
    const QString extractor =
        findFirstExisting(install.binDir, {QStringLiteral("surfaceFeatureExtract"),
                                           QStringLiteral("surfaceFeatures")});
    if (extractor.isEmpty()) {
        Logger::instance().log(
            2, QString(),
            QStringLiteral("No surface feature extractor found in %1.").arg(install.binDir));
        return;
    }
    const QString checker = install.executable(QStringLiteral("surfaceCheck"));
    const QProcessEnvironment environment = install.environment();

    // The check is optional as a tool but binding as a result: without surfaceCheck the extraction
    // goes ahead, while a check that fails ends the method before it.
    if (QFileInfo::exists(checker)) {
        QProcess check;
        check.setProcessEnvironment(environment);
        check.setWorkingDirectory(root);
        check.start(QDir::toNativeSeparators(checker), {surface});
        const bool checked = waitForMeshTool(check);
        // The channels are left unmerged here, so that errors get a section of their own in the
        // report. It is written before the result is judged, which gives the message below a file
        // to point to.
        const QString output = QString::fromLocal8Bit(check.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(check.readAllStandardError());
        const QString reportPath = stem + QStringLiteral("_surfaceCheck.log");
        QFile report(reportPath);
        if (report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QString text =
                QStringLiteral("surfaceCheck output for: ") + surface + QStringLiteral("\n\n");
            if (!output.isEmpty())
                text += QStringLiteral("=== STDOUT ===\n") + output + QLatin1Char('\n');
            if (!errors.isEmpty())
                text += QStringLiteral("=== STDERR ===\n") + errors + QLatin1Char('\n');
            report.write(text.toLocal8Bit());
        }
        if (!checked) {
            // An abort also makes the wait return false, but it is the user's choice and is not
            // logged as a failed check.
            if (!abortRequested)
                Logger::instance().log(
                    2, QString(),
                    QStringLiteral("surfaceCheck failed for %1. See %2.").arg(surface, reportPath));
            return;
        }
    }

    QProcess extract;
    extract.setProcessEnvironment(environment);
    extract.setWorkingDirectory(root);
    extract.setProcessChannelMode(QProcess::MergedChannels);
    extract.start(QDir::toNativeSeparators(extractor),
                  {QStringLiteral("-case"), QString(root).replace('\\', '/'),
                   QStringLiteral("-dict"), QStringLiteral("system/surfaceFeatureExtractDict")});
    const bool extracted = waitForMeshTool(extract);
    // The log takes the name of the tool that was found, so it is log.surfaceFeatureExtract or
    // log.surfaceFeatures. It is written after a failure too.
    QFile log(root + QStringLiteral("/log.") + QFileInfo(extractor).fileName());
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write(extract.readAll());
    const QFileInfo features(stem + QStringLiteral(".eMesh"));
    // A good exit code is not enough: the .eMesh file must also lie beside the surface and have
    // content, since that file is what the extraction is for.
    featuresOk = extracted && features.exists() && features.size() > 0;
    if (featuresOk)
        Logger::instance().log(0, QString(), QStringLiteral("surfaceFeauture finished."));
    else
        Logger::instance().log(1, QString(), QStringLiteral("surfaceFeauture failed."));
}
