#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class QTreeWidgetItem;
class QUrl;

namespace Ui {
class HelpWindow;
}

// The help browser over the help library: a contents tree grouped by chapter, a full-text
// search over titles and page text, and a page view with Back, Home and Forward. Modeless;
// closing it only hides it, so page, history and search survive until it is shown again. The
// whole library is read once, when the window is built.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // An empty help folder means the program's help library.
    explicit HelpWindow(QWidget* parent = nullptr, const QString& helpFolder = QString());
    ~HelpWindow() override;

    // A page path relative to the help folder, optionally followed by "#" and an anchor
    // ("Geometry/pattern.html#steps"); empty shows the contents page.
    void showTopic(const QString& topic);

private:
    struct TopicEntry {
        QString path;
        QString searchText;
        QTreeWidgetItem* item;
    };

    void populateContents();
    void addLinkedTopics();
    void addTopic(const QString& path, const QString& title);
    void applySearch(const QString& text);
    void openFirstShownTopic();
    void syncContentsToSource(const QUrl& source);

    Ui::HelpWindow* ui;
    QString helpRoot;
    QList<TopicEntry> topics;
    QHash<QString, QTreeWidgetItem*> topicItems;
    QHash<QString, QTreeWidgetItem*> categoryItems;
    QHash<QString, bool> savedExpansion;
    bool searchActive = false;
    QTreeWidgetItem* homeItem = nullptr;
};

// The help topic of a widget: its "helpTopic" property, or the nearest ancestor's (through
// the window that owns a dialog). Empty when none on the chain has a non-empty topic.
QString findHelpTopic(const QWidget* widget);

// The topic for F1: that of the widget under the mouse pointer, else of the focus widget,
// else of the active window, else "index.html".
QString contextHelpTopic();

// The one help window of `owner`, created with `owner` as parent on first use.
HelpWindow* ensureHelpWindow(HelpWindow*& window, QWidget* owner);

// F1: shows the context topic in the help window (created on first use), and brings the
// window to the front.
void openContextHelp(HelpWindow*& window, QWidget* owner);
