/*
 * Records solver runs and results in the project's JSON document, and tells whether a case folder
 * holds a run. The saves and the reset hand updateProjectFile a lambda that edits the document;
 * sections come out as copies, so each must be inserted back to take effect. The solution record
 * is built from a scan of the Solution folder, and flags in the setup section decide which balance
 * figures it holds. The "00" object carries the current stage and its state from one save to the
 * next.
 */
#include "project/projectmanager.h"

#include "project/projectfiles.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QString kCurrent = QStringLiteral("current");
const QString kPending = QStringLiteral("pending");

// Subfolders whose trimmed name reads as a finite number, in time order.
QStringList numericTimeFolders(const QString& folder)
{
    QStringList times;
    for (const QString& name : projectManager::timeFolders(folder)) {
        bool ok = false;
        const double value = name.trimmed().toDouble(&ok);
        if (ok && std::isfinite(value))
            times.append(name);
    }
    return times;
}

// A missing section, a missing key or a value that is not a JSON boolean (the number 1, say) all
// read as false.
bool setupFlag(const QJsonObject& doc, const char* key)
{
    return doc.value(QStringLiteral("03_Setup"))
        .toObject()
        .value(QStringLiteral("setup_set"))
        .toObject()
        .value(QLatin1String(key))
        .toBool(false);
}
}  // namespace

// Any one trace of a run is enough. A case whose sole trace is a time folder "0" has not run; one
// with "0" and "0.5" has.
bool solutionCaseHasRun(const QString& solutionFolder)
{
    if (!listFolderFiles(solutionFolder, {QStringLiteral("log.*"), QStringLiteral("residuals.csv")})
             .isEmpty() ||
        !QDir(solutionFolder).entryList({QStringLiteral("processor*")}, QDir::Dirs).isEmpty())
        return true;
    const QStringList times = numericTimeFolders(solutionFolder);
    return std::any_of(times.cbegin(), times.cend(),
                       [](const QString& t) { return t.trimmed().toDouble() != 0.0; });
}

// NaN stands for no value, both for a file that cannot be read and for a missing or non-numeric
// entry, so callers must test with isfinite.
double readNetMassFlow(const QString& solutionFolder)
{
    QJsonObject o;
    if (!readJsonObjectFile(solutionFolder + QStringLiteral("/netMassFlow.json"), o))
        return std::numeric_limits<double>::quiet_NaN();
    return o.value(QStringLiteral("net_mass_flow_kg_s"))
        .toDouble(std::numeric_limits<double>::quiet_NaN());
}

bool projectManager::saveSolutionStage(const QString& folder, double imbalance,
                                       const QString& stability, const QString& convergence,
                                       bool advance)
{
    const QString solution = folder + QStringLiteral("/Solution");
    if (!QDir(solution).exists())
        return false;
    // The list is in time order, so its last entry is the latest time; with no times, latest stays
    // empty.
    const QStringList times = numericTimeFolders(solution);
    const QString latest = times.isEmpty() ? QString() : times.last();
    const QStringList latestFiles =
        latest.isEmpty() ? QStringList()
                         : listFolderFiles(solution + QLatin1Char('/') + latest, {"*"}, false);

    return updateProjectFile(folder, MissingFile::Refuse, [&](QJsonObject& doc) {
        QJsonObject section = doc.value(QStringLiteral("04_Solution")).toObject();
        section.insert(QStringLiteral("stability"), stability.trimmed());
        section.insert(QStringLiteral("convergence"), convergence.trimmed());
        // Times are stored twice: as numbers here and as folder names under "Solution/times"
        // below, so a folder "0.50" gives 0.5 here and "0.50" there.
        QJsonArray values;
        for (const QString& t : times)
            values.append(t.trimmed().toDouble());
        section.insert(QStringLiteral("times"), values);
        if (!latest.isEmpty())
            section.insert(QStringLiteral("last_time"), latest);
        // An imbalance that is no number (of a diverged run) is not saved at all.
        if (std::isfinite(imbalance))
            section.insert(QStringLiteral("imbalance"), imbalance);
        else
            section.remove(QStringLiteral("imbalance"));
        // Must come after the imbalance step, because it removes what that may just have written:
        // with this flag on, a net mass flow is recorded instead.
        if (setupFlag(doc, "vof")) {
            section.remove(QStringLiteral("imbalance"));
            section.insert(QStringLiteral("mass_flow_kind"), QStringLiteral("net"));
            const double net = readNetMassFlow(solution);
            // An unusable figure is stored as an explicit null, which also overwrites the number
            // of an earlier save.
            section.insert(QStringLiteral("net_mass_flow_kg_s"),
                           std::isfinite(net) ? QJsonValue(net) : QJsonValue(QJsonValue::Null));
        } else {
            section.remove(QStringLiteral("mass_flow_kind"));
            section.remove(QStringLiteral("net_mass_flow_kg_s"));
        }
        const HeatBalanceSample heat = readHeatBalanceFile(solution);
        const char* const heatKeys[] = {"heat_imbalance", "heat_input_W", "heat_output_W",
                                        "heat_storage_W", "heat_balance_time"};
        if (setupFlag(doc, "heat_transfer") && std::isfinite(heat.imbalance)) {
            // Values pair with heatKeys by position, so both arrays must keep the same order and
            // the loop bound must match their length.
            const double heatValues[] = {heat.imbalance, heat.heatIn, heat.heatOut, heat.storage,
                                         heat.time};
            for (int i = 0; i < 5; ++i)
                section.insert(QLatin1String(heatKeys[i]), heatValues[i]);
        } else {
            // The section starts from the stored record, so heat figures of an earlier save would
            // otherwise remain.
            for (const char* key : heatKeys)
                section.remove(QLatin1String(key));
        }
        doc.insert(QStringLiteral("04_Solution"), section);

        QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
        filesOutput.insert(QStringLiteral("Solution/times"), QJsonArray::fromStringList(times));
        if (!latest.isEmpty())
            filesOutput.insert(QStringLiteral("Solution/") + latest,
                               QJsonArray::fromStringList(latestFiles));
        for (const char* sub : {"constant", "system", "postProcessing"}) {
            const QStringList names =
                listFolderFiles(solution + QLatin1Char('/') + QLatin1String(sub), {"*"}, false);
            if (!names.isEmpty())
                filesOutput.insert(QStringLiteral("Solution/") + QLatin1String(sub),
                                   QJsonArray::fromStringList(names));
        }
        doc.insert(QStringLiteral("Files output"), filesOutput);

        QJsonObject status = stageStatus(doc, kPending);
        // Advancing sets result whatever stage is current. Without it, an earlier stage such as
        // "mesh" is raised to solution, while a project at solution or result keeps its status.
        if (advance) {
            setStageStatus(status, QStringLiteral("result"), kPending);
        } else if (textIsOneOf(status.value(kCurrent).toString(), {"geometry", "mesh", "setup"})) {
            setStageStatus(status, QStringLiteral("solution"), kPending);
        }
        doc.insert(QStringLiteral("00"), status);

        stampProjectHeader(doc, folder);
        return true;
    });
}

// The report is made of the stage's entities (its probe values, lines and plots): a save that
// leaves every one of them as the file has it keeps a report recorded for them, while any
// change outdates it and sends the stage back to pending.
bool projectManager::saveResultStage(const QString& folder, const QJsonObject& entries,
                                     bool reportGenerated, bool* reported)
{
    bool recorded = false;
    const bool saved = updateProjectFile(folder, MissingFile::Refuse, [&](QJsonObject& doc) {
        QJsonObject status = stageStatus(doc, kPending);
        QJsonObject result = doc.value(QStringLiteral("05_Result")).toObject();
        // Compares just the keys in entries, before they are overwritten below. A key the file
        // lacks counts as a change; empty entries count as none, so a report can survive.
        bool unchanged = true;
        for (auto it = entries.begin(); it != entries.end() && unchanged; ++it)
            unchanged = result.value(it.key()) == it.value();
        // The entries alone do not decide: if the status is no longer result and done, the report
        // flag is cleared even when every entry matches.
        const bool reportKept = !reportGenerated && unchanged &&
                                result.value(QStringLiteral("report_generated")).toBool() &&
                                status.value(kCurrent).toString() == QLatin1String("result") &&
                                status.value(QStringLiteral("state")).toString() ==
                                    QLatin1String("done");
        // When entries change without a new report, a project at another stage, say "mesh", keeps
        // its status and loses just the report flag.
        if (reportGenerated) {
            setStageStatus(status, QStringLiteral("result"), QStringLiteral("done"));
        } else if (!reportKept &&
                   textIsOneOf(status.value(kCurrent).toString(), {"solution", "result"})) {
            setStageStatus(status, QStringLiteral("result"), kPending);
        }
        doc.insert(QStringLiteral("00"), status);

        recorded = reportGenerated || reportKept;
        result.insert(QStringLiteral("report_generated"), recorded);
        for (auto it = entries.begin(); it != entries.end(); ++it)
            result.insert(it.key(), it.value());
        // A kept report retains its earlier time, as only a new one is stamped.
        if (reportGenerated)
            result.insert(QStringLiteral("report_time"), projectTimestamp());
        doc.insert(QStringLiteral("05_Result"), result);

        stampProjectHeader(doc, folder);
        return true;
    });
    // The caller may pass null; after a failed save the flag is left as it was.
    if (saved && reported)
        *reported = recorded;
    return saved;
}

bool projectManager::resetSolutionStage(const QString& folder)
{
    // Written as it stands (no geometry completion, no new time stamp), but like every other
    // write of the file through an atomic save, so a short write cannot damage it.
    return updateProjectFile(
        folder, MissingFile::Refuse,
        [](QJsonObject& doc) {
            // Read before the section is replaced. The new object has just four keys, so
            // last_time, imbalance and the flow and heat figures go; absent monitoring entries
            // become empty arrays.
            const QJsonObject old = doc.value(QStringLiteral("04_Solution")).toObject();
            doc.insert(QStringLiteral("04_Solution"),
                       QJsonObject{{QStringLiteral("monitoringPoints"),
                                    old.value(QStringLiteral("monitoringPoints")).toArray()},
                                   {QStringLiteral("monitoringFaces"),
                                    old.value(QStringLiteral("monitoringFaces")).toArray()},
                                   {QStringLiteral("times"), QJsonArray()},
                                   {QStringLiteral("tree"), QJsonObject()}});
            QJsonObject status = doc.value(QStringLiteral("00")).toObject();
            // Applies whatever the current stage was, so a project at result is moved back to
            // solution.
            setStageStatus(status, QStringLiteral("solution"), kPending);
            doc.insert(QStringLiteral("00"), status);
            return true;
        },
        false);
}
