#pragma once

#include <QString>
#include <QStringList>

// File work of a conjugate-heat-transfer case around the region split, and the radiation test.

// Subfolders of a folder in name order, without "uniform" and hidden folders.
QStringList regionSubfolders(const QString& folder);
// Makes the case's cell zones disjoint: smaller zones first (ties in the preferred order), each
// cell kept by the first zone that lists it. Fewer than two zones leave the file as it is.
bool normalizeCellZones(const QString& casePath, const QStringList& preferredOrder);
// Folds the patch into the wall-type patch whose faces end where the patch's begin (a
// preferred wall name wins over a nearer wall); true when the boundary file was rewritten.
bool mergePatchIntoWall(const QString& boundaryFile, const QString& patchName,
                        const QStringList& preferredWalls);
// Deletes the patch's entries from the field files of the region's 0 folder.
void removePatchEntries(const QString& casePath, const QString& region, const QString& patchName);
// Gives every patch of the region without an entry a copy of the entry of the region's first
// wall or plain patch.
void addMissingRegionPatchEntries(const QString& casePath, const QString& region);
// Whether the radiationProperties file selects view-factor radiation.
bool radiationUsesViewFactor(const QString& file);
// One step coarser agglomeration for a view-factor dictionary that faceAgglomerate could not
// work through: each patch's nFacesInCoarsestLevel three times as large while it is below 90,
// then no patch agglomerated (every face its own). False when no step is left or the file could
// not be rewritten.
bool coarsenFaceAgglomeration(const QString& viewFactorsDict);
