#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace vrix::platform {
struct OpenFoamInstall;
}

// One OpenFOAM run on a solved case with a dictionary of the program's own, as the result
// reports start them: the dictionary is a temporary file from the template (removed after the
// run), the run is waited for up to two minutes in a local event loop that takes no user input
// (with the busy cursor), and the merged output replaces the log file.
struct FoamRunOutcome {
    enum Status { Finished, NoDictionary, NotStarted };
    Status status = Finished;
    bool succeeded = false;  // ended by itself, normal exit, code 0
    QString startError;      // the process's error text when it did not start
};

FoamRunOutcome runWithDictionary(const vrix::platform::OpenFoamInstall& openFoam,
                                 const QString& tool, const QString& caseDir,
                                 const QString& dictionaryTemplate, const QByteArray& dictionary,
                                 const std::function<QStringList(const QString&)>& arguments,
                                 const QString& logPath);

// Latest modification time of the files that exist among the paths (invalid when none does).
QDateTime newestModification(const QStringList& paths);
// A regular file, not empty, at least as new as `newest`.
bool isFreshOutput(const QString& path, const QDateTime& newest);
