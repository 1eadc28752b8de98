#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"
#include "geometry/model/georecords.h"

#include <TopoDS_Shape.hxx>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One entry of the Geometry stage's undo and redo stacks: what one change of the model touched,
// before and after. The Geometry stage fills and replays it; the history archive stores every
// field under a key equal to the field's name. Maps are keyed by entity name, or by face key for
// the name maps.
struct GeometryHistoryStep {
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;
    using Surface = vrix::geometry::Surface;
    using Solid = vrix::geometry::Solid;

    QString operation;
    QString description;
    bool renamed = false;
    bool faceNamesEdit = false;
    QString renamedFrom;
    QString renamedTo;
    QString name;
    TopoDS_Shape shape;
    bool nativeSolid = false;
    bool solidHadBefore = false;
    Solid solid;
    Solid beforeSolid;
    QMap<QString, Solid> nativeInputs;
    QMap<QString, Solid> nativeResults;
    QMap<QString, Surface> nativeSurfaceInputs;
    bool nativeSurface = false;
    bool surfaceHadBefore = false;
    Surface surface;
    Surface beforeSurface;
    QStringList autoSurfaceEdges;
    bool sketchSurfaceBatch = false;
    QMap<QString, Surface> sketchSurfacesBefore;
    QMap<QString, Surface> sketchSurfacesAfter;
    QMap<QString, QStringList> sketchSourcesBefore;
    QMap<QString, QStringList> sketchSourcesAfter;
    QMap<QString, bool> resultVisibility;
    bool nativeEdge = false;
    Edge edge;
    Edge beforeEdge;
    QMap<QString, Edge> createdEdges;
    QMap<QString, Edge> removedEdges;
    QMap<QString, Point3> editedPointsBefore;
    QMap<QString, Point3> editedPointsAfter;
    QMap<QString, Point3> createdPoints;
    QMap<QString, Surface> createdSurfaces;
    QMap<QString, Solid> createdSolids;
    QList<geoBoundarySplit> edgeGroupSplits;
    bool edgeHadBefore = false;
    bool nativePoint = false;
    bool pointHadBefore = false;
    Point3 point;
    Point3 beforePoint;
    geoBoundarySplit boundarySplit;
    geoEdgeParameters edgeParameters;
    TopoDS_Shape beforeShape;
    geoEdgeParameters beforeEdgeParameters;
    bool transformed = false;
    bool convertedFromCad = false;
    bool deleted = false;
    bool metadataOnly = false;
    bool booleanOperation = false;
    bool enclosureOperation = false;
    bool importedBodies = false;
    bool wasVisible = true;
    QMap<QString, TopoDS_Shape> removedInputs;
    QMap<QString, TopoDS_Shape> resultBodies;
    QMap<QString, bool> inputVisibility;
    QMap<QString, QString> namesBefore;
    QMap<QString, QString> namesAfter;
    QMap<QString, QString> internalNamesBefore;
    QMap<QString, QString> internalNamesAfter;
};

// The undo stack (its last entry is the top), the redo stack (its last entry is redone next)
// and the history's lock flag, as the history archive stores them.
struct GeometryHistoryStacks {
    QList<GeometryHistoryStep> undo;
    QList<GeometryHistoryStep> redo;
    bool locked = false;
};
