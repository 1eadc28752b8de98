#include "setup/dialogs/environmentdialog.h"

#include "ui_environmentdialog.h"

#include "base/logger.h"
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
    casewide::showNumber(ui->lineEdit_pRef, environment.pRefAbs);
    casewide::showNumber(ui->lineEdit_TRef, environment.TRef);
    casewide::showNumber(ui->lineEdit_gx, environment.g[0]);
    casewide::showNumber(ui->lineEdit_gy, environment.g[1]);
    casewide::showNumber(ui->lineEdit_gz, environment.g[2]);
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
    const auto read = [this](QLineEdit* field, const QString& quantity, double& value) {
        return casewide::readTypedNumber(this, field, quantity, nullptr, &value);
    };
    if (!read(ui->lineEdit_pRef, tr("reference pressure"), env.pRefAbs))
        return;
    env.buoyancy = ui->checkBox_buoyancy->isChecked() && (heatEnabled || vofEnabled);
    if (env.buoyancy &&
        (!read(ui->lineEdit_TRef, tr("reference temperature"), env.TRef) ||
         !read(ui->lineEdit_gx, tr("x-gravity"), env.g[0]) ||
         !read(ui->lineEdit_gy, tr("y-gravity"), env.g[1]) ||
         !read(ui->lineEdit_gz, tr("z-gravity"), env.g[2])))
        return;
    emit envToSetup(env);
    emit envPToSetup(env.pRefAbs);
    emit envToPost(env.pRefAbs);
    emit envToMainWin(env.buoyancy);
    Logger::instance().log(0, QString(), tr("Operating conditions applied."));
    accept();
}
