#pragma once

#include <QPoint>
#include <QRect>

class QTreeWidget;
class QTreeWidgetItem;

// The rectangle (viewport coordinates) in which the tree's style draws the item's check box;
// empty for no item.
QRect treeCheckIndicatorRect(const QTreeWidget* tree, QTreeWidgetItem* item);
// The position (viewport coordinates) lies on the check box of a user-checkable item.
bool isOnTreeCheckIndicator(const QTreeWidget* tree, QTreeWidgetItem* item, const QPoint& pos);
