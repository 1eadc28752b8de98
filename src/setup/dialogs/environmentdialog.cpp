#include "setup/dialogs/environmentdialog.h"

#include "ui_environmentdialog.h"

#include "base/logger.h"
#include "base/units.h"
#include "setup/dialogs/casewidedialogs.h"
#include "widgets/appearance.h"

Environment::Environment(QWidget* parent) : QDialog(parent), ui(new Ui::Environment)
{
    ui->setupUi(this);
    ui->checkBox_buoyancy->setEnabled(false);
    connect(ui->checkBox_buoyancy, &QCheckBox::toggled, this, &Environment::updateBuoyancyUi);
    refreshBuoyancyBox();
}

Environment::~Environment()
{
    delete ui;
}

void Environment::setHeatEnabled(bool enabled)
{
    heatEnabled = enabled;
    refreshBuoyancyBox();
}

void Environment::setVofEnabled(bool enabled)
{
    vofEnabled = enabled;
    ui->checkBox_buoyancy->setText(enabled ? tr("Gravity") : tr("Buoyancy"));
    refreshBuoyancyBox();
}

// Buoyancy needs a temperature field or a second phase; without either the box is switched
// off for good, so it does not come back ticked with them.
void Environment::refreshBuoyancyBox()
{
    const bool possible = heatEnabled || vofEnabled;
    ui->checkBox_buoyancy->setEnabled(possible);
    if (!possible)
        ui->checkBox_buoyancy->setChecked(false);
    updateBuoyancyUi();
}

void Environment::loadEnvironmentToUi(const setupEnvironment& environment)
{
    loaded = environment;
    ui->label->setText(tr("Reference pressure, ") + pressureUnitLabel());
    ui->label_2->setText(tr("Reference temperature, ") + temperatureUnitLabel());
    ui->label_3->setText(tr("g(x), ") + accelerationUnitLabel());
    ui->label_4->setText(tr("g(y), ") + accelerationUnitLabel());
    ui->label_5->setText(tr("g(z), ") + accelerationUnitLabel());
    casewide::showNumber(ui->lineEdit_pRef, environment.pRefAbs, pressureToDisplay,
                         pressureFromDisplay);
    casewide::showNumber(ui->lineEdit_TRef, environment.TRef, temperatureToDisplay,
                         temperatureFromDisplay);
    QLineEdit* const gravity[] = {ui->lineEdit_gx, ui->lineEdit_gy, ui->lineEdit_gz};
    for (int i = 0; i < 3; ++i)
        casewide::showNumber(gravity[i], environment.g[i], accelerationToDisplay,
                             accelerationFromDisplay);
    ui->checkBox_buoyancy->setChecked(environment.buoyancy);
}

void Environment::updateBuoyancyUi()
{
    const bool active = (heatEnabled || vofEnabled) && ui->checkBox_buoyancy->isChecked();
    // Under VOF the flow is isothermal: the temperature is not the user's to set.
    ui->lineEdit_TRef->setEnabled(active && !vofEnabled);
    ui->lineEdit_gx->setEnabled(active);
    ui->lineEdit_gy->setEnabled(active);
    ui->lineEdit_gz->setEnabled(active);
    Appearance::styleDialog(this);
}

void Environment::on_pushButton_clicked()
{
    // Text that is no number is refused with its field named, never sent as 0. The temperature
    // and gravity of a case without buoyancy are those it was loaded with, as the fields show
    // them when buoyancy is ticked again.
    setupEnvironment env = loaded;
    const auto read = [this](QLineEdit* field, const QString& quantity,
                             double (*fromDisplay)(double), double& value) {
        return casewide::readTypedNumber(this, field, quantity, fromDisplay, &value);
    };
    if (!read(ui->lineEdit_pRef, tr("reference pressure"), pressureFromDisplay, env.pRefAbs))
        return;
    env.buoyancy = ui->checkBox_buoyancy->isChecked() && (heatEnabled || vofEnabled);
    QLineEdit* const gravity[] = {ui->lineEdit_gx, ui->lineEdit_gy, ui->lineEdit_gz};
    if (env.buoyancy &&
        (!read(ui->lineEdit_TRef, tr("reference temperature"), temperatureFromDisplay,
               env.TRef) ||
         !read(gravity[0], tr("x-gravity"), accelerationFromDisplay, env.g[0]) ||
         !read(gravity[1], tr("y-gravity"), accelerationFromDisplay, env.g[1]) ||
         !read(gravity[2], tr("z-gravity"), accelerationFromDisplay, env.g[2])))
        return;
    emit envToSetup(env);
    emit envPToSetup(env.pRefAbs);
    emit envToPost(env.pRefAbs);
    emit envToMainWin(env.buoyancy);
    Logger::instance().log(0, QString(), tr("Operating conditions applied."));
    accept();
}
