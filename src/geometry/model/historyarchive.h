#pragma once

#include "geometry/model/historystep.h"

#include <QJsonObject>
#include <QString>

// The stored form of the Geometry stage's undo and redo stacks: an envelope (version, encoding,
// length, SHA-256 and the compressed inner document in Base64) around one JSON document that
// holds every step with its snapshots. Each snapshot is stored once, in an object table keyed by
// the SHA-256 of its own JSON text, and steps refer to it by that key.
namespace vrix::geometry {

// The envelope of the stacks. Throws std::runtime_error ("Geometry history exceeds the
// supported archive size (512 MiB)." or "Invalid geometry history archive.") and lets the CAD
// library's failures through.
QJsonObject writeGeometryHistoryArchive(const GeometryHistoryStacks& stacks);

// Checks the envelope and rebuilds the stacks. On failure the caller's stacks stay exactly as
// they were and error holds "Invalid geometry history archive.", "Could not read geometry
// history snapshots." or the text of a standard failure such as memory exhaustion.
bool readGeometryHistoryArchive(const QJsonObject& envelope, GeometryHistoryStacks& stacks,
                                QString& error);

}  // namespace vrix::geometry
