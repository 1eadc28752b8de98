#include "setup/dialogs/outletdialog_form.h"

#include "setup/dialogs/compositiontable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

void Outlet::buildForm()
{
    setObjectName(QStringLiteral("Outlet"));
    setWindowTitle(tr("Outlet"));
    resize(430, 708);
    auto* layout = new QVBoxLayout(this);
    Form& f = *ui;

    auto* general = formGroup(this, "groupBox_general", tr("General"));
    auto* generalRow = new QHBoxLayout(general);
    f.comboBox_Outlet = formCombo(general, "comboBox_Outlet", {});
    f.comboBox_outletType = formCombo(general, "comboBox_outletType",
                                      {QStringLiteral("Pressure"), QStringLiteral("Open"),
                                       QStringLiteral("Mass flow")});
    generalRow->addWidget(formLabel(general, "label_geometry", tr("Geometry name")));
    generalRow->addWidget(f.comboBox_Outlet);
    generalRow->addWidget(formLabel(general, "label_outletType", tr("Outlet type")));
    generalRow->addWidget(f.comboBox_outletType);
    layout->addWidget(general);

    auto* middle = new QHBoxLayout;
    auto* flow = formGroup(this, "groupBox", tr("Flow"));
    auto* flowGrid = new QGridLayout(flow);
    f.label_type = formLabel(flow, "label_type", tr("Gauge pressure, Pa"));
    f.lineEdit_type = formLineEdit(flow, "lineEdit_type", QStringLiteral("0"),
                                   tr("gauge pressure relative to reference pressure"));
    f.label_ux = formLabel(flow, "label_ux", tr("x-Velocity, m/s"));
    f.label_uy = formLabel(flow, "label_uy", tr("y-Velocity, m/s"));
    f.label_uz = formLabel(flow, "label_uz", tr("z-Velocity, m/s"));
    f.lineEdit_ux = formLineEdit(flow, "lineEdit_ux", QStringLiteral("0"), tr("backflow x-Velocity"));
    f.lineEdit_uy = formLineEdit(flow, "lineEdit_uy", QStringLiteral("0"), tr("backflow y-Velocity"));
    f.lineEdit_uz = formLineEdit(flow, "lineEdit_uz", QStringLiteral("0"), tr("backflow z-Velocity"));
    addFormRow(flowGrid, 0, f.label_type, f.lineEdit_type);
    addFormRow(flowGrid, 1, f.label_ux, f.lineEdit_ux);
    addFormRow(flowGrid, 2, f.label_uy, f.lineEdit_uy);
    addFormRow(flowGrid, 3, f.label_uz, f.lineEdit_uz);
    middle->addWidget(flow);

    auto* right = new QVBoxLayout;
    f.groupBox_2 = formGroup(this, "groupBox_2", tr("Thermal"));
    auto* thermal = new QGridLayout(f.groupBox_2);
    f.label_temperature = formLabel(f.groupBox_2, "label_temperature", tr("Temperature, K"));
    f.lineEdit_temperature = formLineEdit(f.groupBox_2, "lineEdit_temperature",
                                          QStringLiteral("288.15"), tr("backflow temperature"));
    addFormRow(thermal, 0, f.label_temperature, f.lineEdit_temperature);
    right->addWidget(f.groupBox_2);
    f.groupBox_radiation = formGroup(this, "groupBox_radiation", tr("Radiation"));
    auto* radiationGrid = new QGridLayout(f.groupBox_radiation);
    f.label_radTemperature =
        formLabel(f.groupBox_radiation, "label_radTemperature", tr("Rad. temperature, K"));
    f.lineEdit_radTemperature = new QLineEdit(f.groupBox_radiation);
    f.lineEdit_radTemperature->setObjectName(QStringLiteral("lineEdit_radTemperature"));
    f.lineEdit_radTemperature->setMinimumWidth(80);
    addFormRow(radiationGrid, 0, f.label_radTemperature, f.lineEdit_radTemperature);
    right->addWidget(f.groupBox_radiation);
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    middle->addLayout(right);
    layout->addLayout(middle);

    f.groupBox_turbulence = formGroup(this, "groupBox_turbulence", tr("Turbulence"));
    auto* turbulence = new QHBoxLayout(f.groupBox_turbulence);
    f.label_intensity = formLabel(f.groupBox_turbulence, "label_intensity", tr("Intensity, <i>%</i>"));
    f.lineEdit_intensity = formLineEdit(f.groupBox_turbulence, "lineEdit_intensity",
                                        QStringLiteral("5.0"), tr("backflow turbulent intensity"));
    f.label_length = formLabel(f.groupBox_turbulence, "label_length", tr("Length scale, <i>m</i>"));
    f.lineEdit_length = formLineEdit(f.groupBox_turbulence, "lineEdit_length",
                                     QStringLiteral("0.200"), tr("characteristic length"));
    turbulence->addWidget(f.label_intensity);
    turbulence->addWidget(f.lineEdit_intensity);
    turbulence->addWidget(f.label_length);
    turbulence->addWidget(f.lineEdit_length);
    layout->addWidget(f.groupBox_turbulence);

    f.groupBox_vof = formGroup(this, "groupBox_vof", tr("VOF backflow composition"));
    auto* vofRow = new QHBoxLayout(f.groupBox_vof);
    f.label_vofPhase1 = formLabel(f.groupBox_vof, "label_vofPhase1", tr("Phase 1 volume fraction"));
    f.label_vofPhase1->setWordWrap(true);
    f.lineEdit_fraction = formLineEdit(f.groupBox_vof, "lineEdit_fraction", QStringLiteral("0"));
    f.lineEdit_fraction->setMaximumWidth(100);
    vofRow->addWidget(f.label_vofPhase1);
    vofRow->addWidget(f.lineEdit_fraction);
    layout->addWidget(f.groupBox_vof);

    f.groupBox_3 = formGroup(this, "groupBox_3", tr("Combustion"));
    species = new SpeciesTable(f.groupBox_3,
                               {"label_preset", "comboBox_preset", "tableWidget_species", "label_total"},
                               [this] { return compositionActive(); });
    species->presetCombo()->setMinimumWidth(100);
    layout->addWidget(f.groupBox_3);

    addApplyRow(layout, this, "pushButton_apply");
}
