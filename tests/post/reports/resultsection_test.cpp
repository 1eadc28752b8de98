/*
 * Checks the "result" section of a project's report.json, both its content and the way it is
 * written. resultReportSection turns points, lines, planes, patches and the statistic in force
 * into a JSON object. mergeReportSection puts such an object into Result/report.json beside the
 * other sections, and refreshReportSection does so when the document already has that section. The
 * tests create the Result folder themselves before they write.
 */
#include "base/reportdocument.h"
#include "post/reports/resultsection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

TEST(ResultSection, EmptyModel)
{
    const QJsonObject section = resultReportSection({}, {}, {}, {}, {});
    // QJsonObject keeps its keys sorted, so the compact text is stable enough to compare whole.
    // Empty lines, planes and points stay as empty arrays, while patches are left out.
    EXPECT_EQ(QJsonDocument(section).toJson(QJsonDocument::Compact),
              R"({"field_statistic":0,"lines":[],"planes":[],"points":[]})");
}

TEST(ResultSection, EntitiesStatisticAndPatches)
{
    postPoint p{1, "Pnt1", 1.0, 2.0, 3.0, "p", "12.5"};
    postLine named;
    named.label = "Ln1";
    named.variable = "Umag";
    named.x2 = 1.0;
    // A line without a variable has nothing plotted along it and is expected to drop out, which
    // leaves one entry in "lines".
    postLine unnamed;
    unnamed.label = "Ln2";
    postPlane plane;
    plane.id = 3;
    plane.label = "Pln3";
    plane.ox = 0.1f;
    plane.nz = 1.0f;
    plane.contourVars = {"p", "T"};
    plane.hasVector = true;
    postPatch patch;
    patch.name = "inlet-1 (main)";
    patch.hasVector = true;

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Result"));
    mergeReportSection(dir.path(), "result",
                       resultReportSection({p}, {named, unnamed}, {plane}, {patch}, {1, 2.0, 5.0}));
    QFile file(dir.filePath("Result/report.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The single-precision origin is carried as the double it holds.
    EXPECT_TRUE(text.contains("0.10000000149011612")) << text.toStdString();

    const QJsonObject r = QJsonDocument::fromJson(text).object().value("result").toObject();
    EXPECT_EQ(r.value("field_statistic").toInt(), 1);
    EXPECT_EQ(r.value("statistics_start_s").toDouble(), 2.0);
    EXPECT_EQ(r.value("statistics_end_s").toDouble(), 5.0);
    EXPECT_EQ(r.value("statistics_source").toString(), "saved steps; piecewise-linear interpolation");
    // The whole array is compared, so an additional key in a point fails as surely as a wrong
    // value. The value itself remains text, "12.5".
    EXPECT_EQ(r.value("points").toArray(),
              QJsonArray({QJsonObject{{"label", "Pnt1"},
                                      {"variable", "p"},
                                      {"value", "12.5"},
                                      {"statistic", "Time average"},
                                      {"statistics_start_s", 2.0},
                                      {"statistics_end_s", 5.0},
                                      {"coords", QJsonArray{1.0, 2.0, 3.0}}}}));
    ASSERT_EQ(r.value("lines").toArray().size(), 1);
    EXPECT_EQ(r.value("lines")[0].toObject().value("label").toString(), "Ln1");
    // The parentheses keep the preprocessor from splitting the braced list at its commas into more
    // macro arguments.
    EXPECT_EQ(r.value("lines")[0].toObject().value("end").toArray(), (QJsonArray{1.0, 0.0, 0.0}));
    const QJsonObject pl = r.value("planes")[0].toObject();
    EXPECT_EQ(pl.value("id").toInt(), 3);
    EXPECT_EQ(pl.value("contourVars").toArray(), (QJsonArray{"p", "T"}));
    EXPECT_TRUE(pl.value("hasVector").toBool());
    EXPECT_EQ(r.value("patches").toArray(),
              QJsonArray({QJsonObject{{"name", "inlet-1 (main)"}, {"hasVector", true}}}));
}

// With no statistic in force a probed point names the saved step its value is of, and the
// statistic is gone from the section; a point without a variable has no value to name.
TEST(ResultSection, AValueOfASavedStepNamesItsTime)
{
    const postPoint probed{1, "Pnt1", 0.045, 0.012, 0.01, "Umag", "0.094"};
    const postPoint unprobed{2, "Pnt2", 0.0, 0.0, 0.0, QString(), QString()};
    const QJsonObject section =
        resultReportSection({probed, unprobed}, {}, {}, {}, {0, 0.6, 1.5, "1.5"});
    EXPECT_EQ(section.value("field_statistic").toInt(), 0);
    EXPECT_FALSE(section.contains("statistics_start_s"));
    const QJsonArray points = section.value("points").toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toObject().value("time").toString(), "1.5");
    EXPECT_FALSE(points[0].toObject().contains("statistic"));
    EXPECT_FALSE(points[1].toObject().contains("time"));
}

// Writing a section the document already holds as it is leaves the file alone; a refresh
// replaces a section the document holds and adds none.
TEST(ResultSection, AnUnchangedSectionIsNotWrittenAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Result"));
    const QString path = dir.filePath("Result/report.json");
    const QJsonObject section = resultReportSection({}, {}, {}, {}, {});
    // The first refresh finds no document and must not create one. The second finds a document
    // with a mesh section alone and must not add "result" to it.
    refreshReportSection(dir.path(), "result", section);
    EXPECT_FALSE(QFile::exists(path));
    mergeReportSection(dir.path(), "mesh", QJsonObject{{"cells", 64}});
    refreshReportSection(dir.path(), "result", section);
    EXPECT_FALSE(QJsonDocument::fromJson(readBytes(path)).object().contains("result"));
    mergeReportSection(dir.path(), "result", section);
    const QDateTime written = QFileInfo(path).lastModified();
    {
        // The stamp is moved back 100 s because a rewrite within the clock's resolution could
        // leave the same time and go unnoticed. Setting it needs an open file, and ReadWrite opens
        // without truncating; the block closes the file before the next merge.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written.addSecs(-100), QFileDevice::FileModificationTime));
    }
    mergeReportSection(dir.path(), "result", section);
    EXPECT_EQ(QFileInfo(path).lastModified(), written.addSecs(-100));
    // A different statistic makes the section differ, so this refresh writes. The mesh section has
    // to survive it.
    refreshReportSection(dir.path(), "result", resultReportSection({}, {}, {}, {}, {2, 0.1, 0.3}));
    EXPECT_NE(QFileInfo(path).lastModified(), written.addSecs(-100));
    const QJsonObject document = QJsonDocument::fromJson(readBytes(path)).object();
    EXPECT_EQ(document.value("result").toObject().value("field_statistic").toInt(), 2);
    EXPECT_EQ(document.value("mesh").toObject().value("cells").toInt(), 64);
}
