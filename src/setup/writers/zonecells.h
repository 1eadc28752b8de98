#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Setup;

// How the mesh the Mesh stage made meets the porous and rotating zones of the setup: zones that
// caught no cell, walls that a rotating zone cuts, rotors whose cells the zone does not hold,
// and speeds no machine turns at. Read from the project's Mesh/constant/polyMesh.

// The fastest a point of the mesh may move about a rotating zone's axis, m/s. No machine comes
// near it (the rim of the fastest centrifuges moves at about 1e3 m/s), and well below it the
// solver's numbers stay finite.
inline constexpr double kFastestRotatingSpeed = 1e5;

// The names (trimmed) of the mesh's cell zones whose cell list is empty. A zone missing from
// the cellZones file, or a mesh without one, is not among them.
QSet<QString> emptyCellZoneNames(const QString& projectPath);

// What the user is told of a porous (or rotating) zone that caught no cell.
QString emptyZoneNotice(bool porous, const QString& zone);

// The refusal of `rpm` for the rotating zone with the axis text: the speed ω·r at the mesh's
// point farthest from the axis (through the zone's origin) above kFastestRotatingSpeed. Empty
// when the speed is within it, or when there is no mesh to measure.
QString rotatingSpeedRefusal(const QString& projectPath, const QString& zone,
                             const QString& axisText, double rpm);

// The wall patches of the setup that stand still: every one not wholly inside a rotating zone,
// in the order of the wall records, each once.
QStringList standingWallPatchNames(const Setup& setup);

// What To Solution tells about the zones, one message each: zones that hold no cell, walls
// partly inside a rotating zone and partly outside (written standing still), and rotating
// walls with faces on cells outside their zone.
QStringList zoneNotices(const Setup& setup);
