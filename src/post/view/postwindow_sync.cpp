// Brings the drawn entities and plots in line with the entity lists, redrawing only what
// changed.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkUnstructuredGrid.h>

#include <QSet>

namespace {

// Compares origin and normal component by component, with no tolerance and no scaling: normals
// (0,0,1) and (0,0,2) describe the same plane but count as a move. Contour and vector settings
// play no part here; redrawChangedPlots judges those.
bool samePlacement(const postPlane& a, const postPlane& b)
{
    // NaN never equals, so a plane with a NaN coordinate always counts as moved.
    return a.ox == b.ox && a.oy == b.oy && a.oz == b.oz && a.nx == b.nx && a.ny == b.ny
           && a.nz == b.nz;
}

// Linear search that returns the first entry with the id, so a later duplicate is not seen. The
// result points into the list and holds only as long as that list is left unchanged.
template <class Entity>
const Entity* findById(const QList<Entity>& list, int id)
{
    for (const Entity& entity : list)
        if (entity.id == id)
            return &entity;
    return nullptr;
}

// Removes the actors whose entity is gone from `next`, or is there with another placement.
template <class Entity, class Same>
void pruneActors(vtkRenderer* renderer, QMap<int, vtkSmartPointer<vtkActor>>& actors,
                 const QList<Entity>& stored, const QList<Entity>& next, Same same)
{
    for (auto it = actors.begin(); it != actors.end();) {
        const Entity* now = findById(next, it.key());
        const Entity* before = findById(stored, it.key());
        // An actor whose id is not in the stored list has nothing to be compared with, so it stays
        // as long as `next` still holds the id.
        if (!now || (before && !same(*before, *now))) {
            // The renderer may be null here, because setPostData prunes before it checks for a
            // view. The map entry goes either way.
            if (renderer && it.value())
                renderer->RemoveActor(it.value());
            // erase() returns the following entry, so the iterator is advanced by hand only in the
            // other branch.
            it = actors.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// Tells whether a plot drawn with one record can stand for the other. With automatic range on both
// sides min and max are left out: drawVectorGlyphs writes the computed range into the applied
// record, so comparing them would redraw an unchanged plot on each sync.
bool samePlotSettings(const postBarSettings& a, const postBarSettings& b)
{
    if (a.autoRange != b.autoRange)
        return false;
    // Written as a negated equality so that a NaN limit counts as a difference.
    if (!a.autoRange && !(a.min == b.min && a.max == b.max))
        return false;
    return a.ticks == b.ticks && a.autoScale == b.autoScale && a.scaleFactor == b.scaleFactor
           && a.density == b.density && a.uniformLength == b.uniformLength
           && a.projected == b.projected;
}

void postWindow::setPostData(const QList<postPoint>& pts, const QList<postLine>& lns,
                             const QList<postPlane>& pls, const QList<postPatch>& pas)
{
    // Collected while `planes` still holds the previous list. A plane that is new gets no entry
    // and needs none, since redrawChangedPlots also draws plots that have no actor.
    QSet<int> moved;
    for (const postPlane& plane : pls)
        if (const postPlane* before = findById(planes, plane.id))
            if (!samePlacement(*before, plane))
                moved.insert(plane.id);

    pruneActors(renderer, pointActors, points, pts, [](const postPoint& a, const postPoint& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    });
    pruneActors(renderer, lineActors, lines, lns, [](const postLine& a, const postLine& b) {
        return a.x1 == b.x1 && a.y1 == b.y1 && a.z1 == b.z1 && a.x2 == b.x2 && a.y2 == b.y2
               && a.z2 == b.z2;
    });
    pruneActors(renderer, planeActors, planes, pls, samePlacement);
    // The members are replaced only after pruning, which compares old with new. From here on the
    // helpers read the new lists. Without a view the lists are still stored and only the drawing
    // is skipped.
    points = pts;
    lines = lns;
    planes = pls;
    patches = pas;
    if (!renderer || !renderWidget)
        return;

    // Works from the new lists and runs before redrawing, so what redrawChangedPlots finds in the
    // actor maps is still wanted.
    removeUnwantedPlots();
    for (const postPoint& point : std::as_const(points))
        drawPoint(point);
    for (const postLine& line : std::as_const(lines))
        drawLine(line);
    // A plane has no actor here when it is new or when pruneActors dropped it for having moved.
    for (const postPlane& plane : std::as_const(planes))
        if (!planeActors.contains(plane.id))
            drawPlane(plane);

    if (volumeGrid)
        redrawChangedPlots(moved);
    refreshMeshActors();
    layoutScalarBars();
    // Fits the near and far clipping planes to the visible actors and leaves the camera's position
    // and direction alone.
    renderer->ResetCameraClippingRange();
    render();
}

void postWindow::removeUnwantedPlots()
{
    // Holds the keys of the plots the new lists ask for, spelled kind|owner|variable: variable " p
    // " on plane 3 gives "contour|3|p". The spelling must match the keys used when drawing, or a
    // live plot would be removed.
    QSet<QString> wanted;
    for (const postPlane& plane : std::as_const(planes)) {
        for (const QString& var : plane.contourVars)
            if (!var.trimmed().isEmpty())
                wanted.insert(QStringLiteral("contour|%1|%2").arg(plane.id).arg(var.trimmed()));
        if (plane.hasVector)
            wanted.insert(QStringLiteral("vector|%1|U").arg(plane.id));
    }
    for (const postPatch& patch : std::as_const(patches)) {
        const QString name = patch.name.trimmed();
        if (name.isEmpty())
            continue;
        // The two-argument arg() fills both places in one pass, so a "%2" inside a patch name is
        // not replaced by the variable.
        for (const QString& var : patch.contourVars)
            if (!var.trimmed().isEmpty())
                wanted.insert(QStringLiteral("patchContour|%1|%2").arg(name, var.trimmed()));
        if (patch.hasVector)
            wanted.insert(QStringLiteral("patchVector|%1|U").arg(name));
    }
    // Uses the renderer without a check; setPostData has made sure of it before the call.
    const auto prune = [&](QMap<QString, vtkSmartPointer<vtkActor>>& actors,
                           QMap<QString, vtkSmartPointer<vtkScalarBarActor>>& bars) {
        for (auto it = actors.begin(); it != actors.end();) {
            if (wanted.contains(it.key())) {
                ++it;
                continue;
            }
            if (it.value())
                renderer->RemoveActor(it.value());
            if (vtkScalarBarActor* bar = bars.take(it.key()))
                renderer->RemoveActor2D(bar);
            it = actors.erase(it);
        }
    };
    prune(contourActors, contourBars);
    prune(vectorActors, vectorBars);
    // Comes after contourActors has been pruned: a mesh actor lives only as long as the contour
    // with the same key.
    for (auto it = contourMeshActors.begin(); it != contourMeshActors.end();) {
        if (contourActors.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value())
            renderer->RemoveActor(it.value());
        it = contourMeshActors.erase(it);
    }
}

void postWindow::redrawChangedPlots(const QSet<int>& moved)
{
    // A plot stays while its actor exists, its surface did not move and the settings it was
    // drawn with are still the entity's (a variable the entity holds no settings for keeps
    // whatever it was drawn with).
    const auto redrawContours = [this](const QStringList& vars,
                                       const QMap<QString, postBarSettings>& settings,
                                       bool surfaceMoved, const auto& keyOf, const auto& draw) {
        for (const QString& v : vars) {
            const QString var = v.trimmed();
            if (var.isEmpty())
                continue;
            const QString key = keyOf(var);
            const auto entry = settings.constFind(var);
            const bool hasEntry = entry != settings.cend();
            // A key with no applied record is compared with default settings. A plot whose last
            // draw left no actor fails the first test and is tried again.
            if (contourActors.contains(key) && !surfaceMoved
                && (!hasEntry
                    || samePlotSettings(*entry, appliedContourSettings.value(key, postBarSettings{}))))
                continue;
            // Stored before drawing, as draw is handed the variable but no settings.
            if (hasEntry)
                appliedContourSettings.insert(key, *entry);
            draw(var);
        }
    };
    const auto redrawVectors = [this](const postBarSettings& settings, bool surfaceMoved,
                                      const QString& key, const auto& draw) {
        if (vectorActors.contains(key) && !surfaceMoved
            && samePlotSettings(settings, appliedVectorSettings.value(key, postBarSettings{})))
            return;
        // drawVectorOnPlane and drawVectorOnPatch take their settings from this map, so the record
        // must be in place before draw() runs.
        appliedVectorSettings.insert(key, settings);
        draw();
    };
    // The loop runs over a copy, which Qt shares until one side changes, so it stays valid even if
    // `planes` is altered while drawing.
    const QList<postPlane> planeList = planes;
    for (const postPlane& plane : planeList) {
        const QVector3D origin(plane.ox, plane.oy, plane.oz);
        const QVector3D normal(plane.nx, plane.ny, plane.nz);
        const bool planeMoved = moved.contains(plane.id);
        redrawContours(
            plane.contourVars, plane.contourSettings, planeMoved,
            [&](const QString& var) { return QStringLiteral("contour|%1|%2").arg(plane.id).arg(var); },
            [&](const QString& var) { drawContourOnPlane(plane.id, var, origin, normal); });
        if (plane.hasVector)
            redrawVectors(plane.vectorSettings, planeMoved,
                          QStringLiteral("vector|%1|U").arg(plane.id),
                          [&] { drawVectorOnPlane(plane.id, origin, normal); });
    }
    const QList<postPatch> patchList = patches;
    for (const postPatch& patch : patchList) {
        const QString name = patch.name.trimmed();
        if (name.isEmpty())
            continue;
        // Patches carry no placement in these lists, so "moved" is false and only a missing actor
        // or other settings lead to a redraw.
        redrawContours(
            patch.contourVars, patch.contourSettings, false,
            [&](const QString& var) { return QStringLiteral("patchContour|%1|%2").arg(name, var); },
            [&](const QString& var) { drawContourOnPatch(name, QString(), var); });
        if (patch.hasVector)
            redrawVectors(patch.vectorSettings, false, QStringLiteral("patchVector|%1|U").arg(name),
                          [&] { drawVectorOnPatch(name); });
    }
}
