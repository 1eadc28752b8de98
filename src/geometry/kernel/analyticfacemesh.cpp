#include "geometry/kernel/analyticfacemesh.h"

#include "geometry/kernel/rectanglesides.h"
#include "geometry/kernel/vecops.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrix::geometry::detail {

namespace {

// The radius of a curved face's parallel at v; zero at a cone's apex and a sphere's poles.
double parallelRadius(const AnalyticFace& face, double v)
{
    switch (face.kind) {
    case AnalyticFaceKind::Cone: return face.radius + face.slope * v;
    case AnalyticFaceKind::Sphere: return face.radius * std::cos(v);
    default: return face.radius;
    }
}

// A parameter point where the face collapses to one body point (a cone's apex, a sphere's
// pole): every u there is the same point, so the point has no u of its own.
bool collapsedAt(const AnalyticFace& face, const Point3& uv)
{
    return (face.kind == AnalyticFaceKind::Cone || face.kind == AnalyticFaceKind::Sphere) &&
           std::abs(parallelRadius(face, uv.y)) < 1e-12;
}

// Distance from a point to the face's whole (untrimmed) surface.
double surfaceDistance(const AnalyticFace& face, const Point3& p)
{
    const Point3 d = p - face.origin;
    const double x = dot(d, face.axis_x), y = dot(d, face.axis_y), z = dot(d, face.axis_z);
    const double rho = std::hypot(x, y);
    switch (face.kind) {
    case AnalyticFaceKind::Plane: return std::abs(z);
    case AnalyticFaceKind::Sphere: return std::abs(std::hypot(rho, z) - face.radius);
    case AnalyticFaceKind::Cone: {
        // The generator rho = radius + slope·z in the half-plane of the point, ending at the
        // apex.
        const double s = face.slope;
        const double foot = (s * (rho - face.radius) + z) / (1 + s * s);
        if (face.radius + s * foot >= 0)
            return std::abs(rho - face.radius - s * z) / std::sqrt(1 + s * s);
        return std::hypot(rho, z + face.radius / s);
    }
    default: return std::abs(rho - face.radius);
    }
}

// Where a side is tested and split: its parameter midpoint. In a strip or grid, whose triangles
// at a collapsed side each span one step in u, a side from a collapsed point runs along the
// generator or meridian of its other end instead: the body chord does, whatever u the collapsed
// point carries.
Point3 sideMidpoint(const AnalyticFace& face, const Point3& a, const Point3& b,
                    bool alongGenerators)
{
    const bool ca = alongGenerators && collapsedAt(face, a);
    if (alongGenerators && ca != collapsedAt(face, b))
        return {ca ? b.x : a.x, (a.y + b.y) / 2, 0};
    return (a + b) / 2;
}

// The side must be split: its chord's midpoint lies farther than the deflection from the
// surface. The surface point at the side's parameter midpoint measures that, but overstates
// it where the parametrisation is skewed (a cone's radius changes along the side, or the side
// passes near a pole); for sides too short in u to wrap around the axis the chord midpoint's
// own distance to the surface decides then.
bool mustSplit(const AnalyticFace& face, const Point3& a, const Point3& b, const Point3& S,
               const Point3& mid, double deflection)
{
    if (!(distance(S, mid) > deflection))
        return false;
    if (face.kind == AnalyticFaceKind::Plane || !(std::abs(a.x - b.x) <= kPi / 2))
        return true;
    return surfaceDistance(face, mid) > deflection;
}

}  // namespace

SurfaceMesh sphereGridMesh(const AnalyticFace& face, const Surface& polygon, double deflection)
{
    RectangleSides r;
    if (!rectangleSides(polygon, r))
        return {};
    const auto collapsedSide = [&](const std::vector<std::uint64_t>& side) {
        return std::all_of(side.begin(), side.end(),
                           [&](std::uint64_t i) { return collapsedAt(face, r.points[i]); });
    };
    const bool bottomCollapsed = collapsedSide(r.bottom);
    const bool topCollapsed = collapsedSide(r.top);
    std::vector<double> columns;
    if (!bottomCollapsed || !topCollapsed) {
        for (std::uint64_t i : bottomCollapsed ? r.top : r.bottom)
            columns.push_back(r.points[i].x);
    } else {
        const double u0 = r.points[r.bottom.front()].x, u1 = r.points[r.bottom.back()].x;
        const double v0 = r.points[r.left.front()].y, v1 = r.points[r.left.back()].y;
        const double widest = parallelRadius(face, std::clamp(0.0, v0, v1));
        std::size_t d = 1;
        while (widest * (1 - std::cos((u1 - u0) / double(2 * d))) > deflection && d < (1u << 18))
            d *= 2;
        for (std::size_t j = 0; j <= d; ++j)
            columns.push_back(j == d ? u1 : u0 + (u1 - u0) * double(j) / double(d));
    }
    const auto sameSamples = [&](const std::vector<std::uint64_t>& a,
                                 const std::vector<std::uint64_t>& b, bool alongU) {
        if (a.size() != b.size())
            return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const Point3 p = r.points[a[k]], q = r.points[b[k]];
            if (alongU ? !(std::abs(p.x - q.x) <= r.tu) : !(std::abs(p.y - q.y) <= r.tv))
                return false;
        }
        return true;
    };
    if ((!bottomCollapsed && !topCollapsed && !sameSamples(r.bottom, r.top, true)) ||
        !sameSamples(r.left, r.right, false))
        return {};

    SurfaceMesh out;
    out.vertices = r.points;
    const std::size_t rows = r.left.size() - 1, cols = columns.size() - 1;
    if (cols < 1)
        return {};
    std::vector<std::uint64_t> id((rows + 1) * (cols + 1));
    for (std::size_t i = 0; i <= rows; ++i)
        for (std::size_t j = 0; j <= cols; ++j) {
            std::uint64_t& n = id[i * (cols + 1) + j];
            if (j == 0)
                n = r.left[i];
            else if (j == cols)
                n = r.right[i];
            else if (i == 0 && !bottomCollapsed)
                n = r.bottom[j];
            else if (i == rows && !topCollapsed)
                n = r.top[j];
            else {
                n = out.vertices.size();
                out.vertices.push_back({columns[j], r.points[r.left[i]].y, 0});
            }
        }
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) {
            const std::uint64_t A = id[i * (cols + 1) + j], B = id[i * (cols + 1) + j + 1];
            const std::uint64_t C = id[(i + 1) * (cols + 1) + j + 1],
                                D = id[(i + 1) * (cols + 1) + j];
            out.triangles.push_back({A, B, C});
            out.triangles.push_back({A, C, D});
        }
    return out;
}

void refineFaceMesh(const AnalyticFace& face, const std::map<Side, bool>& boundary,
                    double deflection, bool alongGenerators, FaceMesh& mesh)
{
    for (int pass = 0; pass < 14 && mesh.triangles.size() < 150000; ++pass) {
        std::map<Side, std::uint64_t> split;
        std::map<Side, bool> kept;
        for (const Triangle& t : mesh.triangles)
            for (int c = 0; c < 3; ++c) {
                const Side s = sideKey(t[c], t[(c + 1) % 3]);
                if (boundary.count(s) || split.count(s) || kept.count(s))
                    continue;
                const Point3 a = mesh.uv[s.first], b = mesh.uv[s.second];
                const Point3 m = sideMidpoint(face, a, b, alongGenerators);
                const Point3 S = face.valueAt(m.x, m.y);
                const Point3 mid = (mesh.body[s.first] + mesh.body[s.second]) / 2;
                if (mustSplit(face, a, b, S, mid, deflection)) {
                    split[s] = mesh.uv.size();
                    mesh.uv.push_back(m);
                    mesh.body.push_back(S);
                } else {
                    kept[s] = true;
                }
            }
        if (split.empty())
            return;
        std::vector<Triangle> next;
        next.reserve(mesh.triangles.size() * 2);
        for (const Triangle& t : mesh.triangles) {
            std::array<std::int64_t, 3> m;
            int count = 0;
            for (int c = 0; c < 3; ++c) {
                const auto it = split.find(sideKey(t[c], t[(c + 1) % 3]));
                m[c] = it == split.end() ? -1 : std::int64_t(it->second);
                count += m[c] >= 0 ? 1 : 0;
            }
            const auto p = [&](int c) {
                return t[c % 3];
            };
            const auto mm = [&](int c) {
                return std::uint64_t(m[c % 3]);
            };
            if (count == 0) {
                next.push_back(t);
            } else if (count == 3) {
                next.push_back({p(0), mm(0), mm(2)});
                next.push_back({mm(0), p(1), mm(1)});
                next.push_back({mm(2), mm(1), p(2)});
                next.push_back({mm(0), mm(1), mm(2)});
            } else if (count == 1) {
                const int i = m[0] >= 0 ? 0 : (m[1] >= 0 ? 1 : 2);
                next.push_back({p(i), mm(i), p(i + 2)});
                next.push_back({mm(i), p(i + 1), p(i + 2)});
            } else {
                const int i = m[0] < 0 ? 0 : (m[1] < 0 ? 1 : 2);
                next.push_back({p(i + 2), mm(i + 2), mm(i + 1)});
                next.push_back({p(i), p(i + 1), mm(i + 1)});
                next.push_back({p(i), mm(i + 1), mm(i + 2)});
            }
        }
        mesh.triangles = std::move(next);
    }
}

}  // namespace vrix::geometry::detail
