#pragma once

#include <QString>
#include <QStringList>

// Line-based edits of a polyMesh/boundary file. Every line they do not need to touch stays as it
// was; the file is replaced atomically, so a failed write keeps the old file, and a call that
// fails or finds nothing to change leaves it byte for byte as it was.

// Sets the type of one patch and drops its group list. Reports a file it cannot read ("ERR042")
// or write ("ERR043") in the log and a box; a missing patch or nothing to change gives false
// silently.
bool setBoundaryPatchType(const QString& boundaryPath, const QString& patchName,
                          const QString& newType);
// Makes the two halves of an interface a cyclic pair naming each other; only when both are in
// the file. Reports nothing.
bool makeInterfacePatchesCyclic(const QString& boundaryPath, const QString& masterPatch,
                                const QString& slavePatch);
// Rewrites one patch block of the lines as cyclic with the given neighbour; false when the patch
// is missing or its block never closes.
bool rewritePatchAsCyclic(QStringList& lines, const QString& patchName,
                          const QString& neighbourPatch);
// Adds the group to every wall patch's group list, and to the patches named in `patches`
// whatever their type (a region's coupled walls are mappedWall). True when nothing needed
// changing (the file is then not written) or when the change was saved.
bool addWallGroups(const QString& boundaryPath, const QString& group,
                   const QStringList& patches = {});
// Number of '{' minus number of '}' in the line.
int braceBalance(const QString& line);
