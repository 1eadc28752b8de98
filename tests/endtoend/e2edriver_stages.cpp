// The driver's steps in the Setup, Solution and Result stages.
#include "e2edriver.h"
#include "e2edriver_internal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QVector3D>

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vrix::e2e {

using namespace detail;

// --- Setup ---

bool WindowDriver::setPhysics(bool laminar, bool heat, const QString& radiation)
{
    // Stays false when no dialog comes, so a click that opens nothing makes the step fail. The
    // answer writes it through a reference while press() below is still held in the dialog's modal
    // loop, which is why the answer has to be set up before the click.
    bool answered = false;
    answerModal([&](QWidget* dialog) {
        answered = dialog->objectName() == QLatin1String("Physics");
        if (!answered) {
            ADD_FAILURE() << "the dialog open is " << dialog->objectName().toStdString();
            return;
        }
        choose(dialog, "comboBox_setType", QStringLiteral("Incompressible (M<0.3)"));
        choose(dialog, "comboBox_setMode",
               laminar ? QStringLiteral("Laminar") : QStringLiteral("Turbulent (RANS)"));
        auto* on = dialog->findChild<QRadioButton*>(
            heat ? QStringLiteral("radioButton_setHeat_on") : QStringLiteral("radioButton_setHeat_off"));
        // The heat button is set directly instead of clicked, and is left as it stands when the
        // chosen flow has disabled it. It comes before the radiation model, whose combo box must
        // be enabled by then for chooseEnabled() to accept it.
        if (on && on->isEnabled())
            on->setChecked(true);
        if (!radiation.isEmpty() && !chooseEnabled(dialog, "comboBox_setRadiation", radiation))
            answered = false;
        // Pressed even when the radiation model was refused: the dialog has to close for the click
        // that opened it to return, and the refusal is already kept in `answered`.
        press(dialog, "pushButton");
    });
    press(ui().pushButton_physics);
    settle(20);
    return answered;
}

// Heat transfer is not touched here, because the window switches it on with compressible flow. The
// result says that both combo boxes took their entries; what the window made of them is not read
// back.
bool WindowDriver::setCompressiblePhysics(bool highSpeed)
{
    bool answered = false;
    answerModal([&](QWidget* dialog) {
        answered = dialog->objectName() == QLatin1String("Physics");
        if (!answered) {
            ADD_FAILURE() << "the dialog open is " << dialog->objectName().toStdString();
            return;
        }
        // A refused mode stops the chain before the type is tried. The button after it is pressed
        // in either case, so that the modal loop ends and the step can report false.
        answered = choose(dialog, "comboBox_setMode", QStringLiteral("Turbulent (RANS)")) &&
                   choose(dialog, "comboBox_setType",
                          highSpeed ? QStringLiteral("Compressible Hi (M>=1)")
                                    : QStringLiteral("Compressible Sub (M<1)"));
        press(dialog, "pushButton");
    });
    press(ui().pushButton_physics);
    settle(20);
    return answered;
}

// Works in two parts: the answer fills the dialog while it is modal, then the Setup stage itself
// is checked, since a combo box that took the entry does not yet prove that the window took the
// physics.
bool WindowDriver::setTwoPhasePhysics()
{
    bool answered = false;
    answerModal([&](QWidget* dialog) {
        if (dialog->objectName() != QLatin1String("Physics")) {
            ADD_FAILURE() << "the dialog open is " << dialog->objectName().toStdString();
            // Another dialog is closed by rejecting it, so nothing in it is applied and the
            // press() that opened it can return. `answered` is still false then, which fails the
            // step.
            if (auto* other = qobject_cast<QDialog*>(dialog))
                other->reject();
            return;
        }
        choose(dialog, "comboBox_setMode", QStringLiteral("Laminar"));
        // The Multiphase page, as a click on its entry in the list shows it.
        if (auto* pages = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_physics"))) {
            const QList<QListWidgetItem*> entry = pages->findItems(QStringLiteral("Multiphase"),
                                                                  Qt::MatchExactly);
            // visualItemRect() is in the coordinates of the list's viewport, so the click goes to
            // the viewport and not to the list widget, whose frame would shift it.
            if (!entry.isEmpty())
                QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                                  pages->visualItemRect(entry.first()).center());
        }
        answered = choose(dialog, "comboBox_phaseModel", QStringLiteral("Volume of Fluid (VOF)"));
        press(dialog, "pushButton");
    });
    press(ui().pushButton_physics);
    settle(20);
    // The phase button is the visible sign of two-phase flow. Without this check a case could go
    // on as single-phase and fail only later, in phaseDialog(), far from the cause; the flow
    // summary in the message tells what the window has instead.
    if (answered && !ui().pushButton_phase->isEnabled()) {
        ADD_FAILURE() << "two-phase flow is not on after the Physics dialog: "
                      << ui().label_flowSummary->text().toStdString();
        return false;
    }
    return answered;
}

namespace {

// The Physics dialog's page of that title, as a click on its entry in the list shows it.
void showPhysicsPage(QWidget* dialog, const QString& title)
{
    // Does nothing when the list or the title is missing, and adds no failure of its own. The
    // title must match exactly, so an entry that merely contains it is not clicked.
    if (auto* pages = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_physics"))) {
        const QList<QListWidgetItem*> entry = pages->findItems(title, Qt::MatchExactly);
        if (!entry.isEmpty())
            QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                              pages->visualItemRect(entry.first()).center());
    }
}

}  // namespace

// The laminar or turbulent mode is chosen on the page the dialog opens with, before the move to
// the species page. The same flag decides which summary the Setup stage must show afterwards.
bool WindowDriver::setCombustionPhysics(bool laminar)
{
    bool answered = false;
    answerModal([&](QWidget* dialog) {
        if (dialog->objectName() != QLatin1String("Physics")) {
            ADD_FAILURE() << "the dialog open is " << dialog->objectName().toStdString();
            if (auto* other = qobject_cast<QDialog*>(dialog))
                other->reject();
            return;
        }
        choose(dialog, "comboBox_setMode",
               laminar ? QStringLiteral("Laminar") : QStringLiteral("Turbulent (RANS)"));
        showPhysicsPage(dialog, QStringLiteral("Species & Combustion"));
        answered = choose(dialog, "comboBox_combustionModel", QStringLiteral("Species transport"));
        press(dialog, "pushButton");
    });
    press(ui().pushButton_physics);
    settle(20);
    // The summary names the combustion model that goes with the flow: "Finite-rate" for laminar,
    // "EDM" for turbulent. So setCombustionPhysics(true) fails when the label reads "EDM", even
    // though the dialog took every choice.
    if (answered && ui().label_speciesSummary->text() !=
                        (laminar ? QLatin1String("Finite-rate") : QLatin1String("EDM"))) {
        ADD_FAILURE() << "combustion is not on after the Physics dialog: "
                      << ui().label_speciesSummary->text().toStdString();
        return false;
    }
    return answered;
}

// Reads the label after its page has been shown, then rejects the dialog so that the case's
// physics stay as they were. The text is empty when no dialog came or the label is not found.
QString WindowDriver::combustionPageHint()
{
    QString hint;
    answerModal([&](QWidget* dialog) {
        showPhysicsPage(dialog, QStringLiteral("Species & Combustion"));
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("label_5")))
            hint = label->text();
        if (auto* shown = qobject_cast<QDialog*>(dialog))
            shown->reject();
    });
    press(ui().pushButton_physics);
    settle(20);
    return hint;
}

// The answer runs inside trigger(), as the dialog is modal. Two things must hold for true: the
// dialog closed on its own after Apply, and no box was shown on the way.
bool WindowDriver::setOperatingConditions(bool buoyancy, Point gravity)
{
    bool applied = false;
    answerModal([&](QWidget* shown) {
        auto* dialog = qobject_cast<QDialog*>(shown);
        if (!dialog || dialog->objectName() != QLatin1String("Environment")) {
            ADD_FAILURE() << "the dialog open is " << shown->objectName().toStdString();
            if (dialog)
                dialog->reject();
            return;
        }
        // A dialog left open would hold the modal loop: every failed step closes it.
        const auto fail = [dialog](const std::string& why) {
            ADD_FAILURE() << "Operating Conditions: " << why;
            dialog->reject();
        };
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_buoyancy"));
        if (!box || !box->isEnabled())
            return fail("the buoyancy box cannot be ticked");
        // A click toggles the box, so it is sent only when the state differs from the one wanted.
        // It lands 6 pixels from the left edge at mid height, on the mark itself, because the
        // widget can be wider than its mark and text.
        if (box->isChecked() != buoyancy)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        if (box->isChecked() != buoyancy)
            return fail("the buoyancy box did not change");
        // The vector is typed only with buoyancy on; with it off the fields are left alone and
        // `gravity` is ignored. The && chain stops at the first field that does not read back its
        // text.
        if (buoyancy && !(type(dialog, "lineEdit_gx", number(gravity.x)) &&
                          type(dialog, "lineEdit_gy", number(gravity.y)) &&
                          type(dialog, "lineEdit_gz", number(gravity.z))))
            return fail("the gravity fields did not take the vector");
        press(dialog, "pushButton");
        // The dialog hides itself when it accepts the input, so one that is still visible has
        // refused it. fail() then closes it, as otherwise trigger() would not return.
        applied = !dialog->isVisible();
        if (!applied)
            fail("the dialog stayed open after Apply");
    });
    // Boxes from earlier steps are dropped first, so that whatever takeBoxes() returns after the
    // trigger was said by this dialog. The other steps that judge by boxes do the same.
    takeBoxes();
    ui().actionEnvironment->trigger();
    settle(20);
    if (const QStringList boxes = takeBoxes(); !boxes.isEmpty()) {
        ADD_FAILURE() << "Operating Conditions said: " << boxes.join(" | ").toStdString();
        return false;
    }
    return applied;
}

namespace {

// The phase distribution dialog opened from the Setup stage, or null (a failure added).
QDialog* phaseDialog(MainWindow* window)
{
    // This dialog is not modal: the press returns with it open, so fillBelowLevel() and fillBox()
    // work on it directly, without answerModal().
    if (!press(window, "pushButton_phase"))
        return nullptr;
    WindowDriver::settle(20);
    auto* dialog = window->findChild<QDialog*>(QStringLiteral("vofInit"));
    // The window may keep a hidden dialog from an earlier opening as its child, so finding the
    // object is not enough; it must also be visible.
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the phase distribution dialog did not open";
        return nullptr;
    }
    return dialog;
}

}  // namespace

bool WindowDriver::fillBelowLevel(const QString& fill, int axis, double level)
{
    // The axis is the index into the table of radio buttons below, so anything outside 0 to 2 is
    // turned away before a dialog is opened. Axis 2, for example, picks radioButton_3, the z
    // direction.
    if (axis < 0 || axis > 2)
        return false;
    QDialog* dialog = phaseDialog(window_.get());
    if (!dialog)
        return false;
    static const char* const axes[3] = {"radioButton", "radioButton_2", "radioButton_3"};
    // The fill list names the phase below the level; the background list takes the other.
    if (!choose(dialog, "comboBox_distribution", QStringLiteral("Below a level")) ||
        !choose(dialog, "comboBox_phase2", fill) ||
        !check(dialog->findChild<QRadioButton*>(QLatin1String(axes[axis]))) ||
        !type(dialog, "lineEdit", number(level)))
        return false;
    return applyPhaseDistribution(dialog);
}

// The field numbers do not follow the axes. The low corner goes to lineEdit_2, _3 and _4, but the
// high corner to _6, _5 and _7: for high = (1, 2, 3), lineEdit_6 gets 1, lineEdit_5 gets 2 and
// lineEdit_7 gets 3. Keep these pairs when the order of typing is changed.
bool WindowDriver::fillBox(const QString& fill, Point low, Point high)
{
    QDialog* dialog = phaseDialog(window_.get());
    if (!dialog)
        return false;
    // X1, X2, Y1, Y2, Z1, Z2 as the dialog lays them out.
    if (!choose(dialog, "comboBox_distribution", QStringLiteral("Box")) ||
        !choose(dialog, "comboBox_phase2", fill) || !type(dialog, "lineEdit_2", number(low.x)) ||
        !type(dialog, "lineEdit_6", number(high.x)) || !type(dialog, "lineEdit_3", number(low.y)) ||
        !type(dialog, "lineEdit_5", number(high.y)) || !type(dialog, "lineEdit_4", number(low.z)) ||
        !type(dialog, "lineEdit_7", number(high.z)))
        return false;
    return applyPhaseDistribution(dialog);
}

// Shared end of both phase steps. The dialog closes when it accepts the distribution, so one still
// open after the press means a refusal, and the boxes it showed go into the failure as the reason.
bool WindowDriver::applyPhaseDistribution(QDialog* dialog)
{
    takeBoxes();
    if (!press(dialog, "pushButton_2"))
        return false;
    settle(20);
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the phase distribution was not applied: "
                      << takeBoxes().join(" | ").toStdString();
        return false;
    }
    return true;
}

// A heat source left at its NaN default means "not given", and the field is then not touched. Zero
// is a real value: it is typed, and so replaces what the field held.
bool WindowDriver::applyMaterial(const QString& domain, bool solid, const QString& material,
                                 double heatSource)
{
    return materialOfTreeItem(domain, solid ? "radioButton_solid" : "radioButton_fluid", material,
                              heatSource);
}

// No role is passed, so the solid or fluid choice in the dialog stays as it is; NaN likewise
// leaves the heat source alone.
bool WindowDriver::applyGas(const QString& domain, const QString& material,
                            const QString& viscosity, const QString& specificHeat)
{
    return materialOfTreeItem(domain, nullptr, material, std::numeric_limits<double>::quiet_NaN(),
                              viscosity, specificHeat);
}

bool WindowDriver::choosePhaseMaterial(int phase, const QString& material)
{
    // The entry is found by the start of its text, so "Phase 1:" finds "Phase 1: Water" whatever
    // material the phase has now. The colon belongs to the number: without it, "Phase 1" would
    // also fit an entry "Phase 10".
    return materialOfTreeItem(QStringLiteral("Phase %1:").arg(phase), nullptr, material,
                              std::numeric_limits<double>::quiet_NaN());
}

// The one way into the Domain properties dialog, for domains, gases, phases and species alike. A
// null role, an empty text or a NaN heat source means "leave this field as it is", so each caller
// changes only what it names.
bool WindowDriver::materialOfTreeItem(const QString& item, const char* role,
                                      const QString& material, double heatSource,
                                      const QString& viscosity, const QString& specificHeat)
{
    QTreeWidget* tree = ui().treeWidget_domain;
    // An entry inside a collapsed group has no place on the screen, so the groups are opened
    // before one is looked up and clicked.
    tree->expandAll();
    QTreeWidgetItem* entry = findItem(tree, item);
    if (!entry) {
        ADD_FAILURE() << "the domain tree has no " << item.toStdString();
        return false;
    }
    click(tree, entry);
    auto* dialog = window_->findChild<QDialog*>(QStringLiteral("Material"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the Domain properties dialog did not open for " << item.toStdString();
        return false;
    }
    // The inputs are set from left to right and the first one refused ends the step before the
    // apply button is pressed, so a half-filled dialog is not applied.
    if ((role && !check(dialog->findChild<QRadioButton*>(QLatin1String(role)))) ||
        (!material.isEmpty() && !choose(dialog, "comboBox_material", material)) ||
        (!std::isnan(heatSource) && !type(dialog, "lineEdit_heatSource", number(heatSource))) ||
        (!viscosity.isEmpty() && !choose(dialog, "comboBox_viscosity", viscosity)) ||
        (!specificHeat.isEmpty() && !choose(dialog, "comboBox_Cp", specificHeat)))
        return false;
    // Emptied after the fields are filled, so only what the apply button brings up counts against
    // the step.
    takeBoxes();
    if (!press(dialog, "pushButton"))
        return false;
    settle(20);
    if (const QStringList boxes = takeBoxes(); !boxes.isEmpty()) {
        ADD_FAILURE() << "Domain properties said: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

bool WindowDriver::choosePresets(const QString& stability, const QString& convergence)
{
    return choose(window_.get(), "comboBox_stability", stability) &&
           choose(window_.get(), "comboBox_convergence", convergence);
}

bool WindowDriver::setSteadyRun(int iterations, int cores)
{
    // The mode is switched before the fields are typed. Only the iteration count and the core
    // count follow; the time step, end time and write interval are left as they are.
    press(ui().radioButton_setSteady);
    return type(ui().lineEdit_maxIterations, QString::number(iterations)) &&
           type(ui().lineEdit_numCore, QString::number(cores));
}

bool WindowDriver::setTransientRun(double timeStep, double endTime, int interval, int cores)
{
    press(ui().radioButton_setTransient);
    // The two times go through number(), which writes plain decimals: a step of 1e-05 is typed as
    // 0.00001. The interval and the cores are whole numbers and need no such care.
    return type(ui().lineEdit_timestep, number(timeStep)) &&
           type(ui().lineEdit_totaltime, number(endTime)) &&
           type(ui().lineEdit_interval, QString::number(interval)) &&
           type(ui().lineEdit_numCore, QString::number(cores));
}

bool WindowDriver::setAdaptiveTimeStep(bool on)
{
    QCheckBox* box = ui().checkBox_adaptive;
    // A disabled box is reported at once, with its tool tip as the reason, since a click on it
    // would change nothing. This holds even when the box already has the state asked for.
    if (!box->isEnabled()) {
        ADD_FAILURE() << "the adaptive time step cannot be ticked: "
                      << box->toolTip().toStdString();
        return false;
    }
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    if (box->isChecked() != on) {
        ADD_FAILURE() << "the adaptive time step did not change";
        return false;
    }
    return true;
}

namespace {

// Clicks the top-level entry whose text is exactly `kind` and hands back the dialog that opens.
// The dialog is not modal, so the caller fills it after this returns. Null comes with a failure
// already added, so callers only need to stop.
QDialog* openBoundaryDialog(WindowDriver& d, const QString& kind, const char* objectName)
{
    QTreeWidget* tree = d.ui().treeWidget_Boundary;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == kind)
            item = tree->topLevelItem(i);
    if (!item) {
        ADD_FAILURE() << "the boundary tree has no " << kind.toStdString();
        return nullptr;
    }
    WindowDriver::click(tree, item);
    auto* dialog = d.window().findChild<QDialog*>(QLatin1String(objectName));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the " << objectName << " dialog did not open";
        return nullptr;
    }
    return dialog;
}

}  // namespace

// The velocity is along x only; the other two components are typed as 0 so that nothing left in
// the fields survives. It is typed in the unit shown: with feet, 3.048 m/s goes in as 10. Boxes
// are not looked at here, so they remain for the next takeBoxes().
bool WindowDriver::applyInlet(const QString& patch, double velocityX)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Inlet"), "Inlet");
    return dialog && choose(dialog, "comboBox_Inlet", patch) &&
           choose(dialog, "comboBox_inletType", QStringLiteral("Velocity")) &&
           type(dialog, "lineEdit_type1", typedIn(velocityX, footOrMetre())) &&
           type(dialog, "lineEdit_type2", QStringLiteral("0")) &&
           type(dialog, "lineEdit_type3", QStringLiteral("0")) &&
           press(dialog, "pushButton_apply");
}

// Stricter than applyInlet(): besides pressing Apply it wants no box and a closed dialog, so a
// refused composition or temperature fails here and not when the case is written.
bool WindowDriver::applySpeciesInlet(const QString& patch, const QString& preset,
                                     double temperature, Point velocity)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Inlet"), "Inlet");
    if (!dialog || !choose(dialog, "comboBox_Inlet", patch) ||
        !choose(dialog, "comboBox_inletType", QStringLiteral("Velocity")) ||
        !choose(dialog, "comboBox", preset) ||
        !type(dialog, "lineEdit_temperature", number(temperature)) ||
        !type(dialog, "lineEdit_type1", number(velocity.x)) ||
        !type(dialog, "lineEdit_type2", number(velocity.y)) ||
        !type(dialog, "lineEdit_type3", number(velocity.z)))
        return false;
    takeBoxes();
    if (!press(dialog, "pushButton_apply"))
        return false;
    settle(20);
    if (const QStringList boxes = takeBoxes(); !boxes.isEmpty() || dialog->isVisible()) {
        ADD_FAILURE() << "the Inlet dialog did not take " << patch.toStdString() << ": "
                      << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

// Species have entries in the same domain tree, so the material step serves them too. The empty
// material keeps the species what it is; only the two models are chosen.
bool WindowDriver::chooseSpeciesModels(const QString& species, const QString& viscosity,
                                       const QString& heatCapacity)
{
    return materialOfTreeItem(species, nullptr, QString(),
                              std::numeric_limits<double>::quiet_NaN(), viscosity, heatCapacity);
}

// Fills the velocity and temperature fields first, then edits the composition table cell by cell
// as a user would. Species missing from `massFractions` keep the fraction the table already shows.
bool WindowDriver::applyMixtureInlet(const QString& patch, double velocityX, double temperature,
                                     const QList<QPair<QString, double>>& massFractions)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Inlet"), "Inlet");
    if (!dialog || !choose(dialog, "comboBox_Inlet", patch) ||
        !choose(dialog, "comboBox_inletType", QStringLiteral("Velocity")) ||
        !type(dialog, "lineEdit_type1", number(velocityX)) ||
        !type(dialog, "lineEdit_type2", QStringLiteral("0")) ||
        !type(dialog, "lineEdit_type3", QStringLiteral("0")) ||
        !type(dialog, "lineEdit_temperature", number(temperature)))
        return false;
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    // The table must be visible and not merely present, as a dialog can hold it hidden for a case
    // without species.
    if (!table || !table->isVisible()) {
        ADD_FAILURE() << "the Inlet dialog shows no species table";
        return false;
    }
    for (const auto& [species, fraction] : massFractions) {
        // Rows are found by the species name in the first column, not by position, so the order of
        // `massFractions` does not matter. -1 marks a name the table does not have.
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0) && table->item(r, 0)->text().trimmed() == species)
                row = r;
        if (row < 0 || !table->item(row, 1)) {
            ADD_FAILURE() << "the species table has no row " << species.toStdString();
            return false;
        }
        // The cell's editor opened; the old text is typed over and Return ends.
        table->scrollToItem(table->item(row, 1));
        table->setCurrentItem(table->item(row, 1));
        table->editItem(table->item(row, 1));
        // Qt's item views create the cell editor as a child of the viewport, which is why it is
        // looked for there. Setting the cell as current and calling editItem() must come first, or
        // there is no editor to find.
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        if (!editor) {
            ADD_FAILURE() << "no editor opened on the mass fraction of " << species.toStdString();
            return false;
        }
        editor->selectAll();
        QTest::keyClicks(editor, number(fraction));
        QTest::keyClick(editor, Qt::Key_Return);
        settle(10);  // the table takes the editor's text on its next turn
        // Compared as numbers, since the table may write the value in its own way: 0.23 shown as
        // "0.230" passes. A cell that kept its old value, or that reads no number while a non-zero
        // fraction was typed, is caught here.
        if (std::abs(table->item(row, 1)->text().toDouble() - fraction) > 1e-12) {
            ADD_FAILURE() << "the mass fraction of " << species.toStdString() << " reads "
                          << table->item(row, 1)->text().toStdString();
            return false;
        }
    }
    takeBoxes();
    if (!press(dialog, "pushButton_apply"))
        return false;
    settle(20);
    if (const QStringList boxes = takeBoxes(); !boxes.isEmpty()) {
        ADD_FAILURE() << "the Inlet dialog said: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

// Ends with the press of Apply, like applyInlet(): true means that the fields took their texts and
// the button was clicked, while any box is left for the caller to take.
bool WindowDriver::applyOutlet(const QString& patch, double pressure)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Outlet"), "Outlet");
    return dialog && choose(dialog, "comboBox_Outlet", patch) &&
           choose(dialog, "comboBox_outletType", QStringLiteral("Pressure")) &&
           type(dialog, "lineEdit_type", number(pressure)) && press(dialog, "pushButton_apply");
}

bool WindowDriver::applyWall(const QString& patch)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Wall"), "Wall");
    return dialog && choose(dialog, "comboBox_Wall", patch) && press(dialog, "pushButton_apply");
}

// `value` goes into one field whatever the condition is, so the thermal type is chosen before it.
// The coefficient is typed for "Convection" alone; for the other types `htc` is ignored.
bool WindowDriver::applyWall(const QString& patch, const QString& thermal, double value,
                             double htc)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Wall"), "Wall");
    return dialog && choose(dialog, "comboBox_Wall", patch) &&
           choose(dialog, "comboBox_wallTType", thermal) &&
           type(dialog, "lineEdit_thermal", number(value)) &&
           (thermal != QLatin1String("Convection") || type(dialog, "lineEdit_htc", number(htc))) &&
           press(dialog, "pushButton_apply");
}

bool WindowDriver::applySymmetry(const QString& patch)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Symmetry"), "Symmetry");
    return dialog && choose(dialog, "comboBox_Symmetry", patch) && press(dialog, "pushButton_apply");
}

namespace {

// The domain tree's group of the zones ("Porous" or "Rotating") clicked, and the zone chosen in
// the Zone dialog it opens.
QDialog* openZoneDialog(WindowDriver& d, const QString& group, const QString& zone)
{
    // Zones are not clicked one by one: the tree is searched for the group's exact text, and the
    // zone is then picked in the dialog's own list. A zone that the list does not offer gives
    // null, like a dialog that did not open.
    QTreeWidget* tree = d.ui().treeWidget_domain;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == group)
            item = tree->topLevelItem(i);
    if (!item) {
        ADD_FAILURE() << "the domain tree has no group " << group.toStdString();
        return nullptr;
    }
    WindowDriver::click(tree, item);
    auto* dialog = d.window().findChild<QDialog*>(QStringLiteral("Zone"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the Zone dialog did not open for " << group.toStdString();
        return nullptr;
    }
    return choose(dialog, "comboBox_zone", zone) ? dialog : nullptr;
}

// Apply pressed in the Zone dialog; the boxes it showed go to `boxes`, or fail the test.
bool applyZone(WindowDriver& d, QDialog* dialog, QStringList* boxes)
{
    d.takeBoxes();
    press(dialog, "pushButton_apply");
    WindowDriver::settle(10);
    // Taken in every case, so no box is left over for the next step. With `boxes` the caller
    // expects the dialog may object and gets the texts; without it a box is a test failure. Either
    // way the result is false when something was shown.
    const QStringList shown = d.takeBoxes();
    if (boxes)
        *boxes = shown;
    else if (!shown.isEmpty())
        ADD_FAILURE() << "the Zone dialog said: " << shown.join(" | ").toStdString();
    return shown.isEmpty();
}

}  // namespace

bool WindowDriver::applyRotatingZone(const QString& zone, const QString& axis,
                                     const QString& speed, QStringList* boxes)
{
    QDialog* dialog = openZoneDialog(*this, QStringLiteral("Rotating"), zone);
    return dialog && type(dialog, "lineEdit_axis", axis) && type(dialog, "lineEdit_speed", speed) &&
           applyZone(*this, dialog, boxes);
}

bool WindowDriver::applyPorousZone(const QString& zone, const QStringList& viscous,
                                   const QStringList& inertial, QStringList* boxes)
{
    QDialog* dialog = openZoneDialog(*this, QStringLiteral("Porous"), zone);
    // The model is picked first because the coefficients typed below belong to it.
    if (!dialog || !check(dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_2"))))
        return false;
    static const char* const axes[3] = {"X", "Y", "Z"};
    // The field names are put together from a stem and the axis letter: i = 0 gives lineEdit_visX
    // and lineEdit_ksiX. value(i) yields an empty text past the end of a short list, so a missing
    // coefficient is typed as an empty field. Each joined name lives until its type() call is
    // over, which is as long as qPrintable's pointer is needed.
    for (int i = 0; i < 3; ++i)
        if (!type(dialog, qPrintable(QStringLiteral("lineEdit_vis") + axes[i]), viscous.value(i)) ||
            !type(dialog, qPrintable(QStringLiteral("lineEdit_ksi") + axes[i]), inertial.value(i)))
            return false;
    return applyZone(*this, dialog, boxes);
}

// The name and type are chosen for every kind; after that a porous interface and a fan have fields
// of their own. A thin wall falls through both branches and goes straight to the press.
bool WindowDriver::applyInterface(const InterfaceInputs& in, QStringList* boxes)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Interface"), "Interface");
    if (!dialog || !choose(dialog, "comboBox_Interface", in.name) ||
        !choose(dialog, "comboBox_interfaceType", in.type))
        return false;
    if (in.type == QLatin1String("Porous")) {
        if (!check(dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_extended"))) ||
            !type(dialog, "lineEdit_linear", number(in.viscous)) ||
            !type(dialog, "lineEdit_quadratic", number(in.inertial)))
            return false;
    } else if (in.type == QLatin1String("Fan")) {
        if (!type(dialog, "lineEdit_pressureRise", number(in.pressureRise)) ||
            !choose(dialog, "comboBox_direction",
                    in.reverse ? QStringLiteral("Reverse") : QStringLiteral("Direct")) ||
            !type(dialog, "lineEdit_swirlAngle", number(in.swirlAngle)))
            return false;
        // Centre, hub and tip describe the swirl, so they are typed only when there is one. With a
        // swirl angle of 0 the values given for them in `in` have no effect.
        if (in.swirlAngle != 0 &&
            !(type(dialog, "lineEdit_x", number(in.centre.x)) &&
              type(dialog, "lineEdit_y", number(in.centre.y)) &&
              type(dialog, "lineEdit_z", number(in.centre.z)) &&
              type(dialog, "lineEdit_hub", number(in.hubDiameter)) &&
              type(dialog, "lineEdit_tip", number(in.tipDiameter))))
            return false;
    }
    takeBoxes();
    if (!press(dialog, "pushButton"))
        return false;
    settle(20);
    const QStringList shown = takeBoxes();
    if (boxes)
        *boxes = shown;
    else if (!shown.isEmpty())
        ADD_FAILURE() << "the Interface dialog said: " << shown.join(" | ").toStdString();
    return shown.isEmpty();
}

// Works out the direction from the drawn points alone, so a test sees what the user sees and not
// what the model says. It finds the two ends, takes the line between them as the axis, then uses
// the wide base of the cone to tell which end is the tip. The result has length 1, or is zero when
// there is no arrow.
Point WindowDriver::fanArrowDirection(const QString& interface)
{
    vtkActor* arrow = EndToEndProbe{*window_}.fanArrow(interface);
    auto* data = arrow && arrow->GetMapper()
                     ? vtkPolyData::SafeDownCast(arrow->GetMapper()->GetInput())
                     : nullptr;
    if (!data || data->GetNumberOfPoints() < 3)
        return {};
    // The points where the view draws them.
    vtkMatrix4x4* placed = arrow->GetMatrix();
    std::vector<QVector3D> points;
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
        // GetPoint() fills the first three numbers only; the fourth stays 1, so that the matrix
        // moves the point as well as turning and scaling it.
        double p[4] = {0, 0, 0, 1};
        data->GetPoint(i, p);
        double q[4];
        placed->MultiplyPoint(p, q);
        points.emplace_back(float(q[0]), float(q[1]), float(q[2]));
    }
    // Its two ends: the points farthest apart along it. The head is the end next to the widest
    // ring of points (the cone's base).
    QVector3D mean;
    for (const QVector3D& p : points)
        mean += p / float(points.size());
    // Squared lengths order the points just as lengths do. At least three points are left by the
    // check above, so max_element() has one to return.
    const auto farthestFrom = [&](const QVector3D& from) {
        return *std::max_element(points.cbegin(), points.cend(), [&](const auto& a, const auto& b) {
            return (a - from).lengthSquared() < (b - from).lengthSquared();
        });
    };
    // The point farthest from the mean is one end, and the point farthest from that end is the
    // other. The names are provisional, as the first one found may well be the tip. The ends are
    // real points of the shape, so one lying on a rim tilts the axis a little: compare the result
    // with a tolerance.
    const QVector3D tail = farthestFrom(mean), head = farthestFrom(tail);
    const QVector3D axis = (head - tail).normalized();
    // Distance from the axis line: the part of the offset that runs along the axis is taken away
    // and the rest measured. With the tail at the origin and the axis along x, the point (3, 4, 0)
    // loses its 3 and has radius 4.
    const auto radius = [&](const QVector3D& p) {
        const QVector3D r = p - tail;
        return (r - QVector3D::dotProduct(r, axis) * axis).length();
    };
    const QVector3D widest = *std::max_element(
        points.cbegin(), points.cend(), [&](const auto& a, const auto& b) { return radius(a) < radius(b); });
    // The cone's base lies in the half nearer the tip. On an arrow 10 long with its base 7 from
    // `tail`, 7 > 5 and the axis is kept; if `tail` was in fact the tip, the base is 3 away, 3 > 5
    // fails and the axis is turned round.
    const bool towardHead =
        QVector3D::dotProduct(widest - tail, axis) > 0.5f * (head - tail).length();
    const QVector3D d = towardHead ? axis : -axis;
    return {d.x(), d.y(), d.z()};
}

// Lists the children of every group in tree order, whatever kind the group is. The probe is used
// because ui() is not const and this method is.
QStringList WindowDriver::boundaryPatches() const
{
    QStringList names;
    QTreeWidget* tree = EndToEndProbe{*window_}.ui().treeWidget_Boundary;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            names << tree->topLevelItem(i)->child(j)->text(0);
    return names;
}

// The strict form: advance() wants the next stage shown and no box at all. Use the overload below
// where the window may have something to say while still going on.
bool WindowDriver::toSolution()
{
    return advance(ui().pushButton_setNext, Solution, "To Solution");
}

bool WindowDriver::toSolution(QStringList& boxes)
{
    takeBoxes();
    press(ui().pushButton_setNext);
    settle(100);
    boxes = takeBoxes();
    // The stage decides, not the boxes: a warning with the Solution stage open counts as success,
    // and the caller reads the text from `boxes`.
    if (currentStage() != Solution) {
        ADD_FAILURE() << "To Solution did not go on: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

// The mirror of toSolution(boxes), for cases that must not go on. The refusal is proved by the
// stage alone, so a test that expects a certain message has to look for it in `boxes`.
bool WindowDriver::toSolutionRefused(QStringList& boxes)
{
    takeBoxes();
    press(ui().pushButton_setNext);
    settle(100);
    boxes = takeBoxes();
    if (currentStage() != Setup) {
        ADD_FAILURE() << "To Solution went on: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

// --- Solution ---

bool WindowDriver::addMonitorPoint(Point p, const QString& variable)
{
    // Entries are counted at every depth, before and after, because the new point need not be a
    // top-level one.
    QTreeWidget* tree = ui().treeWidget_solution;
    int before = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++before;
    if (!type(ui().lineEdit_x_sol, pointText(p.x)) || !type(ui().lineEdit_y_sol, pointText(p.y)) ||
        !type(ui().lineEdit_z_sol, pointText(p.z)))
        return false;
    press(ui().pushButton_mon_point);
    QTreeWidgetItem* added = nullptr;
    int n = 0;
    // Takes the last entry in tree order beyond the old count: with 4 before and 5 after, the
    // fifth. This relies on the window adding a new point after the existing ones.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (++n > before)
            added = *it;
    if (!added) {
        ADD_FAILURE() << "no monitor point was added: " << takeBoxes().join(" | ").toStdString();
        return false;
    }
    if (variable.isEmpty())
        return true;
    bool chosen = false;
    // The monitor dialog is modal, so its answer is set up before the click on the new entry.
    // Without a variable the step has ended above and the dialog is not opened.
    answerModal([&](QWidget* dialog) {
        chosen = choose(dialog, "comboBox_monitor", variable) && press(dialog, "pushButton");
    });
    click(tree, added);
    settle(20);
    return chosen;
}

bool WindowDriver::runSolver(int timeoutMs)
{
    takeBoxes();
    QPushButton* run = ui().pushButton_solStart;
    press(run);
    // The button's text is the run state a user sees: it must read "Pause" as soon as the click
    // returns. If it does not, the run was turned down, and the boxes say why.
    if (run->text() != QLatin1String("Pause")) {
        ADD_FAILURE() << "Run did not start: " << takeBoxes().join(" | ").toStdString();
        return false;
    }
    // Any text other than "Pause" ends the wait, so a solver that stopped with an error gives true
    // as well. Whether it ended well must be read from the box or the log.
    if (!waitFor([run] { return run->text() != QLatin1String("Pause"); }, timeoutMs)) {
        ADD_FAILURE() << "the solver did not end in " << timeoutMs << " ms";
        return false;
    }
    settle(200);  // the last lines of output reach the charts
    return true;
}

QString WindowDriver::solverLog() const
{
    const QDir solution(projectFolder() + QStringLiteral("/Solution"));
    // Matches the log of an application whose name ends in "Foam", such as log.simpleFoam, and so
    // passes over log.decomposePar. With several matches the first by name is taken, QDir's
    // default order.
    const QStringList logs = solution.entryList({QStringLiteral("log.*Foam")}, QDir::Files);
    return logs.isEmpty() ? QString() : solution.filePath(logs.first());
}

bool WindowDriver::toResult()
{
    takeBoxes();
    press(ui().pushButton_solNext);
    // Opening the solved case can take a while, so the stage is polled for up to a minute instead
    // of being checked once after the click.
    if (!waitFor([this] { return currentStage() == Result; }, 60000)) {
        ADD_FAILURE() << "To Result stayed on Solution: " << takeBoxes().join(" | ").toStdString();
        return false;
    }
    settle(300);
    return true;
}

// --- Result ---

bool WindowDriver::typeResultCoordinates(const QString& x, const QString& y, const QString& z)
{
    return type(ui().lineEdit_x_res, x) && type(ui().lineEdit_y_res, y) &&
           type(ui().lineEdit_z_res, z);
}

// The mode button comes first, as it decides what the typed coordinates will make. The texts in
// the tree are noted just before the add button is pressed, and the new entry is the one with the
// right prefix whose text was not among them.
QTreeWidgetItem* WindowDriver::addResultEntity(QAbstractButton* mode, const QString& x,
                                               const QString& y, const QString& z,
                                               const char* prefix)
{
    QTreeWidget* tree = ui().treeWidget_Post;
    press(mode);
    if (!typeResultCoordinates(x, y, z))
        return nullptr;
    QStringList before;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        before << (*it)->text(0);
    press(ui().pushButton_resCoorAdd);
    settle(50);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (!before.contains((*it)->text(0)) && (*it)->text(0).startsWith(QLatin1String(prefix)))
            return *it;
    ADD_FAILURE() << "no " << prefix << " was added: " << takeBoxes().join(" | ").toStdString();
    return nullptr;
}

QString WindowDriver::addPlane(const QString& x, const QString& y, const QString& z)
{
    QTreeWidgetItem* item = addResultEntity(ui().pushButton_resPlane, x, y, z, "Pln");
    // The label is the text up to the first space; whatever the entry says after "Pln1" is
    // dropped. The other Result steps take this short form as their argument.
    return item ? item->text(0).section(QLatin1Char(' '), 0, 0) : QString();
}

bool WindowDriver::contourOnPlane(const QString& plane, const QString& variable)
{
    QTreeWidget* tree = ui().treeWidget_Post;
    // The space after the label keeps "Pln1" from also finding "Pln10".
    click(tree, findItem(tree, plane + QLatin1Char(' ')));
    auto* panel = window_->findChild<QDialog*>(QStringLiteral("PostDialog"));
    if (!panel || !panel->isVisible()) {
        ADD_FAILURE() << "the plane's panel did not open";
        return false;
    }
    settle(20);
    if (!choose(panel, "comboBox_post", variable))
        return false;
    settle(20);
    // The contour button is a toggle: a click on one already checked would switch the contour off,
    // so it is pressed only when unchecked.
    if (auto* contour = panel->findChild<QAbstractButton*>(QStringLiteral("pushButton_contour_post"));
        contour && contour->isEnabled() && !contour->isChecked())
        press(contour);
    if (!press(panel, "pushButton_resSave"))
        return false;
    settle(300);
    return true;
}

bool WindowDriver::contourBarRange(const QString& plane, const QString& field, double& minimum,
                                   double& maximum)
{
    EndToEndProbe probe{window()};
    QWidget* view = nullptr;
    QPoint centre;
    // The view's key uses the number of the plane, not its label: mid(3) cuts "Pln", so "Pln1"
    // gives a key that starts with "contour|1|".
    const QString key = QStringLiteral("contour|%1|%2").arg(plane.mid(3), field);
    if (!probe.colourBarCentre(key, view, centre)) {
        ADD_FAILURE() << "no colour bar of " << key.toStdString() << " is shown";
        return false;
    }
    bool read = false;
    answerModal([&](QWidget* dialog) {
        auto* low = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_min"));
        auto* high = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_max"));
        bool okLow = false, okHigh = false;
        if (low && high) {
            minimum = low->text().toDouble(&okLow);
            maximum = high->text().toDouble(&okHigh);
        }
        read = okLow && okHigh;
        // Escape leaves the settings without applying anything, so reading the range does not
        // change the bar, and it ends the modal loop that the click below is waiting in.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    settle(20);
    if (!read)
        ADD_FAILURE() << "the colour bar's settings did not show a range";
    return read;
}

// A line takes two rounds of typing and adding: the first sets the start, the second the end and
// with it the line. The tree's texts are noted between the two, so an entry that came with the
// start is not taken for the line.
QString WindowDriver::addLine(Point start, Point end)
{
    QTreeWidget* tree = ui().treeWidget_Post;
    press(ui().pushButton_resLine);
    if (!typeResultCoordinates(pointText(start.x), pointText(start.y), pointText(start.z)))
        return QString();
    press(ui().pushButton_resCoorAdd);
    settle(20);
    QStringList before;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        before << (*it)->text(0);
    if (!typeResultCoordinates(pointText(end.x), pointText(end.y), pointText(end.z)))
        return QString();
    press(ui().pushButton_resCoorAdd);
    settle(50);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (!before.contains((*it)->text(0)) && (*it)->text(0).startsWith(QLatin1String("Ln")))
            return (*it)->text(0).section(QLatin1Char(' '), 0, 0);
    ADD_FAILURE() << "no line was added: " << takeBoxes().join(" | ").toStdString() << "; "
                  << ui().statusBar->currentMessage().toStdString();
    return QString();
}

QString WindowDriver::panelValue(const QString& entity, const QString& variable, QString* area)
{
    QTreeWidget* tree = ui().treeWidget_Post;
    QTreeWidgetItem* item = nullptr;
    // The entry must equal the name or go on with a space, so "Ln1" does not pick "Ln10" and a
    // patch is found by its bare name. The loop stops at the first match.
    for (QTreeWidgetItemIterator it(tree); *it && !item; ++it)
        if ((*it)->text(0) == entity || (*it)->text(0).startsWith(entity + QLatin1Char(' ')))
            item = *it;
    if (!item) {
        ADD_FAILURE() << "no tree item " << entity.toStdString();
        return QString();
    }
    click(tree, item);
    auto* panel = window_->findChild<QDialog*>(QStringLiteral("PostDialog"));
    if (!panel || !panel->isVisible() || !choose(panel, "comboBox_post", variable)) {
        ADD_FAILURE() << "the panel of " << entity.toStdString() << " did not take "
                      << variable.toStdString();
        return QString();
    }
    settle(100);
    auto* value = panel->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"));
    if (area)
        if (auto* shown = panel->findChild<QLineEdit*>(QStringLiteral("lineEdit_area")))
            *area = shown->text();
    // The field is read as the panel stands: no statistic is chosen here, so the value is for the
    // one already checked. surfaceValue() is the step that picks one.
    return value ? value->text() : QString();
}

// Without a variable the panel is not opened and the label is returned at once. With one, an empty
// result means that the panel did not take it; the point itself has been made by then.
QString WindowDriver::addProbePoint(Point p, const QString& variable)
{
    QTreeWidget* tree = ui().treeWidget_Post;
    QTreeWidgetItem* item = addResultEntity(ui().pushButton_resPoint, pointText(p.x),
                                            pointText(p.y), pointText(p.z), "Pnt");
    if (!item)
        return QString();
    const QString label = item->text(0).section(QLatin1Char(' '), 0, 0);
    if (variable.isEmpty())
        return label;
    click(tree, item);
    auto* panel = window_->findChild<QDialog*>(QStringLiteral("PostDialog"));
    if (!panel || !panel->isVisible() || !choose(panel, "comboBox_post", variable)) {
        ADD_FAILURE() << "the point's panel did not take " << variable.toStdString();
        return QString();
    }
    settle(100);
    if (!press(panel, "pushButton_resSave"))
        return QString();
    settle(50);
    return label;
}

namespace {

// The panel of the Result tree's item, opened by a click on it; null (with a failure) when it
// did not open.
QDialog* openSurfacePanel(WindowDriver& d, const QString& item)
{
    QTreeWidget* tree = d.ui().treeWidget_Post;
    QTreeWidgetItem* entity = WindowDriver::findItem(tree, item);
    if (!entity) {
        ADD_FAILURE() << "the Result tree has no " << item.toStdString();
        return nullptr;
    }
    WindowDriver::click(tree, entity);
    auto* panel = d.window().findChild<QDialog*>(QStringLiteral("PostDialog"));
    if (!panel || !panel->isVisible()) {
        ADD_FAILURE() << "the panel of " << item.toStdString() << " did not open";
        return nullptr;
    }
    return panel;
}

}  // namespace

double WindowDriver::surfaceValue(const QString& item, const QString& field,
                                  const QString& statistic)
{
    QDialog* panel = openSurfacePanel(*this, item);
    if (!panel)
        return std::nan("");
    auto* variable = panel->findChild<QComboBox*>(QStringLiteral("comboBox_post"));
    auto* value = panel->findChild<QLineEdit*>(QStringLiteral("lineEdit_value"));
    // Looks the field up by the data behind the entry and not by the text shown, so callers pass
    // the data name, such as "pAbs".
    const int row = variable->findData(field);
    if (row < 0) {
        ADD_FAILURE() << item.toStdString() << " offers no " << field.toStdString();
        return std::nan("");
    }
    value->clear();  // a value left from the entity before must not pass for this one's
    variable->setCurrentIndex(row);
    // The statistic is part of the button's name, "avg" giving radioButton_avg. It is clicked
    // after the variable is set, so that the value read below is for both choices together.
    panel->findChild<QRadioButton*>(QStringLiteral("radioButton_") + statistic)->click();
    settle(50);
    bool ok = false;
    // Only the part before the first space is read: "101325 Pa" gives 101325. A field still empty
    // from the clear() above is not a number, so it ends in a failure and NaN instead of an old
    // value.
    const double number = value->text().section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    if (!ok)
        ADD_FAILURE() << item.toStdString() << " " << field.toStdString() << " reads \""
                      << value->text().toStdString() << "\"";
    return ok ? number : std::nan("");
}

QString WindowDriver::surfaceReport(const QString& item, const QString& report)
{
    // The text is returned as shown, with its unit, for the caller to compare or parse. It is
    // empty when the panel did not open or does not offer the report.
    QDialog* panel = openSurfacePanel(*this, item);
    if (!panel || !choose(panel, "comboBox_report", report))
        return {};
    settle();
    return panel->findChild<QLineEdit*>(QStringLiteral("lineEdit_repvalue"))->text();
}

QStringList WindowDriver::resultTimes() const
{
    QStringList times;
    for (int i = 0; i < EndToEndProbe{*window_}.ui().comboBox_time->count(); ++i)
        times << EndToEndProbe{*window_}.ui().comboBox_time->itemText(i);
    return times;
}

QString WindowDriver::makeReport()
{
    const QString pdf = projectFolder() + QStringLiteral("/Result/report.pdf");
    // A report from an earlier call is removed first; otherwise the check below would find the old
    // file and pass without a new one being written.
    QFile::remove(pdf);
    press(ui().pushButton_resReport);
    settle(100);
    if (!QFileInfo(pdf).isFile()) {
        ADD_FAILURE() << "Report wrote no " << pdf.toStdString() << ": "
                      << takeBoxes().join(" | ").toStdString();
        return QString();
    }
    return pdf;
}

QString WindowDriver::makeAnimation(const QString& start, const QString& end, int repeat)
{
    press(ui().pushButton_animation);
    auto* dialog = window_->findChild<QDialog*>(QStringLiteral("AnimDialog"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the animation dialog did not open";
        return QString();
    }
    // The full-range box is unticked first, so that the start and end times chosen below are the
    // ones that count.
    if (auto* full = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox_full")); full &&
        full->isChecked())
        press(full);
    if (!choose(dialog, "comboBox_start", start) || !choose(dialog, "comboBox_end", end) ||
        !type(dialog, "lineEdit_repeat", QString::number(repeat)))
        return QString();
    takeBoxes();
    press(dialog, "pushButton_create");
    settle(50);
    const QStringList boxes = takeBoxes();
    // takeBoxes() gives "title: text", so the first "Animation: " is the title of the box and the
    // rest its message; the path follows on the next line.
    const QString saved = QStringLiteral("Animation: Animation saved to:\n");
    // Exactly one box is expected, the one that names the saved file. None, a second one or
    // another text all count as failure, and the message lists what was shown.
    if (boxes.size() != 1 || !boxes[0].startsWith(saved)) {
        ADD_FAILURE() << "no animation was saved: " << boxes.join(" | ").toStdString();
        return QString();
    }
    press(dialog, "pushButton_close");
    // What is left after the known beginning is the path. It comes from the box the user sees;
    // whether the file exists is for the caller to check.
    return boxes[0].mid(saved.size());
}

}  // namespace vrix::e2e
