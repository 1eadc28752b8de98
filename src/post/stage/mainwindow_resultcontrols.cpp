// The Result stage's controls beside the view: the saved time with its step buttons, typed
// coordinates for new entities, the view buttons, the bar settings kept in the window's copies
// of the entities, and the panel that a click on a tree item opens.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include "app/mainwindowhelpers.h"
#include "base/units.h"
#include "post/model/post.h"
#include "post/stage/animdialog.h"
#include "post/stage/postdialog.h"
#include "post/view/postwindow.h"

#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>

// Passes input from the Result stage to the result model and the view, and keeps the widgets in
// step with what comes back. The saved times fill the combo box, and the step buttons only move
// its index, so each change of time runs through one handler. Typed coordinates go out as a signal
// with an entry mode; the window's entity lists, refreshed by the model, show whether anything was
// made. A click on a tree item reads the entity from the item's data roles and sets the panel's
// context before the panel is shown.
void MainWindow::setResultTimes(const QStringList& times, const QString& currentTime)
{
    if (!ui || !ui->comboBox_time)
        return;
    const bool transient = !steadyFlow;
    // The panel and the animation dialog keep the times while closed: a dialog not built yet is
    // built to take them, unless they leave it as it is built.
    if (postDialog || transient || !times.isEmpty() || !currentTime.isEmpty())
        ensurePostDialog()->setSavedTimes(transient, times, currentTime);
    ui->groupBox_3->setVisible(transient);
    // A steady flow sends an empty list to an animation dialog that already exists, so it cannot
    // keep the times of an earlier transient result.
    if (animDialog || (transient && !times.isEmpty()))
        ensureAnimDialog()->setTimes(transient ? times : QStringList(),
                                     transient ? currentTime : QString());
    {
        // clear() and addItems() both change the current text; unblocked, the handler would ask
        // the model for the first time of the list. The blocked handler also does not update the
        // step buttons, hence the call further down.
        const QSignalBlocker blocker(ui->comboBox_time);
        ui->comboBox_time->clear();
        ui->comboBox_time->addItems(times);
        const int index =
            ui->comboBox_time->findText(currentTime, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A time not in the list falls back to the last one: with 0.1, 0.2 and 0.3, the text 0.2
        // gives index 1 and 0.25 gives 2. An empty list gives -1, no selection.
        ui->comboBox_time->setCurrentIndex(index >= 0 ? index : ui->comboBox_time->count() - 1);
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->comboBox_time),
                       static_cast<QWidget*>(ui->pushButton_animation),
                       static_cast<QWidget*>(ui->pushButton_back),
                       static_cast<QWidget*>(ui->pushButton_forward)})
        w->setVisible(transient);
    refreshTimeStepButtons();
    // Has to follow the refresh, which looks only at count and index and would enable a button for
    // a steady case with two or more entries.
    if (!transient) {
        ui->pushButton_back->setEnabled(false);
        ui->pushButton_forward->setEnabled(false);
    }
}

// With three times, index 0 allows only forward, 1 both and 2 only back. A single time or no
// selection (index -1) disables both.
void MainWindow::refreshTimeStepButtons()
{
    const int count = ui->comboBox_time->count();
    const int index = ui->comboBox_time->currentIndex();
    ui->pushButton_back->setEnabled(count >= 2 && index > 0);
    ui->pushButton_forward->setEnabled(count >= 2 && index >= 0 && index < count - 1);
}

// Qt connects this slot by its name, so renaming it breaks the link without a compile error. It
// runs for the user's pick and for the step buttons alike, but not while setResultTimes holds its
// blocker.
void MainWindow::on_comboBox_time_currentTextChanged(const QString& text)
{
    refreshTimeStepButtons();
    if (!post || text.trimmed().isEmpty())
        return;
    // Streamlines of one time must not stay over the result of another.
    if (ui->pushButton_resStream->isChecked()) {
        {
            // setChecked() does not emit clicked, so on_pushButton_resStream_clicked does not run,
            // and the blocker silences toggled. The signal below therefore has to remove the
            // streamlines, before the model switches to the new time.
            const QSignalBlocker blocker(ui->pushButton_resStream);
            ui->pushButton_resStream->setChecked(false);
        }
        emit streamToPostWin(false);
    }
    post->setResultTime(text);
}

void MainWindow::on_pushButton_back_clicked()
{
    const int index = ui->comboBox_time->currentIndex();
    if (index > 0)
        ui->comboBox_time->setCurrentIndex(index - 1);
}

void MainWindow::on_pushButton_forward_clicked()
{
    const int index = ui->comboBox_time->currentIndex();
    if (index >= 0 && index < ui->comboBox_time->count() - 1)
        ui->comboBox_time->setCurrentIndex(index + 1);
}

namespace {

// Records what the add button creates next (1 point, 2 line, 3 plane) and shows it on that button
// and in the status bar. The model receives the same number with the coordinates.
void setEntryMode(int mode, int& stored, QPushButton* add, QStatusBar* status, const QString& text,
                  const QString& hint)
{
    stored = mode;
    add->setText(text);
    status->showMessage(hint);
}

// A typed coordinate in metres: blank (a plane's unused axis) or unreadable text counts as 0;
// the field holds feet while the imperial system is chosen.
double typedCoordinate(const QLineEdit* field)
{
    // Unit system 1 is the imperial one: 10 typed there gives 3.048, otherwise 10.
    return numberfield::scaledNumber(field, unitSystem() == 1 ? 0.3048 : 1.0).value_or(0.0);
}

}  // namespace

void MainWindow::on_pushButton_resPoint_clicked()
{
    setEntryMode(1, coordinateEntryMode, ui->pushButton_resCoorAdd, ui->statusBar,
                 tr("Create point"), tr("Hint: Add x, y, z coordinates to create a point."));
}

void MainWindow::on_pushButton_resLine_clicked()
{
    setEntryMode(2, coordinateEntryMode, ui->pushButton_resCoorAdd, ui->statusBar,
                 tr("Add 1st point"), tr("Hint: Add x, y, z coordinates to create a line."));
}

void MainWindow::on_pushButton_resPlane_clicked()
{
    setEntryMode(3, coordinateEntryMode, ui->pushButton_resCoorAdd, ui->statusBar,
                 tr("Create plane"), tr("Hint: Add x, y, z coordinates to create a plane."));
}

void MainWindow::on_pushButton_resCoorAdd_clicked()
{
    // A plane takes a blank field as an axis it does not cut; points need all three.
    if ((coordinateEntryMode == 1 || coordinateEntryMode == 2) &&
        refuseBlankCoordinate(ui->lineEdit_x_res, ui->lineEdit_y_res, ui->lineEdit_z_res))
        return;
    const double x = typedCoordinate(ui->lineEdit_x_res);
    const double y = typedCoordinate(ui->lineEdit_y_res);
    const double z = typedCoordinate(ui->lineEdit_z_res);
    ui->lineEdit_x_res->clear();
    ui->lineEdit_y_res->clear();
    ui->lineEdit_z_res->clear();
    // The result model may decline an entity (a duplicate, a line of zero length) with its own
    // box; the window's lists, sent back at once, tell whether one was made.
    const qsizetype points = postPoints.size();
    const qsizetype lines = postLines.size();
    const qsizetype planes = postPlanes.size();
    switch (coordinateEntryMode) {
    case 1:
    case 3:
        // The model's answer has to be in the window's lists before the sizes are compared. With
        // two points before and three after, the new last one is named; without growth the status
        // bar keeps its text.
        emit xyzToPost(x, y, z, coordinateEntryMode);
        if (postPoints.size() > points)
            ui->statusBar->showMessage(tr("Point %1 created.").arg(postPoints.last().label));
        else if (postPlanes.size() > planes)
            ui->statusBar->showMessage(tr("Plane %1 created.").arg(postPlanes.last().label));
        break;
    case 2:
        // A line takes two presses. Each sends its point with mode 2, and the window keeps no
        // coordinates, only this flag that tells the first press from the second.
        if (lineStartPending) {
            lineStartPending = false;
            ui->pushButton_resCoorAdd->setText(tr("Add 1st point"));
            emit xyzToPost(x, y, z, 2);
            ui->statusBar->showMessage(postLines.size() > lines
                                           ? tr("Line created.")
                                           : tr("Hint: Add x, y, z coordinates to create a line."));
        } else {
            lineStartPending = true;
            ui->pushButton_resCoorAdd->setText(tr("Create line"));
            ui->statusBar->showMessage(tr("Line: First point received. Enter second point."));
            emit xyzToPost(x, y, z, 2);
        }
        break;
    default:
        break;
    }
}

void MainWindow::on_pushButton_resFit_clicked()
{
    if (postView)
        postView->setViewPost(4);
}

void MainWindow::on_pushButton_clean_res_clicked()
{
    // The button is checked while the mesh is hidden, hence the negation.
    if (post && postView)
        postView->setMeshVisible(!ui->pushButton_clean_res->isChecked());
}

void MainWindow::on_verticalSlider_res_valueChanged(int value)
{
    emit transparencyToPostWin(value);
}

void MainWindow::on_pushButton_resWireframe_clicked()
{
    resultWireframe = !resultWireframe;
    emit wireframeToPostWin(resultWireframe);
}

void MainWindow::on_pushButton_resShot_clicked()
{
    emit imageToPostWin(true);
}

namespace {

void setBarRange(postBarSettings& s, bool autoRange, double minValue, double maxValue, int ticks)
{
    s.autoRange = autoRange;
    s.min = minValue;
    s.max = maxValue;
    s.ticks = ticks;
}

// Returns a pointer into the list itself, so a write through it changes the stored plane; it is
// good only until the list is next changed. An unknown id gives null, which the callers test.
postPlane* planeById(QList<postPlane>& planes, int id)
{
    const auto it =
        std::find_if(planes.begin(), planes.end(), [id](const postPlane& p) { return p.id == id; });
    return it == planes.end() ? nullptr : &*it;
}

// Blanks at both ends are ignored on either side, so "wall " matches "wall". The first match wins;
// none gives null.
postPatch* patchByName(QList<postPatch>& patches, const QString& name)
{
    const QString wanted = name.trimmed();
    const auto it = std::find_if(patches.begin(), patches.end(), [&wanted](const postPatch& p) {
        return p.name.trimmed() == wanted;
    });
    return it == patches.end() ? nullptr : &*it;
}

}  // namespace

void MainWindow::onPlaneContourBarSettingsChanged(int planeId, const QString& var, bool autoRange,
                                                  double minValue, double maxValue, int ticks)
{
    // A contour range is kept per variable, and the index operator adds an entry for a variable
    // seen for the first time. An id not in the list is ignored.
    if (postPlane* plane = planeById(postPlanes, planeId))
        setBarRange(plane->contourSettings[var], autoRange, minValue, maxValue, ticks);
}

void MainWindow::onPlaneVectorBarSettingsChanged(int planeId, bool autoRange, double minValue,
                                                 double maxValue, int ticks)
{
    if (postPlane* plane = planeById(postPlanes, planeId))
        setBarRange(plane->vectorSettings, autoRange, minValue, maxValue, ticks);
}

void MainWindow::onPatchContourBarSettingsChanged(const QString& patchName, const QString& var,
                                                  bool autoRange, double minValue,
                                                  double maxValue, int ticks)
{
    if (postPatch* patch = patchByName(postPatches, patchName))
        setBarRange(patch->contourSettings[var], autoRange, minValue, maxValue, ticks);
}

void MainWindow::onPatchVectorBarSettingsChanged(const QString& patchName, bool autoRange,
                                                 double minValue, double maxValue, int ticks)
{
    if (postPatch* patch = patchByName(postPatches, patchName))
        setBarRange(patch->vectorSettings, autoRange, minValue, maxValue, ticks);
}

void MainWindow::onPostTreeItemClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A one-shot flag: the click that finds it set is dropped and resets it, so the next click
    // opens the panel again.
    if (checkIndicatorPressed.post) {
        checkIndicatorPressed.post = false;
        return;
    }
    const int id = item->data(0, Qt::UserRole + 1).toInt();
    const QString kind = item->data(0, Qt::UserRole + 2).toString().trimmed();
    const QString variable = item->data(0, Qt::UserRole + 3).toString().trimmed();
    const QString label = item->data(0, Qt::UserRole + 4).toString().trimmed();
    if (kind.isEmpty() || label.isEmpty())
        return;
    const bool patchKind = kind == QLatin1String("patch") ||
                           kind == QLatin1String("patchContour") ||
                           kind == QLatin1String("patchVector");
    // Patches are identified by their label and may come without an id, which reads as 0. Points,
    // lines and planes, with their contours and vectors, need a positive one.
    if (!patchKind && id <= 0)
        return;
    if (postView)
        postView->highlightSelection(id, kind, label);

    PostDialog* panel = ensurePostDialog();
    if (kind == QLatin1String("point")) {
        panel->setPointContext();
        showPostPanel(label, QString());
    } else if (kind == QLatin1String("line")) {
        panel->setLineContext();
        showPostPanel(label, QString());
    } else if (kind == QLatin1String("plane")) {
        panel->setPlaneContext(id, QString());
        showPostPanel(label, QString());
    } else if (kind == QLatin1String("contour")) {
        if (variable.isEmpty())
            return;
        panel->setPlaneContext(id, variable);
        showPostPanel(label, variable);
    } else if (kind == QLatin1String("vector")) {
        panel->setPlaneContext(id, QStringLiteral("U"));
        if (const postPlane* plane = planeById(postPlanes, id))
            panel->setVectorSettings(plane->vectorSettings);
        showPostPanel(label, QStringLiteral("U"));
    } else if (kind == QLatin1String("patch")) {
        // Set ahead of setPatchContext, because showPostPanel sets the folder only after the
        // context has been taken.
        panel->projectDir = projectDir;
        panel->setPatchContext(label, QString());
        showPostPanel(label, QString());
    } else if (kind == QLatin1String("patchContour")) {
        if (variable.isEmpty())
            return;
        panel->projectDir = projectDir;
        panel->setPatchContext(label, variable);
        showPostPanel(label, variable);
    } else if (kind == QLatin1String("patchVector")) {
        panel->projectDir = projectDir;
        panel->setPatchContext(label, QStringLiteral("U"));
        if (const postPatch* patch = patchByName(postPatches, label))
            panel->setVectorSettings(patch->vectorSettings);
        showPostPanel(label, QStringLiteral("U"));
    }
}

void MainWindow::showPostPanel(const QString& label, const QString& variable)
{
    PostDialog* panel = ensurePostDialog();
    panel->projectDir = projectDir;
    // Mach needs a compressible single-phase flow (or a gas mixture).
    const bool allowMach = !(vofEnabled || (incompressibleFlow && !gasMixture));
    // The list is filled before a variable is selected from it. An incompressible gas mixture
    // without VOF gives !(false || (true && false)), so Mach is allowed; with VOF on it is not.
    panel->setVariableList(resultFieldNames(projectDir, true, allowMach));
    if (!variable.trimmed().isEmpty())
        panel->selectVariable(variable.trimmed());
    panel->showEntity(label);
    panel->setModal(false);
    panel->setWindowModality(Qt::NonModal);
    panel->adjustSize();
    // Moves the panel on each call, even while it is open; showFloatingDialog leaves an open
    // dialog where it is.
    panel->move(floatingDialogPosition());
    panel->show();
    panel->raise();
    panel->activateWindow();
}
