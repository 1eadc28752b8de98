/*
 * Builds the mesher's surface from a region's triangles and attaches functions that pull points
 * back onto exact geometry. geometrySurface checks the region, numbers the patches, and then picks
 * one source of exact faces: the analytic faces of the native solid, or else the faces of the CAD
 * shape, used when their number equals the region's face count. For CAD faces, cadFacesOf prepares
 * one record per face, and sharedCurvesOf derives the edge table from those records. A CAD query
 * then goes through the cache, a projection in surface parameters, a test against the trimmed
 * face, and finally a general nearest-point search if that test fails. Face numbers index the same
 * list everywhere, so the order of the records must not change once the projectors exist.
 */
#include "meshing/native/geometrysurface.h"

#include "geometry/kernel/edge.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>

namespace vrix::meshing {

namespace {

constexpr double kParameterTolerance = 1e-9;
// Handed to the face classifier, which reports points this close to the boundary as on it;
// containsParameters accepts those as part of the face.
constexpr double kClassifierTolerance = 1e-7;

// These are the types that projectToCadFace solves in closed form, so the list must match the
// cases of its switch. A type accepted here without a case there would get no iterative projector
// and would fall through to the nearest-point search.
bool elementary(GeomAbs_SurfaceType type)
{
    return type == GeomAbs_Plane || type == GeomAbs_Cylinder || type == GeomAbs_Sphere ||
           type == GeomAbs_Torus;
}

Point toPoint(const gp_Pnt& p)
{
    return {p.X(), p.Y(), p.Z()};
}

// The parameter intervals that edges cover along one side of the box, merged, must reach from
// one end to the other.
bool sideCovered(std::vector<std::pair<double, double>> intervals, double start, double end)
{
    std::sort(intervals.begin(), intervals.end());
    double reach = start;
    for (const auto& [a, b] : intervals) {
        if (a > reach + kParameterTolerance)
            return false;
        reach = std::max(reach, b);
    }
    return reach >= end - kParameterTolerance;
}

// Moves a periodic parameter to the period nearest the middle of its bounds.
double wrap(double value, bool periodic, double period, double lower, double upper)
{
    if (!periodic)
        return value;
    // With bounds 6 to 7, a period of 2 pi and a value of 0.3, (6.5 - 0.3) / 6.283 rounds to 1,
    // giving 6.583, which lies within the bounds. The division needs a nonzero period, so the
    // non-periodic case must return before it.
    return value + std::round(((lower + upper) * 0.5 - value) / period) * period;
}

}  // namespace

bool CadFace::containsParameters(double u, double v) const
{
    // A face that fills its parameter rectangle needs just a comparison with the bounds; other
    // faces pay for a classifier run against their trimming wires.
    if (naturalBounds)
        return umin - kParameterTolerance <= u && u <= umax + kParameterTolerance &&
               vmin - kParameterTolerance <= v && v <= vmax + kParameterTolerance;
    BRepClass_FaceClassifier classifier(face, gp_Pnt2d(u, v), kClassifierTolerance);
    const TopAbs_State state = classifier.State();
    return state == TopAbs_IN || state == TopAbs_ON;
}

// Leaves the output untouched on a miss, so the caller can go on to compute the point.
bool ProjectionCache::lookup(const ProjectionKey& key, Point& out) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = entries.find(key);
    if (it == entries.end())
        return false;
    out = it->second;
    return true;
}

// The key holds a face index and not the face itself, so one cache must serve a single list of
// faces. The output is written before the lock is taken, which keeps the locked section to the map
// alone.
void ProjectionCache::store(const ProjectionKey& key, const Point& point, Point& out)
{
    out = point;
    std::lock_guard<std::mutex> lock(mutex);
    if (entries.size() >= kCapacity)
        entries.clear();
    entries[key] = point;
}

std::size_t ProjectionCache::size() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

// Passes when a single wire of straight parameter lines runs along the four sides of the rectangle
// and covers each side fully. A false answer costs speed and not correctness, since
// containsParameters then asks the classifier; a wrong true would accept points in trimmed-away
// areas.
bool hasNaturalBounds(const TopoDS_Face& face, double umin, double umax, double vmin, double vmax)
{
    int wires = 0;
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next())
        ++wires;
    // A second wire means a hole or a further outline, and no wire leaves nothing to compare with
    // the rectangle.
    if (wires != 1)
        return false;
    // Sides u = umin, u = umax, v = vmin, v = vmax, each with the intervals covered along it.
    std::vector<std::pair<double, double>> sides[4];
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        double first = 0.0;
        double last = 0.0;
        // On a closed surface such as a full cylinder, the seam edge occurs twice with opposite
        // orientations, and the library returns a different parameter curve for each. The seam
        // therefore covers both the u = umin and the u = umax side.
        Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
        if (curve.IsNull())
            return false;
        Handle(Geom2d_Curve) basis = curve;
        // Trimming can be nested, so it is peeled off until the underlying curve shows whether it
        // is a line. The end points below still come from the untouched curve, to which first and
        // last belong.
        while (basis->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)))
            basis = Handle(Geom2d_TrimmedCurve)::DownCast(basis)->BasisCurve();
        if (!basis->IsKind(STANDARD_TYPE(Geom2d_Line)))
            return false;
        const gp_Pnt2d a = curve->Value(first);
        const gp_Pnt2d b = curve->Value(last);
        const double values[4] = {umin, umax, vmin, vmax};
        int side = -1;
        for (int s = 0; s < 4 && side < 0; ++s) {
            const double ca = s < 2 ? a.X() : a.Y();
            const double cb = s < 2 ? b.X() : b.Y();
            // Both ends must lie on the same side; since the curve is a line, everything between
            // them does too. A diagonal from (umin, vmin) to (umax, vmax) matches no side and
            // rejects the face.
            if (std::fabs(ca - values[s]) <= kParameterTolerance &&
                std::fabs(cb - values[s]) <= kParameterTolerance)
                side = s;
        }
        if (side < 0)
            return false;
        const double ta = side < 2 ? a.Y() : a.X();
        const double tb = side < 2 ? b.Y() : b.X();
        sides[side].emplace_back(std::min(ta, tb), std::max(ta, tb));
    }
    for (int s = 0; s < 4; ++s) {
        const bool alongV = s < 2;
        if (!sideCovered(sides[s], alongV ? vmin : umin, alongV ? vmax : umax))
            return false;
    }
    // The outline alone does not tell on which side of it the face lies, so the middle of the
    // rectangle must also classify as inside.
    BRepClass_FaceClassifier classifier(face, gp_Pnt2d((umin + umax) * 0.5, (vmin + vmax) * 0.5),
                                        kClassifierTolerance);
    return classifier.State() == TopAbs_IN;
}

std::vector<CadFace> cadFacesOf(const TopoDS_Shape& shape)
{
    std::vector<CadFace> faces;
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
        CadFace f;
        f.face = TopoDS::Face(e.Current());
        TopLoc_Location location;
        // The surface comes back in its own coordinates with the location given separately, which
        // is why queries are moved by the inverse location and results by the location itself.
        f.surface = BRep_Tool::Surface(f.face, location);
        f.location = location.Transformation();
        BRepTools::UVBounds(f.face, f.umin, f.umax, f.vmin, f.vmax);
        f.naturalBounds = hasNaturalBounds(f.face, f.umin, f.umax, f.vmin, f.vmax);
        // The adaptor raises the library's null-object error for a face without a surface.
        const GeomAdaptor_Surface adaptor(f.surface);
        if (!elementary(adaptor.GetType())) {
            // The projector holds a mutex, which cannot be copied, and keeps its results between
            // calls. Holding it by shared pointer keeps CadFace copyable, and the copies lock the
            // same mutex.
            f.projector = std::make_shared<CadProjector>();
            f.projector->projector.Init(f.surface, f.umin, f.umax, f.vmin, f.vmax, 1e-10,
                                        Extrema_ExtAlgo_Grad);
        }
        faces.push_back(std::move(f));
    }
    return faces;
}

SharedCurveTable sharedCurvesOf(const std::vector<CadFace>& faces)
{
    TopTools_IndexedMapOfShape edges;
    std::vector<std::set<int>> users;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (TopExp_Explorer e(faces[f].face, TopAbs_EDGE); e.More(); e.Next()) {
            // The map numbers edges from 1 and returns the existing number for an edge it already
            // holds, so users grows by at most one entry here and is indexed with number - 1.
            const int number = edges.Add(e.Current());  // orientation ignored
            if (std::size_t(number) > users.size())
                users.resize(std::size_t(number));
            // A set keeps a seam edge, met twice in one face, from pairing that face with itself.
            users[std::size_t(number - 1)].insert(int(f));
        }
    }
    SharedCurveTable table;
    for (std::size_t n = 0; n < users.size(); ++n) {
        const std::vector<int> list(users[n].begin(), users[n].end());
        // An edge used by faces 0, 2 and 5 is entered under (0,2), (0,5) and (2,5). The set yields
        // ascending faces, so the smaller index comes first in every key, as projectToSharedCurve
        // expects.
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (std::size_t j = i + 1; j < list.size(); ++j)
                table[{list[i], list[j]}].push_back(TopoDS::Edge(edges(int(n) + 1)));
        }
    }
    return table;
}

// Unlike the CAD version, this has no nearest-point fallback: if the projected parameters fall
// outside the trim at every shift tried, it returns false and leaves the output alone.
bool projectToAnalyticFace(const std::vector<geometry::AnalyticFace>& faces, int face, Point p,
                           Point& out)
{
    if (face < 0 || std::size_t(face) >= faces.size())
        return false;
    const geometry::AnalyticFace& f = faces[std::size_t(face)];
    const Point uv = f.project(p, 0.0);
    const double twoPi = 2.0 * std::acos(-1.0);
    const bool curved = f.kind != geometry::AnalyticFaceKind::Plane;
    // The projected angle may lie one turn away from the range the trim uses. With a trim from 3
    // to 7 and a projected angle of 0.3, the unshifted try fails and 0.3 + 2 pi = 6.583 lies in
    // range. Planes have no such period and stop after the first try.
    for (const double shift : {0.0, twoPi, -twoPi}) {
        if (shift != 0.0 && !curved)
            break;
        const Point q{uv.x + shift, uv.y, 0.0};
        bool inside = f.contains(q);
        // A point that contains rejects still counts when it lies on a trim curve within 1e-9, so
        // points on the face's border can be projected.
        for (std::size_t l = 0; l < f.trim.loops.size() && !inside; ++l) {
            for (const geometry::BoundaryEdge& edge : f.trim.loops[l]) {
                double t = 0.0;
                if (geometry::curveParameter(edge.curve, q, t, 1e-9)) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside)
            continue;
        const Point value = f.valueAt(q.x, q.y);
        if (!geometry::isFinite(value))
            return false;
        out = value;
        return true;
    }
    return false;
}

// Works in world coordinates, because the face carries its own location. It may raise library
// errors, which projectToCadFace catches. Index 1 is the first of possibly several equally near
// points, and the second shape is the face, so the result lies on the face.
bool nearestPointOnFace(const CadFace& face, ProjectionCache& cache, const ProjectionKey& key,
                        Point p, Point& out)
{
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z));
    BRepExtrema_DistShapeShape distance(vertex, face.face);
    if (!distance.IsDone() || distance.NbSolution() < 1)
        return false;
    cache.store(key, toPoint(distance.PointOnShape2(1)), out);
    return true;
}

bool projectToCadFace(const std::vector<CadFace>& faces, ProjectionCache& cache, int face,
                      Point p, Point& out)
{
    // Besides the range check, this keeps NaN out of the cache key, whose ordering would break
    // down with it.
    if (face < 0 || std::size_t(face) >= faces.size() || !geometry::isFinite(p))
        return false;
    const ProjectionKey key{face, p.x, p.y, p.z};
    if (cache.lookup(key, out))
        return true;
    const CadFace& f = faces[std::size_t(face)];
    try {
        if (f.surface.IsNull())
            return false;
        const gp_Pnt local = gp_Pnt(p.x, p.y, p.z).Transformed(f.location.Inverted());
        auto wrapped = [&](double& u, double& v) {
            u = wrap(u, f.surface->IsUPeriodic(), f.surface->IsUPeriodic() ? f.surface->UPeriod() : 0.0,
                     f.umin, f.umax);
            v = wrap(v, f.surface->IsVPeriodic(), f.surface->IsVPeriodic() ? f.surface->VPeriod() : 0.0,
                     f.vmin, f.vmax);
        };
        if (!f.projector) {
            const GeomAdaptor_Surface adaptor(f.surface);
            double u = 0.0;
            double v = 0.0;
            switch (adaptor.GetType()) {
            case GeomAbs_Plane: ElSLib::PlaneParameters(adaptor.Plane().Position(), local, u, v); break;
            case GeomAbs_Cylinder: ElSLib::CylinderParameters(adaptor.Cylinder().Position(), adaptor.Cylinder().Radius(), local, u, v); break;
            case GeomAbs_Sphere: ElSLib::SphereParameters(adaptor.Sphere().Position(), adaptor.Sphere().Radius(), local, u, v); break;
            case GeomAbs_Torus:
                ElSLib::TorusParameters(adaptor.Torus().Position(), adaptor.Torus().MajorRadius(),
                                        adaptor.Torus().MinorRadius(), local, u, v);
                break;
            // Reached when a face has no iterative projector and yet none of the closed forms
            // above applies.
            default: return nearestPointOnFace(f, cache, key, p, out);
            }
            wrapped(u, v);
            // The foot of the projection can land in a hole or beyond the trim; then the nearest
            // point of the face lies elsewhere, often on its boundary, and the general search has
            // to find it.
            if (f.containsParameters(u, v)) {
                cache.store(key, toPoint(f.surface->Value(u, v).Transformed(f.location)), out);
                return true;
            }
            return nearestPointOnFace(f, cache, key, p, out);
        }
        // Perform leaves its solutions inside the shared projector, so the lock must last until
        // the loop below has read the last of them.
        std::lock_guard<std::mutex> lock(f.projector->mutex);
        GeomAPI_ProjectPointOnSurf& projector = f.projector->projector;
        projector.Perform(local);
        if (!projector.IsDone() || projector.NbPoints() < 1)
            return nearestPointOnFace(f, cache, key, p, out);
        std::vector<std::pair<double, int>> solutions;
        for (int i = 1; i <= projector.NbPoints(); ++i)
            solutions.emplace_back(projector.Distance(i), i);
        // Nearest first, with the index settling ties. Distances 0.5, 0.2 and 0.9 are tried as
        // solutions 2, 1 and 3, and the first one inside the trimmed face wins.
        std::sort(solutions.begin(), solutions.end());
        for (const auto& [d, i] : solutions) {
            (void)d;
            double u = 0.0;
            double v = 0.0;
            projector.Parameters(i, u, v);
            wrapped(u, v);
            if (f.containsParameters(u, v)) {
                cache.store(key, toPoint(projector.Point(i).Transformed(f.location)), out);
                return true;
            }
        }
        return nearestPointOnFace(f, cache, key, p, out);
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool projectToSharedCurve(const SharedCurveTable& table, int faceA, int faceB, Point p,
                          Point& out)
{
    // The table stores each pair with the smaller face first, so faces (7, 3) and (3, 7) find the
    // same edges.
    const auto it = table.find({std::min(faceA, faceB), std::max(faceA, faceB)});
    if (faceA == faceB || it == table.end())
        return false;
    try {
        const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(p.x, p.y, p.z));
        double best = std::numeric_limits<double>::infinity();
        bool found = false;
        for (const TopoDS_Edge& edge : it->second) {
            BRepExtrema_DistShapeShape distance(vertex, edge);
            // Written as a negated comparison so that a NaN distance is skipped too. With equal
            // distances the earlier edge is kept.
            if (!distance.IsDone() || distance.NbSolution() < 1 || !(distance.Value() < best))
                continue;
            out = toPoint(distance.PointOnShape2(1));
            best = distance.Value();
            found = true;
        }
        return found;
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// A missing match with exact geometry is not an error: if neither source has as many faces as the
// region, the surface is still returned with true, just without projectors. Inconsistent region
// data, or a library error while reading the CAD faces, does fail the call.
bool geometrySurface(const geometry::SimulationRegion& region, const geometry::Solid& solid,
                     Surface& surface, std::string& error, const TopoDS_Shape& shape)
{
    surface = Surface{};
    error.clear();
    const std::size_t n = region.faceNames.size();
    const auto incomplete = [&] {
        surface = Surface{};
        error = "Native geometric face assignments are incomplete.";
        return false;
    };
    // The solid is validated before its faces are counted. The size checks then let the triangle
    // loop index triangleFaces, faceNames and faceNeighbours by triangle or face; an empty
    // neighbour list is accepted and means no neighbours to check.
    if (!geometry::isValidSolid(solid) ||
        region.triangleFaces.size() != region.surface.triangles.size() ||
        n != std::size_t(geometry::faceCount(solid)) ||
        (!region.faceNeighbours.empty() && region.faceNeighbours.size() != n))
        return incomplete();

    std::set<std::string> names;
    // Unnamed faces join any face named wall. The set also fixes the patch order by name: outlet,
    // an empty name and inlet become inlet 0, outlet 1, wall 2.
    for (const std::string& name : region.faceNames)
        names.insert(name.empty() ? "wall" : name);
    std::map<std::string, std::int32_t> patchOf;
    for (const std::string& name : names) {
        patchOf[name] = std::int32_t(surface.patches.size());
        surface.patches.push_back({name, patchTypeForName(name)});
    }

    std::vector<geometry::AnalyticFace> analytic = geometry::analyticFaces(solid, geometry::Solid{});
    std::vector<CadFace> cad;
    const bool useAnalytic = analytic.size() == n;
    if (!useAnalytic && !shape.IsNull()) {
        std::size_t count = 0;
        for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next())
            ++count;
        // Face f of the region is taken to be the f-th face in explorer order, so a differing
        // count rules the shape out before any records are built.
        if (count == n) {
            try {
                cad = cadFacesOf(shape);
            } catch (const Standard_Failure&) {
                // A face without an underlying surface, among others: the faces cannot stand
                // for the region's geometric faces.
                return incomplete();
            }
        }
    }

    for (const geometry::Point3& p : region.surface.vertices)
        surface.points.push_back(p);
    for (std::size_t i = 0; i < region.surface.triangles.size(); ++i) {
        const int f = region.triangleFaces[i];
        const char* failure = nullptr;
        // The range test has to come first, since the neighbour test after it indexes by f.
        if (f < 0 || std::size_t(f) >= n)
            failure = "Native triangle refers to an unknown geometric face.";
        else if (!region.faceNeighbours.empty() && region.faceNeighbours[std::size_t(f)] >= 0)
            failure = "Native meshing requires a single external boundary without internal "
                      "interfaces.";
        else {
            for (const std::uint64_t v : region.surface.triangles[i]) {
                if (v >= region.surface.vertices.size())
                    failure = "Native triangle refers to an unknown vertex.";
            }
        }
        if (failure) {
            surface = Surface{};
            error = failure;
            return false;
        }
        const auto& t = region.surface.triangles[i];
        const std::string& name = region.faceNames[std::size_t(f)];
        surface.triangles.push_back({{std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])},
                                     patchOf[name.empty() ? "wall" : name],
                                     f});
    }

    if (useAnalytic) {
        // The analytic faces are moved into the function itself, so the projector does not depend
        // on this call's locals.
        surface.faceProjector = [faces = std::move(analytic)](int face, Point p, Point& out) {
            return projectToAnalyticFace(faces, face, p, out);
        };
    } else if (!cad.empty()) {
        // The edge table must be built before the next line moves the faces away.
        auto table = std::make_shared<const SharedCurveTable>(sharedCurvesOf(cad));
        auto faces = std::make_shared<const std::vector<CadFace>>(std::move(cad));
        auto cache = std::make_shared<ProjectionCache>();
        // Shared pointers keep the table, faces and cache alive for as long as some copy of the
        // surface holds a projector. Only CAD faces get a curve projector; the analytic branch
        // sets none.
        surface.curveProjector = [table](int a, int b, Point p, Point& out) {
            return projectToSharedCurve(*table, a, b, p, out);
        };
        surface.faceProjector = [faces, cache](int face, Point p, Point& out) {
            return projectToCadFace(*faces, *cache, face, p, out);
        };
    }
    return true;
}

}  // namespace vrix::meshing
