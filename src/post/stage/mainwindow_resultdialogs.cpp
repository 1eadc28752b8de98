// The Result stage's isosurface and streamline dialogs in the main window: made on their first
// use, filled from the loaded result and the Setup's inlets and outlets, and wired to the view.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "post/model/post.h"
#include "post/stage/isodialog.h"
#include "post/stage/streamdialog.h"
#include "post/view/postwindow.h"
#include "setup/model/setup.h"
#include "ui_MainWindow.h"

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
        const QString name = r.geometryName.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

}  // namespace

QPoint MainWindow::floatingDialogPosition() const
{
    const QRect frame = geometry();
    return {std::max(0, frame.left() + 24), std::max(0, frame.top() + 120)};
}

void MainWindow::showFloatingDialog(QDialog* dialog)
{
    dialog->adjustSize();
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
        if (!postView->isoFieldRange(name, info.minimum, info.maximum))
            continue;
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
                    if (postView)
                        postView->setStreamSource(patch, outlet, count, animate);
                    emit streamToPostWin(true);
                    showState();
                });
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
