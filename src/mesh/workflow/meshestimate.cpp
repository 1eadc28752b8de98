// The refinement a run would ask snappyHexMesh for, in the terms of the cell-count estimate.
#include "mesh/workflow/cellestimate.h"
#include "mesh/workflow/curvaturerefinement.h"
#include "mesh/workflow/mesh.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace {

// The curvature bands of a surface, kept for the last cell size and angle asked of it: the
// estimate follows every key typed into the cell size.
std::vector<double> curvatureBands(const std::shared_ptr<const vrix::mesh::SurfaceMeasures>& m,
                                   double cellSize, double angleDeg)
{
    // The weak pointer lets a surface be released when nobody else uses it; the memo alone does
    // not keep it in memory.
    struct Memo {
        std::weak_ptr<const vrix::mesh::SurfaceMeasures> measures;
        double cellSize = 0.0, angle = 0.0;
        std::vector<double> bands;
    };
    static std::vector<Memo> memos;
    // The exact comparison of doubles is intended: only a repeated request with the very same
    // values may reuse the bands. An expired entry locks to null and cannot match a live surface.
    for (const Memo& memo : memos)
        if (memo.measures.lock() == m && memo.cellSize == cellSize && memo.angle == angleDeg)
            return memo.bands;
    // First each triangle gets a level from its curvature, then the levels are smoothed over
    // regions, and finally the areas are summed by level, so the index into the result is the
    // level.
    std::vector<double> bands = vrix::mesh::curvatureBandAreas(
        *m,
        vrix::mesh::smoothRegionLevels(
            m->surface, curvatureTriangleLevels(m->surface, cellSize, angleDeg), angleDeg),
        cellSize);
    // Removes entries whose surface is gone and the older entry of this surface. There is thus one
    // entry for each live surface, however many cell sizes are typed.
    std::erase_if(memos, [&m](const Memo& memo) {
        const auto held = memo.measures.lock();
        return !held || held == m;
    });
    memos.push_back({m, cellSize, angleDeg, bands});
    return bands;
}

}  // namespace

// Each level halves the cell, and the result is the first level at which the cell is no larger
// than asked for. A cell of 1 and a size of 0.3 give log2(3.33) = 1.74, so level 2 and cells of
// 0.25. A size not below the cell gives 0, and the level stops at 6. The negated comparisons also
// turn NaN away.
int Mesh::levelForSize(double cellSize, double size)
{
    if (!(cellSize > 0.0) || !(size > 0.0) || !(size < cellSize))
        return 0;
    const double level = std::ceil(std::log2(cellSize / size));
    if (!(level >= 1.0))
        return 0;
    return level > 6.0 ? 6 : int(level);
}

// Collects areas and volumes with their levels and counts no cells itself. A cell size or fluid
// volume that is not positive gives a demand without any entries. It reads the surface files in
// the case folder, so these must be written first.
vrix::mesh::RefinementDemand Mesh::refinementDemand(double cellSize, double fluidVolume) const
{
    using vrix::mesh::RefinementDemand;
    RefinementDemand demand;
    demand.cellSize = cellSize;
    demand.fluidVolume = fluidVolume;
    if (!(cellSize > 0.0) || !(fluidVolume > 0.0))
        return demand;
    const QHash<QString, mshSurface> settings = surfaceSettingsByName();
    // A size counts only when refinement is switched on for the surface; otherwise the level is 0.
    const auto sizeLevel = [&](const mshSurface& s) {
        return s.refinement && s.size > 0.0 ? levelForSize(cellSize, s.size) : 0;
    };

    // The boundary surfaces: their own level, and the curvature bands round their bends.
    for (const QString& file : perPatchStlFiles()) {
        const QString name = QFileInfo(file).completeBaseName();
        if (name.startsWith(QLatin1String("ifc_"), Qt::CaseInsensitive))
            continue;
        const std::shared_ptr<const vrix::mesh::SurfaceMeasures> m =
            vrix::mesh::surfaceMeasures(file, false);
        if (!m)
            continue;
        const auto s = settings.constFind(name.trimmed().toLower());
        // A surface without settings adds no entry of its own, but its bends are still counted
        // below.
        if (s != settings.cend())
            demand.surfaces.push_back({m->area, sizeLevel(*s), 1});
        if (curvatureAngleDeg > 0.0) {
            const std::vector<double> bands = curvatureBands(m, cellSize, curvatureAngleDeg);
            // Starts at 1 because band 0 is the area that needs no refinement.
            for (int level = 1; level < int(bands.size()); ++level)
                if (bands[std::size_t(level)] > 0)
                    demand.distanceBands.push_back({bands[std::size_t(level)], level, 1});
        }
    }

    // Internal surfaces: a baffle's cut cells are refined at least once on both sides; a
    // refinement-only surface with a size refines the box round it.
    const QString internal = caseDir + QStringLiteral("/constant/triSurface/internal");
    for (const QFileInfo& info :
         QDir(internal).entryInfoList({QStringLiteral("*.stl")}, QDir::Files)) {
        const QString name = info.completeBaseName();
        const mshSurface s = lookupSurfaceSettings(settings, name);
        // A wall or an interface counts as a surface with two sides, a porous one as a volume. An
        // interface that is not a wall and has a size adds both: its area here and its box below.
        const bool faceZone = s.wall || s.porous || isInterfaceSurfaceName(name);
        const int level = sizeLevel(s);
        if (faceZone && !s.porous) {
            if (const auto m = vrix::mesh::surfaceMeasures(info.absoluteFilePath(), false))
                demand.surfaces.push_back({m->area, std::max(1, level), 2});
        }
        if ((s.porous || !s.wall) && level > 0) {
            const StlBlock block = stlBoundingBlock({info.absoluteFilePath()}, 0.0, s.size);
            if (!block.anyVertex)
                continue;
            // The padding gives a flat surface a volume too. With extents 10, 10 and 0 and a size
            // of 2 the pad is 3, so the box is 13 x 13 x 3 = 507.
            const double pad = 1.5 * s.size;
            double volume = 1.0;
            for (int a = 0; a < 3; ++a)
                volume *= double(block.corners[6][a] - block.corners[0][a]) + pad;
            demand.volumes.push_back({volume, level});
        }
    }

    for (const mshZone& z : refinementZones) {
        if (!z.refinement || !zoneIsValid(z))
            continue;
        double volume = 0.0;
        // The distance from point 1 to point 2 is the radius, kept squared because the volume
        // needs it so; the distance from point 1 to point 3 is the length. Points (0,0,0), (2,0,0)
        // and (0,0,5) give pi x 4 x 5, about 62.8.
        if (normalizedZoneShape(z) == QLatin1String("cylinder")) {
            const double r2 = std::pow(double(z.px2 - z.px1), 2) + std::pow(double(z.py2 - z.py1), 2) +
                              std::pow(double(z.pz2 - z.pz1), 2);
            const double length = std::sqrt(std::pow(double(z.px3 - z.px1), 2) +
                                            std::pow(double(z.py3 - z.py1), 2) +
                                            std::pow(double(z.pz3 - z.pz1), 2));
            volume = std::numbers::pi * r2 * length;
        } else {
            // The absolute value keeps the volume positive when minimum and maximum are swapped.
            volume = std::abs(double(z.xmax - z.xmin) * double(z.ymax - z.ymin) *
                              double(z.zmax - z.zmin));
        }
        demand.volumes.push_back({volume, levelForSize(cellSize, z.target_cell_size)});
    }

    // Narrow gaps: each face's half of the gap to the opposite face, refined until the gap
    // holds the cells per gap asked for.
    const QString closed = caseDir + QStringLiteral("/constant/triSurface/closed_geometry.stl");
    if (cellsPerGap > 0) {
        if (const auto m = vrix::mesh::surfaceMeasures(closed, true)) {
            for (const vrix::mesh::SurfaceMeasures::Gap& gap : m->gaps) {
                if (!(gap.width > 0.0))
                    continue;
                // How many times smaller than the base cell a cell must be. Three cells per gap, a
                // cell of 2 and a width of 1 give 6, and log2(6) = 2.58 rounds up to level 3:
                // cells of 0.25, four across the gap. At 1 or below the base cells already
                // suffice.
                const double across = cellsPerGap * cellSize / gap.width;
                if (!(across > 1.0))
                    continue;
                const int level = std::min(6, int(std::ceil(std::log2(across))));
                // Half the width, because the opposite face brings the other half; the full width
                // would count the gap twice.
                demand.volumes.push_back({gap.area * gap.width / 2.0, level});
            }
        }
    }
    return demand;
}
