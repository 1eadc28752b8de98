#pragma once

// Where the boundary names of a modelling operation's inputs go: the face keys of its result
// bodies listed under the face key of the input face each came from, for remapFaceNames.

#include "geometry/ops/boolean.h"
#include "geometry/ops/records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vrix::geostage {

using FaceRenames = QMap<QString, QStringList>;

// Appends newKeys[k] under the old key of every source of face k (faces beyond newKeys and
// sources without an old key are skipped).
void appendFaceRenames(FaceRenames& renames,
                       const std::vector<std::vector<vrix::geometry::FaceSource>>& faceSources,
                       const QStringList& newKeys,
                       const std::function<QString(const vrix::geometry::FaceSource&)>& oldKey);

// The old key of a two-input operation: operand 0 reads the first list, any other the second;
// empty when the face index is out of range.
QString twoOperandFaceKey(const QStringList& first, const QStringList& second,
                          const vrix::geometry::FaceSource& source);

// The old key of a Fill face: wall `operand`, its face `face`; empty for a cap (negative
// operand) or an index out of range.
QString wallFaceKey(const QList<QStringList>& walls, const vrix::geometry::FaceSource& source);

// A rigid copy of a body keeps the order of its faces: image face i takes the name that source
// face i has in the map. Without keepSource the source's keys leave the map.
void carryFaceNamesByIndex(QMap<QString, QString>& names, const QStringList& sourceKeys,
                           const QStringList& imageKeys, bool keepSource);

// The indices of the keys that some face-name map holds.
std::vector<int> namedFaceIndices(const QStringList& keys, const QMap<QString, QString>& names,
                                  const QMap<QString, QString>& internalNames);

// The Boolean options of the modelling tools: the surface tolerance from the setting
// "geometry/booleanSurfaceDeflection" (0, automatic, when missing), 500,000 as the limit.
vrix::geometry::BooleanOptions booleanOptionsFromSettings();

}  // namespace vrix::geostage
