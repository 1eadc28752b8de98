// The connections between the creation controller, the store, the view and the window. Several
// signals drive more than one receiver, in the order made here: a removal reaches the view, the
// window's selections, the tree and the controller in that order; a rename the window's state
// before the controller and the tree.
#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrydisplay.h"
#include "geometry/window/geowindow.h"
#include "project/projectmanager.h"
#include "ui_MainWindow.h"

#include <QShortcut>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

void MainWindow::connectGeometryStage()
{
    connect(store, &geoStore::geometryMutated, this, &MainWindow::manageTabs);
    connect(this, &MainWindow::xyzToGeo, geo, &Geo::setPoint);
    connect(this, &MainWindow::cancelGeoCreation, geo, &Geo::cancelAllCreation);
    connect(this, &MainWindow::geoToGeoWindow, store, &geoStore::loadShape);
    connect(geo, &Geo::PointToGeoWindow, store, &geoStore::storePoints);
    connect(store, &geoStore::pointUpdated, this, [this](const QString& name) {
        geo->syncPoint(name, store->pointMap().value(name));
        getGeo(name, TopoDS_Shape());
        displayGeometryShape(name, TopoDS_Shape());
    });
    connect(store, &geoStore::nativePointsChanged, this, [this] {
        projectMgr->pointsJson = store->pointsToJson();
        projectMgr->hasPoints = true;
    });
    connect(geo, &Geo::nativeSolidCreated, store, &geoStore::loadSolid);
    connect(store, &geoStore::solidUpdated, this, [this](const QString& name) {
        geo->forgetName(name);
        // The view's triangles are made first, while the store's pool makes the edge polylines
        // the tree lists and the face-key digest: on a large body each takes about as long,
        // and a thread of its own for the triangles would start after them, on a busy core.
        if (const auto solid = store->solidMap().constFind(name);
            solid != store->solidMap().cend())
            solidDisplayAhead = std::make_shared<vrix::geostage::SolidDisplayAhead>(
                vrix::geostage::SolidDisplayAhead{name,
                                                  vrix::geostage::solidDisplayPolyData(*solid)});
        getGeo(name, TopoDS_Shape());
        displayGeometryShape(name, TopoDS_Shape());
        solidDisplayAhead.reset();
    });
    // The solids array is made when the project file is written, for the writes that edits
    // start on the background writer: a new large body's JSON takes long to make.
    projectMgr->solidsProvider = [this] { return store->solidsToJson(); };
    projectMgr->solidsLater = [this] { return store->solidsToJsonLater(); };
    connect(store, &geoStore::nativeSolidsChanged, this, [this] { projectMgr->hasSolids = true; });
    // Commands that hide or show bodies themselves (the enclosure hides its sources, undo and
    // redo put visibility back) change only the store: the view and the tree's check boxes
    // follow it here.
    connect(store, &geoStore::geometryVisibilityChanged, this,
            [this](const QString& name, bool visible) {
                geoView->setGeometryVisibility(name, visible);
                QTreeWidgetItem* item = findGeometryTreeItem(name);
                const Qt::CheckState state = visible ? Qt::Checked : Qt::Unchecked;
                if (!item || item->checkState(0) == state)
                    return;
                const QSignalBlocker quiet(ui->treeWidget_geo);
                item->setCheckState(0, state);
                updateGeometryCategoryCount(item->parent());
            });
    const auto refresh = [this](const QString& name) {
        getGeo(name, TopoDS_Shape());
        displayGeometryShape(name, TopoDS_Shape());
    };
    connect(geo, &Geo::nativeSurfaceCreated, store, &geoStore::loadSurface);
    connect(store, &geoStore::surfaceUpdated, this, refresh);
    connect(store, &geoStore::nativeSurfacesChanged, this, [this] {
        projectMgr->surfacesJson = store->surfacesToJson();
        projectMgr->hasSurfaces = true;
    });
    connect(geo, &Geo::nativeEdgeCreated, store, &geoStore::loadEdge);
    connect(store, &geoStore::edgeUpdated, this, refresh);
    connect(store, &geoStore::nativeEdgesChanged, this, [this] {
        projectMgr->edgesJson = store->edgesToJson();
        projectMgr->hasEdges = true;
    });
    connect(geo, &Geo::LineToGeoWindow, store, &geoStore::storeLines);
    connect(geo, &Geo::bodyAssemblyProgress, this,
            [this](const QString& message) { ui->statusBar->showMessage(message); });
    connect(geo, &Geo::constructionEdgeCompleted, store, &geoStore::autoSplitConstructionEdge);
    connect(store, &geoStore::storedShapeReplaced, geo, &Geo::syncStoredShape);
    connect(store, &geoStore::boundaryFacesMerged, this, &MainWindow::rebuildNamedFaceItems);
    connect(store, &geoStore::boundaryFaceSplit, this, &MainWindow::onBoundaryFaceSplit);
    connect(geo, &Geo::ArcToGeoWindow, store, &geoStore::storeArcs);
    connect(geo, &Geo::CircleToGeoWindow, store, &geoStore::storeCircles);
    connect(geo, &Geo::CurveToGeoWindow, store, &geoStore::storeCurves);
    connect(geo, &Geo::SurfaceToGeoWindow, store, &geoStore::storeSurfaces);
    connect(geo, &Geo::BodyToGeoWindow, store, &geoStore::storeBodies);
    connect(this, &MainWindow::transToGeoWin, geoView, &geoWindow::setTrans);
    connect(this, &MainWindow::wframeToGeoWin, geoView, &geoWindow::setWframe);
    connect(store, &geoStore::geometryAdded, this, &MainWindow::getGeo);
    connect(store, &geoStore::geometryAdded, this, &MainWindow::displayGeometryShape);
    connect(this, &MainWindow::geoToGeoWindow, this, &MainWindow::displayGeometryShape);
    connect(store, &geoStore::geometryRemoved, geoView, &geoWindow::forgetGeometry);
    connect(store, &geoStore::geometryReset, geoView, &geoWindow::clearGeometry);
    connect(this, &MainWindow::clearGeoWindow, geoView, &geoWindow::clearGeometry);
    // Picks held for a pending tool, and the tree's selection, are dropped from several places.
    connect(store, &geoStore::geometryReset, this, &MainWindow::forgetToolSelections);
    connect(store, &geoStore::geometryRenamed, this,
            [this](const QString& oldName, const QString& newName) {
                geoView->renameShape(oldName, newName);
                for (QString* held : {&transformEntityName, &pullFaceName, &firstBooleanPick})
                    if (*held == oldName)
                        *held = newName;
            });
    connect(geo, &Geo::creationSelectionCleared, geoView, &geoWindow::clearSelection);
    connect(geo, &Geo::creationSelectionCleared, this, &MainWindow::clearGeometryTreeSelection);
    connect(geoView, &geoWindow::faceNameRequested, store, &geoStore::nameFace);
    connect(geoView, &geoWindow::facesNameRequested, store, &geoStore::nameFaces);
    connect(geoView, &geoWindow::bodyNameRequested, store, &geoStore::nameBody);
    connect(geoView, &geoWindow::pointSelected, this, &MainWindow::onViewPointPicked);
    connect(geoView, &geoWindow::edgeSelected, this, &MainWindow::onViewEdgePicked);
    connect(geoView, &geoWindow::surfaceSelected, this, &MainWindow::onViewSurfacePicked);
    connect(geoView, &geoWindow::pointSelectionCleared, this,
            [this] {
                forgetToolSelections();
                geo->cancelAllCreation();
                clearGeometryTreeSelection();
            });
    connect(geoView, &geoWindow::faceSelected, this, &MainWindow::onViewFacePicked);
    connect(store, &geoStore::geometryRemoved, this, &MainWindow::onGeometryRemoved);
    QTreeWidget* tree = ui->treeWidget_geo;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QTreeWidget::itemChanged, this, &MainWindow::onGeoItemChanged);
    connect(tree, &QTreeWidget::itemClicked, this, &MainWindow::onGeoItemClicked);
    connect(tree, &QWidget::customContextMenuRequested, this, &MainWindow::onGeoContextMenu);
    connect(geoView, &geoWindow::deleteRequested, this, &MainWindow::deleteCurrentTreeEntry);
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), tree);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, &MainWindow::deleteCurrentTreeEntry);
    connect(store, &geoStore::bodyPicked, this, [this](const QString& name) {
        QTreeWidgetItem* item = findGeometryTreeItem(name);
        if (!item)
            return;
        ui->treeWidget_geo->setCurrentItem(item);
        ui->treeWidget_geo->scrollToItem(item);
        geoView->highlightGeometry(name);
    });
    connect(store, &geoStore::geometryRemoved, this, &MainWindow::removeFromListWidget);
    connect(store, &geoStore::namedFaceToGUI, this, &MainWindow::getFaceName);
    initGeometryNamingHistory();
    connect(store, &geoStore::geometryRenamed, geo, &Geo::renameGeometry);
    connect(store, &geoStore::geometryRenamed, this, &MainWindow::relabelRenamedTreeItem);
    connect(store, &geoStore::geometryRemoved, geo, &Geo::onGeometryRemoved);
}
