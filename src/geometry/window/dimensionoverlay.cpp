#include "geometry/window/dimensionoverlay.h"

#include <vtkActor.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

using vrix::geometry::EdgeKind;

DimensionOverlay::DimensionOverlay(vtkRenderer* renderer) : renderer(renderer) {}

bool DimensionOverlay::isMeasurable(const Edge& edge)
{
    if (edge.kind == EdgeKind::Line || edge.kind == EdgeKind::Arc ||
        edge.kind == EdgeKind::Circle)
        return true;
    if (edge.kind != EdgeKind::BSpline)
        return false;
    const Point3 start = edge.valueAt(0.0);
    const Point3 end = edge.valueAt(1.0);
    if (vrix::geometry::magnitude(vrix::geometry::subtract(end, start)) > 1e-7)
        return true;
    // Ellipses are the kernel's only closed rational quadratic curves.
    const bool rational =
        std::any_of(edge.weights.begin(), edge.weights.end(),
                    [&](double w) { return std::abs(w - edge.weights.front()) > 1e-12; });
    return edge.degree == 2 && rational;
}

void DimensionOverlay::setEdges(const QString& name, const std::vector<Edge>& edges)
{
    Entity& entry = entityMap[name];
    entry.edges.clear();
    for (const Edge& edge : edges) {
        if (!vrix::geometry::isValid(edge))
            continue;
        MeasuredEdge measured{edge, {}};
        if (isMeasurable(edge))
            measured.samples = edge.sample(kEdgeSampling);
        entry.edges.push_back(std::move(measured));
    }
}

void DimensionOverlay::setSurface(const QString& name, vrix::geometry::SolidMesh mesh,
                                  bool closedSolid)
{
    Entity& entry = entityMap[name];
    entry.closedSolid = closedSolid ? 1 : 0;
    if (mesh.triangles.empty())
        entry.mesh.reset();
    else
        entry.mesh = std::make_shared<const vrix::geometry::SolidMesh>(std::move(mesh));
}

void DimensionOverlay::setBody(const QString& name, std::vector<double> faceAreas,
                               std::vector<Point3> faceCentres, double volume, Point3 centroid)
{
    Entity& entry = entityMap[name];
    entry.faceAreas = std::move(faceAreas);
    entry.faceCentres = std::move(faceCentres);
    entry.volume = volume;
    entry.centroid = centroid;
}

void DimensionOverlay::setPickActor(const QString& name, vtkActor* actor)
{
    entityMap[name].pickActor = actor;
}

void DimensionOverlay::setEntityVisible(const QString& name, bool visible)
{
    auto it = entityMap.find(name);
    if (it != entityMap.end())
        it->visible = visible;
}

void DimensionOverlay::renameEntity(const QString& oldName, const QString& newName)
{
    auto it = entityMap.find(oldName);
    if (it == entityMap.end() || oldName == newName || newName.isEmpty())
        return;
    Entity moved = *it;
    entityMap.erase(it);
    entityMap.insert(newName, moved);
}

void DimensionOverlay::removeEntity(const QString& name)
{
    entityMap.remove(name);
}

void DimensionOverlay::clear()
{
    entityMap.clear();
}

void DimensionOverlay::setUnits(double metresPerUnit, const QString& label)
{
    unitFactor = metresPerUnit;
    unit = label;
}

const DimensionOverlay::Entity* DimensionOverlay::entity(const QString& name) const
{
    auto it = entityMap.constFind(name);
    return it == entityMap.constEnd() ? nullptr : &*it;
}
