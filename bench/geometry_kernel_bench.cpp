// Geometry kernel: tessellation of analytic bodies and solids, and meshing of a CAD body.
#include "geometry/kernel/analyticbody.h"
#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/solid.h"

#include <BRepTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <benchmark/benchmark.h>

#include <filesystem>

#include <cmath>
#include <stdexcept>

using namespace vrix::geometry;

namespace {

constexpr double kPi = 3.141592653589793;

Edge circleEdge(double r)
{
    Edge e;
    e.kind = EdgeKind::Circle;
    e.radius = r;
    e.axis_x = {1, 0, 0};
    e.axis_y = {0, 1, 0};
    e.first = 0;
    e.last = 2 * kPi;
    return e;
}

// A plane face at height z facing up or down, bounded by a circle of radius outer and, when
// inner > 0, with a circular hole.
AnalyticFace ringFace(double z, double outer, double inner, bool up)
{
    AnalyticFace f;
    f.origin = {0, 0, z};
    if (!up) {
        f.axis_y = {0, -1, 0};
        f.axis_z = {0, 0, -1};
    }
    f.trim.loops.push_back({{circleEdge(outer), false}});
    if (inner > 0)
        f.trim.loops.push_back({{circleEdge(inner), true}});
    return f;
}

// A shaft of `steps` cylinders of alternating radius, each 0.05 high, stacked along z: steps
// side faces, steps - 1 step rings and two end discs, all sharing circular edges.
std::shared_ptr<const AnalyticBody> steppedShaft(int steps)
{
    const double h = 0.05;
    std::vector<AnalyticFace> faces;
    const auto radius = [](int i) {
        return i % 2 == 0 ? 1.0 : 0.7;
    };
    for (int i = 0; i < steps; ++i) {
        AnalyticFace side;
        side.kind = AnalyticFaceKind::Cylinder;
        side.origin = {0, 0, i * h};
        side.radius = radius(i);
        side.trim = rectangleTrim(0, 2 * kPi, 0, h);
        faces.push_back(side);
        if (i + 1 < steps) {
            const double below = radius(i), above = radius(i + 1);
            faces.push_back(ringFace((i + 1) * h, std::max(below, above), std::min(below, above),
                                     below > above));
        }
    }
    faces.push_back(ringFace(0, radius(0), 0, false));
    faces.push_back(ringFace(steps * h, radius(steps - 1), 0, true));
    std::string message;
    auto body = createAnalyticBody(std::move(faces), message);
    if (!body)
        throw std::runtime_error(message);
    return body;
}

}  // namespace

static void BM_TessellateLargeAnalyticBody(benchmark::State& state)
{
    const auto body = steppedShaft(int(state.range(0)));
    std::size_t triangles = 0;
    for (auto _ : state) {
        const SolidMesh m = tessellateAnalyticBody(*body, 128, 0, false);
        triangles = m.triangles.size();
        benchmark::DoNotOptimize(m.vertices.data());
    }
    state.counters["faces"] = double(body->faces.size());
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_TessellateLargeAnalyticBody)->Arg(64)->Unit(benchmark::kMillisecond);

static void BM_BuildLargeAnalyticBody(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(steppedShaft(int(state.range(0))).get());
}
BENCHMARK(BM_BuildLargeAnalyticBody)->Arg(64)->Unit(benchmark::kMillisecond);

static void BM_TessellateFineSphere(benchmark::State& state)
{
    Solid sphere;
    sphere.kind = SolidKind::Sphere;
    sphere.radius = 1.0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        const SolidMesh m = tessellateSolid(sphere, int(state.range(0)));
        triangles = m.triangles.size();
        benchmark::DoNotOptimize(m.vertices.data());
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_TessellateFineSphere)->Arg(512)->Unit(benchmark::kMillisecond);

static void BM_MeshFromOcctShapeScrew(benchmark::State& state)
{
    const char* path = "/usr/share/opencascade/data/step/screw.step";
    STEPControl_Reader reader;
    if (!std::filesystem::exists(path) || reader.ReadFile(path) != IFSelect_RetDone) {
        state.SkipWithError("screw.step is not installed");
        return;
    }
    reader.TransferRoots();
    TopExp_Explorer solids(reader.OneShape(), TopAbs_SOLID);
    const TopoDS_Shape shape = solids.Current();
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BRepTools::Clean(shape);  // mesh from scratch every time
        state.ResumeTiming();
        Solid solid;
        if (!meshFromOcctShape(shape, solid, 0, 0.5)) {
            state.SkipWithError("meshing failed");
            return;
        }
        triangles = solid.mesh_body->triangles.size();
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_MeshFromOcctShapeScrew)->Unit(benchmark::kMillisecond);
