// The open boundary edges of the visible bodies, offered in the view for Edge Surface and the
// Revolve axis: a picked edge becomes a native edge (the body's own exact edge when one runs
// along it) for the Edge Surface selection.
#include "app/mainwindow.h"
#include "geometry/kernel/occtbridge.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/fill.h"
#include "geometry/stage/boundaryedges.h"
#include "geometry/stage/geometrytools.h"
#include "ui_MainWindow.h"

#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

using namespace vrix::geostage;
namespace g = vrix::geometry;

namespace {

// The exact edges of a body: those of its CAD shape, else those of the loops of its planar faces
// (a mesh body has none).
std::vector<g::Edge> bodyEdges(const geoStore& store, const QString& owner)
{
    std::vector<g::Edge> edges;
    const TopoDS_Shape shape = store.shapeMap().value(owner);
    if (!shape.IsNull()) {
        TopTools_IndexedMapOfShape map;
        TopExp::MapShapes(shape, TopAbs_EDGE, map);
        for (int i = 1; i <= map.Extent(); ++i) {
            g::Edge edge;
            if (g::edgeFromOcct(TopoDS::Edge(map(i)), edge))
                edges.push_back(std::move(edge));
        }
        return edges;
    }
    const auto solid = store.solidMap().constFind(owner);
    if (solid == store.solidMap().cend() || solid->kind == g::SolidKind::Mesh)
        return edges;
    const int faces = g::faceCount(*solid);
    for (int n = 0; n < faces; ++n) {
        g::Surface face;
        if (!g::faceSurface(*solid, n, face))
            continue;
        for (const g::BoundaryLoop& loop : face.loops)
            for (const g::BoundaryEdge& entry : loop)
                edges.push_back(entry.curve);
    }
    return edges;
}

}  // namespace

void MainWindow::prepareSurfaceBodyEdges()
{
    viewClearLoopPreview();
    edgePickWalls = g::FillWalls();
    edgePickBodies.clear();
    selectedPickEdges.clear();
    edgePickOwners.clear();
    std::vector<BoundaryPolyline> polylines;
    for (const QString& name : store->allNames()) {
        if (!store->isGeometryVisible(name))
            continue;
        const TopoDS_Shape shape = store->shapeMap().value(name);
        if (!store->solidMap().contains(name) &&
            (shape.IsNull() || shape.ShapeType() != TopAbs_SOLID))
            continue;
        g::Solid solid;
        if (!store->nativeSolid(name, solid, 0))
            continue;
        g::FillWalls walls;
        std::string message;
        if (!g::prepareFillWalls({solid}, {}, walls, message))
            continue;
        const std::uint64_t offset = edgePickWalls.mesh.vertices.size();
        edgePickWalls.mesh.vertices.insert(edgePickWalls.mesh.vertices.end(),
                                           walls.mesh.vertices.begin(), walls.mesh.vertices.end());
        for (g::VertexChain chain : walls.openings) {
            BoundaryPolyline polyline;
            for (std::uint64_t& vertex : chain) {
                if (vertex < walls.mesh.vertices.size())
                    polyline.push_back(walls.mesh.vertices[vertex]);
                vertex += offset;
            }
            edgePickWalls.openings.push_back(std::move(chain));
            edgePickOwners.append(name);
            polylines.push_back(std::move(polyline));
        }
        edgePickBodies.append(name);
    }
    viewSetLoopPreview(polylines, true);
}

void MainWindow::selectSurfaceBodyEdge(int index)
{
    const BoundaryPolyline polyline = offeredEdgePoints(edgePickWalls, index);
    if (polyline.size() < 2)
        return;
    g::Edge edge;
    if (!polylineEdge(polyline, edge))
        return;
    const QString owner = edgePickOwners.value(index);
    const bool closed = g::magnitude(g::subtract(polyline.front(), polyline.back())) <= 1e-7;
    // A circular rim or a straight edge of the body is taken exactly, not as its polyline.
    for (const g::Edge& candidate : bodyEdges(*store, owner))
        if (edgeMatchesBoundaryPolyline(candidate, closed, polyline)) {
            edge = candidate;
            break;
        }
    if (!g::isValid(edge))
        return;
    selectedPickEdges.insert(index);
    viewSetPickEdges();
    geo->setNativeESurface(ToolEdgeSurface, boundaryEdgeKey(owner, index), edge);
}
