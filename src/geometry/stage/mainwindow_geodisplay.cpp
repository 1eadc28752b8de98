// What the geometry view draws of one stored entity: a point, an edge polyline, or triangles
// whose cells carry their face index, with the entity's measurable data for the dimension
// overlay and its visibility. Every call rebuilds the entity from the store.
#include "app/mainwindow.h"
#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrydisplay.h"
#include "geometry/window/geowindow.h"
#include "geometry/window/shapepolydata.h"

#include <TopoDS.hxx>

#include <vtkPolyData.h>

#include <utility>

using namespace vrix::geostage;

void MainWindow::displayGeometryShape(const QString& name, const TopoDS_Shape& shape)
{
    if (!geoView || !store)
        return;
    const auto applyVisibility = [&] {
        geoView->setGeometryVisibility(name, store->isGeometryVisible(name));
    };

    if (const auto point = store->pointMap().constFind(name); point != store->pointMap().cend()) {
        geo->syncPoint(name, *point);
        geoView->setPoint(name, point->x, point->y, point->z);
        applyVisibility();
        return;
    }
    if (const auto edge = store->edgeMap().constFind(name); edge != store->edgeMap().cend()) {
        const std::vector<vrix::geometry::Point3> samples = edge->sample(kEdgeDisplaySpacing);
        geoView->showEdgePolyline(name, QList<vrix::geometry::Point3>(samples.begin(),
                                                                      samples.end()));
        geoView->setNativeEdge(name, *edge);
        geoView->setDimensionEdges(name, {*edge});
        applyVisibility();
        return;
    }
    if (const auto found = store->surfaceMap().constFind(name);
        found != store->surfaceMap().cend()) {
        const vrix::geometry::Surface& surface = *found;
        const vrix::geometry::SolidMesh mesh =
            surfaceDisplayMesh(surface, kSurfaceDisplayDeflection);
        if (mesh.triangles.empty())
            return;
        geoView->showShape(name, displayPolyData(mesh), false, surface.construction);
        // A construction plane is no face of the model: nothing of it is measured.
        std::vector<vrix::geometry::Edge> edges;
        std::vector<double> areas;
        std::vector<vrix::geometry::Point3> centres;
        vrix::geometry::SolidMesh measured;
        if (!surface.construction) {
            for (const vrix::geometry::BoundaryLoop& loop : surface.loops)
                for (const vrix::geometry::BoundaryEdge& entry : loop)
                    edges.push_back(entry.curve);
            areas.push_back(vrix::geometry::area(surface));
            centres.push_back(vrix::geometry::surfaceCentroid(surface));
            measured = surfaceDisplayMesh(surface, kSurfaceMeasureDeflection);
        }
        geoView->setDimensionEdges(name, edges);
        geoView->setDimensionBody(name, areas, centres, 0.0, {0.0, 0.0, 0.0});
        geoView->setDimensionSurface(name, std::move(measured), false);
        applyVisibility();
        return;
    }
    if (const auto solid = store->solidMap().constFind(name); solid != store->solidMap().cend()) {
        const vtkSmartPointer<vtkPolyData> triangles =
            solidDisplayAhead && solidDisplayAhead->name == name
                ? std::exchange(solidDisplayAhead, nullptr)->polyData
                : solidDisplayPolyData(*solid);
        if (!triangles)
            return;
        // The tree registers the body's measurable data with its edge items; the overlay
        // draws the edges those items list.
        const std::shared_ptr<const vrix::geometry::EdgePolylines> edges = store->solidEdges(name);
        geoView->showShape(name, triangles, true, false,
                           edges ? vrix::geoview::polylineSidesPolyData(*edges) : nullptr);
        applyVisibility();
        return;
    }

    if (shape.IsNull())
        return;
    const TopAbs_ShapeEnum type = shape.ShapeType();
    if (type == TopAbs_VERTEX || type == TopAbs_EDGE) {
        // The store keeps these natively and reports them back as such.
        store->loadShape(name, shape);
        return;
    }
    if (type != TopAbs_FACE && type != TopAbs_SOLID)
        return;
    if (type == TopAbs_FACE) {
        vrix::geometry::Surface surface;
        if (vrix::geometry::surfaceFromOcctFace(TopoDS::Face(shape), surface)) {
            store->loadSurface(name, surface);
            return;
        }
    }
    geo->syncStoredShape(name, shape);
    vrix::geometry::SolidMesh mesh;
    if (!cadDisplayMesh(shape, mesh))
        return;
    geoView->showShape(name, displayPolyData(mesh), type == TopAbs_SOLID, false);
    applyVisibility();
}
