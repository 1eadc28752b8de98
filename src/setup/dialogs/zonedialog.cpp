/*
 * Edits the settings of one zone at a time, porous when zoneKind is 0 and rotating otherwise. Maps
 * keyed by zone name hold the values, and showCurrentZone puts those of the selected zone into the
 * fields. For a porous zone, currentLoss and currentResistance are a working copy that lets the
 * user switch between the two resistance models without losing input. An apply checks the fields
 * and then sends the values out by signals; the porous one also updates the maps and closes the
 * dialog.
 */
#include "setup/dialogs/zonedialog.h"

#include "ui_zonedialog.h"

#include "base/logger.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/model/recordchecks.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

const QString kViscousInertial = QStringLiteral("Viscous/Inertial");

bool isViscousInertial(const setupPorousZoneResistance& resistance)
{
    return resistance.model.compare(kViscousInertial, Qt::CaseInsensitive) == 0;
}

// SI per display unit: psi·s/ft² and psi·s²/ft³ in imperial units, 1 in SI.
double viscousFactor()
{
    const double L = velocityFromDisplay(1.0);
    return pressureFromDisplay(1.0) / (L * L);
}

double inertialFactor()
{
    const double L = velocityFromDisplay(1.0);
    return pressureFromDisplay(1.0) / (L * L * L);
}

// The resistances in the units the fields show.
double viscousToDisplay(double x)
{
    return x / viscousFactor();
}
double viscousFromDisplay(double x)
{
    return x * viscousFactor();
}
double inertialToDisplay(double x)
{
    return x / inertialFactor();
}
double inertialFromDisplay(double x)
{
    return x * inertialFactor();
}

}  // namespace

Zone::Zone(QWidget* parent) : QDialog(parent), ui(new Ui::Zone)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowCloseButtonHint);
    setModal(false);
    // One connection covers both directions, because radioButton toggles when it is chosen and
    // again when radioButton_2 takes over.
    connect(ui->radioButton, &QRadioButton::toggled, this, &Zone::onModelToggled);
    ui->label_2->setToolTip(tr("Resistance directions are the global X, Y and Z axes."));
    ui->lineEdit_length->setToolTip(
        tr("Simple mode: reference flow length used to distribute the dimensionless loss "
           "coefficient over the porous volume."));
    refreshZoneKind();
}

Zone::~Zone()
{
    delete ui;
}

void Zone::setZoneNames(const QStringList& names, const QString& current)
{
    {
        // Clearing and refilling would send a change signal for passing selections. They are
        // blocked, and the zone finally selected is shown once below. A name that is not found,
        // even when trimmed, leaves the combo on its own choice.
        const QSignalBlocker block(ui->comboBox_zone);
        ui->comboBox_zone->clear();
        ui->comboBox_zone->addItems(names);
        int row = ui->comboBox_zone->findText(current);
        if (row < 0 && !current.trimmed().isEmpty())
            row = ui->comboBox_zone->findText(current.trimmed());
        if (row >= 0)
            ui->comboBox_zone->setCurrentIndex(row);
    }
    showCurrentZone();
}

void Zone::setZoneKind(int kind)
{
    zoneKind = kind;
    refreshZoneKind();
    showCurrentZone();
}

void Zone::setPorousLossCoefficients(const QMap<QString, QVector3D>& coefficients)
{
    lossCoefficients = coefficients;
    showCurrentZone();
}

void Zone::setPorousLengths(const QMap<QString, double>& map)
{
    lengths = map;
    showCurrentZone();
}

void Zone::setPorousResistances(const QMap<QString, setupPorousZoneResistance>& map)
{
    resistances = map;
    showCurrentZone();
}

void Zone::setRotatingAxes(const QMap<QString, QString>& axes)
{
    rotatingAxes = axes;
    showCurrentZone();
}

// The check returns the reason for a refusal, and an empty text means the speed is accepted.
// Without a check set, applyRotating accepts any speed it can read.
void Zone::setSpeedCheck(SpeedCheck check)
{
    speedCheck = std::move(check);
}

void Zone::setRotatingSpeeds(const QMap<QString, double>& speeds)
{
    rotatingSpeeds = speeds;
    showCurrentZone();
}

// Reloads the fields by calling the combo's slot directly, as the setters change data without
// changing the selection. Input that was not applied is replaced.
void Zone::showCurrentZone()
{
    on_comboBox_zone_currentTextChanged(ui->comboBox_zone->currentText());
}

void Zone::refreshZoneKind()
{
    const bool porous = zoneKind == 0;
    ui->groupBox_porous->setVisible(porous);
    ui->groupBox_rotating->setVisible(!porous);
    ui->groupBox_rotating->setEnabled(true);
    setWindowTitle(porous ? tr("Porous zone") : tr("Rotating zone"));
    refreshModelInputs();
    adjustSize();
}

// Adapts labels, units and tooltips to the model. The second column serves both models, as loss
// coefficient or as inertial resistance, while the viscous column is shown for Viscous/Inertial
// alone. The length is disabled there because only the Simple model uses it.
void Zone::refreshModelInputs()
{
    const bool vi = ui->radioButton_2->isChecked();
    const bool imperial = unitSystem() == 1;
    for (QWidget* w : {static_cast<QWidget*>(ui->label_vis), static_cast<QWidget*>(ui->lineEdit_visX),
                       static_cast<QWidget*>(ui->lineEdit_visY),
                       static_cast<QWidget*>(ui->lineEdit_visZ)}) {
        w->setVisible(vi);
        w->setToolTip(tr("Viscous resistance [%1], at the selected fluid reference properties.")
                          .arg(imperial ? QStringLiteral("psi·s/ft²") : QStringLiteral("Pa·s/m²")));
    }
    ui->label_loss->setText(vi ? tr("Inertial") : tr("Loss coefficient, ξ"));
    const QString secondColumnTip =
        vi ? tr("Inertial resistance [%1], at the selected fluid reference density.")
                 .arg(imperial ? QStringLiteral("psi·s²/ft³") : QStringLiteral("Pa·s²/m³"))
           : tr("Dimensionless loss coefficient, ξ.");
    for (QWidget* w : {static_cast<QWidget*>(ui->label_loss), static_cast<QWidget*>(ui->lineEdit_ksiX),
                       static_cast<QWidget*>(ui->lineEdit_ksiY),
                       static_cast<QWidget*>(ui->lineEdit_ksiZ)})
        w->setToolTip(secondColumnTip);
    ui->label_length->setText(imperial ? tr("Length, ft") : tr("Length, m"));
    ui->label_length->setEnabled(!vi);
    ui->lineEdit_length->setEnabled(!vi);
    adjustSize();
}

void Zone::on_comboBox_zone_currentTextChanged(const QString& text)
{
    const QString name = text.trimmed();
    if (zoneKind != 0) {
        ui->lineEdit_axis->setText(rotatingAxes.value(name, QStringLiteral("0 0 1")));
        casewide::showNumber(ui->lineEdit_speed, rotatingSpeeds.value(name, 0.0));
        return;
    }
    const bool wasLoading = loading;
    // Setting the radio button below fires onModelToggled, which would read the previous zone's
    // fields into the working copy of the new one; the flag makes it return at once. The old value
    // is restored at the end, so a nested call does not clear it too early.
    loading = true;
    currentLoss = lossCoefficients.value(name, QVector3D(0.0f, 0.0f, 0.0f));
    currentResistance = resistances.value(name, setupPorousZoneResistance());
    // Has to be set before showResistance, which uses it to decide what goes into the second
    // column.
    viscousInertial = isViscousInertial(currentResistance);
    (viscousInertial ? ui->radioButton_2 : ui->radioButton)->setChecked(true);
    casewide::showNumber(ui->lineEdit_length, lengths.value(name, 1.0), velocityToDisplay,
                         velocityFromDisplay);
    showResistance(currentResistance);
    loading = wasLoading;
}

void Zone::showResistance(const setupPorousZoneResistance& resistance)
{
    QLineEdit* viscous[3] = {ui->lineEdit_visX, ui->lineEdit_visY, ui->lineEdit_visZ};
    QLineEdit* second[3] = {ui->lineEdit_ksiX, ui->lineEdit_ksiY, ui->lineEdit_ksiZ};
    for (int i = 0; i < 3; ++i) {
        casewide::showNumber(viscous[i], resistance.viscous[i], viscousToDisplay,
                             viscousFromDisplay);
        if (viscousInertial)
            casewide::showNumber(second[i], resistance.inertial[i], inertialToDisplay,
                                 inertialFromDisplay);
        else
            casewide::showNumber(second[i], currentLoss[i]);
    }
    refreshModelInputs();
}

// Reads the fields by the viscousInertial flag and not by the radio button, so during a switch it
// still sees the model under which the numbers were typed. For Simple it returns the working copy
// unread, because the second column then holds loss coefficients and not inertial resistances.
setupPorousZoneResistance Zone::resistanceFromForm() const
{
    setupPorousZoneResistance r = currentResistance;
    r.model = viscousInertial ? kViscousInertial : QStringLiteral("Simple");
    if (!viscousInertial)
        return r;
    // Text that is no number becomes NaN and not 0, so it cannot pass for a zone without
    // resistance.
    const auto read = [](const QLineEdit* field, double (*fromDisplay)(double)) {
        return casewide::fieldNumber(field, fromDisplay)
            .value_or(std::numeric_limits<double>::quiet_NaN());
    };
    const QLineEdit* viscous[3] = {ui->lineEdit_visX, ui->lineEdit_visY, ui->lineEdit_visZ};
    const QLineEdit* second[3] = {ui->lineEdit_ksiX, ui->lineEdit_ksiY, ui->lineEdit_ksiZ};
    for (int i = 0; i < 3; ++i) {
        r.viscous[i] = read(viscous[i], viscousFromDisplay);
        r.inertial[i] = read(second[i], inertialFromDisplay);
    }
    return r;
}

// The user switched the model: what was typed under the old one is kept in the working copy,
// so switching back shows it again.
void Zone::onModelToggled()
{
    if (loading)
        return;
    // The order matters: the fields are read while viscousInertial still names the old model, and
    // the flag follows the button afterwards. If 2 is typed as a loss coefficient, it goes into
    // currentLoss, the column changes to the inertial value, and switching back shows 2 again.
    currentResistance = resistanceFromForm();
    // A loss coefficient typed as text that is no number is not kept as 0: the working copy
    // keeps what it held.
    if (!viscousInertial) {
        const QLineEdit* loss[3] = {ui->lineEdit_ksiX, ui->lineEdit_ksiY, ui->lineEdit_ksiZ};
        for (int i = 0; i < 3; ++i) {
            double typed = 0.0;
            if (casewide::readNumber(loss[i]->text(), &typed))
                currentLoss[i] = static_cast<float>(typed);
        }
    }
    viscousInertial = ui->radioButton_2->isChecked();
    showResistance(currentResistance);
}

void Zone::on_pushButton_apply_clicked()
{
    const QString zone = ui->comboBox_zone->currentText().trimmed();
    if (zone.isEmpty())
        return;
    if (zoneKind != 0)
        applyRotating(zone);
    else
        applyPorous(zone);
}

// A refused speed is told with its field, which takes the focus: the zone keeps what the case
// holds.
void Zone::applyRotating(const QString& zone)
{
    const QString axis = ui->lineEdit_axis->text().trimmed();
    double rpm = 0.0;
    if (axis.isEmpty() ||
        !casewide::readTypedNumber(this, ui->lineEdit_speed, tr("rotating speed (Speed, rpm)"),
                                   nullptr, &rpm))
        return;
    // Asked after the axis and speed have been read, since the check judges them together for this
    // zone.
    const QString refusal = speedCheck ? speedCheck(zone, axis, rpm) : QString();
    if (!refusal.isEmpty()) {
        casewide::warn(this, windowTitle(), refusal);
        casewide::focusAndSelect(ui->lineEdit_speed);
        return;
    }
    emit rotatingToSetup(zone, axis, rpm);
    Logger::instance().log(0, QString(), tr("Rotating zone '%1' applied.").arg(zone));
}

void Zone::applyPorous(const QString& zone)
{
    std::array<double, 3> typed{0.0, 0.0, 0.0};
    bool allRead = true;
    const QLineEdit* second[3] = {ui->lineEdit_ksiX, ui->lineEdit_ksiY, ui->lineEdit_ksiZ};
    for (int i = 0; i < 3; ++i)
        allRead = casewide::readNumber(second[i]->text(), &typed[i]) && allRead;
    const std::optional<double> typedLength =
        casewide::fieldNumber(ui->lineEdit_length, velocityFromDisplay);
    const bool lengthRead = typedLength.has_value();
    double length = typedLength.value_or(0.0);
    allRead = allRead && lengthRead;

    const setupPorousZoneResistance resistance = resistanceFromForm();
    // Under Viscous/Inertial the second column holds inertial values, so typed must not be used as
    // the loss; the coefficients kept in the working copy are sent instead. This is also why
    // allRead counts for the Simple model alone.
    const QVector3D loss = viscousInertial ? currentLoss
                                           : QVector3D(static_cast<float>(typed[0]),
                                                       static_cast<float>(typed[1]),
                                                       static_cast<float>(typed[2]));
    QStringList messages = porousZoneErrors(zone, resistance, loss.x(), loss.y(), loss.z(), length);
    if (!viscousInertial && !allRead)
        messages << tr("Enter numeric resistance values and length.");
    if (!messages.isEmpty()) {
        casewide::warn(this, tr("Porous zone"), messages.join(QLatin1Char('\n')));
        return;
    }
    // The length only matters to the Simple model; a bad one is not worth refusing the other.
    if (viscousInertial && !(lengthRead && std::isfinite(length) && length > 0.0))
        length = lengths.value(zone, 1.0);

    // Reached only after the messages came out empty, so a refused apply leaves the maps as they
    // were. With the maps updated, selecting this zone again shows what was applied.
    lossCoefficients.insert(zone, loss);
    lengths.insert(zone, length);
    resistances.insert(zone, resistance);
    emit porousToSetup(zone, loss.x(), loss.y(), loss.z(), length);
    emit porousResistanceToSetup(zone, resistance);
    Logger::instance().log(0, QString(), tr("Porous zone '%1' applied.").arg(zone));
    accept();
}
