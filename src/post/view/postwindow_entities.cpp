// The post entities drawn in the view (points, lines, planes, the temporary probe point) and
// the highlight of the one selected in the Result tree.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "post/view/plotsurfaces.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkLine.h>
#include <vtkOutlineFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolygon.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkVertexGlyphFilter.h>

#include <algorithm>
#include <limits>

namespace {

// Builds VTK actors for points, lines, planes and one temporary probe point, and switches their
// looks when a selection changes. Geometry becomes poly data, is wrapped in an actor by the
// helpers here, added to the renderer and kept in a map by entity id, which later finds the actor
// to highlight. Highlighting first puts every entity back to its plain look and drops the patch
// outline, then marks the new selection. The patch outline is the one highlight with an actor of
// its own; the others restyle the entity's actor.
vtkSmartPointer<vtkActor> actorOf(vtkPolyData* data)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(data);
    // Without this the mapper would colour by any active scalars in the data and ignore the
    // property colour that the look functions set.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

vtkSmartPointer<vtkActor> vertexActor(double x, double y, double z)
{
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(x, y, z);
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(points);
    // Bare points have no cells and would draw nothing; the filter adds a vertex cell for each
    // point.
    vtkNew<vtkVertexGlyphFilter> vertices;
    vertices->SetInputData(cloud);
    vertices->Update();
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->ShallowCopy(vertices->GetOutput());
    return actorOf(data);
}

// Sets every property it uses in both states, so a call with false fully undoes a highlight. Red
// stays at 1.0 either way: plain is red, highlighted is white and larger.
void lookOfPoint(vtkActor* actor, bool highlighted)
{
    vtkProperty* look = actor->GetProperty();
    look->SetColor(highlighted ? 1.0 : 1.0, highlighted ? 1.0 : 0.0, highlighted ? 1.0 : 0.0);
    look->SetPointSize(highlighted ? 10.0f : 6.0f);
    look->SetOpacity(1.0);
}

void lookOfLine(vtkActor* actor, bool highlighted)
{
    vtkProperty* look = actor->GetProperty();
    look->SetColor(highlighted ? 1.0 : 0.0, 1.0, highlighted ? 1.0 : 0.0);
    look->SetLineWidth(highlighted ? 4.5f : 2.5f);
    look->SetOpacity(1.0);
}

void lookOfPlane(vtkActor* actor, bool highlighted)
{
    vtkProperty* look = actor->GetProperty();
    const double rim = highlighted ? 1.0 : 0.8;
    look->SetColor(highlighted ? 1.0 : 0.0, highlighted ? 1.0 : 0.0, 1.0);
    look->SetOpacity(highlighted ? 0.45 : 0.25);
    // The line width below applies to these edges, which keep the rim readable while the face is
    // translucent.
    look->EdgeVisibilityOn();
    look->SetEdgeColor(rim, rim, rim);
    look->SetLineWidth(highlighted ? 2.0f : 1.0f);
}

}  // namespace

// Returns a rectangle in the plane, centred over the projection of the bounding box and 10%
// larger. For box 0..2 on each axis, origin (0,0,0) and unit normal (0,0,1): u is (0,1,0), v is
// (-1,0,0), du runs 0..2, dv runs -2..0, the centre m is (1,1,0), and x and y span -0.1 to 2.1.
std::array<QVector3D, 4> planeQuad(const QVector3D& origin, const QVector3D& normal,
                                   const double bounds[6])
{
    const QVector3D n = unitPlaneNormal(normal);
    // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
    // towards zero. X serves until the normal leans on it by more than 0.9, then Y takes over.
    const QVector3D axis =
        std::abs(n.x()) > 0.9f ? QVector3D(0.0f, 1.0f, 0.0f) : QVector3D(1.0f, 0.0f, 0.0f);
    QVector3D u = QVector3D::crossProduct(n, axis);
    if (u.lengthSquared() < 1e-12f)
        u = QVector3D(n.y(), -n.x(), 0.0f);
    u.normalize();
    const QVector3D v = QVector3D::crossProduct(n, u).normalized();
    // The ranges start inverted so that the first corner sets both ends.
    float duMin = std::numeric_limits<float>::max(), duMax = -duMin;
    float dvMin = duMin, dvMax = -duMin;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the counter picks the low or high bound of one axis: corner 5 (binary 101)
        // gives x max, y min, z max.
        const QVector3D c(float(bounds[(corner & 1) ? 1 : 0]), float(bounds[(corner & 2) ? 3 : 2]),
                          float(bounds[(corner & 4) ? 5 : 4]));
        const float du = QVector3D::dotProduct(c - origin, u);
        const float dv = QVector3D::dotProduct(c - origin, v);
        duMin = std::min(duMin, du);
        duMax = std::max(duMax, du);
        dvMin = std::min(dvMin, dv);
        dvMax = std::max(dvMax, dv);
    }
    const QVector3D m = origin + ((duMax + duMin) / 2.0f) * u + ((dvMax + dvMin) / 2.0f) * v;
    const float hu = (duMax - duMin) / 2.0f * 1.1f;
    const float hv = (dvMax - dvMin) / 2.0f * 1.1f;
    // The corners go round the rim in order; drawPlane joins them as 0-1-2-3, and another order
    // could make the polygon cross itself.
    return {m + hu * u + hv * v, m - hu * u + hv * v, m - hu * u - hv * v, m + hu * u - hv * v};
}

// An id that already has an actor is left as it is, so a repeated call neither duplicates nor
// moves the point.
void postWindow::drawPoint(const postPoint& pntIn)
{
    if (!renderer || !renderWidget || pntIn.id <= 0 || pointActors.contains(pntIn.id))
        return;
    vtkSmartPointer<vtkActor> actor = vertexActor(pntIn.x, pntIn.y, pntIn.z);
    lookOfPoint(actor, false);
    renderer->AddActor(actor);
    pointActors.insert(pntIn.id, actor);
    render();
}

void postWindow::drawLine(const postLine& ln)
{
    if (!renderer || !renderWidget || ln.id <= 0 || lineActors.contains(ln.id))
        return;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(ln.x1, ln.y1, ln.z1);
    points->InsertNextPoint(ln.x2, ln.y2, ln.z2);
    vtkNew<vtkLine> segment;
    segment->GetPointIds()->SetId(0, 0);
    segment->GetPointIds()->SetId(1, 1);
    vtkNew<vtkCellArray> cells;
    cells->InsertNextCell(segment);
    vtkNew<vtkPolyData> data;
    data->SetPoints(points);
    data->SetLines(cells);
    vtkSmartPointer<vtkActor> actor = actorOf(data);
    lookOfLine(actor, false);
    renderer->AddActor(actor);
    lineActors.insert(ln.id, actor);
    render();
}

// Needs the volume grid, whose bounds size the quad. Unlike points and lines, a known id is
// accepted and gets new geometry.
void postWindow::drawPlane(const postPlane& pl)
{
    if (!renderer || !renderWidget || !volumeGrid || pl.id <= 0)
        return;
    const std::array<QVector3D, 4> quad = planeQuad(
        QVector3D(pl.ox, pl.oy, pl.oz), QVector3D(pl.nx, pl.ny, pl.nz), volumeGrid->GetBounds());
    vtkNew<vtkPoints> points;
    vtkNew<vtkPolygon> polygon;
    polygon->GetPointIds()->SetNumberOfIds(4);
    for (int i = 0; i < 4; ++i) {
        points->InsertNextPoint(quad[i].x(), quad[i].y(), quad[i].z());
        polygon->GetPointIds()->SetId(i, i);
    }
    vtkNew<vtkCellArray> cells;
    cells->InsertNextCell(polygon);
    vtkNew<vtkPolyData> data;
    data->SetPoints(points);
    data->SetPolys(cells);
    if (vtkActor* existing = planeActors.value(pl.id)) {
        // A moved plane keeps its actor and its look (a highlight included).
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(data);
        mapper->ScalarVisibilityOff();
        existing->SetMapper(mapper);
    } else {
        vtkSmartPointer<vtkActor> actor = actorOf(data);
        lookOfPlane(actor, false);
        renderer->AddActor(actor);
        planeActors.insert(pl.id, actor);
    }
    // The new quad may reach beyond the old clipping range, as it extends past the box, and would
    // be cut off.
    renderer->ResetCameraClippingRange();
    render();
}

void postWindow::drawTempPoint(const QVector3D& p)
{
    if (!renderer || !renderWidget)
        return;
    // Only one probe point is kept, so the previous actor leaves the renderer before its pointer
    // is overwritten.
    if (tempPointActor)
        renderer->RemoveActor(tempPointActor);
    tempPointActor = vertexActor(p.x(), p.y(), p.z());
    tempPointActor->GetProperty()->SetColor(1.0, 0.0, 0.0);
    tempPointActor->GetProperty()->SetPointSize(6.0f);
    renderer->AddActor(tempPointActor);
    render();
}

void postWindow::removeTPoint()
{
    if (!tempPointActor)
        return;
    if (renderer)
        renderer->RemoveActor(tempPointActor);
    tempPointActor = nullptr;
    render();
}

// Does not render; the callers do so once, after any new highlight is in place.
void postWindow::restoreEntityLooks()
{
    for (const auto& actor : std::as_const(pointActors))
        lookOfPoint(actor, false);
    for (const auto& actor : std::as_const(lineActors))
        lookOfLine(actor, false);
    for (const auto& actor : std::as_const(planeActors))
        lookOfPlane(actor, false);
    if (highlightActor && renderer)
        renderer->RemoveActor(highlightActor);
    highlightActor = nullptr;
}

void postWindow::highlightSelection(int id, const QString& kind, const QString& label)
{
    if (!renderer || !renderWidget)
        return;
    restoreEntityLooks();
    const QString k = kind.trimmed();
    if (k == QLatin1String("point")) {
        // An id without an actor yields null, so nothing is highlighted and the earlier highlight
        // stays cleared.
        if (vtkActor* actor = pointActors.value(id))
            lookOfPoint(actor, true);
    } else if (k == QLatin1String("line")) {
        if (vtkActor* actor = lineActors.value(id))
            lookOfLine(actor, true);
    } else if (k == QLatin1String("plane") || k == QLatin1String("contour")
               || k == QLatin1String("vector")) {
        // Contours and vectors are marked through their plane, so the id is looked up among the
        // planes.
        if (vtkActor* actor = planeActors.value(id))
            lookOfPlane(actor, true);
    } else if (k == QLatin1String("patch") || k == QLatin1String("patchContour")
               || k == QLatin1String("patchVector")) {
        highlightPatch(label);
    }
    render();
}

// Expects restoreEntityLooks to have run: highlightActor is overwritten below, and an older
// outline still in the renderer could no longer be removed through it.
void postWindow::highlightPatch(const QString& name)
{
    vtkSmartPointer<vtkPolyData> surface = patchSurface(name);
    if (!surface || surface->GetNumberOfPoints() == 0)
        return;
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOn();
    // Edges are kept where neighbouring faces turn by more than 45 degrees: a cube's 90-degree
    // edges show, the 10-degree steps of a 36-sided cylinder do not.
    edges->SetFeatureAngle(45.0);
    edges->NonManifoldEdgesOn();
    edges->ManifoldEdgesOff();
    edges->Update();
    auto outline = vtkSmartPointer<vtkPolyData>::New();
    outline->ShallowCopy(edges->GetOutput());
    // A smooth closed surface, such as a finely meshed sphere, has no such edges, so its bounding
    // box is drawn instead.
    if (outline->GetNumberOfCells() == 0) {
        vtkNew<vtkOutlineFilter> box;
        box->SetInputData(surface);
        box->Update();
        outline->ShallowCopy(box->GetOutput());
    }
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(outline);
    mapper->ScalarVisibilityOff();
    // The outline lies on the patch surface; it is pulled in front of it.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // The mode set above is static and shared by all mappers, while these offsets belong to this
    // mapper alone.
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-3, -3);
    highlightActor = vtkSmartPointer<vtkActor>::New();
    highlightActor->SetMapper(mapper);
    vtkProperty* look = highlightActor->GetProperty();
    look->SetColor(1.0, 1.0, 1.0);
    look->SetOpacity(1.0);
    look->SetLineWidth(2.0f);
    // Unlit, the outline stays pure white from every viewing angle.
    look->LightingOff();
    renderer->AddActor(highlightActor);
}

void postWindow::clearSelectionHighlight()
{
    restoreEntityLooks();
    render();
}
