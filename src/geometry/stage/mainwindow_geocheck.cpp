// The Check button: the visible bodies checked on a worker thread while the user goes on
// inspecting the model, shown in a non-modal dialog that any change of the model makes out of
// date.
#include "base/units.h"
#include "app/mainwindow.h"
#include "widgets/appearance.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrycheck.h"
#include "geometry/stage/geometrycheckdialog.h"
#include "geometry/stage/geometryselection.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <TopAbs_ShapeEnum.hxx>

#include <memory>
#include <thread>

using namespace vrix::geostage;

namespace {

// Shared by every handler of one dialog.
struct CheckState {
    // Null until the first check starts and replaced by a new job for each run. The worker thread
    // holds its own reference, so the job outlives the dialog if need be.
    std::shared_ptr<GeometryCheckJob> job;
    // True until a check starts, which keeps rows and the zoom button from acting without a
    // result.
    bool outOfDate = true;
};

bool running(const CheckState& state)
{
    return state.job && !state.job->finished.load();
}

template <typename T> T* part(QDialog* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

// Reuses the dialog that is already visible or builds a new one, then triggers a check. The
// handlers work through one shared state: `start` copies the visible bodies and launches the
// worker, `poll` notices its end, and `markOutOfDate` reacts to changes of the model. The worker
// does not touch widgets; results reach the tree through the timer on the thread of the user
// interface.
void MainWindow::on_pushButton_check_clicked()
{
    ui->checkBox_dim->setChecked(false);
    button_geoUI(ToolErase);
    // A closed dialog is deleted a little later by the event loop and can still be found here, so
    // an invisible one is passed over.
    for (QDialog* open : findChildren<QDialog*>(QStringLiteral("Dialog_geometryCheck")))
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            if (auto* run = open->findChild<QAction*>(QStringLiteral("action_runGeometryCheck")))
                run->trigger();
            return;
        }

    auto* dialog = new QDialog(this);
    setupGeometryCheckDialog(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    auto* run = new QAction(dialog);
    run->setObjectName(QStringLiteral("action_runGeometryCheck"));
    auto* tree = part<QTreeWidget>(dialog, "treeWidget_checkResults");
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    Appearance::installObserver(dialog, [dialog] { applyCheckDialogColours(dialog); });

    auto state = std::make_shared<CheckState>();
    auto* timer = new QTimer(dialog);
    timer->setInterval(100);
    auto* zoom = part<QPushButton>(dialog, "pushButton_zoom");
    auto* status = part<QLabel>(dialog, "label_checkStatus");
    auto* explanation = part<QLabel>(dialog, "label_explanation");
    auto* suggestion = part<QLabel>(dialog, "label_suggestion");

    // Result rows have a parent; top-level items are headings. The user roles of column 0 hold the
    // body names (+0), the face index or -1 (+1), the explanation (+2), the suggestion (+3) and a
    // flat edge polyline (+6). The texts are shown even for an outdated check, but the view is
    // changed only for a finished and current one.
    const auto showSelected = [this, state, tree, zoom, explanation, suggestion] {
        QTreeWidgetItem* row = tree->currentItem();
        const bool isRow = row && row->parent();
        explanation->setText(isRow ? row->data(0, Qt::UserRole + 2).toString()
                                   : tr("Select a result to inspect it."));
        suggestion->setText(isRow ? row->data(0, Qt::UserRole + 3).toString() : QString());
        const bool finished = state->job && state->job->finished.load();
        const QStringList names = isRow ? row->data(0, Qt::UserRole).toStringList()
                                        : QStringList();
        zoom->setEnabled(!state->outOfDate && finished && !names.isEmpty());
        if (state->outOfDate || !finished || !isRow)
            return;
        if (names.isEmpty()) {
            geoView->clearSelection();
            return;
        }
        const int face = row->data(0, Qt::UserRole + 1).toInt();
        const QVariantList flat = row->data(0, Qt::UserRole + 6).toList();
        // The most specific location wins: an edge path first, then a single entity as a whole,
        // then faces.
        if (!flat.isEmpty()) {
            std::vector<vrix::geometry::Point3> path;
            for (qsizetype i = 0; i + 2 < flat.size(); i += 3)
                path.push_back({flat[i].toDouble(), flat[i + 1].toDouble(), flat[i + 2].toDouble()});
            geoView->highlightBodyEdge(names.first(), path);
        } else if (names.size() == 1 && face == -1) {
            highlightEntityInView(*geoView, *store, names.first(), false);
        } else {
            const GeometryCheckJob& job = *state->job;
            QMap<QString, QSet<int>> faces;
            for (const QString& name : names) {
                if (!store->isGeometryVisible(name))
                    continue;
                QSet<int>& indices = faces[name];
                // An index of -1 stands for the whole body, so its face indices are listed from
                // the report: a faceCount of 6 gives 0 to 5. The body's position in `bodyNames` is
                // also its position in the report.
                if (face != -1) {
                    indices.insert(face);
                    continue;
                }
                const qsizetype body = job.bodyNames.indexOf(name);
                if (body >= 0 && std::size_t(body) < job.report.bodies.size())
                    for (int k = 0; k < job.report.bodies[std::size_t(body)].faceCount; ++k)
                        indices.insert(k);
            }
            geoView->highlightGeometryFaces(faces, QString());
        }
    };
    const auto zoomTo = [this, state, tree, showSelected] {
        QTreeWidgetItem* row = tree->currentItem();
        if (state->outOfDate || !row || !row->parent())
            return;
        // Double-clicking a row that is already selected sends no selection change, so the
        // highlight is renewed before the view moves.
        showSelected();
        std::vector<vrix::geometry::Point3> path;
        const QVariantList flat = row->data(0, Qt::UserRole + 6).toList();
        for (qsizetype i = 0; i + 2 < flat.size(); i += 3)
            path.push_back({flat[i].toDouble(), flat[i + 1].toDouble(), flat[i + 2].toDouble()});
        geoView->focusOnGeometry(row->data(0, Qt::UserRole).toStringList(),
                                 row->data(0, Qt::UserRole + 1).toInt(), path);
    };
    // Asks the worker to stop but does not wait for it. The timer keeps running, because `poll`
    // must still see the end of the job, enable the Check button again and replace the waiting
    // text.
    const auto markOutOfDate = [this, state, zoom, status] {
        // Whether a check was under way is decided before asking it to stop: a worker that
        // stops at once must not make the change look as if it came after the check.
        const bool wasRunning = running(*state);
        state->outOfDate = true;
        if (state->job)
            state->job->cancelRequested.exchange(true);
        zoom->setEnabled(false);
        geoView->clearSelection();
        status->setText(wasRunning
                            ? tr("Model changed. Waiting for the current check to stop; then use "
                                 "Check in the Geometry panel.")
                            : tr("Out of date — model changed. Use Check in the Geometry panel."));
    };
    const auto start = [this, state, dialog, run, tree, zoom, status, explanation, suggestion,
                        timer] {
        if (running(*state))
            return;
        // A new job for each run keeps the flags and the report of an earlier check out of this
        // one.
        auto job = std::make_shared<GeometryCheckJob>();
        job->metresPerUnit = metresPerLengthUnit();
        job->unitLabel = lengthUnitLabel();
        job->simulationType = simulationType == 2 ? 2 : 1;
        // Native solids come first; a CAD solid is added only if its name is not listed yet, so no
        // body is checked twice.
        QStringList candidates = store->solidMap().keys();
        for (auto it = store->shapeMap().cbegin(); it != store->shapeMap().cend(); ++it)
            if (!it.value().IsNull() && it.value().ShapeType() == TopAbs_SOLID &&
                !candidates.contains(it.key()))
                candidates.append(it.key());
        std::vector<vrix::geometry::Solid> solids;
        for (const QString& name : candidates) {
            if (!store->isGeometryVisible(name))
                continue;
            vrix::geometry::Solid solid;
            if (store->nativeSolid(name, solid, 0.0)) {
                job->conversionErrors << QString();
            } else {
                // A body that cannot be converted still gets an empty solid and an error text.
                // `solids`, `conversionErrors` and `bodyNames` therefore keep the same indices: if
                // the second of three fails, the errors are empty, text, empty.
                solid = vrix::geometry::Solid();
                solid.faces.clear();
                job->conversionErrors << tr("Could not obtain a native body definition.");
            }
            solids.push_back(std::move(solid));
            job->bodyNames << name;
        }
        state->job = job;
        state->outOfDate = false;
        {
            // Clearing the tree can change the selection, which would run `showSelected` in the
            // middle of the reset and overwrite the texts.
            const QSignalBlocker quiet(tree);
            tree->clear();
        }
        ui->pushButton_check->setEnabled(false);
        run->setEnabled(false);
        zoom->setEnabled(false);
        part<QLabel>(dialog, "label_errors")->setText(tr("Errors: —"));
        part<QLabel>(dialog, "label_warnings")->setText(tr("Warnings: —"));
        part<QLabel>(dialog, "label_information")->setText(tr("Information: —"));
        explanation->setText(tr("Checking a snapshot of the visible bodies. You can rotate and "
                                "inspect the model."));
        suggestion->clear();
        status->setText(tr("Checking %1 visible bodies…").arg(solids.size()));
        geoView->clearSelection();
        // The thread owns the solids and shares the job, and it captures neither the window nor
        // the dialog, so it may go on after the dialog has closed. The check function is fetched
        // here, before the thread starts. The body count was shown above because `solids` is empty
        // after the move.
        std::thread([job, solids = std::move(solids), check = geometryCheckFunction()] {
            runGeometryCheckJob(job, solids, check);
        }).detach();
        timer->start();
    };
    const auto poll = [this, state, dialog, run, timer, status, showSelected] {
        // The report is read only once `finished` is seen as true; until then it belongs to the
        // worker.
        if (!state->job || !state->job->finished.load())
            return;
        timer->stop();
        ui->pushButton_check->setEnabled(true);
        run->setEnabled(true);
        // The model changed during the check or the job was cancelled, so its rows are not shown.
        // The buttons are enabled above this test, as a new check must be possible in either case.
        if (state->outOfDate || state->job->report.cancelled) {
            status->setText(tr("Out of date — model changed. Use Check in the Geometry panel."));
            return;
        }
        showCheckResultRows(dialog, buildCheckResults(*state->job));
        // Replaces the text about the running check with the prompt to select a result, or with
        // the details of the current row.
        showSelected();
    };

    connect(tree, &QTreeWidget::itemSelectionChanged, dialog, showSelected);
    connect(tree, &QTreeWidget::itemDoubleClicked, dialog, zoomTo);
    connect(zoom, &QPushButton::clicked, dialog, zoomTo);
    connect(part<QPushButton>(dialog, "pushButton_close"), &QPushButton::clicked, dialog,
            &QDialog::close);
    // With the timer stopped `poll` will not run again, so the Check button has to be enabled
    // here.
    connect(dialog, &QDialog::finished, dialog, [this, state, timer] {
        timer->stop();
        if (state->job)
            state->job->cancelRequested.exchange(true);
        ui->pushButton_check->setEnabled(true);
        geoView->clearSelection();
    });
    // Also covers a dialog destroyed without being closed, for instance along with its parent. The
    // handler captures the state alone, because the dialog's widgets must not be used by then.
    connect(dialog, &QObject::destroyed, this, [state] {
        if (state->job)
            state->job->cancelRequested.exchange(true);
    });
    // With the dialog as context, these connections end when it is destroyed. The simulation type
    // is among them because the job takes a copy of it at the start.
    connect(store, &geoStore::geometryMutated, dialog, markOutOfDate);
    connect(store, &geoStore::solidUpdated, dialog, markOutOfDate);
    connect(store, &geoStore::storedShapeReplaced, dialog, markOutOfDate);
    connect(store, &geoStore::geometryRenamed, dialog, markOutOfDate);
    connect(store, &geoStore::geometryVisibilityChanged, dialog, markOutOfDate);
    connect(store, &geoStore::geometryReset, dialog, markOutOfDate);
    connect(ui->comboBox_simulationType, &QComboBox::currentTextChanged, dialog, markOutOfDate);
    connect(timer, &QTimer::timeout, dialog, poll);
    connect(run, &QAction::triggered, dialog, start);

    dialog->move(geoView->mapToGlobal(QPoint(12, 12)));
    dialog->show();
    // Triggered last, when the handlers are connected and the dialog is on screen.
    run->trigger();
}
