// Checks on the help library the program ships: every page reachable from the contents page,
// every link and anchor pointing somewhere real, and every topic the main window names present.
#include "platform/locations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// What one page gives and needs: `targets` holds each href once, in the order first met, and
// `anchors` holds the names other pages can link to.
struct PageLinks {
    QStringList targets;  // href values as written
    QSet<QString> anchors;
};

// Lets QTextDocument parse the HTML and walks its text fragments, so the links found are the ones
// Qt's rich text engine recognises. A file that cannot be opened records a failure and gives an
// empty result; the calling test goes on.
PageLinks readPage(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    PageLinks links;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Formatting inside a link splits it into several fragments with the same href, hence
            // the check for duplicates. A bare named anchor also passes isAnchor(), but its href
            // is empty.
            if (format.isAnchor() && !format.anchorHref().isEmpty() &&
                !links.targets.contains(format.anchorHref()))
                links.targets << format.anchorHref();
            for (const QString& name : format.anchorNames())
                links.anchors.insert(name);
        }
    return links;
}

// Gives paths relative to `root`, the same form resolve() returns, so the two can be compared as
// strings.
QStringList libraryPages(const QString& root)
{
    QStringList pages;
    QDirIterator it(root, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << QDir(root).relativeFilePath(it.next());
    pages.sort();
    return pages;
}

// "page.html#anchor" relative to `from` (a page path): the page path in the library and the
// anchor; empty page when the link leaves the library.
std::pair<QString, QString> resolve(const QString& root, const QString& from, const QString& href)
{
    // The base is the page itself, not its folder: from "Geometry/box.html", "../index.html"
    // becomes "index.html", and a bare "#corner" stays on box.html.
    const QUrl base = QUrl::fromLocalFile(QDir(root).filePath(from));
    const QUrl url = base.resolved(QUrl(href));
    if (!url.isLocalFile())
        return {};
    const QString path = QDir(root).relativeFilePath(url.toLocalFile());
    return {path.startsWith("../") ? QString() : path, url.fragment()};
}

}  // namespace

TEST(HelpLibrary, EveryPageIsOnTheContentsPageAndEveryLinkArrives)
{
    const QString root = vrix::platform::helpDir();
    const QStringList pages = libraryPages(root);
    ASSERT_TRUE(pages.contains("index.html")) << root.toStdString();
    // Keeps a nearly empty folder from passing, since the loops below would have little to check.
    ASSERT_GT(pages.size(), 80);

    QHash<QString, PageLinks> links;
    for (const QString& page : pages)
        links.insert(page, readPage(QDir(root).filePath(page)));

    // Just the page part counts, so a link to an anchor lists its page too. Links leaving the
    // library add an empty string, which matches no page.
    QSet<QString> listed;
    for (const QString& href : links["index.html"].targets)
        listed.insert(resolve(root, "index.html", href).first);
    for (const QString& page : pages)
        EXPECT_TRUE(page == "index.html" || listed.contains(page))
            << page.toStdString() << " is not on the contents page";

    for (const QString& page : pages) {
        for (const QString& href : links[page].targets) {
            const auto [target, anchor] = resolve(root, page, href);
            // A link out of the library has an empty target and fails here too. Stopping at once
            // also means links[target] below finds an existing key and does not insert into the
            // hash while one of its lists is being walked.
            ASSERT_TRUE(pages.contains(target))
                << page.toStdString() << " links to " << href.toStdString();
            EXPECT_TRUE(anchor.isEmpty() || links[target].anchors.contains(anchor))
                << page.toStdString() << " links to a missing anchor " << href.toStdString();
        }
    }
}

TEST(HelpLibrary, EveryTopicOfTheMainWindowFormHasItsPage)
{
    const QString root = vrix::platform::helpDir();
    QFile form(VRIX_TEST_SOURCE_DIR "/../src/app/MainWindow.ui");
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&form);
    QStringList topics;
    bool inTopic = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Every property start sets the flag anew, so strings belonging to other properties are
        // passed over.
        if (xml.isStartElement() && xml.name() == u"property")
            inTopic = xml.attributes().value("name") == u"helpTopic";
        else if (inTopic && xml.isStartElement() && xml.name() == u"string")
            topics << xml.readElementText();
        else if (xml.isEndElement() && xml.name() == u"property")
            inTopic = false;
    }
    // A parse error also ends the loop above; without this check a topic list cut short could
    // pass.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const QString& topic : topics) {
        if (topic.isEmpty())
            continue;
        const QString page = topic.section('#', 0, 0);
        const QString anchor = topic.section('#', 1);
        ASSERT_TRUE(QFile::exists(QDir(root).filePath(page))) << topic.toStdString();
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(readPage(QDir(root).filePath(page)).anchors.contains(anchor))
                << topic.toStdString();
        }
    }
}
