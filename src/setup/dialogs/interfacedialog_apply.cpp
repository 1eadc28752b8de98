/*
 * Turns the widgets into an interface record when Apply is pressed. A fresh record is passed
 * through the readers one after another; one that finds bad input warns and returns false, which
 * ends the apply with the list untouched and the dialog open. Only a complete record replaces or
 * joins the stored ones, after which the signals carry the whole list out. The readers rely on the
 * type, and for the contact on the thermal type, being set in the record beforehand.
 */
#include "base/logger.h"
#include "base/units.h"
#include "platform/prompt.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/dialogs/interfacedialog_form.h"
#include "setup/model/recordchecks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

namespace {
// A number that must be there and finite.
std::optional<double> finiteValue(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}
// A text that must read as a finite number.
std::optional<double> finiteNumber(const QString& text)
{
    return finiteValue(readNumber(text));
}
}  // namespace

// Outside a two-phase thin wall it succeeds without touching the record, which keeps the values
// the caller copied from the stored one.
bool Interface::readContactAngle(strInterface& r)
{
    if (!(vofEnabled && !conjugate() && typeShown().compare(QLatin1String("Thin wall"), Qt::CaseInsensitive) == 0))
        return true;
    r.vofWallAdhesion = ui->comboBox_contact->currentIndex() == 1;
    const std::optional<double> angle = finiteNumber(ui->lineEdit_angle->text());
    const bool inRange = angle && *angle >= 0.0 && *angle <= 180.0;
    // A bad angle is refused only when adhesion is on. With adhesion off, an entry of 200 is
    // ignored and the earlier angle stays; 0 and 180 themselves are accepted.
    if (r.vofWallAdhesion && !inRange) {
        vrix::Prompt::warning(this, tr("Contact angle"),
                              tr("Enter a finite contact angle between 0 and 180 degrees."));
        ui->lineEdit_angle->setFocus();
        return false;
    }
    if (inRange)
        r.vofContactAngle = *angle;
    return true;
}

// Leaves other interface types alone. On failure the record may be partly filled, which does no
// harm because the caller discards it.
bool Interface::readFan(strInterface& r)
{
    if (!isFanInterface(r))
        return true;
    const std::optional<double> p =
        finiteValue(casewide::fieldNumber(ui->lineEdit_pressureRise, pressureFromDisplay));
    bool valid = p.has_value();
    if (valid) {
        const std::optional<double> s = finiteNumber(ui->lineEdit_swirlAngle->text());
        valid = s.has_value();
        if (s)
            r.swirlAngle = *s;
    }
    r.pressureRise = p.value_or(0.0);
    r.fanReverse = ui->comboBox_direction->currentIndex() == 1;
    // The two arrays run in parallel, so their order and the loop's count of five must change
    // together.
    QLineEdit* inputs[] = {ui->lineEdit_x, ui->lineEdit_y, ui->lineEdit_z, ui->lineEdit_hub,
                           ui->lineEdit_tip};
    double* fields[] = {&r.fanCenterX, &r.fanCenterY, &r.fanCenterZ, &r.hubDiameter,
                        &r.tipDiameter};
    if (valid) {
        // Without swirl the geometry is not needed, so an unreadable hub diameter becomes 0; with
        // a swirl of 15 the same field stops the apply.
        const bool strict = r.swirlAngle != 0.0;
        for (int i = 0; i < 5; ++i) {
            const std::optional<double> n =
                finiteValue(casewide::fieldNumber(inputs[i], velocityFromDisplay));
            if (!n && strict) {
                valid = false;
                break;
            }
            *fields[i] = n.value_or(0.0);
        }
    }
    // Checks the values against each other once they are read. Its messages are shown only if
    // every number could be read, otherwise the general text is.
    const QStringList errors = fanErrors(r);
    if (valid && errors.isEmpty())
        return true;
    vrix::Prompt::warning(this, tr("Fan settings"),
                          valid ? errors.join(QLatin1Char('\n'))
                                : tr("Enter finite numbers for all enabled fan inputs."));
    return false;
}

// Reads the numbers of both porous models but demands valid ones only from the selected model.
bool Interface::readPorous(strInterface& r)
{
    if (typeShown().compare(QLatin1String("Porous"), Qt::CaseInsensitive) != 0)
        return true;
    const bool viscous = ui->radioButton_extended->isChecked();
    r.porousModel = viscous ? QStringLiteral("Viscous/Inertial") : QStringLiteral("Simple");
    bool valid = true;
    // The other model's inputs are hidden: what they hold is kept as it is, never limited.
    const auto read = [&valid](const std::optional<double>& n, bool required) {
        if (n && (*n >= 0.0 || !required))
            return *n;
        if (required)
            valid = false;
        return 0.0;
    };
    // The shared line edit holds the loss coefficient only under Simple; otherwise it comes from
    // the text saved at the last switch.
    r.ksi = read(finiteNumber(viscous ? lossCoefficientText : ui->lineEdit_quadratic->text()),
                 !viscous);
    r.porousLinear = read(
        finiteValue(casewide::fieldNumber(ui->lineEdit_linear, porousLinearFromDisplay)), viscous);
    // The inertial text as it was shown reads back as the stored value itself.
    const QString inertial = viscous ? ui->lineEdit_quadratic->text() : inertialText;
    // Starts from the stored number and converts only if the text was changed, so applying an
    // untouched record does not shift the value by a rounding.
    std::optional<double> quadratic = storedInertial;
    if (inertial != storedInertialText) {
        quadratic = finiteNumber(inertial);
        if (quadratic)
            quadratic = porousQuadraticFromDisplay(*quadratic);
    }
    r.porousQuadratic = read(finiteValue(quadratic), viscous);
    const QStringList errors = porousInterfaceErrors(r);
    if (valid && errors.isEmpty())
        return true;
    vrix::Prompt::warning(this, tr("Porous settings"),
                          valid ? errors.join(QLatin1Char('\n'))
                                : tr("Enter finite, nonnegative numbers for all enabled porous "
                                     "inputs."));
    return false;
}

// Needs r.thermalType to be set already, since that decides whether a bad number is refused or
// replaced by 0.
bool Interface::readThermalResistance(strInterface& r)
{
    // Typed under "Resistance", the number must be one a resistance takes; under perfect contact
    // the disabled field keeps what it shows, and text that is no number there means none.
    if (r.thermalType.compare(QLatin1String("Resistance"), Qt::CaseInsensitive) == 0)
        return casewide::readTypedNumber(this, ui->lineEdit, tr("thermal resistance"),
                                         thermalResistanceFromDisplay, &r.thermalResistance,
                                         numberRanges::nonnegative);
    const std::optional<double> shown =
        casewide::fieldNumber(ui->lineEdit, thermalResistanceFromDisplay);
    r.thermalResistance = shown && isCaseNumber(*shown) ? *shown : 0.0;
    return true;
}

// Only the contact angle settings are carried over from the stored record. The rest starts from
// the defaults, so changing a fan to a porous interface drops the fan's numbers.
void Interface::on_pushButton_clicked()
{
    strInterface r;
    r.geometryName = ui->comboBox_Interface->currentText().trimmed();
    // With no interface selected there is nothing to store, so the dialog just closes.
    if (r.geometryName.isEmpty()) {
        close();
        return;
    }
    // Set before the readers run, because readFan() decides from the record whether it applies.
    r.interfaceType = typeShown();
    if (const strInterface* stored = storedRecord(r.geometryName)) {
        r.vofWallAdhesion = stored->vofWallAdhesion;
        r.vofContactAngle = stored->vofContactAngle;
    }
    if (!readContactAngle(r) || !readFan(r) || !readPorous(r))
        return;
    r.flowType = ui->comboBox_wallType->currentText().trimmed().compare(
                     QLatin1String("Frictionless"), Qt::CaseInsensitive) == 0
                     ? QStringLiteral("slip")
                     : QStringLiteral("noSlip");
    // Without heat, or for a fan, the contact is stored as perfect with zero resistance, whatever
    // the hidden fields hold.
    if (heatEnabled && !isFanInterface(r)) {
        r.thermalType = ui->comboBox->currentText().trimmed();
        if (!readThermalResistance(r))
            return;
    } else {
        r.thermalType = QStringLiteral("Perfect contact");
        r.thermalResistance = 0.0;
    }
    r.patchMaster = r.geometryName + QStringLiteral("_master");
    r.patchSlave = r.geometryName + QStringLiteral("_slave");
    bool replaced = false;
    // Replaces the first record with the same trimmed name, the one storedRecord() would find, and
    // so keeps its place in the list.
    for (strInterface& stored : interfaces) {
        if (stored.geometryName.trimmed() == r.geometryName) {
            stored = r;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        interfaces.append(r);
    // Sent after the list is updated, so each receiver gets the new record along with all the
    // others.
    emit interfaceToSetup(interfaces);
    emit interfaceToSetWin(interfaces);
    emit interfaceToMainWin(kind, r.geometryName);
    finishApply(QStringLiteral("Interface boundary conditions set."));
}
