/*
 * Keeps face names attached to faces when an operation gives its result new face keys.
 * appendFaceRenames collects the new keys per old key and leaves finding the old key to a
 * callback. twoOperandFaceKey and wallFaceKey compute such keys and answer with an empty string
 * where there is none, which appendFaceRenames takes as a skip.
 */
#include "geometry/stage/facerenames.h"

#include "platform/settings.h"

#include <algorithm>

namespace vrix::geostage {

void appendFaceRenames(FaceRenames& renames,
                       const std::vector<std::vector<vrix::geometry::FaceSource>>& faceSources,
                       const QStringList& newKeys,
                       const std::function<QString(const vrix::geometry::FaceSource&)>& oldKey)
{
    const std::size_t faces = std::min(faceSources.size(), std::size_t(newKeys.size()));
    for (std::size_t k = 0; k < faces; ++k)
        for (const vrix::geometry::FaceSource& source : faceSources[k]) {
            // An old face split in two collects both new keys; a new face with two sources is
            // listed under both old keys.
            const QString key = oldKey(source);
            if (!key.isEmpty())
                renames[key].append(newKeys.at(qsizetype(k)));
        }
}

QString twoOperandFaceKey(const QStringList& first, const QStringList& second,
                          const vrix::geometry::FaceSource& source)
{
    return (source.operand == 0 ? first : second).value(source.face);
}

QString wallFaceKey(const QList<QStringList>& walls, const vrix::geometry::FaceSource& source)
{
    if (source.operand < 0 || source.operand >= walls.size())
        return {};
    return walls.at(source.operand).value(source.face);
}

void carryFaceNamesByIndex(QMap<QString, QString>& names, const QStringList& sourceKeys,
                           const QStringList& imageKeys, bool keepSource)
{
    // Names are read from this copy because the key lists may overlap. With sources a, b and
    // images b, c, reading from names would give c the name just written to b.
    const QMap<QString, QString> before = names;
    if (!keepSource)
        for (const QString& key : sourceKeys)
            names.remove(key);
    const qsizetype count = std::min(sourceKeys.size(), imageKeys.size());
    for (qsizetype i = 0; i < count; ++i)
        if (const auto found = before.constFind(sourceKeys.at(i)); found != before.cend())
            names.insert(imageKeys.at(i), *found);
}

std::vector<int> namedFaceIndices(const QStringList& keys, const QMap<QString, QString>& names,
                                  const QMap<QString, QString>& internalNames)
{
    std::vector<int> indices;
    // Indices come out ascending and once each, even when both maps hold the key.
    for (int i = 0; i < keys.size(); ++i)
        if (names.contains(keys.at(i)) || internalNames.contains(keys.at(i)))
            indices.push_back(i);
    return indices;
}

vrix::geometry::BooleanOptions booleanOptionsFromSettings()
{
    vrix::geometry::BooleanOptions options;
    options.surfaceTolerance =
        vrix::platform::setting(QStringLiteral("geometry/booleanSurfaceDeflection"), 0.0)
            .toDouble();
    options.complexityLimit = 500000;
    return options;
}

}  // namespace vrix::geostage
