#include "base/reportdocument.h"
#include "post/reports/resultsection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

TEST(ResultSection, EmptyModel)
{
    const QJsonObject section = resultReportSection({}, {}, {}, {}, {});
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
    EXPECT_EQ(r.value("points").toArray(),
              QJsonArray({QJsonObject{{"label", "Pnt1"}, {"variable", "p"}, {"value", "12.5"},
                                      {"coords", QJsonArray{1.0, 2.0, 3.0}}}}));
    ASSERT_EQ(r.value("lines").toArray().size(), 1);
    EXPECT_EQ(r.value("lines")[0].toObject().value("label").toString(), "Ln1");
    EXPECT_EQ(r.value("lines")[0].toObject().value("end").toArray(), (QJsonArray{1.0, 0.0, 0.0}));
    const QJsonObject pl = r.value("planes")[0].toObject();
    EXPECT_EQ(pl.value("id").toInt(), 3);
    EXPECT_EQ(pl.value("contourVars").toArray(), (QJsonArray{"p", "T"}));
    EXPECT_TRUE(pl.value("hasVector").toBool());
    EXPECT_EQ(r.value("patches").toArray(),
              QJsonArray({QJsonObject{{"name", "inlet-1 (main)"}, {"hasVector", true}}}));
}
