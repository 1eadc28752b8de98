#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/mesh.h"

#include <QMap>
#include <QString>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <memory>
#include <vector>

class vtkActor;
class vtkRenderer;

// The geometry view's dimension and measurement overlay: what it knows of every measurable
// entity (its edges with their samples, face areas and centres, volume, centroid, triangles) by
// name. The view registers and renames entities here as it shows, hides and forgets them.
class DimensionOverlay {
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;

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
        std::shared_ptr<const vrix::geometry::SolidMesh> mesh;
    };

    explicit DimensionOverlay(vtkRenderer* renderer);

    // A line, arc or circle, an ellipse, or an open B-spline (its ends more than 1e-7 apart).
    static bool isMeasurable(const Edge& edge);

    // Replaces the entity's edges by the valid ones of the list, in order, sampling the
    // measurable ones. Creates the entity when missing.
    void setEdges(const QString& name, const std::vector<Edge>& edges);
    // Stores the triangles (shared, none when the mesh has none) and the closed-solid flag.
    void setSurface(const QString& name, vrix::geometry::SolidMesh mesh, bool closedSolid);
    void setBody(const QString& name, std::vector<double> faceAreas,
                 std::vector<Point3> faceCentres, double volume, Point3 centroid);
    void setPickActor(const QString& name, vtkActor* actor);
    // Only for an entity that exists.
    void setEntityVisible(const QString& name, bool visible);
    void renameEntity(const QString& oldName, const QString& newName);
    void removeEntity(const QString& name);
    // Forgets every entity.
    void clear();

    // Display unit of the labels: metres per unit and its label.
    void setUnits(double metresPerUnit, const QString& unit);
    double metresPerUnit() const { return unitFactor; }
    const QString& unitLabel() const { return unit; }

    const Entity* entity(const QString& name) const;
    const QMap<QString, Entity>& entities() const { return entityMap; }

private:
    vtkWeakPointer<vtkRenderer> renderer;
    QMap<QString, Entity> entityMap;
    double unitFactor = 1.0;
    QString unit = QStringLiteral("m");
};
