/*
 * Lets the user pick a scalar field and a threshold, and emits the threshold in SI units with an
 * opacity from 0 to 1. Ranges are held in SI; updateFieldInfo derives a linear map to display
 * units for the selected field, and typedValueSI inverts it to read the entry. A change of field
 * recomputes the map, the range text and the suggested value, and a change of text rechecks
 * whether Apply is allowed. setFields reads the old entry before replacing the list, because the
 * old map is needed to convert it.
 */
#include "post/stage/isodialog.h"

#include "base/units.h"
#include "post/compute/fieldarrays.h"
#include "post/view/plotrules.h"
#include "ui_IsoDialog.h"

#include <QDoubleValidator>
#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

const QString qCriterionName = QStringLiteral("QCriterion");

bool isQCriterion(const QString& lowerName)
{
    return lowerName == QLatin1String("qcriterion");
}

// Values a hair outside the range still count as inside: ranges come from floating sums.
double rangeTolerance(const IsoFieldInfo& field)
{
    return 1e-12 * std::max({1.0, std::abs(field.minimum), std::abs(field.maximum)});
}

// The C locale keeps the decimal point the same as in the validator and in the texts written by
// QString::number.
bool parseC(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

QString rangeNumber(double value, int digits)
{
    return QString::number(value, 'g', digits);
}

}  // namespace

// Names are compared in lower case. An unknown field gets an empty unit and no conversion, so its
// values are shown as they are stored.
IsoFieldUnit isoFieldUnit(const QString& fieldName)
{
    const QString name = fieldName.toLower();
    const bool imperial = unitSystem() == 1;
    if (name == QLatin1String("umag") || name == QLatin1String("ux") ||
        name == QLatin1String("uy") || name == QLatin1String("uz"))
        return {velocityUnitLabel(), &velocityToDisplay};
    if (name == QLatin1String("pabs") || name == QLatin1String("pgauge") ||
        name == QLatin1String("ptotabs"))
        return {pressureUnitLabel(), &pressureToDisplay};
    if (name == QLatin1String("t"))
        return {temperatureUnitLabel(), &temperatureToDisplay};
    if (name == QLatin1String("rho"))
        return {densityUnitLabel(), &densityToDisplay};
    // Seconds are the same in both systems, so only the squared length changes and the area
    // conversion fits k and epsilon.
    if (name == QLatin1String("k"))
        return {imperial ? QStringLiteral("ft²/s²") : QStringLiteral("m²/s²"), &areaToDisplay};
    if (name == QLatin1String("epsilon"))
        return {imperial ? QStringLiteral("ft²/s³") : QStringLiteral("m²/s³"), &areaToDisplay};
    if (name == QLatin1String("nut"))
        return {viscosityUnitLabel(), &areaToDisplay};
    if (name == QLatin1String("omega"))
        return {QStringLiteral("1/s"), nullptr};
    if (isQCriterion(name))
        return {QStringLiteral("1/s²"), nullptr};
    if (name == QLatin1String("mach"))
        return {QStringLiteral("-"), nullptr};
    if (name == QLatin1String("p_a"))
        return {QStringLiteral("W/m³"), nullptr};
    if (name == QLatin1String("l_p"))
        return {QStringLiteral("dB re 10⁻¹² W/m³"), nullptr};
    return {};
}

QString isoValueText(double value, double low, double high)
{
    // Rounding must not push an inside value onto a bound: 0.99999 in 0 to 1 gives "1" with four
    // digits, which is rejected, and "0.99999" with five.
    const bool strictlyInside = value > low && value < high;
    for (int precision = 4; precision <= 17; ++precision) {
        const QString text = QString::number(value, 'g', precision);
        double read = 0.0;
        if (!parseC(text, read) || read < low || read > high)
            continue;
        if (strictlyInside && (read <= low || read >= high))
            continue;
        return text;
    }
    // Reached, for instance, when the value itself lies outside the range; 17 digits are enough to
    // read a double back exactly.
    return QString::number(value, 'g', 17);
}

IsoDialog::IsoDialog(QWidget* parent) : QDialog(parent), ui(new Ui::IsoDialog)
{
    ui->setupUi(this);
    ui->comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ui->label_range->setWordWrap(true);
    auto* validator = new QDoubleValidator(this);
    validator->setLocale(QLocale::c());
    ui->lineEdit->setValidator(validator);
    ui->horizontalSlider->setRange(0, 100);
    connect(ui->comboBox, &QComboBox::currentIndexChanged, this, &IsoDialog::updateFieldInfo);
    connect(ui->lineEdit, &QLineEdit::textChanged, this, &IsoDialog::updateApplyEnabled);
    const auto showOpacity = [this](int value) {
        ui->label_3->setText(tr("Opacity (%1%)").arg(value));
    };
    connect(ui->horizontalSlider, &QSlider::valueChanged, this, showOpacity);
    showOpacity(ui->horizontalSlider->value());
    ui->pushButton->setEnabled(false);
    // Enter applies; with autoDefault off, the other two buttons do not take it over when focused.
    ui->pushButton->setDefault(true);
    ui->pushButton_remove->setAutoDefault(false);
    ui->pushButton_2->setAutoDefault(false);
    setProperty("helpTopic", QStringLiteral("Result/vortices.html"));
    connect(ui->pushButton_remove, &QPushButton::clicked, this, &IsoDialog::clearRequested);
}

IsoDialog::~IsoDialog()
{
    delete ui;
}

// The pointer goes into isoFields and is valid only until setFields replaces the list; null means
// nothing is selected.
const IsoFieldInfo* IsoDialog::selectedField() const
{
    const int index = ui->comboBox->currentIndex();
    return index >= 0 && index < isoFields.size() ? &isoFields[index] : nullptr;
}

bool IsoDialog::typedValueSI(double& value) const
{
    double typed = 0.0;
    if (!parseC(ui->lineEdit->text(), typed))
        return false;
    // With offset −273.15 and scale 1, a typed 20 becomes 293.15.
    value = (typed - displayOffset) / displayScale;
    return true;
}

void IsoDialog::updateFieldInfo()
{
    // Reset to the identity map first, for fields without a conversion and for an empty list.
    displayScale = 1.0;
    displayOffset = 0.0;
    const IsoFieldInfo* field = selectedField();
    if (!field) {
        ui->label_range->setText(tr("No scalar results available. Load results first."));
        ui->label_range->setToolTip(QString());
        ui->lineEdit->clear();
        ui->pushButton->setEnabled(false);
        return;
    }
    const QString name = field->name.toLower();
    const IsoFieldUnit unit = isoFieldUnit(field->name);
    if (unit.toDisplay) {
        // Two samples fix a linear map: f(0) is the offset and f(1) − f(0) the scale. This holds
        // only for conversions of the form a × SI + b.
        displayOffset = unit.toDisplay(0.0);
        displayScale = unit.toDisplay(1.0) - displayOffset;
    }
    ui->label_2->setText(unit.unit.isEmpty() ? tr("Value") : tr("Value (%1)").arg(unit.unit));

    const double lo = displayScale * field->minimum + displayOffset;
    const double hi = displayScale * field->maximum + displayOffset;
    const auto rangeText = [&](int digits) {
        return tr("Range: %1 to %2 %3")
            .arg(rangeNumber(lo, digits), rangeNumber(hi, digits), unit.unit)
            .trimmed();
    };
    QString text = rangeText(4);
    ui->label_range->setToolTip(rangeText(16));

    const bool q = isQCriterion(name);
    // Q starts 5% into the positive part of its range: −200 to 1000 gives 0 + 0.05 × 1000 = 50.
    // Other fields start at the midpoint, the two volume fractions at 0.5.
    const double z = std::max(lo, 0.0);
    double value = (lo + hi) / 2.0;
    if (q && hi > z)
        value = z + 0.05 * (hi - z);
    else if (!q && (name == QLatin1String("alpha.phase1") || name == QLatin1String("alpha.phase2")))
        value = 0.5;
    ui->lineEdit->setText(isoValueText(value, lo, hi));

    if (q) {
        text += tr("\nUse positive Q to show vortices. Higher values isolate stronger "
                   "structures.\nUse model transparency to see internal surfaces.");
        if (hi <= 0.0)
            text = tr("No positive Q is available at this saved time. Choose another time to "
                      "look for vortices.");
    }
    if (field->minimum == field->maximum && (!q || hi > 0.0))
        text = tr("This field is uniform; no distinct isosurface can be extracted.");
    ui->label_range->setText(text);
    // Needed even after setText, which emits no signal when the text is unchanged.
    updateApplyEnabled();
}

void IsoDialog::updateApplyEnabled()
{
    const IsoFieldInfo* field = selectedField();
    double value = 0.0;
    bool usable = field && typedValueSI(value) && std::isfinite(value) &&
                  field->maximum > field->minimum &&
                  (field->name != qCriterionName || value > 0.0);
    if (usable) {
        const double t = rangeTolerance(*field);
        usable = value >= field->minimum - t && value <= field->maximum + t;
    }
    ui->pushButton->setEnabled(usable);
}

void IsoDialog::on_pushButton_clicked()
{
    updateApplyEnabled();
    const IsoFieldInfo* field = selectedField();
    double value = 0.0;
    if (!ui->pushButton->isEnabled() || !field || !typedValueSI(value))
        return;
    // The tolerance can admit a value just past a bound, for example from the round trip through
    // display units; clamping keeps the emitted one in range.
    value = std::clamp(value, field->minimum, field->maximum);
    emit applyRequested(ui->comboBox->currentData().toString(), value,
                        ui->horizontalSlider->value() / 100.0);
}

void IsoDialog::on_pushButton_2_clicked()
{
    reject();
}

void IsoDialog::setFields(const QList<IsoFieldInfo>& fields)
{
    const QString keptName = ui->comboBox->currentData().toString();
    double keptValue = 0.0;
    const bool keptParsed = typedValueSI(keptValue);

    isoFields = fields;
    for (IsoFieldInfo& field : isoFields)
        snapVolumeFractionRange(field.name, field.minimum, field.maximum);

    int index = -1;
    {
        // Quiet while refilling, since clear and addItem change the index and would run
        // updateFieldInfo on a half-built list; it runs once afterwards.
        const QSignalBlocker quiet(ui->comboBox);
        ui->comboBox->clear();
        for (const IsoFieldInfo& field : std::as_const(isoFields)) {
            QString text = field.label;
            if (text.isEmpty())
                text = field.name == QLatin1String("Umag")
                           ? tr("Velocity magnitude (|U|)")
                           : fieldDisplayName(field.name, false);
            ui->comboBox->addItem(text, field.name);
        }
        index = ui->comboBox->findData(keptName, Qt::UserRole, Qt::MatchExactly);
        const bool found = !keptName.isEmpty() && index >= 0;
        if (!found)
            index = isoFields.isEmpty() ? -1 : 0;
        ui->comboBox->setCurrentIndex(index);
        // The first field, if there is one, is now selected, but −1 stops the old value, which
        // belonged to another field, from being carried over.
        if (!found)
            index = -1;
    }
    updateFieldInfo();

    if (index < 0 || !keptParsed || !std::isfinite(keptValue))
        return;
    const IsoFieldInfo& field = isoFields[index];
    // A positive Q threshold survives even outside the new range: 500 stays when the range ends at
    // 300, with Apply disabled until it fits again.
    bool retained = field.name == qCriterionName && keptValue > 0.0;
    if (!retained) {
        const double t = rangeTolerance(field);
        retained = keptValue >= field.minimum - t && keptValue <= field.maximum + t;
        if (retained)
            keptValue = std::clamp(keptValue, field.minimum, field.maximum);
    }
    if (!retained)
        return;
    // The new map may differ from the one the text was typed in, so the kept SI value is converted
    // afresh: 10 with scale 3.28084 returns as 32.81.
    const double lo = displayScale * field.minimum + displayOffset;
    const double hi = displayScale * field.maximum + displayOffset;
    ui->lineEdit->setText(isoValueText(displayScale * keptValue + displayOffset, lo, hi));
    updateApplyEnabled();
}
