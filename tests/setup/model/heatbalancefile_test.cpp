/*
 * Reads heatBalance.json from a folder and compares the resulting powers, imbalance and reason
 * with a table of cases. Each case is a variant of one valid object, written to its own temporary
 * folder. An imbalance of NaN means that none could be given, and the reason then may say why.
 */
#include "setup/model/solutionrecords.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

TEST(HeatBalanceFile, ImbalanceIsDerivedFromThePowersOrExplained)
{
    const QString waiting =
        "Heat balance will be available after running with heat-balance monitoring enabled.";
    // The stored 0.7 differs from the derived (100 - 95) / 100 = 0.05, so a reader that passed it
    // through would fail the first case. The storage of 1.5 does not enter the result.
    const QJsonObject valid{{"version", 1},    {"time", 4.0},    {"heatIn", 100.0},
                            {"heatOut", 95.0}, {"storage", 1.5}, {"imbalance", 0.7},
                            {"reason", ""}};
    struct Case {
        const char* name;
        QJsonObject file;  // empty: no file at all
        double imbalance;  // NaN: none
        QString reason;
    };
    const double nan = std::nan("");
    // Both helpers change a copy, so the cases do not affect one another.
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject o = valid;
        o[key] = value;
        return o;
    };
    auto without = [&](const char* key) {
        QJsonObject o = valid;
        o.remove(key);
        return o;
    };
    // The difference is divided by the larger power. With outflow only that is 95, which gives
    // about -1 instead of a huge number from dividing by 1e-13.
    const Case cases[] = {
        {"valid: the stored imbalance is not trusted", valid, 0.05, ""},
        {"no file", {}, nan, waiting},
        {"other version", with("version", 2), nan, waiting},
        {"power given as text", with("heatOut", "95"), nan, waiting},
        {"power missing", without("storage"), nan, waiting},
        {"no throughput, reason given",
         [&] {
             // With both powers at 0 there is nothing to divide by, and the reason stored in the
             // file is passed on.
             QJsonObject o = with("heatIn", 0.0);
             o["heatOut"] = 0.0;
             o["reason"] =
                 "No non-zero thermal throughput is available to normalize the heat imbalance.";
             return o;
         }(),
         nan, "No non-zero thermal throughput is available to normalize the heat imbalance."},
        {"no throughput, no reason",
         [&] {
             QJsonObject o = with("heatIn", 0.0);
             o["heatOut"] = 0.0;
             o.remove("reason");
             return o;
         }(),
         nan, waiting},
        {"negative power", with("heatIn", -5.0), nan, ""},
        {"outflow only", with("heatIn", 1e-13), -(95.0 - 1e-13) / 95.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        if (!c.file.isEmpty()) {
            // The file object must go out of scope before the read below: its destructor flushes
            // and closes the file.
            QFile f(dir.filePath("heatBalance.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(c.file).toJson(QJsonDocument::Compact));
        }
        const HeatBalanceSample s = readHeatBalanceFile(dir.path());
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.imbalance))
            EXPECT_TRUE(std::isnan(s.imbalance));
        else
            EXPECT_DOUBLE_EQ(s.imbalance, c.imbalance);
        EXPECT_EQ(s.reason, c.reason);
    }
    QTemporaryDir dir;
    QFile f(dir.filePath("heatBalance.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(valid).toJson());
    // Here the file object lives on until the end of the test, so it is closed by hand to get the
    // buffered bytes to disk before the read.
    f.close();
    const HeatBalanceSample s = readHeatBalanceFile(dir.path());
    EXPECT_EQ(s.time, 4.0);
    EXPECT_EQ(s.heatIn, 100.0);
    EXPECT_EQ(s.heatOut, 95.0);
    EXPECT_EQ(s.storage, 1.5);
}
