#pragma once

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

namespace vrix::test {

// Whether the item's text, wrapped at word breaks where the tree wraps it, fits the room the
// tree's style gives it in the item's row: no line longer than the room (cut off at the right
// edge) and no line below the row.
inline bool itemTextFits(const QTreeWidget* tree, QTreeWidgetItem* item)
{
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(item);
    option.text = item->text(0);
    option.font = tree->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.features = QStyleOptionViewItem::HasDisplay;
    if (item->flags() & Qt::ItemIsUserCheckable)
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    if (tree->wordWrap())
        option.features |= QStyleOptionViewItem::WrapText;
    const QRect text = tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
    // The style draws the text inside a margin on each side.
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    const QRect room = text.adjusted(margin, 0, -margin, 0);
    const int flags = tree->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    const QRect needed = option.fontMetrics.boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                                                         flags, option.text);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

}  // namespace vrix::test
