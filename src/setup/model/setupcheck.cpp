#include "base/logger.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/boundaryroles.h"
#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/regiontopology.h"
#include "setup/model/setup.h"

#include <QFileInfo>

namespace {
bool refuse(const QString& title, const QString& text)
{
    vrix::Prompt::warning(nullptr, title, text);
    return false;
}

bool sameWord(const QString& value, const char* word)
{
    return value.trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
}  // namespace

bool Setup::setupCheck()
{
    const QString failedTitle = tr("Setup check failed");
    const QStringList errors = validationErrors();
    if (!errors.isEmpty())
        return refuse(failedTitle,
                      tr("Correct these settings before proceeding to Solution:\n\n%1")
                          .arg(errors.join(QLatin1Char('\n'))));

    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    // Eddy dissipation runs on the one-step reacting mixture of the combustion library.
    if (combustion_model == 1 && flow_mode) {
        const QString library = install.pluginLibrary(QStringLiteral("libvrixCombustionThermo"));
        if (!QFileInfo::exists(library))
            return refuse(tr("Combustion runtime"),
                          tr("The EDM thermodynamic library is missing:\n%1\nInstall "
                             "libvrixCombustionThermo.so from the Vrix runtime package before "
                             "solving.")
                              .arg(library));
    }

    if (simulation_type == 2) {
        const QStringList pairs = touchingSameRoleRegionPairs(projectPath, domain_roles);
        if (!pairs.isEmpty()) {
            Logger::instance().log(1, QStringLiteral("SET_CHT_REGION_ROLES"),
                                   QStringLiteral("Invalid CHT same-role touching region pairs: ") +
                                       pairs.join(QStringLiteral(", ")));
            return refuse(tr("CHT domain check failed"),
                          tr("CHT interfaces must connect a fluid domain to a solid domain.\n\n"
                             "The following touching domains have the same role:\n\n%1\n\n"
                             "Please merge same-role touching domains, or change one domain role "
                             "before proceeding to Solution.")
                              .arg(pairs.join(QLatin1Char('\n'))));
        }
    }

    bool freestream = false;
    for (const strInlet& in : inlets)
        freestream = freestream || sameWord(in.inletType, "Freestream");
    bool openOutlet = false;
    for (const strOutlet& out : outlets)
        openOutlet = openOutlet || sameWord(out.outletType, "Open");
    if (!inlets.isEmpty() && outlets.isEmpty() && !freestream)
        return refuse(failedTitle, tr("At least one outlet boundary condition is required when an "
                                      "inlet is defined."));
    if (!outlets.isEmpty() && inlets.isEmpty() && !openOutlet && !vof)
        return refuse(failedTitle, tr("At least one inlet boundary condition is required when an "
                                      "outlet is defined."));

    const QString boundary = meshBoundaryPath();
    const QStringList patches = readBoundaryPatchNames(boundary);
    if (patches.isEmpty()) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("No patches found in mesh boundary file."));
        return refuse(failedTitle, tr("The mesh boundary file is missing, unreadable, or contains "
                                      "no patches. Generate or load a valid mesh before "
                                      "proceeding to Solution."));
    }

    const QStringList blocks = dictionaryBlockNames(boundary);
    const QString fanLibrary = install.pluginLibrary(QStringLiteral("libvrixFan"));
    for (const strInterface& f : interfaces) {
        if (!isFanInterface(f))
            continue;
        if (!blocks.contains(interfaceMasterPatch(f)) || !blocks.contains(interfaceSlavePatch(f)))
            return refuse(tr("Fan interface"),
                          tr("Fan '%1' requires both sides of an internal surface. Generate its "
                             "interface mesh before proceeding.")
                              .arg(f.geometryName));
        if (!(f.swirlAngle == 0.0) && !QFileInfo::exists(fanLibrary))
            return refuse(tr("Fan swirl library"),
                          tr("The fan swirl library is missing:\n%1\nBuild or install "
                             "libvrixFan.so before running a nonzero swirl angle.")
                              .arg(fanLibrary));
    }

    // Every interface that is neither fan nor porous is written as a thin wall, a wall on both
    // halves; the mesh must have made them walls (an interface baffle is cyclic, and wall entries
    // on a cyclic patch are fatal).
    if (simulation_type == 1) {
        const QMap<QString, QString> types = readMeshPatchTypes(projectPath);
        for (const strInterface& f : interfaces) {
            if (isFanOrPorousInterface(f))
                continue;
            const QString master = interfaceMasterPatch(f);
            const QString slave = interfaceSlavePatch(f);
            if (master.isEmpty() || master == slave ||
                types.value(master) != QLatin1String("wall") ||
                types.value(slave) != QLatin1String("wall"))
                return refuse(failedTitle,
                              tr("Thin wall '%1' requires both sides meshed as wall patches. "
                                 "Generate its Thin wall mesh before proceeding.")
                                  .arg(f.geometryName));
        }
    }

    bool wallPatch = false;
    for (const QString& patch : patches)
        wallPatch = wallPatch || patch.trimmed() == QLatin1String("wall");
    bool wallRecord = false;
    for (const strWall& w : walls)
        wallRecord = wallRecord || w.geometryName.trimmed() == QLatin1String("wall");
    if (wallPatch && !wallRecord) {
        strWall wall;
        wall.geometryName = QStringLiteral("wall");
        wall.flowType = QStringLiteral("noSlip");
        wall.thermalType = QStringLiteral("zeroGradient");
        wall.temperature = 0.0;
        wall.heatFlux = 0.0;
        walls.append(wall);
        setBoundaryPatchType(boundary, QStringLiteral("wall"), QStringLiteral("wall"));
        Logger::instance().log(0, QString(),
                               QStringLiteral("Wall BC auto-assigned to patch 'wall'."));
    }

    QStringList assigned;
    const auto assign = [&](const QString& name) {
        if (!name.trimmed().isEmpty())
            assigned << name.trimmed();
    };
    for (const strInlet& r : inlets)
        assign(r.geometryName);
    for (const strOutlet& r : outlets)
        assign(r.geometryName);
    for (const strWall& r : walls)
        assign(r.geometryName);
    for (const strSymmetry& r : symmetries)
        assign(r.geometryName);
    for (const strInterface& r : interfaces)
        assign(r.geometryName);
    QStringList unassigned;
    for (const QString& raw : patches) {
        const QString patch = raw.trimmed();
        if (!patch.isEmpty() && patch != QLatin1String("defaultFaces") &&
            !patch.startsWith(QLatin1String("processor")) && !assigned.contains(patch))
            unassigned << patch;
    }
    if (!unassigned.isEmpty()) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("Unassigned boundary patches: ") +
                                   unassigned.join(QStringLiteral(", ")));
        return refuse(tr("Unassigned boundary patches"),
                      tr("Some boundary patches have no boundary condition assigned:\n\n%1\n\n"
                         "Please assign them in Setup.")
                          .arg(unassigned.join(QLatin1Char('\n'))));
    }

    QString error;
    if (!assignBoundaryRoles(projectPath + QStringLiteral("/Mesh"), inlets, outlets, walls,
                             symmetries, &error))
        return refuse(tr("Boundary setup failed"), error);
    return true;
}
