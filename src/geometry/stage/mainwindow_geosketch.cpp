// The sketch side of the Geometry page: the view's finished sketch shapes handed to the creation
// controller, the grid spacing field, the face a sketch is aligned to, the values the view's
// tools show in the coordinate fields, the polygon's side count and the accuracy dialog.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>

#include <cmath>

using namespace vrix::geostage;

namespace {

// Passes shapes finished in the sketch view to the creation controller and writes values from the
// view back into the page's fields. The shape handlers share one gate: the armed tool must match,
// sketch mode must be on and handle editing off, otherwise the shape is dropped. Values go into
// the fields under signal blockers, so they are not taken for typed input. Lengths are metres on
// the view's side and are divided by fieldMetresPerUnit() on the way to a field, or multiplied by
// it on the way back.
const QString kSurfaceDeflectionKey = QStringLiteral("geometry/booleanSurfaceDeflection");

}  // namespace

// The button's checked state is the mode itself; there is no separate flag here to keep in step
// with it.
bool MainWindow::sketchModeOn() const
{
    return ui->pushButton_sketch->isChecked();
}

// Asks the view, not the button, and needs both of its modes on. Without a view the answer is
// false, so callers need no null check of their own.
bool MainWindow::sketchEditing() const
{
    return geoView && geoView->sketchModeEnabled() && geoView->sketchEditModeEnabled();
}

void MainWindow::onSketchPointRequested(double x, double y, double z)
{
    // The point leaves as a signal, where the other shapes call the controller directly.
    if (activeGeometryTool == ToolPoint && sketchModeOn() && !sketchEditing())
        emit xyzToGeo(x, y, z);
}

void MainWindow::onSketchLineRequested(double x1, double y1, double z1, double x2, double y2,
                                       double z2)
{
    if (activeGeometryTool != ToolLine || !sketchModeOn() || sketchEditing())
        return;
    // setLine() takes one point per call, so picks left from an unfinished shape must go first;
    // otherwise an old pick could pair up with the first of these two points.
    geo->cancelAllCreation();
    geo->setLine(x1, y1, z1, ToolLine, true);
    geo->setLine(x2, y2, z2, ToolLine, true);
}

void MainWindow::onSketchArcRequested(double cx, double cy, double cz, double sx, double sy,
                                      double sz, double ex, double ey, double ez)
{
    if (activeGeometryTool != ToolArc || !sketchModeOn() || sketchEditing())
        return;
    geo->cancelAllCreation();
    // The calls must keep this order, centre, start, end, because only their sequence tells the
    // three points apart.
    geo->setArc(cx, cy, cz, ToolArc, true);
    geo->setArc(sx, sy, sz, ToolArc, true);
    geo->setArc(ex, ey, ez, ToolArc, true);
}

void MainWindow::onSketchCircleRequested(double cx, double cy, double cz, double px, double py,
                                         double pz, double nx, double ny, double nz)
{
    // The circle arrives complete, with centre, rim point and plane normal in one call, so no
    // pending picks are cleared here.
    if (activeGeometryTool == ToolCircle && sketchModeOn() && !sketchEditing())
        geo->setSketchCircle(cx, cy, cz, px, py, pz, nx, ny, nz);
}

void MainWindow::onSketchEllipseRequested(double cx, double cy, double cz, double ax, double ay,
                                          double az, double bx, double by, double bz, double nx,
                                          double ny, double nz)
{
    // In sketch mode this tool id stands for the ellipse; outside it the same id collects edges
    // for a surface.
    if (activeGeometryTool == ToolEdgeSurface && sketchModeOn() && !sketchEditing())
        geo->setSketchEllipse(cx, cy, cz, ax, ay, az, bx, by, bz, nx, ny, nz);
}

void MainWindow::onSketchCurveRequested(double sx, double sy, double sz, double mx, double my,
                                        double mz, double ex, double ey, double ez)
{
    if (activeGeometryTool != ToolCurve || !sketchModeOn() || sketchEditing())
        return;
    geo->cancelAllCreation();
    geo->setCurve(sx, sy, sz, ToolCurve, true);
    geo->setCurve(mx, my, mz, ToolCurve, true);
    geo->setCurve(ex, ey, ez, ToolCurve, true);
}

void MainWindow::onSketchRectangleRequested(double x1, double y1, double z1, double x2,
                                            double y2, double z2, double rx, double ry,
                                            double rz, double ux, double uy, double uz)
{
    if (activeGeometryTool != ToolSurface || !sketchModeOn() || sketchEditing())
        return;
    // Each side records its own step; the rectangle is undone as one.
    const qsizetype first = undoStack.size();
    geo->setSketchRectangle(x1, y1, z1, x2, y2, z2, rx, ry, rz, ux, uy, uz);
    // The stack size taken before the creation marks where the rectangle's steps begin, so earlier
    // steps stay out of the merge. The 4 is one step per side.
    mergeCreationSteps(first, 4);
}

void MainWindow::onSketchPolygonRequested(double cx, double cy, double cz, double px, double py,
                                          double pz, double nx, double ny, double nz, int sides)
{
    if (activeGeometryTool != ToolPolygon || !sketchModeOn() || sketchEditing())
        return;
    const qsizetype first = undoStack.size();
    geo->setSketchPolygon(cx, cy, cz, px, py, pz, nx, ny, nz, sides);
    // One step per side again: a hexagon drawn with 10 steps already on the stack passes 10 and 6.
    mergeCreationSteps(first, sides);
}

void MainWindow::onSketchRoundRadiusEdited(double radius)
{
    const QSignalBlocker quiet(ui->lineEdit_x_geo);
    // A radius of 0.025 m shows as 25 when the field is in millimetres. Twelve significant digits
    // keep the rounding noise of the division out of the text.
    ui->lineEdit_x_geo->setText(QString::number(radius / fieldMetresPerUnit(), 'g', 12));
}

void MainWindow::onSketchHandleSelected(const QString& name)
{
    {
        // The controller is silenced only for the cancel, so its listeners do not react to it; the
        // block ends before the tree is touched.
        const QSignalBlocker quiet(geo);
        geo->cancelAllCreation();
    }
    // A handle whose name has no tree entry leaves the current entry as it was.
    if (QTreeWidgetItem* item = findGeometryTreeItem(name)) {
        const QSignalBlocker quiet(ui->treeWidget_geo);
        ui->treeWidget_geo->setCurrentItem(item);
    }
}

void MainWindow::onSketchRotationEdited(double degrees)
{
    if (activeGeometryTool != ToolRotate || transformEntityName.isEmpty())
        return;
    const QSignalBlocker quiet(ui->lineEdit_x_geo);
    // Degrees go in as they are: the length unit does not apply to an angle.
    ui->lineEdit_x_geo->setText(QString::number(degrees, 'g', 12));
}

void MainWindow::onSketchTranslationEdited(double x, double y, double z)
{
    if (activeGeometryTool == ToolTranslate && !transformEntityName.isEmpty())
        showTranslationOffsets(x, y, z);
}

// Shows offsets given in metres in the three fields, in the unit those fields use: 0.05 m becomes
// 50 in millimetres. Each field is blocked only while its own text is set.
void MainWindow::showTranslationOffsets(double x, double y, double z)
{
    const double factor = fieldMetresPerUnit();
    const double offsets[] = {x, y, z};
    QLineEdit* const fields[] = {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker quiet(fields[i]);
        fields[i]->setText(QString::number(offsets[i] / factor, 'g', 12));
    }
    // The blocked fields announced nothing, so the coordinate input is brought up to date once
    // here, after all three hold their new values.
    updateSketchCoordinateInput();
}

void MainWindow::onSketchDimensionsChanged()
{
    QJsonArray measurements;
    // When the view cannot deliver its measurements, the ones stored in the project stay
    // untouched.
    if (!viewMeasurementsJson(measurements))
        return;
    projectMgr->sketchDimensionsJson = measurements;
    // The flag is set even if the array came back empty.
    projectMgr->hasSketchDimensions = true;
}

void MainWindow::choosePolygonSides()
{
    if (!sketchModeOn() || sketchEditing())
        return;
    vrix::Prompt::InputRequest request;
    request.title = tr("Regular polygon");
    request.label = tr("Number of sides:");
    request.value = geoView->polygonSides();
    // A triangle is the smallest polygon, hence 3 as the lower bound.
    request.minimum = 3;
    request.maximum = 128;
    bool ok = false;
    const int sides = vrix::Prompt::current().integer(this, request, &ok);
    // A cancelled dialog leaves the side count as it was.
    if (ok)
        geoView->setSketchPolygonSides(sides);
}

// Takes the grid spacing from its field. With report false a rejected entry passes without a word;
// with true the user gets a message and the grid's unit display is refreshed.
void MainWindow::applyManualGridSpacing(bool report)
{
    bool ok = false;
    const double spacing = ui->lineEdit_grid->text().toDouble(&ok);
    // The order matters: the view is asked last, with a value that has passed the field's
    // validator and is finite and positive. It can still refuse, which counts as a bad entry too.
    // An entry of 5 in millimetres reaches it as 0.005.
    if (ok && ui->lineEdit_grid->hasAcceptableInput() && std::isfinite(spacing) &&
        spacing > 0.0 && geoView->setManualSketchGridSpacing(spacing * fieldMetresPerUnit()))
        return;
    if (!report)
        return;
    ui->statusBar->showMessage(tr("Enter a positive, finite grid spacing."));
    updateSketchGridUnits();
}

void MainWindow::alignSketchToPickedFace(const QString& name, int faceIndex)
{
    const auto surface = store->surfaceMap().constFind(name);
    // A name that is not among the surfaces, such as a body's, is treated as an ordinary face.
    const bool plane = surface != store->surfaceMap().cend() && surface->construction;
    {
        // Without the blocker, setting the index below would look like the user choosing a sketch
        // plane.
        const QSignalBlocker quiet(ui->comboBox_plane);
        // The fourth entry is added on the first alignment and reused afterwards, so the list does
        // not grow with each picked face.
        if (ui->comboBox_plane->count() == 3)
            ui->comboBox_plane->addItem(tr("Face"));
        ui->comboBox_plane->setItemText(3, plane ? tr("Plane") : tr("Face"));
        ui->comboBox_plane->setCurrentIndex(3);
        // Face indices count from 0 but are shown from 1, so index 0 reads as face 1.
        ui->comboBox_plane->setItemData(3, tr("%1, face %2").arg(name).arg(faceIndex + 1),
                                        Qt::ToolTipRole);
    }
    ui->statusBar->showMessage(plane ? tr("Sketch view aligned to %1.").arg(name)
                                     : tr("Sketch view aligned to %1, face %2.")
                                           .arg(name)
                                           .arg(faceIndex + 1));
}

void MainWindow::editCurvedSurfaceAccuracy()
{
    if (sketchModeOn())
        return;
    vrix::Prompt::InputRequest request;
    request.title = tr("Curved surface accuracy");
    request.label = tr("Tessellation tolerance in metres (0 = automatic):\nAutomatic uses 0.05% "
                       "of the smaller body's bounding diagonal.\nExisting mesh results retain "
                       "their original surface accuracy.");
    // The default of 0 is the value the label calls automatic, so a setting that was never stored
    // behaves as automatic.
    request.value = vrix::platform::setting(kSurfaceDeflectionKey, 0.0).toDouble();
    request.minimum = 0.0;
    request.maximum = 1000000.0;
    // Nine decimals allow steps of one nanometre, as the value is in metres.
    request.decimals = 9;
    bool ok = false;
    const double deflection = vrix::Prompt::current().number(this, request, &ok);
    if (ok)
        vrix::platform::setSetting(kSurfaceDeflectionKey, deflection);
}
