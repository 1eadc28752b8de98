// Cell zones of the finished mesh (simulation regions, porous and rotating volumes) and the
// topoSet dictionaries that cut them.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "geometry/model/simulationexport.h"
#include "mesh/workflow/numbertext.h"
#include "mesh/workflow/seedpoint.h"
#include "mesh/workflow/zonevolumes.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

void logInfo(const QString& message)
{
    Logger::instance().log(0, QString(), message);
}

// An unreadable file and an empty one both give an empty string; callers that must tell them apart
// pass ok.
QString readUtf8(const QString& path, bool* ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (ok)
        *ok = opened;
    return opened ? QString::fromUtf8(file.readAll()) : QString();
}

// Matches whole words only, so region1 is not found in a text that holds just region10. The word
// is escaped, which keeps a dot or bracket in a zone name from acting as pattern syntax.
bool containsWord(const QString& text, const QString& word)
{
    return QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word)))
        .match(text)
        .hasMatch();
}

QString missingTopoSetText(const QString& bin)
{
    return QStringLiteral("Required OpenFOAM tool topoSet was not found.\nMissing in:\n%1")
        .arg(QDir::toNativeSeparators(bin));
}

// system/topoSetDict with the header and the action list; `actions` writes the blocks.
template <typename Actions> bool writeTopoSetDict(const QString& caseDir, Actions actions)
{
    // Every topoSet job goes through this one file and truncates it. A dictionary must therefore
    // be run before the next one is written.
    QFile file(caseDir + QStringLiteral("/system/topoSetDict"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "FoamFile\n{\n    version 2.0;\n    format ascii;\n    class dictionary;\n"
           "    object topoSetDict;\n}\n\nactions\n(\n";
    actions(out);
    out << ");\n";
    // The stream buffers its text, so it is flushed before the status is read; otherwise a failed
    // write, for example on a full disk, could surface only after this function had returned
    // success.
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

// The cell set block; `source` writes the source line and its sourceInfo.
template <typename Source>
void writeCellSetBlock(QTextStream& out, const QString& cellSetName, Source source)
{
    out << "    {\n        name    " << cellSetName
        << ";\n        type    cellSet;\n        action  new;\n";
    source(out);
    out << "    }\n";
}

// Takes the cells of an existing zone out of the set. topoSet carries out its actions in order, so
// this block belongs after the one that creates the set and before the one that turns it into a
// zone.
void writeDeleteZoneBlock(QTextStream& out, const QString& cellSetName, const QString& zone)
{
    out << "    {\n        name    " << cellSetName
        << ";\n        type    cellSet;\n        action  delete;\n        source  zoneToCell;\n"
           "        sourceInfo\n        {\n            zone "
        << zone << ";\n        }\n    }\n";
}

// Turns the finished set into the cell zone. It comes last, because cells added to or removed from
// the set later would not reach the zone.
void writeCellZoneBlock(QTextStream& out, const QString& zoneName, const QString& cellSetName)
{
    out << "    {\n        name    " << zoneName
        << ";\n        type    cellZoneSet;\n        action  new;\n        source  setToCellZone;\n"
           "        sourceInfo\n        {\n            set "
        << cellSetName << ";\n        }\n    }\n";
}

}  // namespace

// Writes the whole recipe for one region: select the cells inside or cut by the surface, remove
// those that the listed zones already hold, then store the rest as a zone. The outside point must
// lie in the mesh but outside this surface, since topoSet uses it to tell the two sides apart. The
// zones to subtract must already exist in the mesh.
bool Mesh::writeRegionSurfaceTopoSet(const QString& surfaceRelPath, const QString& cellSetName,
                                     const QString& zoneName, const QVector3D& outsidePoint,
                                     const QStringList& subtractZoneNames) const
{
    // A quarter of the cell size, so a mesh size of 0.02 gives 0.005. The floor keeps the distance
    // above zero when meshSize is zero or tiny.
    const double nearDistance = std::max(0.25 * meshSize, 1e-6);
    return writeTopoSetDict(caseDir, [&](QTextStream& out) {
        writeCellSetBlock(out, cellSetName, [&](QTextStream& o) {
            o << "        source  surfaceToCell;\n        sourceInfo\n        {\n"
              << "            file \"" << surfaceRelPath << "\";\n"
              << "            outsidePoints\n            (\n"
              << "                (" << outsidePoint.x() << ' ' << outsidePoint.y() << ' '
              << outsidePoint.z() << ")\n            );\n"
              << "            nearDistance " << nearDistance << ";\n"
              << "            curvature -1;\n            includeCut true;\n"
                 "            includeInside true;\n            includeOutside false;\n"
                 "        }\n";
        });
        for (const QString& zone : subtractZoneNames)
            writeDeleteZoneBlock(out, cellSetName, zone);
        writeCellZoneBlock(out, zoneName, cellSetName);
    });
}

// Subtracts nothing, so cells cut by a surface shared with a neighbour are selected here even if
// the neighbour's zone already has them.
bool Mesh::writeTopoSetDictForRegionSurface(const QString& surfaceRelPath,
                                            const QString& cellSetName, const QString& zoneName,
                                            const QVector3D& outsidePoint) const
{
    return writeRegionSurfaceTopoSet(surfaceRelPath, cellSetName, zoneName, outsidePoint, {});
}

// The subtracted zone must be built first; cells on the common interface then stay with it.
bool Mesh::writeTopoSetDictForRegionSurfaceSubtractingZone(const QString& surfaceRelPath,
                                                           const QString& cellSetName,
                                                           const QString& zoneName,
                                                           const QVector3D& outsidePoint,
                                                           const QString& subtractZoneName) const
{
    return writeRegionSurfaceTopoSet(surfaceRelPath, cellSetName, zoneName, outsidePoint,
                                     {subtractZoneName});
}

// Writes a set and a zone from the shape's stored coordinates, without any surface file. Anything
// that does not normalize to a cylinder is written as a box.
bool Mesh::writeTopoSetDictForVolumeZone(const mshZone& box, const QString& cellSetName,
                                         const QString& zoneName) const
{
    return writeTopoSetDict(caseDir, [&](QTextStream& out) {
        writeCellSetBlock(out, cellSetName, [&](QTextStream& o) {
            if (normalizedZoneShape(box) == QLatin1String("cylinder")) {
                // The second point only sets the radius, as its distance from the first; the axis
                // runs from the first point to the third. With p1 at (0 0 0) and p2 at (0.3 0.4 0)
                // the radius is 0.5.
                const float dx = box.px2 - box.px1, dy = box.py2 - box.py1, dz = box.pz2 - box.pz1;
                const float radius = std::sqrt(dx * dx + dy * dy + dz * dz);
                o << "        source  cylinderToCell;\n        sourceInfo\n        {\n"
                  << "            p1 (" << box.px1 << ' ' << box.py1 << ' ' << box.pz1 << ");\n"
                  << "            p2 (" << box.px3 << ' ' << box.py3 << ' ' << box.pz3 << ");\n"
                  << "            radius " << radius << ";\n        }\n";
            } else {
                // boxToCell expects the lower corner first, then the upper one, and selects cells
                // by their centres.
                o << "        source  boxToCell;\n        sourceInfo\n        {\n"
                  << "            box (" << box.xmin << ' ' << box.ymin << ' ' << box.zmin << ") ("
                  << box.xmax << ' ' << box.ymax << ' ' << box.zmax << ");\n"
                  << "        }\n";
            }
        });
        writeCellZoneBlock(out, zoneName, cellSetName);
    });
}

// Makes a zone of faces, not cells, for a surface that may enclose no volume. The faces go
// straight into the zone, so unlike the cell zone recipes this needs one action and no
// intermediate set.
bool Mesh::writeTopoSetDictForSurfaceStl(const QString& stlRelPath, const QString& zoneName) const
{
    // This OpenFOAM reads the surface file from "surfaceName"; "name" only with a warning.
    return writeTopoSetDict(caseDir, [&](QTextStream& out) {
        out << "    {\n        name    " << zoneName
            << ";\n        type    faceZoneSet;\n        action  new;\n"
               "        source  searchableSurfaceToFaceZone;\n        sourceInfo\n        {\n"
               "            surface triSurfaceMesh;\n            surfaceName "
            << stlRelPath
            << ";\n            // Typical for thin surfaces:\n            includeCut true;\n"
               "            includeInside false;\n            includeOutside false;\n"
               "        }\n    }\n";
    });
}

// Applies whatever system/topoSetDict holds at this moment, so it must directly follow the
// matching write call. The log name carries the zone, giving log.topoSet_fluid for a zone called
// fluid, so one zone's log does not replace another's. After an abort it returns false without a
// warning box.
bool Mesh::runTopoSet(const QString& topoSet, const QString& logName, const QString& title,
                      const QString& failure)
{
    if (runFoamTool(topoSet,
                    {QStringLiteral("-case"),
                     QString(caseDir).replace(QLatin1Char('\\'), QLatin1Char('/'))},
                    QStringLiteral("log.topoSet_") + logName))
        return true;
    if (!abortRequested)
        vrix::Prompt::warning(nullptr, title, failure);
    return false;
}

// Lets splitMeshRegions put each region's cells in a zone, then makes sure the zones carry the
// expected names. It returns true if the names are already there or could be assigned by position.
// In any doubtful case it returns false and shows no box, so that the caller can fall back to
// topoSet. The order of expectedZoneNames matters, because it decides which name each numbered
// zone gets.
bool Mesh::runSplitMeshRegionsCellZones(const QStringList& expectedZoneNames)
{
    const QString exe =
        vrix::platform::openFoamInstall().executable(QStringLiteral("splitMeshRegions"));
    if (!QFileInfo::exists(exe))
        return false;
    if (!runFoamTool(exe,
                     {QStringLiteral("-case"),
                      QString(caseDir).replace(QLatin1Char('\\'), QLatin1Char('/')),
                      QStringLiteral("-makeCellZones"), QStringLiteral("-overwrite")},
                     QStringLiteral("log.splitMeshRegions")))
        return false;
    const QString path = caseDir + QStringLiteral("/constant/polyMesh/cellZones");
    bool read = false;
    QString text = readUtf8(path, &read);
    if (!read)
        return false;
    if (std::all_of(expectedZoneNames.cbegin(), expectedZoneNames.cend(),
                    [&](const QString& name) { return containsWord(text, name); }))
        return true;

    // The tool names its zones region0, region1, ...: the j-th becomes the j-th expected name.
    QSet<QString> identifiers;
    // Collects every identifier that stands before an opening brace. That also picks up the
    // FoamFile header, which does no harm because only names of the form region0, region1 and so
    // on are looked up.
    static const QRegularExpression block(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)\\b\\s*\\{"));
    for (auto it = block.globalMatch(text); it.hasNext();)
        identifiers.insert(it.next().captured(1));
    // Counts upwards from region0 and stops at the first gap: region0, region1 and region3 give 2.
    qsizetype regions = 0;
    while (identifiers.contains(QStringLiteral("region%1").arg(regions)))
        ++regions;
    // Names are given by position, so a count that differs from the expected one would put them on
    // the wrong cells. This and the blank name check come before any replacement, so a rejected
    // file stays as the tool wrote it.
    if (regions != expectedZoneNames.size())
        return false;
    for (const QString& name : expectedZoneNames)
        if (name.trimmed().isEmpty())
            return false;
    // The word boundaries keep region1 from also matching the start of region10.
    for (qsizetype j = 0; j < expectedZoneNames.size(); ++j)
        text.replace(QRegularExpression(
                         QStringLiteral("\\b%1\\b")
                             .arg(QRegularExpression::escape(QStringLiteral("region%1").arg(j)))),
                     expectedZoneNames[j].trimmed());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    out.write(text.toUtf8());
    return true;
}

// Gives each region surface its own cell zone, trying three ways in turn: keep the zones
// snappyHexMesh made, let splitMeshRegions make them for a CHT case, or cut them one by one with
// topoSet. Each successful way ends with a volume check that only reports. False means that at
// least one zone could not be built.
bool Mesh::buildRegionCellZones()
{
    const QString regionsDir = caseDir + QStringLiteral("/constant/triSurface/regions");
    const QFileInfoList regions =
        QDir(regionsDir).entryInfoList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name);
    // With no region or a single one there is nothing to tell apart, which counts as success.
    if (regions.size() < 2)
        return true;

    // The file name is the zone name: fluid.stl must end up as the zone fluid. The list follows
    // the directory sorted by name, and that is the order used to rename numbered zones.
    QStringList expected;
    for (const QFileInfo& info : regions)
        if (!info.completeBaseName().trimmed().isEmpty())
            expected.append(info.completeBaseName().trimmed());

    // snappyHexMesh zones the cells inside each region's surface and snaps the faces between
    // the zones onto it: those zones are the regions as drawn, when every cell is in one.
    const QString polyMesh = caseDir + QStringLiteral("/constant/polyMesh");
    bool madeBySnappy = false;
    try {
        const vrix::mesh::CellZoneVolumes zones = vrix::mesh::cellZoneVolumes(polyMesh);
        // Both conditions are needed: the zones must cover the mesh without gap or overlap, and
        // every expected name must hold cells. A missing zone reads as volume zero and fails the
        // test.
        madeBySnappy = zones.partitionsMesh() &&
                       std::all_of(expected.cbegin(), expected.cend(), [&](const QString& name) {
                           return zones.volume.value(name) > 0;
                       });
    } catch (const std::exception&) {
        // A mesh whose zones cannot be read is treated as having none, so the other ways still get
        // their turn.
        madeBySnappy = false;
    }
    if (madeBySnappy) {
        logInfo(QStringLiteral("Region cellZones detected after snappyHexMesh; using "
                               "snappy-generated multi-region zones."));
        reportRegionVolumes(regions);
        return true;
    }

    const QString title = QStringLiteral("Region zones");
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString topoSet = install.executable(QStringLiteral("topoSet"));
    // Checked before splitMeshRegions is tried, because topoSet is what remains if that attempt
    // fails.
    if (!QFileInfo::exists(topoSet)) {
        vrix::Prompt::warning(nullptr, title, missingTopoSetText(install.binDir));
        return false;
    }

    const QMap<QString, vrix::geometry::Point3> seeds =
        vrix::geometry::readSimulationDomains(QFileInfo(regionsDir).absolutePath());
    const std::optional<BackgroundGrid> grid = backgroundGrid();
    // Holds one point inside each region, keyed by STL file name. All are found before the first
    // zone is cut, since each region borrows another region's point as its outside point.
    QMap<QString, QVector3D> interior;
    for (const QFileInfo& info : regions) {
        // A point stored with the simulation domains is offered as a starting hint; without one
        // the search relies on the surface and the mesh size alone.
        std::optional<QVector3D> hint;
        const auto seed = seeds.constFind(info.completeBaseName());
        if (seed != seeds.cend())
            hint = QVector3D(float(seed->x), float(seed->y), float(seed->z));
        QVector3D point;
        if (!findInteriorSeedPoint(info.absoluteFilePath(), point, meshSize, hint)) {
            Logger::instance().log(
                2, QString(),
                QStringLiteral("No interior mesh seed could be found for region STL: %1")
                    .arg(info.fileName()));
            return false;
        }
        // topoSet looks the point up in the mesh, whose inner faces lie on the grid's planes.
        if (grid) {
            const std::array<double, 3> moved =
                grid->offGrid({double(point.x()), double(point.y()), double(point.z())});
            point = QVector3D(float(moved[0]), float(moved[1]), float(moved[2]));
        }
        interior.insert(info.fileName(), point);
    }

    // The split is tried for CHT cases only; other cases go straight on to cutting with the STL
    // surfaces.
    if (isChtMeshCase() && runSplitMeshRegionsCellZones(expected)) {
        logInfo(QStringLiteral("Region cellZones built with splitMeshRegions."));
        reportRegionVolumes(regions);
        return true;
    }
    Logger::instance().log(1, QString(),
                           QStringLiteral("splitMeshRegions did not produce all expected region "
                                          "cellZones; falling back to region STL topoSet."));
    // Each zone leaves out the cells of the zones before it: a cell cut by the interface
    // between two regions would otherwise belong to both.
    QStringList built;
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const QString zone = regions[i].completeBaseName().trimmed();
        if (zone.isEmpty())
            return false;
        // The first region uses the second one's interior point and all later regions use the
        // first one's. For three regions the choices are 1, 0, 0. This relies on the regions not
        // overlapping, so that a point inside one lies outside the other.
        const qsizetype other = i == 0 ? 1 : 0;
        const auto outside = interior.constFind(regions[other].fileName());
        if (outside == interior.cend()) {
            vrix::Prompt::warning(
                nullptr, title,
                QStringLiteral("Cannot find an outside point while building the %1 cellZone.")
                    .arg(zone));
            return false;
        }
        // For regions A, B and C the lists to subtract are empty, then A, then A and B. Cells cut
        // by a shared interface thus stay with the region whose file name sorts first.
        if (!writeRegionSurfaceTopoSet(QStringLiteral("constant/triSurface/regions/") +
                                           regions[i].fileName(),
                                       zone + QStringLiteral("Cells"), zone, *outside, built))
            return false;
        if (!runTopoSet(topoSet, zone, title,
                        QStringLiteral("topoSet failed while building the %1 cellZone.").arg(zone)))
            return false;
        logInfo(QStringLiteral("Region cellZone built from STL: %1").arg(zone));
        // Added only after topoSet succeeded, because the next dictionary refers to this zone by
        // name and needs it in the mesh.
        built.append(zone);
    }
    reportRegionVolumes(regions);
    return true;
}

// Compares the volume of each region's cells with the volume its STL encloses, logs both, and
// warns about large differences. It reads the zones back from disk, so it must run after they are
// written. It changes nothing and returns no verdict: a poor match does not fail the zone build.
void Mesh::reportRegionVolumes(const QFileInfoList& regions)
{
    // Beyond this share of its body's volume a region's cells no longer stand for it: a solid's
    // heat source, a fluid's capacity, the place of the interface are off by as much.
    constexpr double kTolerance = 0.03;
    vrix::mesh::CellZoneVolumes zones;
    try {
        zones = vrix::mesh::cellZoneVolumes(caseDir + QStringLiteral("/constant/polyMesh"));
    } catch (const std::exception& e) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("The region volumes could not be checked: %1")
                                   .arg(QString::fromUtf8(e.what())));
        return;
    }
    QStringList departures;
    for (const QFileInfo& info : regions) {
        const QString name = info.completeBaseName().trimmed();
        double body = 0;
        try {
            body = vrix::mesh::enclosedStlVolume(info.absoluteFilePath());
        } catch (const std::exception&) {
            // A surface whose volume cannot be computed is left out of the comparison, and the
            // other regions are still checked.
            continue;
        }
        // Written as a negation so that NaN is skipped along with zero and negative volumes; the
        // division below needs a positive body.
        if (!(body > 0))
            continue;
        // A region without a zone counts as zero cells and shows up as a departure of -100 %.
        const double cells = zones.volume.value(name);
        // Signed share of the body: 0.95 m3 of cells for a body of 1 m3 gives -0.05, which is
        // logged as -5.00 %, exceeds the tolerance and is reported as 5.0 % less than the body.
        const double departure = (cells - body) / body;
        logInfo(QStringLiteral("Region %1: %2 m3 of cells for a body of %3 m3 (%4 %).")
                    .arg(name, vrix::mesh::textG(cells), vrix::mesh::textG(body),
                         QString::number(100 * departure, 'f', 2)));
        // The negated comparison also reports a NaN departure, which a plain greater-than test
        // would let through.
        if (!(std::abs(departure) <= kTolerance))
            departures.append(tr("Region %1: its cells hold %2 m³, %3 % %4 its body's %5 m³.")
                                  .arg(name, vrix::mesh::textG(cells),
                                       QString::number(100 * std::abs(departure), 'f', 1),
                                       departure < 0 ? tr("less than") : tr("more than"),
                                       vrix::mesh::textG(body)));
    }
    if (departures.isEmpty())
        return;
    const QString text =
        departures.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
        tr("The mesh does not follow the drawn bodies: heat sources, capacities and the place of "
           "each interface are off by as much. Generate again with a smaller cell size.");
    // The log gets the text in every case; the box is held back after an abort.
    Logger::instance().log(1, QStringLiteral("WRN_REGION_VOLUME"), text);
    if (!abortRequested)
        vrix::Prompt::warning(nullptr, QStringLiteral("Region zones"), text);
}

// Shared worker for porous and rotating zones, with the flag choosing which zones are taken and
// how they are named. It writes and runs one dictionary per zone and stops at the first failure,
// leaving the zones already cut in the mesh. A CHT case or an empty selection counts as success,
// so the caller need not test for either.
bool Mesh::buildVolumeCellZones(bool rotating)
{
    const QString kind = rotating ? QStringLiteral("rotating") : QStringLiteral("porous");
    if (isChtMeshCase()) {
        logInfo(QStringLiteral("Skipping %1 cellZone build for CHT mesh workflow.").arg(kind));
        return true;
    }
    QList<mshZone> selected;
    for (const mshZone& zone : refinementZones)
        if ((rotating ? zone.rotating : zone.porous) && zoneIsValid(zone))
            selected.append(zone);
    if (selected.isEmpty())
        return true;

    const QString title =
        rotating ? QStringLiteral("Rotating zones") : QStringLiteral("Porous zones");
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString topoSet = install.executable(QStringLiteral("topoSet"));
    if (!QFileInfo::exists(topoSet)) {
        vrix::Prompt::warning(nullptr, title, missingTopoSetText(install.binDir));
        return false;
    }
    // Rotating zones are numbered after every zone of the list, so an unnamed porous box and an
    // unnamed rotating box never share a name.
    const int offset = rotating ? int(refinementZones.size()) : 0;
    for (int k = 0; k < selected.size(); ++k) {
        const QString zone = zoneDisplayName(selected[k], k + offset);
        // The helper set gets the suffix Cells, which keeps it apart from the zone of the same
        // base name.
        if (!writeTopoSetDictForVolumeZone(selected[k], zone + QStringLiteral("Cells"), zone))
            return false;
        if (!runTopoSet(topoSet, zone, title,
                        QStringLiteral("topoSet failed while building the %1 %2 cellZone.")
                            .arg(zone, kind)))
            return false;
        logInfo((rotating ? QStringLiteral("Rotating cellZone built: %1")
                          : QStringLiteral("Porous cellZone built: %1"))
                    .arg(zone));
    }
    return true;
}

bool Mesh::buildPorousCellZones()
{
    return buildVolumeCellZones(false);
}

// Works through the same system/topoSetDict as the porous pass, so the two must run one after the
// other, not side by side.
bool Mesh::buildRotatingCellZones()
{
    return buildVolumeCellZones(true);
}
