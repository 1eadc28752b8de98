// Surface preparation of the meshing workflow on an exported ASCII STL of about a million
// triangles, against VTK's STL reader alone; the boundary file reader on 10,000 patches against
// reading its lines; the snappyHexMesh output reader on 100 MB of output; the plane validation
// on a 100^3 background grid against reading its points and faces. The surface is a field of
// 64 x 64 pins (capped cylinders of radius 1 and height 4, 60 segments, divided as CAD tessellates
// them: side triangles from rim to rim, fans on the caps). At the bench cell size every cap splits
// off as a flat region and every side triangle gets a curvature level, so both routines write the
// whole surface back.
//   build/bench/vrix_bench --benchmark_filter=MeshWorkflow
#include "geometry/model/simulationexport.h"
#include "mesh/workflow/boundaryfile.h"
#include "mesh/workflow/curvaturerefinement.h"
#include "mesh/workflow/planarsplit.h"
#include "mesh/workflow/planevalidation.h"
#include "mesh/workflow/seedpoint.h"
#include "mesh/workflow/snappyoutput.h"

#include "benchmemory.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

// Times readers and surface routines on input files generated in one temporary folder.
// Function-local statics make those files on first use and hand out their paths afterwards; the
// pin surface and the grid also carry over between runs, because an existing file is taken as it
// is. The pin benchmarks first ask havePinField, then loop, then turn counts into rates. The other
// benchmarks bring their own inputs, and the plane validation also needs records that agree in
// name, order and position with the patches written for the grid.
constexpr int pins = 64;  // per row
constexpr int segments = 60;
constexpr double cellSize = 0.4;

QString benchFolder()
{
    // Initialised once per process, so the folder is made before its path is handed out. Nothing
    // here deletes it, which lets a later run find pins.stl and the grid again.
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/vrix-bench-meshworkflow");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// The pin field as the exporter writes it, made once.
const QString& pinFieldStl()
{
    static const QString path = [] {
        const QString file = benchFolder() + QStringLiteral("/pins.stl");
        // Presence is the whole test. After a change to pins, segments or the shape below, delete
        // the old pins.stl, or the benchmarks go on reading the earlier surface while
        // pinFieldTriangles counts the new one.
        if (QFile::exists(file))
            return file;
        vrix::geometry::SurfaceMesh s;
        for (int pi = 0; pi < pins; ++pi)
            for (int pj = 0; pj < pins; ++pj) {
                // Centres lie 3 apart and the radius is 1, so neighbouring pins keep a gap of 1
                // and stay separate bodies.
                const double x = 3.0 * pi, y = 3.0 * pj;
                // Each pin adds 122 vertices from here: the cap centres at base and base + 1, the
                // bottom rim at base + 2 to base + 61, the top rim at base + 62 to base + 121. The
                // index formula below depends on this push order.
                const std::uint64_t base = s.vertices.size();
                s.vertices.push_back({x, y, 0.0});
                s.vertices.push_back({x, y, 4.0});
                for (double z : {0.0, 4.0})
                    for (int i = 0; i < segments; ++i) {
                        const double a = 2.0 * std::numbers::pi * i / segments;
                        s.vertices.push_back({x + std::cos(a), y + std::sin(a), z});
                    }
                // The modulo closes the ring: at(60, 1) is base + 2 + 60 + 0 = base + 62, the same
                // vertex as at(0, 1), so the last segment joins the first without a seam.
                auto at = [base](int i, int row) {
                    return base + 2 + std::uint64_t(row) * segments + i % segments;
                };
                for (int i = 0; i < segments; ++i) {
                    // The corner order turns all four normals out of the pin: the bottom fan takes
                    // i + 1 before i to face down, the top fan i before i + 1 to face up. The two
                    // side triangles share the diagonal from at(i, 0) to at(i + 1, 1).
                    s.triangles.push_back({base, at(i + 1, 0), at(i, 0)});
                    s.triangles.push_back({at(i, 0), at(i + 1, 0), at(i + 1, 1)});
                    s.triangles.push_back({at(i, 0), at(i + 1, 1), at(i, 1)});
                    s.triangles.push_back({base + 1, at(i, 1), at(i + 1, 1)});
                }
            }
        std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
        std::string error;
        // A failed write gives an empty path, which the static keeps for the rest of the process;
        // havePinField turns it into a skipped benchmark.
        if (!vrix::geometry::writeAsciiStl(out, s, "pins", error))
            return QString();
        return file;
    }();
    return path;
}

// Two side and two cap triangles per segment: 4 x 60 x 64 x 64 = 983,040. It must follow the
// triangles pushed above, since the item rates are computed from it.
constexpr std::int64_t pinFieldTriangles = 4LL * segments * pins * pins;

// The first call also writes the surface, so calling this ahead of the loop keeps that work out of
// the measured time. On false the error is already set and the caller has to return.
bool havePinField(benchmark::State& state)
{
    if (pinFieldStl().isEmpty()) {
        state.SkipWithError("cannot write the bench surface");
        return false;
    }
    return true;
}

void BM_MeshWorkflow_SplitPlanarSurfaces(benchmark::State& state)
{
    if (!havePinField(state))
        return;
    // Declared outside the loop so that the counter below can report the patches of the last
    // iteration.
    QList<PlanarPatch> patches;
    QString error;
    for (auto _ : state) {
        // Built anew in each iteration, so that none starts from a map changed by the one before.
        QMap<QString, QString> files{{QStringLiteral("pins"), QStringLiteral("pins.stl")}};
        if (!splitPlanarSurfaces(files, benchFolder(), cellSize, patches, error,
                                 [] { return false; })) {
            state.SkipWithError(error.toStdString().c_str());
            // SkipWithError does not leave a range-based benchmark loop by itself, so the return
            // is needed.
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * pinFieldTriangles);
    state.counters["planar_patches"] = double(patches.size());
}

void BM_MeshWorkflow_CurvatureRefinementSurfaces(benchmark::State& state)
{
    if (!havePinField(state))
        return;
    QMap<int, QString> levels;
    QString error;
    for (auto _ : state)
        if (!writeCurvatureRefinementSurfaces(pinFieldStl(), benchFolder() + "/curvature", cellSize,
                                              16.0, levels, error, [] { return false; })) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    state.SetItemsProcessed(state.iterations() * pinFieldTriangles);
    state.counters["levels"] = double(levels.size());
}

void BM_MeshWorkflow_VtkStlReaderAlone(benchmark::State& state)
{
    if (!havePinField(state))
        return;
    for (auto _ : state) {
        // A new reader each time, because Update on an unchanged VTK reader does not execute again
        // and later iterations would measure nothing.
        vtkNew<vtkSTLReader> reader;
        reader->SetFileName(pinFieldStl().toLocal8Bit().constData());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetNumberOfCells());
    }
    state.SetItemsProcessed(state.iterations() * pinFieldTriangles);
}

void BM_MeshWorkflow_FindInteriorSeedPoint(benchmark::State& state)
{
    if (!havePinField(state))
        return;
    for (auto _ : state) {
        QVector3D seed;
        if (!findInteriorSeedPoint(pinFieldStl(), seed, cellSize)) {
            state.SkipWithError("no seed found");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * pinFieldTriangles);
}

// A boundary file of 10,000 patches as OpenFOAM writes it.
const QString& boundaryFile()
{
    // Unlike the pin surface, this file is rewritten once in every process that asks for it, so
    // edits to the text below take effect without deleting anything.
    static const QString path = [] {
        const QString file = benchFolder() + QStringLiteral("/boundary");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return QString();
        // Declared after the file, so it is destroyed first and flushes its buffer while the file
        // is still open.
        QTextStream text(&out);
        text << "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                "    class       polyBoundaryMesh;\n    location    \"constant/polyMesh\";\n"
                "    object      boundary;\n}\n// * * * * * * * * * * * * * * * * * * * * //\n\n"
             << 10000 << "\n(\n";
        // Seven lines per patch, so the file has 70,000 patch lines plus 15 around them. Patch 8,
        // for example, gets 100 + 8 % 7 = 101 faces and startFace 1000800.
        for (int i = 0; i < 10000; ++i)
            text << "    patch" << i << "\n    {\n        type            wall;\n"
                 << "        inGroups        List<word> 1(wall);\n        nFaces          "
                 << 100 + i % 7 << ";\n        startFace       " << 1000000 + 100 * i
                 << ";\n    }\n";
        text << ")\n\n// ************************************************************** //\n";
        return file;
    }();
    return path;
}

// Gives an empty list when the file cannot be opened. It serves both as the timed baseline and as
// the untimed preparation of the parser's input.
QStringList readLines(const QString& path)
{
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines.append(in.readLine());
    return lines;
}

void BM_MeshWorkflow_BoundaryReadLines(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readLines(boundaryFile()).size());
}

void BM_MeshWorkflow_BoundaryParse(benchmark::State& state)
{
    // Read before the loop, so parsing alone is timed; the cost of reading is what
    // BoundaryReadLines shows.
    const QStringList lines = readLines(boundaryFile());
    int countLine = -1;
    QList<BoundaryPatchBlock> blocks;
    for (auto _ : state)
        parseBoundaryPatchBlocks(lines, countLine, blocks);
    // The same list goes into every iteration, so this also catches a parser that appends instead
    // of starting afresh: two iterations would then leave 20,000 blocks.
    if (blocks.size() != 10000)
        state.SkipWithError("the boundary file did not parse");
    state.SetItemsProcessed(state.iterations() * blocks.size());
}

// 100 MB of snappyHexMesh output in the pieces a pipe delivers (64 KiB), written to the log
// as it comes; the memory the reader needs must not grow with the output.
void BM_MeshWorkflow_SnappyOutputReader(benchmark::State& state)
{
    QByteArray chunk;
    for (int i = 0; chunk.size() < 65536; ++i) {
        chunk += "Surface refinement iteration " + QByteArray::number(i % 7) +
                 "\n------------------------------\n\n";
        chunk += "Marked for refinement due to surface intersection          : " +
                 QByteArray::number(1234 + i) + " cells.\n";
        chunk += "Determined cells to refine in = 0.01 s\nSelected for refinement : " +
                 QByteArray::number(5678 + i) + " cells (out of 123456)\n";
        chunk += "Morph iteration " + QByteArray::number(i % 5) + "\n";
        chunk += "    patch0   " + QByteArray::number(i) + "    3    3    0.001    0.0005\n";
        if (i % 50 == 0)
            chunk += "Refinement phase\n";
        if (i % 60 == 0)
            chunk += "Added 1200 out of 1200 cells (100%).\n";
    }
    // The cut falls at a fixed byte, not at a line end, so a line may begin in one piece and end
    // in the next, as it can in a pipe.
    chunk.truncate(65536);
    // 1600 x 65,536 bytes = 104,857,600 bytes, which is 100 MB counted in units of 1,048,576.
    const int chunks = 1600;
    const QString log = benchFolder() + QStringLiteral("/log.snappyHexMesh");
    std::int64_t lines = 0;
    // Reset before the starting value is read, and after the chunk is built, so that growth is
    // measured from this point and not from an earlier benchmark's peak.
    vrix::bench::resetPeakMemory();
    const double before = vrix::bench::peakMemoryMB();
    for (auto _ : state) {
        // Every iteration starts without a log, so none finds the output of the one before. The
        // removal is part of the measured time.
        QFile(log).remove();
        vrix::mesh::SnappyOutputReader reader(
            log, [](int) {}, [&lines](const QString&) { ++lines; });
        for (int i = 0; i < chunks; ++i)
            reader.consume(chunk);
        reader.finish();
        benchmark::DoNotOptimize(reader.summary().valid);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(chunks) * chunk.size());
    // The line count runs on over all iterations, hence the division to get the lines of one pass.
    state.counters["logged_lines"] = double(lines) / double(state.iterations());
    state.counters["peak_growth_MB"] = vrix::bench::peakMemoryMB() - before;
}

// A blockMesh box of 100 x 100 x 100 unit cells in ASCII, written once: internal faces first,
// then the six sides as the patches vrixGrid_<axis>_<min|max>.
constexpr int gridCells = 100;

const QString& gridPolyMesh()
{
    static const QString folder = [] {
        const QString dir = benchFolder() + QStringLiteral("/grid/constant/polyMesh");
        // The boundary file is written last, so its presence stands for the points and faces as
        // well. Keep that order, and delete the folder after changing gridCells.
        if (QFile::exists(dir + QStringLiteral("/boundary")))
            return dir;
        QDir().mkpath(dir);
        const int n = gridCells + 1;
        // x runs fastest, then y, then z, the order in which the points are written below. With n
        // = 101, point (1, 2, 3) is 1 + 101 x (2 + 101 x 3) = 30,806.
        auto point = [n](int i, int j, int k) {
            return i + n * (j + n * k);
        };
        // A printf format whose two places take the class and the object name; the longest header
        // used here fits the 256-byte buffer.
        const char* head = "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                           "    class       %s;\n    object      %s;\n}\n\n";
        char buffer[256];
        {
            std::ofstream out((dir + QStringLiteral("/points")).toStdString());
            std::snprintf(buffer, sizeof buffer, head, "vectorField", "points");
            out << buffer << n * n * n << "\n(\n";
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                        out << '(' << i * 0.01 << ' ' << j * 0.01 << ' ' << k * 0.01 << ")\n";
            out << ")\n";
        }
        std::vector<std::array<int, 4>> faces;
        // Faces normal to each axis at the planes 0..cells; internal ones first.
        auto quad = [&](int axis, int c, int u, int v) {
            int p[4][3];
            const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
            for (int q = 0; q < 4; ++q) {
                p[q][axis] = c;
                p[q][(axis + 1) % 3] = u + du[q];
                p[q][(axis + 2) % 3] = v + dv[q];
            }
            faces.push_back({point(p[0][0], p[0][1], p[0][2]), point(p[1][0], p[1][1], p[1][2]),
                             point(p[2][0], p[2][1], p[2][2]), point(p[3][0], p[3][1], p[3][2])});
        };
        for (int axis = 0; axis < 3; ++axis)
            for (int c = 1; c < gridCells; ++c)
                for (int u = 0; u < gridCells; ++u)
                    for (int v = 0; v < gridCells; ++v)
                        quad(axis, c, u, v);
        // 3 x 99 x 10,000 = 2,970,000 faces so far. The boundary faces follow directly, which
        // makes this the startFace of the first patch.
        const std::size_t internal = faces.size();
        // Axis first, then minimum before maximum: the patch loop below decodes the same order as
        // s / 2 and s % 2. Side 3 is axis 1 at its maximum and starts at 2,970,000 + 3 x 10,000 =
        // 3,000,000.
        for (int axis = 0; axis < 3; ++axis)
            for (int c : {0, gridCells})
                for (int u = 0; u < gridCells; ++u)
                    for (int v = 0; v < gridCells; ++v)
                        quad(axis, c, u, v);
        {
            std::ofstream out((dir + QStringLiteral("/faces")).toStdString());
            std::snprintf(buffer, sizeof buffer, head, "faceList", "faces");
            out << buffer << faces.size() << "\n(\n";
            for (const auto& f : faces)
                out << "4(" << f[0] << ' ' << f[1] << ' ' << f[2] << ' ' << f[3] << ")\n";
            out << ")\n";
        }
        std::ofstream out((dir + QStringLiteral("/boundary")).toStdString());
        std::snprintf(buffer, sizeof buffer, head, "polyBoundaryMesh", "boundary");
        out << buffer << "6\n(\n";
        const std::size_t side = std::size_t(gridCells) * gridCells;
        for (int s = 0; s < 6; ++s)
            out << "    vrixGrid_" << s / 2 << (s % 2 ? "_max" : "_min")
                << "\n    {\n        type symmetryPlane;\n        nFaces " << side
                << ";\n        startFace " << internal + side * std::size_t(s) << ";\n    }\n";
        out << ")\n";
        return dir;
    }();
    return folder;
}

// Describes the six sides as the validation expects them, with names built exactly as in the
// boundary file; a change to either naming has to be made in both.
QList<PlanarPatch> gridRecords()
{
    QList<PlanarPatch> records;
    const double size = gridCells * 0.01;
    for (int s = 0; s < 6; ++s) {
        PlanarPatch p;
        const int axis = s / 2;
        p.gridAxis = axis;
        p.gridAtMin = s % 2 == 0;
        p.gridCoordinate = p.gridAtMin ? 0.0 : size;
        p.name = QStringLiteral("vrixGrid_%1_%2").arg(axis).arg(p.gridAtMin ? "min" : "max");
        p.surfaceName = p.name;
        p.normal[std::size_t(axis)] = p.gridAtMin ? -1.0 : 1.0;
        // The offset is the outward normal times a point on the plane: -1 x 0 = 0 at the minimum,
        // 1 x 1.0 = 1.0 at the maximum.
        p.offset = p.gridAtMin ? 0.0 : size;
        p.tolerance = 1e-9;
        const double u[4] = {0, size, size, 0}, v[4] = {0, 0, size, size};
        for (int q = 0; q < 4; ++q) {
            // One outline edge as start x, y, z and then end x, y, z. The (q + 1) % 4 below leads
            // the fourth edge back to the first corner.
            std::array<double, 6> seg{};
            seg[std::size_t(axis)] = seg[3 + std::size_t(axis)] = p.gridCoordinate;
            seg[std::size_t((axis + 1) % 3)] = u[q];
            seg[std::size_t((axis + 2) % 3)] = v[q];
            seg[3 + std::size_t((axis + 1) % 3)] = u[(q + 1) % 4];
            seg[3 + std::size_t((axis + 2) % 3)] = v[(q + 1) % 4];
            p.outline.push_back(seg);
        }
        records.append(p);
    }
    return records;
}

// Leaves out the small boundary file. Both grid benchmarks divide by this same size, so their byte
// rates can be compared directly.
std::int64_t gridBytes()
{
    return QFileInfo(gridPolyMesh() + QStringLiteral("/points")).size() +
           QFileInfo(gridPolyMesh() + QStringLiteral("/faces")).size();
}

void BM_MeshWorkflow_PolyMeshBareRead(benchmark::State& state)
{
    // Fetches the raw bytes without parsing them, as a floor for what any reader of these two
    // files must spend.
    for (auto _ : state)
        for (const char* name : {"/points", "/faces"}) {
            QFile file(gridPolyMesh() + QLatin1String(name));
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll().size());
        }
    state.SetBytesProcessed(state.iterations() * gridBytes());
}

void BM_MeshWorkflow_ValidatePlanarPatches(benchmark::State& state)
{
    const QList<PlanarPatch> records = gridRecords();
    vrix::bench::resetPeakMemory();
    const double before = vrix::bench::peakMemoryMB();
    for (auto _ : state) {
        // Validation gets its own copy, so results written into the patches do not reach the next
        // iteration. QList shares its data until the first write, so the copy itself costs little.
        QList<PlanarPatch> patches = records;
        QString log;
        QString error;
        // What Generate lets snapping leave of a grid plane: a tenth of the grid's 0.01 m cell.
        if (!validatePlanarPatches(gridPolyMesh(), patches, log, error, 0.001,
                                   [] { return false; })) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * gridBytes());
    state.counters["mesh_MB"] = double(gridBytes()) / 1048576.0;
    state.counters["peak_growth_MB"] = vrix::bench::peakMemoryMB() - before;
}

}  // namespace

// Without UseRealTime, the iteration count and the rates rest on the main thread's CPU time, so
// work done in other threads does not show in them.
BENCHMARK(BM_MeshWorkflow_SplitPlanarSurfaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_CurvatureRefinementSurfaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_VtkStlReaderAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_FindInteriorSeedPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_BoundaryReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_BoundaryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_SnappyOutputReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_PolyMeshBareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWorkflow_ValidatePlanarPatches)->Unit(benchmark::kMillisecond);
