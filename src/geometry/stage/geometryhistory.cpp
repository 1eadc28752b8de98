/*
 * Turns undo-history steps into texts and table rows, and builds the records that a merged or
 * side-effecting operation needs. The description of a step falls back on the names gathered from
 * its map keys when it has no text of its own. Boundary splits link the last two jobs:
 * recordChangedBodies fills one, and mergedCreationStep carries over those that hold bodies. The
 * functions keep no state between calls; results are returned, except that recordChangedBodies
 * adds to the split it is given.
 */
#include "geometry/stage/geometryhistory.h"

#include "geometry/stage/geometrytools.h"

#include <QCoreApplication>

#include <TopAbs_ShapeEnum.hxx>

namespace vrix::geostage {

namespace {
// Free functions have no QObject::tr, so the context is named here; a translation filed under
// another context would not be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// A template because the maps differ in value type; just the keys are read.
template <typename Map> void appendKeys(QStringList& names, const Map& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        names.append(it.key());
}
}  // namespace

QStringList historyStepEntityNames(const GeometryHistoryStep& step)
{
    QStringList names;
    // An empty name would show up as a blank entry in the joined list.
    if (!step.name.isEmpty())
        names.append(step.name);
    appendKeys(names, step.createdEdges);
    appendKeys(names, step.removedEdges);
    appendKeys(names, step.createdPoints);
    appendKeys(names, step.editedPointsBefore);
    appendKeys(names, step.createdSurfaces);
    appendKeys(names, step.createdSolids);
    appendKeys(names, step.nativeInputs);
    appendKeys(names, step.nativeSurfaceInputs);
    appendKeys(names, step.removedInputs);
    appendKeys(names, step.nativeResults);
    appendKeys(names, step.resultBodies);
    appendKeys(names, step.sketchSurfacesAfter);
    appendKeys(names, step.sketchSurfacesBefore);
    appendKeys(names, step.inputVisibility);
    // One entity can be a key in several maps, so repeats go first. The final sort makes the order
    // of the calls above irrelevant.
    names.removeDuplicates();
    names.sort(Qt::CaseSensitive);
    return names;
}

QString historyStepDescription(const GeometryHistoryStep& step, const QString& label)
{
    if (!step.description.isEmpty())
        return step.description;
    const QStringList names = historyStepEntityNames(step);
    if (names.isEmpty())
        return label;
    return label + tr("\nEntities: %1").arg(names.join(QStringLiteral(", ")));
}

QString creationStepLabel(int tool, bool sketch)
{
    switch (tool) {
    case ToolPoint: return tr("Create point");
    case ToolLine: return tr("Create line");
    case ToolArc: return tr("Create arc");
    case ToolCircle: return tr("Create circle");
    case ToolCurve: return tr("Create curve");
    case ToolSurface: return sketch ? tr("Create rectangle") : tr("Create surface");
    // Outside sketch mode the same button makes a surface from picked edges.
    case ToolEdgeSurface: return sketch ? tr("Create ellipse") : tr("Create surface");
    case ToolBox: return tr("Create box");
    case ToolCylinder: return tr("Create cylinder");
    case ToolCone: return tr("Create cone");
    case ToolSphere: return tr("Create sphere");
    case ToolBody: return tr("Create body");
    // Outside sketch mode this tool shares its label with ToolBody.
    case ToolPolygon: return sketch ? tr("Create polygon") : tr("Create body");
    case ToolPlane: return tr("Create plane");
    default: return tr("Create geometry");
    }
}

bool splitHoldsBodies(const geoBoundarySplit& split)
{
    return !split.before.isEmpty() || !split.nativeBefore.isEmpty() || !split.after.isEmpty() ||
           !split.nativeAfter.isEmpty();
}

// Only names, edges and splits are taken from the steps; their descriptions, operations and other
// maps are not carried over.
GeometryHistoryStep mergedCreationStep(const QList<GeometryHistoryStep>& steps)
{
    GeometryHistoryStep merged;
    for (const GeometryHistoryStep& step : steps) {
        // Inserting under a name already present replaces the edge, so the last step with that
        // name wins.
        merged.createdEdges.insert(step.name, step.edge);
        if (splitHoldsBodies(step.boundarySplit))
            merged.edgeGroupSplits.append(step.boundarySplit);
    }
    return merged;
}

QList<QPair<QString, QString>> historyDialogRows(const QList<GeometryHistoryStep>& undo,
                                                 const QList<GeometryHistoryStep>& redo)
{
    QList<QPair<QString, QString>> rows;
    // Row k is the state after k steps, so with 3 undo and 2 redo steps the rows run from 0 to 5
    // and the present state is row 3, the undo count.
    rows.reserve(1 + undo.size() + redo.size());
    rows.append({tr("Starting geometry"),
                 tr("Geometry at the start of the available history.\nHistory is saved with "
                    "the project.")});
    for (const GeometryHistoryStep& step : undo)
        rows.append({step.operation, step.description});
    // The redo list holds the next step to redo at its end, so it is walked backwards: undo A, B
    // and redo D, C give the rows start, A, B, C, D.
    for (auto it = redo.crbegin(); it != redo.crend(); ++it)
        rows.append({it->operation, it->description});
    return rows;
}

void recordChangedBodies(const QMap<QString, TopoDS_Shape>& shapesBefore,
                         const QMap<QString, vrix::geometry::Solid>& solidsBefore,
                         const QMap<QString, TopoDS_Shape>& shapesAfter,
                         const QMap<QString, vrix::geometry::Solid>& solidsAfter,
                         geoBoundarySplit& split)
{
    // Candidates come from the state before, so a body that the operation newly created is not
    // recorded here.
    QStringList candidates = solidsBefore.keys();
    // The null test must come first, because ShapeType throws on a null shape. A name already
    // listed as native is not added again.
    for (auto it = shapesBefore.cbegin(); it != shapesBefore.cend(); ++it)
        if (!it.value().IsNull() && it.value().ShapeType() == TopAbs_SOLID &&
            !candidates.contains(it.key()))
            candidates.append(it.key());

    for (const QString& name : candidates) {
        const bool nativeBefore = solidsBefore.contains(name);
        const bool nativeAfter = solidsAfter.contains(name);
        if (!nativeAfter && !shapesAfter.contains(name))
            continue;  // gone: the operation's own fields describe it
        // The two comparisons cover bodies that kept their kind. One that turned from native to
        // CAD, or the reverse, passes both and is recorded as changed.
        if (nativeBefore && nativeAfter &&
            vrix::geometry::sameSolid(solidsBefore.value(name), solidsAfter.value(name)))
            continue;
        // IsEqual compares the underlying shape, location and orientation, not the geometry, so a
        // rebuilt copy with identical dimensions counts as changed.
        if (!nativeBefore && !nativeAfter &&
            shapesBefore.value(name).IsEqual(shapesAfter.value(name)))
            continue;
        // Each side is filed by its own kind: a native solid that became CAD goes into
        // nativeBefore and after.
        if (nativeBefore)
            split.nativeBefore.insert(name, solidsBefore.value(name));
        else
            split.before.insert(name, shapesBefore.value(name));
        if (nativeAfter)
            split.nativeAfter.insert(name, solidsAfter.value(name));
        else
            split.after.insert(name, shapesAfter.value(name));
    }
}

}  // namespace vrix::geostage
