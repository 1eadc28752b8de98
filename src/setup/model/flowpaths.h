#pragma once

#include "setup/model/boundaryrecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where the flow of a single-region case can go, read straight from the polyMesh text: which
// cells the internal faces and the flow-through interfaces join.

// The velocity and mass-flow inlets (trimmed names, in list order) whose flow has no way out:
// some cell next to the inlet lies in a part of the mesh that no outlet, pressure, open or
// free-stream inlet bounds, so that everything around it is wall, thin wall or symmetry plane.
// Cells are joined across the mesh's internal faces, across cyclic patch pairs and across the
// halves of fan and porous interfaces (which the Solution case makes cyclic); thin walls join
// nothing. `meshDir` is a polyMesh folder; a mesh that cannot be read gives no inlet.
QStringList inletsWithoutOutflow(const QString& meshDir, const QList<strInlet>& inlets,
                                 const QList<strOutlet>& outlets,
                                 const QList<strInterface>& interfaces);

// The warning To Solution shows for those inlets; empty when there are none.
QString closedPocketWarning(const QStringList& inlets);
