// The naming history object of the project file: written around a real archive and read back,
// and refused whole when its format or its current state is wrong.
#include "geometry/model/historyarchive.h"
#include "geometry/stage/geometrynaminghistory.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace vrix::geostage;

namespace {
// Builds one valid history and puts it through the reader, first unchanged and then with a single
// member spoiled in each case. savedHistory makes a new object on each call: a real archive with
// one undo step, one redo step and the lock set, two name maps and two visibility entries. The
// tests change only their own copy, so a refusal comes from that one change, while the unchanged
// object is shown to read back.
QJsonObject savedHistory()
{
    GeometryHistoryStacks stacks;
    stacks.undo.append(GeometryHistoryStep());
    stacks.undo.last().operation = "Create point";
    stacks.undo.last().name = "Pnt1";
    stacks.undo.last().nativePoint = true;
    stacks.undo.last().point = {1, 2, 3};
    stacks.redo.append(GeometryHistoryStep());
    stacks.redo.last().operation = "Delete geometry";
    stacks.locked = true;
    // The two name maps have the same type, so swapping them would still compile; their different
    // entries, Body1:0 inlet and Body1:1 baffle, let the read-back tell them apart.
    return geometryNamingHistoryObject(vrix::geometry::writeGeometryHistoryArchive(stacks),
                                       {{"Body1:0", "inlet"}}, {{"Body1:1", "baffle"}},
                                       {{"Body1", false}, {"inlet", true}});
}
}  // namespace

TEST(GeometryNamingHistory, ReadsBackWhatWasWritten)
{
    const QJsonObject history = savedHistory();
    EXPECT_EQ(history.value("format").toInt(), 1);
    SavedGeometryNames saved;
    QString error;
    ASSERT_TRUE(readGeometryNamingHistory(history, saved, error)) << error.toStdString();
    // Asserted, not expected, because the next lines index the list and an empty one would be read
    // out of range.
    ASSERT_EQ(saved.stacks.undo.size(), 1);
    EXPECT_EQ(saved.stacks.undo[0].operation, "Create point");
    EXPECT_EQ(saved.stacks.undo[0].point.z, 3.0);
    ASSERT_EQ(saved.stacks.redo.size(), 1);
    EXPECT_TRUE(saved.stacks.locked);
    EXPECT_EQ(saved.faceNames, (QMap<QString, QString>{{"Body1:0", "inlet"}}));
    EXPECT_EQ(saved.internalNames, (QMap<QString, QString>{{"Body1:1", "baffle"}}));
    EXPECT_EQ(saved.visibility,
              (QList<QPair<QString, bool>>{{"Body1", false}, {"inlet", true}}));
}

TEST(GeometryNamingHistory, RefusesWrongFormatsAndStates)
{
    const QString unsupported = "Unsupported geometry history format.";
    const QString invalidState = "Invalid saved geometry history state.";
    // value() hands out a copy, so the changed current object has to be inserted again or the
    // history would stay valid.
    const auto withCurrent = [](const char* member, const QJsonValue& value) {
        QJsonObject history = savedHistory();
        QJsonObject current = history.value("current").toObject();
        current.insert(member, value);
        history.insert("current", current);
        return history;
    };
    struct Case {
        const char* what;
        QJsonObject history;
        QString error;
    };
    QJsonObject format2 = savedHistory();
    format2.insert("format", 2);
    QJsonObject noFormat = savedHistory();
    noFormat.remove("format");
    QJsonObject currentArray = savedHistory();
    currentArray.insert("current", QJsonArray());
    QJsonObject archiveString = savedHistory();
    archiveString.insert("archive", "x");
    QJsonObject brokenArchive = savedHistory();
    // Still an object, so it gets past the check that refuses the string above and fails when the
    // archive itself is read, with another message.
    brokenArchive.insert("archive", QJsonObject{{"version", 1}});
    // A wrong kind of container counts as an unsupported format, a wrong entry inside current as
    // an invalid state. QJsonValue() is null, not undefined, so the last case keeps the face_names
    // key with a null value.
    const Case cases[] = {
        {"format 2", format2, unsupported},
        {"no format", noFormat, unsupported},
        {"current an array", currentArray, unsupported},
        {"archive a string", archiveString, unsupported},
        {"broken archive", brokenArchive, "Invalid geometry history archive."},
        {"string visibility", withCurrent("visibility", QJsonObject{{"Body1", "yes"}}),
         invalidState},
        {"empty face key", withCurrent("face_names", QJsonObject{{"", "inlet"}}), invalidState},
        {"number as internal name", withCurrent("internal_names", QJsonObject{{"Body1:1", 3}}),
         invalidState},
        {"missing face names", withCurrent("face_names", QJsonValue()), invalidState},
    };
    for (const Case& c : cases) {
        SavedGeometryNames saved;
        QString error;
        EXPECT_FALSE(readGeometryNamingHistory(c.history, saved, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}
