/*
 * Moves an ignition region between its record and the form. The preview and apply buttons both go
 * through readIgnitionFromUi, which either delivers a complete record or shows what is wrong.
 * Preview only emits that record, while apply stores it in ignitionRecord before closing, so a
 * cancelled dialog leaves the last set or applied record in place.
 */
#include "setup/dialogs/ignitiondialog.h"

#include "ui_ignitiondialog.h"

#include "base/logger.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "setup/model/recordchecks.h"

#include <QDoubleValidator>

#include <limits>

namespace {

// The number in a field in SI units, NaN when it holds none (the checks then report it).
double fieldValue(const QLineEdit* field, double (*fromDisplay)(double))
{
    return casewide::fieldNumber(field, fromDisplay)
        .value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

IgnitionDialog::IgnitionDialog(QWidget* parent) : QDialog(parent), ui(new Ui::ignition)
{
    ui->setupUi(this);
    setToolTip(tr("Patch temperature once before a fresh run. Composition remains "
                  "auto-initialized. Place the box where fuel and oxygen mix; this is not a "
                  "continuous heat source."));
    // Runs after setupUi because findChildren sees only fields that already exist. The C locale
    // fixes the decimal point, and scientific notation allows input such as 1e-3.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        auto* validator = new QDoubleValidator(field);
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::ScientificNotation);
        field->setValidator(validator);
        connect(field, &QLineEdit::textChanged, this, &IgnitionDialog::previewCleared);
    }
    connect(ui->pushButton, &QPushButton::clicked, this, &IgnitionDialog::preview);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &IgnitionDialog::applyAndClose);
    // finished comes on accept and on reject alike, so closing either way also drops a shown
    // preview.
    connect(this, &QDialog::finished, this, &IgnitionDialog::previewCleared);
}

IgnitionDialog::~IgnitionDialog()
{
    delete ui;
}

void IgnitionDialog::setIgnition(const setupIgnition& ignition)
{
    ignitionRecord = ignition;
    ui->label->setText(tr("Ignition temperature, %1").arg(temperatureUnitLabel()));
    ui->groupBox_3->setTitle(tr("Box, %1").arg(footOrMetreLabel()));
    casewide::showNumber(ui->lineEdit_temperature, ignition.temperature, temperatureToDisplay,
                         temperatureFromDisplay);
    // The maxima are not in numeric order: lineEdit_6 holds x and lineEdit_5 holds y.
    // readIgnitionFromUi uses the same order, and the two must change together or the axes swap.
    QLineEdit* mins[3] = {ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4};
    QLineEdit* maxs[3] = {ui->lineEdit_6, ui->lineEdit_5, ui->lineEdit_7};
    for (int i = 0; i < 3; ++i) {
        // The velocity conversion serves for lengths, since feet per metre and ft/s per m/s are
        // the same factor.
        casewide::showNumber(mins[i], ignition.boxMin[i], velocityToDisplay, velocityFromDisplay);
        casewide::showNumber(maxs[i], ignition.boxMax[i], velocityToDisplay, velocityFromDisplay);
    }
}

bool IgnitionDialog::readIgnitionFromUi(setupIgnition* ignition)
{
    setupIgnition r;
    r.enabled = true;
    r.temperature = fieldValue(ui->lineEdit_temperature, temperatureFromDisplay);
    const QLineEdit* mins[3] = {ui->lineEdit_2, ui->lineEdit_3, ui->lineEdit_4};
    const QLineEdit* maxs[3] = {ui->lineEdit_6, ui->lineEdit_5, ui->lineEdit_7};
    for (int i = 0; i < 3; ++i) {
        r.boxMin[i] = fieldValue(mins[i], velocityFromDisplay);
        r.boxMax[i] = fieldValue(maxs[i], velocityFromDisplay);
    }
    // All complaints are shown in one box, and *ignition is written only when there are none.
    const QStringList messages = ignitionErrors(r);
    if (!messages.isEmpty()) {
        casewide::warn(this, tr("Ignition region"), messages.join(QLatin1Char('\n')));
        return false;
    }
    *ignition = r;
    return true;
}

void IgnitionDialog::preview()
{
    setupIgnition r;
    if (readIgnitionFromUi(&r))
        emit previewRequested(r);
}

void IgnitionDialog::applyAndClose()
{
    setupIgnition r;
    if (!readIgnitionFromUi(&r))
        return;
    ignitionRecord = r;
    Logger::instance().log(0, QString(), tr("Ignition region applied."));
    accept();
}
