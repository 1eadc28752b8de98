#include "widgets/wrappedtreetext.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace {

// The tree measures a row for an unknown width, as one line; this delegate measures it for the
// width its column gives the item, so the row takes every line the text wraps into.
class WrappingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* tree = qobject_cast<const QTreeView*>(option.widget);
        if (!tree)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem measured = option;
        int width = tree->columnWidth(index.column());
        if (index.column() == 0) {
            // The first column's items stand indented by their depth in the tree.
            int level = tree->rootIsDecorated() ? 1 : 0;
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                ++level;
            width -= level * tree->indentation();
        }
        measured.rect = QRect(0, 0, std::max(width, 1), option.fontMetrics.height());
        measured.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(measured, index);
    }
};

}  // namespace

void wrapTreeItemText(QTreeView* tree)
{
    tree->setWordWrap(true);
    tree->setUniformRowHeights(false);
    tree->setItemDelegate(new WrappingDelegate(tree));
    // A column that changes its width (a scroll bar comes or goes) wraps its rows anew, once the
    // tree has finished laying itself out.
    QObject::connect(tree->header(), &QHeaderView::sectionResized, tree, &QTreeView::doItemsLayout,
                     Qt::QueuedConnection);
}
