// Every numeric field that a Setup dialog fills from a stored record, opened on a record that
// holds a value and applied without an edit: the value comes back bit for bit, in SI and in
// imperial units, and the case written from it is byte for byte the case written before. A value
// just outside what the field takes is never changed either: it is kept, or the apply is
// refused with a message and nothing is stored.
#include "setup/dialogs/casewidetesting.h"
#include "setup/dialogs/environmentdialog.h"
#include "setup/dialogs/ignitiondialog.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/dialogs/materialdialogtesting.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/physicsdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/dialogs/zonedialog.h"
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "support/channelcase.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace vrix::test;

namespace {

// Drives one table of rows through a single loop. A row names the physics of its case, a hook that
// shapes the record, accessors for one number, and an opener that builds the dialog and wires its
// Apply back into the Setup. For a tried number the loop prepares a Setup, stores the number,
// applies the dialog once in SI and writes a baseline case; it then repeats the apply on copies of
// that record in both unit systems and compares values and files. The parts share projectDir,
// which the fixture creates and deletes, and the global unit system, which goes back to 0 after an
// apply.
QTemporaryDir* projectDir = nullptr;
// The channel, and the channel with a cyclic baffle "baffle" across it.
QString project()
{
    // Usable only between SetUpTestSuite and TearDownTestSuite, since projectDir is null outside
    // them.
    return projectDir->path() + QStringLiteral("/Values");
}
QString baffleProject()
{
    return projectDir->path() + QStringLiteral("/Baffle");
}

// Adds to the channel's physics the one choice that concerns geometry: with baffle set, the Setup
// points at the project that has the cyclic pair.
struct CasePhysics : ChannelPhysics {
    bool baffle = false;
};

// Gives a fresh Setup its path, its records and its physics. A row's adjust and put run after it,
// because they index entries such as inlets[0] that have to exist by then.
void prepareCase(::Setup& s, const CasePhysics& p)
{
    s.setPath(p.baffle ? baffleProject() : project());
    setChannelRecords(s);
    setChannelPhysics(s, p);
}

// A dialog opened on the case's records as the Setup stage opens it, whose Apply hands what it
// read back into the case.
struct Opened {
    // Owns the dialog. The connected lambdas hold the Setup by reference, so the Setup has to
    // outlive this object.
    std::unique_ptr<QDialog> dialog;
    // Object name of the button that applies the dialog; the default serves the openers that
    // return the dialog alone.
    const char* applyButton = "pushButton";
};
using Opener = std::function<Opened(::Setup&, const CasePhysics&)>;

// Follows the order context, records, units, patch selection, then connect. Because the connection
// comes last, nothing emitted while loading can reach the Setup; what arrives in s.inlets was sent
// by the Apply.
Opened inlet(::Setup& s, const CasePhysics& p)
{
    auto d = std::make_unique<Inlet>();
    d->populateInlet(project());
    d->setExistingOutlets(s.outlets);
    // The second argument is true only for a plain incompressible flow: compressible, mixture and
    // combustion cases each turn it off.
    d->setConfig(p.turbulent, !p.compressible && !p.mixture && !p.combustion, s.heat_transfer,
                 false);
    d->setEnvironment({});
    d->setRadiation(p.radiation != 0);
    d->setVofConfig(p.vof, QStringLiteral("Water"), QStringLiteral("Air"));
    d->setMixtureConfig(p.mixture, s.mixture_gas1, s.mixture_gas2);
    d->setCombustionConfig(p.combustion, QStringLiteral("methane-air"));
    d->setInlet(s.inlets);
    d->updateUnitsUI();
    d->selectPatch(QStringLiteral("inlet"));
    // This connection is what lets the test see the value the dialog read back. Without it the
    // record would stay as it was and match itself, so a new opener needs the same wiring.
    QObject::connect(d.get(), &Inlet::inletToSetup,
                     [&s](const QList<strInlet>& list) { s.inlets = list; });
    return {std::move(d), "pushButton_apply"};
}

// Mirrors inlet() with the roles swapped: the inlets are the existing neighbours and the outlet
// list is what Apply replaces. It opens the plain channel project, so its rows must not use baffle
// physics.
Opened outlet(::Setup& s, const CasePhysics& p)
{
    auto d = std::make_unique<Outlet>();
    d->populateOutlet(project());
    d->setExistingInlets(s.inlets);
    d->setConfig(p.turbulent, !p.compressible && !p.mixture && !p.combustion, s.heat_transfer);
    d->setEnvironment({});
    d->setRadiation(p.radiation != 0);
    d->setVofConfig(p.vof, QStringLiteral("Water"), QStringLiteral("Air"));
    d->setCombustionConfig(p.combustion, QStringLiteral("methane-air"));
    d->setOutlet(s.outlets);
    d->updateUnitsUI();
    d->selectPatch(QStringLiteral("outlet"));
    QObject::connect(d.get(), &Outlet::outletToSetup,
                     [&s](const QList<strOutlet>& list) { s.outlets = list; });
    return {std::move(d), "pushButton_apply"};
}

// The wall on the solid side offers convection.
Opener wall(bool solidSide = false)
{
    // Captures solidSide by value, because the returned opener is kept in the table and called
    // long after wall() has returned.
    return [solidSide](::Setup& s, const CasePhysics& p) {
        auto d = std::make_unique<Wall>();
        d->populateWall(project());
        // Naming "walls" as owned by a solid is what brings up the convection fields; the rows for
        // ambient temperature and heat transfer coefficient pass true for that reason.
        d->setSolidOwnedPatches(solidSide ? QStringList{"walls"} : QStringList{});
        d->setHeat(s.heat_transfer);
        d->setRadiation(p.radiation != 0);
        d->setVofConfig(p.vof, QStringLiteral("Water"));
        d->setWall(s.walls);
        d->updateUnitsUI();
        d->selectPatch(QStringLiteral("walls"));
        QObject::connect(d.get(), &Wall::wallToSetup,
                         [&s](const QList<strWall>& list) { s.walls = list; });
        return Opened{std::move(d), "pushButton_apply"};
    };
}

// Reads the baffle project whatever p says, so a row that uses it needs physics with baffle set;
// otherwise the dialog and the Setup would point at different projects.
Opened interface(::Setup& s, const CasePhysics& p)
{
    auto d = std::make_unique<Interface>();
    d->populateInterface(baffleProject());
    d->setContext(p.heat, 1);
    d->setVofConfig(p.vof, QStringLiteral("Water"));
    d->setInterfaces(s.interfaces);
    d->selectPatch(QStringLiteral("baffle"));
    QObject::connect(d.get(), &Interface::interfaceToSetup,
                     [&s](const QList<strInterface>& list) { s.interfaces = list; });
    return {std::move(d)};
}

// Loads the three porous maps under the zone name "porous", the same key that the porous hook
// fills and the accessors read.
Opened porousZone(::Setup& s, const CasePhysics&)
{
    auto d = std::make_unique<Zone>();
    d->setZoneKind(0);
    d->setZoneNames({QStringLiteral("porous")}, QStringLiteral("porous"));
    d->setPorousLossCoefficients(s.porousCoefficients);
    d->setPorousLengths(s.porousLengths);
    d->setPorousResistances(s.porousResistances);
    // Porous data returns on two signals: loss coefficients with the length on this one, viscous
    // and inertial resistances on the next. Both are wired, so rows for either model check what
    // the dialog really sent.
    QObject::connect(d.get(), &Zone::porousToSetup,
                     [&s](const QString& z, double x, double y, double zz, double length) {
                         s.setPorous(z, x, y, zz, length);
                     });
    QObject::connect(d.get(), &Zone::porousResistanceToSetup,
                     [&s](const QString& z, const setupPorousZoneResistance& r) {
                         s.setPorousResistance(z, r);
                     });
    return {std::move(d), "pushButton_apply"};
}

// The same Zone dialog as porousZone, switched to its rotating kind by 1 in place of 0. Axis and
// speed come back together, so the "rotor" entry must exist in both maps beforehand.
Opened rotatingZone(::Setup& s, const CasePhysics&)
{
    auto d = std::make_unique<Zone>();
    d->setZoneKind(1);
    d->setZoneNames({QStringLiteral("rotor")}, QStringLiteral("rotor"));
    d->setRotatingAxes(s.rotatingAxes);
    d->setRotatingSpeeds(s.rotatingRpm);
    QObject::connect(
        d.get(), &Zone::rotatingToSetup,
        [&s](const QString& z, const QString& axis, double rpm) { s.setRotating(z, axis, rpm); });
    return {std::move(d), "pushButton_apply"};
}

// Heat and VOF are enabled before the record is loaded, and the whole environment record comes
// back at once, so a member the dialog altered along the way would show up in the written case.
Opened environment(::Setup& s, const CasePhysics& p)
{
    auto d = std::make_unique<Environment>();
    d->setHeatEnabled(p.heat);
    d->setVofEnabled(p.vof);
    d->loadEnvironmentToUi(s.environment);
    QObject::connect(d.get(), &Environment::envToSetup,
                     [&s](const setupEnvironment& e) { s.setEnvironment(e); });
    return {std::move(d)};
}

// The dialog deals in a single number, so the signal carries just the tension and nothing else in
// the Setup can change.
Opened vofProperties(::Setup& s, const CasePhysics&)
{
    auto d = std::make_unique<VofDialog>();
    d->setPhases(QStringLiteral("Water"), QStringLiteral("Air"), s.surface_tension);
    QObject::connect(d.get(), &VofDialog::surfaceTensionApplied,
                     [&s](double tension) { s.surface_tension = tension; });
    return {std::move(d)};
}

// The conditions are a map keyed by region name. The one region offered here is fluidRegionName(),
// the key that levelFill and boxFill write under, and Apply replaces the whole map.
Opened vofInit(::Setup& s, const CasePhysics&)
{
    auto d = std::make_unique<VofInitDialog>();
    d->loadConfiguration(QStringLiteral("Water"), QStringLiteral("Air"), {s.fluidRegionName()},
                         s.vof_initial_conditions);
    QObject::connect(d.get(), &VofInitDialog::configurationApplied,
                     [&s](const setupVofInitialConditions& c) { s.vof_initial_conditions = c; });
    return {std::move(d), "pushButton_2"};
}

Opened ignition(::Setup& s, const CasePhysics&)
{
    auto d = std::make_unique<IgnitionDialog>();
    d->setIgnition(s.ignition);
    // A raw pointer for the lambda, since d is moved into the result below. It stays valid because
    // the lambda runs only while this same dialog emits its signal.
    IgnitionDialog* shown = d.get();
    // The record is read on accepted, so an Apply that is refused leaves s.ignition untouched.
    QObject::connect(shown, &QDialog::accepted, [&s, shown] { s.ignition = shown->ignition(); });
    return {std::move(d), "pushButton_2"};
}

// Passes in just the three settings the acoustic field depends on and copies back only the sound
// speed. Copying the whole config would overwrite the Setup with the defaults of the members not
// filled here.
Opened physics(::Setup& s, const CasePhysics&)
{
    auto d = std::make_unique<Physics>();
    setupConfig c;
    c.flow_mode = s.flow_mode;
    c.acoustic_model = s.acoustic_model;
    c.acoustic_sound_speed = s.acoustic_sound_speed;
    d->setConfig(c);
    Physics* shown = d.get();
    QObject::connect(shown, &QDialog::accepted, [&s, shown] {
        s.acoustic_sound_speed = shown->config().acoustic_sound_speed;
    });
    return {std::move(d)};
}

// The material of the fluid, of the solid, or a combustion species.
enum class MaterialOf { Fluid, Solid, Species };
// One opener for three places where a material is stored. The choice in of decides both which
// record fills the dialog and which one the result goes back to, and the two must agree or the
// test would compare a record that Apply did not write.
Opener material(MaterialOf of)
{
    return [of](::Setup& s, const CasePhysics& p) {
        materialtest::MaterialOpening opening;
        opening.heat = p.heat;
        opening.incompressible = !p.compressible;
        opening.turbulent = p.turbulent;
        // Radiation 2 is the P1 case of the test below; it brings up the absorption and emission
        // fields.
        opening.p1 = p.radiation == 2;
        opening.fluidMaterial = s.fluidMaterial;
        // A solid needs a setting with two domains: the dialog opens on "steel" while "air" stays
        // the fluid, and the roles map tells them apart.
        if (of == MaterialOf::Solid) {
            opening.fluid = false;
            opening.solidAllowed = true;
            opening.domains = {"air", "steel"};
            opening.current = "steel";
            opening.fluidDomain = "air";
            opening.solidDomain = "steel";
            opening.roles = {{"air", "fluid"}, {"steel", "solid"}};
            opening.solidMaterial = s.solidMaterial;
        }
        if (of == MaterialOf::Species) {
            opening.species = true;
            opening.requiredState = QStringLiteral("Gas");
            // A species is edited through the opening's fluid slot. value() returns a default
            // material when CH4 is absent, so the row's hook inserts it first.
            opening.fluidMaterial = s.combustion_materials.value(QStringLiteral("CH4"));
        }
        auto d = std::make_unique<Material>();
        opening.applyTo(*d);
        // Sends the result to the record it came from. list[0] is enough because each opening puts
        // one material under test.
        QObject::connect(d.get(), &Material::matData, [&s, of](const QList<setupMaterial>& list) {
            if (of == MaterialOf::Solid)
                s.solidMaterial = list[0];
            else if (of == MaterialOf::Species)
                s.combustion_materials.insert(QStringLiteral("CH4"), list[0]);
            else
                s.fluidMaterial = list[0];
        });
        return Opened{std::move(d)};
    };
}

// One field: the physics of its case, what else the record needs to show the field, where the
// stored value lives, the dialog, and the range of values the field keeps as they are.
struct Row {
    // Names the row in the failure trace, so it should be unique in the table.
    const char* label;
    CasePhysics physics;
    // May be empty; the loop tests it before the call. It runs before put, so it can create the
    // entry that put writes to.
    std::function<void(::Setup&)> adjust;
    // Takes a non-const Setup because several accessors go through operator[], which may insert an
    // entry.
    std::function<double(::Setup&)> get;
    std::function<void(::Setup&, double)> put;
    Opener open;
    // Both ends are inclusive: values from low to high must be kept without a message, and the
    // nearest number past either end may be refused. The defaults of 1e300 leave the field
    // practically unbounded.
    double low = -1e300;
    double high = 1e300;
};

// The stored value at `ref`, read and written as a double (a float narrows on writing).
template <class Ref>
Row row(const char* label, CasePhysics p, std::function<void(::Setup&)> adjust, Ref ref,
        Opener open, double low = -1e300, double high = 1e300)
{
    // One accessor that returns a reference serves as both getter and setter. The unary plus in
    // put turns that reference into a plain value, so decltype names double or float and the cast
    // converts v; without it the cast would be to a reference type.
    return {label,
            p,
            std::move(adjust),
            [ref](::Setup& s) { return double(ref(s)); },
            [ref](::Setup& s, double v) { ref(s) = decltype(+ref(s))(v); },
            std::move(open),
            low,
            high};
}

// What generating the case gives: its files, or the refusal.
struct Written {
    // File name to full content, held in memory, so writing the next case into the same folder
    // cannot alter an earlier result.
    QMap<QString, QByteArray> files;
    // Messages of a generation that wrote nothing; empty when files is filled.
    QStringList refusal;
    // Compares both members, so two refused cases count as equal when their messages agree.
    bool operator==(const Written&) const = default;
};

// Generates the case on disk and reads it straight back. A refusal is a result to compare, not a
// failure: a row whose physics or value cannot be written still has to be refused in the same
// words after the dialog.
Written writeCase(::Setup& s)
{
    const CaseGeneration generated = generateCase(s);
    if (!generated.written)
        return {{}, generated.messages};
    return {caseFiles(s.casePath), {}};
}

// The files that differ between two cases, by name.
QStringList differing(const Written& a, const Written& b)
{
    // Two passes are needed to catch files missing on either side. With U and p in a, and p and T
    // in b, the first pass names U and the second names T.
    QStringList names;
    for (auto it = a.files.cbegin(); it != a.files.cend(); ++it)
        if (b.files.value(it.key()) != it.value())
            names << it.key();
    // Takes only names unknown to a, so a file that differs is not listed twice.
    for (auto it = b.files.cbegin(); it != b.files.cend(); ++it)
        if (!a.files.contains(it.key()))
            names << it.key();
    // Shows both message lists, since a refused case has no files that could explain the mismatch.
    if (a.refusal != b.refusal)
        names << QStringLiteral("refusal: ") + a.refusal.join(' ') + " / " + b.refusal.join(' ');
    return names;
}

}  // namespace

// Builds the two projects once for the whole suite. The Setups are pointed at these folders and a
// later case overwrites an earlier one there, which is why results are compared from memory.
class StoredValues : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        projectDir = new QTemporaryDir;
        // Without OpenFOAM the projects cannot be made, so the folder stays empty and the test
        // skips itself on the same condition.
        if (!openFoamAvailable())
            return;
        ASSERT_TRUE(makeProjectChannel(project()));
        ASSERT_TRUE(makeProjectChannel(baffleProject(), {}, QStringLiteral("baffle"),
                                       QStringLiteral("cyclic")));
    }
    static void TearDownTestSuite()
    {
        delete projectDir;
        // Deleting the object removes the folder from disk; the reset keeps a dangling pointer
        // from surviving into a repeated run.
        projectDir = nullptr;
    }
};

TEST_F(StoredValues, OpenedAndAppliedUnchangedKeepEveryValueAndTheWrittenCase)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    CasePhysics plain;
    CasePhysics turbulent;
    turbulent.turbulent = true;
    CasePhysics heat;
    heat.heat = true;
    // Copied from heat, so both radiation cases and the P1 case solve for temperature as well.
    CasePhysics radiation = heat;
    radiation.radiation = 1;
    CasePhysics p1 = heat;
    p1.radiation = 2;
    CasePhysics gas;
    gas.compressible = true;
    gas.heat = true;
    CasePhysics mixture;
    mixture.mixture = true;
    CasePhysics combustion;
    combustion.combustion = true;
    CasePhysics vof;
    vof.vof = true;
    CasePhysics baffle;
    baffle.baffle = true;
    CasePhysics baffleHeat = baffle;
    baffleHeat.heat = true;
    CasePhysics baffleVof = baffle;
    baffleVof.vof = true;
    // Lives until the end of the test, so it covers each material dialog the loop opens.
    materialtest::UserLibraryGuard library;

    // Record shapes that show a field.
    const auto inletKind = [](const char* kind) {
        // Captures the pointer, not the text; that holds because the callers pass string literals,
        // which last for the whole program.
        return [kind](::Setup& s) {
            s.inlets[0].inletType = kind;
        };
    };
    const auto outletKind = [](const char* kind) {
        return [kind](::Setup& s) {
            s.outlets[0].outletType = kind;
            // A mass-flow outlet fixes the flow rate, so the inlet changes to a pressure type and
            // does not prescribe it as well. The Latin-1 wrappers compare the characters; == on
            // two const char pointers would compare addresses.
            if (QLatin1String(kind) == QLatin1String("Mass flow"))
                s.inlets[0].inletType = "Pressure";
        };
    };
    const auto wallThermal = [](const char* type) {
        return [type](::Setup& s) {
            s.walls[0].thermalType = type;
        };
    };
    const auto rough = [](::Setup& s) {
        s.walls[0].roughness = 1e-3;
    };
    const auto adhesion = [](::Setup& s) {
        s.walls[0].vofWallAdhesion = true;
    };
    // Replaces the interface list with one entry, joined to the cyclic pair baffle_master and
    // baffle_slave. Pressure rise and loss coefficient are both non-zero, so one builder serves
    // the fan, porous and thin-wall types; put then overwrites the number under test.
    const auto baffleOf = [](const char* type, const char* model = "Simple") {
        return [=](::Setup& s) {
            strInterface i;
            i.geometryName = "baffle";
            i.interfaceType = type;
            i.porousModel = model;
            i.patchMaster = "baffle_master";
            i.patchSlave = "baffle_slave";
            i.pressureRise = 10;
            i.ksi = 1;
            s.interfaces = {i};
        };
    };
    const auto resistance = [baffleOf](::Setup& s) {
        // Has to come first: baffleOf assigns a new list, so interfaces[0] does not exist before
        // it and a thermal type set earlier would be lost.
        baffleOf("Thin wall")(s);
        s.interfaces[0].thermalType = "Resistance";
    };
    const auto baffleAdhesion = [baffleOf](::Setup& s) {
        baffleOf("Thin wall")(s);
        s.interfaces[0].vofWallAdhesion = true;
    };
    const auto fanWithSwirl = [](::Setup& s) {
        strInterface i;
        i.geometryName = "baffle";
        i.interfaceType = "Fan";
        i.patchMaster = "baffle_master";
        i.patchSlave = "baffle_slave";
        i.pressureRise = 10;
        i.swirlAngle = 10;
        // Hub and tip lie far apart so that either can vary alone. The hub row stops at 1e5, below
        // this tip of 1e6, and the tip row starts at 0.01 + 1e-9, just above this hub.
        i.hubDiameter = 0.01;
        i.tipDiameter = 1e6;
        s.interfaces = {i};
    };
    const auto porous = [](const char* model) {
        return [model](::Setup& s) {
            // Fills the records of both porous models; the model name decides which fields the
            // dialog shows, so one hook serves the length, loss, viscous and inertial rows.
            s.porousCoefficients.insert("porous", QVector3D(1, 1, 1));
            s.porousLengths.insert("porous", 1.0);
            setupPorousZoneResistance r;
            r.model = model;
            r.viscous = {1, 1, 1};
            r.inertial = {1, 1, 1};
            s.porousResistances.insert("porous", r);
        };
    };
    const auto rotor = [](::Setup& s) {
        // Axis and speed are separate maps, and the same key goes into both so that the dialog
        // finds a complete zone.
        s.rotatingAxes.insert("rotor", "0 0 1");
        s.rotatingRpm.insert("rotor", 60);
    };
    const auto buoyant = [](::Setup& s) {
        s.environment.buoyancy = true;
    };
    const auto levelFill = [](::Setup& s) {
        // operator[] creates the region's entry if the case has none yet; the same holds in
        // boxFill.
        s.vof_initial_conditions[s.fluidRegionName()].distribution = 1;
    };
    // A box that keeps its order whatever one coordinate becomes.
    const auto boxFill = [](::Setup& s) {
        setupVofInitialCondition& c = s.vof_initial_conditions[s.fluidRegionName()];
        c.distribution = 2;
        c.box_min = {-1e300, -1e300, -1e300};
        c.box_max = {1e300, 1e300, 1e300};
    };
    const auto ignitionOn = [](::Setup& s) {
        s.ignition.enabled = true;
    };
    const auto wideIgnition = [](::Setup& s) {
        s.ignition.enabled = true;
        // As in boxFill, the ends at 1e300 keep min below max whichever coordinate a row replaces.
        // The temperature row uses ignitionOn instead and keeps the default box.
        s.ignition.boxMin = {-1e300, -1e300, -1e300};
        s.ignition.boxMax = {1e300, 1e300, 1e300};
    };
    const auto acoustics = [](::Setup& s) {
        s.flow_mode = true;
        s.acoustic_model = 1;
    };
    const auto powerLaw = [](::Setup& s) {
        s.fluidMaterial.viscosityModel = "powerLaw";
        // The limits are set wide so that one can move while the other stands: the row for the
        // minimum runs up to this 1e9 and the row for the maximum down to 1e-9.
        s.fluidMaterial.muMin = 1e-9;
        s.fluidMaterial.muMax = 1e9;
    };
    const auto steel = [](::Setup& s) {
        s.solidMaterial = lookupMaterial("Steel");
    };
    const auto methane = [](::Setup& s) {
        // The row dereferences formationEnthalpy, so the entry must come from a library material
        // that has one; a default material might leave the optional empty.
        s.combustion_materials.insert("CH4", lookupMaterial("CH4"));
    };
    const auto customMethane = [](::Setup& s) {
        // Both ends of the channel switch to a custom composition, so the mass fractions in the
        // record are what counts and not a preset.
        s.inlets[0].compositionPreset = "custom";
        s.outlets[0].compositionPreset = "custom";
    };
    // An empty function: rows that use it need nothing beyond the physics.
    const std::function<void(::Setup&)> none;

    const Opener inletDialog = inlet;
    const Opener outletDialog = outlet;
    // Equal to Row's default upper end, spelled out for rows that have to give a lower one.
    const double any = 1e300;
    // clang-format off
    const std::vector<Row> rows = {
        row("inlet x-velocity", plain, none, [](::Setup& s) -> double& { return s.inlets[0].U; }, inletDialog, -100, 100),
        row("inlet y-velocity", plain, none, [](::Setup& s) -> double& { return s.inlets[0].V; }, inletDialog, -100, 100),
        row("inlet z-velocity", plain, none, [](::Setup& s) -> double& { return s.inlets[0].W; }, inletDialog, -100, 100),
        row("inlet mass flow", plain, inletKind("Mass flow"), [](::Setup& s) -> double& { return s.inlets[0].massFlow; }, inletDialog),
        row("inlet gauge pressure", plain, inletKind("Open"), [](::Setup& s) -> double& { return s.inlets[0].pressure; }, inletDialog),
        row("inlet intensity", turbulent, none, [](::Setup& s) -> double& { return s.inlets[0].I; }, inletDialog, 0, 100),
        row("inlet length scale", turbulent, none, [](::Setup& s) -> double& { return s.inlets[0].L; }, inletDialog, 1e-6, any),
        row("inlet temperature", heat, none, [](::Setup& s) -> double& { return s.inlets[0].temperature; }, inletDialog, 1e-300, any),
        row("inlet radiation temperature", radiation, none, [](::Setup& s) -> double& { return s.inlets[0].radiation_temperature; }, inletDialog, 1e-300, any),
        row("inlet phase fraction", vof, none, [](::Setup& s) -> double& { return s.inlets[0].vofFraction1; }, inletDialog, 0, 1),
        row("inlet gas 1 fraction", mixture, none, [](::Setup& s) -> double& { return s.inlets[0].mixtureFraction1; }, inletDialog, 0, 1),
        row("inlet gas 2 fraction", mixture, none, [](::Setup& s) -> double& { return s.inlets[0].mixtureFraction2; }, inletDialog, 0, 1),
        {"inlet CH4 mass fraction", combustion, customMethane,
         [](::Setup& s) { return s.inlets[0].speciesMassFractions.value("CH4"); },
         [](::Setup& s, double v) {
             // The whole composition is replaced, with N2 taking the balance so the sum stays 1:
             // CH4 at 0.0126 leaves N2 at 0.9874. Storing v alone would break the sum, and a
             // complaint about that would hide what the field does.
             setupMassFractions& f = s.inlets[0].speciesMassFractions;
             f = {{"CH4", v}, {"O2", 0.0}, {"CO2", 0.0}, {"H2O", 0.0}, {"N2", 1.0 - v}};
         },
         inletDialog, 0, 1},
        {"outlet CH4 mass fraction", combustion, customMethane,
         [](::Setup& s) { return s.outlets[0].speciesMassFractions.value("CH4"); },
         [](::Setup& s, double v) {
             // The same balance on the outlet side: CH4 at 1/3 leaves N2 at 2/3.
             setupMassFractions& f = s.outlets[0].speciesMassFractions;
             f = {{"CH4", v}, {"O2", 0.0}, {"CO2", 0.0}, {"H2O", 0.0}, {"N2", 1.0 - v}};
         },
         outletDialog, 0, 1},
        row("outlet gauge pressure", plain, none, [](::Setup& s) -> double& { return s.outlets[0].pressure; }, outletDialog),
        row("outlet mass flow", plain, outletKind("Mass flow"), [](::Setup& s) -> double& { return s.outlets[0].massFlow; }, outletDialog),
        row("outlet x-velocity", plain, outletKind("Open"), [](::Setup& s) -> double& { return s.outlets[0].U; }, outletDialog),
        row("outlet y-velocity", plain, outletKind("Open"), [](::Setup& s) -> double& { return s.outlets[0].V; }, outletDialog),
        row("outlet z-velocity", plain, outletKind("Open"), [](::Setup& s) -> double& { return s.outlets[0].W; }, outletDialog),
        row("outlet intensity", turbulent, outletKind("Open"), [](::Setup& s) -> double& { return s.outlets[0].I; }, outletDialog, 0, 100),
        row("outlet length scale", turbulent, outletKind("Open"), [](::Setup& s) -> double& { return s.outlets[0].L; }, outletDialog, 0, any),
        row("outlet backflow temperature", heat, none, [](::Setup& s) -> double& { return s.outlets[0].temperature; }, outletDialog, 1e-300, any),
        row("outlet radiation temperature", radiation, none, [](::Setup& s) -> double& { return s.outlets[0].radiation_temperature; }, outletDialog, 1e-300, any),
        row("outlet phase fraction", vof, none, [](::Setup& s) -> double& { return s.outlets[0].vofBackflowFraction1; }, outletDialog, 0, 1),
        row("wall roughness", plain, rough, [](::Setup& s) -> double& { return s.walls[0].roughness; }, wall(), 0, any),
        row("wall temperature", heat, wallThermal("fixedValue"), [](::Setup& s) -> double& { return s.walls[0].temperature; }, wall()),
        row("wall heat flux", heat, wallThermal("heatFlux"), [](::Setup& s) -> double& { return s.walls[0].heatFlux; }, wall()),
        row("wall ambient temperature", gas, wallThermal("convection"), [](::Setup& s) -> double& { return s.walls[0].ambientTemperature; }, wall(true)),
        row("wall heat transfer coefficient", gas, wallThermal("convection"), [](::Setup& s) -> double& { return s.walls[0].heatTransferCoeff; }, wall(true), 0, any),
        row("wall emissivity", radiation, none, [](::Setup& s) -> double& { return s.walls[0].emissivity; }, wall(), 0, 1),
        row("wall emissivity, radiation off", heat, none, [](::Setup& s) -> double& { return s.walls[0].emissivity; }, wall(), 0, 1),
        row("wall contact angle", vof, adhesion, [](::Setup& s) -> double& { return s.walls[0].vofContactAngle; }, wall(), 0, 180),
        row("interface thermal resistance", baffleHeat, resistance, [](::Setup& s) -> double& { return s.interfaces[0].thermalResistance; }, interface, 0, any),
        row("interface contact angle", baffleVof, baffleAdhesion, [](::Setup& s) -> double& { return s.interfaces[0].vofContactAngle; }, interface, 0, 180),
        row("fan pressure rise", baffle, baffleOf("Fan"), [](::Setup& s) -> double& { return s.interfaces[0].pressureRise; }, interface, 0, any),
        row("fan swirl angle", baffle, fanWithSwirl, [](::Setup& s) -> double& { return s.interfaces[0].swirlAngle; }, interface, -89, 89),
        row("fan centre x", baffle, fanWithSwirl, [](::Setup& s) -> double& { return s.interfaces[0].fanCenterX; }, interface),
        row("fan centre y", baffle, fanWithSwirl, [](::Setup& s) -> double& { return s.interfaces[0].fanCenterY; }, interface),
        row("fan centre z", baffle, fanWithSwirl, [](::Setup& s) -> double& { return s.interfaces[0].fanCenterZ; }, interface),
        row("fan hub diameter", baffle, fanWithSwirl, [](::Setup& s) -> double& { return s.interfaces[0].hubDiameter; }, interface, 0, 1e5),
        row("fan tip diameter", baffle, fanWithSwirl, [](::Setup& s) -> double& { return s.interfaces[0].tipDiameter; }, interface, 0.01 + 1e-9, any),
        row("porous baffle loss coefficient", baffle, baffleOf("Porous"), [](::Setup& s) -> double& { return s.interfaces[0].ksi; }, interface, 0, any),
        row("porous baffle viscous", baffle, baffleOf("Porous", "Viscous/Inertial"), [](::Setup& s) -> double& { return s.interfaces[0].porousLinear; }, interface, 0, any),
        row("porous baffle inertial", baffle, baffleOf("Porous", "Viscous/Inertial"), [](::Setup& s) -> double& { return s.interfaces[0].porousQuadratic; }, interface, 0, any),
        row("porous baffle inertial, simple shown", baffle, baffleOf("Porous"), [](::Setup& s) -> double& { return s.interfaces[0].porousQuadratic; }, interface, 0, any),
        row("porous zone length", plain, porous("Simple"), [](::Setup& s) -> double& { return s.porousLengths["porous"]; }, porousZone, 1e-300, any),
        row("porous zone loss X", plain, porous("Simple"), [](::Setup& s) -> float& { return s.porousCoefficients["porous"][0]; }, porousZone, 0, any),
        row("porous zone viscous Y", plain, porous("Viscous/Inertial"), [](::Setup& s) -> double& { return s.porousResistances["porous"].viscous[1]; }, porousZone, 0, any),
        row("porous zone inertial Z", plain, porous("Viscous/Inertial"), [](::Setup& s) -> double& { return s.porousResistances["porous"].inertial[2]; }, porousZone, 0, any),
        row("rotating speed", plain, rotor, [](::Setup& s) -> double& { return s.rotatingRpm["rotor"]; }, rotatingZone),
        row("reference pressure", plain, none, [](::Setup& s) -> double& { return s.environment.pRefAbs; }, environment),
        row("reference temperature", heat, buoyant, [](::Setup& s) -> double& { return s.environment.TRef; }, environment),
        row("gravity y", heat, buoyant, [](::Setup& s) -> double& { return s.environment.g[1]; }, environment),
        row("surface tension", vof, none, [](::Setup& s) -> double& { return s.surface_tension; }, vofProperties, 0, any),
        row("phase level", vof, levelFill, [](::Setup& s) -> double& { return s.vof_initial_conditions[s.fluidRegionName()].level; }, vofInit),
        row("phase box X1", vof, boxFill, [](::Setup& s) -> double& { return s.vof_initial_conditions[s.fluidRegionName()].box_min[0]; }, vofInit),
        row("phase box Z2", vof, boxFill, [](::Setup& s) -> double& { return s.vof_initial_conditions[s.fluidRegionName()].box_max[2]; }, vofInit),
        row("ignition temperature", combustion, ignitionOn, [](::Setup& s) -> double& { return s.ignition.temperature; }, ignition, 1e-300, any),
        row("ignition box Y1", combustion, wideIgnition, [](::Setup& s) -> double& { return s.ignition.boxMin[1]; }, ignition),
        row("ignition box X2", combustion, wideIgnition, [](::Setup& s) -> double& { return s.ignition.boxMax[0]; }, ignition),
        row("acoustic sound speed", turbulent, acoustics, [](::Setup& s) -> double& { return s.acoustic_sound_speed; }, physics, 0, 1e6),
        row("material density", plain, none, [](::Setup& s) -> double& { return s.fluidMaterial.density; }, material(MaterialOf::Fluid), 1e-300, any),
        row("material viscosity", plain, none, [](::Setup& s) -> double& { return s.fluidMaterial.viscosity; }, material(MaterialOf::Fluid), 1e-300, any),
        row("material specific heat", heat, none, [](::Setup& s) -> double& { return s.fluidMaterial.specificHeat; }, material(MaterialOf::Fluid), 1e-300, any),
        row("material conductivity", heat, none, [](::Setup& s) -> double& { return s.fluidMaterial.thermalConductivity; }, material(MaterialOf::Fluid), 1e-300, any),
        row("material molecular weight", gas, none, [](::Setup& s) -> double& { return s.fluidMaterial.molecularWeight; }, material(MaterialOf::Fluid), 1, any),
        row("material absorption", p1, none, [](::Setup& s) -> double& { return s.fluidMaterial.radiation_absorption; }, material(MaterialOf::Fluid), 0, any),
        row("material emission", p1, none, [](::Setup& s) -> double& { return s.fluidMaterial.radiation_emission; }, material(MaterialOf::Fluid), 0, any),
        row("material consistency index", plain, powerLaw, [](::Setup& s) -> double& { return s.fluidMaterial.powerLawM; }, material(MaterialOf::Fluid), 1e-300, any),
        row("material flow index", plain, powerLaw, [](::Setup& s) -> double& { return s.fluidMaterial.powerLawN; }, material(MaterialOf::Fluid), 1e-300, any),
        row("material minimum viscosity", plain, powerLaw, [](::Setup& s) -> double& { return s.fluidMaterial.muMin; }, material(MaterialOf::Fluid), 1e-300, 1e9),
        row("material maximum viscosity", plain, powerLaw, [](::Setup& s) -> double& { return s.fluidMaterial.muMax; }, material(MaterialOf::Fluid), 1e-9, any),
        row("solid heat source", heat, steel, [](::Setup& s) -> double& { return s.solidMaterial.heatSource; }, material(MaterialOf::Solid)),
        row("solid density", heat, steel, [](::Setup& s) -> double& { return s.solidMaterial.density; }, material(MaterialOf::Solid), 1e-300, any),
        row("species formation enthalpy", combustion, methane, [](::Setup& s) -> double& { return *s.combustion_materials["CH4"].formationEnthalpy; }, material(MaterialOf::Species)),
    };
    // clang-format on

    // Awkward values: few digits that fixed decimals lose, a value that needs all 17 digits, and
    // a sign where the field takes one.
    const double values[] = {1e-4, 0.0126, 2.45e-5, 123456.789, 1e-7, 1.0 / 3, -0.0126};
    // Serves only as the direction for nextafter.
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Row& r : rows) {
        // The awkward values the field takes, then the nearest numbers outside its range.
        std::vector<double> tried;
        // A contact angle, 0 to 180, keeps five of the seven: 123456.789 is too large and -0.0126
        // is negative.
        for (const double v : values)
            if (v >= r.low && v <= r.high)
                tried.push_back(v);
        // Taken before the two out-of-range numbers are appended, so an index from here on marks a
        // value outside the range.
        const std::size_t inside = tried.size();
        // The nearest number beyond an end that the field's record holds: a double's, or a
        // float's where the record keeps single precision.
        const auto beyond = [&r](double end, double direction) {
            // The very next double: below 0 that is about -4.9e-324, and above 1 it is about 1 +
            // 2.2e-16.
            const double v = std::nextafter(end, direction);
            ::Setup probe;
            // A fully prepared Setup, because the accessors reach into list and map entries that a
            // bare one lacks.
            prepareCase(probe, r.physics);
            if (r.adjust)
                r.adjust(probe);
            r.put(probe, v);
            // If the value survives storing, the record keeps doubles. A float member would narrow
            // -4.9e-324 to -0, so the step is taken in float instead and gives about -1.4e-45,
            // which the member can hold.
            return r.get(probe) == v ? v : double(std::nextafter(float(end), float(direction)));
        };
        tried.push_back(beyond(r.low, -infinity));
        tried.push_back(beyond(r.high, infinity));
        for (std::size_t i = 0; i < tried.size(); ++i) {
            const double v = tried[i];
            // Loosens the message check alone: a value outside may be refused, but it still has to
            // be unchanged afterwards.
            const bool outside = i >= inside;
            // 17 significant digits identify a double exactly, so neighbours such as 1 and the
            // number after it can be told apart in the trace.
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(r.label).arg(v, 0, 'g', 17).toStdString());
            // Opened on the record and applied as it is, in the given unit system.
            const auto applyUnchanged = [&r, outside](::Setup& s, int units) {
                // Created for each apply, so the messages checked below belong to this one alone.
                ScopedPrompt prompt;
                // Read from the record instead of using v, because a float member already holds a
                // narrowed number.
                const double stored = r.get(s);
                // Set before the dialog is built, since the opener fills its fields in the current
                // unit system.
                setUnitSystem(units);
                {
                    // The inner block destroys the dialog before the unit system changes back, so
                    // no open dialog sees the switch.
                    Opened opened = r.open(s, r.physics);
                    // findChild returns null for a name the dialog does not have, so applyButton
                    // must match the button's object name.
                    opened.dialog->findChild<QPushButton*>(opened.applyButton)->click();
                }
                setUnitSystem(0);
                EXPECT_TRUE(outside || prompt->messages.isEmpty())
                    << units << ": " << prompt->texts().join('|').toStdString();
                // Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal and would
                // let a lost sign through.
                EXPECT_EQ(std::bit_cast<quint64>(r.get(s)), std::bit_cast<quint64>(stored))
                    << (units ? "imperial: " : "SI: ") << r.get(s) << " from " << stored;
            };
            // The record as a dialog stores it, with what it derives from the value.
            ::Setup stored;
            prepareCase(stored, r.physics);
            if (r.adjust)
                r.adjust(stored);
            r.put(stored, v);
            // One apply before the baseline is written, so members the dialog derives from the
            // value are already settled and do not show up later as differences.
            applyUnchanged(stored, 0);
            const Written before = writeCase(stored);
            for (const int units : {0, 1}) {
                ::Setup again;
                // Copies the state part of the Setup only. No prepareCase follows, so path,
                // records and physics arrive with this assignment, and both unit systems start
                // from the same record.
                static_cast<SetupState&>(again) = stored;
                applyUnchanged(again, units);
                // Overwrites the files of the baseline, whose contents are already held in before.
                const Written after = writeCase(again);
                EXPECT_TRUE(after == before) << (units ? "imperial: " : "SI: ")
                                             << differing(before, after).join(", ").toStdString();
            }
        }
    }
}
