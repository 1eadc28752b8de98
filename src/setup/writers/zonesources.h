#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector3D>

// Helpers of the rotating-zone and porous-zone writers (Setup::writeMRFProperties,
// Setup::writePorousFvOptions).

// The origin of a rotating zone: the first object of the mesh stage's zone list whose trimmed
// "name" equals the trimmed zone name (letter case ignored), at ("px1" else "x1", "py1" else
// "y1", "pz1" else "z1"), each only when it is a number. (0, 0, 0) when no zone matches.
QVector3D rotatingZoneOrigin(const QJsonArray& zones, const QString& name);

// Appends the trimmed name unless it is empty or already listed (letter case counts).
void appendUniqueTrimmedName(QStringList& names, const QString& name);
