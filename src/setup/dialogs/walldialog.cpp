/*
 * Shows and edits the wall boundary record of one mesh patch at a time. The list walls holds the
 * records: loadWallToUi copies the one of the chosen patch into the fields, and
 * on_pushButton_apply_clicked builds a new record from them, stores it and sends the list out by
 * signals. The refresh methods derive what is visible and enabled from heat, radiation, vof,
 * highSpeed and solidSide. The last of these describes the patch loaded last, so a load must
 * precede its use. A refused field ends the apply before the mesh file or the list is touched.
 */
#include "setup/dialogs/walldialog.h"

#include "base/units.h"
#include "platform/prompt.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/recordchecks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The thermal texts are both the combo items and the keys that the slots compare the current text
// with. They go into the combo without tr(), so the exact comparisons hold whatever the language.
const QString kAdiabatic = QStringLiteral("Adiabatic");
const QString kTemperature = QStringLiteral("Temperature");
const QString kHeatFlux = QStringLiteral("Heat flux");
const QString kConvection = QStringLiteral("Convection");
const QString kRough = QStringLiteral("Rough");
}  // namespace

// Plain pointers to the widgets that later code needs again. The widgets belong to their Qt
// parents, so deleting the Form frees the pointers and not the widgets. The pointers are null
// until buildForm has filled them.
struct Wall::Form {
    QComboBox* comboBox_Wall;
    QLabel* label_type_2;
    QComboBox* comboBox_wallType;
    QLabel* label_2;
    QLineEdit* lineEdit_roughness;
    QGroupBox* groupBox_2;
    QComboBox* comboBox_wallTType;
    QLabel* label_thermal;
    // One field for three quantities: wall temperature, ambient temperature or heat flux,
    // depending on comboBox_wallTType. Its number has a meaning only together with the type, so
    // whoever changes the type must also refill the field and relabel it.
    QLineEdit* lineEdit_thermal;
    QLabel* label_htc;
    QLineEdit* lineEdit_htc;
    QGroupBox* groupBox_radiation;
    QLabel* label_emissivity;
    QLineEdit* lineEdit_emissivity;
    QGroupBox* groupBox_3;
    QComboBox* comboBox_contact;
    QLabel* label_4;
    QLineEdit* lineEdit_angle;
};

Wall::Wall(QWidget* parent)
    : BoundaryDialogFrame(QStringLiteral("Wall"), parent), ui(std::make_unique<Form>())
{
    buildForm();
    finishForm();
    setRangeValidator(ui->lineEdit_angle, 0.0, 180.0);
    connect(ui->comboBox_contact, &QComboBox::currentIndexChanged, this,
            [this] { refreshAdhesionInputs(); });
    connect(ui->comboBox_Wall, &QComboBox::currentTextChanged, this, &Wall::loadWallToUi);
    setPatchCombo(ui->comboBox_Wall);
    connect(ui->comboBox_wallTType, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { fillThermalValue(text); });
    // Called by hand to give the thermal fields their first state: heat is still false here, so
    // they start disabled. It also runs updateUnitsUI, which replaces the fixed unit texts from
    // buildForm.
    on_comboBox_wallTType_currentTextChanged(ui->comboBox_wallTType->currentText());
    refreshRoughnessInputs();
    refreshAdhesionInputs();
}

// Defined here and not in the header, because unique_ptr needs the complete Form to delete it and
// the header only declares that struct.
Wall::~Wall() = default;

// Fills ui and therefore runs first in the constructor, as the refresh methods dereference these
// pointers. The object names matter: slots such as on_comboBox_wallTType_currentTextChanged follow
// the on_object_signal pattern by which Qt connects slots by name, so a widget and its slot have
// to be renamed together.
void Wall::buildForm()
{
    setObjectName(QStringLiteral("Wall"));
    setWindowTitle(tr("Wall"));
    resize(283, 483);
    auto* layout = new QVBoxLayout(this);
    Form& f = *ui;

    auto* general = new QGroupBox(tr("General"), this);
    general->setObjectName(QStringLiteral("groupBox_1"));
    auto* generalGrid = new QGridLayout(general);
    f.comboBox_Wall = formCombo(general, "comboBox_Wall", {});
    f.comboBox_Wall->setMinimumWidth(100);
    addFormRow(generalGrid, 0, formLabel(general, "label_geometry", tr("Geometry name")),
               f.comboBox_Wall);
    f.label_type_2 = formLabel(general, "label_type_2", tr("Wall type"));
    f.comboBox_wallType =
        formCombo(general, "comboBox_wallType", {tr("Regular"), tr("Frictionless"), tr("Rough")});
    addFormRow(generalGrid, 1, f.label_type_2, f.comboBox_wallType);
    f.label_2 = formLabel(general, "label_2", tr("Roughness height, mm"));
    f.lineEdit_roughness = formLineEdit(general, "lineEdit_roughness", QString());
    addFormRow(generalGrid, 2, f.label_2, f.lineEdit_roughness);
    layout->addWidget(general);

    f.groupBox_2 = new QGroupBox(tr("Thermal"), this);
    f.groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* thermalGrid = new QGridLayout(f.groupBox_2);
    // This order is for the start only. With heat on, refreshThermalTypes rebuilds the items in
    // another order and offers Convection on solid walls alone, which is why the code selects by
    // text and not by a fixed row.
    f.comboBox_wallTType = formCombo(f.groupBox_2, "comboBox_wallTType",
                                     {kAdiabatic, kTemperature, kConvection, kHeatFlux});
    addFormRow(thermalGrid, 0, formLabel(f.groupBox_2, "label_type", tr("Wall type")),
               f.comboBox_wallTType);
    f.label_thermal = formLabel(f.groupBox_2, "label_thermal", tr("Temperature, K"));
    f.lineEdit_thermal =
        formLineEdit(f.groupBox_2, "lineEdit_thermal", QStringLiteral("288"), tr("temperature"));
    addFormRow(thermalGrid, 1, f.label_thermal, f.lineEdit_thermal);
    f.label_htc = formLabel(f.groupBox_2, "label_htc", tr("Heat tran. coef., W/m2K"));
    f.lineEdit_htc = formLineEdit(f.groupBox_2, "lineEdit_htc", QStringLiteral("5"));
    addFormRow(thermalGrid, 2, f.label_htc, f.lineEdit_htc);
    layout->addWidget(f.groupBox_2);

    f.groupBox_radiation = new QGroupBox(tr("Radiation"), this);
    f.groupBox_radiation->setObjectName(QStringLiteral("groupBox_radiation"));
    f.groupBox_radiation->setMinimumHeight(60);
    auto* radiationGrid = new QGridLayout(f.groupBox_radiation);
    f.label_emissivity = formLabel(f.groupBox_radiation, "label_emissivity", tr("Emissivity"));
    f.label_emissivity->setMinimumHeight(20);
    f.lineEdit_emissivity =
        formLineEdit(f.groupBox_radiation, "lineEdit_emissivity", QStringLiteral("0.8"));
    f.lineEdit_emissivity->setMinimumHeight(20);
    f.lineEdit_emissivity->setMaximumWidth(100);
    addFormRow(radiationGrid, 0, f.label_emissivity, f.lineEdit_emissivity);
    layout->addWidget(f.groupBox_radiation);

    f.groupBox_3 = new QGroupBox(tr("VOF/Wall adhesion"), this);
    f.groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    auto* adhesion = new QVBoxLayout(f.groupBox_3);
    auto* adhesionRow = new QHBoxLayout;
    f.comboBox_contact = formCombo(f.groupBox_3, "comboBox_contact", {tr("Off"), tr("Contact angle")});
    adhesionRow->addWidget(formLabel(f.groupBox_3, "label_3", tr("Wall adhesion")));
    adhesionRow->addWidget(f.comboBox_contact);
    auto* angleRow = new QHBoxLayout;
    f.label_4 = formLabel(f.groupBox_3, "label_4", tr("Contact angle, \u00B0"));
    f.lineEdit_angle = formLineEdit(f.groupBox_3, "lineEdit_angle", QStringLiteral("90"));
    angleRow->addWidget(f.label_4);
    angleRow->addWidget(f.lineEdit_angle);
    adhesion->addLayout(adhesionRow);
    adhesion->addLayout(angleRow);
    layout->addWidget(f.groupBox_3);

    addApplyRow(layout, this, "pushButton_apply");
}

void Wall::populateWall(const QString& projectDirPath)
{
    refillPatches(projectDirPath, QStringLiteral("wal"), Refill::Plain);
}

// Replaces the whole list and then loads the current patch explicitly: when the selected name
// stays the same, the combo sends no change signal and the fields would go on showing the old
// record.
void Wall::setWall(const QList<strWall>& wallList)
{
    walls = wallList;
    chooseFirstPatch(walls.isEmpty() ? QString() : walls.first().geometryName);
    loadWallToUi(ui->comboBox_Wall->currentText());
}

// Sets labels and tooltips and leaves the typed numbers alone. They depend on the thermal type as
// well as on the unit system, so this has to run after either changes; the type slot does so at
// its end.
void Wall::updateUnitsUI()
{
    ui->label_2->setText(tr("Roughness height, ") + footOrMetreLabel());
    const QString type = ui->comboBox_wallTType->currentText();
    if (type == kConvection) {
        ui->label_thermal->setText(tr("Ambient temperature, ") + temperatureUnitLabel());
        ui->label_htc->setText(tr("Heat tran. coef., ") + heatTransferCoefficientUnitLabel());
        ui->lineEdit_thermal->setToolTip(tr("Ambient temperature"));
    } else if (type == kHeatFlux) {
        ui->label_thermal->setText(tr("Heat flux, ") + heatFluxUnitLabel());
        ui->label_htc->setText(tr("Heat tran. coef."));
        ui->lineEdit_thermal->setToolTip(
            tr("Positive heat flux heats the domain; negative heat flux cools it."));
    } else {
        ui->label_thermal->setText(tr("Temperature, ") + temperatureUnitLabel());
        ui->label_htc->setText(tr("Heat tran. coef."));
        ui->lineEdit_thermal->setToolTip(tr("Wall temperature"));
    }
}

// Reloads the patch instead of just showing the group, because loadWallToUi skips the thermal
// fields while heat is off and they may hold another patch's values. Edits that were not applied
// are replaced by the stored record.
void Wall::setHeat(bool on)
{
    heat = on;
    loadWallToUi(currentPatch());
}

void Wall::setRadiation(bool on)
{
    radiation = on;
    refreshRadiationInputs();
}

void Wall::setVofConfig(bool enabled, const QString& phase1)
{
    vof = enabled;
    // The bracketed name is added only when there is one: phase1 "water" gives "phase 1 (water),
    // in degrees", an empty phase1 gives "phase 1, in degrees".
    ui->lineEdit_angle->setToolTip(
        tr("Static contact angle measured through phase 1%1, in degrees (0 to 180).")
            .arg(phase1.isEmpty() ? QString() : QStringLiteral(" (") + phase1 + QLatin1Char(')')));
    refreshAdhesionInputs();
}

// Names are trimmed and blank ones dropped, matching the trimmed lookup in isSolidSide. The patch
// on show is not reloaded, and solidSide is worked out in loadWallToUi, so set these names before
// loading the patch they concern.
void Wall::setSolidOwnedPatches(const QStringList& patches)
{
    solidOwned.clear();
    for (const QString& patch : patches)
        if (!patch.trimmed().isEmpty())
            solidOwned.insert(patch.trimmed());
}

void Wall::selectPatch(const QString& patchName)
{
    selectPatchRow(patchName, false);
}

void Wall::showPatch(const QString& patchName)
{
    loadWallToUi(patchName);
}

// The explicit set decides first, with case respected; after that the name itself is judged,
// ignoring case. "Pipe-Solid-1" counts through "-solid" and "pipesolid" through its ending, while
// "solidwall" matches none of the tests and is taken as a fluid wall.
bool Wall::isSolidSide(const QString& patchName) const
{
    const QString name = patchName.trimmed();
    if (solidOwned.contains(name))
        return true;
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("-solid")) || lower.contains(QLatin1String("_solid")) ||
           lower.endsWith(QLatin1String("solid"));
}

// Puts the record of a patch, or defaults if it has none, into the fields. An empty name changes
// nothing. The steps depend on each other: solidSide comes first because the flow types, the
// thermal types and the adhesion group are all chosen by it.
void Wall::loadWallToUi(const QString& patchName)
{
    if (patchName.isEmpty())
        return;
    solidSide = isSolidSide(patchName);
    const strWall* stored = findBoundaryRecord(walls, patchName);
    strWall fresh;
    fresh.flowType = QStringLiteral("noSlip");
    fresh.thermalType = QStringLiteral("zeroGradient");
    // Binds to the stored record or to the local default, so the code below needs no null checks.
    // A patch without a record is thus shown as a no-slip, adiabatic wall, and nothing is added to
    // walls until the user applies.
    const strWall& w = stored ? *stored : fresh;

    // The blockers last to the end of the method. Without them, setting the combos would run the
    // slots meant for user changes, and fillThermalValue could write into the thermal field
    // halfway through the load. The dependent refreshes are therefore called by hand below.
    const QSignalBlocker flowBlock(ui->comboBox_wallType);
    const QSignalBlocker thermalBlock(ui->comboBox_wallTType);
    const QSignalBlocker emissivityBlock(ui->lineEdit_emissivity);
    casewide::showNumber(ui->lineEdit_emissivity, w.emissivity);
    {
        const QSignalBlocker contactBlock(ui->comboBox_contact);
        ui->comboBox_contact->setCurrentIndex(stored && w.vofWallAdhesion ? 1 : 0);
    }
    casewide::showNumber(ui->lineEdit_angle, w.vofContactAngle);
    refreshAdhesionInputs();

    ui->label_type_2->setEnabled(!solidSide);
    // A solid wall has no flow choice: the combo is forced to Regular and locked, whatever the
    // record says. The apply agrees with this and writes noSlip for such a patch.
    if (solidSide) {
        ui->comboBox_wallType->setCurrentText(tr("Regular"));
        ui->comboBox_wallType->setEnabled(false);
    } else {
        // Any roughness but none is shown as such, so that an apply never drops it unseen.
        const QString flow = w.flowType == QLatin1String("slip") ? tr("Frictionless")
                             : w.roughness != 0.0                ? kRough
                                                                 : tr("Regular");
        ui->comboBox_wallType->setCurrentText(flow);
        ui->comboBox_wallType->setEnabled(true);
    }
    // The velocity conversions serve for a length here, since metre to foot and m/s to ft/s share
    // one factor: a stored 0.3048 m is shown as 1 ft. The label from updateUnitsUI names the same
    // unit.
    casewide::showNumber(ui->lineEdit_roughness, w.roughness, velocityToDisplay,
                         velocityFromDisplay);
    refreshRoughnessInputs();

    // With heat off the thermal group is hidden and its fields are not loaded. This loses nothing
    // on apply, because readThermal then copies the thermal numbers from the stored record instead
    // of reading the fields.
    if (!heat) {
        refreshThermalTypes(kAdiabatic);
        updateUnitsUI();
        refreshRadiationInputs();
        return;
    }
    // Translates the stored type into the combo text. Types not named here, and convection on a
    // wall that is not solid, are shown as Adiabatic, since Convection is not in that wall's list.
    QString requested = kAdiabatic;
    if (w.thermalType == QLatin1String("fixedValue"))
        requested = kTemperature;
    else if (w.thermalType == QLatin1String("heatFlux"))
        requested = kHeatFlux;
    else if (w.thermalType == QLatin1String("convection") && solidSide)
        requested = kConvection;
    refreshThermalTypes(requested);
    // Goes by what the combo really shows after the rebuild, not by what was requested, so that
    // number, unit and label belong to the same type.
    const QString shown = ui->comboBox_wallTType->currentText();
    if (shown == kConvection)
        casewide::showNumber(ui->lineEdit_thermal, w.ambientTemperature, temperatureToDisplay,
                             temperatureFromDisplay);
    else if (shown == kHeatFlux)
        casewide::showNumber(ui->lineEdit_thermal, w.heatFlux, heatFluxToDisplay,
                             heatFluxFromDisplay);
    else
        casewide::showNumber(ui->lineEdit_thermal, w.temperature, temperatureToDisplay,
                             temperatureFromDisplay);
    casewide::showNumber(ui->lineEdit_htc, w.heatTransferCoeff, heatTransferCoefficientToDisplay,
                         heatTransferCoefficientFromDisplay);
    on_comboBox_wallTType_currentTextChanged(shown);
    refreshRadiationInputs();
}

// Rebuilds the list of thermal types for the current wall and selects the requested one, falling
// back to the text shown before and then to Adiabatic. Signals are blocked meanwhile, so
// fillThermalValue does not run and the number in the thermal field survives; a caller that
// changes the type has to set it.
void Wall::refreshThermalTypes(const QString& requested)
{
    ui->groupBox_2->setVisible(heat);
    ui->groupBox_2->setEnabled(heat);
    refreshRadiationInputs();
    if (!heat)
        return;
    QStringList items{kAdiabatic, kTemperature, kHeatFlux};
    if (solidSide)
        items << kConvection;
    QComboBox* combo = ui->comboBox_wallTType;
    const QSignalBlocker blocker(combo);
    const QString remembered = combo->currentText().trimmed();
    combo->clear();
    combo->addItems(items);
    QString choice = kAdiabatic;
    if (items.contains(requested.trimmed()))
        choice = requested.trimmed();
    else if (items.contains(remembered))
        choice = remembered;
    const int row = combo->findText(choice, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 for a missing text, which would leave the combo without a selection; the
    // first row, Adiabatic, is taken instead.
    combo->setCurrentIndex(std::max(row, 0));
    combo->setEnabled(true);
    // A stored heat flux stays shown, so that nothing changes without the user's Apply, which
    // then refuses it.
    const int fluxRow = int(items.indexOf(kHeatFlux));
    // Convection is appended after the heat flux, so fluxRow is 2 with or without it. The rows
    // were made anew above, which is why the disabled state and tooltip have to be set again after
    // each rebuild.
    casewide::setItemEnabled(combo, fluxRow, !highSpeed);
    casewide::setItemToolTip(combo, fluxRow, highSpeed ? highSpeedHeatFluxRefusal() : QString());
}

void Wall::setHighSpeed(bool on)
{
    if (highSpeed == on)
        return;
    highSpeed = on;
    // Passes the current text as the request, so the selection stays and only the state of the
    // heat flux row changes. With heat off the rebuild is skipped, and the flag takes effect when
    // a later load rebuilds the list.
    refreshThermalTypes(ui->comboBox_wallTType->currentText());
}

void Wall::refreshRadiationInputs()
{
    // Radiation settings need both switches: emissivity stays hidden while heat is off, even if
    // radiation is on. The apply reads the field under the same condition.
    const bool on = heat && radiation;
    ui->groupBox_radiation->setVisible(on);
    ui->groupBox_radiation->setEnabled(on);
    ui->label_emissivity->setEnabled(on);
    ui->lineEdit_emissivity->setEnabled(on);
}

void Wall::refreshRoughnessInputs()
{
    const bool rough =
        !solidSide &&
        ui->comboBox_wallType->currentText().trimmed().compare(kRough, Qt::CaseInsensitive) == 0;
    for (QWidget* w : {static_cast<QWidget*>(ui->label_2), static_cast<QWidget*>(ui->lineEdit_roughness)}) {
        w->setVisible(rough);
        w->setEnabled(rough);
    }
}

void Wall::refreshAdhesionInputs()
{
    const bool shown = vof && !solidSide;
    ui->groupBox_3->setVisible(shown);
    ui->groupBox_3->setEnabled(shown);
    // Row 1 is "Contact angle" and row 0 "Off", in the order buildForm adds them. With adhesion
    // off the group stays visible and just the angle is disabled.
    const bool angle = shown && ui->comboBox_contact->currentIndex() == 1;
    ui->label_4->setEnabled(angle);
    ui->lineEdit_angle->setEnabled(angle);
}

void Wall::on_comboBox_wallTType_currentTextChanged(const QString& arg1)
{
    const bool value = heat && arg1 != kAdiabatic;
    ui->label_thermal->setEnabled(value);
    ui->lineEdit_thermal->setEnabled(value);
    const bool htc = heat && arg1 == kConvection;
    ui->label_htc->setEnabled(htc);
    ui->lineEdit_htc->setEnabled(htc);
    updateUnitsUI();
}

void Wall::on_comboBox_wallType_currentTextChanged(const QString&)
{
    refreshRoughnessInputs();
}

// Runs when the type changes with signals unblocked, as when the user picks another one. The
// number left in the field belongs to the old type, so a temperature of 300 would otherwise be
// read as a flux of 300.
void Wall::fillThermalValue(const QString& text)
{
    if (!heat)
        return;
    const strWall* w = findBoundaryRecord(walls, currentPatch());
    if (text == kHeatFlux) {
        // A flux is taken from the record only if the record is of that type; otherwise the field
        // starts at 0, which neither heats nor cools.
        const double flux = w && w->thermalType == QLatin1String("heatFlux") ? w->heatFlux : 0.0;
        casewide::showNumber(ui->lineEdit_thermal, flux, heatFluxToDisplay, heatFluxFromDisplay);
    } else if (text == kTemperature || text == kConvection) {
        // Used when the patch has no record yet; otherwise the stored ambient or wall temperature
        // replaces it.
        double t = 288.15;
        if (w)
            t = text == kConvection ? w->ambientTemperature : w->temperature;
        casewide::showNumber(ui->lineEdit_thermal, t, temperatureToDisplay, temperatureFromDisplay);
    }
}

// Fills the thermal part of w from the fields. With heat on, just the numbers of the chosen type
// are read and the others keep the defaults of a new strWall. False means that some field was
// refused, a temperature or coefficient as well as a flux; w may then be half filled and the
// caller has to drop it.
bool Wall::readThermal(strWall& w, const strWall* stored)
{
    const strWall defaults;
    w.thermalType = QStringLiteral("zeroGradient");
    // The hidden fields are not read. The stored numbers are carried over, so applying with heat
    // off does not wipe a temperature entered earlier, though the type itself becomes
    // zeroGradient.
    if (!heat) {
        const strWall& from = stored ? *stored : defaults;
        w.temperature = from.temperature;
        w.heatFlux = from.heatFlux;
        w.ambientTemperature = from.ambientTemperature;
        w.heatTransferCoeff = from.heatTransferCoeff;
        return true;
    }
    const QString type = ui->comboBox_wallTType->currentText();
    if (type == kTemperature) {
        w.thermalType = QStringLiteral("fixedValue");
        return readTypedField(ui->lineEdit_thermal, tr("wall temperature"), temperatureFromDisplay,
                              w.temperature);
    } else if (type == kHeatFlux) {
        if (highSpeed) {
            vrix::Prompt::warning(this, tr("Heat flux"), highSpeedHeatFluxRefusal());
            ui->comboBox_wallTType->setFocus();
            return false;
        }
        // Has its own check and message because the sign carries meaning: by the field's tooltip,
        // a positive flux heats the domain and a negative one cools it, so no lower limit applies.
        const std::optional<double> flux =
            casewide::fieldNumber(ui->lineEdit_thermal, heatFluxFromDisplay);
        if (!flux || !isCaseNumber(*flux)) {
            vrix::Prompt::warning(this, tr("Heat flux"),
                                  tr("Enter a finite heat flux. Positive and negative values "
                                     "are allowed."));
            ui->lineEdit_thermal->setFocus();
            return false;
        }
        w.thermalType = QStringLiteral("heatFlux");
        w.heatFlux = *flux;
    } else if (type == kConvection) {
        w.thermalType = QStringLiteral("convection");
        if (!readTypedField(ui->lineEdit_thermal, tr("ambient temperature"), temperatureFromDisplay,
                            w.ambientTemperature) ||
            !readTypedField(ui->lineEdit_htc, tr("heat transfer coefficient"),
                            heatTransferCoefficientFromDisplay, w.heatTransferCoeff,
                            numberRanges::nonnegative))
            return false;
    }
    return true;
}

// Builds a complete new record, so whatever is not read from a field must be copied from the
// stored one or it falls back to the strWall defaults. The checks come first; the mesh file, the
// list and the signals follow once they have passed.
void Wall::on_pushButton_apply_clicked()
{
    strWall w;
    const QString name = currentPatch();
    w.geometryName = name;
    w.solidOwned = solidSide;
    const strWall* stored = findBoundaryRecord(walls, name);
    // Keeps the adhesion settings when their group is hidden, as with vof off or on a solid wall.
    if (stored) {
        w.vofWallAdhesion = stored->vofWallAdhesion;
        w.vofContactAngle = stored->vofContactAngle;
    }
    if (vof && !solidSide) {
        w.vofWallAdhesion = ui->comboBox_contact->currentIndex() == 1;
        const std::optional<double> angle = readNumber(ui->lineEdit_angle->text());
        const bool inRange = angle && std::isfinite(*angle) && *angle >= 0.0 && *angle <= 180.0;
        // A bad angle is refused only when adhesion uses it. With "Off" and 200 in the field there
        // is no message, and the angle already in w is kept.
        if (w.vofWallAdhesion && !inRange) {
            vrix::Prompt::warning(this, tr("Contact angle"),
                                  tr("Enter a finite contact angle between 0 and 180 degrees."));
            ui->lineEdit_angle->setFocus();
            return;
        }
        if (inRange)
            w.vofContactAngle = *angle;
    }
    // Numbers outside what their fields take are refused, never limited into them; a hidden
    // emissivity stays as it is stored.
    w.emissivity = stored ? stored->emissivity : 0.8;
    if (radiation && heat && !readTypedField(ui->lineEdit_emissivity, tr("emissivity"), nullptr,
                                             w.emissivity, NumberRange::real(0.0, 1.0)))
        return;
    // Rough and Regular are both written as noSlip; what tells them apart is the roughness, which
    // is read for Rough alone. A stored height is thus not carried over when the user changes the
    // type to Regular.
    w.flowType = !solidSide && ui->comboBox_wallType->currentText() == tr("Frictionless")
                     ? QStringLiteral("slip")
                     : QStringLiteral("noSlip");
    if (!solidSide &&
        ui->comboBox_wallType->currentText().trimmed().compare(kRough, Qt::CaseInsensitive) == 0) {
        if (!readTypedField(ui->lineEdit_roughness, tr("roughness height"), velocityFromDisplay,
                            w.roughness, numberRanges::nonnegative))
            return;
    }
    if (!readThermal(w, stored))
        return;

    const QString boundary = meshBoundaryFile(projectDir);
    if (!name.isEmpty()) {
        // A patch may exist in the mesh as two halves. For "baffle" these are "baffle_master" and
        // "baffle_slave": both get the type wall, and their names go into the record. Otherwise
        // the patch itself is marked.
        if (boundaryHasMasterSlavePair(boundary, name)) {
            w.patchMaster = name + QStringLiteral("_master");
            w.patchSlave = name + QStringLiteral("_slave");
            setBoundaryPatchType(boundary, w.patchMaster, QStringLiteral("wall"));
            setBoundaryPatchType(boundary, w.patchSlave, QStringLiteral("wall"));
        } else {
            markPatchType(name, QStringLiteral("wall"));
        }
    }
    // Has to come before the signals, which pass walls itself: receivers get the list with the new
    // record already in it.
    storeBoundaryRecord(walls, w);
    emit wallToSetup(walls);
    emit wallToSetWin(walls);
    emit wallToMainWin(kind, name);
    finishApply(QStringLiteral("Wall boundary conditions set."));
}
