/*
 * Drives the real main window as a user would, with clicks, typed text and signals of the 3D view,
 * so that tests can take a project from geometry through meshing to saving. A step usually notes
 * what exists, acts, lets the event loop run and then compares the store, the widgets or the
 * message boxes with what was expected. A miss is mostly reported with ADD_FAILURE and returned as
 * false or an empty string. File and name prompts read queued answers, so an answer is queued
 * before the action that asks for it. Lengths are passed in metres and turned into the window's
 * unit when typed.
 */
#include "e2edriver.h"
#include "e2edriver_internal.h"

#include "app/mainwindow.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "geometry/window/geowindow.h"
#include "platform/backgroundwrites.h"
#include "platform/openfoam.h"
#include "project/projectfiles.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QRadioButton>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>

#include <vtkCoordinate.h>
#include <vtkScalarBarActor.h>

#include <algorithm>
#include <cmath>

// Finds the pixel of the result view where the middle of a colour bar lies, so that a test can
// click it. It returns false, leaving both outputs untouched, when no bar has the key, the bar is
// hidden or the view has no render widget.
bool EndToEndProbe::colourBarCentre(const QString& key, QWidget*& widget, QPoint& centre)
{
    postWindow& view = resultView();
    vtkScalarBarActor* bar = view.contourBars.value(key);
    if (!bar || !bar->GetVisibility() || !view.renderWidget)
        return false;
    widget = view.renderWidget;
    const double* at = bar->GetPositionCoordinate()->GetValue();
    // Position and size are fractions of the view, measured from its lower left corner, while Qt
    // counts y from the top, hence the 1 - fy. A bar at (0.75, 0.125) of size 0.25 by 0.25 has its
    // centre at (0.875, 0.25), which is pixel (700, 450) in a widget of 800 by 600.
    const double fx = at[0] + bar->GetWidth() / 2, fy = at[1] + bar->GetHeight() / 2;
    centre = QPoint(int(fx * widget->width()), int((1.0 - fy) * widget->height()));
    return true;
}

namespace vrix::e2e {

namespace detail {

// The text as a user types it: the old text selected and typed over.
bool type(QLineEdit* field, const QString& text)
{
    if (!field) {
        ADD_FAILURE() << "no such field";
        return false;
    }
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    // Typing an empty string sends no keys and would leave the selected old text in place, so
    // clearing a field takes a Delete.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
    // Reading the text back catches a validator that swallowed a key or a handler that rewrote the
    // text. Without it a later step would fail far from the cause.
    if (field->text() != text) {
        ADD_FAILURE() << field->objectName().toStdString() << " reads \""
                      << field->text().toStdString() << "\" after typing \"" << text.toStdString()
                      << "\"";
        return false;
    }
    return true;
}

bool type(QWidget* parent, const char* name, const QString& text)
{
    auto* field = parent->findChild<QLineEdit*>(QLatin1String(name));
    if (!field) {
        ADD_FAILURE() << "no field " << name;
        return false;
    }
    return type(field, text);
}

// Picks an entry by its exact text and lists the entries on offer when there is none. The index is
// set directly rather than clicked, so this also selects a disabled entry or works on a disabled
// box; chooseEnabled is for tests where that matters.
bool choose(QWidget* parent, const char* name, const QString& text)
{
    auto* box = parent->findChild<QComboBox*>(QLatin1String(name));
    if (!box) {
        ADD_FAILURE() << "no combo box " << name;
        return false;
    }
    const int index = box->findText(text);
    if (index < 0) {
        QStringList offered;
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i);
        ADD_FAILURE() << name << " offers no \"" << text.toStdString() << "\" but "
                      << offered.join(" | ").toStdString();
        return false;
    }
    box->setCurrentIndex(index);
    return true;
}

// Adds to choose the two checks a user's mouse would meet: the box is enabled and the entry is
// too. A refused entry is reported with its tooltip.
bool chooseEnabled(QWidget* parent, const char* name, const QString& text)
{
    auto* box = parent->findChild<QComboBox*>(QLatin1String(name));
    if (!box || !box->isEnabled()) {
        ADD_FAILURE() << "no enabled combo box " << name;
        return false;
    }
    const int index = box->findText(text);
    // An index below 0 is let through on purpose: choose then reports the missing text together
    // with the entries on offer.
    if (index >= 0 && !(box->model()->flags(box->model()->index(index, 0)) & Qt::ItemIsEnabled)) {
        ADD_FAILURE() << name << " offers \"" << text.toStdString() << "\" disabled: "
                      << box->itemData(index, Qt::ToolTipRole).toString().toStdString();
        return false;
    }
    return choose(parent, name, text);
}

// Clicks a button found by its object name. A disabled button ignores the mouse without a word, so
// that case is reported here instead of showing up later as a missing effect.
bool press(QWidget* parent, const char* name)
{
    auto* button = parent->findChild<QAbstractButton*>(QLatin1String(name));
    if (!button || !button->isEnabled()) {
        ADD_FAILURE() << "no enabled button " << name;
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool check(QRadioButton* button)
{
    if (!button || !button->isEnabled()) {
        ADD_FAILURE() << "no enabled radio button "
                      << (button ? button->objectName().toStdString() : std::string());
        return false;
    }
    // A radio button reacts to clicks on its mark and text, not on the rest of its width.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    if (!button->isChecked()) {
        ADD_FAILURE() << button->objectName().toStdString() << " is not checked after a click";
        return false;
    }
    return true;
}

// Clicks without checking that the button is enabled or that anything happened. Callers have to
// look for the effect themselves, as advance does with the stage and generateMesh with the
// button's text.
void press(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Writes a value without an exponent and without trailing zeros: 0.02 becomes "0.0200000000" and
// then "0.02". The test for a point keeps whole numbers intact: 100 is cut to "100." and then
// "100", and stops there instead of losing its own zeros.
QString number(double value)
{
    QString text = QString::number(value, 'f', 10);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text;
}

// Turns an SI value into the text for a field whose unit is siPerUnit SI units long: 0.02 m in
// millimetres gives "20", 0.1 m in feet "0.32808399". The digits kept matter to addPoint, which
// looks for the typed point within 1e-9 m. Nine decimals of a foot are off by at most about
// 1.5e-10 m per coordinate, so three of them stay inside that limit.
QString typedIn(double si, double siPerUnit)
{
    if (siPerUnit == 1.0)
        return number(si);
    QString text = QString::number(si / siPerUnit, 'f', 9);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text;
}

}  // namespace detail

using namespace detail;

// True when the installation has both the mesher and the solver, so a test that runs them can tell
// beforehand whether it is able to.
bool openFoamPresent()
{
    const platform::OpenFoamInstall install = platform::openFoamInstall();
    return install.isValid() && install.hasExecutable(QStringLiteral("snappyHexMesh")) &&
           install.hasExecutable(QStringLiteral("simpleFoam"));
}

// Brings the window to a known start: shown, with a project folder, in SI and metres, and with the
// boxes of the start-up already taken. Waiting for the folder matters because it is still empty
// when the window's constructor returns.
WindowDriver::WindowDriver(int width, int height)
    : prompt_(std::make_unique<vrix::test::ScopedPrompt>()),
      window_(std::make_unique<MainWindow>())
{
    window_->resize(width, height);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The first turn of the event loop makes the project.
    EXPECT_TRUE(waitFor([this] { return !projectFolder().isEmpty(); }, 5000));
    settle();
    // SI (the window starts in the system an earlier window of the run chose) and metres in
    // every length field.
    if (ui().actionImperial->isChecked())
        ui().actionSI->trigger();
    // Comes after the switch to SI, because the text of this button depends on the unit system.
    // The button toggles, so it is pressed only when it reads "mm".
    if (ui().pushButton_mm->text() == QLatin1String("mm"))
        press(ui().pushButton_mm);
    takeBoxes();
}

// Waits for pending writes before the window goes, and destroys the window while the scripted
// prompt still exists, since members outlive the destructor's body. The last call carries out
// deleteLater requests at once; otherwise those objects would linger until an event loop ran
// again, possibly into the next test.
WindowDriver::~WindowDriver()
{
    platform::waitForBackgroundWrites();
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MainWindow& WindowDriver::window()
{
    return *window_;
}

Ui::MainWindow& WindowDriver::ui()
{
    return EndToEndProbe{*window_}.ui();
}

QString WindowDriver::projectFolder() const
{
    return window_->projectFolder();
}

QString WindowDriver::projectFile() const
{
    return projectFilePath(projectFolder());
}

// Returns the message boxes shown since the previous call, each as "title: text", and moves
// boxesSeen_ past them. A step that judges itself by its boxes calls this first to drop older ones
// and again after acting; without the first call it would be blamed for an earlier message.
QStringList WindowDriver::takeBoxes()
{
    QStringList texts;
    const auto& shown = (**prompt_).messages;
    for (qsizetype i = boxesSeen_; i < shown.size(); ++i)
        texts << shown[i].title + ": " + shown[i].text;
    boxesSeen_ = int(shown.size());
    return texts;
}

// --- The window ---

bool WindowDriver::chooseUnits(bool imperial, bool smallLengths)
{
    (imperial ? ui().actionImperial : ui().actionSI)->trigger();
    settle(20);
    const QString big = imperial ? QStringLiteral("ft") : QStringLiteral("m");
    const QString small = imperial ? QStringLiteral("in") : QStringLiteral("mm");
    // The button switches between the two length units of the current system, so it is pressed
    // only if it shows the wrong one. Reading it makes sense only after the system has changed:
    // imperial with small lengths must end at "in", SI with large ones at "m".
    if (ui().pushButton_mm->text() != (smallLengths ? small : big))
        press(ui().pushButton_mm);
    if (ui().pushButton_mm->text() != (smallLengths ? small : big) ||
        ui().actionImperial->isChecked() != imperial) {
        ADD_FAILURE() << "the window shows " << ui().pushButton_mm->text().toStdString();
        return false;
    }
    return true;
}

// Metres per unit of the length fields, read from the unit button at each call, so it follows a
// switch of units in the middle of a test. A text that is none of mm, in or ft counts as metres.
double WindowDriver::lengthUnit()
{
    const QString unit = ui().pushButton_mm->text();
    return unit == QLatin1String("mm")   ? 0.001
           : unit == QLatin1String("in") ? 0.0254
           : unit == QLatin1String("ft") ? 0.3048
                                         : 1.0;
}

// Looks at the unit system alone and ignores the switch to small lengths: with the button at "in"
// this still gives 0.3048 where lengthUnit gives 0.0254. The same difference separates pointText
// from lengthText.
double WindowDriver::footOrMetre()
{
    return ui().actionImperial->isChecked() ? 0.3048 : 1.0;
}

QString WindowDriver::lengthText(double metres)
{
    return typedIn(metres, lengthUnit());
}

QString WindowDriver::pointText(double metres)
{
    return typedIn(metres, footOrMetre());
}

int WindowDriver::currentStage() const
{
    return EndToEndProbe{*window_}.ui().tabWidget->currentIndex();
}

QList<bool> WindowDriver::unlockedStages() const
{
    QList<bool> unlocked;
    for (int i = 0; i < 5; ++i)
        unlocked << EndToEndProbe{*window_}.ui().tabWidget->isTabEnabled(i);
    return unlocked;
}

// Clicks the stage's tab, the Stage value serving as tab index. A locked tab does not react, so
// the result is false; no failure is added, which lets a test assert that a stage is still locked.
bool WindowDriver::showStage(Stage stage)
{
    QTabBar* tabs = ui().tabWidget->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(stage).center());
    settle(50);
    return currentStage() == stage;
}

QImage WindowDriver::grab()
{
    settle(200);
    return window_->grab().toImage();
}

bool WindowDriver::saveShot(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return false;
    QDir().mkpath(folder);
    return grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void WindowDriver::settle(int ms)
{
    QTest::qWait(ms);
}

bool WindowDriver::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

void WindowDriver::click(QTreeWidget* tree, QTreeWidgetItem* item)
{
    if (!tree || !item) {
        ADD_FAILURE() << "no tree item to click";
        return;
    }
    // The item's rectangle is in viewport coordinates and is of use only once the item is scrolled
    // into view. For the same reason the click goes to the viewport and not to the tree itself.
    tree->scrollToItem(item);
    const QRect rect = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    settle(10);
}

// Matches the start of the text in the first column and returns the first hit in tree order, so
// "Body1" also matches an item called "Body10" if that one comes earlier. Null when nothing
// matches.
QTreeWidgetItem* WindowDriver::findItem(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(text))
            return *it;
    return nullptr;
}

// Must be called before the action that opens the dialog: a dialog run with exec blocks its
// caller, and only the timer, firing inside the dialog's own event loop, can still reach it. The
// timer looks every 20 ms and gives up with a failure after 300 tries, about 6 seconds.
void WindowDriver::answerModal(const std::function<void(QWidget*)>& answer)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // The timer is stopped before the answer runs, because the answer may itself spin the
            // event loop, and a further tick would then answer the same dialog twice.
            timer->stop();
            timer->deleteLater();
            answer(modal);
            return;
        }
        if (++*tries > 300) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog came";
        }
    });
    timer->start(20);
}

// --- Geometry ---

bool WindowDriver::chooseSimulationType(const QString& text)
{
    return choose(window_.get(), "comboBox_simulationType", text);
}

QStringList WindowDriver::bodyNames() const
{
    EndToEndProbe probe{*window_};
    return probe.store().solidBodyNames();
}

// Names the body a tool has just made by comparing the present names with those in `before`, which
// the caller must have read before using the tool. When nothing is new, the failure carries the
// boxes and the status bar text, where the window gives its reason.
QString WindowDriver::bodyAfter(const QStringList& before, const char* what)
{
    settle(20);
    for (const QString& name : bodyNames())
        if (!before.contains(name))
            return name;
    ADD_FAILURE() << what << " made no body; boxes: " << takeBoxes().join(" | ").toStdString()
                  << "; status: " << ui().statusBar->currentMessage().toStdString();
    return QString();
}

// Returns the name of the point at p, creating it through the coordinate fields only if the store
// has none there. Shapes that share a corner therefore share the point. Both the search before and
// the one after creating it add up the three coordinate differences and accept a sum below 1e-9 m.
QString WindowDriver::addPoint(Point p)
{
    EndToEndProbe probe{*window_};
    const auto findPoint = [&]() -> QString {
        const auto& points = probe.store().pointMap();
        for (auto it = points.cbegin(); it != points.cend(); ++it)
            if (std::abs(it->x - p.x) + std::abs(it->y - p.y) + std::abs(it->z - p.z) < 1e-9)
                return it.key();
        return QString();
    };
    if (const QString existing = findPoint(); !existing.isEmpty())
        return existing;
    press(ui().pushButton_geoPoint);
    if (!type(ui().lineEdit_x_geo, lengthText(p.x)) ||
        !type(ui().lineEdit_y_geo, lengthText(p.y)) || !type(ui().lineEdit_z_geo, lengthText(p.z)))
        return QString();
    press(ui().pushButton_geoCoordAdd);
    const QString name = findPoint();
    if (name.isEmpty())
        ADD_FAILURE() << "Create made no point at (" << p.x << ", " << p.y << ", " << p.z
                      << "): " << ui().statusBar->currentMessage().toStdString();
    return name;
}

QString WindowDriver::addBox(Point low, Point high)
{
    // The points come before the tool button, because creating a point presses the Point button
    // and would take the Box tool away again. The picks are then sent as the view's own signal,
    // which avoids having to hit a point on the screen.
    const QString a = addPoint(low), b = addPoint(high);
    if (a.isEmpty() || b.isEmpty())
        return QString();
    const QStringList before = bodyNames();
    press(ui().pushButton_geoBox);
    EndToEndProbe probe{*window_};
    for (const QString& name : {a, b})
        emit probe.geometryView().pointSelected(name);
    return bodyAfter(before, "Box");
}

// The Cylinder tool gets its points in a fixed order: centre of the base, a point on its rim, then
// the end of the axis. As in addBox, all of them exist before the tool is chosen.
QString WindowDriver::addCylinder(Point baseCentre, Point rimPoint, Point axisPoint)
{
    const QString c = addPoint(baseCentre), r = addPoint(rimPoint), h = addPoint(axisPoint);
    if (c.isEmpty() || r.isEmpty() || h.isEmpty())
        return QString();
    const QStringList before = bodyNames();
    press(ui().pushButton_geoCylinder);
    EndToEndProbe probe{*window_};
    for (const QString& name : {c, r, h})
        emit probe.geometryView().pointSelected(name);
    return bodyAfter(before, "Cylinder");
}

// Builds a duct of 100 by 20 by 20 mm with a cylinder of 4 mm radius cut out across it, and
// returns the name of the cut body. Inlet and outlet are named on the plain box, where the centres
// of the end faces are simply (0, 0.01, 0.01) and (0.1, 0.01, 0.01).
QString WindowDriver::drawReadmeDuct()
{
    constexpr double length = 0.1, side = 0.02, radius = 0.004, cylinderX = 0.03;
    const QString channel = addBox({0, 0, 0}, {length, side, side});
    if (channel.isEmpty() || !nameFace(channel, {0, side / 2, side / 2}, QStringLiteral("inlet")) ||
        !nameFace(channel, {length, side / 2, side / 2}, QStringLiteral("outlet")))
        return QString();
    // The cylinder reaches 5 mm past the duct on both sides, so the cut goes cleanly through.
    const QString cylinder = addCylinder({cylinderX, side / 2, -0.005},
                                         {cylinderX + radius, side / 2, -0.005},
                                         {cylinderX, side / 2, side + 0.005});
    return cylinder.isEmpty() ? QString() : subtract(channel, cylinder);
}

QString WindowDriver::subtract(const QString& body, const QString& tool)
{
    const QStringList before = bodyNames();
    press(ui().pushButton_geoExtract);
    EndToEndProbe probe{*window_};
    // The order of the clicks decides the roles: first the body that is kept, then the tool that
    // is cut away. Each tree item is looked up just before its click and not held across the
    // previous one, which may have changed the tree.
    for (const QString& name : {body, tool}) {
        QTreeWidgetItem* item = probe.geometryTreeItem(name);
        if (!item) {
            ADD_FAILURE() << "no tree item " << name.toStdString();
            return QString();
        }
        click(ui().treeWidget_geo, item);
    }
    return bodyAfter(before, "Subtract");
}

QString WindowDriver::importStep(const QString& file)
{
    return importStepBodies(file).value(0);
}

// Imports a STEP file through the menu and returns the names that are new in the shape map, in
// order of their numbers. The file name is queued before the action is triggered, since the action
// asks for it at once.
QStringList WindowDriver::importStepBodies(const QString& file)
{
    EndToEndProbe probe{*window_};
    const QStringList before = probe.store().shapeMap().keys();
    prompt().fileAnswers.enqueue(file);
    ui().actionGeometry->trigger();
    settle(20);
    QStringList made;
    for (const QString& name : probe.store().shapeMap().keys())
        if (!before.contains(name))
            made.append(name);
    if (made.isEmpty())
        ADD_FAILURE() << "Import made no body: " << takeBoxes().join(" | ").toStdString();
    // Body names carry their number: Body2 was made before Body10.
    std::sort(made.begin(), made.end(), [](const QString& a, const QString& b) {
        // Shorter names first, then by text, gives the order of the numbers as long as the names
        // differ only there. Plain text order would put Body10 before Body2.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return made;
}

// Creates the box around the geometry through the Enclosure dialog, with the same clearance on all
// sides. A clearance of 0.05 m is typed as "50", in millimetres.
QString WindowDriver::encloseInBox(double clearance)
{
    const QStringList before = bodyNames();
    // The dialog rounds what it shows to a tenth of its unit: millimetres keep the clearance.
    const bool metres = ui().pushButton_mm->text() == QLatin1String("m");
    if (metres)
        press(ui().pushButton_mm);
    // Runs on every way out, the early failures included, so that a test which works in metres
    // finds its unit unchanged. It checks the text again because the button toggles and a blind
    // press could switch the wrong way.
    const auto restoreUnit = qScopeGuard([&] {
        if (metres && ui().pushButton_mm->text() == QLatin1String("mm"))
            press(ui().pushButton_mm);
    });
    press(ui().pushButton_enclosure);
    settle(20);
    QDialog* dialog = window_->findChild<QDialog*>(QStringLiteral("enclosure"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the Enclosure dialog did not open";
        return QString();
    }
    // Uniform clearances: one field sets all six.
    if (!type(dialog, "lineEdit_x_plus", number(clearance * 1000)) || !press(dialog, "pushButton"))
        return QString();
    settle(20);
    const QString made = bodyAfter(before, "Enclosure");
    // bodyAfter has already reported the missing body; the dialog's own status line is added
    // because it may hold the reason.
    if (made.isEmpty())
        if (auto* status = dialog->findChild<QLabel*>(QStringLiteral("label_status")))
            ADD_FAILURE() << "the Enclosure dialog says: " << status->text().toStdString();
    return made;
}

bool WindowDriver::erase(const QString& name)
{
    EndToEndProbe probe{*window_};
    QTreeWidgetItem* item = probe.geometryTreeItem(name);
    if (!item) {
        ADD_FAILURE() << "no tree item " << name.toStdString();
        return false;
    }
    press(ui().pushButton_geoErase);
    click(ui().treeWidget_geo, item);
    if (probe.store().hasName(name)) {
        ADD_FAILURE() << name.toStdString() << " is still there: "
                      << ui().statusBar->currentMessage().toStdString();
        return false;
    }
    return true;
}

// Finds the face of the body whose centre lies at faceCentre, within 1e-7 m summed over the
// coordinates, and names it through the request the view sends. The result is read back from the
// store under the key of body and face, so a name that was refused shows up here.
bool WindowDriver::nameFace(const QString& body, Point faceCentre, const QString& name)
{
    EndToEndProbe probe{*window_};
    const auto near = [&](double x, double y, double z) {
        return std::abs(x - faceCentre.x) + std::abs(y - faceCentre.y) +
                   std::abs(z - faceCentre.z) <
               1e-7;
    };
    int face = -1;
    const auto solid = probe.store().solidMap().constFind(body);
    const auto shape = probe.store().shapeMap().constFind(body);
    if (solid != probe.store().solidMap().cend()) {
        for (int i = 0; i < geometry::faceCount(*solid); ++i) {
            const geometry::Point3 c = geometry::faceCenter(*solid, i);
            if (near(c.x, c.y, c.z))
                face = i;
        }
    } else if (shape != probe.store().shapeMap().cend()) {
        // An imported body: its faces in the order the view picks them, each centred at its
        // centre of area.
        int i = 0;
        // The counter advances with the explorer, whether or not a face matches, because the index
        // itself is what goes to faceNameRequested and faceKey.
        for (TopExp_Explorer it(*shape, TopAbs_FACE); it.More(); it.Next(), ++i) {
            GProp_GProps area;
            BRepGProp::SurfaceProperties(it.Current(), area);
            const gp_Pnt c = area.CentreOfMass();
            if (near(c.X(), c.Y(), c.Z()))
                face = i;
        }
    } else {
        ADD_FAILURE() << "no body " << body.toStdString();
        return false;
    }
    if (face < 0) {
        ADD_FAILURE() << body.toStdString() << " has no face centred at (" << faceCentre.x
                      << ", " << faceCentre.y << ", " << faceCentre.z << ")";
        return false;
    }
    // The answer has to be waiting before the signal is sent: the slot asks for the name while the
    // emit is still running.
    prompt().inputAnswers.enqueue(name);
    emit probe.geometryView().faceNameRequested(body, face);
    settle(10);
    const QString key = probe.store().faceKey(body, face);
    if (probe.store().faceNameMap().value(key) != name) {
        ADD_FAILURE() << "the face was not named " << name.toStdString();
        return false;
    }
    return true;
}

// Makes a surface from four corners, picked in the order given. As in addBox, the points are
// created before the tool is chosen; if one of them fails, the tool is not used at all.
QString WindowDriver::addSurface(Point a, Point b, Point c, Point d)
{
    QStringList corners;
    for (const Point& p : {a, b, c, d})
        corners << addPoint(p);
    if (corners.contains(QString()))
        return QString();
    EndToEndProbe probe{*window_};
    const QStringList before = probe.store().surfaceMap().keys();
    press(ui().pushButton_geoSurface);
    for (const QString& name : corners)
        emit probe.geometryView().pointSelected(name);
    settle(20);
    for (const QString& name : probe.store().surfaceMap().keys())
        if (!before.contains(name))
            return name;
    ADD_FAILURE() << "Surface made no surface: " << takeBoxes().join(" | ").toStdString()
                  << "; status: " << ui().statusBar->currentMessage().toStdString();
    return QString();
}

// Names a surface either through its entry in the tree's context menu or through the view's
// request, so that a test can cover both ways. A surface is addressed as face 0 of itself. Success
// needs the name both in the store and as an item in the tree.
bool WindowDriver::nameInternalSurface(const QString& surface, const QString& name,
                                       bool fromTree)
{
    EndToEndProbe probe{*window_};
    QTreeWidget* tree = ui().treeWidget_geo;
    QTreeWidgetItem* item = probe.geometryTreeItem(surface);
    if (!item) {
        ADD_FAILURE() << "no tree item " << surface.toStdString();
        return false;
    }
    takeBoxes();
    prompt().inputAnswers.enqueue(name);
    if (fromTree) {
        // The context menu is a popup, not a modal dialog: its entry is chosen once it shows.
        auto chosen = std::make_shared<bool>(false);
        auto* timer = new QTimer;
        auto tries = std::make_shared<int>(0);
        // The timer runs before the menu is requested, because the emit returns only when its slot
        // does, and a menu run with exec holds it there. Giving up adds no failure here: `chosen`
        // then stays false and is reported below. The state is shared by pointer since the timer
        // can outlive this call.
        QObject::connect(timer, &QTimer::timeout, [timer, tries, chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu && menu->isVisible()) {
                timer->stop();
                timer->deleteLater();
                for (QAction* action : menu->actions())
                    if (action->text() == QLatin1String("Name internal surface...")) {
                        *chosen = true;
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                // A menu without the entry must be closed, or the code that opened it would go on
                // waiting for a choice.
                menu->close();
                return;
            }
            if (++*tries > 300) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(20);
        tree->scrollToItem(item);
        emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
        settle(20);
        if (!*chosen) {
            ADD_FAILURE() << "the tree menu of " << surface.toStdString()
                          << " offers no \"Name internal surface...\"";
            return false;
        }
    } else {
        emit probe.geometryView().faceNameRequested(surface, 0);
        settle(10);
    }
    const QString key = probe.store().faceKey(surface, 0);
    if (probe.store().internalFaceNameMap().value(key) != name) {
        ADD_FAILURE() << surface.toStdString() << " was not named " << name.toStdString() << ": "
                      << takeBoxes().join(" | ").toStdString();
        return false;
    }
    if (!probe.geometryTreeItem(name)) {
        ADD_FAILURE() << "Named faces does not list " << name.toStdString();
        return false;
    }
    return true;
}

// Presses a Next button and accepts the step only if the expected stage is showing and no box
// appeared. A box counts as a failure even when the stage did change, so a warning cannot slip by.
bool WindowDriver::advance(QAbstractButton* button, Stage next, const char* what)
{
    takeBoxes();
    press(button);
    settle(100);
    const QStringList boxes = takeBoxes();
    if (currentStage() != next || !boxes.isEmpty()) {
        ADD_FAILURE() << what << " did not go on: " << boxes.join(" | ").toStdString() << "; "
                      << ui().statusBar->currentMessage().toStdString();
        return false;
    }
    return true;
}

bool WindowDriver::geometryNext()
{
    return advance(ui().pushButton_geoNext, Mesh, "Geometry's Next");
}

// --- Mesh ---

bool WindowDriver::setCellSize(double metres)
{
    return type(ui().lineEdit_cellSize, lengthText(metres));
}

bool WindowDriver::setAutomaticRefinement(int cellsPerGap, double curvatureDegrees)
{
    return type(ui().lineEdit_gap, QString::number(cellsPerGap)) &&
           type(ui().lineEdit_curve, number(curvatureDegrees));
}

namespace {

// Opens the Volume dialog and returns it, or null after a failure. The dialog is looked up by
// object name among the window's children, where a closed one can still be found, hence the test
// for visibility. The Surface dialog below is handled the same way.
QDialog* volumeDialog(WindowDriver& d)
{
    press(d.ui().pushButton_volumemesh);
    WindowDriver::settle(20);
    auto* dialog = d.window().findChild<QDialog*>(QStringLiteral("VolumeMesh"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the Volume dialog did not open";
        return nullptr;
    }
    return dialog;
}

// Ticks or unticks the dialog's check box as a click does.
void tick(QWidget* dialog, const char* name, bool on)
{
    auto* box = dialog->findChild<QCheckBox*>(QLatin1String(name));
    // A click toggles, so it is sent only when the state differs. A missing box is passed over
    // silently and a disabled one stays as it is, so a caller that depends on the tick has to
    // check first, as setInternalSurfaceKind does.
    if (box && box->isChecked() != on)
        box->click();
}

}  // namespace

namespace {

// Add to List of the Volume dialog: true when it added a row without a box. With `boxes` the
// boxes it showed go there instead of failing the test.
bool addVolumeRow(WindowDriver& d, QWidget* dialog, QStringList* boxes, const char* what)
{
    d.takeBoxes();
    const int rows = d.volumeZoneRows().size();
    press(dialog, "pushButton_add");
    WindowDriver::settle(10);
    const QStringList shown = d.takeBoxes();
    // Both signs are needed: no box was shown and the table grew by exactly one row. With `boxes`
    // given, a refusal is an expected outcome that the caller inspects, yet the result is still
    // false.
    const bool added = shown.isEmpty() && d.volumeZoneRows().size() == rows + 1;
    if (boxes)
        *boxes = shown;
    else if (!added)
        ADD_FAILURE() << "Add to List did not add the " << what << ": "
                      << shown.join(" | ").toStdString();
    return added;
}

}  // namespace

// Adds a rotating or a porous zone. The coordinates are texts and are typed as they are, so the
// caller picks unit and format. They fill x1 to z3 in order: a shorter list leaves the remaining
// fields as they were, and entries past the ninth are ignored.
bool WindowDriver::addVolumeZone(bool rotating, const QStringList& coordinates, QStringList* boxes)
{
    QDialog* dialog = volumeDialog(*this);
    if (!dialog)
        return false;
    tick(dialog, rotating ? "checkBox_rotating" : "checkBox_porous", true);
    tick(dialog, rotating ? "checkBox_porous" : "checkBox_rotating", false);
    tick(dialog, "checkBox_refinement", false);
    if (!rotating)
        check(dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_box")));
    static const char* const fields[9] = {"lineEdit_x1", "lineEdit_y1", "lineEdit_z1",
                                          "lineEdit_x2", "lineEdit_y2", "lineEdit_z2",
                                          "lineEdit_x3", "lineEdit_y3", "lineEdit_z3"};
    for (int i = 0; i < coordinates.size() && i < 9; ++i)
        if (!type(dialog, fields[i], coordinates[i]))
            return false;
    return addVolumeRow(*this, dialog, boxes, "zone");
}

// Adds a box that only refines the mesh: the porous and rotating ticks are cleared, since the
// dialog may still hold them from an earlier zone. No list for boxes is passed on, so a refusal
// fails the test.
bool WindowDriver::addRefinementBox(Point low, Point high, double cellSize)
{
    QDialog* dialog = volumeDialog(*this);
    if (!dialog)
        return false;
    tick(dialog, "checkBox_refinement", true);
    tick(dialog, "checkBox_porous", false);
    tick(dialog, "checkBox_rotating", false);
    check(dialog->findChild<QRadioButton*>(QStringLiteral("radioButton_box")));
    const std::pair<const char*, double> fields[] = {
        {"lineEdit_x1", low.x},  {"lineEdit_y1", low.y},  {"lineEdit_z1", low.z},
        {"lineEdit_x2", high.x}, {"lineEdit_y2", high.y}, {"lineEdit_z2", high.z}};
    for (const auto& [field, value] : fields)
        if (!type(dialog, field, number(value)))
            return false;
    if (!type(dialog, "lineEdit_local_size", lengthText(cellSize)))
        return false;
    return addVolumeRow(*this, dialog, nullptr, "refinement box");
}

// The rows of the Volume dialog's table, with the cells joined by " | ". An empty cell gives an
// empty text, which keeps the columns in place. Before the dialog has been created the list is
// empty, and a hidden dialog can still be read.
QStringList WindowDriver::volumeZoneRows()
{
    QStringList rows;
    auto* dialog = window().findChild<QDialog*>(QStringLiteral("VolumeMesh"));
    auto* table = dialog ? dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget")) : nullptr;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Confirms the zones gathered by the calls before it. The dialog closing without a box is the sign
// that they were accepted; a dialog still open means it wants something corrected.
bool WindowDriver::applyVolumeZones()
{
    QDialog* dialog = volumeDialog(*this);
    if (!dialog)
        return false;
    takeBoxes();
    press(dialog, "pushButton_set");
    settle(20);
    const QStringList shown = takeBoxes();
    if (!shown.isEmpty() || dialog->isVisible()) {
        ADD_FAILURE() << "Apply and Close did not take the zones: "
                      << shown.join(" | ").toStdString();
        return false;
    }
    return true;
}

namespace {

QDialog* surfaceDialog(WindowDriver& d)
{
    press(d.ui().pushButton_surfacemesh);
    WindowDriver::settle(20);
    auto* dialog = d.window().findChild<QDialog*>(QStringLiteral("SurfaceMesh"));
    if (!dialog || !dialog->isVisible()) {
        ADD_FAILURE() << "the Surface dialog did not open";
        return nullptr;
    }
    return dialog;
}

// Apply and Close of the Surface dialog; true when it closed without a box.
bool surfaceSettingsTaken(WindowDriver& d, QDialog* dialog)
{
    if (!press(dialog, "pushButton_apply"))
        return false;
    WindowDriver::settle(20);
    const QStringList boxes = d.takeBoxes();
    if (!boxes.isEmpty() || dialog->isVisible()) {
        ADD_FAILURE() << "the Surface dialog did not take the settings: "
                      << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

}  // namespace

// Sets the cell size on one named surface. The steps build on each other and stop at the first
// failure: the name is chosen, the size typed in the window's unit, the entry added to the list,
// and only then is the dialog applied.
bool WindowDriver::refineSurface(const QString& name, double size)
{
    QDialog* dialog = surfaceDialog(*this);
    if (!dialog || !choose(dialog, "comboBox_name", name))
        return false;
    tick(dialog, "checkBox_refinement", true);
    takeBoxes();
    return type(dialog, "lineEdit_size", lengthText(size)) && press(dialog, "pushButton_add") &&
           surfaceSettingsTaken(*this, dialog);
}

// Makes an internal surface a thin wall, a porous one, both or neither. With neither, the ticks
// are cleared and nothing is added to the list, but the dialog is still applied so that it closes.
bool WindowDriver::setInternalSurfaceKind(const QString& name, bool thinWall, bool porous)
{
    QDialog* dialog = surfaceDialog(*this);
    if (!dialog)
        return false;
    if (!choose(dialog, "comboBox_name", name))
        return false;
    tick(dialog, "checkBox_refinement", false);
    for (const auto& [box, on] : {std::pair{"checkBox_wall", thinWall},
                                  std::pair{"checkBox_porous", porous}}) {
        auto* check = dialog->findChild<QCheckBox*>(QLatin1String(box));
        // An option that is wanted but not offered has to fail here, because tick would pass over
        // it silently and the surface would be added with the wrong kind.
        if (on && (!check || !check->isEnabled())) {
            ADD_FAILURE() << "the Surface dialog does not offer " << box << " for "
                          << name.toStdString();
            return false;
        }
        tick(dialog, box, on);
    }
    takeBoxes();
    if ((thinWall || porous) && !press(dialog, "pushButton_add"))
        return false;
    return surfaceSettingsTaken(*this, dialog);
}

// The strict form: a run that produced a mesh but also showed a box counts as failed. Tests that
// expect a message use the other overload and look at the boxes themselves.
bool WindowDriver::generateMesh(int timeoutMs)
{
    QStringList boxes;
    if (!generateMesh(boxes, timeoutMs))
        return false;
    if (!boxes.isEmpty()) {
        ADD_FAILURE() << "the mesh run failed: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

// Runs the mesher and waits for its end, judged by the button that reads "Break" during a run and
// "Generate" otherwise. The enabled Next button then tells whether there is a mesh. `boxes` is
// filled only once the run has ended; after a failed start or a timeout it keeps its old content.
bool WindowDriver::generateMesh(QStringList& boxes, int timeoutMs)
{
    takeBoxes();
    QPushButton* generate = ui().pushButton_mshGenerate;
    press(generate);
    // Checked right after the press: if the run was refused, the button still reads "Generate",
    // and the wait below would take that for a finished run.
    if (generate->text() != QLatin1String("Break")) {
        ADD_FAILURE() << "Generate did not start: " << takeBoxes().join(" | ").toStdString();
        return false;
    }
    if (!waitFor([generate] { return generate->text() == QLatin1String("Generate"); },
                 timeoutMs)) {
        ADD_FAILURE() << "the mesh run did not end in " << timeoutMs << " ms";
        return false;
    }
    settle(100);
    boxes = takeBoxes();
    if (!ui().pushButton_mshNext->isEnabled()) {
        ADD_FAILURE() << "the mesh run failed: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

QString WindowDriver::meshFolder() const
{
    return projectFolder() + QStringLiteral("/Mesh");
}

bool WindowDriver::meshNext()
{
    return advance(ui().pushButton_mshNext, Setup, "Mesh's Next");
}

// --- The project ---

bool WindowDriver::save()
{
    takeBoxes();
    ui().action_Save->trigger();
    // Saving may go on in the background after the action returns. Waiting here lets the caller
    // read the project's files as soon as this method is done.
    platform::waitForBackgroundWrites();
    const QStringList boxes = takeBoxes();
    // Exactly this one box is accepted, in the "title: text" form of takeBoxes. An additional
    // warning fails the step just as a missing confirmation does.
    if (boxes != QStringList{QStringLiteral("Project saved: Project has been saved successfully.")}) {
        ADD_FAILURE() << "Save said: " << boxes.join(" | ").toStdString();
        return false;
    }
    return true;
}

bool WindowDriver::open(const QString& projectFile)
{
    takeBoxes();
    prompt().fileAnswers.enqueue(projectFile);
    ui().action_Open->trigger();
    settle(300);
    // The window works with folders, so success means that the project folder is now the one
    // holding the file. Both sides are made absolute, so that a relative path given by the test
    // still compares equal.
    if (QDir(projectFolder()).absolutePath() != QFileInfo(projectFile).absolutePath()) {
        ADD_FAILURE() << "Open did not open " << projectFile.toStdString() << ": "
                      << takeBoxes().join(" | ").toStdString();
        return false;
    }
    return true;
}

}  // namespace vrix::e2e
