// The Result stage's dialogs in the main window, each made on its first use. The panel and the
// animation dialog are wired to the result model and take the state a dialog built at start
// would hold; the times of a loaded result build them (setResultTimes). The isosurface and
// streamline dialogs are filled from the loaded result and the Setup's inlets and outlets, and
// wired to the view.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "post/model/post.h"
#include "post/stage/animdialog.h"
#include "post/stage/isodialog.h"
#include "post/stage/postdialog.h"
#include "post/stage/streamdialog.h"
#include "post/view/postwindow.h"
#include "setup/model/setup.h"
#include "ui_MainWindow.h"
#include "widgets/appearance.h"

#include <QSet>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Trimmed geometry names in order, blank ones and repeats left out.
template <typename Record>
QStringList boundaryNames(const QList<Record>& records)
{
    QStringList names;
    for (const Record& r : records) {
        // The names "inlet1", " inlet1" and an empty one give the single entry "inlet1", at the
        // place of its first use.
        const QString name = r.geometryName.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

}  // namespace

// Makes the panel once and returns the same one afterwards; the early return also keeps the
// connections below from being made twice, which would send each request twice. The panel is a
// child of the window, which deletes it. The model must exist before the first call.
PostDialog* MainWindow::ensurePostDialog()
{
    if (postDialog)
        return postDialog;
    postDialog = new PostDialog(this);
    // A look applied since start recoloured the charts of every dialog that existed then.
    if (Appearance::chartThemeCount() != chartThemesAtStart)
        Appearance::applyChartTheme(Appearance::palette(Appearance::current()), postDialog);
    // Wired before the panel is returned, so that a caller's first use of it, such as
    // setSavedTimes, finds the model already connected. Requests go out as signals, and answers
    // come back as separate signals from the model.
    connect(postDialog, &PostDialog::transientResultRequested, post, &Post::setTransientResult);
    connect(postDialog, &PostDialog::pointHistoryRequested, post, &Post::onPointHistoryRequest);
    connect(post, &Post::pointHistoryReady, postDialog, &PostDialog::setPointHistory);
    connect(post, &Post::pointHistoryFailed, postDialog, &PostDialog::onPointHistoryFailed);
    connect(post, &Post::transientResultChanged, postDialog,
            &PostDialog::setTransientResultState);
    connect(post, &Post::transientResultError, postDialog, &PostDialog::onTransientResultError);
    connect(postDialog, &PostDialog::sPointToPost, post, &Post::onPostPointSelected);
    connect(postDialog, &PostDialog::sLineToPost, post, &Post::onPostLineSelected);
    connect(postDialog, &PostDialog::sPlaneToPost, post, &Post::onPostPlaneSelected);
    connect(postDialog, &PostDialog::sPatchToPost, post, &Post::onPostPatchSelected);
    connect(postDialog, &PostDialog::planeVectorSettingsChanged, post,
            &Post::onPlaneVectorSettingsChanged);
    connect(postDialog, &PostDialog::patchVectorSettingsChanged, post,
            &Post::onPatchVectorSettingsChanged);
    connect(postDialog, &PostDialog::sSurfaceAreaRequest, post, &Post::onSurfaceAreaRequest);
    connect(post, &Post::setSurfaceAreaValue, postDialog, &PostDialog::setSurfaceArea);
    connect(postDialog, &PostDialog::sSurfaceReportRequest, post, &Post::onSurfaceReportRequest);
    connect(postDialog, &PostDialog::sLineReportRequest, post, &Post::onLineReportRequest);
    connect(post, &Post::setScalarReportValue, postDialog, &PostDialog::setScalarValue);
    connect(post, &Post::setIntegralReportValue, postDialog, &PostDialog::setIntegralValue);
    connect(post, &Post::setResultValue, postDialog, &PostDialog::setResultValue);
    connect(post, &Post::setChart, postDialog, &PostDialog::setChartData);
    return postDialog;
}

AnimDialog* MainWindow::ensureAnimDialog()
{
    if (animDialog)
        return animDialog;
    animDialog = new AnimDialog(this);
    // The result model's folder is the one it last announced.
    animDialog->setResultDir(post->resultFolder());
    // Later folders arrive by this signal; the one announced before the dialog existed is read
    // above, as a connection does not replay past signals.
    connect(post, &Post::resultDirChanged, animDialog, &AnimDialog::setResultDir);
    connect(animDialog, &AnimDialog::createAnimationRequested, this,
            &MainWindow::createResultAnimation);
    return animDialog;
}

QPoint MainWindow::floatingDialogPosition() const
{
    // The place is 24 right of and 120 below the window's top left corner, with neither coordinate
    // under 0: a window at (100, 50) gives (124, 170), one at (-200, 50) gives (0, 170).
    const QRect frame = geometry();
    return {std::max(0, frame.left() + 24), std::max(0, frame.top() + 120)};
}

void MainWindow::showFloatingDialog(QDialog* dialog)
{
    dialog->adjustSize();
    // An open dialog keeps the place the user gave it; only a hidden one goes back to the default
    // position.
    if (!dialog->isVisible())
        dialog->move(floatingDialogPosition());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::on_pushButton_iso_clicked()
{
    if (!postView)
        return;
    if (!isoDialog) {
        isoDialog = new IsoDialog(this);
        isoDialog->setModal(false);
        connect(isoDialog, &IsoDialog::applyRequested, postView,
                [this](const QString& field, double value, double opacity) {
                    postView->drawIsosurface(field, value, opacity);
                });
        connect(isoDialog, &IsoDialog::clearRequested, postView, &postWindow::clearIsosurface);
        // The view takes the same grid through a connection made in connectResultStage. Directly
        // connected slots run in the order of connection, so that one has to come first for the
        // ranges read here to belong to the new result. A hidden dialog is left alone, since each
        // opening refreshes it.
        connect(post, &Post::volumeGridToPostWin, isoDialog, [this] {
            if (isoDialog->isVisible())
                refreshIsoDialog();
        });
        connect(this, &MainWindow::clearPostWindow, isoDialog, [this] {
            isoDialog->setFields({});
            isoDialog->close();
        });
    }
    refreshIsoDialog();
    showFloatingDialog(isoDialog);
}

void MainWindow::refreshIsoDialog()
{
    if (!isoDialog || !postView)
        return;
    // Mach needs a compressible single-phase flow (or a gas mixture).
    const bool allowMach = !(vofEnabled || (incompressibleFlow && !gasMixture));
    QStringList names = resultFieldNames(projectDir, true, allowMach);
    names.removeDuplicates();
    const QString q = QStringLiteral("QCriterion");
    // QCriterion is put at the front when the result's field names lack it; it still drops out
    // below if the view has no range for it.
    if (!names.contains(q))
        names.prepend(q);
    // Vectors and the raw pressures give no useful surface; alphat is a wall quantity.
    static const QSet<QString> skipped{QStringLiteral("U"), QStringLiteral("p"),
                                       QStringLiteral("p_rgh"), QStringLiteral("alphat")};
    QList<IsoFieldInfo> fields;
    for (const QString& name : std::as_const(names)) {
        if (skipped.contains(name))
            continue;
        IsoFieldInfo info;
        info.name = name;
        // Fills minimum and maximum. A field for which the view gives no range is left out, so the
        // dialog offers only fields with known limits.
        if (!postView->isoFieldRange(name, info.minimum, info.maximum))
            continue;
        // The two phase fractions take the view's bar title as their label; for other fields the
        // label is not set here.
        if (name == QLatin1String("alpha.phase1") || name == QLatin1String("alpha.phase2"))
            info.label = postView->scalarBarTitle(name);
        fields.append(info);
    }
    isoDialog->setFields(fields);
}

QStringList MainWindow::currentInletPatches() const
{
    return setupModel ? boundaryNames(setupModel->inlets) : QStringList();
}

void MainWindow::refreshStreamDialog()
{
    // Before the dialog exists there is nothing to fill, and each opening calls this again, so
    // changes in the Setup show up then. Inlets come trimmed and without repeats, outlets with
    // their names as the Setup holds them.
    if (!streamDialog)
        return;
    QStringList outlets;
    if (setupModel)
        for (const strOutlet& outlet : setupModel->outlets)
            outlets.append(outlet.geometryName);
    streamDialog->setSurfaces(currentInletPatches(), outlets);
}

void MainWindow::on_pushButton_resStream_clicked()
{
    // clicked arrives after the button has changed, so unchecked means the user has just switched
    // streamlines off. hide() does not emit finished; close() would, and showState would then find
    // the streamlines still drawn and check the button again.
    if (!ui->pushButton_resStream->isChecked()) {
        if (streamDialog)
            streamDialog->hide();
        emit streamToPostWin(false);
        return;
    }
    if (!streamDialog) {
        streamDialog = new StreamDialog(this);
        streamDialog->setModal(false);
        // The button tells whether streamlines are shown.
        const auto showState = [this] {
            const QSignalBlocker quiet(ui->pushButton_resStream);
            ui->pushButton_resStream->setChecked(postView && postView->hasStreamlines());
        };
        connect(streamDialog, &StreamDialog::showRequested, this,
                [this, showState](const QString& patch, bool outlet, int count, bool animate) {
                    // The source is set first because the signal that follows makes the view draw.
                    // showState comes last, so that the button ends up unchecked if the view then
                    // holds no streamlines.
                    if (postView)
                        postView->setStreamSource(patch, outlet, count, animate);
                    emit streamToPostWin(true);
                    showState();
                });
        // The click that opened the dialog left the button checked; closing the dialog without
        // drawing anything unchecks it again.
        connect(streamDialog, &QDialog::finished, this, showState);
        connect(this, &MainWindow::clearPostWindow, streamDialog, [this] {
            streamDialog->setSurfaces({}, {});
            streamDialog->close();
        });
        // A new result has no streamlines yet.
        connect(post, &Post::volumeGridToPostWin, streamDialog, [this] {
            {
                const QSignalBlocker quiet(ui->pushButton_resStream);
                ui->pushButton_resStream->setChecked(false);
            }
            refreshStreamDialog();
        });
    }
    refreshStreamDialog();
    showFloatingDialog(streamDialog);
}
