#pragma once

// The mesher's input surface of one simulation region: the region's points and triangles as
// they stand, one patch per distinct boundary name, every triangle tagged with its patch and
// geometric face, and projectors back onto the exact geometry: the analytic faces of the
// region's native solid or the faces of its CAD solid. The projectors may be called from any
// thread, also through copies of the Surface: copies share one projection cache (one mutex,
// held for one lookup or store) and one iterative projector per non-elementary CAD face (one
// mutex each, held for the whole projection); locks are always taken projector first.

#include "geometry/kernel/analyticface.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/simulationregions.h"
#include "meshing/native/records.h"

#include <Geom_Surface.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vrix::meshing {

// The iterative projector of one face whose surface has no closed-form parameters.
struct CadProjector {
    std::mutex mutex;
    GeomAPI_ProjectPointOnSurf projector;
};

struct CadFace {
    TopoDS_Face face;
    Handle(Geom_Surface) surface;
    gp_Trsf location;  // surface coordinates to world
    double umin = 0.0;
    double umax = 0.0;
    double vmin = 0.0;
    double vmax = 0.0;
    bool naturalBounds = false;  // the face is its whole parameter rectangle
    std::shared_ptr<CadProjector> projector;  // null for planes, cylinders, spheres and tori

    bool containsParameters(double u, double v) const;
};

// Face index and the exact query point (metres).
struct ProjectionKey {
    int face = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator<(const ProjectionKey& o) const
    {
        return std::tie(face, x, y, z) < std::tie(o.face, o.x, o.y, o.z);
    }
};

class ProjectionCache {
public:
    static constexpr std::size_t kCapacity = 50000;

    bool lookup(const ProjectionKey& key, Point& out) const;
    // Writes the point to `out`, then stores it; a full cache is emptied first.
    void store(const ProjectionKey& key, const Point& point, Point& out);
    std::size_t size() const;

private:
    mutable std::mutex mutex;
    std::map<ProjectionKey, Point> entries;
};

// Face pair (a < b) to the CAD edges both use, in edge-number order.
using SharedCurveTable = std::map<std::pair<int, int>, std::vector<TopoDS_Edge>>;

// Whether a face is exactly the rectangle of its parameter bounds.
bool hasNaturalBounds(const TopoDS_Face& face, double umin, double umax, double vmin,
                      double vmax);

// One record per face of the shape, in explorer order. Throws what the geometry library raises
// (a face without an underlying surface among others).
std::vector<CadFace> cadFacesOf(const TopoDS_Shape& shape);
SharedCurveTable sharedCurvesOf(const std::vector<CadFace>& faces);

// The projectors installed in the Surface; false on any failure, never throwing.
bool projectToAnalyticFace(const std::vector<geometry::AnalyticFace>& faces, int face, Point p,
                           Point& out);
bool projectToCadFace(const std::vector<CadFace>& faces, ProjectionCache& cache, int face,
                      Point p, Point& out);
bool nearestPointOnFace(const CadFace& face, ProjectionCache& cache, const ProjectionKey& key,
                        Point p, Point& out);
bool projectToSharedCurve(const SharedCurveTable& table, int faceA, int faceB, Point p,
                          Point& out);

// True with the complete Surface, or false with an empty Surface and one line for the user.
// A null shape attaches no CAD faces.
bool geometrySurface(const geometry::SimulationRegion& region, const geometry::Solid& solid,
                     Surface& surface, std::string& error, const TopoDS_Shape& shape);

}  // namespace vrix::meshing
