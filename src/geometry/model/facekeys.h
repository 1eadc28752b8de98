#pragma once

#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

class TopoDS_Face;

// Face keys name one face of one named body across edits, saving and reopening:
// "NF1:" + URL-safe Base64 of the body name (no padding) + ":" + SHA-256 of the body's canonical
// compact JSON + ":" + the face index. They are stored in project files, so the same body under
// the same name must give the same keys in every run.
namespace vrix::geometry {

QString faceKeyNamePrefix(const QString& bodyName);
QString faceKeyStem(const QString& bodyName, const QJsonObject& object);
QStringList nativeSolidFaceKeys(const QString& bodyName, const Solid& solid);
// The digest in a native solid's keys, which does not depend on the body's name: of the
// canonical compact text of the solid's JSON (solidToJson), asked of `json` only when needed; a
// mesh body's is hashed from the solid directly, whose text is that JSON's.
QString nativeSolidKeyDigest(const Solid& solid, const std::function<QJsonObject()>& json);
// The most items of one of a mesh body's long arrays in one run of text its digest holds; it
// holds two runs for each pool thread at most, so a body of any size takes a few MB.
inline constexpr std::size_t kMeshDigestRunItems = 8192;
// The keys of a solid of `count` faces, with their digest known.
QStringList nativeSolidFaceKeys(const QString& bodyName, int count, const QString& digest);
QString nativeSurfaceFaceKey(const QString& bodyName, const Surface& surface);
QString importedFaceKey(const QString& bodyName, const QString& signature, int index);

// Texts that identify a CAD face by its geometry: the surface signature (a point, the
// parameter bounds and the orientation; or a digest of a triangulation), and the face
// signature, which adds the area and the centre of mass.
QString cadSurfaceSignature(const TopoDS_Face& face);
QString cadFaceSignature(const TopoDS_Face& face);

bool isNativeFaceKey(const QString& key);
// The text without its "|O:..." orientation segment.
QString stripFaceKeyOrientation(const QString& key);
// A key of the old body's name carries the new name; other keys are returned unchanged.
QString renameFaceKey(const QString& key, const QString& oldName, const QString& newName);

// Carries face names over to new faces: a new face takes a name only when every old face it
// came from agrees on it (an unnamed source counts as "wall") and at least one was named.
// Without keepOld the old keys of the map leave the result.
QMap<QString, QString> remapFaceNames(const QMap<QString, QString>& oldNames,
                                      const QMap<QString, QStringList>& newKeysByOldKey,
                                      bool keepOld);

}  // namespace vrix::geometry
