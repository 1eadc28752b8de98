// Units in the main window: the unit switch, the coordinate fields and labels of the pages, and
// the model extent in the status bar.
#include "widgets/appearance.h"
#include "base/units.h"
#include "app/mainwindow.h"
#include "setup/dialogs/materialdialog.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/modelextent.h"
#include "geometry/window/geowindow.h"
#include "post/stage/postdialog.h"
#include "post/view/postwindow.h"
#include "setup/dialogs/vofinitdialog.h"
#include "platform/settings.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>

using namespace vrix::geostage;

namespace {

// Keeps every number and label of the window in step with the chosen unit system and geometry
// tool. A switch stores the system, then rescales the coordinate fields from the system they were
// written in, which fieldsUnitSystem remembers, and relabels them for the active tool. Typed
// lengths become metres through one factor, taken from the unit system and the length-unit button,
// and go back through its inverse. While sketching, the coordinate along the plane's normal axis
// is computed from the other two. Blank coordinates are refused through the status bar, and the
// model's extent is shown there too.
bool isCreationTool(int tool)
{
    // The range test relies on the order of the enum: a tool placed between ToolPoint and ToolBody
    // counts as a creation tool here and as a point tool in updateSketchCoordinateInput().
    return (tool >= ToolPoint && tool <= ToolBody) || tool == ToolPolygon || tool == ToolPlane;
}

// Metres per unit of the geometry fields: the small unit when the length-unit button is down.
double geometryMetresPerUnit(int system, bool small)
{
    // System 1 is inches and feet, any other value millimetres and metres. For example 254 with
    // the small metric unit is 254 × 0.001 = 0.254 m, which is 0.254 / 0.0254 = 10 in.
    if (system == 1)
        return small ? 0.0254 : 0.3048;
    return small ? 0.001 : 1.0;
}

QString disabledLabelColour()
{
    switch (Appearance::current()) {
    case Appearance::Translucent: return QStringLiteral("#9aacc0");
    case Appearance::Classic: return QStringLiteral("#7b8491");
    default: return QStringLiteral("#888888");
    }
}

// The axis must be 0, 1 or 2 for X, Y or Z; it indexes the tables without a check.
QString axisColour(int axis)
{
    static const char* const classic[] = {"#a51d2d", "#26a269", "#1a5fb4"};
    static const char* const dark[] = {"#ff6868", "#58d68d", "#6aa9ff"};
    // Translucent's blue ground swallows the darker hues, blue above all: paler ones read.
    static const char* const translucent[] = {"#ffb3b3", "#a8f5c8", "#c6e0ff"};
    switch (Appearance::current()) {
    case Appearance::Classic: return QLatin1String(classic[axis]);
    case Appearance::Translucent: return QLatin1String(translucent[axis]);
    default: return QLatin1String(dark[axis]);
    }
}

}  // namespace

void MainWindow::switchUnitSystem(int system)
{
    // Comes first because the refreshes below read the unit system back through unitSystem()
    // rather than being handed it.
    setUnitSystem(system);
    // The choice is the user's: the next start comes up in it.
    vrix::platform::setSetting(QLatin1String(vrix::platform::kUnitSystemKey), system == 1 ? 1 : 0);
    updateUnitsUI();
    // A panel not built yet takes the unit when it is built.
    if (postDialog)
        postDialog->refreshUnits();
    if (materialDialog)
        materialDialog->updateUnitsUI();
    refreshIsoDialog();
    if (postView)
        postView->refreshUnits();
    refreshChartUnits();
    refreshMonitorListUnits();
    refreshPostTreeUnits();
}

// True when Pull turns a face about an axis instead of moving it: the first geometry field then
// holds degrees. Rescaling, the length-unit button and the labels all ask here, so they agree on
// whether that field is a length.
bool MainWindow::revolveMode() const
{
    return activeGeometryTool == ToolPull && !ui->pushButton_sketch->isChecked() &&
           ui->checkBox_geoEdit->isChecked();
}

// Can be called at any time, not just on a switch: the fields are rescaled only when the system
// differs from the one they were last written in, so a repeated call leaves their numbers alone.
void MainWindow::updateUnitsUI()
{
    // The mass-flow and heat read-outs with their tool tips.
    refreshHeatBalanceVisibility();
    if (vofInitDialog)
        vofInitDialog->updateUnitsUI();
    updateStatusBar();
    const int system = unitSystem();
    updateGeoUnitsUI();

    QLabel* const pointLabels[] = {ui->label_x_sol, ui->label_y_sol, ui->label_z_sol,
                                   ui->label_x_res, ui->label_y_res, ui->label_z_res};
    const char* const letters[] = {"X", "Y", "Z"};
    // Six labels share three letters: index 4, the Y label of the Result page, takes letters[4 %
    // 3], which is "Y".
    for (int i = 0; i < 6; ++i)
        pointLabels[i]->setText(
            unitLabelFor(QLatin1String(letters[i % 3]), QStringLiteral("length")));

    if (system != fieldsUnitSystem) {
        // Each field shows again the number it holds: the value it was given, or its text read
        // whole in the unit it was typed in; never the shown text rounded once more, so
        // switching back and forth does not drift. The first geometry field holds an angle with
        // Rotate and in revolve mode: never a length to convert.
        if (activeGeometryTool != ToolRotate && !revolveMode()) {
            // The button's state serves both sides of the conversion, since only the system
            // changes here: millimetres turn into inches and metres into feet, never millimetres
            // into feet.
            const bool small = ui->pushButton_mm->isChecked();
            for (QLineEdit* field : {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo})
                numberfield::rescale(field, geometryMetresPerUnit(fieldsUnitSystem, small),
                                     geometryMetresPerUnit(system, small));
        }
        // The point fields of the Solution and Result pages are in metres or feet, never in
        // the small unit.
        for (QLineEdit* field : {ui->lineEdit_x_sol, ui->lineEdit_y_sol, ui->lineEdit_z_sol,
                                 ui->lineEdit_x_res, ui->lineEdit_y_res, ui->lineEdit_z_res})
            numberfield::rescale(field, geometryMetresPerUnit(fieldsUnitSystem, false),
                                 geometryMetresPerUnit(system, false));
    }
    // Updated only after all fields are rescaled, as the old value is the unit they are converted
    // from. It is set even when Rotate or revolve mode kept the geometry fields out of it.
    fieldsUnitSystem = system;

    {
        const QSignalBlocker block(ui->pushButton_mm);
        const bool small = ui->pushButton_mm->isChecked();
        ui->pushButton_mm->setText(system == 1
                                       ? (small ? QStringLiteral("in") : QStringLiteral("ft"))
                                       : (small ? QStringLiteral("mm") : QStringLiteral("m")));
    }
    // Needed again after the first call: the labels take their unit from the button's text, which
    // has only now changed, and the computed sketch coordinate must follow from the rescaled
    // fields.
    updateGeoUnitsUI();
    refreshGeoListUnits();
}

// Sets labels, tool tips and enabled state of the three geometry fields for the active tool. All
// fields are first enabled with the point tips, then the tool's branch narrows that down, and the
// input updates at the end adjust the result. A new tool that takes fewer than three values needs
// a branch here.
void MainWindow::updateGeoUnitsUI()
{
    // The Mesh panel's cell size follows every change of the length unit.
    updateCellSizeUnits();
    if (geoView) {
        updateGeometryEditOption();
        updateSketchGridUnits();
    }
    const int tool = activeGeometryTool;
    QLabel* const labels[] = {ui->label_x_geo, ui->label_y_geo, ui->label_z_geo};
    QLineEdit* const fields[] = {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo};

    const bool axisColours = isCreationTool(tool) || tool == ToolTranslate;
    for (int i = 0; i < 3; ++i)
        labels[i]->setStyleSheet(
            QStringLiteral("QLabel:enabled { color: %1; } QLabel:disabled { color: %2; }")
                .arg(axisColours ? axisColour(i) : Appearance::viewTextColor().name(),
                     disabledLabelColour()));

    // These tools take no coordinates. Returning here also skips the sketch, translation and
    // rotation updates at the end, which could otherwise touch the fields again.
    if (tool == ToolErase || tool == ToolNone || tool == ToolUnite || tool == ToolSubtract ||
        tool == ToolFill) {
        for (int i = 0; i < 3; ++i) {
            fields[i]->setEnabled(false);
            labels[i]->setEnabled(false);
            labels[i]->clear();
        }
        return;
    }

    // QT_TR_NOOP only marks the texts for the translators; the lookup is the tr() call in the
    // loop.
    const char* const tips[] = {QT_TR_NOOP("point's X-coordinate"),
                                QT_TR_NOOP("point's Y-coordinate"),
                                QT_TR_NOOP("point's Z-coordinate")};
    for (int i = 0; i < 3; ++i) {
        fields[i]->setEnabled(true);
        labels[i]->setEnabled(true);
        fields[i]->setToolTip(tr(tips[i]));
    }
    // An angle has no length unit to choose.
    ui->pushButton_mm->setEnabled(tool != ToolRotate && !revolveMode());

    const auto setLabels = [&](const QString& x, const QString& y, const QString& z) {
        labels[0]->setText(x);
        labels[1]->setText(y);
        labels[2]->setText(z);
    };
    const auto firstFieldOnly = [&] {
        fields[1]->setEnabled(false);
        fields[2]->setEnabled(false);
    };
    const QString unit = ui->pushButton_mm->text();
    const bool sketch = ui->pushButton_sketch->isChecked();

    // The order of the branches matters: Rotate in a sketch and Pull in revolve mode are special
    // cases and must be tested before the plain tool, which would otherwise catch them.
    if (tool == ToolTranslate) {
        setLabels(QStringLiteral("Δx"), QStringLiteral("Δy"), QStringLiteral("Δz"));
    } else if (tool == ToolRotate && sketch) {
        setLabels(tr("Angle, °"), QString(), QString());
        firstFieldOnly();
        fields[0]->setToolTip(
            tr("Signed angle about the geometry's centre and sketch-plane normal."));
    } else if (tool == ToolRotate) {
        setLabels(QStringLiteral("α, °"), QStringLiteral("β, °"), QStringLiteral("γ, °"));
    } else if (tool == ToolMirror) {
        setLabels(QString(), QString(), QString());
        for (QLineEdit* field : fields)
            field->setEnabled(false);
    } else if (tool == ToolPull && revolveMode()) {
        setLabels(QStringLiteral("α, °"), QString(), QString());
        fields[0]->setToolTip(tr("Signed revolution angle in degrees, up to 360°."));
        firstFieldOnly();
    } else if (tool == ToolPull) {
        setLabels(QStringLiteral("Δl, ") + unit, QString(), QString());
        firstFieldOnly();
    } else if (tool == ToolRound) {
        setLabels(QStringLiteral("R, ") + unit, QString(), QString());
        firstFieldOnly();
    } else {
        setLabels(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"));
        if (tool == ToolPlane)
            for (QLineEdit* field : fields)
                field->setToolTip(
                    tr("Axis intercept; leave blank to keep the plane parallel to this axis."));
    }
    // Runs after the branches because they leave all three fields enabled for point tools and
    // Translate, and this call then disables the one the sketch plane determines.
    updateSketchCoordinateInput();
    updateTranslationInput();
    updateRotationInput();
}

// Multiply a typed length by this to get metres, divide metres by it to get the number to show.
double MainWindow::fieldMetresPerUnit() const
{
    return geometryMetresPerUnit(unitSystem(), ui->pushButton_mm->isChecked());
}

// Returns true when a field was blank and the refusal is on show, so the caller must not use the
// coordinates. Only the first blank field in X, Y, Z order is named and focused. Disabled fields
// are passed over, which lets the computed sketch coordinate stay empty.
bool MainWindow::refuseBlankCoordinate(QLineEdit* x, QLineEdit* y, QLineEdit* z)
{
    const char* const axes[] = {"X", "Y", "Z"};
    QLineEdit* const fields[] = {x, y, z};
    QStatusBar* const status = ui->statusBar;
    // Compared with the text on show, because another message may have replaced the refusal since.
    // Say a hint is up and X is blank: the hint is kept. If Y is blank next, the refusal is still
    // showing, so the kept hint is not overwritten by it and returns once both are filled.
    const bool refusalShown = !blankRefusal.isEmpty() && status->currentMessage() == blankRefusal;
    for (int i = 0; i < 3; ++i) {
        if (!fields[i]->isEnabled() || !fields[i]->text().trimmed().isEmpty())
            continue;
        // The hint the refusal covers, kept from before the first of several refusals.
        if (!refusalShown)
            hintBeforeRefusal = status->currentMessage();
        blankRefusal = tr("Enter the %1 coordinate; an empty field is not taken as 0.").arg(axes[i]);
        status->showMessage(blankRefusal);
        fields[i]->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Every field is filled now: the refusal no longer holds, and the hint it covered is back.
    if (refusalShown) {
        if (hintBeforeRefusal.isEmpty())
            status->clearMessage();
        else
            status->showMessage(hintBeforeRefusal);
    }
    blankRefusal.clear();
    return false;
}

// With a point tool or Translate on a sketch plane, disables the field along the plane's normal
// axis and fills it from the other two. Without a view, with another tool, or when the view
// reports no such axis (a negative index), the fields stay as they are.
void MainWindow::updateSketchCoordinateInput()
{
    const int tool = activeGeometryTool;
    const bool pointTool = (tool >= ToolPoint && tool <= ToolBody) || tool == ToolPolygon;
    if (!geoView || !(pointTool || tool == ToolTranslate))
        return;
    const int dependent = geoView->sketchNormalAxis();
    if (dependent < 0)
        return;
    QLabel* const labels[] = {ui->label_x_geo, ui->label_y_geo, ui->label_z_geo};
    QLineEdit* const fields[] = {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo};
    fields[dependent]->setEnabled(false);
    labels[dependent]->setEnabled(false);
    fields[dependent]->setToolTip(
        tool == ToolTranslate ? tr("Calculated to keep the translation on the sketch plane.")
                              : tr("Calculated from the sketch plane using the other two "
                                   "coordinates."));

    const double factor = fieldMetresPerUnit();
    double coordinate[3] = {0.0, 0.0, 0.0};
    bool typed = false;
    for (int i = 0; i < 3; ++i) {
        if (i == dependent)
            continue;
        const QString text = fields[i]->text().trimmed();
        // A blank field counts as 0 as long as the other one is filled, so a value appears after
        // the first number typed.
        if (text.isEmpty())
            continue;
        bool ok = false;
        coordinate[i] = text.toDouble(&ok) * factor;
        if (!ok || !std::isfinite(coordinate[i]))
            return;
        typed = true;
    }
    // setText() and clear() emit textChanged; blocking it keeps the computed value from being
    // handled like an edit of the field.
    const QSignalBlocker quiet(fields[dependent]);
    if (!typed) {
        fields[dependent]->clear();
        return;
    }
    const vrix::geometry::Point3 p{coordinate[0], coordinate[1], coordinate[2]};
    // A translation is a direction and not a position, so it goes through the vector version of
    // the snap.
    const vrix::geometry::Point3 onPlane = tool == ToolTranslate
                                               ? geoView->snapVectorToSketchPlane(p)
                                               : geoView->snapPointToSketchPlane(p);
    const double along[3] = {onPlane.x, onPlane.y, onPlane.z};
    double shown = along[dependent] / factor;
    if (!std::isfinite(shown))
        return;
    // Negative zero compares equal to 0.0, so this assignment does change something: it drops the
    // sign.
    if (shown == 0.0)
        shown = 0.0;  // never "-0"
    fields[dependent]->setText(QString::number(shown, 'g', 12));
}

void MainWindow::updateSketchGridUnits()
{
    if (!geoView)
        return;
    const bool small = ui->pushButton_mm->isChecked();
    const bool imperial = unitSystem() == 1;
    // Built from the system and the button's state, not from its text: on a unit switch this first
    // runs before the button is relabelled.
    const QString unit = imperial ? (small ? QStringLiteral("in") : QStringLiteral("ft"))
                                  : (small ? QStringLiteral("mm") : QStringLiteral("m"));
    const double factor = fieldMetresPerUnit();
    geoView->setSketchGridUnits(factor, unit);
    // The spacing itself does not change, only its number: 0.01 m shows as 10 in millimetres.
    // Blocking the signals keeps the rewrite from passing as a new spacing.
    const QSignalBlocker quiet(ui->lineEdit_grid);
    ui->lineEdit_grid->setText(
        QString::number(geoView->manualSketchGridSpacing() / factor, 'g', 12));
    ui->lineEdit_grid->setPlaceholderText(unit);
    ui->lineEdit_grid->setToolTip(
        tr("Grid spacing (%1). Enter a positive value; unpress Grid for automatic spacing.")
            .arg(unit));
}

void MainWindow::updateStatusBar()
{
    // Numbers of solids, faces, edges and vertices, and the box around the model.
    ModelStatistics stats;
    if (store)
        stats = modelStatistics(*store);
    for (int i = 0; i < 4; ++i)
        geometryCounts[std::size_t(i)] = stats.counts[std::size_t(i)];
    const auto& b = stats.bounds;
    // The bounds hold the three minima first and then the three maxima, so each extent is the
    // entry three places on minus its own.
    showModelExtent(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
}

void MainWindow::showModelExtent(double dx, double dy, double dz)
{
    const QString unit = footOrMetreLabel();
    const auto shown = [](double metres) {
        // The velocity conversion serves for a length, as metres to feet and m/s to ft/s share one
        // factor. The extent is therefore in feet or metres even when the small unit is chosen.
        return QString::number(velocityToDisplay(metres), 'f', 3);
    };
    extentLabel->setStyleSheet(QStringLiteral("padding-right: 10px;"));
    // The unit is the fourth argument and fills all three places marked %4.
    extentLabel->setText(QStringLiteral("📦 ΔX=%1 %4, ΔY=%2 %4, ΔZ=%3 %4")
                             .arg(shown(dx), shown(dy), shown(dz), unit));
}
