#pragma once

#include <QString>

// Which boundary patches of a solved case are walls, interface sides or let flow through, and
// which result fields make sense on them. Patch names may be displayed names ("_1"/"_2" sides).
// Unreadable files count as no wall, a laminar region and no fan or porous interface.

// The patch's entry in a boundary file is of type wall or mappedWall.
bool isWallTypePatch(const QString& boundaryFile, const QString& patchName);
// A wall patch of a turbulent region of the project's Solution case.
bool isTurbulentWallPatch(const QString& projectDir, const QString& patchName);
// The name says wall, baffle or interface side.
bool isWallOrInterfacePatchName(const QString& patchName);
// A side of a fan or porous interface of the project's setup.
bool isFanOrPorousInterfacePatch(const QString& patchName, const QString& projectDir);
bool isFlowThroughPatch(const QString& patchName, const QString& projectDir);
bool patchSupportsField(const QString& patchName, const QString& field,
                        const QString& projectDir);
