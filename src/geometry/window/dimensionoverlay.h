#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/mesh.h"
#include "geometry/ops/distance.h"
#include "geometry/window/measurement.h"

#include <QJsonArray>
#include <QMap>
#include <QPointF>
#include <QString>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class vtkActor;
class vtkActor2D;
class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;
class vtkTextActor;

// The geometry view's dimension and measurement overlay: what it knows of every measurable
// entity (its edges with their samples, face areas and centres, volume, centroid, triangles) by
// name, the measurements placed on them and the one being built. It draws the measurements over
// the view and never changes geometry. The view registers and renames entities here as it
// shows, hides and forgets them, and hands over its frame before every render.
//
// The model (validity, anchors, placing, the project-file form) lives in dimensionoverlay.cpp
// and runs without a renderer; the pointer (dimensionoverlay_pointer.cpp) and the drawing
// (dimensionoverlay_draw.cpp) need one.
class DimensionOverlay {
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;
    using Measurement = vrix::geoview::Measurement;
    using EdgePairGeometry = vrix::geoview::EdgePairGeometry;
    using ClosestPoints = vrix::geometry::ClosestPoints;
    using MeshPtr = std::shared_ptr<const vrix::geometry::SolidMesh>;

    // Spacing at which measurable edges are sampled for picking and distances (relative).
    static constexpr double kEdgeSampling = 2e-4;

    struct MeasuredEdge {
        Edge edge;
        std::vector<Point3> samples;  // empty for an edge that carries no dimension
    };

    struct Entity {
        bool visible = true;
        // The shape actor that picks the entity; none for points, edges and construction planes.
        vtkWeakPointer<vtkActor> pickActor;
        std::vector<MeasuredEdge> edges;
        std::vector<double> faceAreas;
        std::vector<Point3> faceCentres;
        double volume = 0.0;
        Point3 centroid;
        int closedSolid = 0;
        MeshPtr mesh;
        std::map<int, MeshPtr> faceMeshes;  // triangle sets of single faces, made on demand
    };

    // An item under the pointer: an edge (kind 0, with where along it), a face (2) or a body (3).
    struct Hit {
        QString name;
        int index = 0;
        int kind = 0;
        double fraction = 0.5;
    };

    // A label of the last redraw. Only labels of placed single-edge dimensions are editable;
    // they carry the edge as it was measured and the value in metres.
    struct Label {
        QString source;
        QString caption;
        QString text;
        int edge = 0;
        int valueCode = 0;
        Edge measuredEdge;
        double value = 0.0;
        bool editable = false;
        double x = 0.0;  // display pixels
        double y = 0.0;
        int actor = -1;  // index into the text pool
    };

    explicit DimensionOverlay(vtkRenderer* renderer);
    ~DimensionOverlay();
    DimensionOverlay(const DimensionOverlay&) = delete;
    DimensionOverlay& operator=(const DimensionOverlay&) = delete;

    // A line, arc or circle, an ellipse, or an open B-spline (its ends more than 1e-7 apart).
    static bool isMeasurable(const Edge& edge);

    // Entity registration. Each change that makes the pending measurement invalid (without the
    // visibility test) drops it; the overlay is redrawn.
    // Replaces the entity's edges by the valid ones of the list, in order, sampling the
    // measurable ones. Creates the entity when missing.
    void setEdges(const QString& name, const std::vector<Edge>& edges);
    // Stores the triangles (shared, none when the mesh has none) and the closed-solid flag.
    void setSurface(const QString& name, vrix::geometry::SolidMesh mesh, bool closedSolid);
    void setBody(const QString& name, std::vector<double> faceAreas,
                 std::vector<Point3> faceCentres, double volume, Point3 centroid);
    void setPickActor(const QString& name, vtkActor* actor);
    // Only for an entity that exists; hiding an entity the pending measurement names drops it.
    void setEntityVisible(const QString& name, bool visible);
    // Placed and pending measurements follow the new name.
    void renameEntity(const QString& oldName, const QString& newName);
    void removeEntity(const QString& name);
    // Forgets every entity, every measurement and the caches.
    void clear();

    // Display unit of the labels: metres per unit and its label; redraws.
    void setUnits(double metresPerUnit, const QString& unit);
    double metresPerUnit() const { return unitFactor; }
    const QString& unitLabel() const { return unit; }

    // The view's hand-over before each render: the measuring frame (sketch plane, or the
    // camera's view plane in 3-D mode), the mode, whether measuring is on, the device-pixel
    // ratio and the widget size. A change of mode, or measuring off, drops the pending
    // measurement. Does not redraw.
    void setView(Point3 origin, Point3 u, Point3 v, bool spatial, bool enabledFlag,
                 double uiScale, int widgetWidth, int widgetHeight);

    const Entity* entity(const QString& name) const;
    const QMap<QString, Entity>& entities() const { return entityMap; }

    // Model.
    bool isMeasurementValid(const Measurement& m, bool visibleOnly) const;
    bool isInSketchPlane(const Measurement& m) const;
    // Every sample within 1e-7 of the frame plane; always true in 3-D mode.
    bool isEdgeOnPlane(const MeasuredEdge& edge) const;
    std::optional<EdgePairGeometry> edgePairGeometry(const Measurement& m) const;
    // The world point the label hangs from.
    Point3 anchorPoint(const Measurement& m);
    // The triangles of one face (index -1: the whole triangulation), cached per entity.
    MeshPtr faceMesh(const QString& name, int face);
    // Minimum distance of a shape pair, cached by its items.
    std::optional<ClosestPoints> pairDistance(const Measurement& m);
    // Places a finished measurement: dropped when invalid, else it replaces the first placed
    // one of the same items and mode, or is appended. True when placed.
    bool place(const Measurement& m);
    void resetPending();
    // Forgets the item under the pointer (not the pending measurement) and redraws.
    void clearHover();

    const std::vector<Measurement>& measurements() const { return placed; }
    const std::optional<Measurement>& pendingMeasurement() const { return pending; }
    const Hit& hoverItem() const { return hover; }

    // Project file: the valid placed measurements, and the list read back.
    QJsonArray toJson() const;
    void fromJson(const QJsonArray& array);

    // Pointer (widget positions in logical pixels).
    QString hoverAt(QPointF pos, std::optional<Point3> pointer, bool ctrl);
    bool clickAt(QPointF pos, std::optional<Point3> pointer, bool ctrl);
    std::optional<Hit> pickEdge(QPointF pos);
    std::optional<Hit> pickFaceOrBody(QPointF pos, bool bodies);
    std::optional<Point3> projectToLabelPlane(QPointF pos, Point3 origin, Point3 right,
                                              Point3 up) const;

    // Drawing.
    void redraw();
    const std::vector<Label>& labels() const { return labelRecords; }
    // The editable placed label under a widget position.
    std::optional<Label> labelAt(QPointF pos) const;

private:
    using PairKey = std::tuple<QString, int, QString, int>;

    bool widgetUsable() const;
    bool displayPoint(QPointF pos, double& x, double& y) const;
    double pixelRatio() const;
    void dropPendingIf(const QString& name, bool onlyWhenInvalid);
    bool couldComplete(const Hit& hovered) const;
    Hit pendingAsHit() const;

    void drawMeasurement(const Measurement& m, bool highlighted);
    void drawEdgeDimension(const Measurement& m, const MeasuredEdge& measured, bool highlighted);
    void addLabel(const QString& text, double x, double y, bool highlighted,
                  const Measurement* editableOf, const QString& caption, int valueCode,
                  double value);
    void updateHighlights();

    vtkWeakPointer<vtkRenderer> renderer;
    QMap<QString, Entity> entityMap;
    std::map<PairKey, std::optional<ClosestPoints>> pairCache;
    std::vector<Measurement> placed;
    std::optional<Measurement> pending;
    Hit hover;
    Point3 pointerPoint;
    bool pointerValid = false;

    Point3 frameOrigin;
    Point3 frameU{1.0, 0.0, 0.0};
    Point3 frameV{0.0, 1.0, 0.0};
    int widgetW = 0;
    int widgetH = 0;
    double scale = 1.0;
    double unitFactor = 1.0;
    QString unit = QStringLiteral("m");
    bool enabled = false;
    bool spatialMode = false;

    // Drawing state: the 2-D line layer, the two 3-D highlights and the label pool.
    vtkSmartPointer<vtkActor2D> lineLayer;
    vtkSmartPointer<vtkActor> hoverActor;
    vtkSmartPointer<vtkActor> secondShapeActor;
    std::vector<vtkSmartPointer<vtkTextActor>> textPool;
    std::size_t textsUsed = 0;
    std::vector<Label> labelRecords;
    vtkSmartPointer<vtkPolyData> lines;  // what the line layer draws during a redraw
    vtkSmartPointer<vtkCellPicker> picker;
};
