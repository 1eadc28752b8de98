/*
 * Builds the widget tree of the inlet dialog in one pass and stores the pointers in the Form that
 * ui holds. A vertical layout takes one group box after another, and each group gets a grid whose
 * rows pair a label with its input. The starting texts and labels are set here in SI units.
 * Nothing here reads or writes a boundary record, and no group is hidden or disabled by this code.
 */
#include "setup/dialogs/inletdialog_form.h"

#include "setup/dialogs/compositiontable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Fills the Form behind ui, so ui must already point to one when this runs, and the pointers in it
// are of use only afterwards. Widgets are created with the dialog or a group box as parent, which
// makes Qt their owner.
void Inlet::buildForm()
{
    setObjectName(QStringLiteral("Inlet"));
    setWindowTitle(tr("Inlet"));
    // Qt applies a change of modality only when a window is next shown, so this belongs before the
    // first show.
    setWindowModality(Qt::ApplicationModal);
    resize(429, 795);
    // A dynamic property, found again only by this exact string key. The composition groups
    // further down set the same key on themselves with a more specific topic.
    setProperty("helpTopic", QStringLiteral("Setup/boundaries.html#inlet"));
    // Passing the dialog as parent installs the layout on it. From here on the order of the
    // addWidget calls is the order of the groups from top to bottom.
    auto* layout = new QVBoxLayout(this);
    Form& f = *ui;

    auto* general = formGroup(this, "groupBox_2", tr("General"));
    auto* generalGrid = new QGridLayout(general);
    // Starts with no rows, because the geometry names are not known while the form is built.
    f.comboBox_Inlet = formCombo(general, "comboBox_Inlet", {});
    addFormRow(generalGrid, 0, formLabel(general, "label_geometry", tr("Geometry name")),
               f.comboBox_Inlet);
    // These rows are plain literals and not tr() texts, so they stay the same in every interface
    // language and code can compare against them. The labels around them are translated.
    f.comboBox_inletType = formCombo(general, "comboBox_inletType",
                                     {QStringLiteral("Velocity"), QStringLiteral("Mass flow"),
                                      QStringLiteral("Open"), QStringLiteral("Freestream"),
                                      QStringLiteral("Pressure")});
    addFormRow(generalGrid, 1, formLabel(general, "label_inlet", tr("Inlet type")),
               f.comboBox_inletType);
    layout->addWidget(general);

    f.groupBox_4 = formGroup(this, "groupBox_4", tr("Flow"));
    auto* flow = new QGridLayout(f.groupBox_4);
    // The three component labels and their fields go into the Form as pairs, so a caption can be
    // changed together with its input. The two labels of the General group are not stored there.
    f.label_type1 = formLabel(f.groupBox_4, "label_type1", tr("x-Velocity, m/s"));
    f.lineEdit_type1 = formLineEdit(f.groupBox_4, "lineEdit_type1", QStringLiteral("1.0"), tr("x-Velocity"));
    f.label_type2 = formLabel(f.groupBox_4, "label_type2", tr("y-Velocity, m/s"));
    f.lineEdit_type2 = formLineEdit(f.groupBox_4, "lineEdit_type2", QStringLiteral("0"), tr("y-Velocity"));
    f.label_type3 = formLabel(f.groupBox_4, "label_type3", tr("z-Velocity, m/s"));
    f.lineEdit_type3 = formLineEdit(f.groupBox_4, "lineEdit_type3", QStringLiteral("0"), tr("z-Velocity"));
    f.label_pressure = formLabel(f.groupBox_4, "label_pressure", tr("Gauge pressure, Pa"));
    f.lineEdit_pressure = formLineEdit(f.groupBox_4, "lineEdit_pressure", QStringLiteral("0"),
                                       tr("gauge pressure relative to reference pressure"));
    // The row number, not the order of creation, places a pair in the grid, so a new row needs a
    // number of its own.
    addFormRow(flow, 0, f.label_type1, f.lineEdit_type1);
    addFormRow(flow, 1, f.label_type2, f.lineEdit_type2);
    addFormRow(flow, 2, f.label_type3, f.lineEdit_type3);
    addFormRow(flow, 3, f.label_pressure, f.lineEdit_pressure);
    layout->addWidget(f.groupBox_4);

    f.groupBox_5 = formGroup(this, "groupBox_5", tr("Thermal"));
    auto* thermal = new QGridLayout(f.groupBox_5);
    f.label_temperature = formLabel(f.groupBox_5, "label_temperature", tr("Temperature, K"));
    f.lineEdit_temperature =
        formLineEdit(f.groupBox_5, "lineEdit_temperature", QStringLiteral("300"), tr("temperature"));
    addFormRow(thermal, 0, f.label_temperature, f.lineEdit_temperature);
    layout->addWidget(f.groupBox_5);

    f.groupBox_radiation = formGroup(this, "groupBox_radiation", tr("Radiation"));
    auto* radiationGrid = new QGridLayout(f.groupBox_radiation);
    f.label_radTemperature =
        formLabel(f.groupBox_radiation, "label_radTemperature", tr("Rad. temperature, K"));
    f.lineEdit_radTemperature = formLineEdit(f.groupBox_radiation, "lineEdit_radTemperature",
                                             QStringLiteral("300"), tr("temperature"));
    addFormRow(radiationGrid, 0, f.label_radTemperature, f.lineEdit_radTemperature);
    layout->addWidget(f.groupBox_radiation);

    f.groupBox = formGroup(this, "groupBox", tr("Turbulence"));
    auto* turbulence = new QGridLayout(f.groupBox);
    // The unit is percent: the starting text 5.0 means 5 %, not a fraction of 5.
    f.label_intensity = formLabel(f.groupBox, "label_intensity", tr("Intensity, <i>%</i>"));
    f.lineEdit_intensity =
        formLineEdit(f.groupBox, "lineEdit_intensity", QStringLiteral("5.0"), tr("turbulent intensity"));
    f.label_length = formLabel(f.groupBox, "label_length", tr("Length scale, <i>m</i>"));
    f.lineEdit_length =
        formLineEdit(f.groupBox, "lineEdit_length", QStringLiteral("0.200"), tr("characteristic length"));
    addFormRow(turbulence, 0, f.label_intensity, f.lineEdit_intensity);
    addFormRow(turbulence, 1, f.label_length, f.lineEdit_length);
    layout->addWidget(f.groupBox);

    // One topic shared by the mixture, VOF and combustion groups, which all describe what the
    // inflow consists of.
    const QString composition = QStringLiteral("Setup/boundaries.html#inlet-composition");
    f.groupBox_mixture = formGroup(this, "groupBox_mixture", tr("Mixture"));
    f.groupBox_mixture->setProperty("helpTopic", composition);
    auto* mixtureGrid = new QGridLayout(f.groupBox_mixture);
    // The gas captions are chemical formulas and so are not passed through tr(). The starting
    // fractions 1.0 and 0.0 add up to one, but nothing here ties the two fields together.
    f.label_gas1 = formLabel(f.groupBox_mixture, "label_gas1", QStringLiteral("CH4"));
    f.label_gas1->setToolTip(tr("mixture fraction"));
    f.lineEdit_gas1 =
        formLineEdit(f.groupBox_mixture, "lineEdit_gas1", QStringLiteral("1.0"), tr("mixture fraction"));
    f.label_gas2 = formLabel(f.groupBox_mixture, "label_gas2", QStringLiteral("O2"));
    f.lineEdit_gas2 = formLineEdit(f.groupBox_mixture, "lineEdit_gas2", QStringLiteral("0.0"));
    addFormRow(mixtureGrid, 0, f.label_gas1, f.lineEdit_gas1);
    addFormRow(mixtureGrid, 1, f.label_gas2, f.lineEdit_gas2);
    layout->addWidget(f.groupBox_mixture);

    f.groupBox_vof = formGroup(this, "groupBox_vof", tr("VOF phase composition"));
    f.groupBox_vof->setProperty("helpTopic", composition);
    auto* vofGrid = new QGridLayout(f.groupBox_vof);
    f.label_vofPhase1 = formLabel(f.groupBox_vof, "label_vofPhase1", tr("Phase 1 volume fraction"));
    // Lets a long caption break over several lines instead of widening the label column.
    f.label_vofPhase1->setWordWrap(true);
    f.lineEdit_fraction = formLineEdit(f.groupBox_vof, "lineEdit_fraction", QStringLiteral("1"));
    addFormRow(vofGrid, 0, f.label_vofPhase1, f.lineEdit_fraction);
    layout->addWidget(f.groupBox_vof);

    f.groupBox_3 = formGroup(this, "groupBox_3", tr("Combustion"));
    f.groupBox_3->setProperty("helpTopic", composition);
    // The table receives the group box and the object names for its parts. The lambda captures the
    // dialog, so whether the composition is active is worked out at each call and not frozen at
    // build time; it must not be called after the dialog is gone.
    species = new SpeciesTable(f.groupBox_3, {"label", "comboBox", "tableWidget", "label_2"},
                               [this] { return compositionActive(); });
    layout->addWidget(f.groupBox_3);

    // Comes last so that the Apply row sits below every group.
    addApplyRow(layout, this, "pushButton_apply");
}
