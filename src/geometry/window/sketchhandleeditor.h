#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/window/sketchvalue.h"

#include <QMap>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QString>

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

// The handles of one sketch point or edge chosen for editing in the geometry view: their
// positions, the hit test, the drag that reshapes the entity and the sketch geometry joined to
// it, and the three actors that draw the handles and the reshaped outline. It edits nothing:
// the view reads the edited maps and hands them on.
class SketchHandleEditor {
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;

    // What each handle moves.
    enum HandleKind : int { PointHandle = 0, Start = 1, End = 2, Centre = 3, RadiusPoint = 4, CurvePoint = 5 };

    explicit SketchHandleEditor(vtkRenderer* renderer);
    ~SketchHandleEditor();
    SketchHandleEditor(const SketchHandleEditor&) = delete;
    SketchHandleEditor& operator=(const SketchHandleEditor&) = delete;

    // Choosing the entity. A point has one handle; an edge gets its handles by kind. A closed
    // or invalid curve is refused (false, nothing changed).
    void setPoint(const QString& name, Point3 position);
    bool setEdge(const QString& name, const Edge& edge);
    void clear();

    bool hasEntity() const { return !entityName.isEmpty(); }
    const QString& name() const { return entityName; }
    bool isPoint() const { return pointMode; }
    const std::vector<int>& kinds() const { return handleKinds; }
    double curveParameter() const { return curveHandleParameter; }
    const Edge& edited() const { return editedEdge; }
    Point3 editedPosition() const { return editedPoint; }

    // The sketch edges and points on the plane that a drag may carry along; taken before
    // beginDrag.
    void setPlaneGeometry(QMap<QString, Edge> edges, QMap<QString, Point3> points);
    bool beginDrag(int index);
    bool moveActiveHandle(Point3 point);
    // Moves every connected edge end and point that lay on a handle to that handle's new place.
    // False when a connected edge cannot be reshaped so.
    bool applyHandleMoves();
    void endDrag();
    bool dragging() const { return isDragging; }
    bool dragValid() const { return isDragValid; }
    int activeHandle() const { return active; }
    // Marks a hovered handle as active (or none with -1) outside a drag.
    void setActiveHandle(int index);

    bool hasChanged() const;
    QMap<QString, Point3> editedPointMap() const;
    QMap<QString, Edge> editedEdgeMap() const;
    // Names the current drag moves: the entity and the connected edges and points.
    QSet<QString> referencedNames() const;
    const QMap<QString, Edge>& connected() const { return connectedEdges; }
    const QMap<QString, Point3>& connectedPointMap() const { return connectedPoints; }

    // Handle positions of the edited state, one per handle.
    std::vector<Point3> handlePositions() const;
    Point3 activeHandlePosition() const;
    // End points the active handle moves, from the original or the edited state.
    std::vector<Point3> affectedEndpoints(bool edited) const;

    // A typed value for the active handle: coordinates, a radius or an arc sweep, and the point
    // a radius (metres) or sweep (degrees) puts the handle at.
    vrix::geoview::HandleValueMode valueMode() const;
    Point3 pointForTypedValue(double value) const;

    // The handle within 10 pixels of a widget position, nearest first; -1 when none.
    int handleAt(QPointF position, QSize widgetSize) const;

    // Whether the handles may be drawn, towards which side they are lifted, at which pixel
    // ratio; then redraws.
    void setView(bool shown, Point3 normal, double pixelRatio);
    bool isShown() const { return shown; }
    void refreshActors();

    vtkActor* handleFaceActor() const { return facesActor; }
    vtkActor* guideActor() const { return guide; }

private:
    Point3 handlePosition(int kind, bool original) const;
    bool editedShapeValid() const;

    vtkRenderer* renderer;
    vtkSmartPointer<vtkActor> outlinesActor;
    vtkSmartPointer<vtkActor> facesActor;
    vtkSmartPointer<vtkActor> guide;
    vtkSmartPointer<vtkPolyData> handleData;
    vtkSmartPointer<vtkPolyData> guideData;

    QMap<QString, Edge> planeEdges;
    QMap<QString, Edge> connectedEdges;
    QMap<QString, Edge> movedEdges;
    QMap<QString, Point3> planePoints;
    QMap<QString, Point3> connectedPoints;
    QMap<QString, Point3> movedPoints;
    std::vector<int> handleKinds;
    QString entityName;
    Edge originalEdge;
    Edge editedEdge;
    Point3 originalPoint;
    Point3 editedPoint;
    Point3 dragPoint;
    Point3 viewNormal{0.0, 0.0, 1.0};
    bool shown = false;
    bool pointMode = false;
    bool isDragging = false;
    bool isDragValid = true;
    int active = -1;
    double pixelRatio = 1.0;
    double curveHandleParameter = 0.5;
};
