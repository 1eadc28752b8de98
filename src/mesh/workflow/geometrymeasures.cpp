/*
 * Measures triangle surfaces and STL files for volume, sharp-edge share and cell size, and tells
 * whether a point lies inside the bodies of a project. Unusable input gives a fallback value, such
 * as 0 or an empty text, not an error, so callers must treat those values as "unknown". The point
 * questions all end in isPointInStl, which reads its file again on each call; asking about many
 * points repeats that cost. The functions keep no state of their own between calls.
 */
#include "mesh/workflow/geometrymeasures.h"

#include "base/logger.h"
#include "geometry/kernel/largepages.h"
#include "mesh/workflow/stlvertexlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vtkCleanPolyData.h>
#include <vtkExtractEdges.h>
#include <vtkFeatureEdges.h>
#include <vtkMultiObjectMassProperties.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSelectEnclosedPoints.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The region STL files of a project in name order, outer shells left out; `exists` tells
// whether the project has a regions folder at all.
QStringList regionFiles(const QString& projectFolder, bool& exists)
{
    // `exists` tells a missing folder from an empty one: isPointInsideDomain turns to the closed
    // geometry only when the folder is missing. The name order also decides which region
    // regionContainingPoint reports when several enclose the point.
    const QDir folder(projectFolder + QStringLiteral("/Mesh/constant/triSurface/regions"));
    exists = folder.exists();
    QStringList files;
    if (!exists)
        return files;
    for (const QFileInfo& info :
         folder.entryInfoList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name))
        if (!info.fileName().endsWith(QLatin1String("_outer.stl"), Qt::CaseInsensitive))
            files.append(info.absoluteFilePath());
    return files;
}

// The number of distinct edges (point pairs) of the polygons of a surface, as vtkExtractEdges
// counts them; nothing, and the count left to that filter, for a surface with other cells
// (vertices, lines, strips) or a polygon edge from a point to itself.
std::optional<vtkIdType> polygonEdgeCount(vtkPolyData* surface)
{
    // No edge can have this key: the point count stays below 2^32 - 1, so ids fit in 32 bits and
    // none is all ones.
    constexpr std::uint64_t vacant = ~std::uint64_t(0);
    if (surface->GetNumberOfVerts() > 0 || surface->GetNumberOfLines() > 0 ||
        surface->GetNumberOfStrips() > 0 || surface->GetNumberOfPoints() >= vtkIdType(vacant >> 32))
        return std::nullopt;
    vtkCellArray* polys = surface->GetPolys();
    // An open-addressed table of edge keys, at most half full.
    std::size_t capacity = 1024;
    // A polygon has as many edges as corners, so the connectivity length bounds the keys. 1000
    // triangles have 3000 ids and get 8192 slots. The capacity must stay a power of two, because
    // the slot is taken with a bit mask.
    while (capacity < 2 * std::size_t(polys->GetNumberOfConnectivityIds()))
        capacity *= 2;
    std::vector<std::uint64_t> table = vrix::geometry::filledList(capacity, vacant);
    vtkIdType count = 0;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);)
        for (vtkIdType k = 0; k < size; ++k) {
            const auto a = std::uint64_t(ids[k]);
            const auto b = std::uint64_t(ids[(k + 1) % size]);
            // A polygon of a single point also ends here, since its next corner wraps round to
            // itself.
            if (a == b)
                return std::nullopt;
            // The smaller id goes into the upper half, so neighbours that run along an edge in
            // opposite directions share one key: 5 to 2 and 2 to 5 both give (2 << 32) | 5.
            const std::uint64_t key = a < b ? (a << 32) | b : (b << 32) | a;
            // The low bits of the product depend only on the low bits of the key, that is on the
            // larger id. Folding the upper half in lets both ids affect the slot.
            const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
            std::size_t slot = std::size_t(h ^ (h >> 32)) & (capacity - 1);
            // Linear probing; it ends because at least half of the slots stay vacant.
            while (table[slot] != vacant && table[slot] != key)
                slot = (slot + 1) & (capacity - 1);
            if (table[slot] == vacant) {
                table[slot] = key;
                ++count;
            }
        }
    return count;
}

}  // namespace

double closedSurfaceVolume(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfPolys() == 0)
        return 0.0;
    // Triangles that only repeat each other's coordinates look open to the mass filter. Tolerance
    // 0 merges exactly coincident points and moves none.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(surface);
    clean->SetTolerance(0.0);
    vtkNew<vtkMultiObjectMassProperties> mass;
    mass->SetInputConnection(clean->GetOutputPort());
    mass->Update();
    const double volume = mass->GetTotalVolume();
    // One open or non-manifold object makes the whole result 0, even when the others are closed.
    return mass->GetAllValid() && std::isfinite(volume) && volume > 0.0 ? volume : 0.0;
}

double estimateCellCount(double volume, double cellSize)
{
    if (!std::isfinite(volume) || !std::isfinite(cellSize) || volume <= 0.0 || cellSize <= 0.0)
        return 0.0;
    // Dividing three times avoids cellSize cubed, which could underflow to 0 for a tiny size. A
    // volume of 1 at size 0.1 gives about 1000 cells.
    const double count = volume / cellSize / cellSize / cellSize;
    return std::isfinite(count) && count > 0.0 ? count : 0.0;
}

double estimateCellSizeFromClosedGeometry(const QString& triSurfaceFolder)
{
    const QString path =
        QDir(triSurfaceFolder).absoluteFilePath(QStringLiteral("add/closed_geometry.stl"));
    if (QFileInfo::exists(path))
        return stlVolumeAndCellSize({path}, 100000).first;
    Logger::instance().log(2, QStringLiteral("ERR027"),
                           QStringLiteral("Missing ") + path +
                               QStringLiteral(" (required for cell size estimate)."));
    return 1.0;
}

std::pair<double, double> stlVolumeAndCellSize(const QStringList& files, int targetCells)
{
    double volume = 0.0;
    for (const QString& path : files) {
        const std::shared_ptr<const vrix::mesh::StlVertexLines> lines =
            vrix::mesh::sharedStlVertexLines(path);
        const std::vector<std::array<float, 3>>& corners = lines->vertices;
        // Three corners in a row form a triangle; an incomplete group at the end is ignored.
        for (size_t t = 0; t + 3 <= corners.size(); t += 3) {
            const float* A = corners[t].data();
            const float* B = corners[t + 1].data();
            const float* C = corners[t + 2].data();
            // A . (B x C) / 6 is the signed volume of the tetrahedron from the origin to the
            // triangle. Over a closed, evenly oriented surface the parts outside the body cancel.
            // Corners (1,0,0), (0,1,0), (0,0,1) give 1/6.
            const float cx = B[1] * C[2] - B[2] * C[1];
            const float cy = B[2] * C[0] - B[0] * C[2];
            const float cz = B[0] * C[1] - B[1] * C[0];
            volume += double(A[0] * cx + A[1] * cy + A[2] * cz) / 6.0;
        }
    }
    // The sign is dropped only after all files are summed, so the files may together form one
    // closed surface, facing inwards or outwards.
    volume = std::abs(volume);
    if (volume < 1e-12)
        volume = 1e-6;
    // targetCells is a divisor and must be positive. A volume of 1 with 100000 cells gives a size
    // of about 0.0215.
    return {std::cbrt(volume / double(targetCells)), volume};
}

double sharpEdgeFraction(vtkPolyData* surface, double featureAngle)
{
    if (!surface)
        return 0.0;
    vtkIdType edges = 0;
    if (const std::optional<vtkIdType> counted = polygonEdgeCount(surface)) {
        edges = *counted;
    } else {
        vtkNew<vtkExtractEdges> all;
        all->SetInputData(surface);
        all->Update();
        edges = all->GetOutput()->GetNumberOfCells();
    }
    if (edges < 1)
        return 0.0;
    vtkNew<vtkFeatureEdges> features;
    features->SetInputData(surface);
    // Only edges between two polygons that meet at a sharp angle are left. Boundary edges still
    // count in the divisor, and a surface whose triangles share no points has no feature edges at
    // all.
    features->BoundaryEdgesOff();
    features->NonManifoldEdgesOff();
    features->ManifoldEdgesOff();
    features->FeatureEdgesOn();
    features->SetFeatureAngle(featureAngle);
    features->Update();
    return double(features->GetOutput()->GetNumberOfCells()) / double(edges);
}

QString formatPositiveNumber(double value, bool compact)
{
    if (!std::isfinite(value) || value <= 0.0)
        return {};
    QString text;
    if (compact) {
        text = QString::number(value, 'f', 1);
        // A value that one decimal would show as zero changes to exponent form: 0.04 becomes
        // "4.0e-02", not "0.0".
        if (text.toDouble() == 0.0)
            text = QString::number(value, 'e', 1);
    } else {
        text = QString::number(value, 'g', 12);
    }
    // The 'g' format drops trailing zeros, so 2.0 arrives here as "2" and leaves as "2.0"; "1e-05"
    // stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        text += QStringLiteral(".0");
    return text;
}

bool isPointInStl(const QString& stlPath, double x, double y, double z)
{
    if (!QFileInfo::exists(stlPath))
        return false;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(stlPath.toLocal8Bit().constData());
    reader->Update();
    vtkPolyData* surface = reader->GetOutput();
    // A file that could not be read leaves an empty surface and also ends here.
    if (surface->GetNumberOfPoints() <= 2 || surface->GetNumberOfCells() == 0)
        return false;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(x, y, z);
    vtkNew<vtkPolyData> probe;
    probe->SetPoints(points);
    vtkNew<vtkSelectEnclosedPoints> select;
    select->SetInputData(probe);
    select->SetSurfaceData(surface);
    // The tolerance is a fraction of the surface's bounding box diagonal, not a length.
    select->SetTolerance(1e-9);
    select->Update();
    return select->IsInside(0) != 0;
}

QString regionContainingPoint(const QString& projectFolder, double x, double y, double z)
{
    bool exists = false;
    for (const QString& file : regionFiles(projectFolder, exists))
        if (isPointInStl(file, x, y, z))
            return QFileInfo(file).completeBaseName();
    return {};
}

bool isPointInsideDomain(const QString& projectFolder, double x, double y, double z)
{
    bool exists = false;
    const QStringList regions = regionFiles(projectFolder, exists);
    // An existing regions folder has the final word: if it is empty or no region encloses the
    // point, the answer is false and the closed geometry is not asked.
    if (exists) {
        for (const QString& file : regions)
            if (isPointInStl(file, x, y, z))
                return true;
        return false;
    }
    const QString closed =
        projectFolder + QStringLiteral("/Mesh/constant/triSurface/add/closed_geometry.stl");
    return QFileInfo::exists(closed) && isPointInStl(closed, x, y, z);
}
