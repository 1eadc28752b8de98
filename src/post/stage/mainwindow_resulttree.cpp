// The Result stage's entity tree: built from the lists the result model publishes, with each
// drawable item's check state kept across rebuilds, its visibility sent to the view, and its
// deletion through the context menu.
#include "app/mainwindow.h"
#include "base/units.h"
#include "ui_MainWindow.h"

#include "app/mainwindowhelpers.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/patchclasses.h"
#include "post/compute/resultpatchnames.h"
#include "post/view/postwindow.h"
#include "widgets/treecheckindicator.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// All four roles live on column 0. PostTreeBuilder::add writes them and itemData reads them back,
// so a new role has to be handled in both.
constexpr int IdRole = Qt::UserRole + 1;
constexpr int KindRole = Qt::UserRole + 2;
constexpr int VariableRole = Qt::UserRole + 3;
constexpr int LabelRole = Qt::UserRole + 4;

// What a tree item stands for. The braces that build it fill the fields by position, so their
// order matters. The default value, with id 0 and a blank kind, marks a plain heading that the
// handlers below skip.
struct ItemData {
    int id = 0;
    // One of point, line, plane, contour, vector, patch, patchContour and patchVector, or blank
    // for the Boundaries heading.
    QString kind;
    QString variable;
    QString label;
};

// Returns a copy, which stays valid after the item itself is deleted. An item without these roles
// reads as id 0 and blank texts.
ItemData itemData(const QTreeWidgetItem* item)
{
    return {item->data(0, IdRole).toInt(), item->data(0, KindRole).toString().trimmed(),
            item->data(0, VariableRole).toString().trimmed(),
            item->data(0, LabelRole).toString().trimmed()};
}

// Wider than isPatchPlotKind: it also takes the patch's own row, which has no drawing but is keyed
// by name like its plots.
bool isPatchKind(const QString& kind)
{
    return kind == QLatin1String("patch") || kind == QLatin1String("patchContour") ||
           kind == QLatin1String("patchVector");
}

// Patch plots have no id; they are known by their patch name.
bool isPatchPlotKind(const QString& kind)
{
    return kind == QLatin1String("patchContour") || kind == QLatin1String("patchVector");
}

// Names an item so that its check state can be found again after a rebuild. A contour of T on
// plane 3 gives "contour|3|T", and one on the patch inlet gives "patchContour|inlet|T". Patch
// items all have id 0, so by id their plots would share one key. For the other kinds the label
// stays out, so renaming an entity keeps its state.
QString checkStateKey(const ItemData& data)
{
    const QString owner = isPatchKind(data.kind) ? data.label : QString::number(data.id);
    return data.kind + QLatin1Char('|') + owner + QLatin1Char('|') + data.variable;
}

// Visits each item depth first, a parent before its children. The visitor must not remove items,
// as the walk goes on to read the children of the item just visited.
void forEachItem(QTreeWidget* tree, const std::function<void(QTreeWidgetItem*)>& visit)
{
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        visit(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
}

// Coordinates in metres or feet, as the coordinate fields take them; the caller adds the unit.
QString numbers(std::initializer_list<double> values)
{
    // Lengths can use the velocity conversion because metres to feet has the same factor as m/s to
    // ft/s.
    QStringList texts;
    for (double v : values)
        texts.append(formatFixed(velocityToDisplay(v), 3));
    return texts.join(QStringLiteral(", "));
}

QString unitSuffix()
{
    return QLatin1Char(' ') + footOrMetreLabel();
}

// The trimmed label, or the kind's prefix with the id when it is blank.
QString shownLabel(const QString& label, const char* prefix, int id)
{
    // A blank label with prefix "Pln" and id 4 gives "Pln4".
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(prefix) + QString::number(id) : trimmed;
}

QString withVariable(const QString& text, const QString& variable)
{
    if (variable.trimmed().isEmpty())
        return text;
    return text + QStringLiteral("  -  ") + fieldDisplayName(variable.trimmed(), false);
}

// Builds the tree's items, each checkable one in the state remembered under its key.
class PostTreeBuilder {
public:
    // Keeps only a reference to the states, so the hash must outlive the builder.
    PostTreeBuilder(QTreeWidget* tree, const QHash<QString, Qt::CheckState>& states)
        : tree_(tree), states_(states)
    {
    }

    QTreeWidgetItem* add(QTreeWidgetItem* parent, const QString& text, const ItemData& data,
                         bool checkable, bool expanded)
    {
        // The constructor places the item in the tree, which then owns it; without a parent it
        // becomes a top-level row.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, text);
        item->setToolTip(0, text);
        item->setData(0, IdRole, data.id);
        item->setData(0, KindRole, data.kind);
        item->setData(0, VariableRole, data.variable);
        item->setData(0, LabelRole, data.label);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                           Qt::ItemIsEnabled);
            // A key not seen before starts checked, so a newly made entity is shown at once.
            item->setCheckState(0, states_.value(checkStateKey(data), Qt::Checked));
        } else {
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        item->setExpanded(expanded);
        return item;
    }

private:
    QTreeWidget* tree_;
    const QHash<QString, Qt::CheckState>& states_;
};

}  // namespace

// Collects the states under the keys that PostTreeBuilder::add looks up. Patch rows have no check
// box and are recorded as unchecked, which does no harm, since add reads a state only for
// checkable items.
void MainWindow::recordPostCheckStates(QHash<QString, Qt::CheckState>& states) const
{
    forEachItem(ui->treeWidget_Post, [&states](QTreeWidgetItem* item) {
        const ItemData data = itemData(item);
        if (!data.kind.isEmpty())
            states.insert(checkStateKey(data), item->checkState(0));
    });
}

// Rebuilds the whole tree from the lists. The planes come by reference because a blank label is
// filled in on the record itself. The patch plots come from the member postPatches, not from an
// argument, so that must be up to date before the call.
void MainWindow::populatePostTree(QList<postPoint> points, QList<postLine> lines,
                                  QList<postPlane>& planes, QStringList patchNames)
{
    QTreeWidget* tree = ui->treeWidget_Post;
    QHash<QString, Qt::CheckState> states;
    // Has to come before the clear, which deletes the items that hold the states.
    recordPostCheckStates(states);

    // Filling in texts and check states would otherwise emit itemChanged for items that are only
    // half built.
    const QSignalBlocker blocker(tree);
    tree->clear();
    tree->setRootIsDecorated(true);
    PostTreeBuilder build(tree, states);

    // Entities count from id 1; the handlers below ignore lower ids too.
    for (const postPoint& p : points) {
        if (p.id <= 0)
            continue;
        const QString label = shownLabel(p.label, "Pnt", p.id);
        const QString text =
            withVariable(QStringLiteral("%1 (%2)").arg(label, numbers({p.x, p.y, p.z})) +
                             unitSuffix(),
                         p.variable);
        // The variable is shown in the text but left out of the data, so the key stays "point|2|"
        // when point 2 gets another variable.
        build.add(nullptr, text, {p.id, QStringLiteral("point"), QString(), label}, true, false);
    }
    for (const postLine& l : lines) {
        if (l.id <= 0)
            continue;
        const QString label = shownLabel(l.label, "Ln", l.id);
        const QString text = withVariable(QStringLiteral("%1 (%2) -> (%3)")
                                                  .arg(label, numbers({l.x1, l.y1, l.z1}),
                                                       numbers({l.x2, l.y2, l.z2})) +
                                              unitSuffix(),
                                          l.variable);
        build.add(nullptr, text, {l.id, QStringLiteral("line"), QString(), label}, true, false);
    }
    for (postPlane& pl : planes) {
        if (pl.id <= 0)
            continue;
        // The plane's record takes the label too, so that its plots carry the same one.
        pl.label = shownLabel(pl.label, "Pln", pl.id);
        QTreeWidgetItem* planeItem = build.add(
            nullptr,
            QStringLiteral("%1 (%2)").arg(pl.label, numbers({pl.ox, pl.oy, pl.oz})) + unitSuffix(),
            {pl.id, QStringLiteral("plane"), QString(), pl.label}, true, true);
        // Each plot carries the id and label of its plane, and its own kind and variable tell it
        // apart from the other plots there.
        for (const QString& var : pl.contourVars) {
            if (var.trimmed().isEmpty())
                continue;
            build.add(planeItem,
                      QStringLiteral("Contour - %1").arg(fieldDisplayName(var.trimmed(), false)),
                      {pl.id, QStringLiteral("contour"), var.trimmed(), pl.label}, true, false);
        }
        if (pl.hasVector)
            build.add(planeItem, QStringLiteral("Vector - U"),
                      {pl.id, QStringLiteral("vector"), QStringLiteral("U"), pl.label}, true, false);
    }

    const QStringList shown = resultPatchNames(patchNames);
    if (!shown.isEmpty()) {
        // The blank data keeps this heading out of the recorded states, the visibility pass and
        // the context menu.
        QTreeWidgetItem* boundaries =
            build.add(nullptr, QStringLiteral("Boundaries"), {}, false, true);
        for (const QString& name : shown) {
            if (name.isEmpty())
                continue;
            // The patch row only groups its plots, so it has no check box.
            QTreeWidgetItem* patchItem =
                build.add(boundaries, name, {0, QStringLiteral("patch"), QString(), name}, false,
                          true);
            // The names in the tree are already mapped, so each record's name is mapped the same
            // way before comparing. A patch without a record keeps its row but gets no plots.
            const auto record = std::find_if(
                postPatches.cbegin(), postPatches.cend(),
                [&name](const postPatch& p) { return patchNameFromInterfaceSide(p.name) == name; });
            if (record == postPatches.cend())
                continue;
            for (const QString& var : record->contourVars) {
                if (var.trimmed().isEmpty())
                    continue;
                build.add(patchItem,
                          QStringLiteral("Contour - %1").arg(fieldDisplayName(var.trimmed(), false)),
                          {0, QStringLiteral("patchContour"), var.trimmed(), name}, true, false);
            }
            // Vectors need both the record's flag and a patch that flow passes through.
            if (record->hasVector && isFlowThroughPatch(name, projectDir))
                build.add(patchItem, QStringLiteral("Vector - U"),
                          {0, QStringLiteral("patchVector"), QStringLiteral("U"), name}, true,
                          false);
        }
    }
}

// Sends the state of every drawable item to the view, including the unchecked ones. The blocker
// silences only the tree's own signals; visibilityToPostWin belongs to the window and still goes
// out.
void MainWindow::applyPostTreeVisibilityToView()
{
    QTreeWidget* tree = ui->treeWidget_Post;
    const QSignalBlocker blocker(tree);
    // One drawing for the whole pass, not one per plot.
    const postWindow::RenderHold hold(postView);
    forEachItem(tree, [this](QTreeWidgetItem* item) {
        const ItemData data = itemData(item);
        static const QStringList entityKinds = {QStringLiteral("point"), QStringLiteral("line"),
                                                QStringLiteral("plane"), QStringLiteral("contour"),
                                                QStringLiteral("vector")};
        // Entities and their plots are known by a positive id, patch plots by their label. Patch
        // rows and the heading meet neither test.
        const bool entity = entityKinds.contains(data.kind) && data.id > 0;
        const bool patchPlot = isPatchPlotKind(data.kind) && !data.label.isEmpty();
        if (entity || patchPlot)
            emit visibilityToPostWin(data.id, data.kind, data.variable,
                                     item->checkState(0) == Qt::Checked, data.label);
    });
}

void MainWindow::schedulePostTreeVisibility()
{
    // An open or a new result rebuilds the tree several times in one go; the pass reads the
    // tree as it is when it runs, so one queued pass serves them all.
    if (std::exchange(postTreeVisibilityQueued, true))
        return;
    // Runs once control is back in the event loop, and not at all if the window is gone by then.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that a change made during it can queue another.
        postTreeVisibilityQueued = false;
        applyPostTreeVisibilityToView();
    });
}

// Passes a changed check box on to the view. Checking a contour first unchecks the others of its
// plane or patch: with T and Umag on one plane, checking T sends Umag hidden, then T shown.
void MainWindow::onPostItemChanged(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0 || !(item->flags() & Qt::ItemIsEnabled))
        return;
    const ItemData data = itemData(item);
    if (data.kind.isEmpty() || (!isPatchPlotKind(data.kind) && data.id <= 0))
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    const bool contour =
        data.kind == QLatin1String("contour") || data.kind == QLatin1String("patchContour");
    if (contour && checked && item->parent()) {
        // A plane or a patch shows one contour at a time.
        QList<QTreeWidgetItem*> hidden;
        {
            // Without this, each setCheckState would emit itemChanged for the sibling as well.
            const QSignalBlocker blocker(ui->treeWidget_Post);
            QTreeWidgetItem* parent = item->parent();
            for (int i = 0; i < parent->childCount(); ++i) {
                QTreeWidgetItem* sibling = parent->child(i);
                // Only the same kind gives way, so a vector plot beside the contours stays as it
                // is.
                if (sibling == item || itemData(sibling).kind != data.kind)
                    continue;
                sibling->setCheckState(0, Qt::Unchecked);
                hidden.append(sibling);
            }
            // The tree was silent while these were unchecked, so the view is told here.
            for (QTreeWidgetItem* sibling : hidden) {
                const ItemData s = itemData(sibling);
                emit visibilityToPostWin(s.id, s.kind, s.variable, false, s.label);
            }
        }
    }
    emit visibilityToPostWin(data.id, data.kind, data.variable, checked, data.label);
}

// The position is in the viewport's coordinates, as itemAt expects and as mapToGlobal is given
// below.
void MainWindow::postMenu(const QPoint& pos)
{
    QTreeWidget* tree = ui->treeWidget_Post;
    QTreeWidgetItem* item = tree->itemAt(pos);
    if (!item)
        return;
    const ItemData data = itemData(item);
    if (data.kind.isEmpty() || (!isPatchPlotKind(data.kind) && data.id <= 0))
        return;
    // A right click on a check box only belongs to the check box.
    if (isOnTreeCheckIndicator(tree, item, pos))
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("Delete"));
    // A dismissed menu returns null, which never equals the action. Only the copied data is used
    // after exec, so a tree rebuilt while the menu was open does no harm.
    if (menu.exec(tree->viewport()->mapToGlobal(pos)) == remove)
        emit deleteEntityToPost(isPatchPlotKind(data.kind) ? 0 : data.id, data.kind,
                                data.variable);
}

void MainWindow::receivePostData(QList<postPoint> points, QList<postLine> lines,
                                 QList<postPlane> planes, QList<postPatch> patches)
{
    // Stored before the rebuild, which reads postPatches and writes labels into postPlanes.
    postPoints = std::move(points);
    postLines = std::move(lines);
    postPlanes = std::move(planes);
    postPatches = std::move(patches);
    populatePostTree(postPoints, postLines, postPlanes, postPatchNames);
    schedulePostTreeVisibility();
}

// Keeps the names for later rebuilds. If they arrive before the patch records, the rows appear
// without plots until receivePostData rebuilds the tree.
void MainWindow::onPatchNamesReceived(const QStringList& names)
{
    postPatchNames = names;
    populatePostTree(postPoints, postLines, postPlanes, postPatchNames);
    schedulePostTreeVisibility();
}

// Queues no visibility pass, since only the texts change.
void MainWindow::refreshPostTreeUnits()
{
    // The entities' coordinates again in the chosen system; the check states stay.
    populatePostTree(postPoints, postLines, postPlanes, postPatchNames);
}
