#pragma once

#include "geometry/model/historystep.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// What the Geometry stage's undo history needs without a window: the texts of steps, the one
// step that a sketch rectangle or polygon becomes, the rows of the history dialog and the record
// of the bodies an operation changed on the side.
namespace vrix::geostage {

// The names a step touched: its entity, then the keys of its created, removed, edited, input and
// result maps; without repeats, sorted case-sensitively.
QStringList historyStepEntityNames(const GeometryHistoryStep& step);

// The description a step is recorded with: its own when it has one, else the label followed by
// "\nEntities: " and the names, or the label alone when it touched no named entity.
QString historyStepDescription(const GeometryHistoryStep& step, const QString& label);

// The label of a creation step for a tool (the tool numbers of geometrytools.h): the Surface and
// Polygon buttons draw a rectangle and a polygon in sketch mode, and Edge Surface draws an
// ellipse only there.
QString creationStepLabel(int tool, bool sketch);

// The one step that the per-edge creation steps of a rectangle or polygon become: each step's
// edge under its entity name, and each boundary split that holds anything, in order.
GeometryHistoryStep mergedCreationStep(const QList<GeometryHistoryStep>& steps);

// Whether a boundary split records any body before or after it.
bool splitHoldsBodies(const geoBoundarySplit& split);

// The rows of the history dialog, (operation, description): the starting geometry, the undo
// steps oldest first, then the redo steps in the order they were made.
QList<QPair<QString, QString>> historyDialogRows(const QList<GeometryHistoryStep>& undo,
                                                 const QList<GeometryHistoryStep>& redo);

// Records in `split` the bodies an operation changed besides its own entity: every solid before
// (native solids by name, then CAD solids) that still exists after and is not the same body.
// Native bodies go to the native maps, CAD bodies to the shape maps.
void recordChangedBodies(const QMap<QString, TopoDS_Shape>& shapesBefore,
                         const QMap<QString, vrix::geometry::Solid>& solidsBefore,
                         const QMap<QString, TopoDS_Shape>& shapesAfter,
                         const QMap<QString, vrix::geometry::Solid>& solidsAfter,
                         geoBoundarySplit& split);

}  // namespace vrix::geostage
