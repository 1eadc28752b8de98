#pragma once

#include "setup/model/boundaryrecords.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// Makes the patch types of a case's mesh agree with the boundary conditions: inlets and outlets
// "patch", walls "wall", symmetries "symmetry". The boundary files are read with a strict
// tokenizer and only the text of type values changes, so comments, layout and every other entry
// stay byte for byte; each file is replaced atomically.

// Patch name to role ("patch", "wall" or "symmetry").
using PatchRoleMap = QMap<QString, QString>;

// One token of a boundary file; offsets in UTF-16 code units, a quoted name spanning its quotes.
struct BoundaryToken {
    QString text;
    int64_t begin = 0;
    int64_t end = 0;

    friend bool operator==(const BoundaryToken&, const BoundaryToken&) = default;
};

// One change of a type value.
struct TypeReplacement {
    int64_t begin = 0;
    int64_t end = 0;
    QString text;
};

// Every boundary file of the case folder (constant/polyMesh and each region's polyMesh) takes
// the roles of the records. False with a message in `error` at the first conflict or failure;
// files rewritten before a failure keep their new types.
bool assignBoundaryRoles(const QString& caseDir, const QList<strInlet>& inlets,
                         const QList<strOutlet>& outlets, const QList<strWall>& walls,
                         const QList<strSymmetry>& symmetries, QString* error = nullptr);
// Records one patch's role; false when the patch already has another role.
bool assignPatchRole(PatchRoleMap& roles, QString* error, const QString& patchName,
                     const QString& role);
// Rewrites one boundary file's physical patch types to the roles. The file is not written when
// it already agrees, and stays untouched on any failure.
bool rewriteBoundaryRoles(const QString& boundaryPath, const PatchRoleMap& roles,
                          QString* error = nullptr);
// Splits OpenFOAM dictionary text into words, quoted names and the characters { } ( ) ;,
// skipping comments.
bool tokenizeBoundary(const QString& text, QList<BoundaryToken>& tokens, QString& error);
