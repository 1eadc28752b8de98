#include "mesh/workflow/nativeinput.h"

#include "geometry/kernel/occtbridge.h"
#include "geometry/model/geostore.h"
#include "geometry/model/simulationregions.h"
#include "meshing/native/geometrysurface.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepTools.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Shape.hxx>

#include <QCoreApplication>
#include <QJsonDocument>

#include <exception>
#include <sstream>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Mesh", text);
}

NativeInputPreparation refused(const QString& message)
{
    NativeInputPreparation result;
    result.message = message;
    return result;
}

// The solid's own copy without its triangulation, so that the tessellation made here for the
// cell size neither reuses nor replaces the one the store's shape carries for display.
TopoDS_Shape freshCopy(const TopoDS_Shape& shape)
{
    try {
        return BRepBuilderAPI_Copy(shape, Standard_True, Standard_False).Shape();
    } catch (const Standard_Failure&) {
        return {};
    }
}

// What the input came from: every native solid of the store, then the CAD solid as tessellated
// here. The job hashes it with the triangles, so a changed body is never served the surface
// cached for the old one.
std::string sourceText(const geoStore& store, const TopoDS_Shape& cad)
{
    std::string text =
        QJsonDocument(store.solidsToJson()).toJson(QJsonDocument::Compact).toStdString();
    if (!cad.IsNull()) {
        std::ostringstream brep;
        BRepTools::Write(cad, brep, Standard_True, Standard_False,
                         TopTools_FormatVersion_VERSION_3);
        text += brep.str();
    }
    return text;
}

}  // namespace

NativeInputPreparation prepareNativeMeshInput(geoStore& store, double meshSize)
{
    namespace g = vrix::geometry;
    std::vector<g::SimulationBody> bodies;
    QMap<QString, g::SurfaceMesh> internalSurfaces;
    QString error;
    if (!store.simulationRegions(bodies, internalSurfaces, &error) || bodies.size() != 1 ||
        !internalSurfaces.isEmpty())
        return refused(error.isEmpty() ? tr("Native meshing requires one volume without internal "
                                            "interface surfaces.")
                                       : error);
    g::SimulationBody& body = bodies.front();
    const double tolerance = 0.0025 * meshSize;

    TopoDS_Shape cad;
    const TopoDS_Shape stored = store.shapeMap().value(QString::fromStdString(body.name));
    if (!stored.IsNull() && stored.ShapeType() == TopAbs_SOLID) {
        cad = freshCopy(stored);
        g::Solid tessellated;
        if (cad.IsNull() || !g::meshFromOcctShape(cad, tessellated, tolerance, 0.35) ||
            std::size_t(g::faceCount(tessellated)) != body.faceNames.size())
            return refused(tr("The legacy CAD surface could not be prepared while preserving its "
                              "face assignments."));
        body.solid = std::move(tessellated);
    }

    const g::PreparedSimulation prepared = g::prepareSimulationRegions(bodies);
    if (!prepared.ok || prepared.regions.empty())
        return refused(QString::fromStdString(prepared.message));

    // The prepared region keeps its names and neighbours; its triangles are made again at the
    // tolerance the cell size asks for.
    g::SimulationRegion region = prepared.regions.front();
    try {
        g::SolidTessellation fine = g::checkSimulationBody(body.solid, tolerance);
        region.surface = std::move(fine.surface);
        region.triangleFaces = std::move(fine.triangleFaces);
    } catch (const std::exception& e) {
        return refused(QString::fromLocal8Bit(e.what()));
    }

    NativeInputPreparation result;
    std::string message;
    if (!vrix::meshing::geometrySurface(region, body.solid, result.surface, message, cad))
        return refused(QString::fromStdString(message));
    result.surface.text = sourceText(store, cad);
    result.ok = true;
    return result;
}
