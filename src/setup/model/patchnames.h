#pragma once

#include "setup/model/boundaryrecords.h"

#include <QString>
#include <QStringList>

// Naming rules that tie boundary records to mesh patches and patches to regions. The writers,
// the validation and the setup check rely on them agreeing. None fails: a missing file gives an
// empty list, which the rules turn into their fallbacks.

// An interface's halves: its own patch names, else its name + "_master" / "_slave".
QString interfaceMasterPatch(const strInterface& interface);
QString interfaceSlavePatch(const strInterface& interface);
// The halves the Mesh stage's boundary actually has: none, one or both.
QStringList existingInterfacePatches(const QString& projectDir, const strInterface& interface);
// Both halves of a two-sided wall (or interface) when both are named, else its one patch.
QStringList wallPatchNames(const strWall& wall);
QStringList interfacePatchNames(const strInterface& interface);
// "wall" or "wall-..." in any letter case.
bool isWallPatchName(const QString& name);
// Base names of the project's internal interface surfaces (the STL files of
// Mesh/constant/triSurface/internal), sorted by file name with letter case counting, each once,
// without the generic "interface"; empty when the folder does not exist.
QStringList internalInterfaceSurfaceNames(const QString& projectDir);
// Whether the patch is on the solid side of a conjugate-heat-transfer wall.
bool isSolidSideWall(const strWall& wall, const QString& patchName, const QString& region);

// a + "_to_" + b, the name of the patches coupling two regions.
QString regionPairPatchName(const QString& a, const QString& b);
// The auxiliary patches of the meshing stage.
QStringList helperPatchNames();
// Whether the token is a word of the patch name, "-" and "_" separating words.
bool nameHasRegionToken(const QString& patchName, const QString& token);
// Whether a patch belongs to the region by its name alone.
bool patchNameMatchesRegion(const QString& patchName, const QString& region,
                            const QString& prefix);
// Block names of the region's split-mesh boundary in the case folder.
QStringList regionBoundaryBlockNames(const QString& caseDir, const QString& region);
// The boundary file of the first split mesh of the region found: the case folder, then the
// project's Mesh and Solution cases; empty when none has one.
QString regionBoundaryFile(const QString& caseDir, const QString& region);
// The region's patch names from that boundary file.
QStringList regionBoundaryPatchNames(const QString& caseDir, const QString& region);
// The region's "<region>_to_..." patches.
QStringList regionCoupledPatches(const QString& caseDir, const QString& region);
bool patchBelongsToRegion(const QString& caseDir, const QString& patchName, const QString& region,
                          const QString& prefix);
// The region's patches other than auxiliary, excluded and region-prefixed ones.
QStringList regionExternalPatches(const QString& caseDir, const QString& region,
                                  const QString& excludedName, const QStringList& excludedNames);

// Trims the name in place and returns it with every run of characters other than letters,
// digits and '_' replaced by one '_'.
QString sanitizeName(QString& name);
// Trimmed, without empty entries and repeats, in order of first occurrence.
QStringList uniqueTrimmedNames(const QStringList& names);
