/*
 * Locates an item's check box by asking the tree's style, so hit tests follow whatever style is in
 * use.
 */
#include "widgets/treecheckindicator.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

QRect treeCheckIndicatorRect(const QTreeWidget* tree, QTreeWidgetItem* item)
{
    if (!tree || !item)
        return {};
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(item);
    // Without this feature flag the style reserves no room for a check box, and there would be no
    // rectangle to test the position against.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.state |= QStyle::State_Enabled;
    option.state |= item->checkState(0) == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
}

bool isOnTreeCheckIndicator(const QTreeWidget* tree, QTreeWidgetItem* item, const QPoint& pos)
{
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
        return false;
    return treeCheckIndicatorRect(tree, item).contains(pos);
}
