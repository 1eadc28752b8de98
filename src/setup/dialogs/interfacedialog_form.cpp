/*
 * Creates the Interface dialog's widgets in code, one group box per topic, stacked in a single
 * vertical layout with the apply row last. Widgets that other code has to reach are stored in the
 * Form behind ui, while the General group, the layouts and the fixed labels stay local and live on
 * through their Qt parents. A box layout gives a hidden widget no space, so a whole topic drops
 * out of the dialog when its group is hidden.
 */
#include "setup/dialogs/interfacedialog_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The parent owns the edit, so the caller must not delete it. The field starts empty and without a
// validator, and the name is read as Latin-1.
QLineEdit* plainEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}
}  // namespace

// Needs ui to point to a Form already, because it is dereferenced before any widget is made. Run
// it once per dialog: a second run would overwrite the Form pointers while the first widgets stay
// alive as children, and Qt refuses a second layout on the same widget.
void Interface::buildForm()
{
    setObjectName(QStringLiteral("Interface"));
    setWindowTitle(tr("Interface"));
    resize(318, 843);
    // The dialog fits itself to the groups the type shows: with a thin wall's few inputs it
    // would shrink below what its names and types need.
    setMinimumWidth(318);
    auto* layout = new QVBoxLayout(this);
    Form& f = *ui;

    // This group is not kept in Form, so only the other five can be shown or hidden through it.
    auto* general = formGroup(this, "groupBox", tr("General"));
    auto* generalGrid = new QGridLayout(general);
    f.comboBox_Interface = formCombo(general, "comboBox_Interface", {});
    addFormRow(generalGrid, 0, formLabel(general, "label_geometry", tr("Geometry name")),
               f.comboBox_Interface);
    f.label_type = formLabel(general, "label_type", tr("Type"));
    // These entries bypass tr() and read the same in every language. Translating them would change
    // the text for any code that compares it.
    f.comboBox_interfaceType = formCombo(general, "comboBox_interfaceType",
                                         {QStringLiteral("Thin wall"), QStringLiteral("Porous"),
                                          QStringLiteral("Fan")});
    addFormRow(generalGrid, 1, f.label_type, f.comboBox_interfaceType);
    // With this policy the width follows the entries whenever they change. Qt's default would
    // measure them at the first show only, and a longer geometry name added later could be cut
    // off.
    for (QComboBox* combo : {f.comboBox_Interface, f.comboBox_interfaceType})
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(general);

    f.groupBox_flow = formGroup(this, "groupBox_flow", tr("Flow"));
    auto* flowGrid = new QGridLayout(f.groupBox_flow);
    f.comboBox_wallType = formCombo(f.groupBox_flow, "comboBox_wallType",
                                    {QStringLiteral("Regular"), QStringLiteral("Frictionless")});
    addFormRow(flowGrid, 0, formLabel(f.groupBox_flow, "label_wallType", tr("Wall type")),
               f.comboBox_wallType);
    layout->addWidget(f.groupBox_flow);

    f.groupBox_porous = formGroup(this, "groupBox_porous", tr("Porous settings"));
    auto* porousGrid = new QGridLayout(f.groupBox_porous);
    // Radio buttons with the same parent exclude each other, so these two need no QButtonGroup.
    // Checking the first one means the pair starts with a valid choice.
    f.radioButton_simple = new QRadioButton(tr("Simple"), f.groupBox_porous);
    f.radioButton_simple->setObjectName(QStringLiteral("radioButton_simple"));
    f.radioButton_simple->setChecked(true);
    f.radioButton_extended = new QRadioButton(tr("Viscous/Inertial"), f.groupBox_porous);
    f.radioButton_extended->setObjectName(QStringLiteral("radioButton_extended"));
    porousGrid->addWidget(f.radioButton_simple, 0, 0);
    porousGrid->addWidget(f.radioButton_extended, 0, 1);
    // The label is created blank, like the one for the quadratic term, so its text has to be set
    // before the row can be understood.
    f.label_linear = formLabel(f.groupBox_porous, "label_linear", QString());
    f.lineEdit_linear = plainEdit(f.groupBox_porous, "lineEdit_linear");
    f.lineEdit_linear->setToolTip(
        tr("Viscous pressure loss per unit normal velocity, at the selected fluid's reference "
           "properties. Applies across the whole interface."));
    f.label_quadratic = formLabel(f.groupBox_porous, "label_quadratic", QString());
    f.lineEdit_quadratic = plainEdit(f.groupBox_porous, "lineEdit_quadratic");
    // The radio buttons take row 0 and row 1 stays unused. QGridLayout gives a row without items
    // no height, so no gap appears.
    addFormRow(porousGrid, 2, f.label_linear, f.lineEdit_linear);
    addFormRow(porousGrid, 3, f.label_quadratic, f.lineEdit_quadratic);
    layout->addWidget(f.groupBox_porous);

    f.groupBox_2 = formGroup(this, "groupBox_2", tr("Fan settings"));
    auto* fan = new QGridLayout(f.groupBox_2);
    f.label_pressureRise = formLabel(f.groupBox_2, "label_pressureRise", QString());
    // A grid column is at least as wide as the largest minimum in it, so this one label sets the
    // lower limit for its whole column.
    f.label_pressureRise->setMinimumWidth(120);
    f.lineEdit_pressureRise = plainEdit(f.groupBox_2, "lineEdit_pressureRise");
    // Unlike the interface types, these entries are translated, so a choice is better told by its
    // index than by its text.
    f.comboBox_direction = formCombo(f.groupBox_2, "comboBox_direction", {tr("Direct"), tr("Reverse")});
    f.comboBox_direction->setToolTip(
        tr("Direct follows the master patch outward normal; Reverse opposes it."));
    // The degree sign is written as an escape to keep the source plain ASCII. tr() reads its
    // argument as UTF-8.
    f.label_swirlAngle = formLabel(f.groupBox_2, "label_swirlAngle", tr("Swirl angle, \u00B0"));
    f.lineEdit_swirlAngle = plainEdit(f.groupBox_2, "lineEdit_swirlAngle");
    f.lineEdit_swirlAngle->setToolTip(
        tr("Outlet angle relative to the blowing axis, between -89 and 89 degrees. Positive "
           "follows the right-hand rule about that axis. Zero disables added swirl."));
    f.label_x = formLabel(f.groupBox_2, "label_x", QString());
    f.lineEdit_x = plainEdit(f.groupBox_2, "lineEdit_x");
    f.label_y = formLabel(f.groupBox_2, "label_y", QString());
    f.lineEdit_y = plainEdit(f.groupBox_2, "lineEdit_y");
    // label_4 belongs to lineEdit_z; the two are put in the same row below.
    f.label_4 = formLabel(f.groupBox_2, "label_4", QString());
    f.lineEdit_z = plainEdit(f.groupBox_2, "lineEdit_z");
    f.label_hub = formLabel(f.groupBox_2, "label_hub", QString());
    f.lineEdit_hub = plainEdit(f.groupBox_2, "lineEdit_hub");
    f.lineEdit_hub->setToolTip(
        tr("Inner diameter of the swirl annulus. A solid hub must be included in the geometry."));
    f.label_tip = formLabel(f.groupBox_2, "label_tip", QString());
    f.lineEdit_tip = plainEdit(f.groupBox_2, "lineEdit_tip");
    addFormRow(fan, 0, f.label_pressureRise, f.lineEdit_pressureRise);
    addFormRow(fan, 1, formLabel(f.groupBox_2, "label_direction", tr("Blow direction")),
               f.comboBox_direction);
    addFormRow(fan, 2, f.label_swirlAngle, f.lineEdit_swirlAngle);
    addFormRow(fan, 3, f.label_x, f.lineEdit_x);
    addFormRow(fan, 4, f.label_y, f.lineEdit_y);
    addFormRow(fan, 5, f.label_4, f.lineEdit_z);
    // Row 6 is skipped, which leaves no visible gap because the row is empty.
    addFormRow(fan, 7, f.label_hub, f.lineEdit_hub);
    addFormRow(fan, 8, f.label_tip, f.lineEdit_tip);
    layout->addWidget(f.groupBox_2);

    f.groupBox_thermal = formGroup(this, "groupBox_thermal", tr("Thermal"));
    f.groupBox_thermal->setMinimumWidth(300);
    auto* thermal = new QGridLayout(f.groupBox_thermal);
    // The generic names comboBox, label_3 and lineEdit all belong to this thermal group: the
    // contact type, and the resistance with its label.
    f.comboBox = formCombo(f.groupBox_thermal, "comboBox",
                           {QStringLiteral("Perfect contact"), QStringLiteral("Resistance")});
    addFormRow(thermal, 0, formLabel(f.groupBox_thermal, "label_2", tr("Type")), f.comboBox);
    f.label_3 = formLabel(f.groupBox_thermal, "label_3", tr("Thermal resistance"));
    f.lineEdit = plainEdit(f.groupBox_thermal, "lineEdit");
    addFormRow(thermal, 1, f.label_3, f.lineEdit);
    layout->addWidget(f.groupBox_thermal);

    f.groupBox_3 = formGroup(this, "groupBox_3", tr("VOF/Wall adhesion"));
    auto* vof = new QVBoxLayout(f.groupBox_3);
    // The row has no parent until addLayout hands it to vof. Its widgets already belong to the
    // group box, so filling the row first is fine.
    auto* angleRow = new QHBoxLayout;
    f.label_contact = formLabel(f.groupBox_3, "label_contact", tr("Contact angle, \u00B0"));
    f.lineEdit_angle = formLineEdit(f.groupBox_3, "lineEdit_angle", QString());
    f.lineEdit_angle->setMaximumWidth(100);
    angleRow->addWidget(f.label_contact);
    angleRow->addWidget(f.lineEdit_angle);
    auto* adhesionRow = new QHBoxLayout;
    f.comboBox_contact = formCombo(f.groupBox_3, "comboBox_contact", {tr("Off"), tr("Contact angle")});
    adhesionRow->addWidget(formLabel(f.groupBox_3, "label_adhesion", tr("Wall adhesion")));
    adhesionRow->addWidget(f.comboBox_contact);
    vof->addLayout(angleRow);
    vof->addLayout(adhesionRow);
    layout->addWidget(f.groupBox_3);

    addApplyRow(layout, this, "pushButton");
}
