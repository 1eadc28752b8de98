/*
 * Checks which folder projectManager picks for a new project, what it puts there, and how
 * setStageState updates a project file. The createProject cases seed the root with folders and
 * files, call a fresh manager, then compare the returned folder with what is on disk: an existing
 * name means reuse, a new number means none could be taken. The failure cases block the file or
 * the root itself and watch the prompt. The last two call setStageState directly, where no scan or
 * numbering is involved.
 */
#include "projecttest.h"

#include "project/projectmanager.h"
#include "support/scriptedprompt.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

using namespace vrix::test;

namespace {
// The status that lets createProject hand out an existing project again. The document is not
// empty, which matters below: the scan cases treat an empty one as a folder without a project
// file.
QJsonObject untouched()
{
    return QJsonObject{{"00", QJsonObject{{"current", "geometry"}, {"state", "idle"}}}};
}

const QStringList kStageFolders{"Geometry", "Mesh", "Setup", "Solution", "Result"};
}  // namespace

TEST_F(ProjectTest, NewProjectInAnEmptyRoot)
{
    projectManager pm;
    QString folder;
    ASSERT_TRUE(pm.createProject(folder));
    EXPECT_EQ(folder, root() + "/Project1");
    for (const QString& stage : kStageFolders)
        EXPECT_TRUE(QFileInfo(folder + "/" + stage).isDir()) << stage.toStdString();

    // Read as raw text, because lookups in a parsed object say nothing about where a key stands in
    // the file.
    const QByteArray text = readBytes(folder + "/project1.vrix");
    // The header keys come first, then the status and the sections in stage order.
    const char* const order[] = {"\"# Created at\"", "\"# Project name\"", "\"# Updated at\"",
                                 "\"00\"",           "\"01_Geometry\"",    "\"02_Mesh\"",
                                 "\"03_Setup\"",     "\"04_Solution\"",    "\"05_Result\""};
    // A missing key gives -1, which is never greater than last, so the strict comparison catches
    // absence as well as wrong order, even for the first key.
    qsizetype last = -1;
    for (const char* key : order) {
        const qsizetype at = text.indexOf(key);
        ASSERT_GT(at, last) << key;
        last = at;
    }
    // The indent of four spaces per level is part of the check; a compact write would fail here.
    EXPECT_TRUE(text.contains("\n    \"00\": {\n        \"current\": \"geometry\""));

    const QJsonObject doc = readJson(folder + "/project1.vrix");
    // Three header keys, the status and five sections make nine. An extra top-level key passes the
    // order check above and is caught only here.
    EXPECT_EQ(doc.size(), 9);
    EXPECT_EQ(doc["00"].toObject(),
              (QJsonObject{{"current", "geometry"}, {"state", "idle"}, {"simulation_type", 1}}));
    EXPECT_EQ(doc["# Project name"].toString(), "Project1");
    EXPECT_EQ(doc["# Created at"], doc["# Updated at"]);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d, \\d\\d:\\d\\d:\\d\\d$")
                    .match(doc["# Created at"].toString())
                    .hasMatch());
    // A missing section would also read as an empty object; it is the key search and the count
    // above that prove the sections exist.
    for (const char* section : {"01_Geometry", "02_Mesh", "03_Setup", "04_Solution", "05_Result"})
        EXPECT_EQ(doc[section].toObject(), QJsonObject()) << section;
}

TEST_F(ProjectTest, LastUntouchedProjectInNameOrderIsReused)
{
    // Ten is the smallest count at which text order and number order end on different names:
    // Project9 against Project10.
    for (int n = 1; n <= 10; ++n)
        writeProject(root() + QString("/Project%1").arg(n), untouched());
    // Kept to show that reuse does not rewrite the file, not even its time stamp.
    const QByteArray before = readBytes(root() + "/Project9/project9.vrix");

    projectManager pm;
    QString folder;
    ASSERT_TRUE(pm.createProject(folder));
    // Names compare as text: Project10 sorts between Project1 and Project2.
    EXPECT_EQ(folder, root() + "/Project9");
    EXPECT_EQ(readBytes(root() + "/Project9/project9.vrix"), before);
    EXPECT_TRUE(QFileInfo(folder + "/Solution").isDir());
}

TEST_F(ProjectTest, ScanAndNumberingOfProjectFolders)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QJsonObject>> projects;  // folder name, project file
        QStringList otherEntries;                     // plain files under the root
        QString expected;
    };
    // The two mesh cases differ only in their state: pending pushes the number on to Project2,
    // while idle lets Project1 be taken.
    const QList<Case> cases = {
        {"a file without status counts as untouched",
         {{"Project3", QJsonObject{{"x", 1}}}},
         {},
         "Project3"},
        {"any Project* folder takes part", {{"ProjectAlpha", untouched()}}, {}, "ProjectAlpha"},
        {"a touched project is skipped",
         {{"Project1",
           QJsonObject{{"00", QJsonObject{{"current", "mesh"}, {"state", "pending"}}}}}},
         {},
         "Project2"},
        {"numbering takes over an idle file at another stage",
         {{"Project1", QJsonObject{{"00", QJsonObject{{"current", "mesh"}, {"state", "idle"}}}}}},
         {},
         "Project1"},
        {"a folder holding another file is skipped", {{"Project1", QJsonObject()}}, {}, "Project2"},
        {"a plain file is no folder to take", {}, {"Project1"}, "Project2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty root. If ProjectAlpha were left over, the next case would get
        // it back as untouched instead of Project2.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        for (const auto& [name, doc] : c.projects) {
            // An empty document stands for a folder that holds only notes.txt, not for an empty
            // project file.
            if (doc.isEmpty())
                writeBytes(root() + "/" + name + "/notes.txt", "x");
            else
                writeProject(root() + "/" + name, doc);
        }
        for (const QString& file : c.otherEntries)
            writeBytes(root() + "/" + file, "x");
        projectManager pm;
        QString folder;
        ASSERT_TRUE(pm.createProject(folder));
        EXPECT_EQ(folder, root() + "/" + c.expected);
        EXPECT_TRUE(QFileInfo(folder + "/Result").isDir());
    }
}

TEST_F(ProjectTest, NextFolderTakesAnEmptyFolder)
{
    // A folder with nothing but a hidden subfolder still counts as empty, so number 1 is taken
    // rather than 2.
    QDir().mkpath(root() + "/Project1/.hidden");
    EXPECT_EQ(projectManager::nextProjectFolder(root(), "Project"), root() + "/Project1");
}

TEST_F(ProjectTest, UnwritableProjectFileIsReportedAndTheFolderStays)
{
    ScopedPrompt prompt;
    projectManager pm;
    // A marker value: a failed call must leave the caller's string alone.
    QString folder = "unchanged";
    {
        // The limit lets the stage folders be made but is too small for the text of the project
        // file, so only the last step fails.
        FileSizeLimit limit(16);
        EXPECT_FALSE(pm.createProject(folder));
    }
    EXPECT_EQ(folder, "unchanged");
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(prompt->messages[0].title, "Write Error");
    EXPECT_EQ(prompt->messages[0].text,
              "Failed to write project file:\n" + root() + "/Project1/project1.vrix");
    EXPECT_TRUE(QFileInfo(root() + "/Project1/Geometry").isDir());
}

TEST_F(ProjectTest, RootThatCannotBeMadeFailsQuietly)
{
    ScopedPrompt prompt;
    // A plain file in the middle of the path stops the root from being made whatever the user's
    // permissions are.
    writeBytes(scratch("blocked") + "/file", "x");
    qputenv("VRIX_PROJECTS_ROOT", (scratch("blocked") + "/file/Projects").toUtf8());
    projectManager pm;
    QString folder;
    EXPECT_FALSE(pm.createProject(folder));
    EXPECT_TRUE(prompt->messages.isEmpty());
}

TEST_F(ProjectTest, StageStateKeepsOtherStatusKeysAndCreatesAMissingFile)
{
    projectManager pm;
    const QString folder = root() + "/Case";
    QDir().mkpath(folder);
    ASSERT_TRUE(pm.setStageState(folder, "setup", "pending"));
    QJsonObject doc = readJson(folder + "/case.vrix");
    EXPECT_EQ(doc["00"].toObject(), (QJsonObject{{"current", "setup"}, {"state", "pending"}}));
    EXPECT_TRUE(doc.contains("# Updated at"));
    EXPECT_EQ(doc["01_Geometry"].toObject(), QJsonObject());
    // The time stamp, the status and an empty 01_Geometry: unlike createProject, setStageState
    // does not lay out the other sections.
    EXPECT_EQ(doc.size(), 3);

    // The state key is left out so that the call has to add it, while simulation_type and extra
    // must survive beside it.
    doc["00"] = QJsonObject{{"current", "mesh"}, {"simulation_type", 2}, {"extra", "kept"}};
    doc["unknown"] = QJsonArray{1, "two"};
    writeJson(folder + "/case.vrix", doc);
    ASSERT_TRUE(pm.setStageState(folder, "mesh", "pending"));
    doc = readJson(folder + "/case.vrix");
    EXPECT_EQ(
        doc["00"].toObject(),
        (QJsonObject{
            {"current", "mesh"}, {"state", "pending"}, {"simulation_type", 2}, {"extra", "kept"}}));
    EXPECT_EQ(doc["unknown"], (QJsonArray{1, "two"}));
}

TEST_F(ProjectTest, ProjectFileFollowsTheBaseNameRule)
{
    // The name is cut at the dot and put in lower case, so My.Case gives my.vrix.
    const QString dotted = scratch("My.Case");
    projectManager pm;
    ASSERT_TRUE(pm.setStageState(dotted, "geometry", "idle"));
    EXPECT_TRUE(QFileInfo::exists(dotted + "/my.vrix"));

    // A file spelled in other letter case is found and written in place, not duplicated.
    const QString other = scratch("Other");
    writeJson(other + "/Other.vrix", QJsonObject{{"keep", true}});
    ASSERT_TRUE(pm.setStageState(other, "mesh", "pending"));
    EXPECT_FALSE(QFileInfo::exists(other + "/other.vrix"));
    EXPECT_TRUE(readJson(other + "/Other.vrix")["keep"].toBool());
}
