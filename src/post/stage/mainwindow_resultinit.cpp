// The Result stage's set-up in the main window: its objects and the connections between the
// result model, the view and the window (the panel's and the animation dialog's are made when
// they are built, mainwindow_resultdialogs.cpp).
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "post/model/post.h"
#include "post/stage/postdialog.h"
#include "post/view/postwindow.h"
#include "setup/dialogs/environmentdialog.h"
#include "setup/model/setup.h"
#include "widgets/appearance.h"
#include "widgets/wrappedtreetext.h"

#include <QDialog>
#include <QSignalBlocker>

// Makes the result model, takes the view from the form and ties both to the window. initResult has
// to run first, because connectResultStage connects the objects it sets. Requests go from the
// window to the model, which answers with grids, entities and drawing requests for the view and
// with the entity lists for both; bar ranges changed in the view travel back to the model. Some
// signals have more than one receiver, and there the order of the connect calls decides which runs
// first.
void MainWindow::initResult()
{
    registerPostRecordTypes();
    post = new Post(this);
    postView = ui->postViewer;
    // ensurePostDialog compares this count with the later one to tell whether a look was applied
    // before the panel existed, so it has to be taken at the start.
    chartThemesAtStart = Appearance::chartThemeCount();
    // An item view receives its mouse events on the viewport, so a filter on the tree itself would
    // miss them.
    ui->treeWidget_Post->viewport()->installEventFilter(this);
    // Makes the tree emit customContextMenuRequested, which connectResultStage ties to postMenu.
    ui->treeWidget_Post->setContextMenuPolicy(Qt::CustomContextMenu);
    // An entity's coordinates with their unit and its variable are wider than the tree: they
    // wrap.
    wrapTreeItemText(ui->treeWidget_Post);
}

// Has to run only once: a second call would double the connections, and with them the loads and
// drawings they start. The environment dialog must exist by now.
void MainWindow::connectResultStage()
{
    connect(postView, &postWindow::viewerSelectionCleared, this, [this] {
        ui->treeWidget_Post->clearSelection();
        // clearSelection() leaves the current item in place, so that is reset separately.
        ui->treeWidget_Post->setCurrentItem(nullptr);
        if (postView)
            postView->clearSelectionHighlight();
    });
    connect(this, &MainWindow::projectDirTo, post, &Post::setPath);
    connect(environmentDialog, &Environment::envToPost, post, &Post::setEnvironment);
    connect(environmentDialog, &Environment::envToPost, postView, &postWindow::setEnvironment);
    // A connection brings only later changes, so the view is given the present reference pressure
    // directly; the material and the phase names below are handed over the same way.
    if (setupModel)
        postView->setEnvironment(setupModel->environment.pRefAbs);
    connect(this, &MainWindow::materialToPost, postView, &postWindow::setMaterial);
    if (!fluidMaterial.name.isEmpty())
        postView->setMaterial(fluidMaterial);
    postView->setVofPhaseNames(vofEnabled ? phase1Material.name : QString(),
                               vofEnabled ? phase2Material.name : QString());
    connect(post, &Post::patchNamesToWin, this, &MainWindow::onPatchNamesReceived);
    connect(post, &Post::resultTimesToMainWin, this, &MainWindow::setResultTimes);
    connect(post, &Post::solverNameToPostWin, postView, &postWindow::setSolverName);
    // Every load, after a run or on Open, takes the reference pressure and the fluid of the
    // setup the case was written from: the gauge pressure is the case's pressure less the one,
    // a kinematic pressure times the other's density.
    connect(this, &MainWindow::solutionToPost, this, [this] {
        if (setupModel) {
            post->setEnvironment(setupModel->pRef);
            postView->setEnvironment(setupModel->pRef);
        }
        if (!fluidMaterial.name.isEmpty())
            emit materialToPost(fluidMaterial);
    });
    // Connected after the lambda above on the same signal, and so run after it: the reference
    // pressure and the fluid are in place before loading starts.
    connect(this, &MainWindow::solutionToPost, post, &Post::loadResults);
    connect(post, &Post::volumeGridToPostWin, postView, &postWindow::setVolumeGrid);
    connect(post, &Post::volumeMBToPostWin, postView, &postWindow::setVolumeMB);
    connect(post, &Post::boundaryMBToPostWin, postView, &postWindow::setBoundaryMB);
    // This and postDataToWin must stay direct connections: on_pushButton_resCoorAdd_clicked
    // compares the list sizes right after emitting, and a queued delivery would show them
    // unchanged.
    connect(this, &MainWindow::xyzToPost, post, &Post::setGeoPost);
    connect(post, &Post::pointToPostWin, postView, &postWindow::drawPoint);
    connect(post, &Post::lineToPostWin, postView, &postWindow::drawLine);
    connect(post, &Post::tempPointToPostWin, postView, &postWindow::drawTempPoint);
    connect(post, &Post::removeTempPointToPostWin, postView, &postWindow::removeTPoint);
    connect(post, &Post::planeToPostWin, postView, &postWindow::drawPlane);
    // The window's copy of the lists first: its deferred visibility pass then follows the view's
    // drawing of the same lists.
    connect(post, &Post::postDataToWin, this, &MainWindow::receivePostData);
    connect(post, &Post::postDataToWin, postView, &postWindow::setPostData);
    connect(postView, &postWindow::planeToPost, post, &Post::planeForReport);
    connect(ui->treeWidget_Post, &QTreeWidget::itemClicked, this,
            &MainWindow::onPostTreeItemClicked);
    // Qt emits itemChanged for changes made by code too, not only for a click on a check box.
    connect(ui->treeWidget_Post, &QTreeWidget::itemChanged, this, &MainWindow::onPostItemChanged);
    connect(this, &MainWindow::visibilityToPostWin, postView, &postWindow::handleVisibility);
    connect(ui->treeWidget_Post, &QWidget::customContextMenuRequested, this,
            &MainWindow::postMenu);
    connect(this, &MainWindow::deleteEntityToPost, post, &Post::deletePostEntity);

    connect(post, &Post::transientResultChanged, this,
            [this](int mode, double, double, const QString& summary) {
                if (postView)
                    postView->setTransientResultSummary(summary);
                ui->pushButton_iso->setEnabled(mode == 0);
                ui->pushButton_resStream->setEnabled(mode == 0);
                ui->pushButton_resSoundPower->setEnabled(mode == 0);
                // Any other mode also closes the two dialogs. They are looked up by object name
                // among the window's direct children, so a different parent or object name would
                // leave them open.
                if (mode == 0)
                    return;
                // The isosurface and streamline dialogs exist only after their first use.
                for (const char* name : {"IsoDialog", "StreamDialog"})
                    if (auto* dialog = findChild<QDialog*>(QString::fromLatin1(name),
                                                           Qt::FindDirectChildrenOnly))
                        dialog->close();
            });
    // A panel not built yet shows no times already.
    connect(this, &MainWindow::clearPostWindow, this, [this] {
        if (postDialog)
            postDialog->setSavedTimes(false, {}, QString());
    });
    connect(post, &Post::drawContourOnPlaneRequested, postView, &postWindow::drawContourOnPlane);
    // The view's vector functions are overloaded, so the wanted version is picked by its parameter
    // types. The bar settings travel with the request.
    connect(post, &Post::drawVectorOnPlaneRequested, postView,
            qOverload<int, const QVector3D&, const QVector3D&, const postBarSettings&>(
                &postWindow::drawVectorOnPlane));
    connect(post, &Post::drawContourOnPatchRequested, postView, &postWindow::drawContourOnPatch);
    connect(post, &Post::drawVectorOnPatchRequested, postView,
            qOverload<const QString&, const postBarSettings&>(&postWindow::drawVectorOnPatch));
    connect(postView, &postWindow::planeContourBarSettingsChanged, post,
            &Post::onPlaneContourBarSettingsChanged);
    connect(postView, &postWindow::planeVectorBarSettingsChanged, post,
            &Post::onPlaneVectorBarSettingsChanged);
    connect(postView, &postWindow::patchContourBarSettingsChanged, post,
            &Post::onPatchContourBarSettingsChanged);
    connect(postView, &postWindow::patchVectorBarSettingsChanged, post,
            &Post::onPatchVectorBarSettingsChanged);
    connect(this, &MainWindow::streamToPostWin, postView, &postWindow::drawStream);
    connect(this, &MainWindow::inletsToPostWin, postView, &postWindow::getInlet);
    connect(this, &MainWindow::transparencyToPostWin, postView,
            [this](double value) { postView->setMeshTransparency(static_cast<int>(value)); });
    connect(this, &MainWindow::wireframeToPostWin, postView, &postWindow::setWFPost);
    {
        const QSignalBlocker blocker(ui->pushButton_mesh);
        ui->pushButton_mesh->setChecked(postView->contourMeshVisible());
    }
    connect(ui->pushButton_mesh, &QAbstractButton::toggled, postView,
            &postWindow::setContourMeshVisible);
    // Without the blocker the button's toggled signal would send the state straight back to the
    // view that reported it.
    connect(postView, &postWindow::contourMeshVisibleChanged, this, [this](bool visible) {
        const QSignalBlocker blocker(ui->pushButton_mesh);
        ui->pushButton_mesh->setChecked(visible);
    });
    // Negated because a checked button stands for a hidden mesh: visible true unchecks it.
    connect(postView, &postWindow::meshVisibleChanged, this, [this](bool visible) {
        const QSignalBlocker blocker(ui->pushButton_clean_res);
        ui->pushButton_clean_res->setChecked(!visible);
    });
    connect(this, &MainWindow::imageToPostWin, postView, &postWindow::screenShot);
    connect(post, &Post::resultDirChanged, postView, &postWindow::setResultDir);
}
