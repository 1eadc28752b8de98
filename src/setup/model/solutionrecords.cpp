/*
 * Reads a heat-balance sample back from a run's JSON file and registers the monitor records with
 * Qt's type system. The reader starts from a sample that holds only a default reason and returns
 * it like that until the version and the four required numbers have passed.
 */
#include "setup/model/solutionrecords.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

HeatBalanceSample readHeatBalanceFile(const QString& caseFolder)
{
    HeatBalanceSample sample;
    sample.reason = QStringLiteral(
        "Heat balance will be available after running with heat-balance monitoring enabled.");
    QFile file(caseFolder + QStringLiteral("/heatBalance.json"));
    if (!file.open(QIODevice::ReadOnly))
        return sample;
    // Broken JSON gives an empty object, whose version falls back to 0 and fails the test below.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.value(QStringLiteral("version")).toInt(0) != 1)
        return sample;
    // Collected apart from the sample, so that a bad fourth value does not leave the first three
    // filled in.
    double values[4];
    const char* keys[4] = {"time", "heatIn", "heatOut", "storage"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue v = o.value(QLatin1String(keys[i]));
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return sample;
        values[i] = v.toDouble();
    }
    sample.time = values[0];
    sample.heatIn = values[1];
    sample.heatOut = values[2];
    sample.storage = values[3];
    if (const QJsonValue radiated = o.value(QStringLiteral("radiated"));
        radiated.isDouble() && std::isfinite(radiated.toDouble()))
        sample.radiated = radiated.toDouble();
    // The file's own imbalance is not trusted; it is derived again from the powers.
    const double normaliser = sample.heatIn > 1e-12 ? sample.heatIn : sample.heatOut;
    // With heatIn 100 and heatOut 95 the imbalance is 5 / 100 = 0.05; with heatIn 0 and heatOut 50
    // it is -50 / 50 = -1. Two zero powers or a negative one leave it NaN.
    if (normaliser > 1e-12 && sample.heatIn >= 0.0 && sample.heatOut >= 0.0) {
        sample.imbalance = (sample.heatIn - sample.heatOut) / normaliser;
        sample.reason.clear();
    } else {
        const QJsonValue reason = o.value(QStringLiteral("reason"));
        if (reason.isString())
            sample.reason = reason.toString();
    }
    return sample;
}

void registerSolutionRecordTypes()
{
    qRegisterMetaType<solMonPoint>("solMonPoint");
    qRegisterMetaType<solMonFace>("solMonFace");
    qRegisterMetaType<solProbeSeries>("solProbeSeries");
    qRegisterMetaType<HeatBalanceSample>("HeatBalanceSample");
    qRegisterMetaType<QList<solMonPoint>>("QList<solMonPoint>");
    qRegisterMetaType<QList<solMonFace>>("QList<solMonFace>");
    qRegisterMetaType<QList<solProbeSeries>>("QList<solProbeSeries>");
}
