/*
 * Checks how sections are merged into a project's Result/report.json, reading the file back after
 * the merges. Each step builds on the file the previous one left, so their order matters.
 */
#include "base/reportdocument.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {
QJsonObject readReport(const QString& project)
{
    QFile file(project + "/Result/report.json");
    // A missing file, broken JSON or a non-object root all read as an empty object.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

void writeReport(const QString& project, const QByteArray& text)
{
    QFile file(project + "/Result/report.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}
}  // namespace

TEST(ReportDocument, SectionsAreReplacedWholeAndOthersKept)
{
    QTemporaryDir dir;
    mergeReportSection(dir.path(), "mesh", QJsonObject{{"cells", 10}});
    // Without a Result folder the merge writes nothing and does not create the folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("Result/report.json")));

    ASSERT_TRUE(QDir().mkpath(dir.filePath("Result")));
    mergeReportSection(dir.path(), "mesh", QJsonObject{{"cells", 10}, {"nodes", 4}});
    mergeReportSection(dir.path(), "geometry", QJsonObject{{"solids", 1}});
    mergeReportSection(dir.path(), "mesh", QJsonObject{{"cells", 20}});
    EXPECT_EQ(readReport(dir.path()),
              (QJsonObject{{"geometry", QJsonObject{{"solids", 1}}},
                           {"mesh", QJsonObject{{"cells", 20}}}}));

    // Valid JSON with an array root and unparsable text are treated alike: the old content is
    // dropped and only the new section remains.
    for (const QByteArray& broken : {QByteArray("[1, 2]"), QByteArray("not json")}) {
        writeReport(dir.path(), broken);
        mergeReportSection(dir.path(), "setup", QJsonObject{{"numCore", 2}});
        EXPECT_EQ(readReport(dir.path()), (QJsonObject{{"setup", QJsonObject{{"numCore", 2}}}}));
    }
}
