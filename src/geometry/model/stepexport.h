#pragma once

#include <TopoDS_Shape.hxx>

#include <QMap>
#include <QString>

// Writes every solid of the shapes (in name order) into one STEP file in metres; mesh bodies,
// whose faces carry only triangles, go out as faceted solids. The file is written beside the
// target and renamed over it, so a failed export leaves the target as it was. On failure the
// message is written through errorMessage when it is given.
bool writeStepFile(const QMap<QString, TopoDS_Shape>& shapes, const QString& filePath,
                   QString* errorMessage = nullptr);

// True when some face of the solid has no geometric surface (the faces of mesh bodies).
bool hasFaceWithoutSurface(const TopoDS_Shape& solid);
