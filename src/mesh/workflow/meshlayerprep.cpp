// Wall patches for the grid planes that get boundary layers, made before the layer pass.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "platform/openfoam.h"

#include <QFile>

// Gives each grid-plane patch whose surface has boundary layers a wall patch of its own, by
// writing a createPatch dictionary and running createPatch on the case in place. One loop builds
// the dictionary text and the list of renames together, and the names in planarPatches change only
// after the tool has succeeded. With nothing selected it returns true without writing a file or
// running a tool.
bool Mesh::prepareNativeLayers()
{
    Logger::instance().log(0, QString(),
                           tr("Preparing native OpenFOAM layer insertion after constrained "
                              "snapping."));
    QString text = QStringLiteral("FoamFile\n{ version 2.0; format ascii; class dictionary; "
                                  "object createPatchDict; }\npointSync false;\npatches\n(\n");
    // Keeps indices and new names aside, so a failed run leaves planarPatches with the names the
    // mesh still has.
    QList<QPair<int, QString>> selected;
    for (int i = 0; i < planarPatches.size(); ++i) {
        const PlanarPatch& record = planarPatches[i];
        if (record.gridAxis < 0)
            continue;
        const bool layered = std::any_of(
            surfaceRefinements.cbegin(), surfaceRefinements.cend(), [&](const mshSurface& s) {
                return s.layers && s.name.compare(record.surfaceName, Qt::CaseInsensitive) == 0;
            });
        if (!layered)
            continue;
        // Axis 2 at the lower end gives vrixLayerGrid_2_min. writeLayersDictionary puts names of
        // the same form into the layer dictionary, so both places must change together.
        const QString layerName =
            QStringLiteral("vrixLayerGrid_%1_%2")
                .arg(record.gridAxis)
                .arg(record.gridAtMin ? QStringLiteral("min") : QStringLiteral("max"));
        text += QStringLiteral(" { name %1; patchInfo { type wall; } constructFrom patches; "
                               "patches (%2); }\n")
                    .arg(layerName, record.name);
        selected.append({i, layerName});
    }
    text += QStringLiteral(");\n");
    if (selected.isEmpty())
        return true;

    QFile file(caseDir + QStringLiteral("/system/createLayerPatchesDict"));
    const QByteArray bytes = text.toUtf8();
    // The flush brings out a failure of the buffered write here, before createPatch reads the
    // file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();

    const QString createPatch =
        vrix::platform::openFoamInstall().executable(QStringLiteral("createPatch"));
    if (!runFoamTool(createPatch,
                     {QStringLiteral("-case"), caseDir, QStringLiteral("-overwrite"),
                      QStringLiteral("-dict"), QStringLiteral("system/createLayerPatchesDict")},
                     QStringLiteral("log.createLayerPatches"))) {
        if (!abortRequested)
            Logger::instance().log(2, QString(),
                                   tr("OpenFOAM could not prepare the wall patches for layer "
                                      "insertion. See log.createLayerPatches."));
        return false;
    }
    for (const auto& [index, layerName] : selected)
        planarPatches[index].name = layerName;
    return true;
}
