/*
 * Edits the settings of internal interfaces one at a time. The name picked in the combo is looked
 * up in the stored list, the load methods put its values or the defaults into the widgets, and
 * updateInterfaceUi() then shows and enables what fits the type, heat, VOF and simulation state.
 * Records hold model units, and conversion happens on the way to and from the fields. Edits reach
 * the list only on Apply, while emitFanPreview() sends out the fan geometry as it is typed.
 * Loading mostly blocks signals, so a load has to end with an explicit refresh.
 */
#include "setup/dialogs/interfacedialog.h"

#include "base/numbertext.h"
#include "base/units.h"
#include "setup/dialogs/interfacedialog_form.h"
#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>

#include <cmath>

// Converts a pressure per velocity by scaling the pressure and dividing by what 1 m/s is shown as.
// This holds only while both conversions are pure factors without an offset.
double porousLinearToDisplay(double x)
{
    return pressureToDisplay(x) / velocityToDisplay(1.0);
}
// Inverse of porousLinearToDisplay(): with factors p and v, x is shown as x·p/v, and dividing that
// by p and then by 1/v gives x again.
double porousLinearFromDisplay(double x)
{
    return pressureFromDisplay(x) / velocityFromDisplay(1.0);
}
// The velocity enters squared here, so its factor does too: were 1 m/s shown as 3.28, the pressure
// would be divided by about 10.76.
double porousQuadraticToDisplay(double x)
{
    const double f = velocityToDisplay(1.0);
    return pressureToDisplay(x) / (f * f);
}
double porousQuadraticFromDisplay(double x)
{
    const double g = velocityFromDisplay(1.0);
    return pressureFromDisplay(x) / (g * g);
}

namespace {
const QString kThinWall = QStringLiteral("Thin wall");

// Only the first text is trimmed, so the second must come without outer blanks: " fan " matches
// "Fan", but not the other way round.
bool sameText(const QString& a, const QString& b)
{
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

// The combo's rows, for appending names without a linear search per name.
QSet<QString> comboTexts(const QComboBox* combo)
{
    QSet<QString> texts;
    texts.reserve(combo->count());
    for (int row = 0; row < combo->count(); ++row)
        texts.insert(combo->itemText(row));
    return texts;
}

// Adds a trimmed name unless it is blank or already there, and keeps the set in step with the
// combo. Case counts, so "wall" and "Wall" become two rows. Adding to an empty combo also selects
// the new row, and the combo then emits its change signals unless they are blocked.
void appendOnce(QComboBox* combo, QSet<QString>& present, const QString& raw)
{
    const QString name = raw.trimmed();
    if (name.isEmpty() || present.contains(name))
        return;
    present.insert(name);
    combo->addItem(name);
}

// Selects a row without running the slots, so the caller must refresh the dialog afterwards. A
// text that matches no row leaves the selection as it was.
void setRowQuietly(QComboBox* combo, const QString& text)
{
    const int row = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0)
        return;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(row);
}
}  // namespace

// The form is built first because everything after it goes through ui. The defaults are loaded
// before the connections below exist, so they start no refresh or preview from those connections.
Interface::Interface(QWidget* parent)
    : BoundaryDialogFrame(QStringLiteral("Interface"), parent), ui(std::make_unique<Form>())
{
    buildForm();
    finishForm();
    // A validator restrains typing but not setText(), and it allows unfinished input, so
    // readContactAngle() checks the range again.
    setRangeValidator(ui->lineEdit_angle, 0.0, 180.0);

    const strInterface defaults;
    loadVofToUi(defaults);
    loadFanToUi(defaults);
    loadPorousToUi(defaults);

    setPatchCombo(ui->comboBox_Interface);
    connect(ui->comboBox_Interface, &QComboBox::currentTextChanged, this,
            [this] { emitFanPreview(); });
    const auto refresh = [this] { updateInterfaceUi(); };
    connect(ui->comboBox_contact, &QComboBox::currentIndexChanged, this, refresh);
    connect(ui->lineEdit_swirlAngle, &QLineEdit::textChanged, this, refresh);
    // Changing the model toggles both buttons and so refreshes twice. The second pass finds
    // viscousTextShown already up to date and does not swap the texts again.
    connect(ui->radioButton_simple, &QRadioButton::toggled, this, refresh);
    connect(ui->radioButton_extended, &QRadioButton::toggled, this, refresh);
    const auto preview = [this] { emitFanPreview(); };
    connect(ui->comboBox_direction, &QComboBox::currentIndexChanged, this, preview);
    // These are the fields emitFanPreview() reads. The pressure rise is left out because the
    // preview does not use it.
    for (QLineEdit* e : {ui->lineEdit_swirlAngle, ui->lineEdit_x, ui->lineEdit_y, ui->lineEdit_z,
                         ui->lineEdit_hub, ui->lineEdit_tip})
        connect(e, &QLineEdit::textChanged, this, preview);
    connect(ui->comboBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        const bool resistance = sameText(text, QStringLiteral("Resistance"));
        ui->lineEdit->setEnabled(resistance);
        ui->label_3->setEnabled(resistance);
    });
    ui->comboBox_interfaceType->setCurrentText(kThinWall);
    // Needed even after setting the type, since selecting the text already shown emits no signal.
    updateInterfaceUi();
}

// Defined here because unique_ptr needs the complete Form to delete it, and the class header only
// declares that struct.
Interface::~Interface() = default;

QString Interface::typeShown() const
{
    return ui->comboBox_interfaceType->currentText().trimmed();
}

// Finds the first record with this name. Only the stored name is trimmed, so the caller must pass
// a trimmed one. The pointer leads into the list and is good only until the list changes.
const strInterface* Interface::storedRecord(const QString& name) const
{
    for (const strInterface& r : interfaces)
        if (r.geometryName.trimmed() == name)
            return &r;
    return nullptr;
}

// Rebuilds the combo from the project's mesh files and the stored records, then loads the chosen
// interface. Names come in a fixed order: matching mesh patches, stored records, then internal
// surfaces.
void Interface::populateInterface(const QString& projectDirPath)
{
    projectDir = projectDirPath;
    QComboBox* combo = ui->comboBox_Interface;
    combo->clear();
    const QString boundary = meshBoundaryFile(projectDir);
    const QStringList names = readBoundaryPatchNames(boundary);
    const QStringList blockList = dictionaryBlockNames(boundary);
    const QSet<QString> blocks(blockList.cbegin(), blockList.cend());
    // A name qualifies if it contains "int" in any case, or if the boundary has both halves of its
    // pair: "baffle" needs "baffle_master" and "baffle_slave".
    const auto candidate = [&blocks](const QString& name) {
        return name.contains(QLatin1String("int"), Qt::CaseInsensitive) ||
               (blocks.contains(name + QStringLiteral("_master")) &&
                blocks.contains(name + QStringLiteral("_slave")));
    };
    QSet<QString> present;
    for (const QString& raw : names)
        if (candidate(raw.trimmed()))
            appendOnce(combo, present, raw);
    // Stored names are added without the test, so a saved record can be picked even when the mesh
    // does not list it.
    for (const strInterface& r : interfaces)
        appendOnce(combo, present, r.geometryName);
    const QStringList internal = internalInterfaceSurfaceNames(projectDir);
    for (const QString& name : internal)
        appendOnce(combo, present, name);
    // The plain name "interface" is offered only when no internal surface names were found but the
    // surface file exists.
    if (internal.isEmpty() &&
        QFileInfo::exists(projectDir + QStringLiteral("/Mesh/constant/triSurface/internal/interface.stl")))
        appendOnce(combo, present, QStringLiteral("interface"));
    // Prefers the first row that passes the test and falls back to row 0; -1 means the combo is
    // empty.
    int chosen = combo->count() > 0 ? 0 : -1;
    for (int row = 0; row < combo->count(); ++row) {
        if (candidate(combo->itemText(row).trimmed())) {
            chosen = row;
            break;
        }
    }
    if (chosen >= 0)
        combo->setCurrentIndex(chosen);
    fitPopupToPatches();
    // Called explicitly because an unchanged index emits nothing. With an empty combo the text is
    // blank, and the defaults are shown.
    loadInterfaceToUi(combo->currentText());
    updateInterfaceUi();
}

void Interface::setInterfaces(const QList<strInterface>& list)
{
    // Replaced before any row is added, because filling an empty combo can trigger a load, which
    // must find the new records.
    interfaces = list;
    QComboBox* combo = ui->comboBox_Interface;
    QSet<QString> present = comboTexts(combo);
    for (const strInterface& r : interfaces)
        appendOnce(combo, present, r.geometryName);
    fitPopupToPatches();
    // A patch that is already selected stays selected. Existing rows are never removed here, even
    // if the new list lacks their record.
    if (combo->currentText().trimmed().isEmpty() && combo->count() > 0) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
    loadInterfaceToUi(combo->currentText());
    updateInterfaceUi();
    emitFanPreview();
}

// Selects a patch by name, adding a row if it has none; without a stored record it shows the
// defaults. A blank name changes nothing.
void Interface::selectPatch(const QString& patchName)
{
    const QString name = patchName.trimmed();
    if (name.isEmpty())
        return;
    QComboBox* combo = ui->comboBox_Interface;
    int row = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    {
        // Blocked so that the selection does not load and preview by itself; the calls after this
        // scope do each once.
        const QSignalBlocker blocker(combo);
        if (row < 0) {
            combo->addItem(name);
            row = combo->count() - 1;
            fitPopupToPatches();
        }
        combo->setCurrentIndex(row);
    }
    const QString chosen = combo->itemText(row).trimmed();
    loadInterfaceToUi(chosen);
    emit previewPatchRequested(kind, chosen);
    emitFanPreview();
}

// Simulation type 2 makes conjugate() true, which locks the interface type and hides the wall, fan
// and porous groups. The preview is sent separately because updateInterfaceUi() does not emit it.
void Interface::setContext(bool heat, int type)
{
    heatEnabled = heat;
    simulationType = type;
    updateInterfaceUi();
    emitFanPreview();
}

void Interface::setVofConfig(bool enabled, const QString& phase1)
{
    vofEnabled = enabled;
    // The phase name is optional: "water" gives "phase 1 (water)", while an empty name leaves just
    // "phase 1".
    ui->lineEdit_angle->setToolTip(
        tr("Static contact angle measured through phase 1%1, in degrees (0 to 180). Applies to "
           "both sides of the thin wall.")
            .arg(phase1.isEmpty() ? QString() : QStringLiteral(" (") + phase1 + QLatin1Char(')')));
    updateInterfaceUi();
}

void Interface::on_comboBox_Interface_currentTextChanged(const QString& text)
{
    loadInterfaceToUi(text);
}

void Interface::on_comboBox_interfaceType_currentTextChanged(const QString&)
{
    updateInterfaceUi();
    emitFanPreview();
}

// Shows one interface. The defaults go in first so that nothing of the previously shown interface
// remains when the name has no record.
void Interface::loadInterfaceToUi(const QString& rawName)
{
    const strInterface defaults;
    loadFanToUi(defaults);
    loadPorousToUi(defaults);
    loadVofToUi(defaults);
    // The resistance is kept in m²·K/W; in imperial units the label says the unit it is shown in.
    ui->label_3->setText(unitSystem() == 1 ? tr("Thermal resistance, %1")
                                                 .arg(thermalResistanceUnitLabel())
                                           : tr("Thermal resistance"));
    ui->lineEdit->setToolTip(tr("Thermal resistance of the contact per unit area, in %1.")
                                 .arg(thermalResistanceUnitLabel()));
    const QString name = rawName.trimmed();
    const strInterface* record = name.isEmpty() ? nullptr : storedRecord(name);
    if (!record) {
        ui->comboBox_interfaceType->setCurrentText(kThinWall);
        ui->comboBox_wallType->setCurrentText(QStringLiteral("Regular"));
        ui->comboBox->setCurrentText(QStringLiteral("Perfect contact"));
        ui->lineEdit->clear();
        if (name.isEmpty())
            ui->lineEdit->setEnabled(false);
        updateInterfaceUi();
        return;
    }
    // Works on a copy, so the values stay fixed while the widget changes below run slots.
    const strInterface r = *record;
    // A record of type "Wall" appears as "Thin wall", and applying it stores that text.
    setRowQuietly(ui->comboBox_interfaceType,
                  r.interfaceType == QLatin1String("Wall") ? kThinWall : r.interfaceType);
    {
        const QSignalBlocker blocker(ui->comboBox_wallType);
        // "slip" is shown as "Frictionless" and any other flow type as "Regular"; Apply maps them
        // back.
        ui->comboBox_wallType->setCurrentText(sameText(r.flowType, QStringLiteral("slip"))
                                                  ? QStringLiteral("Frictionless")
                                                  : QStringLiteral("Regular"));
    }
    loadPorousToUi(r);
    loadFanToUi(r);
    loadVofToUi(r);
    const QString thermal = r.thermalType.trimmed();
    setRowQuietly(ui->comboBox, thermal.isEmpty() ? QStringLiteral("Perfect contact") : thermal);
    casewide::showNumber(ui->lineEdit, r.thermalResistance, thermalResistanceToDisplay,
                         thermalResistanceFromDisplay);
    updateInterfaceUi();
}

void Interface::loadFanToUi(const strInterface& r)
{
    // While the flag is set emitFanPreview() does nothing, so no half-loaded geometry goes out.
    // The former value is restored, not false, so that a nested load cannot lift an outer hold.
    const bool previous = loadingFan;
    loadingFan = true;
    ui->label_pressureRise->setText(tr("Pressure rise, %1").arg(pressureUnitLabel()));
    ui->label_x->setText(tr("X centre, %1").arg(footOrMetreLabel()));
    ui->label_y->setText(tr("Y centre, %1").arg(footOrMetreLabel()));
    ui->label_4->setText(tr("Z centre, %1").arg(footOrMetreLabel()));
    ui->label_hub->setText(tr("Hub diameter, %1").arg(footOrMetreLabel()));
    ui->label_tip->setText(tr("Tip diameter, %1").arg(footOrMetreLabel()));
    casewide::showNumber(ui->lineEdit_pressureRise, r.pressureRise, pressureToDisplay,
                         pressureFromDisplay);
    ui->comboBox_direction->setCurrentIndex(r.fanReverse ? 1 : 0);
    casewide::showNumber(ui->lineEdit_swirlAngle, r.swirlAngle);
    // Lengths use the velocity conversion: m to ft has the same factor as m/s to ft/s, because the
    // second is common to both.
    const std::pair<QLineEdit*, double> lengths[] = {{ui->lineEdit_x, r.fanCenterX},
                                                     {ui->lineEdit_y, r.fanCenterY},
                                                     {ui->lineEdit_z, r.fanCenterZ},
                                                     {ui->lineEdit_hub, r.hubDiameter},
                                                     {ui->lineEdit_tip, r.tipDiameter}};
    for (const auto& [field, metres] : lengths)
        casewide::showNumber(field, metres, velocityToDisplay, velocityFromDisplay);
    loadingFan = previous;
}

// The loss coefficient and the inertial resistance share one line edit. Both texts are prepared
// here, whichever model is active, so switching models can show the other one.
void Interface::loadPorousToUi(const strInterface& r)
{
    const bool viscous = isViscousInertialPorous(r);
    {
        // Both buttons are blocked because checking one unchecks the other. A refresh at this
        // point would save the old record's field text into one of the buffers.
        const QSignalBlocker simple(ui->radioButton_simple);
        const QSignalBlocker extended(ui->radioButton_extended);
        (viscous ? ui->radioButton_extended : ui->radioButton_simple)->setChecked(true);
    }
    ui->label_linear->setText(
        tr("Viscous, %1\u00B7s/%2").arg(pressureUnitLabel(), footOrMetreLabel()));
    lossCoefficientText = exactNumberText(r.ksi);
    inertialText =
        exactDisplayText(r.porousQuadratic, porousQuadraticToDisplay, porousQuadraticFromDisplay);
    // The text and the exact number are kept as a pair, so readPorous() can tell an unedited field
    // and reuse the number without rounding.
    storedInertialText = inertialText;
    storedInertial = r.porousQuadratic;
    // Must name the model whose text is put into the shared field below, or the next refresh would
    // swap the wrong texts.
    viscousTextShown = viscous;
    casewide::showNumber(ui->lineEdit_linear, r.porousLinear, porousLinearToDisplay,
                         porousLinearFromDisplay);
    ui->lineEdit_quadratic->setText(viscous ? inertialText : lossCoefficientText);
}

void Interface::loadVofToUi(const strInterface& r)
{
    {
        const QSignalBlocker blocker(ui->comboBox_contact);
        ui->comboBox_contact->setCurrentIndex(r.vofWallAdhesion ? 1 : 0);
    }
    casewide::showNumber(ui->lineEdit_angle, r.vofContactAngle);
}

// Works out the whole visible state from the widgets and flags, so it can be called at any time
// and repeatedly. It also resets the wall type outside thin walls and swaps the shared porous
// text.
void Interface::updateInterfaceUi()
{
    const QString type = typeShown();
    const bool cht = conjugate();
    // Visibility and enabling are separate so that a field can stay in view but greyed out.
    const auto show = [](QWidget* w, bool shown, bool enabled) {
        w->setVisible(shown);
        w->setEnabled(enabled);
    };
    ui->comboBox_interfaceType->setEnabled(!cht);
    ui->label_type->setEnabled(!cht);
    const bool thinWall = !cht && sameText(type, kThinWall);
    show(ui->groupBox_flow, thinWall, thinWall);
    show(ui->comboBox_wallType, thinWall, thinWall);
    const bool vofShown = vofEnabled && thinWall;
    show(ui->groupBox_3, vofShown, vofShown);
    // The angle can be edited only in contact row 1, the row that stands for wall adhesion.
    const bool angle = vofShown && ui->comboBox_contact->currentIndex() == 1;
    show(ui->lineEdit_angle, vofShown, angle);
    show(ui->label_contact, vofShown, angle);

    const bool fan = !cht && sameText(type, QStringLiteral("Fan"));
    show(ui->groupBox_2, fan, fan);
    const std::optional<double> swirl = readNumber(ui->lineEdit_swirlAngle->text());
    // Centre and diameters matter only with swirl: "0" leaves them visible but disabled, "15"
    // enables them. readFan() is strict about them under the same condition.
    const bool swirlOn = fan && swirl && std::isfinite(*swirl) && *swirl != 0.0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->lineEdit_x, ui->lineEdit_y, ui->lineEdit_z, ui->lineEdit_hub, ui->lineEdit_tip,
             ui->label_x, ui->label_y, ui->label_4, ui->label_hub, ui->label_tip})
        show(w, fan, swirlOn);

    const bool porous = !cht && sameText(type, QStringLiteral("Porous"));
    show(ui->groupBox_porous, porous, porous);
    const bool viscous = ui->radioButton_extended->isChecked();
    show(ui->lineEdit_linear, viscous, porous && viscous);
    show(ui->label_linear, viscous, porous && viscous);
    show(ui->lineEdit_quadratic, porous, porous);
    show(ui->label_quadratic, porous, porous);

    // A fan has no thermal contact, but in a conjugate case the type is disregarded and the group
    // is shown whenever heat is on.
    const bool thermal = heatEnabled && (!sameText(type, QStringLiteral("Fan")) || cht);
    show(ui->groupBox_thermal, thermal, thermal);
    const bool resistance = thermal && sameText(ui->comboBox->currentText(), QStringLiteral("Resistance"));
    show(ui->lineEdit, thermal, resistance);
    show(ui->label_3, thermal, resistance);

    // Puts the hidden choice back to "Regular", so a frictionless setting does not carry over to a
    // porous or fan interface.
    if (!thinWall) {
        const QSignalBlocker blocker(ui->comboBox_wallType);
        ui->comboBox_wallType->setCurrentText(QStringLiteral("Regular"));
    }
    // The field still holds the former model's text, which is saved before the other is shown.
    // With "1.5" under Simple and "20" kept as inertial, switching stores "1.5" and shows "20";
    // switching back restores "1.5".
    if (viscous != viscousTextShown) {
        (viscousTextShown ? inertialText : lossCoefficientText) = ui->lineEdit_quadratic->text();
        viscousTextShown = viscous;
        ui->lineEdit_quadratic->setText(viscous ? inertialText : lossCoefficientText);
    }
    if (viscous) {
        ui->label_quadratic->setText(tr("Inertial, %1\u00B7s\u00B2/%2\u00B2")
                                         .arg(pressureUnitLabel(), footOrMetreLabel()));
        ui->lineEdit_quadratic->setToolTip(
            tr("Inertial pressure loss per squared normal velocity, at the selected fluid's "
               "reference properties. Applies across the whole interface."));
    } else {
        ui->label_quadratic->setText(tr("Loss coefficient, \u03BE"));
        ui->lineEdit_quadratic->setToolTip(tr("Dimensionless loss coefficient, \u03BE."));
    }
    // The layout is recalculated first so that adjustSize() sees the groups just shown or hidden.
    layout()->activate();
    adjustSize();
}

// Sends the geometry as typed, converted to model units and without any check. It is also emitted
// when no fan applies, with false, so that the receiver learns the arrow is not wanted.
void Interface::emitFanPreview()
{
    if (loadingFan)
        return;
    strInterface fan;
    fan.geometryName = ui->comboBox_Interface->currentText().trimmed();
    fan.fanReverse = ui->comboBox_direction->currentIndex() == 1;
    fan.swirlAngle = casewide::numberOrZero(ui->lineEdit_swirlAngle->text());
    fan.fanCenterX = velocityFromDisplay(casewide::numberOrZero(ui->lineEdit_x->text()));
    fan.fanCenterY = velocityFromDisplay(casewide::numberOrZero(ui->lineEdit_y->text()));
    fan.fanCenterZ = velocityFromDisplay(casewide::numberOrZero(ui->lineEdit_z->text()));
    fan.hubDiameter = velocityFromDisplay(casewide::numberOrZero(ui->lineEdit_hub->text()));
    fan.tipDiameter = velocityFromDisplay(casewide::numberOrZero(ui->lineEdit_tip->text()));
    emit fanPreviewRequested(fan, !conjugate() && typeShown() == QLatin1String("Fan"));
}
