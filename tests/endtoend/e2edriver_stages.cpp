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
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

namespace vrix::e2e {

using namespace detail;

// --- Setup ---

bool WindowDriver::setPhysics(bool laminar, bool heat, const QString& radiation)
{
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
        if (on && on->isEnabled())
            on->setChecked(true);
        if (!radiation.isEmpty() && !chooseEnabled(dialog, "comboBox_setRadiation", radiation))
            answered = false;
        press(dialog, "pushButton");
    });
    press(ui().pushButton_physics);
    settle(20);
    return answered;
}

bool WindowDriver::setTwoPhasePhysics()
{
    bool answered = false;
    answerModal([&](QWidget* dialog) {
        if (dialog->objectName() != QLatin1String("Physics")) {
            ADD_FAILURE() << "the dialog open is " << dialog->objectName().toStdString();
            if (auto* other = qobject_cast<QDialog*>(dialog))
                other->reject();
            return;
        }
        choose(dialog, "comboBox_setMode", QStringLiteral("Laminar"));
        // The Multiphase page, as a click on its entry in the list shows it.
        if (auto* pages = dialog->findChild<QListWidget*>(QStringLiteral("listWidget_physics"))) {
            const QList<QListWidgetItem*> entry = pages->findItems(QStringLiteral("Multiphase"),
                                                                  Qt::MatchExactly);
            if (!entry.isEmpty())
                QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                                  pages->visualItemRect(entry.first()).center());
        }
        answered = choose(dialog, "comboBox_phaseModel", QStringLiteral("Volume of Fluid (VOF)"));
        press(dialog, "pushButton");
    });
    press(ui().pushButton_physics);
    settle(20);
    if (answered && !ui().pushButton_phase->isEnabled()) {
        ADD_FAILURE() << "two-phase flow is not on after the Physics dialog: "
                      << ui().label_flowSummary->text().toStdString();
        return false;
    }
    return answered;
}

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
        if (box->isChecked() != buoyancy)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        if (box->isChecked() != buoyancy)
            return fail("the buoyancy box did not change");
        if (buoyancy && !(type(dialog, "lineEdit_gx", number(gravity.x)) &&
                          type(dialog, "lineEdit_gy", number(gravity.y)) &&
                          type(dialog, "lineEdit_gz", number(gravity.z))))
            return fail("the gravity fields did not take the vector");
        press(dialog, "pushButton");
        applied = !dialog->isVisible();
        if (!applied)
            fail("the dialog stayed open after Apply");
    });
    takeBoxes();
    ui().actionEnvironment->trigger();
    settle(20);
    if (const QStringList boxes = takeBoxes(); !boxes.isEmpty()) {
        ADD_FAILURE() << "Operating Conditions said: " << boxes.join(" | ").toStdString();
        return false;
    }
    return applied;
}

bool WindowDriver::fillBelowLevel(const QString& fill, int axis, double level)
{
    if (axis < 0 || axis > 2 || !press(window_.get(), "pushButton_phase"))
        return false;
    settle(20);
    auto* dialog = window_->findChild<QDialog*>(QStringLiteral("vofInit"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the phase distribution dialog did not open: "
                      << takeBoxes().join(" | ").toStdString();
        return false;
    }
    static const char* const axes[3] = {"radioButton", "radioButton_2", "radioButton_3"};
    // The fill list names the phase below the level; the background list takes the other.
    if (!choose(dialog, "comboBox_distribution", QStringLiteral("Below a level")) ||
        !choose(dialog, "comboBox_phase2", fill) ||
        !check(dialog->findChild<QRadioButton*>(QLatin1String(axes[axis]))) ||
        !type(dialog, "lineEdit", number(level)))
        return false;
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

bool WindowDriver::applyMaterial(const QString& domain, bool solid, const QString& material,
                                 double heatSource)
{
    return materialOfTreeItem(domain, solid ? "radioButton_solid" : "radioButton_fluid", material,
                              heatSource);
}

bool WindowDriver::choosePhaseMaterial(int phase, const QString& material)
{
    return materialOfTreeItem(QStringLiteral("Phase %1:").arg(phase), nullptr, material,
                              std::numeric_limits<double>::quiet_NaN());
}

bool WindowDriver::materialOfTreeItem(const QString& item, const char* role,
                                      const QString& material, double heatSource)
{
    QTreeWidget* tree = ui().treeWidget_domain;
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
    if ((role && !check(dialog->findChild<QRadioButton*>(QLatin1String(role)))) ||
        !choose(dialog, "comboBox_material", material) ||
        (!std::isnan(heatSource) && !type(dialog, "lineEdit_heatSource", number(heatSource))))
        return false;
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

bool WindowDriver::setSteadyRun(int iterations, int cores)
{
    press(ui().radioButton_setSteady);
    return type(ui().lineEdit_maxIterations, QString::number(iterations)) &&
           type(ui().lineEdit_numCore, QString::number(cores));
}

bool WindowDriver::setTransientRun(double timeStep, double endTime, int interval, int cores)
{
    press(ui().radioButton_setTransient);
    return type(ui().lineEdit_timestep, number(timeStep)) &&
           type(ui().lineEdit_totaltime, number(endTime)) &&
           type(ui().lineEdit_interval, QString::number(interval)) &&
           type(ui().lineEdit_numCore, QString::number(cores));
}

bool WindowDriver::setAdaptiveTimeStep(bool on)
{
    QCheckBox* box = ui().checkBox_adaptive;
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

bool WindowDriver::applyInlet(const QString& patch, double velocityX)
{
    QDialog* dialog = openBoundaryDialog(*this, QStringLiteral("Inlet"), "Inlet");
    return dialog && choose(dialog, "comboBox_Inlet", patch) &&
           choose(dialog, "comboBox_inletType", QStringLiteral("Velocity")) &&
           type(dialog, "lineEdit_type1", number(velocityX)) &&
           type(dialog, "lineEdit_type2", QStringLiteral("0")) &&
           type(dialog, "lineEdit_type3", QStringLiteral("0")) &&
           press(dialog, "pushButton_apply");
}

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
    if (!dialog || !check(dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_2"))))
        return false;
    static const char* const axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i)
        if (!type(dialog, qPrintable(QStringLiteral("lineEdit_vis") + axes[i]), viscous.value(i)) ||
            !type(dialog, qPrintable(QStringLiteral("lineEdit_ksi") + axes[i]), inertial.value(i)))
            return false;
    return applyZone(*this, dialog, boxes);
}

QStringList WindowDriver::boundaryPatches() const
{
    QStringList names;
    QTreeWidget* tree = EndToEndProbe{*window_}.ui().treeWidget_Boundary;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            names << tree->topLevelItem(i)->child(j)->text(0);
    return names;
}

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
    if (currentStage() != Solution) {
        ADD_FAILURE() << "To Solution did not go on: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

// --- Solution ---

bool WindowDriver::addMonitorPoint(Point p, const QString& variable)
{
    QTreeWidget* tree = ui().treeWidget_solution;
    int before = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++before;
    if (!type(ui().lineEdit_x_sol, number(p.x)) || !type(ui().lineEdit_y_sol, number(p.y)) ||
        !type(ui().lineEdit_z_sol, number(p.z)))
        return false;
    press(ui().pushButton_mon_point);
    QTreeWidgetItem* added = nullptr;
    int n = 0;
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
    if (run->text() != QLatin1String("Pause")) {
        ADD_FAILURE() << "Run did not start: " << takeBoxes().join(" | ").toStdString();
        return false;
    }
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
    const QStringList logs = solution.entryList({QStringLiteral("log.*Foam")}, QDir::Files);
    return logs.isEmpty() ? QString() : solution.filePath(logs.first());
}

bool WindowDriver::toResult()
{
    takeBoxes();
    press(ui().pushButton_solNext);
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
    return item ? item->text(0).section(QLatin1Char(' '), 0, 0) : QString();
}

bool WindowDriver::contourOnPlane(const QString& plane, const QString& variable)
{
    QTreeWidget* tree = ui().treeWidget_Post;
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
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    settle(20);
    if (!read)
        ADD_FAILURE() << "the colour bar's settings did not show a range";
    return read;
}

QString WindowDriver::addProbePoint(Point p, const QString& variable)
{
    QTreeWidget* tree = ui().treeWidget_Post;
    QTreeWidgetItem* item = addResultEntity(ui().pushButton_resPoint, number(p.x), number(p.y),
                                            number(p.z), "Pnt");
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
    const QString saved = QStringLiteral("Animation: Animation saved to:\n");
    if (boxes.size() != 1 || !boxes[0].startsWith(saved)) {
        ADD_FAILURE() << "no animation was saved: " << boxes.join(" | ").toStdString();
        return QString();
    }
    press(dialog, "pushButton_close");
    return boxes[0].mid(saved.size());
}

}  // namespace vrix::e2e
