/*
 * Turns the regions enclosed by the stored edges into a plan of sketch surfaces, then writes that
 * plan to the store. planSketchSurfaces first records the surfaces, visibility and face names left
 * by earlier finishes, then tests each region against existing surfaces and body faces and decides
 * whether it inherits an old name or gets a fresh one. SketchFinishPlan links the two phases and
 * holds both the before and the after state. applySketchFinishPlan loads the after state before it
 * calls carrySketchFaceNames, because the new face keys are asked from the store and must come
 * from the new surfaces.
 */
#include "geometry/stage/sketchfinish.h"

#include "geometry/kernel/occtbridge.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/tessellation.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/sketchmatchers.h"
#include "geometry/ops/sketchpredicates.h"
#include "geometry/ops/sketchregions.h"

#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vrix::geostage {

using vrix::geometry::Bounds;
using vrix::geometry::Point3;
using vrix::geometry::Surface;

namespace {

// A box around a loop's curves (their defining points, so it holds the whole curve). Two loops
// that coincide have overlapping boxes, and a loop inside another has its box inside the
// other's: a cheap test before the exact matchers.
Bounds loopBounds(const vrix::geometry::BoundaryLoop& loop)
{
    Bounds box;
    for (const vrix::geometry::BoundaryEdge& entry : loop) {
        const Bounds edge = vrix::geometry::edgeBounds(entry.curve);
        box.min = {std::min(box.min.x, edge.min.x), std::min(box.min.y, edge.min.y),
                   std::min(box.min.z, edge.min.z)};
        box.max = {std::max(box.max.x, edge.max.x), std::max(box.max.y, edge.max.y),
                   std::max(box.max.z, edge.max.z)};
    }
    return box;
}

// The boxes are apart as soon as one axis separates them by more than the margin; touching counts
// as overlap. With a margin of 1e-6, a box ending at x = 1 still overlaps one starting at x =
// 1.0000005.
bool overlap(const Bounds& a, const Bounds& b, double margin)
{
    return !(b.min.x > a.max.x + margin || b.min.y > a.max.y + margin ||
             b.min.z > a.max.z + margin || a.min.x > b.max.x + margin ||
             a.min.y > b.max.y + margin || a.min.z > b.max.z + margin);
}

// A surface with its outline's box; no box (empty loops) never matches.
struct Candidate {
    QString name;
    const Surface* surface = nullptr;
    Bounds box;
    bool hasBox = false;
};

// Keeps a pointer to the surface, not a copy, so the map it comes from must not be modified while
// the candidate is in use. The box covers the first loop, the outline; further loops are left to
// the exact matcher.
Candidate candidate(const QString& name, const Surface& surface)
{
    Candidate c{name, &surface, {}, !surface.loops.empty()};
    if (c.hasBox)
        c.box = loopBounds(surface.loops.front());
    return c;
}

// A reference face with its boxes and its holes as surfaces of their own.
struct Reference {
    const SketchReferenceFace* face = nullptr;
    Bounds box;
    // holes[k] and holeBoxes[k] describe the same hole, so the two lists must grow together.
    std::vector<Surface> holes;
    std::vector<Bounds> holeBoxes;
};

}  // namespace

std::vector<SketchReferenceFace> sketchReferenceFaces(const geoStore& store)
{
    using vrix::geometry::SolidKind;
    std::vector<SketchReferenceFace> faces;
    for (auto it = store.solidMap().cbegin(); it != store.solidMap().cend(); ++it) {
        if (!store.isGeometryVisible(it.key()))
            continue;
        const vrix::geometry::Solid& solid = it.value();
        // Native solids other than mesh and face-list bodies keep this tight tolerance.
        double tolerance = 2e-7;
        if (solid.kind == SolidKind::Mesh || solid.kind == SolidKind::FaceList) {
            const auto [low, high] = vrix::geometry::boundingBox(solid);
            const double diagonal = vrix::geometry::magnitude(vrix::geometry::subtract(high, low));
            // A faceted body only approximates its shape, so its tolerance grows with its size: a
            // diagonal of 0.5 gives 1e-4, and a mesh deflection of 3e-4 would then win as the
            // larger value.
            tolerance = std::max(2e-4 * diagonal, solid.mesh_body ? solid.mesh_body->deflection : 0.0);
        }
        const int count = vrix::geometry::faceCount(solid);
        for (int n = 0; n < count; ++n) {
            SketchReferenceFace face;
            face.tolerance = tolerance;
            // A face that does not convert is left out without an error, so it simply takes no
            // part in the matching.
            if (vrix::geometry::faceSurface(solid, n, face.surface))
                faces.push_back(std::move(face));
        }
    }
    for (auto it = store.shapeMap().cbegin(); it != store.shapeMap().cend(); ++it) {
        // The shape map may hold null or non-solid shapes. The null test has to come first,
        // because ShapeType cannot be asked of a null shape.
        if (it.value().IsNull() || it.value().ShapeType() != TopAbs_SOLID ||
            !store.isGeometryVisible(it.key()))
            continue;
        for (TopExp_Explorer explorer(it.value(), TopAbs_FACE); explorer.More(); explorer.Next()) {
            SketchReferenceFace face;
            if (surfaceFromOcctFace(TopoDS::Face(explorer.Current()), face.surface))
                faces.push_back(std::move(face));
        }
    }
    return faces;
}

SketchFinishPlan planSketchSurfaces(geoStore& store, Geo& geo,
                                    const std::vector<SketchReferenceFace>& referenceFaces,
                                    Point3 sketchNormal)
{
    namespace g = vrix::geometry;
    SketchFinishPlan plan;

    // Every stored edge, in name order, whatever its plane or visibility.
    std::vector<g::Edge> edges;
    // Runs parallel to edges: a region reports its source edges as positions in that list, and the
    // same position here gives the name. Both must be filled in the same loop.
    QStringList edgeNames;
    edges.reserve(std::size_t(store.edgeMap().size()));
    for (auto it = store.edgeMap().cbegin(); it != store.edgeMap().cend(); ++it) {
        edgeNames << it.key();
        edges.push_back(it.value());
    }
    const std::vector<g::SketchRegion> regions = g::sketchRegions(edges);

    // The surfaces of earlier finishes.
    plan.sourcesBefore = store.sketchSurfaceEdges();
    plan.namesBefore = store.faceNameMap();
    plan.internalNamesBefore = store.internalFaceNameMap();
    // Face keys are needed only to carry names over, so they are not computed when both name maps
    // are empty.
    const bool named = !plan.namesBefore.isEmpty() || !plan.internalNamesBefore.isEmpty();
    for (auto it = plan.sourcesBefore.cbegin(); it != plan.sourcesBefore.cend(); ++it) {
        const auto surface = store.surfaceMap().constFind(it.key());
        // An edge record can outlive its surface. Such a name stays in sourcesBefore but not in
        // surfacesBefore, so no region can inherit it.
        if (surface == store.surfaceMap().cend())
            continue;
        plan.surfacesBefore.insert(it.key(), *surface);
        plan.visibilityBefore.insert(it.key(), store.isGeometryVisible(it.key()));
        // The key has to be taken now, while the store still holds the old surface; after the plan
        // is applied the store answers for the new one.
        if (named)
            plan.oldFaceKeys.insert(it.key(), store.faceKey(it.key(), 0));
    }

    // Brings the counters up to date with the names in use before makeName is called below. This
    // changes geo even if the plan is never applied.
    geo.syncNameCounters(store.allNames());

    // What each region is tested against, with the boxes that rule most pairs out at once.
    std::vector<Candidate> plainSurfaces;
    // Sketch surfaces of earlier finishes are kept out of this list; otherwise every region that
    // is still there would be dropped as a duplicate of itself.
    for (auto it = store.surfaceMap().cbegin(); it != store.surfaceMap().cend(); ++it)
        if (!it->construction && !plan.sourcesBefore.contains(it.key()))
            if (Candidate c = candidate(it.key(), *it); c.hasBox)
                plainSurfaces.push_back(c);
    std::vector<Candidate> oldSurfaces;  // name order
    for (auto it = plan.surfacesBefore.cbegin(); it != plan.surfacesBefore.cend(); ++it)
        if (Candidate c = candidate(it.key(), *it); c.hasBox)
            oldSurfaces.push_back(c);
    // Old sketch surfaces by their recorded edge list, in name order.
    QHash<QStringList, QStringList> oldByEdges;
    // Grouped by the whole list, so a lookup succeeds only when names and order agree. The lists
    // written by a finish are sorted and free of duplicates, which is why edgeList below is
    // brought into the same form.
    for (auto it = plan.sourcesBefore.cbegin(); it != plan.sourcesBefore.cend(); ++it)
        if (plan.surfacesBefore.contains(it.key()))
            oldByEdges[it.value()].append(it.key());
    // Filled on demand, so the centroid of an old surface is computed once even when several
    // regions compare themselves with it.
    QHash<QString, Point3> oldCentroids;
    std::vector<Reference> references;
    references.reserve(referenceFaces.size());
    for (const SketchReferenceFace& face : referenceFaces) {
        if (face.surface.loops.empty())
            continue;
        Reference reference{&face, loopBounds(face.surface.loops.front()), {}, {}};
        for (std::size_t k = 1; k < face.surface.loops.size(); ++k) {
            // Each hole becomes a surface that copies the face and has the hole's loop as its only
            // outline, so the region matcher can treat it like any other face.
            Surface hole = face.surface;
            hole.loops = {face.surface.loops[k]};
            reference.holeBoxes.push_back(loopBounds(hole.loops.front()));
            reference.holes.push_back(std::move(hole));
        }
        references.push_back(std::move(reference));
    }

    // Names already given out in this plan. An old surface split into two regions can pass its
    // name to just one of them, the first in region order.
    QSet<QString> taken;
    for (const g::SketchRegion& region : regions) {
        const Surface& surface = region.surface;
        if (surface.loops.empty())
            continue;
        const Bounds box = loopBounds(surface.loops.front());

        QStringList edgeList;
        for (int position : region.sourceEdges)
            if (position >= 0 && position < edgeNames.size())
                edgeList << edgeNames.at(position);
        // Sorting and removing duplicates makes the list independent of the order in which the
        // region walks its edges.
        edgeList.sort(Qt::CaseSensitive);
        edgeList.removeDuplicates();
        const bool visibleEdge = std::any_of(edgeList.cbegin(), edgeList.cend(),
                                             [&](const QString& n) { return store.isGeometryVisible(n); });

        // A plain surface already has this outline.
        if (std::any_of(plainSurfaces.cbegin(), plainSurfaces.cend(), [&](const Candidate& c) {
                return overlap(c.box, box, 1e-6) && g::sameLoops(*c.surface, surface);
            }))
            continue;

        // The old name: the same loops, else the nearest surface bounded by the same edges.
        QString oldName;
        for (const Candidate& c : oldSurfaces)
            if (!taken.contains(c.name) && overlap(c.box, box, 1e-6) &&
                g::sameLoops(*c.surface, surface)) {
                oldName = c.name;
                break;
            }
        if (oldName.isEmpty()) {
            const auto sameEdges = oldByEdges.constFind(edgeList);
            if (sameEdges != oldByEdges.cend()) {
                const Point3 centre = g::surfaceCentroid(surface);
                // The same edges can bound several surfaces, so the nearest centroid decides. With
                // old centres at x = 0 and x = 1 and the region's at x = 0.2, the distances are
                // 0.2 and 0.8 and the first wins. On a tie the strict comparison keeps the earlier
                // name.
                double best = std::numeric_limits<double>::infinity();
                for (const QString& name : *sameEdges) {
                    if (taken.contains(name))
                        continue;
                    auto centroid = oldCentroids.find(name);
                    if (centroid == oldCentroids.end())
                        centroid = oldCentroids.insert(
                            name, g::surfaceCentroid(plan.surfacesBefore.value(name)));
                    const double distance = g::magnitude(g::subtract(*centroid, centre));
                    if (distance < best) {
                        best = distance;
                        oldName = name;
                    }
                }
            }
        }

        // On a body face, or filling one of its holes.
        bool onBodyFace = false;
        bool fillsHole = false;
        for (const Reference& reference : references) {
            const double tolerance = reference.face->tolerance;
            // The box margin is a little wider than the matching tolerance, so the quick test does
            // not reject a pair the matcher would accept: 2e-7 gives 3e-7.
            const double margin = std::max(tolerance, 2e-7) + 1e-7;
            if (overlap(reference.box, box, margin) &&
                (g::regionMatchesSurface(reference.face->surface, surface, tolerance) ||
                 g::regionCoversSurface(reference.face->surface, surface)))
                onBodyFace = true;
            for (std::size_t k = 0; k < reference.holes.size(); ++k)
                if (overlap(reference.holeBoxes[k], box, margin) &&
                    g::regionMatchesSurface(reference.holes[k], surface, tolerance)) {
                    onBodyFace = true;
                    fillsHole = true;
                }
            // Only a filled hole ends the search. A match with a face does not, because a later
            // face may still have a hole that this region fills, and the test below treats the two
            // cases differently.
            if (fillsHole)
                break;
        }
        const auto old = plan.surfacesBefore.constFind(oldName);
        // The empty-name test guards the dereference. A non-empty oldName comes from lists built
        // out of surfacesBefore, so the lookup finds it.
        const bool unchanged = !oldName.isEmpty() && g::sameLoops(*old, surface);
        // On a body face, a new or reshaped region is dropped, while an old surface with the same
        // loops stays. A region that fills a hole is dropped even if it is unchanged. A dropped
        // region does not claim its old name, which stays free for a later one.
        if (onBodyFace && (!unchanged || fillsHole))
            continue;
        // A region without an old surface needs at least one visible edge; an existing one
        // survives with all its edges hidden.
        if (oldName.isEmpty() && !visibleEdge)
            continue;

        QString name = oldName;
        while (name.isEmpty()) {
            const QString fresh = geo.makeName(QStringLiteral("Sur"));
            // A name is accepted only when neither the store nor this plan uses it, so makeName is
            // asked again until one is free.
            if (!store.hasName(fresh) && !taken.contains(fresh))
                name = fresh;
        }
        taken.insert(name);

        Surface result;
        // Reusing the stored surface keeps its own orientation, which the region's surface might
        // not share.
        if (unchanged) {
            result = *old;
        } else {
            result = surface;
            const double alignment = g::dot(g::normal(result), sketchNormal);
            // Only surfaces practically parallel to the sketch plane are turned. For unit normals,
            // (0,0,-1) against (0,0,1) gives -1 and is flipped, while a plane tilted by 45 degrees
            // gives about -0.71 and is left alone.
            if (std::abs(alignment) > 0.99999999 && alignment < 0)
                result.reversed = !result.reversed;
        }
        plan.surfacesAfter.insert(name, result);
        plan.sourcesAfter.insert(name, edgeList);
        // A new name has no earlier visibility and starts out visible.
        plan.visibilityAfter.insert(name, plan.visibilityBefore.value(name, true));
    }

    plan.changed = plan.sourcesAfter != plan.sourcesBefore ||
                   plan.surfacesAfter.size() != plan.surfacesBefore.size();
    // Equal counts were established above, so finding each new name among the old ones also proves
    // that none disappeared. The loop ends at the first difference.
    for (auto it = plan.surfacesAfter.cbegin(); !plan.changed && it != plan.surfacesAfter.cend();
         ++it) {
        const auto before = plan.surfacesBefore.constFind(it.key());
        plan.changed = before == plan.surfacesBefore.cend() || !g::sameSurface(*before, *it);
    }
    return plan;
}

void carrySketchFaceNames(const SketchFinishPlan& plan, geoStore& store,
                          QMap<QString, QString>& names, QMap<QString, QString>& internalNames)
{
    names = plan.namesBefore;
    internalNames = plan.internalNamesBefore;
    if (plan.namesBefore.isEmpty() && plan.internalNamesBefore.isEmpty())
        return;
    for (auto it = plan.surfacesAfter.cbegin(); it != plan.surfacesAfter.cend(); ++it) {
        // Needs the plan's surfaces in the store already. Entries under old keys stay in the maps;
        // applySketchFinishPlan prunes after storing them.
        const QString newKey = store.faceKey(it.key(), 0);
        QString oldKey = plan.oldFaceKeys.value(it.key());
        // A surface that lost its name to a split region takes the key of the old surface it
        // lies in.
        if (oldKey.isEmpty())
            for (auto old = plan.surfacesBefore.cbegin(); old != plan.surfacesBefore.cend(); ++old) {
                const QString key = plan.oldFaceKeys.value(old.key());
                if (!key.isEmpty() && vrix::geometry::edgesLieOn(*old, *it)) {
                    oldKey = key;
                    break;
                }
            }
        if (oldKey.isEmpty() || newKey.isEmpty())
            continue;
        // Reads the map from before, not the one being filled, so a name written for one surface
        // cannot be picked up as the source for the next.
        if (const auto name = plan.namesBefore.constFind(oldKey); name != plan.namesBefore.cend())
            names.insert(newKey, *name);
        if (const auto name = plan.internalNamesBefore.constFind(oldKey);
            name != plan.internalNamesBefore.cend())
            internalNames.insert(newKey, *name);
    }
}

void applySketchFinishPlan(const SketchFinishPlan& plan, geoStore& store)
{
    // Discarding goes by surfacesBefore, so only earlier sketch surfaces are removed, never a
    // plain one.
    for (auto it = plan.surfacesBefore.cbegin(); it != plan.surfacesBefore.cend(); ++it)
        if (!plan.surfacesAfter.contains(it.key()))
            store.discardGeometry(it.key());
    for (auto it = plan.surfacesAfter.cbegin(); it != plan.surfacesAfter.cend(); ++it) {
        store.setGeometryVisible(it.key(), plan.visibilityAfter.value(it.key(), true));
        store.loadSurface(it.key(), it.value());
    }
    QMap<QString, QString> names;
    QMap<QString, QString> internalNames;
    // Must follow the loading loop, since it asks the store for the face keys of the new surfaces.
    carrySketchFaceNames(plan, store, names, internalNames);
    store.setSketchSurfaceEdges(plan.sourcesAfter);
    store.setFaceNameMap(names);
    store.setInternalFaceNameMap(internalNames);
    store.pruneFaceNameMapToExistingFaces();
}

}  // namespace vrix::geostage
