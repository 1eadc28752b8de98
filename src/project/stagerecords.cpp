/*
 * Writes the mesh and setup stages into the project's JSON document through updateProjectFile.
 * Each save edits copies of its own section and of the status under "00", then inserts them back,
 * since changes to a copy do not reach the document. The status never falls back to an earlier
 * stage here, though advancing marks a later one pending again. File names found on disk go under
 * "Files output", at every mesh save but at a setup save only when advancing.
 */
#include "project/projectmanager.h"

#include "project/projectfiles.h"

#include <QJsonArray>

namespace {
const QString kCurrent = QStringLiteral("current");
const QString kPending = QStringLiteral("pending");

// Setup/system lists only the case dictionaries, in this order.
QStringList setupSystemFiles(const QString& folder)
{
    QStringList names;
    // Each name is used as a filter to test that the file exists, so a folder with fvSolution and
    // controlDict yields controlDict first, and other files are left out.
    for (const char* name : {"controlDict", "fvSchemes", "fvSolution", "decomposeParDict",
                             "snappyHexMeshDict", "surfaceFeatureExtractDict", "blockMeshDict"})
        if (!listFolderFiles(folder, {QLatin1String(name)}).isEmpty())
            names.append(QLatin1String(name));
    return names;
}
}  // namespace

bool projectManager::saveMeshStage(const QString& folder, int nodeCount, int cellCount,
                                   int orthoAveragePercent, int skewnessPercent, bool advance)
{
    return updateProjectFile(folder, MissingFile::StartEmpty, [&](QJsonObject& doc) {
        QJsonObject status = stageStatus(doc, kPending);
        // A project at "geometry" goes to setup when advancing and to mesh otherwise. One at
        // "solution" stays there: advancing changes its state alone, and a plain save changes
        // nothing in the status.
        const bool early = textIsOneOf(status.value(kCurrent).toString(), {"geometry", "mesh"});
        // Advancing from a later stage keeps that stage (whatever "current" holds) and only marks
        // it pending.
        if (advance && early)
            setStageStatus(status, QStringLiteral("setup"), kPending);
        else if (advance)
            status.insert(QStringLiteral("state"), kPending);
        else if (early)
            setStageStatus(status, QStringLiteral("mesh"), kPending);
        doc.insert(QStringLiteral("00"), status);

        QJsonObject mesh = doc.value(QStringLiteral("02_Mesh")).toObject();
        // The statistics are replaced as a whole, while other keys of the mesh section stay as
        // stored.
        mesh.insert(QStringLiteral("mesh_stat"),
                    QJsonObject{{QStringLiteral("node_count"), nodeCount},
                                {QStringLiteral("cell_count"), cellCount},
                                {QStringLiteral("ortho_avg_pct"), orthoAveragePercent},
                                {QStringLiteral("skewness_pct"), skewnessPercent}});
        doc.insert(QStringLiteral("02_Mesh"), mesh);

        QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
        const QString meshFolder = folder + QStringLiteral("/Mesh");
        // One row per list: the key in the document, the folder below Mesh (empty for Mesh itself)
        // and the name filter.
        const struct {
            const char* key;
            const char* subfolder;
            const char* filter;
        } lists[] = {{"Mesh", "", "*"},
                     {"Mesh/constant/polyMesh", "/constant/polyMesh", "*"},
                     {"Mesh/constant/triSurface", "/constant/triSurface", "*.stl"},
                     {"Mesh/system", "/system", "*"}};
        // Empty lists are written too, so a folder that has lost its files does not keep its old
        // names in the record.
        for (const auto& l : lists)
            filesOutput.insert(QLatin1String(l.key), QJsonArray::fromStringList(listFolderFiles(
                                                         meshFolder + QLatin1String(l.subfolder),
                                                         {QLatin1String(l.filter)})));
        doc.insert(QStringLiteral("Files output"), filesOutput);

        stampProjectHeader(doc, folder);
        return true;
    });
}

bool projectManager::saveSetupStage(const QString& folder, const QJsonObject& setupSettings,
                                    bool advance)
{
    return updateProjectFile(folder, MissingFile::Refuse, [&](QJsonObject& doc) {
        QJsonObject setup = doc.value(QStringLiteral("03_Setup")).toObject();
        // Empty settings leave the stored set alone. Otherwise the stored set is handed to
        // withUnknownKeysOf with the new one, instead of simply being replaced.
        if (!setupSettings.isEmpty())
            setup.insert(QStringLiteral("setup_set"),
                         withUnknownKeysOf(setup.value(QStringLiteral("setup_set")).toObject(),
                                           setupSettings));
        doc.insert(QStringLiteral("03_Setup"), setup);

        QJsonObject status = stageStatus(doc, kPending);
        const QString current = status.value(kCurrent).toString();
        // Unlike the next plain-save branch, this list includes "setup", the stage being left. A
        // plain save at "setup" therefore keeps the status, while advancing from it moves on to
        // solution.
        if (advance && textIsOneOf(current, {"geometry", "mesh", "setup"}))
            setStageStatus(status, QStringLiteral("solution"), kPending);
        else if (advance)
            status.insert(QStringLiteral("state"), kPending);
        else if (textIsOneOf(current, {"geometry", "mesh"}))
            setStageStatus(status, QStringLiteral("setup"), kPending);
        doc.insert(QStringLiteral("00"), status);

        if (advance) {
            QJsonObject filesOutput = doc.value(QStringLiteral("Files output")).toObject();
            // These keys lack the "Solution/" or "Setup/" prefix used below, so the inserts would
            // not overwrite them and they have to be removed by name.
            for (const char* stale : {"system", "constant/polyMesh", "constant/triSurface"})
                filesOutput.remove(QLatin1String(stale));
            const QString solution = folder + QStringLiteral("/Solution");
            const QString setupFolder = folder + QStringLiteral("/Setup");
            // The folders are read while the lambda runs, so the case files must already be on
            // disk when an advancing save is called.
            const QList<QPair<QString, QStringList>> lists{
                {QStringLiteral("Solution"),
                 listFolderFiles(solution, {QStringLiteral("case.foam"), QStringLiteral("log.*")})},
                {QStringLiteral("Solution/0"),
                 listFolderFiles(solution + QStringLiteral("/0"), {"*"})},
                {QStringLiteral("Solution/constant"),
                 listFolderFiles(solution + QStringLiteral("/constant"), {"*"})},
                {QStringLiteral("Solution/system"),
                 listFolderFiles(solution + QStringLiteral("/system"), {"*"})},
                {QStringLiteral("Setup"),
                 listFolderFiles(setupFolder, {QStringLiteral("*.dict"), QStringLiteral("*.cfg"),
                                               QStringLiteral("*.json"), QStringLiteral("*.txt")})},
                {QStringLiteral("Setup/system"),
                 setupSystemFiles(setupFolder + QStringLiteral("/system"))},
                {QStringLiteral("Setup/0"),
                 listFolderFiles(setupFolder + QStringLiteral("/0"), {"*"})},
                {QStringLiteral("Setup/constant"),
                 listFolderFiles(setupFolder + QStringLiteral("/constant"), {"*"})}};
            // Unlike the mesh lists, an empty one is skipped: no key is added, and a list recorded
            // earlier under that key stays.
            for (const auto& [key, names] : lists)
                if (!names.isEmpty())
                    filesOutput.insert(key, QJsonArray::fromStringList(names));
            doc.insert(QStringLiteral("Files output"), filesOutput);
        }

        stampProjectHeader(doc, folder);
        return true;
    });
}
