/*
 * Drives the help window against small libraries written to temporary folders, and the F1 path
 * against the real one. A test usually builds a Library, opens a Help on its root, acts through
 * the window's own widgets or showTopic(), and then compares the tree outline, the counter text
 * and the browser's source. The context help tests at the end first check how a topic is found
 * from a widget, then how openContextHelp() creates the window and uses it again. Tests that
 * depend on layout, focus or the pointer must show the window and wait for it before they look at
 * results.
 */
#include "widgets/helpwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

// Creates the parent folders first, so callers can write pages in any order. A failed open leaves
// this helper alone; the caller runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Title and body go in unescaped, which lets arc.html below carry markup in its title.
QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
           "</body></html>";
}

// A small library that exercises the contents rules: links on the home page in their own order
// and titles, duplicates, links that must be ignored, pages found only by the folder scan.
struct Library {
    // Declared before `root`, whose initialiser calls dir.filePath(). The folder is deleted with
    // this object, so a Library has to outlive the Help opened on it.
    QTemporaryDir dir;
    QString root;

    Library() : root(dir.filePath("Help"))
    {
        // Two links lead to box.html and the first one's text is expected as its title. "Cell
        // <b>size</b>" is split by markup and must come out as one title. The web, outside, text
        // and missing targets must leave no trace in the tree.
        writeFile(root + "/index.html",
                  "<html><body><p><a href=\"Geometry/box.html\">Box tool</a> and "
                  "<a href=\"Geometry/box.html#corner\">Box corners</a></p>"
                  "<p><a href=\"Mesh/size.html\">Cell <b>size</b></a></p>"
                  "<p><a href=\"http://example.org/a.html\">Web</a> <a href=\"../outside.html\">"
                  "Out</a> <a href=\"notes.txt\">Notes</a> <a href=\"missing.html\">Gone</a></p>"
                  "<p><a href=\"Setup/flow.html#turbulence-model\">Flow</a></p></body></html>");
        // This title differs from the link text "Box tool", so the outline shows which of the two
        // was used.
        writeFile(root + "/Geometry/box.html",
                  page("Geometry \xe2\x80\x94 Box", "<p>Pick two opposite corner points.</p>"));
        // Pushes the "steps" anchor far below the first screen, so that opening the page at it has
        // to scroll.
        QByteArray filler;
        for (int i = 0; i < 150; ++i)
            filler += "<p>Filler paragraph " + QByteArray::number(i) + ".</p>";
        // Not linked from the home page, so its name comes from its own title with the category
        // taken off: "Geometry: Pattern" is expected as "Pattern".
        writeFile(root + "/Geometry/pattern.html",
                  page("Geometry: Pattern",
                       filler + "<h2><a name=\"steps\"></a>Steps</h2><p>Linear steps.</p>"));
        // Without a title the file's base name is expected, "cone".
        writeFile(root + "/Geometry/cone.html", "<html><body><p>No title here.</p></body></html>");
        // The separator is an arrow this time, and the markup in the title must vanish: "Arc
        // tool".
        writeFile(root + "/Geometry/arc.html",
                  page("Geometry \xe2\x86\x92 Arc <i>tool</i>", "<p>Three points.</p>"));
        writeFile(root + "/Mesh/size.html", page("Mesh - Cell size", "<p>Global cell size.</p>"));
        writeFile(root + "/Setup/flow.html",
                  page("Setup \xe2\x80\x94 Flow", "<p>Turbulence model k-omega SST.</p>"));
        // Lies directly in the root, in no category folder, and is expected under "Other topics".
        writeFile(root + "/extra.html", page("Extra page", "<p>Loose page.</p>"));
        writeFile(root + "/Custom/page.html", page("Custom page", "<p>Own folder.</p>"));
        // Differs from "Geometry" only in case and must form a category of its own. This needs a
        // file system that tells the two folders apart.
        writeFile(root + "/geometry/lower.html", page("Lower case", "<p>Other folder.</p>"));
        writeFile(root + "/notes.txt", "not a page");
        // This page and notes.txt do exist, so their links must be ignored for where they lead and
        // what they are, not because the target is absent.
        writeFile(dir.filePath("outside.html"), page("Outside", "<p>Outside.</p>"));
    }
};

// Opens the window on `root` and looks up its parts by object name. `window` comes first because
// the other members are found through it; they are its children and are deleted with it.
struct Help {
    HelpWindow window;
    QTreeWidget* tree;
    QLineEdit* search;
    QLabel* count;
    QTextBrowser* browser;

    explicit Help(const QString& root)
        : window(nullptr, root)
        , tree(window.findChild<QTreeWidget*>("contentsTree"))
        , search(window.findChild<QLineEdit*>("searchEdit"))
        , count(window.findChild<QLabel*>("resultCount"))
        , browser(window.findChild<QTextBrowser*>("textBrowser"))
    {
    }

    QPushButton* button(const char* name) { return window.findChild<QPushButton*>(name); }

    // One line per top-level item: "Title: child, child"; hidden items in brackets.
    QStringList outline() const
    {
        QStringList lines;
        auto label = [](QTreeWidgetItem* item) {
            return item->isHidden() ? "[" + item->text(0) + "]" : item->text(0);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            QStringList children;
            for (int j = 0; j < top->childCount(); ++j)
                children << label(top->child(j));
            lines << label(top) + (children.isEmpty() ? "" : ": " + children.join(", "));
        }
        return lines;
    }

    // The search covers top-level items and respects case, so "Geometry" does not find "geometry".
    // Gives null when there is no such category.
    QTreeWidgetItem* category(const QString& name) const
    {
        const auto found = tree->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // toLocalFile() drops the fragment, so an anchor has to be checked on the source URL itself.
    QString sourcePath() const { return browser->source().toLocalFile(); }
};

}  // namespace

TEST(HelpWindow, ContentsFollowTheHomePageLinksThenTheFolder)
{
    Library lib;
    Help help(lib.root);
    // Linked pages come first in home page order, then the scanned ones sorted without regard to
    // case: Arc tool, cone, Pattern. The built-in categories keep their places and are hidden when
    // empty; other folders follow them.
    EXPECT_EQ(
        help.outline(),
        QStringList({"Help home", "[General]", "Geometry: Box tool, Arc tool, cone, Pattern",
                     "Mesh: Cell size", "Setup: Flow", "[Solution]", "[Result]",
                     "Custom: Custom page", "Other topics: Extra page", "geometry: Lower case"}));
    // Nine pages stand in categories, four of them under Geometry, and the home page makes ten.
    EXPECT_EQ(help.count->text(), "10 topics");
    QTreeWidgetItem* box = help.category("Geometry")->child(0);
    // The item keeps the plain page path, although a second link to this page carried "#corner".
    EXPECT_EQ(box->toolTip(0), "Geometry/box.html");
    EXPECT_EQ(box->data(0, Qt::UserRole).toString(), "Geometry/box.html");
    // General is expanded although it is empty and hidden. The search test relies on this starting
    // state when it checks that the tree is restored.
    EXPECT_TRUE(help.category("General")->isExpanded());
    EXPECT_FALSE(help.category("Geometry")->isExpanded());
    EXPECT_EQ(help.sourcePath(), lib.root + "/index.html");
    // The home page opened at the start must be the first entry in the history, with nothing to go
    // back to.
    EXPECT_FALSE(help.button("pushButton_backward")->isEnabled());
    EXPECT_FALSE(help.button("pushButton_forward")->isEnabled());
}

TEST(HelpWindow, SearchShowsTopicsHoldingEveryWordAndRestoresTheTree)
{
    Library lib;
    Help help(lib.root);
    const QStringList before = help.outline();

    struct Case {
        QString text;
        QString count;
        QStringList shownCategories;
    };
    // Words match inside other words, in any order and case: "ORNE" is found in "corner".
    // "geometry" gives five hits, the four pages under Geometry and lower.html, whose title and
    // text lack the word, so its folder must count too.
    const Case cases[] = {
        {"ORNE box", "1 of 10 topics", {"Geometry"}},
        {"  geometry   ", "5 of 10 topics", {"Geometry", "geometry"}},
        {"omega turbulence", "1 of 10 topics", {"Setup"}},
        {"page", "2 of 10 topics", {"Custom", "Other topics"}},
        {"zzz", "No matching topics", {}},
        {"   ", "10 topics", {}},
    };
    // One window serves all the cases, so each search must also undo the filtering of the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        help.search->setText(c.text);
        EXPECT_EQ(help.count->text(), c.count);
        // Blank text is no search and hides no topics; the restored tree is compared after the
        // loop.
        if (c.text.trimmed().isEmpty())
            continue;
        for (int i = 0; i < help.tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = help.tree->topLevelItem(i);
            // Skips the home item and the categories without pages, whose state does not tell
            // whether a search matched.
            if (top->childCount() == 0)
                continue;
            // A category with a hit must be both visible and open, one without a hit both hidden
            // and closed.
            const bool shown = c.shownCategories.contains(top->text(0));
            EXPECT_EQ(!top->isHidden(), shown) << top->text(0).toStdString();
            EXPECT_EQ(top->isExpanded(), shown) << top->text(0).toStdString();
        }
    }
    help.search->clear();
    // The outline shows titles and hidden items but not which categories are open, hence the two
    // checks that follow.
    EXPECT_EQ(help.outline(), before);
    EXPECT_TRUE(help.category("General")->isExpanded());
    EXPECT_FALSE(help.category("Geometry")->isExpanded());

    // Return opens the first shown topic; with none shown it does nothing.
    help.search->setText("zzz");
    QTest::keyClick(help.search, Qt::Key_Return);
    EXPECT_EQ(help.sourcePath(), lib.root + "/index.html");
    help.search->setText("cell");
    QTest::keyClick(help.search, Qt::Key_Return);
    EXPECT_EQ(help.sourcePath(), lib.root + "/Mesh/size.html");
    // Opening a topic by keyboard must also move the selection in the contents.
    EXPECT_EQ(help.tree->currentItem()->text(0), "Cell size");
}

TEST(HelpWindow, TopicsOpenAtTheirAnchorAndHistoryFollowsTheContents)
{
    Library lib;
    Help help(lib.root);
    // The scroll position means something only once the text is laid out in a visible window lower
    // than the page.
    help.window.resize(800, 400);
    help.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help.window));

    help.window.showTopic("Geometry/pattern.html#steps");
    // Lets pending layout and scrolling finish before the scroll bar is read.
    QApplication::processEvents();
    EXPECT_EQ(help.sourcePath(), lib.root + "/Geometry/pattern.html");
    EXPECT_EQ(help.browser->source().fragment(), "steps");
    EXPECT_GT(help.browser->verticalScrollBar()->value(), 0);
    EXPECT_EQ(help.tree->currentItem()->text(0), "Pattern");
    // Geometry starts closed; it must open so that the selected topic can be seen.
    EXPECT_TRUE(help.category("Geometry")->isExpanded());

    // Back to a page that the search hides ends the search and selects the page.
    help.search->setText("cell");
    help.button("pushButton_backward")->click();
    EXPECT_EQ(help.sourcePath(), lib.root + "/index.html");
    // pattern.html does not contain "cell", so its item is hidden at this moment. It can be
    // selected only if the search is cleared, which the empty field and the full count confirm.
    help.button("pushButton_forward")->click();
    EXPECT_EQ(help.sourcePath(), lib.root + "/Geometry/pattern.html");
    EXPECT_TRUE(help.search->text().isEmpty());
    EXPECT_EQ(help.count->text(), "10 topics");
    EXPECT_EQ(help.tree->currentItem()->text(0), "Pattern");

    // Choosing an item in the contents opens it; a category opens nothing.
    help.tree->setCurrentItem(help.category("Mesh")->child(0));
    // Making the item current is enough to open it; no click is sent.
    EXPECT_EQ(help.sourcePath(), lib.root + "/Mesh/size.html");
    // A category has no page of its own, so the browser must stay on the page it shows.
    help.tree->setCurrentItem(help.category("Mesh"));
    EXPECT_EQ(help.sourcePath(), lib.root + "/Mesh/size.html");
    EXPECT_TRUE(help.button("pushButton_backward")->isEnabled());

    // The file name holds markup on purpose: the message must show "<b>" as text, and must leave
    // out the anchor.
    help.window.showTopic("Geometry/<b>missing.html#top");
    const QString text = help.browser->toPlainText();
    EXPECT_TRUE(text.contains("Help topic unavailable"));
    EXPECT_TRUE(text.contains("The help file Geometry/<b>missing.html could not be found."))
        << text.toStdString();
    help.button("pushButton_home")->click();
    EXPECT_EQ(help.sourcePath(), lib.root + "/index.html");
}

TEST(HelpWindow, MissingFolderOrHomePageIsReportedInTheWindow)
{
    QTemporaryDir dir;
    // The folder is not created, so there is neither a home page nor anything to scan.
    Help none(dir.filePath("nothing"));
    EXPECT_EQ(none.count->text(), "Help files not found");
    // The home item and the six built-in categories do not depend on the files; the empty
    // categories are hidden.
    EXPECT_EQ(none.outline(), QStringList({"Help home", "[General]", "[Geometry]", "[Mesh]",
                                           "[Setup]", "[Solution]", "[Result]"}));
    EXPECT_TRUE(none.browser->toPlainText().contains("The help file index.html could not be"));

    // Now the folder has a page but still no index.html. No link supplies a title, so "Cell size"
    // has to come from the page's own title.
    writeFile(dir.filePath("Help/Mesh/size.html"), page("Mesh - Cell size", "<p>Size.</p>"));
    Help noHome(dir.filePath("Help"));
    EXPECT_EQ(noHome.outline(),
              QStringList({"Help home", "[General]", "[Geometry]", "Mesh: Cell size", "[Setup]",
                           "[Solution]", "[Result]"}));
    // Without a home page just the scanned page counts, so the result is 1 and not 2.
    EXPECT_EQ(noHome.count->text(), "1 topics");
    EXPECT_TRUE(noHome.browser->toPlainText().contains("Help topic unavailable"));
}

// Back, Home and Forward sit side by side at their own width, as a tool bar does, not as three
// bars across the window.
TEST(HelpWindow, HistoryButtonsFormAToolBarRow)
{
    QTemporaryDir dir;
    Help help(dir.filePath("nothing"));
    help.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help.window));
    // Right edge of the button before. Each button must start beyond it, which fixes the order and
    // rules out overlap; starting at 0 also asks for a margin before the first.
    int left = 0;
    for (const char* name : {"pushButton_backward", "pushButton_home", "pushButton_forward"}) {
        SCOPED_TRACE(name);
        QPushButton* b = help.button(name);
        // Equal to the size hint means the layout has not stretched the button.
        EXPECT_EQ(b->width(), b->sizeHint().width());
        EXPECT_GT(b->x(), left);
        left = b->x() + b->width();
    }
    // `left` is now the right edge of Forward, so the whole row fits in the left half of the
    // window.
    EXPECT_LT(left, help.window.width() / 2);
}

TEST(ContextHelp, TopicComesFromTheNearestWidgetThatHasOne)
{
    // Declared before its children, so that they are destroyed first. In the other order the
    // parent would delete objects that live on the stack.
    QWidget window;
    window.setProperty("helpTopic", "General/operation.html");
    QWidget panel(&window);
    panel.setProperty("helpTopic", "Geometry/input.html");
    QPushButton own(&panel);
    own.setProperty("helpTopic", "Geometry/box.html");
    QPushButton none(&panel);
    QPushButton empty(&panel);
    // An empty topic must count as none, so the search goes on to the panel.
    empty.setProperty("helpTopic", "");
    QDialog dialog(&window);
    QWidget plain;

    EXPECT_EQ(findHelpTopic(&own), "Geometry/box.html");
    EXPECT_EQ(findHelpTopic(&none), "Geometry/input.html");
    EXPECT_EQ(findHelpTopic(&empty), "Geometry/input.html");
    // A dialog is a window of its own, yet the search must still go on to its parent.
    EXPECT_EQ(findHelpTopic(&dialog), "General/operation.html");
    // With no parent to ask, or no widget at all, the answer is an empty string.
    EXPECT_EQ(findHelpTopic(&plain), "");
    EXPECT_EQ(findHelpTopic(nullptr), "");
}

TEST(ContextHelp, F1ShowsThePageOfTheControlUnderThePointerAndBackReturnsHome)
{
    QWidget window;
    window.resize(300, 200);
    auto* box = new QPushButton("Box", &window);
    box->setObjectName("pushButton_geoBox");
    box->setProperty("helpTopic", "Geometry/box.html");
    box->setGeometry(10, 10, 80, 30);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 100, 200, 30);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The field has no topic, so the one found below can come only from the button under the
    // pointer.
    field->setFocus();

    QCursor::setPos(box->mapToGlobal(box->rect().center()));
    // The pointer may arrive with a delay, so wait until Qt finds the button under it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(QCursor::pos()) == box; }));
    EXPECT_EQ(contextHelpTopic(), "Geometry/box.html");

    // The real library: the first request builds the window on the contents page.
    HelpWindow* help = nullptr;
    // `help` goes in as null and is filled in by the call. The new window belongs to `window` and
    // is deleted with it.
    openContextHelp(help, &window);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->parent(), &window);
    auto* browser = help->findChild<QTextBrowser*>("textBrowser");
    // Compares just the end of the path, because the folder above the library depends on the
    // installation.
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/Library/Help/Geometry/box.html"));
    EXPECT_TRUE(browser->toPlainText().startsWith("Box"));
    // Back leads to index.html, which shows that the contents page was opened before the topic and
    // is in the history.
    help->findChild<QPushButton*>("pushButton_backward")->click();
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/Library/Help/index.html"));

    // Pointer over a control without a topic, focus on one without: the contents page.
    help->hide();
    // The help window may have taken the activation, and the focus set below needs this window to
    // be active again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QCursor::setPos(field->mapToGlobal(field->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(QCursor::pos()) == field; }));
    HelpWindow* same = help;
    // `help` is no longer null, so the same window must be used again, even though it was hidden.
    openContextHelp(help, &window);
    EXPECT_EQ(help, same);
    EXPECT_TRUE(browser->source().toLocalFile().endsWith("/Library/Help/index.html"));
}
