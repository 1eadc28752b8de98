/*
 * Builds the dialog's widgets in code, gives each one to be reached later an object name, and
 * finds it again by that name whenever texts, colours or results change. No pointers are kept
 * between calls: the dialog is the only shared state, so setup has to run before the other
 * functions. Setup ends by setting the texts but leaves the frames uncoloured, with empty icon
 * labels until the colouring function runs. Filling the tree also stores on each row the data
 * behind it, so that the row can be inspected without the report.
 */
#include "geometry/stage/geometrycheckdialog.h"

#include "widgets/appearance.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vrix::geostage {

namespace {
// The context is part of the translation key and has to stay the same as the one in the
// QT_TRANSLATE_NOOP titles below. The lookup happens at each call, so calling again after a
// language change gives the new text.
QString tr(const char* text)
{
    return QCoreApplication::translate("Dialog_geometryCheck", text);
}

// Searches all descendants, so labels inside the frames and the details box are found too. Gives
// null when no descendant has both this name and this type; the callers here use the result
// unchecked, so a name changed in setup must change in every lookup.
template <typename T> T* child(QDialog* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

struct FrameSpec {
    const char* frame;
    const char* layout;
    const char* icon;
    const char* count;
};
// In CheckGroup order: the colouring function uses one index for this table and for its colours.
const FrameSpec kFrames[] = {
    {"frame_errors", "horizontalLayout_errors", "label_errorIcon", "label_errors"},
    {"frame_warnings", "horizontalLayout_warnings", "label_warningIcon", "label_warnings"},
    {"frame_information", "horizontalLayout_information", "label_informationIcon",
     "label_information"},
};
}  // namespace

// Expects a dialog without a layout, since Qt won't install a second one. The dialog owns
// everything made here through Qt's parent links, so nothing needs deleting.
void setupGeometryCheckDialog(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Dialog_geometryCheck"));
    dialog->setProperty("helpTopic", QStringLiteral("Geometry/geometry_check.html"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/icons/geometry_check.svg")));
    dialog->resize(629, 520);
    dialog->setMinimumSize(560, 400);
    auto* layout = new QVBoxLayout(dialog);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto* counts = new QHBoxLayout;
    counts->setObjectName(QStringLiteral("horizontalLayout"));
    counts->setSpacing(10);
    for (const FrameSpec& spec : kFrames) {
        auto* frame = new QFrame(dialog);
        frame->setObjectName(QString::fromLatin1(spec.frame));
        frame->setMinimumHeight(46);
        auto* row = new QHBoxLayout(frame);
        row->setObjectName(QString::fromLatin1(spec.layout));
        row->setContentsMargins(12, 8, 12, 8);
        auto* icon = new QLabel(frame);
        icon->setObjectName(QString::fromLatin1(spec.icon));
        icon->setFixedSize(24, 24);
        icon->setAlignment(Qt::AlignCenter);
        auto* count = new QLabel(frame);
        count->setObjectName(QString::fromLatin1(spec.count));
        QFont bold = count->font();
        bold.setWeight(QFont::Bold);
        count->setFont(bold);
        row->addWidget(icon);
        row->addWidget(count);
        counts->addWidget(frame, 1);
    }
    layout->addLayout(counts);

    auto* status = new QLabel(dialog);
    status->setObjectName(QStringLiteral("label_checkStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);

    auto* tree = new QTreeWidget(dialog);
    tree->setObjectName(QStringLiteral("treeWidget_checkResults"));
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view take one row's height for all rather than measure each, so a cell can't grow
    // to show several lines.
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setColumnCount(3);
    layout->addWidget(tree, 1);

    auto* details = new QGroupBox(dialog);
    details->setObjectName(QStringLiteral("groupBox_checkDetails"));
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setObjectName(QStringLiteral("verticalLayout_details"));
    for (const char* name : {"label_explanation", "label_suggestion"}) {
        auto* label = new QLabel(details);
        label->setObjectName(QString::fromLatin1(name));
        // Keeps Qt from guessing at rich text, so characters such as < in a message are shown as
        // they are.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detailsLayout->addWidget(label);
    }
    layout->addWidget(details);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (const char* name : {"pushButton_zoom", "pushButton_close"}) {
        auto* button = new QPushButton(dialog);
        button->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter pressed in the tree
        // could then trigger one.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // The lookup works before the button row joins the main layout because the button's parent is
    // already the dialog.
    child<QPushButton>(dialog, "pushButton_zoom")->setEnabled(false);
    layout->addLayout(buttons);
    // Has to come last: it looks up widgets from every section above.
    retranslateGeometryCheckDialog(dialog);
}

// Puts the counts and status back to their starting texts as well, so after a call with results on
// show, showCheckResultRows is needed to bring those back. The tree's rows keep the language they
// were filled in.
void retranslateGeometryCheckDialog(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Geometry check"));
    child<QLabel>(dialog, "label_errors")->setText(tr("Errors: 0"));
    child<QLabel>(dialog, "label_warnings")->setText(tr("Warnings: 0"));
    child<QLabel>(dialog, "label_information")->setText(tr("Information: 0"));
    child<QLabel>(dialog, "label_checkStatus")->setText(tr("Ready to check the geometry."));
    child<QTreeWidget>(dialog, "treeWidget_checkResults")
        ->setHeaderLabels({tr("Entity"), tr("Finding"), tr("Details")});
    child<QGroupBox>(dialog, "groupBox_checkDetails")->setTitle(tr("Details"));
    child<QLabel>(dialog, "label_explanation")->setText(tr("Select a result to inspect it."));
    child<QPushButton>(dialog, "pushButton_zoom")->setText(tr("Zoom to selected"));
    child<QPushButton>(dialog, "pushButton_close")->setText(tr("Close"));
}

// Reads the appearance and the style's icons at the moment of the call, so it has to run again
// after either changes.
void applyCheckDialogColours(QDialog* dialog)
{
    const bool dark = Appearance::current() != Appearance::Classic;
    struct Colours {
        const char* background[2];
        const char* border[2];
        QStyle::StandardPixmap icon;
    };
    const Colours colours[] = {
        {{"#382d30", "#fff0f0"}, {"#685054", "#ddb5b5"}, QStyle::SP_MessageBoxCritical},
        {{"#393529", "#fff7e4"}, {"#6b6040", "#d9c58f"}, QStyle::SP_MessageBoxWarning},
        {{"#2c3540", "#edf5ff"}, {"#496077", "#a8bfd9"}, QStyle::SP_MessageBoxInformation},
    };
    const int set = dark ? 0 : 1;
    for (int i = 0; i < 3; ++i) {
        auto* frame = child<QFrame>(dialog, kFrames[i].frame);
        // The #name selector keeps the border and background to the frame itself; QLabel is also a
        // QFrame. For the errors frame in the classic look, %2 becomes #fff0f0 and %3 #ddb5b5.
        frame->setStyleSheet(
            QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid %3; "
                           "border-radius: 4px; } QLabel { color: %4; background: transparent; "
                           "border: none; padding: 0; }")
                .arg(frame->objectName(), QLatin1String(colours[i].background[set]),
                     QLatin1String(colours[i].border[set]),
                     QLatin1String(dark ? "#ededed" : "#263442")));
        // The size is in logical pixels: at a device pixel ratio of 2 the icon is drawn at up to
        // 48 by 48 pixels and stays sharp in its 24 by 24 label.
        QPixmap pixmap = dialog->style()->standardIcon(colours[i].icon).pixmap(
            QSize(24, 24), dialog->devicePixelRatioF());
        child<QLabel>(dialog, kFrames[i].icon)->setPixmap(pixmap);
    }
}

void showCheckResultRows(QDialog* dialog, const CheckResults& results)
{
    auto* tree = child<QTreeWidget>(dialog, "treeWidget_checkResults");
    // Holds until the function returns, so neither clearing the tree nor choosing the current row
    // at the end reaches slots connected to the tree. The caller has to bring the details box and
    // the Zoom button up to date itself.
    const QSignalBlocker quiet(tree);
    tree->clear();
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_MessageBoxWarning,
                                            QStyle::SP_MessageBoxInformation};
    const char* titles[] = {QT_TRANSLATE_NOOP("Dialog_geometryCheck", "Errors (%1)"),
                            QT_TRANSLATE_NOOP("Dialog_geometryCheck", "Warnings (%1)"),
                            QT_TRANSLATE_NOOP("Dialog_geometryCheck", "Information (%1)")};
    QTreeWidgetItem* groups[3];
    for (int g = 0; g < 3; ++g) {
        groups[g] = new QTreeWidgetItem(tree);
        groups[g]->setText(0, tr(titles[g]).arg(results.counts[std::size_t(g)]));
        // Takes effect only on an item already in a tree, which the constructor above sees to.
        groups[g]->setFirstColumnSpanned(true);
        // Enabled but not selectable, so a click can't select a heading in place of a result.
        groups[g]->setFlags(Qt::ItemIsEnabled);
        groups[g]->setIcon(0, dialog->style()->standardIcon(icons[g]));
    }
    for (const CheckResultRow& row : results.rows) {
        // The group is used directly as an index and must be 0, 1 or 2.
        auto* item = new QTreeWidgetItem(groups[row.group]);
        item->setText(0, row.label);
        item->setText(1, row.finding);
        item->setText(2, row.details);
        // What a reader of the selected row gets from column 0: names at UserRole, face at +1,
        // explanation at +2, suggestion at +3. Changing a number here means changing it wherever
        // the rows are read.
        item->setData(0, Qt::UserRole, row.names);
        item->setData(0, Qt::UserRole + 1, row.face);
        item->setData(0, Qt::UserRole + 2, row.explanation);
        item->setData(0, Qt::UserRole + 3, row.suggestion);
        if (!row.edgePath.empty()) {
            // Three numbers per point in x, y, z order: a path of two points gives six. Rows
            // without a path leave this role unset, so reading it gives an invalid QVariant.
            QVariantList flat;
            for (const geometry::Point3& p : row.edgePath)
                flat << p.x << p.y << p.z;
            item->setData(0, Qt::UserRole + 6, flat);
        }
        item->setToolTip(0, row.label);
        item->setToolTip(1, row.explanation);
        item->setToolTip(2, row.details);
    }
    groups[CheckErrors]->setExpanded(true);
    groups[CheckWarnings]->setExpanded(true);
    groups[CheckInformation]->setExpanded(false);

    child<QLabel>(dialog, "label_errors")->setText(tr("Errors: %1").arg(results.counts[0]));
    child<QLabel>(dialog, "label_warnings")->setText(tr("Warnings: %1").arg(results.counts[1]));
    child<QLabel>(dialog, "label_information")
        ->setText(tr("Information: %1").arg(results.counts[2]));
    child<QLabel>(dialog, "label_checkStatus")->setText(results.status);

    // The most serious group with a count wins: counts of 0, 2 and 5 pick the first warning.
    QTreeWidgetItem* group = results.counts[0] ? groups[0]
                             : results.counts[1] ? groups[1]
                                                 : groups[2];
    // The groups are chosen by count, not by rows; with no rows there is no child to make current.
    if (group->childCount() > 0)
        tree->setCurrentItem(group->child(0));
}

}  // namespace vrix::geostage
