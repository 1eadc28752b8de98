#pragma once

#include <QString>
#include <QStringList>

namespace vrix::platform {
struct OpenFoamInstall;
}

// Wall y+ of a solved case: for every turbulent region the case's solver writes the field
// "yPlus" into the time folder in post-processing mode, unless the stored field is at least as
// new as every file it derives from. Runs on the GUI thread; the wait keeps painting but takes
// no user input.

// The time folder of the case for a time text: the folder of that name, or else the first one
// whose name reads as the same number (relative 1e-12); empty when there is none.
QString findTimeFolder(const QString& caseDir, const QString& timeText);

// The case's regions whose turbulence settings are RAS or LES with turbulence not switched off;
// the case's single region is the empty name.
QStringList turbulentRegions(const QString& caseDir);

// Makes y+ up to date for the time in every turbulent region; false with the error text of the
// first region that failed.
bool updateWallYPlus(const QString& caseDir, const QString& timeText,
                     const vrix::platform::OpenFoamInstall& openFoam, QString* error);
// One region ("" for the single region) of a time folder name.
bool runWallYPlus(const QString& caseDir, const QString& timeFolder, const QString& region,
                  const vrix::platform::OpenFoamInstall& openFoam, QString* error);
