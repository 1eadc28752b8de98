// Every numeric field of the Setup dialogs swept with texts a user may type by mistake: each is
// refused by the dialog with its message, or refused when the case is generated, or the case
// written from it is one that OpenFOAM v1912 reads. A value that v1912 refuses is never written,
// and text the program cannot read as a number is never taken as one.
#include "platform/openfoam.h"
#include "setup/dialogs/casewidedialogs.h"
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

#include <QAbstractSpinBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace vrix::test;

namespace {

// The texts typed into every field, in the order of the outcome strings of the table.
const QStringList kInputs{"abc", "", "1,5", "-1", "1e308", "inf", "nan"};

// The physics of a row, given alike to the dialog and to the case the accepted value goes into.
struct CasePhysics : ChannelPhysics {
    // Turbulence is on unless a row switches it off, so the plain rows have the turbulence
    // intensity and length fields to type into. The physics used for heat, combustion, VOF and the
    // laminar material rows set it to false.
    CasePhysics() { turbulent = true; }
    bool conjugate = false;  // the channel split into the zones "air" and "steel"
    bool baffle = false;     // the channel with a cyclic baffle "baffle" across it
};

// The channel projects shared by all rows: the plain channel with a project file that lists
// the rotating zone "rotor" around it, and the channel with a fluid and a solid zone.
QTemporaryDir* projectDir = nullptr;
// The three project paths are functions and not constants because projectDir is set in
// SetUpTestSuite and deleted in TearDownTestSuite. Calling one outside that span would dereference
// a null pointer, which is why sweptFields keeps no path in its rows.
QString project()
{
    return projectDir->path() + QStringLiteral("/Sweep");
}
QString conjugateProject()
{
    return projectDir->path() + QStringLiteral("/Conjugate");
}
QString baffleProject()
{
    return projectDir->path() + QStringLiteral("/Baffle");
}

// The case the accepted value goes into: the channel's records with air, and the physics.
void prepareCase(::Setup& s, const CasePhysics& p)
{
    // The split channel takes precedence over the baffle channel if a row asks for both. The
    // boundary sessions read their patches from a fixed project, so a row's flags must select the
    // same project as its session does: InterfaceSession, for one, needs baffle to be true.
    s.setPath(p.conjugate ? conjugateProject() : p.baffle ? baffleProject() : project());
    setChannelRecords(s);
    if (p.conjugate) {
        s.simulation_type = 2;
        // The domain names must be the zone names that SetUpTestSuite gives the channel in the
        // Conjugate project.
        s.setDomainRoles({{"air", "fluid"}, {"steel", "solid"}});
        s.solidMaterial = lookupMaterial(QStringLiteral("Steel"));
    }
    // The physics go in after the records and the domain roles, and the flow mode below comes
    // after the physics, so for a VOF row the value set here last is the one that stands.
    setChannelPhysics(s, p);
    if (p.vof)
        s.flow_mode = false;
}

// One opened dialog: its form, its apply button pressed, and what it handed on put into a case.
class Session {
public:
    // Rows hand out sessions as unique_ptr<Session>, so the derived session with its dialog is
    // destroyed through this base and needs the virtual destructor.
    virtual ~Session() = default;
    virtual QWidget& form() = 0;
    virtual void apply() = 0;
    // False means that the dialog refused the input. The caller asks this right after apply() and
    // then either classifies the message or goes on to store().
    virtual bool handedOn() const = 0;
    // To be called only once handedOn() is true. Several sessions dereference an optional, take
    // the first element of a list or call a std::function here, and those are empty until the
    // dialog has handed something on.
    virtual void store(::Setup& s) const = 0;
};

// The boundary dialogs, opened on the channel patch of their kind as the Setup stage opens them.
class InletSession : public Session {
public:
    // The dialog gets its patches, the physics and the existing records first, and then the patch
    // is selected and its type changed, as each later step works on what the earlier ones loaded.
    // The signal is connected last, so nothing emitted while the dialog is being filled can pass
    // for an applied value.
    InletSession(const ::Setup& s, const CasePhysics& p, const QString& kind)
    {
        dialog.populateInlet(project());
        dialog.setExistingOutlets(s.outlets);
        // The second argument is true only when the row is neither compressible nor a mixture nor
        // combustion. The plain row passes true for both turbulence and this flag, while the
        // mixture row passes true and then false.
        dialog.setConfig(p.turbulent, !p.compressible && !p.mixture && !p.combustion,
                         s.heat_transfer, false);
        dialog.setEnvironment({});
        dialog.setRadiation(p.radiation != 0);
        dialog.setVofConfig(p.vof, QStringLiteral("Water"), QStringLiteral("Air"));
        dialog.setMixtureConfig(p.mixture, s.mixture_gas1, s.mixture_gas2);
        dialog.setCombustionConfig(p.combustion, QStringLiteral("methane-air"));
        dialog.setInlet(s.inlets);
        dialog.updateUnitsUI();
        dialog.selectPatch(QStringLiteral("inlet"));
        // An empty kind keeps the type that the channel's inlet record brought along. Otherwise
        // the type is chosen by its visible text, so a kind such as "Mass flow" must match the
        // entry of the combo box.
        if (!kind.isEmpty())
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox_inletType"))
                ->setCurrentText(kind);
        QObject::connect(&dialog, &Inlet::inletToSetup,
                         [this](const QList<strInlet>& list) { inlets = list; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton_apply")->click(); }
    // The list starts empty and is filled by the signal alone, so an empty list means that apply()
    // was refused.
    bool handedOn() const override { return !inlets.isEmpty(); }
    void store(::Setup& s) const override { s.inlets = inlets; }

private:
    Inlet dialog;
    QList<strInlet> inlets;
};

// The counterpart of InletSession for the outlet patch. It is given the inlets of the case, which
// is how the row for the outlet mass flow gets its "Pressure" inlet into the dialog: the row's
// adjust function changes the case before the session is opened.
class OutletSession : public Session {
public:
    OutletSession(const ::Setup& s, const CasePhysics& p, const QString& kind)
    {
        dialog.populateOutlet(project());
        dialog.setExistingInlets(s.inlets);
        dialog.setConfig(p.turbulent, !p.compressible && !p.mixture && !p.combustion,
                         s.heat_transfer);
        dialog.setEnvironment({});
        dialog.setRadiation(p.radiation != 0);
        dialog.setVofConfig(p.vof, QStringLiteral("Water"), QStringLiteral("Air"));
        dialog.setCombustionConfig(p.combustion, QStringLiteral("methane-air"));
        dialog.setOutlet(s.outlets);
        dialog.updateUnitsUI();
        dialog.selectPatch(QStringLiteral("outlet"));
        // The type is changed after selectPatch, so it applies to the selected outlet. An empty
        // kind leaves the type of the record.
        if (!kind.isEmpty())
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox_outletType"))
                ->setCurrentText(kind);
        QObject::connect(&dialog, &Outlet::outletToSetup,
                         [this](const QList<strOutlet>& list) { outlets = list; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton_apply")->click(); }
    bool handedOn() const override { return !outlets.isEmpty(); }
    void store(::Setup& s) const override { s.outlets = outlets; }

private:
    Outlet dialog;
    QList<strOutlet> outlets;
};

class WallSession : public Session {
public:
    // `flow` picks the wall type ("Rough"), `thermal` the thermal type; a solid-side wall offers
    // the convection type.
    WallSession(const ::Setup& s, const CasePhysics& p, const QString& flow, const QString& thermal,
                bool solidSide)
    {
        dialog.populateWall(project());
        // Listing "walls" as owned by a solid makes the dialog treat it as a solid-side wall. This
        // has to precede the choice of the thermal type below, since "Convection" could not be
        // selected by its text if the combo box did not offer it.
        dialog.setSolidOwnedPatches(solidSide ? QStringList{"walls"} : QStringList{});
        dialog.setHeat(s.heat_transfer);
        dialog.setRadiation(p.radiation != 0);
        dialog.setVofConfig(p.vof, QStringLiteral("Water"));
        dialog.setWall(s.walls);
        dialog.updateUnitsUI();
        dialog.selectPatch(QStringLiteral("walls"));
        // The wall type and the thermal type are chosen independently, and an empty string leaves
        // the one from the record. The emissivity row passes two empty strings and so tests the
        // wall as it was loaded.
        if (!flow.isEmpty())
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox_wallType"))->setCurrentText(flow);
        if (!thermal.isEmpty())
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox_wallTType"))
                ->setCurrentText(thermal);
        // The one wall row with VOF types a contact angle, so the contact choice is moved to the
        // entry whose angle field, lineEdit_angle, the row then fills.
        if (p.vof)
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox_contact"))->setCurrentIndex(1);
        QObject::connect(&dialog, &Wall::wallToSetup,
                         [this](const QList<strWall>& list) { walls = list; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton_apply")->click(); }
    bool handedOn() const override { return !walls.isEmpty(); }
    void store(::Setup& s) const override { s.walls = walls; }

private:
    Wall dialog;
    QList<strWall> walls;
};

// Opens the cyclic patch "baffle" of the baffle project. The interface record it loads comes from
// the row's adjust function, which has already set the thermal type that the resistance field
// belongs to.
class InterfaceSession : public Session {
public:
    InterfaceSession(const ::Setup& s, const CasePhysics& p)
    {
        dialog.populateInterface(baffleProject());
        dialog.setContext(p.heat, 1);
        dialog.setVofConfig(p.vof, QStringLiteral("Water"));
        dialog.setInterfaces(s.interfaces);
        dialog.selectPatch(QStringLiteral("baffle"));
        QObject::connect(&dialog, &Interface::interfaceToSetup,
                         [this](const QList<strInterface>& list) { interfaces = list; });
    }
    QWidget& form() override { return dialog; }
    // The object name of the apply button differs between the dialogs: pushButton_apply,
    // pushButton or pushButton_2. The name given here has to follow the dialog's form, because
    // findChild returns null for a name it does not find.
    void apply() override { dialog.findChild<QPushButton*>("pushButton")->click(); }
    bool handedOn() const override { return !interfaces.isEmpty(); }
    void store(::Setup& s) const override { s.interfaces = interfaces; }

private:
    Interface dialog;
    QList<strInterface> interfaces;
};

// Loads the environment of the case into the dialog and takes back a whole replacement. Changes
// made by a row's adjust function, such as switching buoyancy on, are therefore in the form before
// the value is typed.
class EnvironmentSession : public Session {
public:
    EnvironmentSession(const ::Setup& s, const CasePhysics& p)
    {
        dialog.setHeatEnabled(p.heat);
        dialog.setVofEnabled(p.vof);
        dialog.loadEnvironmentToUi(s.environment);
        QObject::connect(&dialog, &Environment::envToSetup,
                         [this](const setupEnvironment& e) { environment = e; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton")->click(); }
    bool handedOn() const override { return environment.has_value(); }
    void store(::Setup& s) const override { s.setEnvironment(*environment); }

private:
    Environment dialog;
    // An optional, because a default environment could not be told apart from one the dialog has
    // handed on. The emptiness of a list serves the same purpose in the boundary sessions.
    std::optional<setupEnvironment> environment;
};

// Collects what the zone dialog emits as functions to be run on a case later, because a porous
// zone may hand on two signals and a rotating zone sends a different one. store() then replays
// them without knowing which kind of zone was applied.
class ZoneSession : public Session {
public:
    enum Kind { Simple, ViscousInertial, Rotating };
    explicit ZoneSession(Kind kind)
    {
        dialog.setZoneKind(kind == Rotating ? 1 : 0);
        // "rotor" is the zone listed in the project file that SetUpTestSuite writes, so a rotating
        // zone that is accepted refers to a zone of the project.
        const QString zone = kind == Rotating ? QStringLiteral("rotor") : QStringLiteral("porous");
        dialog.setZoneNames({zone}, zone);
        // A valid speed is filled in beforehand so that the outcome of the axis row depends on the
        // axis alone. The speed row deletes this 60 before it types its own text.
        if (kind == Rotating)
            dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_speed"))->setText("60");
        // The second radio button switches to the viscous and inertial coefficients. The Simple
        // kind leaves the dialog in its initial form, whose fields are the length and the loss
        // coefficients.
        if (kind == ViscousInertial)
            dialog.findChild<QRadioButton*>(QStringLiteral("radioButton_2"))->setChecked(true);
        QObject::connect(&dialog, &Zone::porousToSetup,
                         [this](const QString& z, double x, double y, double zz, double length) {
                             // The values are captured by copy, since the signal's reference
                             // arguments need not outlive the emission while store() runs after
                             // it.
                             handed = [=](::Setup& s) {
                                 s.setPorous(z, x, y, zz, length);
                             };
                         });
        // This arrives as a separate signal and is kept in its own function, so it does not
        // overwrite the coefficients held in `handed`.
        QObject::connect(&dialog, &Zone::porousResistanceToSetup,
                         [this](const QString& z, const setupPorousZoneResistance& r) {
                             resistance = [=](::Setup& s) {
                                 s.setPorousResistance(z, r);
                             };
                         });
        QObject::connect(&dialog, &Zone::rotatingToSetup,
                         [this](const QString& z, const QString& axis, double rpm) {
                             handed = [=](::Setup& s) {
                                 s.setRotating(z, axis, rpm);
                             };
                         });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton_apply")->click(); }
    // Decided by the coefficients or the rotation alone. A resistance without them would not count
    // as handed on, and store() relies on this when it calls `handed` without a test.
    bool handedOn() const override { return bool(handed); }
    void store(::Setup& s) const override
    {
        // The coefficients or the rotation are applied first and the resistance after them. The
        // resistance needs its test because it stays empty for a rotating zone, and calling an
        // empty std::function throws.
        handed(s);
        if (resistance)
            resistance(s);
    }

private:
    Zone dialog;
    // The porous coefficients or the rotation, then a porous zone's resistance, in the order
    // the dialog hands them on.
    std::function<void(::Setup&)> handed;
    std::function<void(::Setup&)> resistance;
};

// Opens the two-phase properties with a valid surface tension already in place, which the typed
// text replaces. The applied number arrives by signal and goes directly into the case.
class VofSession : public Session {
public:
    VofSession()
    {
        dialog.setPhases(QStringLiteral("Water"), QStringLiteral("Air"), 0.07);
        QObject::connect(&dialog, &VofDialog::surfaceTensionApplied,
                         [this](double value) { tension = value; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton")->click(); }
    bool handedOn() const override { return tension.has_value(); }
    void store(::Setup& s) const override { s.surface_tension = *tension; }

private:
    VofDialog dialog;
    std::optional<double> tension;
};

class VofInitSession : public Session {
public:
    // The distribution is an index into the combo box and decides which fields the row can use:
    // the rows pass 1 for the level field and 2 for the six coordinates of the box.
    VofInitSession(const ::Setup& s, int distribution)
    {
        dialog.loadConfiguration(QStringLiteral("Water"), QStringLiteral("Air"),
                                 {s.fluidRegionName()}, s.vof_initial_conditions);
        // Chosen after the configuration is loaded, so that the initial conditions of the case do
        // not replace the distribution the row asks for.
        dialog.findChild<QComboBox*>(QStringLiteral("comboBox_distribution"))
            ->setCurrentIndex(distribution);
        QObject::connect(&dialog, &VofInitDialog::configurationApplied,
                         [this](const setupVofInitialConditions& c) { conditions = c; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton_2")->click(); }
    bool handedOn() const override { return conditions.has_value(); }
    void store(::Setup& s) const override { s.vof_initial_conditions = *conditions; }

private:
    VofInitDialog dialog;
    std::optional<setupVofInitialConditions> conditions;
};

// This dialog is read back through its own accessor and not through a signal, so acceptance is
// seen from the dialog's result, and store() reads the form's ignition after that.
class IgnitionSession : public Session {
public:
    IgnitionSession()
    {
        setupIgnition box;
        // A valid maximum for each axis lets one field be judged at a time. Typing -1 as the X
        // minimum gives -1 < 0.1, which is accepted, while typing -1 as the X maximum breaks the
        // order and is refused.
        box.boxMax = {0.1, 0.1, 0.1};
        dialog.setIgnition(box);
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton_2")->click(); }
    // A QDialog that has not been closed yet reports Rejected, so a dialog that stays open after
    // refusing its input counts as not handed on.
    bool handedOn() const override { return dialog.result() == QDialog::Accepted; }
    void store(::Setup& s) const override { s.ignition = dialog.ignition(); }

private:
    IgnitionDialog dialog;
};

// Opens the material dialog for a fluid, a power-law fluid, the solid of the split channel or a
// combustion species. The kind is kept because it also decides where store() puts the applied
// material.
class MaterialSession : public Session {
public:
    enum Kind { Fluid, PowerLaw, Solid, Species };
    MaterialSession(const CasePhysics& p, Kind kind) : kind(kind)
    {
        materialtest::MaterialOpening opening;
        opening.heat = p.heat;
        // The dialog gets the opposite of the row's compressible flag, so the rows that need the
        // molecular weight use the compressible gas physics.
        opening.incompressible = !p.compressible;
        opening.turbulent = p.turbulent;
        // Radiation value 2 is the one the material dialog treats as P1. The fluid then has to be
        // the participating air, because the rows with this physics type the absorption and
        // emission coefficients.
        opening.p1 = p.radiation == 2;
        if (opening.p1)
            opening.fluidMaterial = participatingAir();
        // Describes the domains of the Conjugate project with steel as the current one, so the
        // form shows the solid, whose heat source the row types. Names, roles and the solid
        // material match what prepareCase puts into the case.
        if (kind == Solid) {
            opening.fluid = false;
            opening.solidAllowed = true;
            opening.domains = {"air", "steel"};
            opening.current = "steel";
            opening.fluidDomain = "air";
            opening.solidDomain = "steel";
            opening.roles = {{"air", "fluid"}, {"steel", "solid"}};
            opening.solidMaterial = lookupMaterial(QStringLiteral("Steel"));
        }
        // The dialog is opened on CH4 as a gas-phase species. store() inserts the result under the
        // same name, so the two have to be changed together.
        if (kind == Species) {
            opening.species = true;
            opening.requiredState = QStringLiteral("Gas");
            opening.fluidMaterial = lookupMaterial(QStringLiteral("CH4"));
        }
        // Everything in the opening must be set before this call, since it is what transfers the
        // opening to the dialog. The power-law choice follows it because it works on the filled
        // form.
        opening.applyTo(dialog);
        if (kind == PowerLaw) {
            dialog.show();
            dialog.findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(1);
        }
        // Connected after the opening has been applied and the viscosity model chosen, so that
        // only the press of the apply button can fill `applied`.
        QObject::connect(&dialog, &Material::matData,
                         [this](const QList<setupMaterial>& list) { applied = list; });
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton")->click(); }
    bool handedOn() const override { return !applied.isEmpty(); }
    // Takes the first material of the list, which exists because handedOn() has found the list not
    // empty. Both the fluid and the power-law kind end up as the fluid material.
    void store(::Setup& s) const override
    {
        if (kind == Solid)
            s.solidMaterial = applied[0];
        else if (kind == Species)
            s.combustion_materials.insert(QStringLiteral("CH4"), applied[0]);
        else
            s.fluidMaterial = applied[0];
    }

private:
    Kind kind;
    // Declared before the dialog so that it is constructed earlier and destroyed later: the guard
    // is in force for the dialog's whole life. Swapping the two members would end the guard while
    // the dialog still exists.
    materialtest::UserLibraryGuard library;
    Material dialog;
    QList<setupMaterial> applied;
};

class PhysicsSession : public Session {
public:
    // Builds a fresh configuration holding just the acoustic model and the flow mode of the case,
    // then selects the list row that leads to the acoustic page, where the sound speed is typed.
    explicit PhysicsSession(const ::Setup& s)
    {
        setupConfig c;
        c.acoustic_model = 1;
        c.flow_mode = s.flow_mode;
        dialog.setConfig(c);
        dialog.findChild<QListWidget*>(QStringLiteral("listWidget_physics"))->setCurrentRow(4);
    }
    QWidget& form() override { return dialog; }
    void apply() override { dialog.findChild<QPushButton*>("pushButton")->click(); }
    bool handedOn() const override { return dialog.result() == QDialog::Accepted; }
    // Copies back the two acoustic values and nothing else. The dialog was opened on a mostly
    // default configuration, so storing all of it would overwrite the physics that prepareCase has
    // set.
    void store(::Setup& s) const override
    {
        const setupConfig c = dialog.config();
        s.acoustic_model = c.acoustic_model;
        s.acoustic_sound_speed = c.acoustic_sound_speed;
    }

private:
    Physics dialog;
};

// One row of the sweep: a field of a dialog in one configuration, the message its refusals show,
// and the outcome of each input of kInputs:
//   R  refused by the dialog with the row's title and text
//   r  refused by the dialog with the row's title and its second text
//   S  refused by the dialog without a message (the rotating zone's way)
//   V  accepted, and case generation refuses the value with a message
//   W  accepted, and the case written reads in OpenFOAM v1912
struct Row {
    // Names the row in failure messages and in the origins of the files given to the reader. It
    // has no influence on the outcome.
    const char* label;
    CasePhysics physics;
    // May be left empty, so it is tested before each call. It runs after prepareCase and before
    // `open`, which lets the dialog see its changes.
    std::function<void(::Setup&)> adjust;  // the case before the dialog opens, beyond physics
    // Makes a new session for every typed text, so no text is typed into a form that an earlier
    // one has changed.
    std::function<std::unique_ptr<Session>(const ::Setup&, const CasePhysics&)> open;
    // The object name of the widget. type() looks for a table of that name, then for a spin box
    // and then for a line edit, so the row need not say which one it is.
    const char* field;
    // Left empty in the rows that expect no message: the rotating axis, which the dialog refuses
    // silently, and the sound speed, which is accepted for every input.
    QString title;
    QString text;
    // One letter for each text of kInputs, in the same order, so adding an input means extending
    // every string. "RRRWRRR" says that of the seven texts only the fourth, "-1", is accepted and
    // written.
    const char* outcomes;
    // The default lets a row end after its outcomes. A second text is needed where one field has
    // two refusals: a phase box X2 of "abc" is no coordinate (R), while -1 is one but breaks the
    // order of the box (r).
    QString secondText = {};
    // What the field holds: a number, a number or nothing (empty means none), or a text that is
    // no number at all.
    enum Holds { Number, NumberOrNone, Text } holds = Number;
};

// Numbers in a written file that OpenFOAM v1912 cannot read: the words inf and nan where a
// number stands (its field readers want a number there), and numbers beyond 1e300.
QStringList unreadableNumbers(const QString& text)
{
    // The look-behind and look-ahead keep digits inside words or dotted sequences from counting as
    // numbers: "v1912" is skipped because a letter precedes the digits, and "1.2.3" because no
    // part of it stands free of a neighbouring dot or digit. "infinity" is still matched whole,
    // since "inf" followed by a letter fails the look-ahead and the next alternatives are tried.
    static const QRegularExpression token(
        QStringLiteral(
            R"((?<![\w.$])([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?(?:inf|nan|infinity))(?![\w.]))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList bad;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QString number = it.next().captured(1);
        bool ok = false;
        const double value = number.toDouble(&ok);
        // The comparison is negated on purpose. Any comparison with NaN is false, so !(x <= 1e300)
        // catches NaN along with infinity, which a plain x > 1e300 would not. The number 1e308
        // fits into a double but is still listed here, as it lies above the limit.
        if (!ok || !(std::abs(value) <= 1e300))
            bad << number;
    }
    return bad;
}

// Files of written cases that v1912's dictionary reader checks, each distinct content once.
struct ReaderQueue {
    // The copies live in this temporary directory and vanish with the queue, so check() has to run
    // while the queue exists.
    QTemporaryDir dir;
    QSet<QByteArray> seen;
    QStringList files;
    // Runs parallel to `files`: the origin at an index belongs to the file at that index, which is
    // why add() appends to both or to neither.
    QStringList origins;

    void add(const QString& origin, const QByteArray& bytes)
    {
        // The key is the hash of the content without its path. If two rows write identical files,
        // the reader sees one copy, and the origin reported for it is that of the row that came
        // first.
        const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        if (seen.contains(key))
            return;
        seen.insert(key);
        // The number of files queued so far serves as the name, giving 0, 1, 2 and so on. It must
        // be taken before the path is appended, or the names would no longer match the indices.
        const QString path = dir.path() + QStringLiteral("/%1").arg(files.size());
        writeCaseFile(path, QString::fromUtf8(bytes));
        files << path;
        origins << origin;
    }

    // The files that foamDictionary cannot read, with their origins; four readers at a time.
    QList<std::pair<QString, QString>> check() const
    {
        QList<std::pair<QString, QString>> failed;
        const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
        // Ten files, for example, are read in batches of four, four and two, with std::min cutting
        // off the last batch. The next batch starts when the current one has been waited for.
        for (qsizetype first = 0; first < files.size(); first += 4) {
            std::vector<std::unique_ptr<QProcess>> batch;
            // All processes of the batch are started before the first is waited for, which is what
            // lets them run side by side. Waiting inside this loop would make the reading
            // sequential.
            for (qsizetype i = first; i < std::min(first + 4, files.size()); ++i) {
                auto process = std::make_unique<QProcess>();
                process->setProcessEnvironment(install.environment());
                // The error output is merged into the standard output so that the readAll() below
                // returns the reader's complaint, which would otherwise be missing from the
                // failure message.
                process->setProcessChannelMode(QProcess::MergedChannels);
                process->start(install.executable(QStringLiteral("foamDictionary")),
                               {QStringLiteral("-keywords"), files[i]});
                batch.push_back(std::move(process));
            }
            for (std::size_t k = 0; k < batch.size(); ++k) {
                QProcess& process = *batch[k];
                // A reader that cannot be started, takes longer than 60 seconds, crashes or
                // returns a nonzero code counts as a failure. The exit code is looked at last
                // because it means something only after a normal exit.
                const bool read = process.waitForFinished(60000) &&
                                  process.exitStatus() == QProcess::NormalExit &&
                                  process.exitCode() == 0;
                // The pair holds the content of the file first and then its origin with the
                // reader's output, which is the order in which the test unpacks it. The content is
                // included because the temporary copy is gone when the message is read.
                if (!read)
                    failed.append({QString::fromUtf8(fileBytes(files[first + qsizetype(k)])),
                                   origins[first + qsizetype(k)] + "\n" +
                                       QString::fromUtf8(process.readAll())});
            }
        }
        return failed;
    }
};

// Every numeric field of the dialogs, with the outcome of each input of kInputs.
std::vector<Row> sweptFields()
{
    const CasePhysics plain;
    // Heat transfer without turbulence. The radiation, P1, conjugate and baffle physics below are
    // copies of it, so a change here reaches all of their rows.
    CasePhysics heat;
    heat.heat = true;
    heat.turbulent = false;
    CasePhysics radiation = heat;
    radiation.radiation = 1;
    // Unlike the other physics with heat transfer, this one stays turbulent. It serves the
    // convection walls and the molecular weight, which need a compressible fluid.
    CasePhysics gas;
    gas.compressible = true;
    gas.heat = true;
    CasePhysics mixture;
    mixture.mixture = true;
    CasePhysics combustion;
    combustion.combustion = true;
    combustion.turbulent = false;
    CasePhysics vof;
    vof.vof = true;
    vof.turbulent = false;
    CasePhysics laminar;
    laminar.turbulent = false;
    CasePhysics p1 = heat;
    p1.radiation = 2;
    CasePhysics conjugate = heat;
    conjugate.conjugate = true;
    CasePhysics baffleHeat = heat;
    baffleHeat.baffle = true;

    // The factories below have two levels: the outer call, made while the table is built, fixes
    // the configuration, and the inner function opens the dialog when an input is tried. The
    // captures are by value because the inner functions are used after sweptFields has returned
    // and its locals are gone.
    const auto inlet = [](const QString& kind = {}) {
        return [kind](const ::Setup& s, const CasePhysics& p) {
            return std::make_unique<InletSession>(s, p, kind);
        };
    };
    const auto outlet = [](const QString& kind = {}) {
        return [kind](const ::Setup& s, const CasePhysics& p) {
            return std::make_unique<OutletSession>(s, p, kind);
        };
    };
    const auto wall = [](const QString& flow, const QString& thermal, bool solid = false) {
        return [=](const ::Setup& s, const CasePhysics& p) {
            return std::make_unique<WallSession>(s, p, flow, thermal, solid);
        };
    };
    const auto zone = [](ZoneSession::Kind kind) {
        return [kind](const ::Setup&, const CasePhysics&) {
            return std::make_unique<ZoneSession>(kind);
        };
    };
    const auto vofInit = [](int distribution) {
        return [distribution](const ::Setup& s, const CasePhysics&) {
            return std::make_unique<VofInitSession>(s, distribution);
        };
    };
    const auto material = [](MaterialSession::Kind kind = MaterialSession::Fluid) {
        return [=](const ::Setup&, const CasePhysics& p) {
            return std::make_unique<MaterialSession>(p, kind);
        };
    };
    const auto ignition = [](const ::Setup&, const CasePhysics&) {
        return std::make_unique<IgnitionSession>();
    };
    const auto vofProperties = [](const ::Setup&, const CasePhysics&) {
        return std::make_unique<VofSession>();
    };
    const auto physics = [](const ::Setup& s, const CasePhysics&) {
        return std::make_unique<PhysicsSession>(s);
    };
    // For the row of the outlet mass flow, which is the one row that needs an inlet of another
    // type than the channel's record has. It relies on prepareCase having filled the inlet list.
    const auto pressureInlet = [](::Setup& s) {
        s.inlets[0].inletType = "Pressure";
    };
    const auto interface = [](const ::Setup& s, const CasePhysics& p) {
        return std::make_unique<InterfaceSession>(s, p);
    };
    const auto environment = [](const ::Setup& s, const CasePhysics& p) {
        return std::make_unique<EnvironmentSession>(s, p);
    };
    // Provides the complete interface that the resistance row edits. Its names must be those of
    // the cyclic patch pair in the baffle project, and it carries a valid resistance, which the
    // typed text replaces.
    const auto thinWallResistance = [](::Setup& s) {
        strInterface i;
        i.geometryName = "baffle";
        i.interfaceType = "Thin wall";
        i.thermalType = "Resistance";
        i.thermalResistance = 0.01;
        i.patchMaster = "baffle_master";
        i.patchSlave = "baffle_slave";
        s.interfaces = {i};
    };
    // Used by the rows for the reference temperature and the gravity, so buoyancy is already on in
    // the environment that the dialog loads.
    const auto buoyant = [](::Setup& s) {
        s.environment.buoyancy = true;
    };

    // The refusal of text that is no number, or of a number that no case file can hold (or that
    // the field's range does not hold), in a field with no check of its own.
    const auto range = [](const char* quantity, const QString& ends = "between -1e300 and 1e300") {
        // With the default ends and "x-velocity" this yields "Enter a number between -1e300 and
        // 1e300 for the x-velocity." The rows compare the whole text, so a change of wording in a
        // dialog has to be repeated here.
        return QStringLiteral("Enter a number %1 for the %2.").arg(ends, quantity);
    };
    const QString percent = "between 0 and 100";
    const QString fraction = "between 0 and 1";
    const QString nonnegative = "between 0 and 1e300";
    // The Material dialog lists its problems under one heading.
    const auto listed = [](const QString& problems) {
        return "Correct the highlighted fields before applying:\n\n" + problems;
    };
    // Starts with a blank because it is appended to the name of the field: "Density" becomes
    // "Density must be a finite number greater than zero."
    const QString positive = " must be a finite number greater than zero.";
    const QString radiationTemperature = "Enter a finite radiation temperature above 0 K.";
    const QString coordinate = "Enter a finite coordinate in the highlighted field.";
    const QString boxOrder = "Each box minimum must be smaller than its maximum.";
    // The porous refusals name the field they refuse.
    const auto porousSimple = [](const char* field) {
        // The field in parentheses differs from row to row. An empty or unreadable length is
        // refused with this text and the numeric one together, joined by a line break, while a
        // length of -1 gives this text alone.
        return QStringLiteral("Porous zone 'porous': enter finite, nonnegative resistance "
                              "coefficients and a positive length (%1).")
            .arg(field);
    };
    const QString porousNumeric = "Enter numeric resistance values and length.";
    const auto porousViscousInertial = [](const char* field) {
        return QStringLiteral("Porous zone 'porous': enter finite, nonnegative resistance "
                              "coefficients (%1).")
            .arg(field);
    };
    const auto ignitionBox = [](const char* axis) {
        return QStringLiteral("Ignition: %1 minimum must be finite and smaller than its maximum.")
            .arg(axis);
    };

    // clang-format off
    return {
        // Inlet: text that is no number is refused as a number out of range is, and validation
        // judges the numbers the field takes.
        {"inlet x-velocity", plain, {}, inlet(), "lineEdit_type1", "Inlet", range("x-velocity"), "RRRWRRR"},
        {"inlet y-velocity", plain, {}, inlet(), "lineEdit_type2", "Inlet", range("y-velocity"), "RRRWRRR"},
        {"inlet z-velocity", plain, {}, inlet(), "lineEdit_type3", "Inlet", range("z-velocity"), "RRRWRRR"},
        {"inlet pressure", plain, {}, inlet("Open"), "lineEdit_pressure", "Inlet", range("gauge pressure"), "RRRWRRR"},
        {"inlet intensity", plain, {}, inlet(), "lineEdit_intensity", "Inlet", range("turbulence intensity", percent), "RRRRRRR"},
        {"inlet length", plain, {}, inlet(), "lineEdit_length", "Inlet", range("turbulence length scale", "above 0, up to 1e300,"), "RRRRRRR"},
        {"inlet mass flow", plain, {}, inlet("Mass flow"), "lineEdit_type1", "Inlet", range("mass flow"), "RRRVRRR"},
        {"inlet temperature", heat, {}, inlet(), "lineEdit_temperature", "Inlet", range("temperature"), "RRRVRRR"},
        {"inlet radiation temperature", radiation, {}, inlet(), "lineEdit_radTemperature", "Radiation temperature", radiationTemperature, "RRRRRRR"},
        {"inlet gas 1 fraction", mixture, {}, inlet(), "lineEdit_gas1", "Inlet", range("mixture fraction of CH4", fraction), "RRRRRRR"},
        {"inlet gas 2 fraction", mixture, {}, inlet(), "lineEdit_gas2", "Inlet", range("mixture fraction of Air", fraction), "RRRRRRR"},
        // The range validator drops the minus sign and the exponent: "-1" and "1e308" become 1.
        {"inlet phase fraction", vof, {}, inlet(), "lineEdit_fraction", "VOF phase composition", "Enter a finite phase volume fraction between 0 and 1.", "RRRWWRR"},
        {"inlet composition temperature", combustion, {}, inlet(), "lineEdit_temperature", "Inlet temperature", "Enter a finite inlet temperature above 0 K.", "RRRRRRR"},
        {"inlet mass fraction", combustion, {}, inlet(), "tableWidget", "Inlet composition", "CH4: mass fraction must be a finite number between 0 and 1.\nSpecies mass fractions must sum to 1.", "RRRRRRR"},
        // Outlet.
        {"outlet pressure", plain, {}, outlet(), "lineEdit_type", "Outlet", range("gauge pressure"), "RRRWRRR"},
        {"outlet intensity", plain, {}, outlet("Open"), "lineEdit_intensity", "Outlet", range("turbulence intensity", percent), "RRRRRRR"},
        {"outlet length", plain, {}, outlet("Open"), "lineEdit_length", "Outlet", range("turbulence length scale", nonnegative), "RRRRRRR"},
        {"outlet x-velocity", plain, {}, outlet("Open"), "lineEdit_ux", "Outlet", range("x-velocity"), "RRRWRRR"},
        {"outlet y-velocity", plain, {}, outlet("Open"), "lineEdit_uy", "Outlet", range("y-velocity"), "RRRWRRR"},
        {"outlet z-velocity", plain, {}, outlet("Open"), "lineEdit_uz", "Outlet", range("z-velocity"), "RRRWRRR"},
        {"outlet mass flow", plain, pressureInlet, outlet("Mass flow"), "lineEdit_type", "Outlet", range("mass flow"), "RRRVRRR"},
        {"outlet temperature", heat, {}, outlet(), "lineEdit_temperature", "Outlet", range("backflow temperature"), "RRRVRRR"},
        {"outlet radiation temperature", radiation, {}, outlet(), "lineEdit_radTemperature", "Radiation temperature", radiationTemperature, "RRRRRRR"},
        {"outlet phase fraction", vof, {}, outlet(), "lineEdit_fraction", "VOF backflow composition", "Enter a finite backflow phase volume fraction between 0 and 1.", "RRRWWRR"},
        {"outlet backflow temperature", combustion, {}, outlet(), "lineEdit_temperature", "Backflow composition", "Backflow temperature must be above 0 K.", "RRRRRRR"},
        // Wall.
        {"wall roughness", plain, {}, wall("Rough", {}), "lineEdit_roughness", "Wall", range("roughness height", nonnegative), "RRRRRRR"},
        {"wall temperature", heat, {}, wall({}, "Temperature"), "lineEdit_thermal", "Wall", range("wall temperature"), "RRRVRRR"},
        {"wall heat flux", heat, {}, wall({}, "Heat flux"), "lineEdit_thermal", "Heat flux", "Enter a finite heat flux. Positive and negative values are allowed.", "RRRWRRR"},
        {"wall ambient temperature", gas, {}, wall({}, "Convection", true), "lineEdit_thermal", "Wall", range("ambient temperature"), "RRRVRRR"},
        {"wall heat transfer coefficient", gas, {}, wall({}, "Convection", true), "lineEdit_htc", "Wall", range("heat transfer coefficient", nonnegative), "RRRRRRR"},
        {"wall emissivity", radiation, {}, wall({}, {}), "lineEdit_emissivity", "Wall", range("emissivity", fraction), "RRRRRRR"},
        // Interface: a thermal resistance is typed only under "Resistance".
        {"interface thermal resistance", baffleHeat, thinWallResistance, interface, "lineEdit", "Interface", range("thermal resistance", nonnegative), "RRRRRRR"},
        // The range validator keeps 0 to 180: "-1" becomes 1 and "1e308" 130.
        {"wall contact angle", vof, {}, wall({}, {}), "lineEdit_angle", "Contact angle", "Enter a finite contact angle between 0 and 180 degrees.", "RRRWWRR"},
        // Zone: texts that are no number are named; numbers outside the rules get the zone's
        // message.
        {"porous length", plain, {}, zone(ZoneSession::Simple), "lineEdit_length", "Porous zone", porousSimple("length") + '\n' + porousNumeric, "RRRrrrr", porousSimple("length")},
        {"porous loss X", plain, {}, zone(ZoneSession::Simple), "lineEdit_ksiX", "Porous zone", porousNumeric, "RRRrrrr", porousSimple("loss coefficient X")},
        {"porous loss Y", plain, {}, zone(ZoneSession::Simple), "lineEdit_ksiY", "Porous zone", porousNumeric, "RRRrrrr", porousSimple("loss coefficient Y")},
        {"porous loss Z", plain, {}, zone(ZoneSession::Simple), "lineEdit_ksiZ", "Porous zone", porousNumeric, "RRRrrrr", porousSimple("loss coefficient Z")},
        {"porous viscous X", plain, {}, zone(ZoneSession::ViscousInertial), "lineEdit_visX", "Porous zone", porousViscousInertial("viscous X"), "RRRRRRR"},
        {"porous viscous Y", plain, {}, zone(ZoneSession::ViscousInertial), "lineEdit_visY", "Porous zone", porousViscousInertial("viscous Y"), "RRRRRRR"},
        {"porous viscous Z", plain, {}, zone(ZoneSession::ViscousInertial), "lineEdit_visZ", "Porous zone", porousViscousInertial("viscous Z"), "RRRRRRR"},
        {"porous inertial X", plain, {}, zone(ZoneSession::ViscousInertial), "lineEdit_ksiX", "Porous zone", porousViscousInertial("inertial X"), "RRRRRRR"},
        {"porous inertial Y", plain, {}, zone(ZoneSession::ViscousInertial), "lineEdit_ksiY", "Porous zone", porousViscousInertial("inertial Y"), "RRRRRRR"},
        {"porous inertial Z", plain, {}, zone(ZoneSession::ViscousInertial), "lineEdit_ksiZ", "Porous zone", porousViscousInertial("inertial Z"), "RRRRRRR"},
        // A rotating zone refuses a speed that is no case number with its field named; its axis
        // text is judged by validation.
        {"rotating speed", plain, {}, zone(ZoneSession::Rotating), "lineEdit_speed", "Rotating zone", range("rotating speed (Speed, rpm)"), "RRRWRRR"},
        {"rotating axis", plain, {}, zone(ZoneSession::Rotating), "lineEdit_axis", {}, {}, "VSVVVVV", {}, Row::Text},
        // Operating conditions.
        {"reference pressure", plain, {}, environment, "lineEdit_pRef", "Operating Conditions", range("reference pressure"), "RRRWRRR"},
        {"reference temperature", heat, buoyant, environment, "lineEdit_TRef", "Operating Conditions", range("reference temperature"), "RRRVRRR"},
        {"gravity y", heat, buoyant, environment, "lineEdit_gy", "Operating Conditions", range("y-gravity"), "RRRWRRR"},
        // Two-phase properties and initial distribution.
        {"surface tension", vof, {}, vofProperties, "lineEdit_tension", "VOF properties", "Surface tension must be a finite number greater than or equal to zero, in N/m.", "RRRRRRR"},
        {"phase level", vof, {}, vofInit(1), "lineEdit", "Initial phase distribution", coordinate, "RRRWRRR"},
        {"phase box X1", vof, {}, vofInit(2), "lineEdit_2", "Initial phase distribution", coordinate, "RRRWRRR"},
        {"phase box Y1", vof, {}, vofInit(2), "lineEdit_3", "Initial phase distribution", coordinate, "RRRWRRR"},
        {"phase box Z1", vof, {}, vofInit(2), "lineEdit_4", "Initial phase distribution", coordinate, "RRRWRRR"},
        {"phase box X2", vof, {}, vofInit(2), "lineEdit_6", "Initial phase distribution", coordinate, "RRRrRRR", boxOrder},
        {"phase box Y2", vof, {}, vofInit(2), "lineEdit_5", "Initial phase distribution", coordinate, "RRRrRRR", boxOrder},
        {"phase box Z2", vof, {}, vofInit(2), "lineEdit_7", "Initial phase distribution", coordinate, "RRRrRRR", boxOrder},
        // Ignition: every problem is listed; the box's maximum fields meet the order rule.
        {"ignition temperature", combustion, {}, ignition, "lineEdit_temperature", "Ignition region", "Ignition: temperature must be finite and above 0 K.", "RRRRRRR"},
        {"ignition box X1", combustion, {}, ignition, "lineEdit_2", "Ignition region", ignitionBox("X"), "RRRWRRR"},
        {"ignition box Y1", combustion, {}, ignition, "lineEdit_3", "Ignition region", ignitionBox("Y"), "RRRWRRR"},
        {"ignition box Z1", combustion, {}, ignition, "lineEdit_4", "Ignition region", ignitionBox("Z"), "RRRWRRR"},
        {"ignition box X2", combustion, {}, ignition, "lineEdit_6", "Ignition region", ignitionBox("X"), "RRRRRRR"},
        {"ignition box Y2", combustion, {}, ignition, "lineEdit_5", "Ignition region", ignitionBox("Y"), "RRRRRRR"},
        {"ignition box Z2", combustion, {}, ignition, "lineEdit_7", "Ignition region", ignitionBox("Z"), "RRRRRRR"},
        // Material: an empty formation enthalpy means none, which a combustion species lacks.
        {"material density", laminar, {}, material(), "lineEdit_density", "Domain properties", listed("Density" + positive), "RRRRRRR"},
        {"material viscosity", laminar, {}, material(), "lineEdit_viscosity", "Domain properties", listed("Viscosity" + positive), "RRRRRRR"},
        {"material specific heat", heat, {}, material(), "lineEdit_specific_heat", "Domain properties", listed("Specific heat" + positive), "RRRRRRR"},
        {"material conductivity", heat, {}, material(), "lineEdit_conductivity", "Domain properties", listed("Thermal conductivity" + positive), "RRRRRRR"},
        {"material molecular weight", gas, {}, material(), "lineEdit_mol_weight", "Domain properties", listed("Molecular weight" + positive), "RRRRRRR"},
        {"material formation enthalpy", combustion, {}, material(MaterialSession::Species), "lineEdit_formationEnthalpy", "Domain properties", listed("Formation enthalpy must be a finite number."), "RVRWRRR", {}, Row::NumberOrNone},
        {"material consistency index", laminar, {}, material(MaterialSession::PowerLaw), "lineEdit_m", "Domain properties", listed("Consistency index m" + positive), "RRRRRRR"},
        {"material flow index", laminar, {}, material(MaterialSession::PowerLaw), "lineEdit", "Domain properties", listed("Flow index n" + positive), "RRRRRRR"},
        {"material maximum viscosity", laminar, {}, material(MaterialSession::PowerLaw), "lineEdit_2", "Domain properties", listed("Maximum viscosity" + positive), "RRRRRRR"},
        {"material minimum viscosity", laminar, {}, material(MaterialSession::PowerLaw), "lineEdit_viscosity", "Domain properties", listed("Minimum viscosity" + positive), "RRRRRRR"},
        {"material absorption", p1, {}, material(), "lineEdit_absorption", "Domain properties", listed("Absorption coefficient must be a finite, nonnegative number."), "RRRWRRR"},
        {"material emission", p1, {}, material(), "lineEdit_emission", "Domain properties", listed("Emission coefficient must be a finite, nonnegative number."), "RRRWRRR"},
        {"material heat source", conjugate, {}, material(MaterialSession::Solid), "lineEdit_heatSource", "Domain properties", listed("Volumetric heat source must be a finite number."), "RRRWRRR"},
        // Physics: the spin box keeps its value within 0 to 1000000.
        {"acoustic sound speed", plain, {}, physics, "doubleSpinBox_acousticSoundSpeed", {}, {}, "WWWWWWW"},
    };
    // clang-format on
}

// What came of one typed text: the letter to compare with the row's string, and for the failure
// message what the field held, what the dialog said or what the generation reported.
struct Attempt {
    // Starts as a character that no row expects. attempt() also gives '?' for a message that
    // matches neither text of the row, so an unexpected refusal cannot pass as a known one.
    char outcome = '?';
    QString detail;
};

}  // namespace

// Builds the three channel projects once for all tests of the suite, and gives each test its own
// reader queue and baseline case. attempt() takes one text through the whole path of dialog, case
// and files and reduces the result to one letter.
class TypedInputSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created before OpenFOAM is looked for, so the paths are valid and TearDownTestSuite has
        // the same work to do in either case. Without OpenFOAM the projects are not built, and the
        // tests skip themselves.
        projectDir = new QTemporaryDir;
        if (!openFoamAvailable())
            return;
        ASSERT_TRUE(makeProjectChannel(project()));
        // The two zones meet at 0.2 in the second coordinate, where air ends and steel begins. The
        // names are repeated in prepareCase and in MaterialSession.
        ASSERT_TRUE(makeProjectChannel(conjugateProject(), {{"air", {-1, -1, -1}, {2, 0.2f, 2}},
                                                            {"steel", {-1, 0.2f, -1}, {2, 2, 2}}}));
        ASSERT_TRUE(makeProjectChannel(baffleProject(), {}, QStringLiteral("baffle"),
                                       QStringLiteral("cyclic")));
        ASSERT_TRUE(writeCaseFile(project() + "/sweep.vrix",
                                  R"({"02_Mesh": {"zones": [{"name": "rotor", "x1": -0.1,
                                      "y1": -0.1, "z1": -0.1, "x2": 0.9, "y2": 0.5,
                                      "z2": 0.3}]}})"));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the projects from the disk, which is why this waits
        // until the last test of the suite is done.
        delete projectDir;
        projectDir = nullptr;
    }

    Attempt attempt(const Row& row, const QString& input)
    {
        // Constructed before the session and so destroyed after it: every message the dialog
        // shows, from opening to closing, goes to the scripted prompt and does not wait for a
        // user.
        ScopedPrompt prompt;
        ::Setup setup;
        // The order matters: the base case first, then the row's changes, then the dialog opened
        // on the result. The same `setup` later receives the applied value, so the dialog and the
        // written case share their physics.
        prepareCase(setup, row.physics);
        if (row.adjust)
            row.adjust(setup);
        const std::unique_ptr<Session> session = row.open(setup, row.physics);
        type(session->form(), row.field, input);
        // What the field holds after typing, which its validator may have changed.
        QString shownText;
        // Read before apply() so that the details show what was judged and not merely what was
        // typed. For a table or a spin box there is no line edit of this name, and the text stays
        // empty.
        if (auto* edit = session->form().findChild<QLineEdit*>(row.field))
            shownText = edit->text();
        session->apply();
        if (!session->handedOn()) {
            // Nothing handed on and nothing said is an outcome of its own, expected where a
            // rotating zone refuses an empty axis. Reporting it as R would hide a missing message.
            if (prompt->messages.isEmpty())
                return {'S', {}};
            // The last message decides the letter. Title and text must both match exactly: a right
            // title with an unknown text gives '?', and the details then show the message
            // received.
            const auto& shown = prompt->messages.last();
            const char code = shown.title == row.title && shown.text == row.text         ? 'R'
                              : shown.title == row.title && shown.text == row.secondText ? 'r'
                                                                                         : '?';
            return {code, "<" + shownText + "> " + shown.title + ": " + shown.text};
        }
        session->store(setup);
        const CaseGeneration generated = generateCase(setup);
        // The dialog took the value, but the generation refused it, which is the expected course
        // for an inlet temperature of -1. The messages are kept for the details and not compared
        // with a text.
        if (!generated.written)
            return {'V', generated.messages.join(QLatin1Char('\n'))};
        QStringList bad;
        const QMap<QString, QByteArray> files = caseFiles(setup.casePath);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // Every file of the case is searched, including those equal to the baseline, so a bad
            // number is found even in the first case a row writes.
            const QStringList numbers = unreadableNumbers(QString::fromUtf8(it.value()));
            if (!numbers.isEmpty())
                bad << it.key() + ": " + numbers.join(' ');
            // The reader checks what the typed values change: the files that differ from the
            // row's first written case.
            if (written.contains(it.key()) && written.value(it.key()) != it.value())
                readers.add(QStringLiteral("%1 '%2' %3").arg(row.label, input, it.key()),
                            it.value());
        }
        // The first case written becomes the baseline and is not itself queued for the reader. A
        // row with the outcomes "RRRWRRR" thus queues nothing, "RRRWWRR" compares its second case
        // with the first, and the sound speed row compares six cases with one.
        if (written.isEmpty())
            written = files;
        // X is a letter that no row contains, so a case with an unreadable number in it fails the
        // comparison, and the details name the files and numbers.
        return {bad.isEmpty() ? 'W' : 'X', "<" + shownText + "> " + bad.join(QLatin1Char('\n'))};
    }

    // Types as a user does, key by key, so that a validator can turn down single characters. In
    // the contact angle field, which ends at 180, "1e308" leaves 1, refuses e, grows to 13 and
    // 130, and refuses the 8 because 1308 is out of range.
    static void type(QWidget& form, const QString& field, const QString& text)
    {
        if (auto* table = form.findChild<QTableWidget*>(field)) {
            // A table cell is set directly and no keys are sent, so no validator stands between
            // the text and the dialog. The cell in the first row and second column is the mass
            // fraction of CH4 in the one table row of the sweep.
            table->item(0, 1)->setText(text);
            return;
        }
        if (auto* spin = form.findChild<QAbstractSpinBox*>(field)) {
            // The old value is selected and deleted first. With the empty input nothing follows,
            // and the field is left empty, which is the case that input is meant to test.
            spin->selectAll();
            QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, text);
            return;
        }
        QLineEdit* edit = form.findChild<QLineEdit*>(field);
        // An unknown field name is recorded as a failure. The assertion leaves type() alone, and
        // the caller goes on with a form in which nothing was typed.
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Googletest makes a new fixture for each test, so the queue gathers the files of all rows of
    // one test and is read once, after the last row.
    ReaderQueue readers;
    QMap<QString, QByteArray> written;  // the row's first written case
};

TEST_F(TypedInputSweep, EveryFieldRefusesOrWritesWhatOpenFoamReads)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const std::vector<Row> rows = sweptFields();

    for (const Row& row : rows) {
        // The baseline belongs to one row. Kept for the next, it would compare cases with
        // different physics and send nearly unrelated files to the reader.
        written.clear();
        QString got;
        QStringList details;
        for (const QString& input : kInputs) {
            const Attempt a = attempt(row, input);
            got += QLatin1Char(a.outcome);
            details << QStringLiteral("'%1' %2 %3").arg(input).arg(a.outcome).arg(a.detail);
        }
        // All seven letters are compared at once and without ending the test, so a failure shows
        // the row's full pattern beside the expected one, and the remaining rows are still swept.
        EXPECT_EQ(got.toStdString(), row.outcomes) << row.label << "\n"
                                                   << details.join('\n').toStdString();
    }

    // The files that typed values changed, each distinct content once, through v1912's reader.
    for (const auto& [file, origin] : readers.check())
        ADD_FAILURE() << "v1912 cannot read the file of " << origin.toStdString() << ":\n"
                      << file.toStdString();
}

// Text the program cannot read as a number, typed into any number field of the dialogs, is
// refused with the field's message and nothing is handed on: never taken as 0 or as the number
// it looks like. Where a validator lets only part of the text in, what is left is judged as
// the number it is.
TEST_F(TypedInputSweep, TextThatIsNoNumberIsRefusedWithItsFieldNamed)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    // Words, a decimal comma, nothing at all, a hexadecimal number and two numbers beyond the
    // range of a double. A careless conversion could turn these into 0, 16 or infinity and carry
    // on.
    const QStringList unreadable{"abc", "0,05", "", "0x10", "1e400", "-1e400"};
    for (const Row& row : sweptFields()) {
        // Leaves out the rotating axis, the one field that holds a text, so a text such as "abc"
        // is not wrong there for want of being a number.
        if (row.holds == Row::Text)
            continue;
        for (const QString& input : unreadable) {
            // An empty formation enthalpy means that there is none, and the dialog may accept it.
            // The other unreadable texts are still typed into that field.
            if (input.isEmpty() && row.holds == Row::NumberOrNone)
                continue;
            SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(row.label, input).toStdString());
            ScopedPrompt prompt;
            ::Setup setup;
            prepareCase(setup, row.physics);
            if (row.adjust)
                row.adjust(setup);
            const std::unique_ptr<Session> session = row.open(setup, row.physics);
            type(session->form(), row.field, input);
            // What the field holds after typing is what counts, since a validator may have dropped
            // characters. It is read from the same cell or line edit that type() has written to.
            QString held;
            if (auto* table = session->form().findChild<QTableWidget*>(row.field))
                held = table->item(0, 1)->text();
            else if (auto* edit = session->form().findChild<QLineEdit*>(row.field))
                held = edit->text();
            else
                continue;  // a spin box holds no text but a number
            double number = 0.0;
            // In the contact angle field "1e400" ends up as 140, in the way that "1e308" ends up
            // as 130. That is a proper number, so the dialog may take it and the refusal below is
            // not required.
            if (casewide::readNumber(held, &number))
                continue;  // what the validator let in is a number
            session->apply();
            EXPECT_FALSE(session->handedOn()) << "<" << held.toStdString() << "> was taken";
            if (row.title.isEmpty()) {
                EXPECT_TRUE(prompt->messages.isEmpty());
                continue;
            }
            // Exactly one message is demanded, and the test ends here otherwise, because the
            // checks below read the first element of the list.
            ASSERT_EQ(prompt->messages.size(), 1) << prompt->texts().join('|').toStdString();
            EXPECT_EQ(prompt->messages[0].title, row.title);
            // Either text of the row will do, because the inputs are not paired with a particular
            // refusal here. Which text belongs to which input is settled by the outcome letters of
            // the sweep above.
            EXPECT_TRUE(prompt->messages[0].text == row.text ||
                        prompt->messages[0].text == row.secondText)
                << prompt->messages[0].text.toStdString();
        }
    }
}
