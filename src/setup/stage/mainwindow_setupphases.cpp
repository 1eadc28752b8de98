// The Setup stage's initial conditions: the two phases' distribution of a VOF case and the
// ignition box of a combustion case, with their previews in the Setup view.
#include "app/mainwindow.h"
#include "geometry/model/geostore.h"
#include "platform/prompt.h"
#include "setup/dialogs/ignitiondialog.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/vofdialog.h"
#include "setup/dialogs/vofinitdialog.h"
#include "setup/stage/setupwindow.h"
#include "ui_MainWindow.h"

#include <QFileInfo>

// Sets how a two-phase case is filled at the start and where a combustion case is ignited. Each
// button slot creates its dialog on first use, connects it to the previews in the Setup view and
// keeps the dialog for later clicks. The phase dialog hands its result back through a signal,
// while the ignition box is read after a modal exec. Both store the result in window members and
// then call manageTabs for the setup stage.
QStringList MainWindow::fluidDomainNames() const
{
    QStringList fluids;
    // A domain without a recorded role counts as fluid. With domains a and b and only b marked
    // solid, the result is a, in mesh order.
    for (const QString& domain : meshDomainNames())
        if (domainRoles.value(domain, QStringLiteral("fluid")) != QLatin1String("solid"))
            fluids.append(domain);
    return fluids;
}

void MainWindow::on_pushButton_phase_clicked()
{
    if (!vofEnabled)
        return;
    const QStringList fluids = fluidDomainNames();
    // No fluid domain at all ends here with the same message as two or more.
    if (fluids.size() != 1) {
        vrix::Prompt::information(this, tr("VOF initial conditions"),
                                  tr("VOF currently supports one fluid domain."));
        return;
    }
    // The connections are made once, together with the dialog. Made on each click, they would run
    // the handlers several times for one signal.
    if (!vofInitDialog) {
        vofInitDialog = new VofInitDialog(this);
        connect(vofInitDialog, &VofInitDialog::configurationApplied, this,
                [this](const setupVofInitialConditions& conditions) {
                    // A result that arrives after VOF was switched off belongs to no case.
                    if (!vofEnabled)
                        return;
                    vofInitialConditions = conditions;
                    manageTabs(QStringLiteral("setup"));
                });
        connect(vofInitDialog, &VofInitDialog::previewCleared, setupView,
                [this] { setupView->clearPreview(true); });
        connect(vofInitDialog, &VofInitDialog::previewRequested, this,
                &MainWindow::previewPhaseDistribution);
    }
    if (materialDialog)
        materialDialog->hide();
    if (vofDialog)
        vofDialog->hide();
    // Loaded on each click, because the phase names, the fluid domain and the stored conditions
    // may have changed since the dialog was last shown.
    vofInitDialog->loadConfiguration(phase1Material.name, phase2Material.name, fluids,
                                     vofInitialConditions);
    placeSetupDialog(vofInitDialog);
}

// Collects what the view can draw the domain from, its boundary face names and an STL file, and
// reports to the user when the preview cannot be made.
void MainWindow::previewPhaseDistribution(const QString& domain,
                                          const setupVofInitialCondition& condition)
{
    if (!setupView)
        return;
    const QStringList names = store ? store->boundaryFaceMap(domain) : QStringList();
    const QStringList domains = meshDomainNames();
    const QString triSurface = projectDir + QStringLiteral("/Mesh/constant/triSurface/");
    // The domain's own surface comes first. The closed geometry is not tied to a domain by name,
    // so it stands in only when the mesh has exactly one domain.
    QString file = triSurface + QStringLiteral("regions/") + domain + QStringLiteral(".stl");
    if (!QFileInfo::exists(file)) {
        file = triSurface + QStringLiteral("closed_geometry.stl");
        if (domains.size() != 1 || !QFileInfo::exists(file))
            file.clear();
    }
    const QString title = tr("Phase distribution preview");
    // With fewer than two domains the view is asked even without names or a file, and its false
    // return brings the message. With two domains and neither source the view is not asked, and
    // the second message appears.
    if (domains.size() < 2 || !names.isEmpty() || !file.isEmpty()) {
        setupView->resetPatchColors(false);
        if (!setupView->previewPhaseDistribution(condition, names, file, phase1Material.name,
                                                 phase2Material.name))
            vrix::Prompt::information(vofInitDialog, title,
                                      tr("A closed fluid-domain surface is required for "
                                         "preview. Load the mesh or geometry first."));
        return;
    }
    vrix::Prompt::information(vofInitDialog, title,
                              tr("The selected domain's surface is not available for preview. "
                                 "Load its mesh or geometry first."));
}

void MainWindow::on_pushButton_ignition_clicked()
{
    if (!ui->pushButton_ignition->isHidden() && combustionModel == 1 && !vofEnabled) {
        if (ui->pushButton_ignition->isChecked()) {
            if (!ignitionDialog) {
                ignitionDialog = new IgnitionDialog(this);
                connect(ignitionDialog, &IgnitionDialog::previewRequested, this,
                        [this](const setupIgnition& box) {
                            if (setupView)
                                setupView->showIgnitionPreview(box);
                        });
                connect(ignitionDialog, &IgnitionDialog::previewCleared, this, [this] {
                    if (setupView)
                        setupView->clearPreview(true);
                });
            }
            ignitionDialog->setIgnition(ignition);
            if (ignitionDialog->exec() == QDialog::Accepted) {
                // A cancelled dialog never gets here, so the stored box stays as it was.
                ignition = ignitionDialog->ignition();
                manageTabs(QStringLiteral("setup"));
            }
        } else {
            // The box and temperature stay for the next time the ignition is switched on.
            ignition.enabled = false;
            manageTabs(QStringLiteral("setup"));
        }
    }
    // The click has already toggled the button, so the summary sets its check state and text again
    // from the stored ignition, also after a cancelled dialog.
    updatePhysicsSummary();
}
