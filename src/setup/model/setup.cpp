#include "setup/model/setup.h"

#include "base/logger.h"
#include "base/namelists.h"
#include "setup/model/casetext.h"

#include <QFileInfo>

Setup::Setup(QObject* parent) : QObject(parent)
{
    registerSetupRecordTypes();
}

void Setup::setRegionLocator(RegionLocator locator)
{
    regionLocator_ = std::move(locator);
}

void Setup::resetState()
{
    static_cast<SetupState&>(*this) = SetupState();
}

bool Setup::radiationSolved() const
{
    return heat_transfer && radiation_model != 0 && !high_speed;
}

QString Setup::meshBoundaryPath() const
{
    return projectPath + QStringLiteral("/Mesh/constant/polyMesh/boundary");
}

void Setup::setPath(QString path)
{
    casePath = path + QStringLiteral("/Setup");
    projectPath = path;
    refreshWallPatchPairs();
    refreshInterfacePatchPairs();
}

void Setup::applyConfig(setupConfig cfg)
{
    steady = cfg.steady;
    iteration_number = cfg.iteration_number;
    time_step = cfg.time_step;
    total_step = cfg.total_step;
    write_interval = cfg.write_interval > 1 ? cfg.write_interval : 1;
    simulation_type = cfg.simulation_type;
    model = cfg.model;
    flow_type = cfg.flow_type;
    high_speed = cfg.high_speed && !cfg.flow_type && !cfg.mixture && cfg.simulation_type == 1;
    adaptive = cfg.adaptive && !high_speed;
    flow_mode = cfg.flow_mode;
    heat_transfer = cfg.heat_transfer;
    radiation_model = cfg.radiation_model;
    acoustic_model = cfg.acoustic_model;
    acoustic_sound_speed = cfg.acoustic_sound_speed;
    mixture = cfg.mixture;
    combustion_model = cfg.combustion_model;
    combustion_materials =
        cfg.combustion_materials.isEmpty() ? defaultSpeciesMaterials() : cfg.combustion_materials;
    ignition = cfg.ignition;
    reaction_mechanism = cfg.reaction_mechanism;
    vof = cfg.vof;
    surface_tension = cfg.surface_tension;
    phase1_properties = cfg.phase1_properties;
    phase2_properties = cfg.phase2_properties;
    vof_initial_conditions = cfg.vof_initial_conditions;
    mixture_gas1 = cfg.mixture_gas1.trimmed();
    mixture_gas2 = cfg.mixture_gas2.trimmed();
    mixture1_properties = cfg.mixture1_properties;
    mixture2_properties = cfg.mixture2_properties;
    num_core = cfg.num_core > 1 ? cfg.num_core : 1;
    // Gravity only matters with heat transfer or two phases; the environment keeps its flag.
    if (!heat_transfer && !vof)
        buoyancy = false;
}

void Setup::setPref(double Pref)
{
    pRef = Pref;
}

void Setup::setEnvironment(setupEnvironment env)
{
    environment = env;
    pRef = env.pRefAbs;
    buoyancy = env.buoyancy;
    TRef = env.TRef;
    g = env.g;
    if (!heat_transfer && !vof)
        environment.buoyancy = false;
}

void Setup::clearZoneAssignments()
{
    porousCoefficients.clear();
    porousLengths.clear();
    porousResistances.clear();
    rotatingAxes.clear();
    rotatingRpm.clear();
}

void Setup::retainRotatingZones(QStringList validZones)
{
    const QStringList removed = namesNotIn(rotatingRpm.keys(), validZones);
    for (const QString& zone : rotatingAxes.keys())
        if (!validZones.contains(zone))
            rotatingAxes.remove(zone);
    for (const QString& zone : rotatingRpm.keys())
        if (!validZones.contains(zone))
            rotatingRpm.remove(zone);
    if (!removed.isEmpty())
        Logger::instance().log(
            0, QString(),
            QStringLiteral("Removed rotation settings for deleted or non-rotating zones: ") +
                removed.join(QStringLiteral(", ")));
}

void Setup::setPorous(QString zoneName, double ksiX, double ksiY, double ksiZ, double length)
{
    const QString zone = zoneName.trimmed();
    if (zone.isEmpty())
        return;
    porousCoefficients.insert(zone, QVector3D(float(ksiX), float(ksiY), float(ksiZ)));
    porousLengths.insert(zone, length);
    porousResistances.remove(zone);
}

void Setup::setPorousResistance(QString zoneName, setupPorousZoneResistance resistance)
{
    const QString zone = zoneName.trimmed();
    if (!zone.isEmpty() && porousCoefficients.contains(zone))
        porousResistances.insert(zone, resistance);
}

void Setup::setRotating(QString zoneName, QString axis, double rpm)
{
    const QString zone = zoneName.trimmed();
    const QString axisText = axis.trimmed();
    if (zone.isEmpty() || axisText.isEmpty())
        return;
    rotatingAxes.insert(zone, axisText);
    rotatingRpm.insert(zone, rpm);
}

void Setup::setMaterial(setupMaterial mat)
{
    fluidMaterial = mat;
}

void Setup::setSolidMaterial(setupMaterial mat)
{
    solidMaterial = mat;
}

void Setup::setRegionRoles(QString fluidZone, QString solidZone)
{
    fluidRegion = fluidZone.trimmed();
    solidRegion = solidZone.trimmed();
    domain_roles.clear();
    if (!fluidRegion.isEmpty())
        domain_roles.insert(fluidRegion, QStringLiteral("fluid"));
    if (!solidRegion.isEmpty())
        domain_roles.insert(solidRegion, QStringLiteral("solid"));
}

void Setup::setDomainRoles(QMap<QString, QString> roles)
{
    domain_roles.clear();
    fluidRegion.clear();
    solidRegion.clear();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty())
            continue;
        const bool solid = it.value().trimmed().toLower() == QLatin1String("solid");
        domain_roles.insert(name, solid ? QStringLiteral("solid") : QStringLiteral("fluid"));
        QString& primary = solid ? solidRegion : fluidRegion;
        if (primary.isEmpty())
            primary = name;
    }
}

void Setup::setInlets(QList<strInlet> list)
{
    inlets = list;
}

void Setup::setOutlets(QList<strOutlet> list)
{
    outlets = list;
}

void Setup::setWalls(QList<strWall> list)
{
    walls = list;
    refreshWallPatchPairs();
}

void Setup::setSymmetries(QList<strSymmetry> list)
{
    symmetries = list;
}

void Setup::setInterfaces(QList<strInterface> list)
{
    interfaces = list;
    refreshInterfacePatchPairs();
}

// A wall on an internal baffle covers both halves of the pair the mesh made of it.
void Setup::refreshWallPatchPairs()
{
    const QString boundary = meshBoundaryPath();
    if (projectPath.isEmpty() || !QFileInfo::exists(boundary))
        return;
    for (strWall& wall : walls) {
        const QString name = wall.geometryName.trimmed();
        if (name.isEmpty())
            continue;
        const QString master = name + QStringLiteral("_master");
        const QString slave = name + QStringLiteral("_slave");
        const bool paired =
            dictionaryHasBlock(boundary, master) && dictionaryHasBlock(boundary, slave);
        wall.patchMaster = paired ? master : QString();
        wall.patchSlave = paired ? slave : QString();
    }
}

// An interface takes the baffle pair of its name; with a single pair in the mesh, an interface
// still named generically takes that pair and its name.
void Setup::refreshInterfacePatchPairs()
{
    const QString boundary = meshBoundaryPath();
    if (projectPath.isEmpty() || !QFileInfo::exists(boundary))
        return;
    QStringList pairs;
    for (const QString& raw : dictionaryBlockNames(boundary)) {
        const QString name = raw.trimmed();
        if (!name.endsWith(QLatin1String("_master"), Qt::CaseInsensitive))
            continue;
        const QString base = name.left(name.size() - 7);
        if (!base.isEmpty() && !pairs.contains(base) &&
            dictionaryHasBlock(boundary, base + QStringLiteral("_slave")))
            pairs << base;
    }
    for (strInterface& f : interfaces) {
        const QString name = f.geometryName.trimmed();
        const QString master = name + QStringLiteral("_master");
        const QString slave = name + QStringLiteral("_slave");
        if (!name.isEmpty() && dictionaryHasBlock(boundary, master) &&
            dictionaryHasBlock(boundary, slave)) {
            f.patchMaster = master;
            f.patchSlave = slave;
        } else if (pairs.size() == 1) {
            f.patchMaster = pairs.first() + QStringLiteral("_master");
            f.patchSlave = pairs.first() + QStringLiteral("_slave");
            if (name.isEmpty() || name.compare(QLatin1String("interface"), Qt::CaseInsensitive) == 0)
                f.geometryName = pairs.first();
        } else {
            f.patchMaster.clear();
            f.patchSlave.clear();
        }
    }
}

namespace {
template <typename Record>
void removeRecordsOf(QList<Record>& records, const QString& patch)
{
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        if (records.at(i).geometryName.trimmed() == patch)
            records.removeAt(i);
}
}  // namespace

void Setup::unassignBCs(QString patchName, QString keepType)
{
    const QString patch = patchName.trimmed();
    if (patch.isEmpty())
        return;
    if (keepType != QLatin1String("Inlet"))
        removeRecordsOf(inlets, patch);
    if (keepType != QLatin1String("Outlet"))
        removeRecordsOf(outlets, patch);
    if (keepType != QLatin1String("Wall"))
        removeRecordsOf(walls, patch);
    if (keepType != QLatin1String("Symmetry"))
        removeRecordsOf(symmetries, patch);
    if (keepType != QLatin1String("Interface"))
        removeRecordsOf(interfaces, patch);
}
