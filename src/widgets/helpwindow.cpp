/*
 * Shows a folder of HTML help pages as a searchable tree of topics beside a text browser.
 * Construction scans the folder into topics and tree items. Selecting an item calls showTopic(),
 * which sets the browser's source, and a change of source, by link or history too, comes back
 * through syncContentsToSource() to select the matching item; blocking the tree's signals there
 * keeps the two from calling each other in a circle. The free functions at the end choose a topic
 * from the widget in use and open a window kept by the caller.
 */
#include "widgets/helpwindow.h"

#include "platform/locations.h"
#include "ui_HelpWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

// addTopic() compares this with a case-folded key, so it has to stay lower case.
const QString kHome = QStringLiteral("index.html");

QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A QTextDocument drops the tags and decodes entities; simplified() then folds line breaks and
// runs of blanks into single blanks.
QString plainTextOfHtml(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().simplified();
}

// A page's title element without markup and without a leading chapter name ("Geometry — Box"
// gives "Box"); the file's base name when that leaves nothing.
QString titleFromHtml(const QString& html, const QString& path)
{
    static const QRegularExpression titleRe(QStringLiteral("<title\\b[^>]*>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    // The separator is required: "Mesh: Quality" becomes "Quality" but "Mesh quality" stays whole.
    // UTF-8 decoding is needed for the dash and arrow in the pattern.
    static const QRegularExpression prefixRe(QString::fromUtf8(
        "^(General|Geometry|Mesh|Setup|Solution|Result)\\s*[\u2014\u2192:-]\\s*"));
    QString title = plainTextOfHtml(titleRe.match(html).captured(1));
    title.remove(prefixRe);
    return title.isEmpty() ? QFileInfo(path).completeBaseName() : title;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent, const QString& helpFolder)
    : QDialog(parent)
    , ui(new Ui::HelpWindow)
    , helpRoot(QFileInfo(helpFolder.isEmpty() ? vrix::platform::helpDir() : helpFolder)
                   .absoluteFilePath())
{
    ui->setupUi(this);
    ui->helpSplitter->setSizes({250, 750});
    ui->helpSplitter->setStretchFactor(0, 0);
    ui->helpSplitter->setStretchFactor(1, 1);

    // Runs before the connections, so filling the tree cannot trigger the handler that loads
    // pages.
    populateContents();

    connect(ui->pushButton_home, &QPushButton::clicked, this, [this] { showTopic(QString()); });
    connect(ui->pushButton_backward, &QPushButton::clicked, ui->textBrowser,
            &QTextBrowser::backward);
    connect(ui->pushButton_forward, &QPushButton::clicked, ui->textBrowser, &QTextBrowser::forward);
    connect(ui->textBrowser, &QTextBrowser::backwardAvailable, ui->pushButton_backward,
            &QPushButton::setEnabled);
    connect(ui->textBrowser, &QTextBrowser::forwardAvailable, ui->pushButton_forward,
            &QPushButton::setEnabled);
    connect(ui->textBrowser, &QTextBrowser::sourceChanged, this, &HelpWindow::syncContentsToSource);
    connect(ui->searchEdit, &QLineEdit::textChanged, this, &HelpWindow::applySearch);
    connect(ui->searchEdit, &QLineEdit::returnPressed, this, &HelpWindow::openFirstShownTopic);
    connect(ui->contentsTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) {
                if (!current)
                    return;
                const QString path = current->data(0, Qt::UserRole).toString();
                if (!path.isEmpty())
                    showTopic(path);
            });
    ui->pushButton_backward->setEnabled(false);
    ui->pushButton_forward->setEnabled(false);
    auto* searchShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), this);
    searchShortcut->setContext(Qt::WindowShortcut);
    connect(searchShortcut, &QShortcut::activated, this, [this] {
        ui->searchEdit->setFocus(Qt::OtherFocusReason);
        ui->searchEdit->selectAll();
    });

    // The first call writes the topic count; the second loads the home page, whose sourceChanged
    // signal, connected above, selects its item.
    applySearch(QString());
    showTopic(QString());
}

HelpWindow::~HelpWindow()
{
    delete ui;
}

// Fills the tree in three passes: home, pages linked from it, then the pages found on disk.
// addTopic() ignores a page it already has, so the earlier pass decides its place and title.
void HelpWindow::populateContents()
{
    QTreeWidget* tree = ui->contentsTree;
    homeItem = new QTreeWidgetItem(tree, {tr("Help home")});
    homeItem->setData(0, Qt::UserRole, kHome);
    homeItem->setToolTip(0, kHome);
    // Created up front to fix their order; addTopic() finds them by folder name, matched exactly
    // in case, and those left empty are hidden at the end.
    for (const char* name : {"General", "Geometry", "Mesh", "Setup", "Solution", "Result"}) {
        auto* item = new QTreeWidgetItem(tree, {QString::fromLatin1(name)});
        item->setExpanded(item->text(0) == QLatin1String("General"));
        categoryItems.insert(item->text(0), item);
    }

    addTopic(kHome, tr("Help home"));
    // The contents page's links give the preferred order and titles.
    addLinkedTopics();
    // Every other page follows in path order, titled by its own title element.
    QStringList pages;
    const QDir root(helpRoot);
    QDirIterator it(helpRoot, {QStringLiteral("*.html")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << root.relativeFilePath(it.next());
    // The directory iterator promises no order, so sorting keeps the tree the same from one start
    // to the next.
    std::sort(pages.begin(), pages.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& page : pages)
        addTopic(page, QString());

    for (QTreeWidgetItem* category : std::as_const(categoryItems))
        category->setHidden(category->childCount() == 0);
}

// Walks the text fragments of the parsed home page. A link with mixed formatting is split into
// several fragments with one href, so text is gathered until the href changes: "Box " and a bold
// "mesh" become "Box mesh".
void HelpWindow::addLinkedTopics()
{
    const QString homeFile = QDir(helpRoot).filePath(kHome);
    const QUrl base = QUrl::fromLocalFile(homeFile);
    QTextDocument doc;
    doc.setBaseUrl(base);
    doc.setHtml(readTextFile(homeFile));

    QString target;
    QString text;
    auto complete = [&] {
        if (!target.isEmpty()) {
            const QUrl url = base.resolved(QUrl(target));
            if (url.isLocalFile()) {
                const QString path = QDir(helpRoot).relativeFilePath(url.toLocalFile());
                if (!path.startsWith(QLatin1String("../")) &&
                    path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
                    addTopic(path, text.simplified());
            }
        }
        target.clear();
        text.clear();
    };
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto frag = block.begin(); !frag.atEnd(); ++frag) {
            const QTextFragment fragment = frag.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href != target) {
                complete();
                target = href;
            }
            if (!target.isEmpty())
                text += fragment.text();
        }
        complete();  // a link never spans two blocks
    }
}

// Adds a page to the tree, the search list and the lookup by key. The key is case-folded, so
// Mesh/Box.html and mesh/box.html count as one topic and the first keeps its title; a missing file
// is ignored.
void HelpWindow::addTopic(const QString& path, const QString& title)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString key = clean.toCaseFolded();
    const QString file = QDir(helpRoot).filePath(clean);
    if (topicItems.contains(key) || !QFileInfo(file).isFile())
        return;
    const QString html = readTextFile(file);

    QTreeWidgetItem* item = homeItem;
    if (key != kHome) {
        // The top folder is the category: Geometry/Box.html goes under Geometry, a page directly
        // in the help folder under "Other topics".
        const QString category = clean.contains(QLatin1Char('/'))
                                     ? clean.section(QLatin1Char('/'), 0, 0)
                                     : tr("Other topics");
        QTreeWidgetItem* parent = categoryItems.value(category);
        if (!parent) {
            parent = new QTreeWidgetItem(ui->contentsTree, {category});
            parent->setExpanded(false);
            categoryItems.insert(category, parent);
        }
        item = new QTreeWidgetItem(parent, {title.isEmpty() ? titleFromHtml(html, clean) : title});
        item->setData(0, Qt::UserRole, clean);
    }
    item->setToolTip(0, clean);

    const QString plain = item == homeItem ? QString() : plainTextOfHtml(html);
    const QString chapter = clean.section(QLatin1Char('/'), 0, 0);
    const QString searchText =
        (chapter + QLatin1Char(' ') + item->text(0) + QLatin1Char(' ') + plain).toCaseFolded();
    topics.append({clean, searchText, item});
    topicItems.insert(key, item);
}

// Shows the topics that contain all the words, in any order and also inside longer words: "box me"
// finds a page with "Mesh box". An empty search matches everything.
void HelpWindow::applySearch(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.toCaseFolded().split(blanks, Qt::SkipEmptyParts);
    const bool active = !words.isEmpty();
    // Saved only on the step from no search to a search; saving at each keystroke would record the
    // expansion that the search itself set.
    if (active && !searchActive)
        for (auto it = categoryItems.cbegin(); it != categoryItems.cend(); ++it)
            savedExpansion.insert(it.key(), it.value()->isExpanded());

    const QSignalBlocker blocker(ui->contentsTree);
    int shown = 0;
    for (const TopicEntry& entry : std::as_const(topics)) {
        const bool match = std::all_of(words.begin(), words.end(), [&](const QString& word) {
            return entry.searchText.contains(word);
        });
        entry.item->setHidden(!match);
        shown += match ? 1 : 0;
    }
    for (auto it = categoryItems.cbegin(); it != categoryItems.cend(); ++it) {
        QTreeWidgetItem* category = it.value();
        bool anyShown = false;
        for (int i = 0; i < category->childCount() && !anyShown; ++i)
            anyShown = !category->child(i)->isHidden();
        category->setHidden(!anyShown);
        if (active)
            category->setExpanded(anyShown);
        else if (searchActive)
            category->setExpanded(savedExpansion.value(it.key(), false));
    }
    searchActive = active;

    if (topics.isEmpty())
        ui->resultCount->setText(tr("Help files not found"));
    else if (shown == 0)
        ui->resultCount->setText(tr("No matching topics"));
    else if (active)
        ui->resultCount->setText(tr("%1 of %2 topics").arg(shown).arg(topics.size()));
    else
        ui->resultCount->setText(tr("%1 topics").arg(topics.size()));
}

// Goes by the order in which topics were added, not by tree position. Setting the current item
// opens the page through the currentItemChanged handler.
void HelpWindow::openFirstShownTopic()
{
    for (const TopicEntry& entry : std::as_const(topics)) {
        if (!entry.item->isHidden()) {
            ui->contentsTree->setCurrentItem(entry.item);
            ui->contentsTree->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// "Mesh/Box.html#size" is split at the # into the page, which is looked up on disk, and the
// fragment "size", which the browser scrolls to. The name in the fallback message is escaped
// because it goes into HTML.
void HelpWindow::showTopic(const QString& topic)
{
    const QString wanted = topic.isEmpty() ? kHome : topic;
    const qsizetype hash = wanted.indexOf(QLatin1Char('#'));
    const QString page = hash < 0 ? wanted : wanted.left(hash);
    const QString file = QDir(helpRoot).filePath(page);
    if (QFileInfo(file).isFile()) {
        QUrl url = QUrl::fromLocalFile(file);
        if (hash >= 0)
            url.setFragment(wanted.mid(hash + 1));
        ui->textBrowser->setSource(url);
        return;
    }
    ui->textBrowser->setHtml(tr("<h2>Help topic unavailable</h2><p>The help file <b>%1</b> could "
                                "not be found. Choose another topic from Contents.</p>")
                                 .arg(page.toHtmlEscaped()));
}

void HelpWindow::syncContentsToSource(const QUrl& source)
{
    if (!source.isLocalFile())
        return;
    const QString path = QDir(helpRoot).relativeFilePath(source.toLocalFile());
    QTreeWidgetItem* item = topicItems.value(QDir::cleanPath(path).toCaseFolded());
    if (!item)
        return;
    // Must come before the expanding below: clearing runs applySearch() at once, which shows the
    // item again but also puts back the saved expansion and could fold its category.
    if (item->isHidden() && !ui->searchEdit->text().isEmpty())
        ui->searchEdit->clear();

    // Without the block, setCurrentItem() could call showTopic() with the bare path and lose the
    // #section the user went to.
    const QSignalBlocker blocker(ui->contentsTree);
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    ui->contentsTree->setCurrentItem(item);
    ui->contentsTree->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

// The nearest widget with a helpTopic property wins; parentWidget() also leads from a dialog to
// the window that owns it. Null or no match gives an empty string.
QString findHelpTopic(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString topic = w->property("helpTopic").toString();
        if (!topic.isEmpty())
            return topic;
    }
    return {};
}

// Tries the widget under the pointer, then the focus, then the active window; the home page is the
// last resort, so the result is not empty.
QString contextHelpTopic()
{
    QString topic = findHelpTopic(QApplication::widgetAt(QCursor::pos()));
    if (topic.isEmpty())
        topic = findHelpTopic(QApplication::focusWidget());
    if (topic.isEmpty())
        topic = findHelpTopic(QApplication::activeWindow());
    return topic.isEmpty() ? kHome : topic;
}

// The caller's pointer must start as null; later calls return the same window and ignore the
// owner. A given owner deletes the window, so the pointer must not be used after that.
HelpWindow* ensureHelpWindow(HelpWindow*& window, QWidget* owner)
{
    if (!window)
        window = new HelpWindow(owner, QString());
    return window;
}

void openContextHelp(HelpWindow*& window, QWidget* owner)
{
    // Read before the help window is shown and activated, because that changes the focus and
    // active window the choice depends on.
    const QString topic = contextHelpTopic();
    HelpWindow* help = ensureHelpWindow(window, owner);
    help->showTopic(topic);
    help->show();
    help->raise();
    help->activateWindow();
}
