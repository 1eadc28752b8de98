#pragma once

#include "setup/model/monitorpoint.h"

#include <QList>
#include <QString>

class QTextStream;

// Function objects of the Solution case, one object per file under system/functions.

// The field OpenFOAM samples for a monitored variable: the velocity components and magnitude
// sample "U"; any other variable, trimmed, is its own field.
QString monitorField(const QString& variable);
// Appends one probes object for the points' fields (each once, sorted); nothing when there are
// no points or no fields. The region entry only when a region is given.
void probesFunctionText(const QString& objectName, const QString& region,
                        const QList<solMonPoint>& points, QTextStream& out);
// Writes the object file "<prefix>_<sanitised patch>" into the folder, summing phi over the
// patch, and returns the object name (also when the file could not be written).
QString patchFlowFunctionText(const QString& functionsFolder, const QString& patch,
                              const QString& prefix);
// Writes the object file "faceAvg_<sanitised patch>" area-averaging the field over the patch
// and returns the object name.
QString patchAverageFunctionText(const QString& functionsFolder, const QString& patch,
                                 const QString& field);
