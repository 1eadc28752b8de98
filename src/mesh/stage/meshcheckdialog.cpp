/*
 * Inspects the loaded volume mesh off the GUI thread and lists the results in a modeless dialog,
 * grouped as errors, warnings and information. The controller takes region snapshots on the GUI
 * thread and puts them in a shared job; a detached worker fills that job and marks it done, and a
 * timer in the dialog polls for this. Until then the GUI leaves the results alone and touches just
 * the atomic flags. A mesh change or closing cancels the job, and its results are then not
 * presented. Selecting a finding highlights its cells in the view.
 */
#include "mesh/stage/meshcheckdialog.h"

#include "ui_Dialog_meshCheck.h"

#include "base/units.h"
#include "widgets/appearance.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <exception>
#include <thread>

#include <vtkUnstructuredGrid.h>

namespace {

// Supplies the free functions here with a translation context, as they have no QObject class to
// give one. The text is read as UTF-8, which the degree and superscript signs in the messages
// depend on.
QString tr(const char* text)
{
    return QCoreApplication::translate("MeshCheck", text);
}

// Six significant digits in the shorter of fixed and exponent form.
QString figure(double value)
{
    // For example, 1234567 gives 1.23457e+06 and 0.25 stays 0.25.
    return QString::number(value, 'g', 6);
}

QString cellsText(qint64 count)
{
    return tr("%1 cells").arg(count);
}

QString pointsText(qint64 count)
{
    return tr("%1 points").arg(count);
}

// The job is shared with the worker thread and replaced at each new check. outOfDate starts true,
// becomes false when a check starts and true again when the mesh changes; while it is true, no
// finding may select cells, since the cell numbers belong to an earlier mesh.
struct State {
    std::shared_ptr<MeshCheckJob> job;
    bool outOfDate = true;
};

}  // namespace

// The worker's body. It touches nothing but the job, no widget and no view, and its own shared_ptr
// keeps the job alive after the dialog is gone. The statistics and distributions must already have
// one entry per region, because they are written by index.
void runMeshCheckJob(std::shared_ptr<MeshCheckJob> job)
{
    for (qsizetype i = 0; i < job->regions.size() && !job->cancelled.load(); ++i) {
        try {
            // Passing the cancel test into the computation allows a stop inside a large region,
            // not just between two regions.
            job->distributions[i] = computeMeshQuality(job->regions[i].grid.Get(), &job->statistics[i],
                                                       [&job] { return job->cancelled.load(); });
        } catch (const std::exception& e) {
            // An exception after cancellation is treated as part of stopping and leaves no error
            // text. Otherwise the first failure ends the loop, and later regions stay unchecked.
            if (!job->cancelled.load())
                job->errorText = QString::fromUtf8(e.what());
            break;
        }
    }
    // Set last, after completion, cancellation or a caught error alike. The dialog reads results
    // once it sees this flag, so setting it earlier would let both threads use the lists at once,
    // and leaving it unset would keep the timer polling.
    job->done.exchange(true);
}

// Turns one region's figures into rows. Severity 0 is an error, 1 a warning and 2 information; the
// presenter uses it as an array index, so no other value may be added. Errors and warnings appear
// when their condition holds, while four information rows are added for each region.
QList<MeshCheckFinding> meshCheckFindings(int region, const MeshInspectionStats& r,
                                          const MeshQualityDistribution& q, const QString& unit,
                                          double metresPerUnit)
{
    QList<MeshCheckFinding> out;
    auto add = [&](int severity, const QString& title, const QString& value,
                   const QString& explanation, const QString& suggestion,
                   const QList<qint64>& cells = {}) {
        out.append({severity, region, title, value, explanation, suggestion, cells});
    };
    // Unusable points are counted as points, but what can be highlighted are cells, so the invalid
    // cells are attached. The same cells can therefore appear again under the next finding.
    if (r.nonFinitePointCount > 0)
        add(0, tr("Non-finite coordinates"), pointsText(qint64(r.nonFinitePointCount)),
            tr("Point coordinates contain NaN or infinity. Cells using them are invalid."),
            tr("Regenerate or repair the source mesh."), r.invalidCells);
    if (!r.invalidCells.isEmpty())
        add(0, tr("Invalid cells"), cellsText(r.invalidCells.size()),
            tr("These cells have invalid face connectivity, degenerate faces, non-finite geometry, "
               "or non-positive computed volume. Cell IDs refer to the original loaded volume-cell "
               "order."),
            tr("Inspect the highlighted cells and repair or regenerate the mesh."), r.invalidCells);
    if (!r.nonManifoldCells.isEmpty())
        add(0, tr("Non-manifold faces"), cellsText(r.nonManifoldCells.size()),
            tr("A face is repeated within a cell or shared by more than two cells."),
            tr("Repair the connectivity or regenerate the mesh."), r.nonManifoldCells);
    // The list of affected cells comes from the inspection statistics and the maximum from the
    // quality distribution, two results of the same computeMeshQuality call.
    if (!r.highNonOrthogonalityCells.isEmpty())
        add(1, tr("High non-orthogonality"),
            tr("%1; maximum %2°").arg(cellsText(r.highNonOrthogonalityCells.size()), figure(q.maxNonOrthogonality)),
            tr("Highlighted cells touch an internal face with non-orthogonality above 70 degrees. "
               "This can impair finite-volume accuracy and convergence."),
            tr("Improve local resolution and cell shapes; inspect narrow features and size "
               "transitions."),
            r.highNonOrthogonalityCells);
    if (!r.highSkewnessCells.isEmpty())
        add(1, tr("High skewness"),
            tr("%1; internal max %2; boundary max %3")
                .arg(cellsText(r.highSkewnessCells.size()), figure(r.maxInternalSkewness),
                     figure(r.maxBoundarySkewness)),
            tr("Highlighted cells touch faces with skewness above 4 internally or 20 on the "
               "boundary. Internal and boundary values use different geometric normalization."),
            tr("Inspect the highlighted cells and improve local mesh quality."), r.highSkewnessCells);
    if (!r.volumeRatioCells.isEmpty())
        add(1, tr("Neighboring cell-volume ratio"),
            tr("%1; maximum %2:1; warning above 100:1")
                .arg(cellsText(r.volumeRatioCells.size()), figure(r.maxVolumeRatio)),
            tr("Highlighted cells touch a face across which cell volumes differ by more than "
               "100:1, equivalent to minVolRatio below 0.01. This compares two neighboring "
               "volumes; it is not the aspect ratio of an individual cell or a guarantee of "
               "solver validity."),
            tr("Review whether the volume transition is intentional and suitably resolved."),
            r.volumeRatioCells);
    // One component is the normal case and gives no row. The attached cells leave out the largest
    // part, so highlighting points to the detached pieces and not to the main body.
    if (r.componentCount > 1)
        add(1, tr("Disconnected cell components"), tr("%1 components").arg(r.componentCount),
            tr("Cells form multiple components through shared faces within this region. "
               "Highlighting shows all components except the largest. Periodic/coupled-patch "
               "connections are not included."),
            tr("Confirm that separate fluid parts are intentional and that required connections "
               "exist."),
            r.disconnectedCells);
    // No cells are attached, since by definition no cell uses these points.
    if (r.unusedPointCount > 0)
        add(1, tr("Unused points"), pointsText(qint64(r.unusedPointCount)),
            tr("These points are not referenced by any loaded volume cell. Separate regions are "
               "checked independently."),
            tr("Review the mesh export if unused points are unexpected."));
    add(2, tr("Mesh size"), tr("%1 points; %2 cells").arg(r.pointCount).arg(q.cellCount),
        tr("Counts in the original loaded volume region, before display triangulation."), QString());
    add(2, tr("Faces"), tr("%1 internal; %2 boundary").arg(r.internalFaceCount).arg(r.boundaryFaceCount),
        tr("Faces are identified by their point connectivity in the loaded region. Boundary "
           "patches and coupled interfaces are not checked here."),
        QString());
    add(2, tr("Non-orthogonality"),
        tr("Maximum %1°; mean %2°").arg(figure(q.maxNonOrthogonality), figure(q.meanNonOrthogonality)),
        tr("The internal-face normal is compared with the line joining adjacent volume-weighted "
           "cell centres. The reported mean is acos of the mean cosine."),
        QString());
    add(2, tr("Neighboring cell volumes"), tr("Maximum ratio %1:1").arg(figure(r.maxVolumeRatio)),
        tr("The larger volume divided by the smaller volume across an internal face. Ratios "
           "above 100:1 produce a warning. Cell aspect ratio is a separate measure of stretching "
           "within one cell."),
        QString());
    // Volumes are divided by the cube of the unit length. In millimetres that is 0.001³ = 1e-9, so
    // 2e-6 m³ is shown as 2000 mm³. Lengths below are divided by the plain factor: 0.25 m becomes
    // 250 mm.
    const double cube = metresPerUnit * metresPerUnit * metresPerUnit;
    // Without a finite minimum there is no volume range to show, and the row is left out instead
    // of printing infinity or NaN.
    if (std::isfinite(r.minCellVolume))
        add(2, tr("Cell volumes"),
            tr("Min %1; max %2 %3³").arg(figure(r.minCellVolume / cube), figure(r.maxCellVolume / cube), unit),
            tr("Total positive computed volume: %1 %2³. Volumes use face-pyramid geometry; this "
               "check does not replace OpenFOAM's full mesh validation.")
                .arg(figure(r.totalCellVolume / cube), unit),
            QString());
    // xMin stands for the whole bounding box in this test; when it is not finite, the dimensions
    // row is left out.
    if (std::isfinite(r.xMin))
        add(2, tr("Dimensions"),
            tr("%1 × %2 × %3 %4")
                .arg(figure((r.xMax - r.xMin) / metresPerUnit), figure((r.yMax - r.yMin) / metresPerUnit),
                     figure((r.zMax - r.zMin) / metresPerUnit), unit),
            tr("Bounding dimensions of the loaded region in the geometry display units captured "
               "when Check started."),
            QString());
    return out;
}

namespace {

// The dialog's handlers, owned by the dialog.
class MeshCheckController : public QObject {
public:
    // Being a child of the dialog, the controller is destroyed with it. The timer and the action
    // belong to the dialog too, so none of them needs deleting by hand.
    MeshCheckController(QDialog* dialog, meshWindow* view, QPushButton* button)
        : QObject(dialog), dialog(dialog), ui(new Ui::Dialog_meshCheck), view(view), button(button)
    {
        ui->setupUi(dialog);
        timer = new QTimer(dialog);
        // The worker sends no signal, so the job's done flag is looked at ten times a second while
        // a check is pending.
        timer->setInterval(100);
        action = new QAction(dialog);
        // showMeshCheckDialog finds the action of an open dialog by this name in order to start a
        // new check. Changing it here alone would break that search.
        action->setObjectName(QStringLiteral("action_runMeshCheck"));
        dialog->addAction(action);
    }
    // The detached worker cannot be joined, so it is told to stop and keeps the job's memory
    // through its own pointer. Deleting ui frees the structure of pointers; the widgets themselves
    // belong to the dialog.
    ~MeshCheckController() override
    {
        if (state.job)
            state.job->cancelled.exchange(true);
        delete ui;
    }

    void startMeshCheck();
    void presentMeshCheckResults();
    void showSelectedFinding(bool zoom);
    void applySummaryColours();
    void meshChanged();
    void closing();

    QDialog* dialog;
    Ui::Dialog_meshCheck* ui;
    // Both may be destroyed while the dialog is open. QPointer then turns null, which is why the
    // methods test them before use.
    QPointer<meshWindow> view;
    QPointer<QPushButton> button;
    QTimer* timer = nullptr;
    QAction* action = nullptr;
    State state;
};

// Refuses to start without a view or while the previous job is unfinished. That includes a
// cancelled job whose worker has not yet stopped, so one dialog does not run two workers at once.
void MeshCheckController::startMeshCheck()
{
    if (!view || (state.job && !state.job->done.load()))
        return;
    auto job = std::make_shared<MeshCheckJob>();
    // The unit is fixed when the check starts. Changing the display unit during the run then
    // cannot mix one unit's numbers with another unit's label.
    job->metresPerUnit = metresPerLengthUnit();
    job->unitLabel = lengthUnitLabel();
    state.job = job;
    state.outOfDate = false;
    view->clearQualitySelection();
    ui->pushButton_zoom->setEnabled(false);
    if (button)
        button->setEnabled(false);
    action->setEnabled(false);
    {
        // Clearing the tree could emit itemSelectionChanged and call showSelectedFinding while the
        // panel is only half reset.
        const QSignalBlocker blocker(ui->treeWidget_checkResults);
        ui->treeWidget_checkResults->clear();
    }
    ui->label_errors->setText(tr("Errors: —"));
    ui->label_warnings->setText(tr("Warnings: —"));
    ui->label_information->setText(tr("Information: —"));
    ui->label_explanation->setText(
        tr("Checking a snapshot of the loaded mesh. You can rotate and inspect the view."));
    ui->label_suggestion->clear();
    ui->label_checkStatus->setText(tr("Preparing mesh snapshot…"));
    try {
        // The snapshot is taken on the GUI thread because the view belongs to it. A failure is
        // stored like a worker error and marked done, so the next timer tick reports it through
        // presentMeshCheckResults and enables the button again.
        job->regions = view->regionSnapshots();
    } catch (const std::exception& e) {
        job->errorText = QString::fromUtf8(e.what());
        job->done.exchange(true);
        timer->start();
        return;
    }
    // Both lists get their full size before the thread starts. The worker can then fill entry i
    // for region i without changing a list's length.
    job->statistics = QList<MeshInspectionStats>(job->regions.size());
    job->distributions = QList<MeshQualityDistribution>(job->regions.size());
    ui->label_checkStatus->setText(tr("Checking %1 volume regions…").arg(job->regions.size()));
    // The thread receives its own shared_ptr, so the dialog can close without waiting for it. From
    // here until done is set, the GUI must not read or change the regions or results.
    std::thread(runMeshCheckJob, job).detach();
    timer->start();
}

// Called on each timer tick and returns at once until the worker is done. It then stops the timer,
// builds the tree from the job and shows the first finding.
void MeshCheckController::presentMeshCheckResults()
{
    const std::shared_ptr<MeshCheckJob> job = state.job;
    if (!job || !job->done.load())
        return;
    timer->stop();
    // Enabled before the results are judged, so the user can start again after an outdated or
    // cancelled check as well.
    if (button)
        button->setEnabled(true);
    action->setEnabled(true);
    // Finished results of a mesh that has since changed are dropped here, as their cell numbers
    // may not fit what the view now shows.
    if (state.outOfDate || job->cancelled.load()) {
        ui->label_checkStatus->setText(tr("Out of date — mesh changed. Use Check in the Mesh panel."));
        return;
    }
    QTreeWidget* tree = ui->treeWidget_checkResults;
    // Filling the tree and setting its current item would otherwise call showSelectedFinding in
    // between. Signals stay off until the tree is complete, and one direct call at the end takes
    // their place.
    tree->blockSignals(true);
    tree->clear();
    job->findings.clear();
    // An error is tested before the empty region list because a failed snapshot leaves no regions
    // either. Rows computed before the failure are held back. Region -1 marks a finding that
    // belongs to no region.
    if (!job->errorText.isEmpty()) {
        job->findings.append({0, -1, tr("Check incomplete"), job->errorText,
                              tr("The mesh inspection could not finish. Its partial results are "
                                 "not presented as a successful check."),
                              tr("Reload the mesh and run Check again."),
                              {}});
    } else if (job->regions.isEmpty()) {
        job->findings.append({1, -1, tr("No volume mesh loaded"), tr("Generate or load a volume mesh first."),
                              tr("The current view has no loaded volume cells. A geometry or native "
                                 "surface preview cannot be assessed as a volume mesh."),
                              QString(),
                              {}});
    } else {
        for (int i = 0; i < job->regions.size(); ++i)
            job->findings += meshCheckFindings(i, job->statistics[i], job->distributions[i],
                                               job->unitLabel, job->metresPerUnit);
    }
    const QStyle::StandardPixmap icons[3] = {QStyle::SP_MessageBoxCritical,
                                             QStyle::SP_MessageBoxWarning,
                                             QStyle::SP_MessageBoxInformation};
    // Indexed by severity like icons and counts, so the order error, warning, information must
    // stay the same in all three.
    QTreeWidgetItem* tops[3];
    for (int s = 0; s < 3; ++s) {
        // The item is created inside the tree because spanning the first column has an effect only
        // on an item that is already in a view.
        tops[s] = new QTreeWidgetItem(tree);
        tops[s]->setIcon(0, dialog->style()->standardIcon(icons[s]));
        tops[s]->setFirstColumnSpanned(true);
        // Leaving out the selectable flag keeps the user from selecting a group heading, which has
        // no finding behind it.
        tops[s]->setFlags(Qt::ItemIsEnabled);
    }
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < job->findings.size(); ++i) {
        const MeshCheckFinding& f = job->findings[i];
        auto* item = new QTreeWidgetItem(tops[f.severity]);
        item->setIcon(0, dialog->style()->standardIcon(icons[f.severity]));
        item->setText(0, f.region >= 0 ? job->regions[f.region].name : tr("Mesh"));
        item->setText(1, f.title);
        item->setText(2, f.value);
        // The row stores its index in job->findings, and showSelectedFinding reads it back. The
        // list must therefore not be reordered while the tree shows it.
        item->setData(0, Qt::UserRole, i);
        ++counts[f.severity];
    }
    tops[0]->setExpanded(true);
    tops[1]->setExpanded(true);
    tops[2]->setExpanded(false);
    tops[0]->setText(0, tr("Errors (%1)").arg(counts[0]));
    tops[1]->setText(0, tr("Warnings (%1)").arg(counts[1]));
    tops[2]->setText(0, tr("Information (%1)").arg(counts[2]));
    ui->label_errors->setText(tr("Errors: %1").arg(counts[0]));
    ui->label_warnings->setText(tr("Warnings: %1").arg(counts[1]));
    ui->label_information->setText(tr("Information: %1").arg(counts[2]));
    if (job->errorText.isEmpty() && !job->regions.isEmpty())
        ui->label_checkStatus->setText(
            tr("Mesh inspection completed. Review the findings before proceeding to Setup."));
    else if (job->errorText.isEmpty())
        ui->label_checkStatus->setText(tr("No volume mesh to check."));
    else
        ui->label_checkStatus->setText(tr("Check incomplete. Review the error."));
    // Picks the first row of the most severe group that has any. With no errors and two warnings,
    // the first warning becomes current.
    for (QTreeWidgetItem* top : tops) {
        if (top->childCount() > 0) {
            tree->setCurrentItem(top->child(0));
            break;
        }
    }
    tree->blockSignals(false);
    showSelectedFinding(false);
}

// Shows the current row's text and highlights its cells; zoom also asks the view to move to them.
// Selection calls it with false, double-click and the Zoom button with true.
void MeshCheckController::showSelectedFinding(bool zoom)
{
    if (!view) {
        ui->pushButton_zoom->setEnabled(false);
        return;
    }
    QTreeWidgetItem* item = ui->treeWidget_checkResults->currentItem();
    const QVariant data = item ? item->data(0, Qt::UserRole) : QVariant();
    // No current row, or a heading without stored data, gives -1 and leads to the neutral text at
    // the end.
    const int index = data.isValid() ? data.toInt() : -1;
    const std::shared_ptr<MeshCheckJob> job = state.job;
    // All conditions must hold before cells are selected. After a mesh change the old rows remain
    // in the tree, but the outOfDate test keeps their cell numbers from being used on the new
    // mesh.
    if (!state.outOfDate && job && job->done.load() && index >= 0 && index < job->findings.size()) {
        const MeshCheckFinding& f = job->findings[index];
        ui->label_explanation->setText(f.explanation);
        ui->label_suggestion->setText(f.suggestion);
        // Findings for region -1, such as a failed check, have no place in the view to zoom to.
        ui->pushButton_zoom->setEnabled(f.region >= 0);
        view->selectRegionCells(f.region, f.cells, zoom);
        return;
    }
    ui->pushButton_zoom->setEnabled(false);
    ui->label_explanation->setText(tr("Select a result to inspect it."));
    ui->label_suggestion->clear();
    view->clearQualitySelection();
}

void MeshCheckController::applySummaryColours()
{
    const bool dark = Appearance::current() != Appearance::Classic;
    struct Look {
        QFrame* frame;
        QLabel* icon;
        QStyle::StandardPixmap pixmap;
        const char *background[2], *border[2];
    };
    const Look looks[3] = {
        {ui->frame_errors, ui->label_errorIcon, QStyle::SP_MessageBoxCritical, {"#382d30", "#fff0f0"}, {"#685054", "#ddb5b5"}},
        {ui->frame_warnings, ui->label_warningIcon, QStyle::SP_MessageBoxWarning, {"#393529", "#fff7e4"}, {"#6b6040", "#d9c58f"}},
        {ui->frame_information, ui->label_informationIcon, QStyle::SP_MessageBoxInformation, {"#2c3540", "#edf5ff"}, {"#496077", "#a8bfd9"}},
    };
    // Picks the column of the colour pairs above: 0 for the dark set, 1 for the Classic
    // appearance.
    const int k = dark ? 0 : 1;
    for (const Look& look : looks) {
        // The object name in the selector limits the border and background to the frame itself.
        // The QLabel rule reaches the labels inside it and keeps them transparent, so the frame's
        // colour shows through.
        look.frame->setStyleSheet(
            QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; border-radius: "
                           "4px; } QLabel { color: %4; background: transparent; border: none; "
                           "padding: 0; }")
                .arg(look.frame->objectName(), QLatin1String(look.background[k]),
                     QLatin1String(look.border[k]), dark ? QStringLiteral("#ededed") : QStringLiteral("#263442")));
        // The screen's pixel ratio is passed so that the icon stays sharp: 24 by 24 logical pixels
        // are 48 by 48 device pixels at a ratio of 2.
        look.icon->setPixmap(dialog->style()->standardIcon(look.pixmap).pixmap(QSize(24, 24), dialog->devicePixelRatioF()));
    }
}

// Cancels a running worker but leaves the timer on. The worker still sets done, and the next tick
// then enables the button and the action. The old rows stay visible under the outdated status.
void MeshCheckController::meshChanged()
{
    state.outOfDate = true;
    if (state.job)
        state.job->cancelled.exchange(true);
    ui->pushButton_zoom->setEnabled(false);
    if (view)
        view->clearQualitySelection();
    ui->label_checkStatus->setText(tr("Out of date — mesh changed. Use Check in the Mesh panel."));
}

// Stopping the timer means presentMeshCheckResults will not run again, so the Check button has to
// be enabled here. The highlight is removed because no dialog remains to explain it.
void MeshCheckController::closing()
{
    timer->stop();
    if (state.job)
        state.job->cancelled.exchange(true);
    if (button)
        button->setEnabled(true);
    if (view)
        view->clearQualitySelection();
}

}  // namespace

// Keeps to one visible dialog per parent: an open one is brought forward and checks again. Without
// a parent there is nothing to search, and a new dialog is created.
void showMeshCheckDialog(meshWindow* view, QPushButton* checkButton, QWidget* parent)
{
    if (parent) {
        const QList<QDialog*> open =
            parent->findChildren<QDialog*>(QStringLiteral("Dialog_meshCheck"));
        for (QDialog* existing : open) {
            if (!existing->isVisible())
                continue;
            existing->raise();
            existing->activateWindow();
            // Triggering during a running check starts no second one, since startMeshCheck returns
            // while its job is unfinished.
            if (auto* action = existing->findChild<QAction*>(QStringLiteral("action_runMeshCheck")))
                action->trigger();
            return;
        }
    }
    auto* dialog = new QDialog(parent);
    // Closing destroys the dialog and with it the controller, so nothing may keep a pointer to
    // either beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    auto* c = new MeshCheckController(dialog, view, checkButton);
    QHeaderView* header = c->ui->treeWidget_checkResults->header();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    Appearance::installObserver(dialog, [c] { c->applySummaryColours(); });

    // Using c as the context object ends the connection when the controller is destroyed, so the
    // lambda cannot run with a dangling pointer.
    QObject::connect(c->ui->treeWidget_checkResults, &QTreeWidget::itemSelectionChanged, c,
                     [c] { c->showSelectedFinding(false); });
    QObject::connect(c->ui->treeWidget_checkResults, &QTreeWidget::itemDoubleClicked, c,
                     [c] { c->showSelectedFinding(true); });
    QObject::connect(c->ui->pushButton_zoom, &QPushButton::clicked, c, [c] { c->showSelectedFinding(true); });
    QObject::connect(c->ui->pushButton_close, &QPushButton::clicked, dialog, &QDialog::close);
    QObject::connect(dialog, &QDialog::finished, c, [c] { c->closing(); });
    if (view) {
        // The view announces its end from its base destructor, when it can no longer be
        // called: forget it before the dialog closes.
        QObject::connect(view, &QObject::destroyed, dialog, [c, dialog] {
            c->view = nullptr;
            dialog->close();
        });
        // A new mesh announces itself through the same signal that feeds the quality histogram,
        // and here it makes the shown results out of date.
        QObject::connect(view, &meshWindow::meshQualityChanged, c, [c] { c->meshChanged(); });
    }
    QObject::connect(c->timer, &QTimer::timeout, c, [c] { c->presentMeshCheckResults(); });
    QObject::connect(c->action, &QAction::triggered, c, [c] { c->startMeshCheck(); });

    if (view)
        dialog->move(view->mapToGlobal(QPoint(12, 12)));
    dialog->show();
    // The first check goes through the same action as later ones. It must come after the
    // connection above, or the trigger would reach no slot.
    c->action->trigger();
}
