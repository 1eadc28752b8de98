/*
 * Prepares a case on disk before the solver starts: it splits a conjugate heat transfer mesh into
 * regions and produces the view factors for surface radiation. The split must come before
 * radiation work on regions, since that work edits the boundary file under
 * constant/<region>/polyMesh. The serial and the parallel radiation paths choose their regions in
 * the same way and share one routine that runs the two utilities. The bool results tell the caller
 * whether to go on; failures in the preparation steps are shown to the user here, and true is also
 * returned when there is no radiation to prepare.
 */
#include "base/logger.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/tools.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "solver/regionprep.h"
#include "solver/solver.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>

namespace {

void warnCht(const QString& text)
{
    vrix::Prompt::warning(nullptr, QStringLiteral("Vrix CHT"), text);
}

void warnRadiation(const QString& text)
{
    vrix::Prompt::warning(nullptr, QStringLiteral("Vrix Radiation"), text);
}

}  // namespace

// Runs in a fixed order: check the layout and the tool, make the zones disjoint, save the region
// fields, split, restore the fields, then adapt them to the new patches. The first check stops the
// run when all three signs of a multi-region layout are absent; one of them is enough to go on.
bool Solver::prepareConjugateCase(const QString& nativeCase, const QString& splitTool)
{
    if (regionSubfolders(caseFolder_ + QStringLiteral("/0")).isEmpty() &&
        regionSubfolders(caseFolder_ + QStringLiteral("/system")).isEmpty() &&
        !QFile::exists(caseFolder_ + QStringLiteral("/constant/regionProperties"))) {
        Logger::instance().log(2, QStringLiteral("ERR_CHT_LAYOUT"),
                               QStringLiteral("CHT solver selected but region-specific case folders are missing."));
        warnCht(QStringLiteral("CHT solver selected, but the multi-region case layout is incomplete.\n\n"
                               "Expected region-specific folders under 0/ and system/, plus "
                               "constant/regionProperties."));
        return false;
    }
    if (splitTool.isEmpty()) {
        Logger::instance().log(2, QStringLiteral("ERR_CHT_SPLIT"),
                               QStringLiteral("splitMeshRegions executable not found."));
        warnCht(QStringLiteral("splitMeshRegions executable not found.\n\nA multi-region CHT case "
                               "cannot be prepared without it."));
        return false;
    }
    const QStringList regions = readCellZoneNames(projectFolder_);
    if (!normalizeCellZones(caseFolder_, regions)) {
        Logger::instance().log(2, QStringLiteral("ERR_CHT_ZONES"),
                               QStringLiteral("Failed to normalize CHT cellZones before splitMeshRegions."));
        warnCht(QStringLiteral("The CHT cellZones could not be normalized.\n\nEach mesh cell must "
                               "belong to exactly one fluid/solid region."));
        return false;
    }
    // The split writes region fields of its own into 0/<region>: the Setup case's files, copied
    // in before, are put back afterwards.
    QMap<QString, QByteArray> regionFiles;
    QDirIterator files(caseFolder_ + QStringLiteral("/0"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The name x is a dummy whose absolutePath gives the 0 folder in the same form as the
        // paths compared with it. So 0/T is skipped as a file of the whole case, while 0/fluid/T
        // is kept.
        if (QFileInfo(path).absolutePath() == QFileInfo(caseFolder_ + QStringLiteral("/0/x")).absolutePath())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            regionFiles.insert(path, file.readAll());
    }
    // With -overwrite the region meshes replace the existing data instead of going to a new time
    // folder; the steps below rely on finding them under constant/<region>.
    if (!runFoamUtility(splitTool,
                        {QStringLiteral("-case"), nativeCase, QStringLiteral("-cellZonesOnly"),
                         QStringLiteral("-overwrite")},
                        QStringLiteral("splitMeshRegions"))) {
        warnCht(QStringLiteral("splitMeshRegions failed.\n\nThe CHT case could not be prepared from "
                               "the fluid/solid cellZones."));
        return false;
    }
    // Restoring has to come before the loop below, which edits these same files; afterwards it
    // would undo the removed and added patch entries.
    for (auto it = regionFiles.cbegin(); it != regionFiles.cend(); ++it)
        vrix::platform::writeFileAtomically(it.key(), it.value());
    // A region where nothing could be merged is logged and does not stop the preparation, as it
    // may simply have no such patch. After a merge the patch is gone from the mesh, so its field
    // entries are deleted too. Patches still without an entry are filled in last, against the
    // final patch list.
    for (const QString& region : regions) {
        if (mergePatchIntoWall(caseFolder_ + QStringLiteral("/constant/") + region +
                                   QStringLiteral("/polyMesh/boundary"),
                               QStringLiteral("closed_geometry"),
                               {QStringLiteral("wall-out"), QStringLiteral("wall")})) {
            Logger::instance().log(0, QString(),
                                   QStringLiteral("Merged closed_geometry into wall patch for region ") +
                                       region + QLatin1Char('.'));
            removePatchEntries(caseFolder_, region, QStringLiteral("closed_geometry"));
        } else {
            Logger::instance().log(1, QString(),
                                   QStringLiteral("closed_geometry patch was not merged for region ") +
                                       region + QLatin1Char('.'));
        }
        addMissingRegionPatchEntries(caseFolder_, region);
        QFile::remove(caseFolder_ + QStringLiteral("/0/") + region + QStringLiteral("/cellToRegion"));
    }
    QFile::remove(caseFolder_ + QStringLiteral("/0/cellToRegion"));
    return true;
}

// Joins the subfolders of constant and system without duplicates and keeps those whose own
// radiationProperties selects view factors. Folders such as polyMesh drop out because they hold no
// such file. Outside a conjugate case the list is empty.
QStringList Solver::radiationRegions(bool conjugate) const
{
    QStringList regions;
    if (!conjugate)
        return regions;
    for (const QString& r : regionSubfolders(caseFolder_ + QStringLiteral("/constant")) +
                                regionSubfolders(caseFolder_ + QStringLiteral("/system")))
        if (!regions.contains(r) &&
            radiationUsesViewFactor(caseFolder_ + QStringLiteral("/constant/") + r +
                                    QStringLiteral("/radiationProperties")))
            regions << r;
    return regions;
}

// Returns true at once when neither the case nor a region uses view factors, so missing utilities
// matter just to cases that need them. If regions are found, they alone are processed, even when
// the case-level file selects view factors too; otherwise an empty region name stands for the mesh
// of the whole case. The first failure ends the work.
bool Solver::prepareRadiation(bool conjugate, const QString& faceAgglomerate,
                              const QString& viewFactorsGen)
{
    const bool radiation =
        radiationUsesViewFactor(caseFolder_ + QStringLiteral("/constant/radiationProperties"));
    const QStringList regions = radiationRegions(conjugate);
    if (!radiation && regions.isEmpty())
        return true;
    if (faceAgglomerate.isEmpty() || viewFactorsGen.isEmpty()) {
        Logger::instance().log(2, QStringLiteral("ERR_RAD_TOOLS"),
                               QStringLiteral("Radiation viewFactor preprocessing utilities are missing."));
        warnRadiation(QStringLiteral("S2S radiation needs faceAgglomerate and viewFactorsGen before the "
                                     "solver starts.\n\nOne or both executables were not found in the "
                                     "packaged OpenFOAM bin folder."));
        return false;
    }
    if (conjugate && !regions.isEmpty()) {
        for (const QString& region : regions)
            if (!runS2SViewFactors(region, faceAgglomerate, viewFactorsGen)) {
                warnRadiation(QStringLiteral("S2S radiation preprocessing failed for region:\n") + region +
                              QStringLiteral("\n\nThe solver was not started because the view-factor "
                                             "files were not generated."));
                return false;
            }
        return true;
    }
    if (!runS2SViewFactors(QString(), faceAgglomerate, viewFactorsGen)) {
        warnRadiation(QStringLiteral("S2S radiation preprocessing failed.\n\nThe solver was not "
                                     "started because the view-factor files were not generated."));
        return false;
    }
    return true;
}

// Works in three dependent steps: put the radiating patches into the viewFactorWall group,
// agglomerate their faces, then compute the view factors from that agglomeration. An empty launch
// list runs the utilities directly; otherwise its first item is the program to start and the rest
// are its leading arguments.
bool Solver::runS2SViewFactors(const QString& region, const QString& faceAgglomerate,
                               const QString& viewFactorsGen, const QStringList& launch)
{
    QStringList arguments{QStringLiteral("-case"), QDir::toNativeSeparators(caseFolder_)};
    const QString r = region.trimmed();
    if (!r.isEmpty())
        arguments << QStringLiteral("-region") << r;
    const QString suffix = r.isEmpty() ? QString() : QStringLiteral(" (region ") + r + QLatin1Char(')');
    reportRadiationStep(QStringLiteral("Generating S2S view-factor data") + suffix + QStringLiteral("..."));
    const QString constant = caseFolder_ + QStringLiteral("/constant") +
                             (r.isEmpty() ? QString() : QLatin1Char('/') + r);
    const QString boundary = constant + QStringLiteral("/polyMesh/boundary");
    // The patches the view-factor dictionary agglomerates take part as well: a region's faces
    // to its neighbours are mapped walls.
    if (!addWallGroups(boundary, QStringLiteral("viewFactorWall"),
                       dictionaryBlockNames(constant + QStringLiteral("/viewFactorsDict")))) {
        Logger::instance().log(2, QStringLiteral("ERR_RAD_GROUP"),
                               QStringLiteral("Failed to add viewFactorWall group to ") + boundary);
        return false;
    }
    // Under MPI each utility runs on every rank's part of the mesh.
    auto runTool = [&](const QString& tool, const QString& label) {
        if (launch.isEmpty())
            return runFoamUtility(tool, arguments, label);
        return runFoamUtility(launch.first(),
                              launch.mid(1) + QStringList{tool} + arguments + QStringList{QStringLiteral("-parallel")},
                              label);
    };
    reportRadiationStep(QStringLiteral("Agglomerating radiation wall faces") + suffix + QStringLiteral("..."));
    // faceAgglomerate stops on some snapped walls while it merges their faces down to a few (a
    // cluster of three faces whose outline is not one loop makes it look up two faces that share
    // no edge): it is run again stopping at more faces, and at last with every face its own.
    const QString dictionary = constant + QStringLiteral("/viewFactorsDict");
    // The loop ends because the dictionary has a limited number of coarser steps. Starting from a
    // level of 10, the tool runs with 10, 30, 90 and then without patch blocks, four times at
    // most. The changed dictionary stays on disk, so a later run on the same case starts from the
    // level that worked.
    while (!runTool(faceAgglomerate, QStringLiteral("faceAgglomerate") + suffix)) {
        if (!coarsenFaceAgglomeration(dictionary))
            return false;
        Logger::instance().log(1, QStringLiteral("RAD_PRE"),
                               QStringLiteral("faceAgglomerate") + suffix +
                                   QStringLiteral(" is run again with a coarser agglomeration: ") +
                                   QDir::toNativeSeparators(dictionary));
    }
    reportRadiationStep(QStringLiteral("Calculating S2S view factors") + suffix + QStringLiteral("..."));
    if (!runTool(viewFactorsGen, QStringLiteral("viewFactorsGen") + suffix))
        return false;
    reportRadiationStep(QStringLiteral("S2S view-factor data generated") + suffix + QLatin1Char('.'));
    return true;
}

// Has to run after the case is decomposed into as many parts as cores, because the utilities then
// read the processor folders. The launcher and tool paths are used as given, so the caller must
// have found them before; prepareRadiation makes that check for the two utilities.
bool Solver::prepareParallelRadiation(bool conjugate, int cores, const QString& launcher,
                                      const QString& faceAgglomerate, const QString& viewFactorsGen)
{
    const bool radiation =
        radiationUsesViewFactor(caseFolder_ + QStringLiteral("/constant/radiationProperties"));
    const QStringList regions = radiationRegions(conjugate);
    if (!radiation && regions.isEmpty())
        return true;
    // The decomposition does not carry the view factors into the processor folders: they are
    // computed again on the ranks' meshes.
    const QStringList launch = QStringList{launcher} + vrix::platform::mpiLauncherOptions() +
                               QStringList{QStringLiteral("-np"), QString::number(cores)};
    const QStringList targets = conjugate && !regions.isEmpty() ? regions : QStringList{QString()};
    for (const QString& region : targets)
        if (!runS2SViewFactors(region, faceAgglomerate, viewFactorsGen, launch)) {
            warnRadiation(QStringLiteral("S2S radiation preprocessing failed.\n\nThe solver was not "
                                         "started because the view-factor files were not generated."));
            return false;
        }
    return true;
}

// Handling pending events lets the window show the message before the next long tool run. Other
// queued events, user input among them, are handled here as well, so slots may run in the middle
// of the preparation.
void Solver::reportRadiationStep(const QString& message)
{
    Logger::instance().log(0, QStringLiteral("RAD_PRE"), message);
    emit statusMessageToMainWin(message);
    QCoreApplication::processEvents();
}
