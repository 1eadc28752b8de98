// Boundary layers: the addLayersControls section and system/snappyHexMeshLayersDict.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/numbertext.h"

#include <QFile>
#include <QTextStream>

#include <cmath>

namespace {

// Writes the boundary-layer settings for snappyHexMesh and splits layer insertion off into a
// dictionary of its own. writeLayersSection emits the addLayersControls block with one entry per
// layered surface. writeLayersDictionary then derives the layer dictionary from the main file,
// with castellation and snapping switched off, and switches layers off in the main one. It works
// by exact text replacement, so it depends on the spelling and spacing of the switches in that
// file.
QString g16(double value)
{
    return vrix::mesh::textG(value, 16);
}

// Prefix vrixGrid, axis 0 and the upper end give vrixGrid_0_max.
QString gridName(const char* prefix, const PlanarPatch& p)
{
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(p.gridAxis)
        .arg(p.gridAtMin ? QStringLiteral("min") : QStringLiteral("max"));
}

bool readWhole(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    // readAll reports no failure of its own and may return a part of the file, so the error state
    // decides.
    return file.error() == QFileDevice::NoError;
}

bool writeWhole(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

void Mesh::writeLayersSection(QTextStream& out, const QMap<QString, QString>& surfaceFiles,
                              const QHash<QString, mshSurface>& settings) const
{
    const QStringList names = layerSurfaceNames();
    if (names.isEmpty()) {
        out << "addLayersControls\n{\n    relativeSizes true;\n    layers {}\n}\n\n";
        return;
    }
    // relativeSizes is one switch for the whole section, so a single surface with a first layer
    // thickness in absolute units moves every surface to absolute sizes.
    bool absolute = false;
    for (const mshSurface& s : surfaceRefinements)
        if (s.layers && s.first_layer_thickness > 0.0)
            absolute = true;

    out << "addLayersControls\n{\n    relativeSizes " << (absolute ? "false" : "true")
        << ";\n    layers\n    {\n";
    for (const QString& name : names) {
        bool internal = false;
        for (auto it = surfaceFiles.cbegin(); it != surfaceFiles.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                internal = it.value().startsWith(QLatin1String("internal/"), Qt::CaseInsensitive);
                break;
            }
        // The joined names become a quoted key, which OpenFOAM reads as a regular expression. An
        // internal surface gets a trailing .* so that fan also covers fan_master and fan_slave.
        QStringList patterns{
            internal && !name.endsWith(QLatin1String(".*")) ? name + QStringLiteral(".*") : name};
        for (const PlanarPatch& p : planarPatches) {
            if (p.surfaceName.compare(name, Qt::CaseInsensitive) != 0 || p.name == p.surfaceName)
                continue;
            patterns.append(p.name);
            patterns.append(p.curvedPatches);
            // A grid-plane patch is listed under its grid name as well as its current one; if the
            // two are equal, the duplicate is dropped below.
            if (p.gridAxis >= 0)
                patterns.append(gridName("vrixGrid", p));
        }
        patterns.removeDuplicates();
        const mshSurface s = settings.value(name.trimmed().toLower(), mshSurface());
        out << "        \"" << patterns.join(QLatin1Char('|')) << "\"\n        {\n"
            << "            nSurfaceLayers " << s.layer_count << ";\n"
            << "            expansionRatio " << g16(s.layer_growth_ratio) << ";\n";
        if (absolute) {
            double thickness = s.first_layer_thickness;
            // A surface without its own thickness needs one in absolute mode. It is chosen so that
            // the last layer is half a local cell thick: mesh size 0.1, level 2, three layers and
            // ratio 1.2 give 0.1 / 4 * 0.5 / 1.44, about 0.00868. An internal surface counts as at
            // least level 1.
            if (thickness == 0.0) {
                const int level = s.refinement && s.size > 0.0 ? refinementLevelForSize(s.size) : 0;
                const int base = internal ? 1 : 0;
                thickness = meshSize / std::pow(2.0, std::max(base, level)) * 0.5 /
                            std::pow(s.layer_growth_ratio, s.layer_count - 1);
                Logger::instance().log(
                    0, QString(),
                    QStringLiteral("Converted legacy relative layers to estimated absolute "
                                   "thickness for: ") +
                        name);
            }
            out << "            firstLayerThickness " << g16(thickness) << ";\n"
                << "            minThickness " << g16(0.1 * thickness) << ";\n";
        }
        out << "        }\n";
    }
    // The same rule for the section defaults: with ratio 1.2, three layers grow by 1.44 up to half
    // a cell. Relative mode writes the plain fraction 0.347, absolute mode multiplies it by the
    // mesh size.
    const double first = absolute ? meshSize * 0.5 / 1.44 : 0.5 / 1.44;
    const double minimum = absolute ? meshSize * 0.05 : 0.05;
    out << "    }\n"
           "    expansionRatio             1.2;\n"
           "    firstLayerThickness        "
        << g16(first)
        << ";\n"
           "    minThickness               "
        << g16(minimum)
        << ";\n"
           "    nGrow                      0;\n"
           "    featureAngle               100;\n"
           "    nRelaxIter                 5;\n"
           "    nSmoothSurfaceNormals      1;\n"
           "    nSmoothNormals             3;\n"
           "    nSmoothThickness           10;\n"
           "    maxFaceThicknessRatio      0.5;\n"
           "    maxThicknessToMedialRatio  0.3;\n"
           "    minMedialAxisAngle         90;\n"
           "    nBufferCellsNoExtrude      0;\n"
           "    nLayerIter                 50;\n"
           "}\n\n";
}

// The copy must be taken before the main file is edited, because it has to keep addLayers true. If
// writing the copy fails, the main file is still untouched.
bool Mesh::writeLayersDictionary(const QString& mainFile) const
{
    QString text;
    if (!readWhole(mainFile, text))
        return false;
    text.replace(QStringLiteral("castellatedMesh true;"), QStringLiteral("castellatedMesh false;"));
    text.replace(QStringLiteral("snap            true;"), QStringLiteral("snap            false;"));
    const QStringList names = layerSurfaceNames();
    for (const PlanarPatch& p : planarPatches) {
        if (p.gridAxis < 0 || !names.contains(p.surfaceName, Qt::CaseInsensitive))
            continue;
        // The layer pass runs on patches named by prepareNativeLayers, so each mention of the old
        // patch name is changed to the same vrixLayerGrid form.
        text.replace(p.name, gridName("vrixLayerGrid", p));
    }
    if (!writeWhole(caseDir + QStringLiteral("/system/snappyHexMeshLayersDict"), text))
        return false;
    QString main;
    if (!readWhole(mainFile, main))
        return false;
    main.replace(QStringLiteral("addLayers       true;"), QStringLiteral("addLayers       false;"));
    return writeWhole(mainFile, main);
}
