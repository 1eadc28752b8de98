#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <TopAbs_ShapeEnum.hxx>

class QObject;
class TopoDS_Shape;
struct mshZone;

// Free functions that the stage controllers of the main window share. None holds state or
// reports an error: a missing folder or file gives an empty list, false or a default value.

// Index of a stage tab by its name, trimmed and compared without regard to case: "geometry" 0,
// "mesh" 1, "setup" 2, "solution" 3, "result" 4; any other text 0.
int stageIndex(const QString& stage);

// Fixed notation with `decimals` decimals; a value of magnitude below 1e-6 is written as 0, so
// a tiny negative value never shows a minus sign.
QString formatFixed(double value, int decimals);
// "x y z", each with three decimals.
QString vectorText(const QVector3D& v);
// The rotation axis of a zone as vectorText writes it: the unit vector from a cylinder's centre
// to its height point, (0, 0, 1) for a box or a cylinder without height.
QString zoneAxisText(const mshZone& zone);

// "Name [Type]: (x, y, z), ..." listing the shape's vertices as the topology explorer meets
// them, scaled by `scale` and written with the decimals of `unit` ("mm" 0, "in" 1, "ft" 2,
// anything else 3).
QString describeShapeVertices(const QString& name, const TopoDS_Shape& shape, double scale,
                              const QString& unit);
// Text colour of a geometry tree entry by shape type; invalid for types without a colour.
QColor shapeTypeColor(TopAbs_ShapeEnum type);

// Copies the files and subfolders of `source` into `target`, creating it; files that already
// exist in the target are kept, not overwritten. False only when the source is missing or the
// target cannot be created.
bool copyDirectoryRecursively(const QString& source, const QString& target);

// Whether the case's chemistryProperties (Setup, then Solution) switch chemistry on.
bool chemistryEnabled(const QString& projectFolder);
// The field names offered for the latest time folder of the project's Solution case, with the
// derived fields; sorted without regard to case.
QStringList resultFieldNames(const QString& projectFolder, bool includeDerived, bool allowMach);

