// The naming history in the window: saved with the project file by the project writer, read back
// by its reader and restored; refused whole when it is wrong; the archive reused while the
// history is unchanged or was made by the background writer from the same stacks; boundary-name
// edits as steps; and the save on close.
#include "geometry/kernel/solid.h"
#include "geometry/model/historyarchive.h"
#include "geometry/stage/geometrytools.h"
#include "platform/backgroundwrites.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "stagefixture.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QFile>

using namespace vrix::geostage;

namespace {

class GeoNamingTest : public GeoStageTest {
protected:
    void makeNamedHiddenBodyWithHistory()
    {
        vrix::geometry::Solid box;
        ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {0.01, 0.01, 0.01}, box));
        p.activeTool() = ToolBox;
        p.store().loadSolid("Body1", box);
        p.store().loadSolid("Body2", box);
        p.store().loadSolid("Body3", box);
        p.store().setFaceNameMap({{p.store().faceKey("Body1", 0), "inlet"}});
        p.rebuildNamedFaceItems();
        p.treeItem("Body2")->setCheckState(0, Qt::Unchecked);  // through the tree's handler
        ui.action_Undo->trigger();  // Body3's step waits on the redo stack
        ASSERT_EQ(p.redoStack().size(), 1);
    }
};

}  // namespace

TEST_F(GeoNamingTest, HistoryRoundTripsThroughTheProjectFile)
{
    makeNamedHiddenBodyWithHistory();
    ASSERT_FALSE(p.projectFolder().isEmpty());
    ASSERT_FALSE(p.store().isGeometryVisible("Body2"));
    const QStringList undoOps = [&] {
        QStringList ops;
        for (const auto& step : p.undoStack())
            ops << step.operation;
        return ops;
    }();
    const qsizetype redoSize = p.redoStack().size();
    const QMap<QString, QString> names = p.store().faceNameMap();
    ASSERT_TRUE(p.saveGeometryHistoryProject());

    projectManager reader;
    projectContents contents;
    QString error;
    ASSERT_TRUE(reader.readProjectFile(projectFilePath(p.projectFolder()), contents, error))
        << error.toStdString();
    ASSERT_FALSE(contents.history.isEmpty()) << contents.historyError.toStdString();

    // Change everything that the history restores, then restore it.
    p.store().setFaceNameMap({});
    p.treeItem("Body2")->setCheckState(0, Qt::Checked);
    p.clearGeometryHistory();
    ASSERT_TRUE(p.restoreNamingHistory(contents.history, &error)) << error.toStdString();

    EXPECT_EQ(p.store().faceNameMap(), names);
    EXPECT_NE(p.treeItem("inlet"), nullptr);
    EXPECT_FALSE(p.store().isGeometryVisible("Body2"));
    EXPECT_EQ(p.treeItem("Body2")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(p.category("bodies")->checkState(0), Qt::PartiallyChecked);
    QStringList restoredOps;
    for (const auto& step : p.undoStack())
        restoredOps << step.operation;
    EXPECT_EQ(restoredOps, undoOps);
    EXPECT_EQ(p.redoStack().size(), redoSize);
    EXPECT_FALSE(p.historyLocked());
    EXPECT_TRUE(ui.action_Undo->isEnabled());
    EXPECT_TRUE(ui.action_Redo->isEnabled());
}

TEST_F(GeoNamingTest, AWrongHistoryChangesNothing)
{
    makeNamedHiddenBodyWithHistory();
    const QJsonObject good = p.namingHistory();
    const qsizetype steps = p.undoStack().size();
    const QMap<QString, QString> names = p.store().faceNameMap();

    QString error;
    EXPECT_TRUE(p.restoreNamingHistory(QJsonObject(), &error));
    EXPECT_EQ(p.undoStack().size(), steps);

    QJsonObject format2 = good;
    format2.insert("format", 2);
    EXPECT_FALSE(p.restoreNamingHistory(format2, &error));
    EXPECT_EQ(error, "Unsupported geometry history format.");

    QJsonObject badVisibility = good;
    QJsonObject current = good.value("current").toObject();
    current.insert("visibility", QJsonObject{{"Body2", "hidden"}});
    current.insert("face_names", QJsonObject());
    badVisibility.insert("current", current);
    EXPECT_FALSE(p.restoreNamingHistory(badVisibility, &error));
    EXPECT_EQ(error, "Invalid saved geometry history state.");

    EXPECT_EQ(p.undoStack().size(), steps);
    EXPECT_EQ(p.store().faceNameMap(), names);
    EXPECT_FALSE(p.store().isGeometryVisible("Body2"));
}

TEST_F(GeoNamingTest, UnchangedHistoryReusesItsArchive)
{
    makeNamedHiddenBodyWithHistory();
    EXPECT_TRUE(p.historyDirty());
    const QJsonObject first = p.namingHistory();
    EXPECT_FALSE(p.historyDirty());
    p.store().setFaceNameMap({});  // names are read fresh; the archive is kept
    const QJsonObject second = p.namingHistory();
    EXPECT_EQ(first.value("archive"), second.value("archive"));
    EXPECT_TRUE(second.value("current").toObject().value("face_names").toObject().isEmpty());
    ui.action_Undo->trigger();
    EXPECT_TRUE(p.historyDirty());
    EXPECT_NE(p.namingHistory().value("archive"), first.value("archive"));
}

// The background write of a changed history makes the archive from the stacks it was handed; the
// next save takes that archive only while the window's stacks are still exactly those.
TEST_F(GeoNamingTest, AnArchiveMadeInTheBackgroundIsTakenOnlyForTheSameStacks)
{
    makeNamedHiddenBodyWithHistory();
    ASSERT_FALSE(p.projectFolder().isEmpty());
    const auto archiveOfStacks = [&] {
        return QJsonValue(vrix::geometry::writeGeometryHistoryArchive(
            GeometryHistoryStacks{p.undoStack(), p.redoStack(), p.historyLocked()}));
    };
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile ? "changed after the hand-over" : "unchanged");
        p.historyDirty() = true;
        QMetaObject::invokeMethod(&w, "manageTabs", Q_ARG(QString, QStringLiteral("geometry")));
        if (changedMeanwhile)
            ui.action_Undo->trigger();
        vrix::platform::waitForBackgroundWrites();
        EXPECT_EQ(p.namingHistory().value("archive"), archiveOfStacks());
        EXPECT_FALSE(p.historyDirty());
    }
}

TEST_F(GeoNamingTest, BoundaryRenamesAreStepsAndEqualEditsAreNot)
{
    makeNamedHiddenBodyWithHistory();
    const qsizetype steps = p.undoStack().size();
    ASSERT_TRUE(p.store().renameFaceLabel("inlet", "intake"));
    ASSERT_EQ(p.undoStack().size(), steps + 1);
    EXPECT_EQ(p.undoStack().last().operation, "Rename boundary");
    EXPECT_EQ(p.undoStack().last().description, "Rename boundary\nFrom: inlet\nTo: intake");
    ui.action_Undo->trigger();
    EXPECT_EQ(p.store().faceNameMap().values(), QStringList{"inlet"});
    EXPECT_EQ(p.undoStack().size(), steps);  // the undo's own rename records nothing

    emit p.store().faceNamesEditStarted("Name faces", QString(), QString());
    emit p.store().faceNamesEditFinished();
    EXPECT_EQ(p.undoStack().size(), steps);
}

TEST_F(GeoNamingTest, AFailedSaveOnCloseAsks)
{
    vrix::test::ScopedPrompt prompt;
    // Closing writes a geometry changed since the project was made; a project file that cannot
    // be read is never replaced, so that save fails.
    makeNamedHiddenBodyWithHistory();
    vrix::platform::waitForBackgroundWrites();
    QFile file(projectFilePath(p.projectFolder()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();

    prompt->messageAnswers.enqueue(vrix::Prompt::Cancel);
    QCloseEvent kept;
    QCoreApplication::sendEvent(&w, &kept);
    EXPECT_FALSE(kept.isAccepted());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Save error");
    EXPECT_EQ(prompt->messages[0].text,
              "Could not save geometry and its history. Close without saving?");

    prompt->messageAnswers.enqueue(vrix::Prompt::Discard);
    QCloseEvent closed;
    QCoreApplication::sendEvent(&w, &closed);
    EXPECT_TRUE(closed.isAccepted());
}
