#pragma once

// Making the OpenFOAM cases the result benchmarks run on.
#include "platform/openfoam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace vrix::bench {

// A dictionary file with its FoamFile header, creating its folders.
inline bool writeFoamText(const QString& path, const QString& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(("FoamFile { version 2.0; format ascii; class dictionary; object " +
                       QFileInfo(path).fileName() + "; }\n" + body)
                          .toUtf8()) > 0;
}

// Runs an OpenFOAM tool on the case; true when it exited with 0.
inline bool runFoam(const QString& caseDir, const QString& tool,
                    const QStringList& arguments = {})
{
    const auto install = vrix::platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setWorkingDirectory(caseDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(caseDir + "/log." + tool);
    process.start(install.executable(tool), QStringList(arguments) << "-case" << caseDir);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

}  // namespace vrix::bench
