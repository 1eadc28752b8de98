#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector3D>

// Estimates of the project's mesh that the steady convergence rule uses, from the Mesh stage's
// checkMesh log and the project file. NaN when they cannot be determined.

// The "Total volume" of Mesh/log.checkMesh.
double meshTotalVolume(const QString& projectFolder);
// The "Overall domain bounding box" of Mesh/log.checkMesh.
bool readMeshBoundingBox(const QString& projectFolder, QVector3D* minimum, QVector3D* maximum);
// Exactly three numbers separated by white space.
bool parseVector3(const QString& text, QVector3D* point);
// The length of the domain along the main inlet's direction divided by its speed. The main
// inlet is the fastest velocity inlet, else the fastest "Freestream" inlet; `freestream` tells
// whether any inlet is a freestream one.
double flowThroughTime(const QString& projectFolder, bool* freestream);

// The project file's JSON object, read after any pending background write to it; false when it
// cannot be read or is no JSON object.
bool readProjectObject(const QString& projectFolder, QJsonObject* object);
