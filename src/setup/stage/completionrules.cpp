/*
 * Judges run settings and prepares case folders on disk. The field check and the core count are
 * pure calculations, while the two folder functions change the disk and report success as a bool.
 * Nothing is rolled back, so a false from them can leave a partly removed or partly copied tree.
 */
#include "setup/stage/completionrules.h"

#include "setup/dialogs/casewidedialogs.h"
#include "setup/model/recordchecks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>

QString positiveFieldMessage(const QString& text, const QString& label, bool wholeNumber)
{
    const QString value = text.trimmed();
    if (wholeNumber) {
        bool ok = false;
        // Text such as "4.0" or "1e3" fails here, as does a number too large for an int.
        const int number = value.toInt(&ok, 10);
        if (ok && number > 0)
            return QString();
        return QStringLiteral("%1 must be a positive whole number.").arg(label);
    }
    // Read whole as the Setup dialogs read a number, and only one a case file can hold.
    double number = 0.0;
    if (casewide::readNumber(value, &number) && isFinitePositive(number))
        return QString();
    return QStringLiteral("%1 must be a finite number greater than zero.").arg(label);
}

CoreCountDecision decideCoreCount(int hardwareThreads, int requested, long long cellCount)
{
    // For 8 threads, 16 requested cores and 250000 cells, allowedMax and cores are 7 and
    // suggestedMax is 250000 / 100000 = 2. The request is excessive because 16, not the granted 7,
    // is compared with 2.
    CoreCountDecision d;
    d.ideal = std::max(1, hardwareThreads);
    d.allowedMax = std::max(1, d.ideal - 1);
    d.requested = std::max(1, requested);
    d.cores = std::min(d.requested, d.allowedMax);
    if (cellCount > 0) {
        d.suggestedMax = int(std::max(1LL, cellCount / 100000));
        d.excessive = d.requested > d.suggestedMax;
    }
    return d;
}

bool recreateEmptyFolder(const QString& path)
{
    QDir folder(path);
    // The result is not looked at here, since anything that could not be removed shows up in the
    // emptiness test at the end.
    if (folder.exists())
        folder.removeRecursively();
    if (!QDir().mkpath(path))
        return false;
    const QFileInfo info(path);
    // Hidden and system entries count too, so a leftover dot file makes this false.
    return info.isDir() && !info.isSymLink() &&
           QDir(path).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden |
                              QDir::NoDotAndDotDot);
}

bool copyFolderTree(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (!from.isDir() || !QDir().mkpath(target) || !QFileInfo(target).isDir())
        return false;
    const QDir sourceDir(source);
    QDirIterator it(source, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = target + QLatin1Char('/') + sourceDir.relativeFilePath(path);
        const QFileInfo entry = it.fileInfo();
        // A link to a folder is not entered but handed to copy_file, which fails on it and ends
        // the copy with false. A link to a file is copied as that file's content.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(copy))
                return false;
        } else {
            // The kernel copies the bytes (the mesh is hundreds of megabytes on a large case);
            // a target left from before is replaced.
            std::error_code error;
            if (!std::filesystem::copy_file(QFile::encodeName(path).toStdString(),
                                            QFile::encodeName(copy).toStdString(),
                                            std::filesystem::copy_options::overwrite_existing,
                                            error))
                return false;
        }
    }
    return true;
}
