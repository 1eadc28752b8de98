// The geometry tree: six categories of stored entities, each entity with its description in the
// display unit, its visibility as a check box and its colour by shape type; bodies with one
// child per edge, and the boundary names of faces under "Named faces".
#include "base/logger.h"
#include "base/units.h"
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/geo.h"
#include "geometry/model/geometryqueries.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/ops/edgepolylines.h"
#include "geometry/stage/geometrylabels.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"
#include "mesh/workflow/mesh.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>
#include <QTreeWidgetItem>

using namespace vrix::geostage;

namespace {

// The key is the fixed identifier that lookups compare; the label is the source text, translated
// only when the tree is built.
struct Category {
    const char* key;
    const char* label;
};
// The order here is the order of the tree. Named faces come last, so a search by name meets an
// entity before a boundary that shares its name.
const Category kCategories[] = {
    {"points", QT_TR_NOOP("Points")},     {"curves", QT_TR_NOOP("Curves")},
    {"surfaces", QT_TR_NOOP("Surfaces")}, {"bodies", QT_TR_NOOP("Bodies")},
    {"planes", QT_TR_NOOP("Planes")},     {"namedFaces", QT_TR_NOOP("Named faces")},
};

// Marks the top-level rows; updateGeometryCategoryCount ignores rows of any other kind.
const QString kCategoryKind = QStringLiteral("category");

DisplayLength currentLength(const Ui::MainWindow& ui)
{
    return displayLength(unitSystem(), ui.pushButton_mm->isChecked());
}

// An invalid colour leaves the row's present colour as it is.
void setShapeColour(QTreeWidgetItem* item, TopAbs_ShapeEnum type)
{
    const QColor colour = shapeTypeColor(type);
    if (colour.isValid())
        item->setForeground(0, colour);
}

}  // namespace

// Empties the tree and lays down the category rows. These must exist before entities are listed:
// getGeo and the named-face methods return without adding a row when their category is not found.
void MainWindow::resetGeometryTree()
{
    QTreeWidget* tree = ui->treeWidget_geo;
    // Each text or check state set on a row would otherwise emit itemChanged, as if the user had
    // clicked.
    const QSignalBlocker quiet(tree);
    tree->clear();
    for (const Category& category : kCategories) {
        auto* item = new QTreeWidgetItem(tree);
        const QString label = tr(category.label);
        item->setData(0, RoleKind, kCategoryKind);
        item->setData(0, RoleCategoryKey, QString::fromLatin1(category.key));
        // The bare label is stored beside the shown text so that the count can be rewritten later
        // without taking "Points (3)" apart.
        item->setData(0, RoleCategoryLabel, label);
        item->setText(0, QStringLiteral("%1 (0)").arg(label));
        // Categories cannot be selected. Auto-tristate makes Qt derive their box from the children
        // and pass a click on it down to them.
        item->setFlags((item->flags() & ~Qt::ItemIsSelectable) | Qt::ItemIsUserCheckable |
                       Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
        item->setExpanded(true);
    }
}

// Looks only at the direct children of the categories, so the edge rows below a body are not
// found. The first match wins, and an empty name matches nothing.
QTreeWidgetItem* MainWindow::findGeometryTreeItem(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    const QTreeWidget* tree = ui->treeWidget_geo;
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = tree->topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i)
            if (category->child(i)->data(0, RoleName).toString() == name)
                return category->child(i);
    }
    return nullptr;
}

QTreeWidgetItem* MainWindow::findGeometryCategoryItem(const QString& key) const
{
    // Compares the stored key, not the visible label, which changes with the language and the
    // count.
    const QTreeWidget* tree = ui->treeWidget_geo;
    for (int c = 0; c < tree->topLevelItemCount(); ++c)
        if (tree->topLevelItem(c)->data(0, RoleCategoryKey).toString() == key)
            return tree->topLevelItem(c);
    return nullptr;
}

void MainWindow::updateGeometryCategoryCount(QTreeWidgetItem* item)
{
    // Accepting null and other rows lets callers pass a parent without checking it first.
    if (!item || item->data(0, RoleKind).toString() != kCategoryKind)
        return;
    const int children = item->childCount();
    item->setText(0, QStringLiteral("%1 (%2)")
                         .arg(item->data(0, RoleCategoryLabel).toString())
                         .arg(children));
    // With three children and two of them checked, the row shows a count of 3 and a partial box.
    // An empty category gives 0 and stays unchecked, because zero is tested first.
    int checked = 0;
    for (int i = 0; i < children; ++i)
        checked += item->child(i)->checkState(0) == Qt::Checked;
    // Qt spreads a full state on an auto-tristate row to its children. That changes none of them
    // here, as a full state is set only when they all agree.
    item->setCheckState(0, checked == 0 ? Qt::Unchecked
                           : checked == children ? Qt::Checked
                                                 : Qt::PartiallyChecked);
}

// Lists an entity or refreshes its row in place. Only the first listing records a creation step
// and writes to the log, so calling it again for the same name is harmless to the history.
void MainWindow::getGeo(const QString& name, const TopoDS_Shape& shape)
{
    if (name.isEmpty() || !store)
        return;
    const std::optional<TopAbs_ShapeEnum> type = entityShapeType(*store, name, shape);
    if (!type)
        return;
    const auto surface = store->surfaceMap().constFind(name);
    const bool isSurface = surface != store->surfaceMap().cend();
    // The isSurface test comes first because the iterator may be read only when the name was
    // found.
    const QString categoryKey = treeCategoryKey(*type, isSurface && surface->construction);

    QTreeWidgetItem* item = findGeometryTreeItem(name);
    const DisplayLength length = currentLength(*ui);
    // The native maps are asked before the CAD shape is described. A body, or anything not matched
    // below, keeps its bare name.
    QString description = name;
    if (const auto p = store->pointMap().constFind(name); p != store->pointMap().cend())
        description = pointEntityLabel(name, *p, length.factor, length.unit);
    else if (const auto e = store->edgeMap().constFind(name); e != store->edgeMap().cend())
        description = edgeEntityLabel(name, *e, length.factor, length.unit);
    else if (isSurface)
        description = surfaceEntityLabel(name, *surface, length.factor, length.unit);
    else if (*type != TopAbs_SOLID)
        description = describeShapeVertices(name, shape, length.factor, length.unit);
    const bool solid = *type == TopAbs_SOLID;
    // The row shows the shortened text, while the tooltip carries the full description.
    const QString text = solid ? name : shortEntityText(description);
    // A listed row keeps the state of its own check box; the store is asked only for a new one.
    const bool visible =
        item ? item->checkState(0) == Qt::Checked : store->isGeometryVisible(name);

    QTreeWidget* tree = ui->treeWidget_geo;
    const QSignalBlocker quiet(tree);
    QTreeWidgetItem* category = findGeometryCategoryItem(categoryKey);
    if (!category)
        return;
    // Taken before the row is created, since item is no longer null afterwards.
    const bool isNew = !item;
    if (isNew) {
        item = new QTreeWidgetItem(category);
        item->setData(0, RoleName, name);
    }
    item->setText(0, text);
    item->setToolTip(0, description);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, visible ? Qt::Checked : Qt::Unchecked);
    setShapeColour(item, *type);

    // Follows the check state set above, because the category's box is worked out from its
    // children.
    updateGeometryCategoryCount(category);
    if (solid)
        addBodyEdgeItems(item);
    syncHiddenBoundaryFaces(*geoView, *store);
    updateStatusBar();
    if (isNew) {
        recordCreationStep(name, shape);
        Logger::instance().log(0, QString(), description);
    }
}

// Rebuilds the edge rows of a body and, on the way, gives the view the edges, face measures,
// volume, centroid and mesh it uses for dimensions.
void MainWindow::addBodyEdgeItems(QTreeWidgetItem* bodyItem)
{
    if (!bodyItem)
        return;
    // The old rows go first, so a body without a native form ends up with no edge rows instead of
    // outdated ones.
    qDeleteAll(bodyItem->takeChildren());
    const QString name = bodyItem->data(0, RoleName).toString();
    vrix::geometry::Solid solid;
    if (!store->nativeSolid(name, solid, 0.0))
        return;

    // The measures first: a new body's polylines may still be in the making on another thread.
    const int faces = vrix::geometry::faceCount(solid);
    // Entry n of both vectors belongs to face n, so they must be filled together and in face
    // order.
    std::vector<double> areas;
    std::vector<vrix::geometry::Point3> centres;
    // A negative count would turn into a huge size in the unsigned cast, hence the floor of zero.
    areas.reserve(std::size_t(std::max(faces, 0)));
    centres.reserve(std::size_t(std::max(faces, 0)));
    for (int n = 0; n < faces; ++n) {
        areas.push_back(vrix::geometry::faceArea(solid, n));
        centres.push_back(vrix::geometry::faceCenter(solid, n));
    }
    const double volume = vrix::geometry::volume(solid);
    const vrix::geometry::Point3 centroid = vrix::geometry::solidCentroid(solid);
    vrix::geometry::SolidMesh surface = vrix::geometry::tessellateSolid(solid, 256);

    // A stored native solid's polylines are kept by the store for the view's overlay too.
    std::shared_ptr<const vrix::geometry::EdgePolylines> edges = store->solidEdges(name);
    // When the store has no polylines for this name, they are computed from the local solid.
    if (!edges)
        edges = std::make_shared<const vrix::geometry::EdgePolylines>(
            vrix::geometry::solidEdgePolylines(solid));
    // The reference stays valid through the loop because the shared pointer above holds the
    // polylines.
    const vrix::geometry::EdgePolylines& polylines = *edges;
    // A stored solid's box is the store's, which the status bar asks for too.
    geoView->setDimensionEdges(
        name, vrix::geometry::nativeSolidEdges(solid, polylines,
                                               store->solidMap().contains(name)
                                                   ? store->solidBounds(name)
                                                   : vrix::geometry::boundingBox(solid)));
    // Both vectors are handed over by move and are not to be used after this call.
    geoView->setDimensionBody(name, std::move(areas), std::move(centres), volume, centroid);
    geoView->setDimensionSurface(name, std::move(surface), true);

    const bool hidden = !store->isGeometryVisible(name);
    const QColor green(80, 220, 80);
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(polylines.size()));
    for (std::size_t k = 0; k < polylines.size(); ++k) {
        const QString number = QString::number(k + 1);
        auto* edge = new QTreeWidgetItem;
        edge->setText(0, tr("Edge %1").arg(number));
        // The label counts from 1 and the stored name from 0: the first edge of Body1 reads "Edge
        // 1" and carries "Body1#edge:0".
        edge->setData(0, RoleName, name + QStringLiteral("#edge:") + QString::number(k));
        edge->setData(0, RoleKind, QStringLiteral("bodyEdge"));
        edge->setData(0, RoleOwnerBody, name);
        // Points are stored as consecutive x, y, z values: (0,0,0) and (1,0,2) become 0, 0, 0, 1,
        // 0, 2. A reader has to take them in threes.
        QList<double> flat;
        flat.reserve(qsizetype(3 * polylines[k].size()));
        for (const vrix::geometry::Point3& p : polylines[k])
            flat << p.x << p.y << p.z;
        edge->setData(0, RoleEdgePolyline, QVariant::fromValue(flat));
        // Replaces the default flags altogether, which leaves edge rows without a check box of
        // their own.
        edge->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
        // Must follow setFlags, which would switch the row on again; edges of a hidden body stay
        // disabled.
        edge->setDisabled(hidden);
        edge->setForeground(0, green);
        edge->setToolTip(0, tr("Edge %1 of %2; select it for Fill or Edge Surface.")
                                .arg(number, name));
        children << edge;
    }
    // The rows are attached in one call, so the tree handles one insertion and not one for each
    // edge.
    bodyItem->addChildren(children);
}

// Adds one row without looking for duplicates, blocking signals or updating the count;
// rebuildNamedFaceItems takes care of these around its calls.
void MainWindow::addNamedFaceItem(const QString& boundaryName, bool internal)
{
    QTreeWidgetItem* category = findGeometryCategoryItem(QStringLiteral("namedFaces"));
    if (!category)
        return;
    auto* item = new QTreeWidgetItem(category);
    item->setText(0, boundaryName);
    // The boundary name doubles as the row's name, so findGeometryTreeItem can find it and its
    // visibility is stored under the same word.
    item->setData(0, RoleName, boundaryName);
    item->setData(0, RoleKind, QStringLiteral("face"));
    item->setData(0, RoleBoundaryName, boundaryName);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, store->isGeometryVisible(boundaryName) ? Qt::Checked : Qt::Unchecked);
    if (isRoleBoundaryName(boundaryName))
        item->setForeground(0, QColor(255, 165, 60));
    if (internal)
        item->setToolTip(0, internalSurfaceFate(boundaryName, false, false));
}

// Discards all named-face rows and makes them anew from both name maps, so it can be called after
// any change to the names.
void MainWindow::rebuildNamedFaceItems()
{
    if (!store)
        return;
    const QSignalBlocker quiet(ui->treeWidget_geo);
    QTreeWidgetItem* category = findGeometryCategoryItem(QStringLiteral("namedFaces"));
    if (!category)
        return;
    qDeleteAll(category->takeChildren());
    // Several faces may share a boundary, but it gets one row: "inlet" and " inlet " are the same
    // after trimming.
    QSet<QString> added;
    // The ordinary map is read first, so a name present in both maps is listed without the
    // internal tooltip.
    for (const QMap<QString, QString>* map : {&store->faceNameMap(), &store->internalFaceNameMap()})
        for (const QString& value : *map) {
            const QString boundary = value.trimmed();
            if (boundary.isEmpty() || added.contains(boundary))
                continue;
            added.insert(boundary);
            addNamedFaceItem(boundary, map == &store->internalFaceNameMap());
        }
    updateGeometryCategoryCount(category);
    syncHiddenBoundaryFaces(*geoView, *store);
}

// Rewrites texts and tooltips after a change of unit. Rows are neither added nor removed, and
// their check states stay.
void MainWindow::refreshGeoListUnits()
{
    if (!store)
        return;
    const QSignalBlocker quiet(ui->treeWidget_geo);
    const DisplayLength length = currentLength(*ui);
    // Refreshed points, edges and surfaces lose their tag with its blank, so they read
    // "Pnt1: (...)" where a newly listed one reads "Pnt1 : (...)".
    const auto untagged = [](QString label, const char* tag) {
        // The label comes in by value, so the caller's full text is still there for the tooltip.
        return label.remove(QLatin1String(tag));
    };
    const QTreeWidget* tree = ui->treeWidget_geo;
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = tree->topLevelItem(c);
        // Only direct children are visited; body edge rows show no lengths and need no refresh.
        for (int i = 0; i < category->childCount(); ++i) {
            QTreeWidgetItem* item = category->child(i);
            const QString name = item->data(0, RoleName).toString();
            if (name.isEmpty())
                continue;
            QString label;
            if (const auto p = store->pointMap().constFind(name); p != store->pointMap().cend()) {
                label = pointEntityLabel(name, *p, length.factor, length.unit);
                item->setText(0, untagged(label, " [Point]"));
            } else if (const auto e = store->edgeMap().constFind(name);
                       e != store->edgeMap().cend()) {
                label = edgeEntityLabel(name, *e, length.factor, length.unit);
                item->setText(0, untagged(label, " [Edge]"));
            } else if (const auto s = store->surfaceMap().constFind(name);
                       s != store->surfaceMap().cend()) {
                label = surfaceEntityLabel(name, *s, length.factor, length.unit);
                item->setText(0, untagged(label, " [Surface]"));
            } else if (store->solidMap().contains(name)) {
                label = name;
                // A body's row shows its name alone, which no unit affects.
                item->setText(0, name);
            } else if (const TopoDS_Shape shape = store->shapeMap().value(name); !shape.IsNull()) {
                // The CAD shape is consulted only for names that none of the native maps hold.
                const bool isSolid = shape.ShapeType() == TopAbs_SOLID;
                label = isSolid ? name
                                : describeShapeVertices(name, shape, length.factor, length.unit);
                item->setText(0, isSolid ? name : shortEntityText(label));
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                setShapeColour(item, shape.ShapeType());
            } else {
                // A row that matches nothing in the store, as a boundary name normally does, keeps
                // its text and tooltip.
                continue;
            }
            item->setToolTip(0, label);
        }
    }
    updateStatusBar();
}

// Takes only the row out of the tree; the stored entity is not touched.
void MainWindow::removeFromListWidget(const QString& name)
{
    QTreeWidgetItem* item = findGeometryTreeItem(name);
    if (!item)
        return;
    const QSignalBlocker quiet(ui->treeWidget_geo);
    // The parent is fetched while the row still exists. Deleting the row detaches it and deletes
    // its edge rows too, so the count that follows is right.
    QTreeWidgetItem* category = item->parent();
    delete item;
    updateGeometryCategoryCount(category);
}

// Gives a new boundary name to the face with this key. An empty key or a name of blanks changes
// nothing.
void MainWindow::getFaceName(const QString& faceSig, const QString& faceName)
{
    const QString name = faceName.trimmed();
    if (faceSig.isEmpty() || name.isEmpty())
        return;
    if (store) {
        // Only a key already in a map is renamed, never added, so an ordinary face does not slip
        // into the internal map or the other way round.
        if (store->faceNameMap().contains(faceSig)) {
            QMap<QString, QString> names = store->faceNameMap();
            names.insert(faceSig, name);
            store->setFaceNameMap(names);
        }
        if (store->internalFaceNameMap().contains(faceSig)) {
            QMap<QString, QString> names = store->internalFaceNameMap();
            names.insert(faceSig, name);
            store->setInternalFaceNameMap(names);
        }
    }
    // The list is built from the maps, so it is redone after both have been written.
    rebuildNamedFaceItems();
    Logger::instance().log(0, QString(), QStringLiteral("Face renamed: %1").arg(name));
}

// Signals are not blocked here, so whatever listens to the tree's current item reacts as it would
// to a click. An unknown name leaves the selection alone.
void MainWindow::selectTreeItem(const QString& name)
{
    if (QTreeWidgetItem* item = findGeometryTreeItem(name)) {
        ui->treeWidget_geo->setCurrentItem(item);
        ui->treeWidget_geo->scrollToItem(item);
    }
}
