// Triangulated Booleans, enclosures and region interfaces on large inputs. Counters: input
// triangles per second ("items_per_second") and the peak resident memory of the run in MB.
#include "geometry/ops/boolean.h"
#include "geometry/ops/enclosure.h"
#include "geometry/ops/facedividers.h"
#include "geometry/ops/regioninterfaces.h"
#include "geometry/ops/tessellation.h"

#include "../tests/geometry/ops/stlfixture.h"
#include "benchmemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

using namespace vrix::geometry;
using vrix::bench::peakMemoryMB;
using vrix::bench::resetPeakMemory;

namespace {

std::size_t trianglesAt(const Solid& s, double tolerance)
{
    double deflection = 0;
    return tessellateAtTolerance(s, tolerance, deflection).triangles.size();
}

Solid sphereAt(Point3 centre)
{
    Solid s;
    sphereFromPoints(centre, add(centre, {1, 0, 0}), s);
    return s;
}

// A tolerance at which a unit sphere is tessellated with 224 segments per turn: 49,728 triangles.
double sphereTolerance()
{
    const double diagonal = 2 * std::sqrt(3.0);
    return diagonal * (1 - std::cos(std::acos(-1.0) / 222.0));
}

void runBoolean(benchmark::State& state, const Solid& a, const Solid& b, int operation,
                double tolerance)
{
    const BooleanOptions options{tolerance, 500000};
    const double inputs = static_cast<double>(trianglesAt(a, tolerance > 0 ? tolerance : 1) +
                                              trianglesAt(b, tolerance > 0 ? tolerance : 1));
    resetPeakMemory();
    double volumeOut = 0;
    for (auto _ : state) {
        BooleanResult r = triangulatedBoolean(a, b, operation, {}, {}, options);
        if (r.status != 0) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        volumeOut = 0;
        for (const Solid& s : r.solids)
            volumeOut += volume(s);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs));
    state.counters["input_triangles"] = inputs;
    state.counters["peak_MB"] = peakMemoryMB();
    state.counters["volume"] = volumeOut;
}

void BM_SpheresUnion(benchmark::State& state)
{
    runBoolean(state, sphereAt({0, 0, 0}), sphereAt({0.7, 0.1, 0.05}), 0, sphereTolerance());
}
BENCHMARK(BM_SpheresUnion)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SpheresDifference(benchmark::State& state)
{
    runBoolean(state, sphereAt({0, 0, 0}), sphereAt({0.7, 0.1, 0.05}), 1, sphereTolerance());
}
BENCHMARK(BM_SpheresDifference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A frustum, a sphere and a pointed cone with its base divided along a diameter, as primitives
// (analytic 0) or as the analytic bodies that the modelling operations make of them (1), minus
// the half-space z < 0.3. An analytic body should cost about what its primitive twin does.
Solid cutOperand(int shape, bool analytic)
{
    Solid s;
    if (shape == 1) {
        sphereFromPoints({0, 0, 0}, {1, 0, 0}, s);
    } else {
        s.kind = SolidKind::Cone;
        s.radius = 1;
        s.top_radius = shape == 0 ? 0.5 : 0;
        s.dimensions = {0, 0, 1};
    }
    if (!analytic)
        return s;
    if (shape == 2)
        return splitFaceByLine(s, {-1, 0, 0}, {1, 0, 0}).solids.at(0);
    std::string message;
    Solid twin;
    twin.kind = SolidKind::Analytic;
    twin.analytic_body = createAnalyticBody(analyticFaces(s, Solid{}), message);
    return twin;
}

void BM_HalfSpaceCut(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const bool analytic = state.range(1) != 0;
    static const char* const names[] = {"frustum", "sphere", "divided cone"};
    state.SetLabel(std::string(names[shape]) + (analytic ? ", analytic" : ", primitive"));
    Solid half;
    boxFromCorners({-3, -3, -3}, {3, 3, 0.3}, half);
    runBoolean(state, cutOperand(shape, analytic), half, 1, 0);
}
BENCHMARK(BM_HalfSpaceCut)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"shape", "analytic"})
    ->Unit(benchmark::kMillisecond);

// A closed sample body and a copy of it moved by a quarter of its size.
bool sampleBodies(Solid& a, Solid& b)
{
    SolidMesh mesh = test::readStl("/usr/share/opencascade/data/stl/sh1.stl");
    if (mesh.triangles.empty())
        return false;
    std::string error;
    a.kind = SolidKind::Mesh;
    a.mesh_body = createMeshBody(mesh, 0, error);
    if (!a.mesh_body)
        return false;
    const auto box = boundingBox(a);
    const Point3 shift = scale(subtract(box.second, box.first), 0.25);
    b = transformSolid(a, shift.x, shift.y, shift.z, false);
    return true;
}

void BM_SampleBodiesUnion(benchmark::State& state)
{
    Solid a;
    Solid b;
    if (!sampleBodies(a, b)) {
        state.SkipWithError("occt-misc sample files not installed");
        return;
    }
    runBoolean(state, a, b, 0, 0);
}
BENCHMARK(BM_SampleBodiesUnion)->Unit(benchmark::kMillisecond);

void BM_SampleBodiesDifference(benchmark::State& state)
{
    Solid a;
    Solid b;
    if (!sampleBodies(a, b)) {
        state.SkipWithError("occt-misc sample files not installed");
        return;
    }
    runBoolean(state, a, b, 1, 0);
}
BENCHMARK(BM_SampleBodiesDifference)->Unit(benchmark::kMillisecond);

void BM_BoxEnclosureAroundSample(benchmark::State& state)
{
    Solid a;
    Solid b;
    if (!sampleBodies(a, b)) {
        state.SkipWithError("occt-misc sample files not installed");
        return;
    }
    const EnclosureSources sources{a};
    const auto box = boundingBox(a);
    const double margin = 0.5 * magnitude(subtract(box.second, box.first));
    resetPeakMemory();
    for (auto _ : state) {
        BooleanResult r = createBoxEnclosure(
            sources, {margin, margin, margin, margin, margin, margin}, {}, {0, 500000});
        if (r.status != 0) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * a.mesh_body->triangles.size()));
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_BoxEnclosureAroundSample)->Unit(benchmark::kMillisecond);

// A cylinder of radius 10 tessellated with 512 segments per turn, as a mesh body.
Solid fineCylinder(Point3 base, double height)
{
    Solid primitive;
    cylinderFromPoints(base, add(base, {10, 0, 0}), add(base, {0, 0, height}), primitive);
    std::string error;
    Solid body;
    body.kind = SolidKind::Mesh;
    body.mesh_body = createMeshBody(tessellateSolid(primitive, 512), 1e-3, error);
    return body;
}

void BM_TouchingCylindersInterfaces(benchmark::State& state)
{
    const std::vector<Solid> regions{fineCylinder({0, 0, 0}, 20), fineCylinder({0, 0, 20}, 25)};
    if (!regions[0].mesh_body || !regions[1].mesh_body) {
        state.SkipWithError("cylinder tessellation failed");
        return;
    }
    const double inputs = static_cast<double>(regions[0].mesh_body->triangles.size() +
                                              regions[1].mesh_body->triangles.size());
    resetPeakMemory();
    std::size_t faces = 0;
    for (auto _ : state) {
        RegionInterfaceResult r = buildRegionInterfaces(regions);
        if (!r.success) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        faces = r.faceNeighbours[0].size() + r.faceNeighbours[1].size();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs));
    state.counters["input_triangles"] = inputs;
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_TouchingCylindersInterfaces)->Unit(benchmark::kMillisecond);

}  // namespace
