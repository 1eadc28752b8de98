#pragma once

#include <QString>
#include <QStringList>

// Folds the faces of the patch `patchName` (the exporter's closed_geometry) into the wall patch
// whose faces end where its faces begin, preferring one named in `wallNames`, and drops its
// block from the boundary file; the rest of the file stays as it was. 0 when there is no such
// patch, 1 when merged, 2 when it could not be merged (the file is then unchanged).
int mergeClosedGeometryIntoWall(const QString& boundaryPath, const QString& patchName,
                                const QStringList& wallNames);
