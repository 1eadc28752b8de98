// Revolve, Fill and patterns on large inputs, beside OpenCASCADE's revolve and mesher, the box
// enclosure and the bare cost of the pattern copies. Counters: the output or input triangles,
// the peak resident memory of the run in MB.
#include "geometry/ops/enclosure.h"
#include "geometry/ops/fill.h"
#include "geometry/ops/pattern.h"
#include "geometry/ops/revolve.h"
#include "geometry/ops/sketchpattern.h"
#include "geometry/ops/sketchregions.h"

#include "../tests/geometry/ops/stlfixture.h"
#include "benchmemory.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

using namespace vrix::geometry;
using vrix::bench::peakMemoryMB;
using vrix::bench::resetPeakMemory;

namespace {

constexpr double kPi = 3.141592653589793;

Edge segment(Point3 a, Point3 b)
{
    Edge e;
    lineEdge(a, b, e);
    return e;
}

// The wavy profile: 3,000 corners at radius 0.4 + 0.05·sin 12t around (1.5, 0, 0), XZ plane.
std::vector<Point3> wavyCorners()
{
    std::vector<Point3> corners;
    const int n = 3000;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * kPi * k / n;
        const double r = 0.4 + 0.05 * std::sin(12 * t);
        corners.push_back({1.5 + r * std::cos(t), 0, r * std::sin(t)});
    }
    return corners;
}

Surface wavyProfile()
{
    const std::vector<Point3> corners = wavyCorners();
    std::vector<Edge> edges(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k)
        lineEdge(corners[k], corners[(k + 1) % corners.size()], edges[k]);
    Surface s;
    planarSurfaceFromEdges(edges, s);
    return s;
}

void BM_RevolveWavyProfile(benchmark::State& state)
{
    const Surface profile = wavyProfile();
    resetPeakMemory();
    std::size_t triangles = 0;
    for (auto _ : state) {
        BooleanResult r = revolveProfile(profile, {0, 0, 0}, {0, 0, 1}, 1.5 * kPi);
        if (r.status != 0 || r.solids.size() != 1) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        triangles = r.solids[0].mesh_body ? r.solids[0].mesh_body->triangles.size() : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_RevolveWavyProfile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same face revolved by OpenCASCADE and meshed at 1/128 of a turn.
void BM_OcctRevolveWavyProfile(benchmark::State& state)
{
    BRepBuilderAPI_MakePolygon polygon;
    for (const Point3& p : wavyCorners())
        polygon.Add(gp_Pnt(p.x, p.y, p.z));
    polygon.Close();
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(polygon.Wire(), true).Face();
    std::size_t triangles = 0;
    for (auto _ : state) {
        TopoDS_Shape shape =
            BRepPrimAPI_MakeRevol(face, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1.5 * kPi)
                .Shape();
        BRepMesh_IncrementalMesh mesher(shape, 1.0, false, 2 * kPi / 128, false);
        triangles = 0;
        for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
            TopLoc_Location location;
            const auto t = BRep_Tool::Triangulation(TopoDS::Face(e.Current()), location);
            if (!t.IsNull())
                triangles += static_cast<std::size_t>(t->NbTriangles());
        }
        benchmark::DoNotOptimize(shape);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_OcctRevolveWavyProfile)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The ship hull of openfoam-examples as a closed mesh body, or an empty solid.
Solid hullBody()
{
    SolidMesh mesh = test::readStl(
        "/usr/share/doc/openfoam-examples/examples/resources/geometry/DTC-scaled.stl.gz");
    Solid body;
    if (mesh.triangles.empty())
        return body;
    std::string error;
    body.kind = SolidKind::Mesh;
    body.mesh_body = createMeshBody(std::move(mesh), 0, error);
    return body;
}

// A tube of radii 0.6 and 0.7 from x = -0.5 to 6.6 about the line y = 0, z = 0.286.
Solid hullTube()
{
    const double z = 0.286;
    Surface profile;
    planarSurfaceFromEdges({segment({-0.5, 0, z + 0.6}, {6.6, 0, z + 0.6}),
                            segment({6.6, 0, z + 0.6}, {6.6, 0, z + 0.7}),
                            segment({6.6, 0, z + 0.7}, {-0.5, 0, z + 0.7}),
                            segment({-0.5, 0, z + 0.7}, {-0.5, 0, z + 0.6})},
                           profile);
    const BooleanResult r = revolveProfile(profile, {0, 0, z}, {1, 0, 0}, 2 * kPi);
    return r.solids.empty() ? Solid{} : r.solids[0];
}

// The chains of the tube's inner rims.
std::vector<std::int32_t> innerRims(const FillWalls& walls)
{
    std::vector<std::int32_t> picked;
    for (std::size_t i = 0; i < walls.openings.size(); ++i) {
        bool inner = true;
        for (const std::uint64_t v : walls.openings[i]) {
            const Point3 p = walls.mesh.vertices[v];
            inner = inner && std::abs(std::hypot(p.y, p.z - 0.286) - 0.6) < 1e-6;
        }
        if (inner)
            picked.push_back(static_cast<std::int32_t>(i));
    }
    return picked;
}

void BM_FillHullInTube(benchmark::State& state)
{
    const Solid hull = hullBody();
    if (!hull.mesh_body) {
        state.SkipWithError("openfoam-examples not installed");
        return;
    }
    const std::vector<Solid> bodies{hullTube(), hull};
    resetPeakMemory();
    std::size_t wallTriangles = 0;
    double filled = 0;
    for (auto _ : state) {
        FillWalls walls;
        std::string message;
        if (!prepareFillWalls(bodies, {}, walls, message)) {
            state.SkipWithError(message.c_str());
            return;
        }
        const BooleanResult r = capFluidVolume(walls, innerRims(walls));
        if (r.status != 0) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        wallTriangles = walls.mesh.triangles.size();
        filled = volume(r.solids.at(0));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * wallTriangles));
    state.counters["wall_triangles"] = static_cast<double>(wallTriangles);
    state.counters["volume"] = filled;
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_FillHullInTube)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FillOpeningLoopsOfTube(benchmark::State& state)
{
    const Solid hull = hullBody();
    if (!hull.mesh_body) {
        state.SkipWithError("openfoam-examples not installed");
        return;
    }
    FillWalls walls;
    std::string message;
    if (!prepareFillWalls({hullTube(), hull}, {}, walls, message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    const std::vector<std::int32_t> picked = innerRims(walls);
    for (auto _ : state) {
        std::vector<Surface> caps;
        if (!fillOpeningLoops(walls, picked, caps, message)) {
            state.SkipWithError(message.c_str());
            return;
        }
        benchmark::DoNotOptimize(caps);
    }
}
BENCHMARK(BM_FillOpeningLoopsOfTube)->Unit(benchmark::kMicrosecond);

// The box enclosure around the hull, with clearances of the tube's size.
void BM_BoxEnclosureAroundHull(benchmark::State& state)
{
    const Solid hull = hullBody();
    if (!hull.mesh_body) {
        state.SkipWithError("openfoam-examples not installed");
        return;
    }
    const EnclosureSources sources{hull};
    resetPeakMemory();
    for (auto _ : state) {
        BooleanResult r =
            createBoxEnclosure(sources, {0.4, 0.4, 0.2, 0.2, 0.2, 0.2}, {}, {0, 500000});
        if (r.status != 0) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * hull.mesh_body->triangles.size()));
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_BoxEnclosureAroundHull)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Four boxes in a row, 501 instances: 2,000 copies.
std::vector<NativeGeometry> fourBoxes()
{
    std::vector<NativeGeometry> boxes;
    for (int i = 0; i < 4; ++i) {
        Solid s;
        boxFromCorners({2.0 * i, 0, 0}, {2.0 * i + 1, 1, 1}, s);
        boxes.emplace_back(s);
    }
    return boxes;
}

SketchPatternOptions rowOf501()
{
    SketchPatternOptions o;
    o.count = 501;
    o.step = {0, 1.5, 0};
    return o;
}

void runPattern(benchmark::State& state, const std::vector<NativeGeometry>& selection,
                const SketchPatternOptions& options)
{
    for (auto _ : state) {
        PatternResult r = patternGeometry(selection, options);
        if (!r.message.empty()) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_PatternBoxes(benchmark::State& state)
{
    runPattern(state, fourBoxes(), rowOf501());
}
BENCHMARK(BM_PatternBoxes)->Unit(benchmark::kMicrosecond);

// What any pattern must do: make every copy and validate it.
void runBareCopies(benchmark::State& state, const std::vector<NativeGeometry>& selection,
                   const SketchPatternOptions& options)
{
    for (auto _ : state) {
        std::vector<NativeGeometry> copies;
        copies.reserve(selection.size() * std::size_t(options.count - 1));
        for (int c = 1; c < options.count; ++c) {
            const PatternInstance instance = patternInstance(options, c);
            for (const NativeGeometry& entity : selection) {
                copies.push_back(transformPatternEntity(instance, entity));
                if (!isValidEntity(copies.back()))
                    state.SkipWithError("invalid copy");
            }
        }
        benchmark::DoNotOptimize(copies);
    }
}

void BM_PatternBoxesBare(benchmark::State& state)
{
    runBareCopies(state, fourBoxes(), rowOf501());
}
BENCHMARK(BM_PatternBoxesBare)->Unit(benchmark::kMicrosecond);

std::vector<Edge> fourLines()
{
    std::vector<Edge> lines;
    for (int i = 0; i < 4; ++i)
        lines.push_back(segment({2.0 * i, 0, 0}, {2.0 * i + 1, 1, 0}));
    return lines;
}

void BM_PatternSketchLines(benchmark::State& state)
{
    const std::vector<Edge> lines = fourLines();
    for (auto _ : state) {
        SketchPatternResult r = patternSketch({}, lines, rowOf501());
        if (!r.message.empty()) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PatternSketchLines)->Unit(benchmark::kMicrosecond);

void BM_PatternSketchLinesBare(benchmark::State& state)
{
    const std::vector<Edge> lines = fourLines();
    const SketchPatternOptions options = rowOf501();
    for (auto _ : state) {
        std::vector<Edge> copies;
        copies.reserve(lines.size() * std::size_t(options.count - 1));
        for (int c = 1; c < options.count; ++c) {
            const PatternInstance instance = patternInstance(options, c);
            for (const Edge& e : lines) {
                copies.push_back(transformPatternEdge(instance, e));
                if (!isValid(copies.back()))
                    state.SkipWithError("invalid copy");
            }
        }
        benchmark::DoNotOptimize(copies);
    }
}
BENCHMARK(BM_PatternSketchLinesBare)->Unit(benchmark::kMicrosecond);

// The OpenCASCADE sample part and 12 copies turned about an axis beside it.
bool sampleSelection(std::vector<NativeGeometry>& selection, SketchPatternOptions& options)
{
    SolidMesh mesh = test::readStl("/usr/share/opencascade/data/stl/TR12J_OCC.stl");
    if (mesh.triangles.empty())
        return false;
    std::string error;
    Solid body;
    body.kind = SolidKind::Mesh;
    body.mesh_body = createMeshBody(std::move(mesh), 0, error);
    if (!body.mesh_body)
        return false;
    const SolidBounds box = boundingBox(body);
    options.circular = true;
    options.count = 13;
    options.axis = {0, 0, 1};
    options.center = {box.second.x + (box.second.x - box.first.x), 0, 0};
    selection = {body};
    return true;
}

void BM_PatternSampleCircular(benchmark::State& state)
{
    std::vector<NativeGeometry> selection;
    SketchPatternOptions options;
    if (!sampleSelection(selection, options)) {
        state.SkipWithError("occt-misc sample files not installed");
        return;
    }
    runPattern(state, selection, options);
}
BENCHMARK(BM_PatternSampleCircular)->Unit(benchmark::kMicrosecond);

void BM_PatternSampleCircularBare(benchmark::State& state)
{
    std::vector<NativeGeometry> selection;
    SketchPatternOptions options;
    if (!sampleSelection(selection, options)) {
        state.SkipWithError("occt-misc sample files not installed");
        return;
    }
    runBareCopies(state, selection, options);
}
BENCHMARK(BM_PatternSampleCircularBare)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A square plate sketch with a grid of round holes (radius 4 mm, pitch 10 mm): the regions are
// the plate with one hole per circle and every disk. Argument: holes per side.
void BM_PerforatedPlateRegions(benchmark::State& state)
{
    const auto perSide = int(state.range(0));
    const double side = 0.01 * (perSide + 1);
    std::vector<Edge> edges{segment({0, 0, 0}, {side, 0, 0}), segment({side, 0, 0}, {side, side, 0}),
                            segment({side, side, 0}, {0, side, 0}), segment({0, side, 0}, {0, 0, 0})};
    for (int i = 1; i <= perSide; ++i)
        for (int j = 1; j <= perSide; ++j) {
            Edge c;
            c.kind = EdgeKind::Circle;
            c.center = {0.01 * i, 0.01 * j, 0};
            c.axis_x = {1, 0, 0};
            c.axis_y = {0, 1, 0};
            c.radius = 0.004;
            c.first = 0;
            c.last = 2 * kPi;
            edges.push_back(c);
        }
    std::size_t regions = 0, loops = 0;
    for (auto _ : state) {
        const std::vector<SketchRegion> found = sketchRegions(edges);
        regions = found.size();
        loops = 0;
        for (const SketchRegion& r : found)
            loops = std::max(loops, r.surface.loops.size());
    }
    state.counters["regions"] = double(regions);
    state.counters["plate_loops"] = double(loops);
}
BENCHMARK(BM_PerforatedPlateRegions)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
