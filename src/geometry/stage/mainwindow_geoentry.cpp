// Typed coordinates: what Create does with the three fields for the armed tool, and the
// construction plane through typed axis intercepts.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/stage/modelextent.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include <cmath>
#include <string>

using namespace vrix::geostage;

// Runs the checks from the most special case to the general one: Fill and the sketch tools leave
// early, then the three texts are stored, validated and scaled, and only then does the armed tool
// decide what they mean. A tool that matches none of the branches ends up placing a point.
void MainWindow::on_pushButton_geoCoordAdd_clicked()
{
    const int tool = activeGeometryTool;
    // Fill builds its bodies from the edges picked in the view, whatever the fields hold.
    if (tool == ToolFill) {
        // Comes before the sketchEditing() test, so that test never holds Fill back.
        applyFill();
        return;
    }
    if (sketchEditing())
        return;
    // In sketch mode Round and Rotate apply what the view's own tools hold.
    if (tool == ToolRound && sketchModeOn()) {
        geoView->applySketchRound();
        return;
    }
    if (tool == ToolRotate && sketchModeOn()) {
        if (transformEntityName.isEmpty())
            ui->statusBar->showMessage(tr("Select visible geometry to rotate."));
        else if (geoView->validSketchRotationInput())
            geoView->applySketchRotation();
        else
            ui->statusBar->showMessage(tr("Enter a finite rotation angle."));
        return;
    }
    if (tool == ToolTranslate && !geoView->validSketchTranslationInput()) {
        ui->statusBar->showMessage(tr("Enter two valid, finite translation offsets."));
        return;
    }

    // The texts go into the member because createPlaneFromIntercepts reads them from there, not
    // from the fields.
    QLineEdit* const fields[] = {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo};
    for (int i = 0; i < 3; ++i)
        typedCoordinateTexts[i] = fields[i]->text();
    const double factor = fieldMetresPerUnit();

    for (int i = 0; i < 3; ++i) {
        QLineEdit* field = fields[i];
        // Blank and disabled fields pass this check. A blank one later converts to 0, so a
        // translation with only X filled in leaves Y and Z unmoved.
        const QString text = typedCoordinateTexts[i].trimmed();
        if (!field->isEnabled() || text.isEmpty())
            continue;
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value) && field->hasAcceptableInput())
            continue;
        ui->statusBar->showMessage(tr("Enter valid finite X, Y and Z values."));
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }

    // Translate, Rotate and Pull apply the typed values to the picked geometry; nothing here
    // changes the model for them.
    // A length a unit change wrote keeps its value; a typed one is read whole.
    double x[3], metres[3];
    // x keeps the plain number for angles, metres holds the length. With a factor of 0.001, a
    // typed 5 gives x = 5 and metres = 0.005.
    for (int i = 0; i < 3; ++i) {
        x[i] = typedCoordinateTexts[i].toDouble();
        metres[i] = numberfield::scaledNumber(fields[i], factor).value_or(x[i] * factor);
    }
    const bool keep = ui->radioButton_geoKeep->isChecked();
    bool applied = true;
    if (tool == ToolTranslate) {
        applied = transformGeometry(metres[0], metres[1], metres[2], 1, keep, {}, false);
    } else if (tool == ToolRotate) {
        constexpr double degree = 0.017453292519943295;
        // Angles come from x, since the length factor must not touch them: 90 becomes about 1.5708
        // radians.
        applied = transformGeometry(x[0] * degree, x[1] * degree, x[2] * degree, 2, keep, {},
                                    false);
    } else if (tool == ToolPull) {
        // Pull reads only the first field, as degrees while revolving and as a length otherwise.
        applied = applyPull(revolveMode() ? x[0] * 0.017453292519943295 : metres[0], QString());
    }
    if (tool == ToolTranslate || tool == ToolRotate || tool == ToolPull) {
        // A refused operation leaves the fields filled, so the values can be corrected and tried
        // again.
        if (!applied)
            return;
        for (QLineEdit* field : fields)
            field->clear();
        updateSketchCoordinateInput();
        return;
    }
    // Must stay ahead of the blank check below, because a blank intercept is valid input for a
    // plane.
    if (tool == ToolPlane) {
        createPlaneFromIntercepts(factor);
        return;
    }

    if (refuseBlankCoordinate(fields[0], fields[1], fields[2]))
        return;
    const vrix::geometry::Point3 point =
        geoView->snapPointToSketchPlane({metres[0], metres[1], metres[2]});
    // Finite input can still give a non-finite result after scaling and snapping, so the point is
    // tested again.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        ui->statusBar->showMessage(
            tr("The entered coordinates do not produce a finite point on the sketch plane."));
        return;
    }
    // Stored before the point is passed on, so code run by the emit can already read it.
    lastTypedPoint = point;
    if (tool == ToolPolygon && sketchModeOn())
        viewPlacePolygonPoint(point);
    else
        emit xyzToGeo(point.x, point.y, point.z);
    for (QLineEdit* field : fields)
        field->clear();
    updateSketchCoordinateInput();
}

void MainWindow::createPlaneFromIntercepts(double factor)
{
    std::array<bool, 3> used{};
    vrix::geometry::Point3 intercepts;
    double* const axes[] = {&intercepts.x, &intercepts.y, &intercepts.z};
    for (int i = 0; i < 3; ++i) {
        // A blank and a typed 0 both convert to 0, and only this flag tells them apart: "2", ""
        // and "0" give true, false, true.
        used[i] = !typedCoordinateTexts[i].trimmed().isEmpty();
        *axes[i] = typedCoordinateTexts[i].toDouble() * factor;
    }
    vrix::geometry::Point3 lower, upper;
    visibleModelBounds(*store, lower, upper);
    vrix::geometry::Surface plane;
    std::string message;
    if (!vrix::geometry::planeFromIntercepts(intercepts, used, lower, upper, plane, message)) {
        ui->statusBar->showMessage(QString::fromStdString(message));
        return;
    }
    // The counters are matched to the stored names first, so that makeName does not hand out one
    // already taken.
    geo->syncNameCounters(store->allNames());
    const QString name = geo->makeName(QStringLiteral("Plane"));
    store->loadSurface(name, plane);
    ui->statusBar->showMessage(
        tr("%1 created; use Select face in sketch mode to sketch on it.").arg(name));
    for (QLineEdit* field : {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo})
        field->clear();
    updateSketchCoordinateInput();
}
