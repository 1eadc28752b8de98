// The availability pass of the Physics dialog: which choices may be combined, which are forced
// by another one, and why, written into tool tips and the page hints.
#include "setup/dialogs/physicsdialog.h"

#include "setup/dialogs/casewidedialogs.h"

#include "ui_physicsdialog.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {

using casewide::setItemEnabled;
using casewide::setItemToolTip;

void setCurrentQuietly(QComboBox* box, int index)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

}  // namespace

void Physics::updateAvailability()
{
    const bool fluid = storedConfig.simulation_type == 1;
    const bool cht = storedConfig.simulation_type == 2;

    // Multiphase.
    const bool vof = ui->comboBox_phaseModel->currentIndex() == 1;
    const bool vofAllowed = fluid;
    ui->comboBox_phaseModel->setEnabled(vofAllowed || vof);
    ui->label_phaseModel->setEnabled(vofAllowed || vof);
    setItemEnabled(ui->comboBox_phaseModel, 1, vofAllowed);
    const QString vofText =
        vofAllowed
            ? tr("Incompressible, isothermal flow with two immiscible fluids in one domain. Choose "
                 "Transient for physical motion or Steady for a stationary interface using local "
                 "time stepping. Select phase materials under Domains and patch the initial phase "
                 "distribution.")
            : tr("VOF requires the Fluid simulation type.");
    ui->comboBox_phaseModel->setToolTip(vofText);
    ui->listWidget_physics->item(2)->setToolTip(vofText);
    ui->label_4->setText(vofText);

    // Flow mode.
    ui->comboBox_setMode->setEnabled(true);
    const bool laminar = ui->comboBox_setMode->currentIndex() != 0;

    // What VOF excludes; a P1 choice stays and is flagged below.
    if (vof) {
        setCurrentQuietly(ui->comboBox_setMixture, 0);
        setCurrentQuietly(ui->comboBox_combustionModel, 0);
        if (ui->comboBox_setRadiation->currentIndex() != 2)
            setCurrentQuietly(ui->comboBox_setRadiation, 0);
        setCurrentQuietly(ui->comboBox_acousticModel, 0);
    }

    // Combustion needs the gas mixture.
    const bool combustion = ui->comboBox_combustionModel->currentIndex() == 1;
    if (combustion)
        setCurrentQuietly(ui->comboBox_setMixture, 1);
    const bool mixture = ui->comboBox_setMixture->currentIndex() == 1;
    ui->comboBox_setMixture->setEnabled(!combustion);
    ui->label_mixture->setEnabled(!combustion);
    setItemEnabled(ui->comboBox_setMixture, 1, !combustion);
    const QString mixtureText =
        vof ? tr("Select Gas mixture to switch VOF off and enable gas mixing.")
        : combustion
            ? tr("Gas mixture is required for species-transport combustion. Switch Combustion off "
                 "to disable gas mixing.")
            : tr("Gas mixing without chemical reactions. Select the component materials under "
                 "Domains.");
    ui->comboBox_setMixture->setToolTip(mixtureText);

    // Combustion.
    const bool combustionAllowed = fluid;
    const QString combustionText =
        !combustionAllowed ? tr("Combustion requires the Fluid simulation type.")
        : vof ? tr("Select Combustion to switch VOF off and enable reacting flow with heat "
                   "transfer.")
              : tr("Methane-air species transport: Eddy Dissipation (EDM) for turbulent flow, "
                   "finite-rate chemistry for laminar flow. Ideal gases with the material "
                   "library's JANAF heat capacities and Sutherland viscosity.");
    ui->comboBox_combustionModel->setEnabled(combustionAllowed || combustion);
    ui->label_combustionModel->setEnabled(combustionAllowed || combustion);
    setItemEnabled(ui->comboBox_combustionModel, 1, combustionAllowed);
    ui->comboBox_combustionModel->setToolTip(combustionText);

    // Reaction mechanism.
    const bool mechanismUsed = combustion && combustionAllowed;
    ui->comboBox_reactionMechanism->setEnabled(mechanismUsed);
    ui->label_reactionMechanism->setEnabled(mechanismUsed);
    ui->comboBox_reactionMechanism->setToolTip(
        combustion ? tr("One-step methane-air reaction. Turbulent EDM is mixing-controlled; laminar "
                        "chemistry uses Arrhenius kinetics. Species properties are editable under "
                        "Domains.")
                   : tr("Enable Combustion to select a reaction mechanism."));

    // Species page.
    ui->listWidget_physics->item(3)->setToolTip(combustion ? combustionText : mixtureText);
    if (!combustion && vof) {
        ui->label_5->setText(combustionText);
    } else if (!combustion) {
        ui->label_5->setText(tr("Gas mixing without chemical reactions. Select the component "
                                "materials under Domains. Enable Combustion for reacting flow."));
    } else if (ui->comboBox_reactionMechanism->currentData().toString() ==
               QLatin1String("methane-air")) {
        const QString regime =
            laminar ? tr("Laminar combustion: finite-rate Arrhenius chemistry. There is no "
                         "ignition source: the reactants ignite where they meet hot gas, so give "
                         "the air inlet a temperature of at least 1200 K.")
                    : tr("Turbulent combustion: Eddy Dissipation (EDM), with preset coefficients. "
                         "Burning begins when fuel and oxygen mix.");
        ui->label_5->setText(
            QStringList{tr("CH4 + 2 O2 → CO2 + 2 H2O"),
                        tr("Required species: CH4, O2, CO2, H2O, N2 (inert)."), regime,
                        tr("Ideal gases: each species takes the material library's JANAF heat "
                           "capacities and Sutherland viscosity, editable under Domains.")}
                .join(QLatin1Char('\n')));
    } else {
        ui->label_5->setText(
            tr("The saved reaction mechanism is unavailable. Select a supported mechanism."));
    }

    // Acoustics.
    const bool acousticsAvailable = !laminar && !vof;
    const QString acousticsText =
        vof ? tr("Proudman acoustics is not supported with VOF.")
        : laminar ? tr("Proudman acoustics requires turbulent flow.")
                  : tr("Estimate broadband acoustic power generated by isotropic turbulence.");
    const bool proudman = ui->comboBox_acousticModel->currentIndex() == 1;
    ui->comboBox_acousticModel->setEnabled(acousticsAvailable || proudman);
    ui->label_acousticModel->setEnabled(acousticsAvailable || proudman);
    setItemEnabled(ui->comboBox_acousticModel, 1, acousticsAvailable);
    ui->comboBox_acousticModel->setToolTip(acousticsText);
    ui->listWidget_physics->item(4)->setToolTip(acousticsText);

    // Turbulence model.
    const QSignalBlocker blockType(ui->comboBox_setType);
    ui->comboBox_setModel->setEnabled(!laminar);
    ui->label_model->setEnabled(!laminar);
    ui->comboBox_setModel->setToolTip(
        !laminar && ui->comboBox_setModel->currentIndex() >= 0 &&
                ui->comboBox_setModel->currentData().toInt() == 3
            ? tr("Scale-adaptive SST turbulence. Requires physical transient flow, adequate mesh "
                 "resolution and a small time step. Uses the existing turbulence intensity and "
                 "length scale inputs.")
            : tr("Turbulence model used by the flow solver."));

    // Flow type.
    if (vof)
        ui->comboBox_setType->setCurrentIndex(0);
    else if (mixture)
        ui->comboBox_setType->setCurrentIndex(1);
    else if (laminar)
        ui->comboBox_setType->setCurrentIndex(0);
    else if (cht && ui->comboBox_setType->currentIndex() == 2)
        ui->comboBox_setType->setCurrentIndex(1);
    const bool typeFree = !laminar && !vof && !mixture;
    ui->comboBox_setType->setEnabled(typeFree);
    ui->label_flow_type->setEnabled(typeFree);
    ui->comboBox_setType->setToolTip(
        mixture ? tr("Gas mixtures require subsonic compressible flow.")
        : laminar ? tr("Single-fluid laminar flow currently supports incompressible flow only.")
                  : tr("Compressibility of the flow."));
    setItemEnabled(ui->comboBox_setType, 2, !cht);
    setItemToolTip(ui->comboBox_setType, 2,
                   cht ? tr("High-speed compressible flow is not available for conjugate heat "
                            "transfer.")
                       : QString());
    const bool compressible = ui->comboBox_setType->currentIndex() != 0;

    // Heat transfer. The user's own choice (heatChoice) is left alone, so it returns once the
    // forcing ends.
    const QSignalBlocker blockHeatOn(ui->radioButton_setHeat_on);
    const QSignalBlocker blockHeatOff(ui->radioButton_setHeat_off);
    const bool heatRequired = cht || mixture || compressible;
    const bool heatOn = !vof && (heatRequired || heatChoice);
    if (heatOn)
        ui->radioButton_setHeat_on->setChecked(true);
    else
        ui->radioButton_setHeat_off->setChecked(true);
    if (heatRequired && !vof) {
        ui->radioButton_setHeat_on->setEnabled(false);
        ui->radioButton_setHeat_off->setEnabled(false);
    } else {
        ui->radioButton_setHeat_on->setEnabled(true);
        ui->radioButton_setHeat_off->setEnabled(!heatRequired && !vof);
    }
    ui->radioButton_setHeat_on->setToolTip(vof ? tr("Enable heat transfer and switch VOF off.")
                                               : tr("Enable heat transfer."));

    // Radiation.
    const QString p1Text =
        tr("P1 supports single-fluid heat transfer and methane-air combustion. It is not available "
           "for conjugate heat transfer, high-speed compressible flow, VOF, or nonreacting gas "
           "mixtures.");
    const bool p1Allowed = fluid && ui->comboBox_setType->currentIndex() != 2 &&
                           !(mixture && !combustion) && !vof;
    setItemEnabled(ui->comboBox_setRadiation, 1, !vof);
    setItemEnabled(ui->comboBox_setRadiation, 2, p1Allowed);
    setItemToolTip(ui->comboBox_setRadiation, 2,
                   p1Allowed && combustion
                       ? tr("Grey-gas radiation from CH4, CO2 and H2O, using local composition, "
                            "pressure and temperature. Gas radiation fits: 300 to 2500 K. No soot "
                            "or scattering.")
                       : p1Text);
    const bool p1Stranded = !p1Allowed && ui->comboBox_setRadiation->currentIndex() == 2;
    ui->comboBox_setRadiation->setEnabled(heatOn || p1Stranded);
    ui->label_2->setEnabled(heatOn || p1Stranded);
    ui->comboBox_setRadiation->setToolTip(
        p1Stranded ? p1Text
        : vof      ? tr("Radiation is not supported with VOF.")
        : heatOn   ? tr("Select the radiation model.")
                   : tr("Enable heat transfer to use radiation."));

    // Heat page hint.
    ui->label_3->setText(
        vof ? tr("VOF currently supports isothermal flow only. Select Heat transfer On to switch VOF "
                 "off and enable heat transfer.")
        : heatRequired
            ? tr("Heat transfer is required for compressible flow, gas mixtures, and conjugate heat "
                 "transfer.")
            : tr("Enable heat transfer to calculate temperature and use radiation."));

    // Sound speed: only an incompressible single fluid takes it from the user.
    const bool soundSpeedEditable = ui->comboBox_setType->currentIndex() == 0 && !mixture && !cht;
    const bool soundSpeedUsed =
        acousticsAvailable && ui->comboBox_acousticModel->currentIndex() == 1 && soundSpeedEditable;
    ui->label_acousticSoundSpeed->setEnabled(soundSpeedUsed);
    ui->doubleSpinBox_acousticSoundSpeed->setEnabled(soundSpeedUsed);

    // Acoustics page hint.
    if (acousticsAvailable) {
        QString text = tr("Proudman estimates acoustic source power density (W/m³) and its level "
                          "(dB re 10⁻¹² W/m³). It assumes isotropic turbulence and does not predict "
                          "microphone sound pressure.");
        if (!soundSpeedEditable)
            text += tr(" Sound speed and density are calculated from the fluid thermodynamics.");
        ui->label_6->setText(text);
    } else {
        ui->label_6->setText(acousticsText);
    }
}
