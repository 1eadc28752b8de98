#pragma once

// Finishing a sketch: which closed outlines of the stored edges become planar sketch surfaces,
// under which names, and what the store holds now. Nothing here changes the store; the main
// window applies the plan as one undo step.

#include "geometry/kernel/surface.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class Geo;
class geoStore;

namespace vrix::geostage {

// A face of a visible body: an outline drawn over it (or over one of its holes) is the face's
// own edge, not a new surface.
struct SketchReferenceFace {
    vrix::geometry::Surface surface;
    double tolerance = 2e-7;
};

// The faces of every visible native solid and of every visible stored CAD solid that convert.
// A mesh or face-list body matches with 2e-4 of its diagonal (or its mesh tolerance when that
// is larger); every other face with 2e-7.
std::vector<SketchReferenceFace> sketchReferenceFaces(const geoStore& store);

struct SketchFinishPlan {
    bool changed = false;
    // Sketch surfaces and their bounding edge names before and after, with their visibility.
    QMap<QString, vrix::geometry::Surface> surfacesBefore;
    QMap<QString, vrix::geometry::Surface> surfacesAfter;
    QMap<QString, QStringList> sourcesBefore;
    QMap<QString, QStringList> sourcesAfter;
    QMap<QString, bool> visibilityBefore;
    QMap<QString, bool> visibilityAfter;
    // The two face-name maps, and the face key of every old sketch surface when they hold any.
    QMap<QString, QString> namesBefore;
    QMap<QString, QString> internalNamesBefore;
    QMap<QString, QString> oldFaceKeys;
};

// The collecting phase of Finish sketch: regions of all stored edges, matched against the old
// sketch surfaces (a region that is still there keeps its name, surface and visibility), plain
// surfaces and the reference faces; fresh names from geo's "Sur" counter. The surfaces face
// along sketchNormal when they are parallel to it.
SketchFinishPlan planSketchSurfaces(geoStore& store, Geo& geo,
                                    const std::vector<SketchReferenceFace>& referenceFaces,
                                    vrix::geometry::Point3 sketchNormal);

// The face-name maps after the plan's surfaces are loaded: each surface's boundary name moves
// to its new face key, from its own old key or from the first old surface that contains it.
void carrySketchFaceNames(const SketchFinishPlan& plan, geoStore& store,
                          QMap<QString, QString>& names, QMap<QString, QString>& internalNames);

// Writes the plan to the store: surfaces gone are discarded, the others loaded with their
// visibility, then the surface-to-edges map and the carried face names.
void applySketchFinishPlan(const SketchFinishPlan& plan, geoStore& store);

}  // namespace vrix::geostage
