// The project the window starts with, and what the stage tabs write into it.
#include "base/logger.h"
#include "app/mainwindow.h"
#include "widgets/logwindow.h"
#include "mainwindowprobe.h"
#include "platform/locations.h"
#include "project/projectfiles.h"
#include "support/hangguard.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns the object stored under "00", which holds the "current" and "state" entries checked
// below. A failed read is recorded without stopping the test and yields an empty object, so the
// caller's comparison then sees empty strings.
QJsonObject status(const QString& folder)
{
    QJsonObject doc;
    EXPECT_TRUE(readJsonObjectFile(projectFilePath(folder), doc));
    return doc.value("00").toObject();
}

// An unreadable file gives an empty array, the same as an empty file, so a comparison of two reads
// means something only once the file is known to exist.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the log as the window displays it, through the text widget's object name; renaming that
// widget in the form breaks every test that calls this.
QString logText(MainWindow& w)
{
    return w.logWindow()->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText();
}

// Restores the working folder that New changes.
struct KeepCurrentFolder {
    // Taken when the object is constructed, so it has to be declared before the window. Locals are
    // destroyed in reverse order, so the folder is put back after the window is gone.
    QString path = QDir::currentPath();
    ~KeepCurrentFolder() { QDir::setCurrent(path); }
};

}  // namespace

// Follows one start from an empty projects root to a created project, checking the folder, the
// file, the signal, the title, the working folder, the message and the log against each other. A
// second window then starts on the same root while the first still exists.
TEST(MainWindowProject, AStartWithoutAProjectMakesOneOnTheFirstTurn)
{
    KeepCurrentFolder keep;
    vrix::test::ScopedPrompt prompt;
    // A projects root of its own: an untouched project left by another test would be reused.
    QTemporaryDir dir;
    const QByteArray root = qgetenv("VRIX_PROJECTS_ROOT");
    qputenv("VRIX_PROJECTS_ROOT", dir.path().toUtf8());
    // A guard rather than a plain call at the end, because a failing ASSERT returns from the test
    // early and the root must be restored then too.
    const auto restoreRoot = qScopeGuard([&] { qputenv("VRIX_PROJECTS_ROOT", root); });
    MainWindow w;
    // Connected before the window is shown, so the signal sent when the project is made is
    // counted.
    QSignalSpy folders(&w, &MainWindow::projectDirTo);
    // Nothing is made before the window is shown and the event loop turns.
    EXPECT_TRUE(w.projectFolder().isEmpty());
    EXPECT_TRUE(prompt->messages.isEmpty());

    w.show();
    // qWaitFor runs the event loop while it polls, which is what lets the deferred project
    // creation happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.projectFolder().isEmpty(); }));
    const QString folder = w.projectFolder();
    EXPECT_EQ(QFileInfo(folder).path(), vrix::platform::projectsRoot());
    EXPECT_TRUE(QFileInfo::exists(projectFilePath(folder)));
    EXPECT_EQ(status(folder).value("current").toString(), "geometry");
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders[0][0].toString(), folder);
    EXPECT_TRUE(w.windowTitle().endsWith(QString::fromUtf8(" \u2022 [") +
                                         QFileInfo(folder).fileName() + "]"));
    EXPECT_EQ(QDir::currentPath(), folder);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Project Created");
    EXPECT_EQ(prompt->messages[0].text, "New project created at:\n" + folder);
    EXPECT_TRUE(
        logText(w).contains(QString::fromUtf8("[ℹ️ Info] New project created at: ") + folder));

    // A second start reuses the untouched project, as it is, and says so.
    const QByteArray file = readBytes(projectFilePath(folder));
    // Drops the first window's message, so the count of one below belongs to the second start
    // alone.
    prompt->messages.clear();
    MainWindow again;
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.projectFolder().isEmpty(); }));
    EXPECT_EQ(again.projectFolder(), folder);
    EXPECT_EQ(readBytes(projectFilePath(folder)), file);
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Project Opened");
    EXPECT_EQ(prompt->messages[0].text, "Opened the unused project at:\n" + folder);
    EXPECT_TRUE(logText(again).contains(QString::fromUtf8("[ℹ️ Info] Unused project opened at: ") +
                                        folder));
    EXPECT_FALSE(logText(again).contains("New project created at:"));
}

// The projects root is placed beneath a regular file, so no folder can be created there, whatever
// the permissions of the user running the test.
TEST(MainWindowProject, AProjectFolderThatCannotBeMadeIsReported)
{
    KeepCurrentFolder keep;
    vrix::test::ScopedPrompt prompt;
    const QString blocker = vrix::test::tempHome() + "/not-a-folder";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray root = qgetenv("VRIX_PROJECTS_ROOT");
    qputenv("VRIX_PROJECTS_ROOT", (blocker + "/Projects").toUtf8());

    MainWindow w;
    w.show();
    // Waits for the message, not for a project folder: the folder stays empty on this path, and
    // waiting for it would only time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt->messages.isEmpty(); }));
    qputenv("VRIX_PROJECTS_ROOT", root);

    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(prompt->messages[0].title, "Error");
    EXPECT_EQ(prompt->messages[0].text, "Failed to create project folder.");
    EXPECT_TRUE(logText(w).contains(
        QString::fromUtf8("[❌ Error][ERR001] Failed to create project folder.")));
    // A failed creation leaves no half-open project behind: the folder is empty and the title is
    // the bare program name, without a bracketed project.
    EXPECT_TRUE(w.projectFolder().isEmpty());
    EXPECT_EQ(w.windowTitle(), "Vrix - Computational Fluid Dynamics Workbench");
}

// Project1 holds a pipe and Project2 a link to a device where their project files belong. Neither
// can be reused and both names are taken, so the start has to arrive at Project3.
TEST(MainWindowProject, AStartPassesOverProjectsItCannotReadAndSaysWhich)
{
    KeepCurrentFolder keep;
    vrix::test::ScopedPrompt prompt;
    QTemporaryDir dir;
    const QByteArray root = qgetenv("VRIX_PROJECTS_ROOT");
    qputenv("VRIX_PROJECTS_ROOT", dir.path().toUtf8());
    // A pipe would block a reader for ever, a link to a device would feed it without end.
    QDir().mkpath(dir.filePath("Project1"));
    const QString pipe = dir.filePath("Project1/project1.vrix");
    // mkfifo takes a native path, hence the conversion with encodeName; it returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    QDir().mkpath(dir.filePath("Project2"));
    const QString link = dir.filePath("Project2/project2.vrix");
    ASSERT_TRUE(QFile::link("/dev/zero", link));

    MainWindow w;
    w.show();
    // The result is kept and asserted only after the root has been restored, so a timeout does not
    // leave the variable pointing at this test's temporary folder.
    const bool made = QTest::qWaitFor([&] { return !w.projectFolder().isEmpty(); });
    qputenv("VRIX_PROJECTS_ROOT", root);
    ASSERT_TRUE(made);
    EXPECT_EQ(w.projectFolder(), dir.filePath("Project3"));
    const QStringList lines = logText(w).split('\n');
    for (const QString& file : {pipe, link}) {
        // Exactly one line may name each file: none would hide the skip from the user, two would
        // report it twice.
        const QStringList named = lines.filter(file);
        ASSERT_EQ(named.size(), 1) << file.toStdString();
        EXPECT_TRUE(
            named[0].contains(QString::fromUtf8("[⚠️ Warning] Skipped the project in ")))
            << named[0].toStdString();
    }
    // Passing over a project must not alter it: no regular file has replaced the pipe, and the
    // link is still a link.
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// The user's material library is read at the start; a named pipe in its place would block the
// start for ever. The start goes on without it and the log says why.
TEST(MainWindowProject, AStartPassesOverAMaterialLibraryItCannotReadAndSaysWhy)
{
    KeepCurrentFolder keep;
    vrix::test::ScopedPrompt prompt;
    // This path is outside the temporary projects root and is shared with other tests that ask for
    // the user's library, so the pipe has to be removed at the end.
    const QString library = vrix::platform::userMaterialsFile();
    QDir().mkpath(QFileInfo(library).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(library).constData(), 0644), 0);
    vrix::test::PipeWatch watch(library);
    {
        MainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.projectFolder().isEmpty(); }));
        EXPECT_FALSE(watch.finish()) << "the start waited on the pipe";
        // Filtering by the full path finds the one line about this library among the other start
        // messages.
        const QStringList named = logText(w).split('\n').filter(library);
        ASSERT_EQ(named.size(), 1) << qPrintable(logText(w));
        EXPECT_TRUE(named[0].endsWith(
            QString::fromUtf8(
                "[❌ Error][ERR030] Material library not read: %1 is not a regular file. Its "
                "materials are not listed.")
                .arg(library)))
            << qPrintable(named[0]);
    }
    // Done after the inner block, when the window is gone. A pipe left here would meet the next
    // window that reads the library, and mkfifo fails on a path that already exists.
    QFile::remove(library);
}

TEST(MainWindowProject, AChangedStageIsRecordedInTheProjectFile)
{
    KeepCurrentFolder keep;
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    MainWindowProbe p{w};
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.projectFolder().isEmpty(); }));
    const QString folder = w.projectFolder();

    // Opens all five stages first, so that the change to "setup" has later stages to set back and
    // the Mesh tab, index 1, can stay current.
    p.applyStageUi("result", 4);
    p.ui().tabWidget->setCurrentIndex(1);
    p.manageTabs("setup");
    EXPECT_EQ(p.ui().tabWidget->currentIndex(), 1);
    EXPECT_EQ(status(folder).value("current").toString(), "setup");
    EXPECT_EQ(status(folder).value("state").toString(), "pending");

    // The stage name goes into the file as given.
    p.manageTabs(" Mesh ");
    EXPECT_EQ(status(folder).value("current").toString(), " Mesh ");

    // Nothing is written while a project is being opened.
    const QByteArray before = [&] {
        QFile f(projectFilePath(folder));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // "geometry" differs from the " Mesh " now stored, so a write made in spite of the flag would
    // change the file's bytes and be noticed.
    p.projectLoading() = true;
    p.manageTabs("geometry");
    p.projectLoading() = false;
    QFile after(projectFilePath(folder));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}
