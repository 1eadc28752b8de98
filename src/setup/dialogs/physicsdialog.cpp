#include "setup/dialogs/physicsdialog.h"

#include "ui_physicsdialog.h"

#include "base/units.h"
#include "widgets/appearance.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <cmath>
#include <memory>
#include <vector>

Physics::Physics(QWidget* parent) : QDialog(parent), ui(new Ui::Physics)
{
    ui->setupUi(this);
    Appearance::applyDisabledControlsStyle(this);

    ui->listWidget_physics->setMinimumWidth(180);
    ui->listWidget_physics->setMaximumWidth(220);
    for (QLabel* hint : {ui->label, ui->label_3, ui->label_4, ui->label_5, ui->label_6})
        hint->setWordWrap(true);
    ui->label_model->setText(tr("Turbulence model"));
    ui->comboBox_setModel->setItemData(0, 2);
    ui->comboBox_setModel->setItemData(1, 1);
    ui->comboBox_setModel->setItemData(2, 3);
    ui->comboBox_reactionMechanism->setItemData(0, QStringLiteral("methane-air"));

    ui->comboBox_setType->setToolTip(tr("Compressibility of the flow."));
    ui->comboBox_setModel->setToolTip(tr("Turbulence model used by the flow solver."));
    ui->radioButton_setHeat_on->setToolTip(tr("Enable heat transfer."));
    ui->label_acousticSoundSpeed->setText(
        unitLabelFor(tr("Reference sound speed"), QStringLiteral("velocity")));
    ui->doubleSpinBox_acousticSoundSpeed->setToolTip(
        tr("Sound speed in the fluid. The default is for air; set the appropriate value for other "
           "fluids. Density is taken from the fluid material."));

    connect(ui->listWidget_physics, &QListWidget::currentRowChanged, ui->stackedWidget,
            &QStackedWidget::setCurrentIndex);
    ui->listWidget_physics->setCurrentRow(0);
    ui->stackedWidget->setCurrentIndex(0);

    for (QComboBox* box : {ui->comboBox_setMode, ui->comboBox_setModel, ui->comboBox_setType,
                           ui->comboBox_reactionMechanism, ui->comboBox_phaseModel,
                           ui->comboBox_acousticModel, ui->comboBox_setRadiation})
        connect(box, &QComboBox::currentIndexChanged, this, &Physics::updateAvailability);
    for (QComboBox* box : {ui->comboBox_setMixture, ui->comboBox_combustionModel})
        connect(box, &QComboBox::currentIndexChanged, this,
                &Physics::onMixtureOrCombustionChanged);
    connect(ui->radioButton_setHeat_on, &QRadioButton::toggled, this, &Physics::onHeatOnToggled);

    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::accept);
    ui->pushButton->setDefault(true);
    resize(620, 360);

    updateAvailability();
}

Physics::~Physics()
{
    delete ui;
}

void Physics::switchVofOff()
{
    if (ui->comboBox_phaseModel->currentIndex() != 1)
        return;
    const QSignalBlocker block(ui->comboBox_phaseModel);
    ui->comboBox_phaseModel->setCurrentIndex(0);
}

void Physics::onMixtureOrCombustionChanged(int index)
{
    if (index == 1)
        switchVofOff();
    updateAvailability();
}

void Physics::onHeatOnToggled(bool on)
{
    heatChoice = on;
    if (on)
        switchVofOff();
    updateAvailability();
}

void Physics::setConfig(const setupConfig& config)
{
    storedConfig = config;
    heatChoice = config.heat_transfer;

    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QComboBox* box :
         {ui->comboBox_setMode, ui->comboBox_setModel, ui->comboBox_setType,
          ui->comboBox_setMixture, ui->comboBox_combustionModel, ui->comboBox_reactionMechanism,
          ui->comboBox_phaseModel, ui->comboBox_acousticModel, ui->comboBox_setRadiation})
        blockers.push_back(std::make_unique<QSignalBlocker>(box));

    ui->comboBox_setMode->setCurrentIndex(config.flow_mode ? 0 : 1);
    ui->comboBox_setModel->setCurrentIndex(ui->comboBox_setModel->findData(config.model));
    ui->comboBox_setType->setCurrentIndex(config.flow_type ? 0 : (config.high_speed ? 2 : 1));
    ui->comboBox_setMixture->setCurrentIndex(config.mixture ? 1 : 0);
    ui->comboBox_combustionModel->setCurrentIndex(config.combustion_model == 1 ? 1 : 0);

    const QString mechanism = config.reaction_mechanism.trimmed();
    int row = -1;
    for (int i = 0; i < ui->comboBox_reactionMechanism->count(); ++i)
        if (ui->comboBox_reactionMechanism->itemData(i).toString() == mechanism) {
            row = i;
            break;
        }
    if (row < 0) {
        ui->comboBox_reactionMechanism->addItem(tr("Unavailable (%1)").arg(mechanism), mechanism);
        row = ui->comboBox_reactionMechanism->count() - 1;
    }
    ui->comboBox_reactionMechanism->setCurrentIndex(row);

    ui->comboBox_phaseModel->setCurrentIndex(config.vof ? 1 : 0);
    if (config.vof)  // a saved gas mixture does not survive beside VOF
        ui->comboBox_setMixture->setCurrentIndex(0);
    const bool radiationShown =
        config.heat_transfer && config.radiation_model >= 0 && config.radiation_model <= 2;
    ui->comboBox_setRadiation->setCurrentIndex(radiationShown ? config.radiation_model : 0);
    ui->comboBox_acousticModel->setCurrentIndex(config.acoustic_model == 1 ? 1 : 0);
    ui->doubleSpinBox_acousticSoundSpeed->setValue(velocityToDisplay(config.acoustic_sound_speed));
    shownSoundSpeed = ui->doubleSpinBox_acousticSoundSpeed->value();

    updateAvailability();
}

setupConfig Physics::config() const
{
    setupConfig c = storedConfig;
    c.flow_mode = ui->comboBox_setMode->currentIndex() == 0;
    c.model = ui->comboBox_setModel->currentIndex() >= 0
                  ? ui->comboBox_setModel->currentData().toInt()
                  : 0;
    c.flow_type = ui->comboBox_setType->currentIndex() == 0;
    c.high_speed = ui->comboBox_setType->currentIndex() == 2;
    c.heat_transfer = ui->radioButton_setHeat_on->isChecked();
    c.radiation_model = c.heat_transfer ? ui->comboBox_setRadiation->currentIndex() : 0;
    c.mixture = ui->comboBox_setMixture->currentIndex() == 1;
    c.combustion_model = ui->comboBox_combustionModel->currentIndex() == 1 ? 1 : 0;
    c.reaction_mechanism = ui->comboBox_reactionMechanism->currentData().toString();
    c.vof = ui->comboBox_phaseModel->currentIndex() == 1;
    c.acoustic_model = c.flow_mode && ui->comboBox_acousticModel->currentIndex() == 1 ? 1 : 0;
    // An untouched value comes back bit for bit rather than through the display rounding.
    const double shown = ui->doubleSpinBox_acousticSoundSpeed->value();
    c.acoustic_sound_speed =
        shown == shownSoundSpeed ? storedConfig.acoustic_sound_speed : velocityFromDisplay(shown);
    return c;
}
