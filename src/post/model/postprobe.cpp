/*
 * Handles the selection of a probe point, a sample line, a cutting plane or a boundary patch. Each
 * handler looks up the record the user picked, checks the request, stores the choice in that
 * record and signals a value, a chart or a drawing request. The record has to be updated before
 * emitResultReport runs, because the report section is built from the same stored records. Point
 * probing goes through the joined volume grid first and falls back to the separate regions when
 * that gives no value.
 */
#include "post/model/post.h"

#include "platform/prompt.h"
#include "post/compute/patchclasses.h"
#include "post/compute/probing.h"
#include "post/compute/resultpatchnames.h"

#include <vtkCompositeDataIterator.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkUnstructuredGrid.h>

namespace {

// Case is ignored, so "mach" and "MACH" also lead to the derived field being prepared.
bool isMach(const QString& field)
{
    return field.compare(QLatin1String("Mach"), Qt::CaseInsensitive) == 0;
}

// Puts var in old's place when old is listed, else appends it when it is new.
void replaceOrAppend(QStringList& vars, const QString& old, const QString& var)
{
    // An empty old name means that nothing is being replaced, and -1 sends the call to the append
    // branch. With vars {p, T}, old "p" and var "U" give {U, T}, keeping the position; an empty
    // old and var "T" leave the list as it is.
    const qsizetype at = old.isEmpty() ? -1 : vars.indexOf(old);
    if (at >= 0)
        vars[at] = var;
    else if (!vars.contains(var))
        vars.append(var);
}

}  // namespace

void Post::onPostPointSelected(const QString& variableName, const QString& labelText,
                               bool toReport)
{
    postPoint* point = nullptr;
    // Iterates by reference so that point refers to the stored record, and the writes below reach
    // points_. The first point with the label wins.
    for (postPoint& p : points_)
        if (p.label == labelText) {
            point = &p;
            break;
        }
    if (!point || !volumeGrid_)
        return;
    const QVector3D position(float(point->x), float(point->y), float(point->z));
    // The Mach array has to be in the grid before the probe below looks for it.
    if (isMach(variableName))
        ensureDerivedMachField(volumeGrid_, true, true);
    QString raw = probeFieldAtPoint(volumeGrid_, variableName, position);
    // The probe reports failure through its text, so these forms are what starts the search by
    // region. An empty regional answer keeps the first text, so the failure still reaches the log
    // and the display.
    if (raw.startsWith(QLatin1String("Field '")) || raw == QLatin1String("N/A") ||
        raw == QLatin1String("Probe failed")) {
        const QString regional = valueAtPointAcrossRegions(variableName, position);
        if (!regional.isEmpty())
            raw = regional;
    }
    appendDebugLine(QStringLiteral("PointProbe var=%1 point=(%2,%3,%4) raw=%5")
                        .arg(variableName)
                        .arg(double(position.x()), 0, 'g', 12)
                        .arg(double(position.y()), 0, 'g', 12)
                        .arg(double(position.z()), 0, 'g', 12)
                        .arg(raw));
    const QString shown = probeDisplayText(raw);
    // The record and the signal get the same display text, so the report section shows what was
    // signalled. This happens even when toReport is false; only the two emits below are then left
    // out.
    point->variable = variableName;
    point->value = shown;
    emit setResultValue(shown);
    if (toReport) {
        emitPostData();
        emitResultReport();
    }
}

QString Post::valueAtPointAcrossRegions(const QString& field, QVector3D worldPt)
{
    if (!volumeMultiblock_)
        return {};
    // Keeps the first failure text met. It is returned only when no region gives a value, and
    // stays empty when no region answered at all.
    QString failure;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    // NewIterator hands over a reference that the caller owns; TakeReference adopts it without
    // adding another, which would leak the iterator.
    it.TakeReference(volumeMultiblock_->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* leaf = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
        if (!leaf || leaf->GetNumberOfCells() == 0)
            continue;
        if (isMach(field))
            ensureDerivedMachField(leaf, true, true);
        // Outside its cells a region answers with the probe's fill value; only the region that
        // holds the point may answer.
        bool inside = true;
        const QString result = probeFieldAtPoint(leaf, field, worldPt, &inside);
        if (result.isEmpty() || !inside)
            continue;
        // A failure in one region does not end the search, since a later region may still have the
        // field. The first real value in traversal order is returned.
        if (!isFailedProbeText(result))
            return result;
        if (failure.isEmpty())
            failure = result;
    }
    return failure;
}

void Post::onPostLineSelected(const QString& field, const QString& label)
{
    const QString saveDir = projectFolder_ + QStringLiteral("/Result");
    postLine* line = nullptr;
    for (postLine& l : lines_)
        if (l.label == label) {
            line = &l;
            break;
        }
    if (!line) {
        vrix::Prompt::warning(nullptr, QStringLiteral("❌ Missing line"),
                              QStringLiteral("Line not found: ") + label);
        return;
    }
    const QVector3D start(float(line->x1), float(line->y1), float(line->z1));
    const QVector3D end(float(line->x2), float(line->y2), float(line->z2));
    // The comparison is made after narrowing to float, so end points that differ only beyond
    // single precision also count as a line without length.
    if (start == end)
        return;
    vtkSmartPointer<vtkUnstructuredGrid> source = buildSourceGridForField(field);
    if (!source)
        source = volumeGrid_;
    const auto samples = sampleFieldAlongLine(source, field, start, end, 100);
    if (samples.isEmpty())
        return;
    // The chart title joins label and field: "Ln1" and "p" give "Ln1_p".
    emit setChart(samples, QStringLiteral("%1_%2").arg(label, field), saveDir);
    // Set only after sampling gave data. The report section leaves out lines without a variable,
    // so a first attempt that yields no samples does not add the line there.
    line->variable = field;
    emitPostData();
    emitResultReport();
}

void Post::onPostPlaneSelected(int planeId, const QString& planeLabel, const QString& oldVar,
                               const QString& newVar, bool contour)
{
    if (newVar.trimmed() == QLatin1String("yPlus"))
        return;
    postPlane* plane = planeWithId(planeId);
    if (!plane)
        return;
    // A blank label keeps the one the plane already has.
    if (!planeLabel.trimmed().isEmpty())
        plane->label = planeLabel.trimmed();
    const QVector3D origin(plane->ox, plane->oy, plane->oz);
    const QVector3D normal(plane->nx, plane->ny, plane->nz);
    if (contour) {
        const QString var = newVar.trimmed();
        if (var.isEmpty())
            return;
        replaceOrAppend(plane->contourVars, oldVar.trimmed(), var);
        emit drawContourOnPlaneRequested(plane->id, var, origin, normal);
    } else {
        plane->hasVector = true;
        emit drawVectorOnPlaneRequested(plane->id, origin, normal, plane->vectorSettings);
    }
    emitPostData();
    emitResultReport();
}

void Post::onPostPatchSelected(const QString& patchName, const QString& oldVar,
                               const QString& newVar, bool contour)
{
    // The checks, the record lookup and the signals below use this name, not the one passed in.
    const QString name = patchNameFromInterfaceSide(patchName);
    const QString old = oldVar.trimmed(), var = newVar.trimmed();
    if (name.isEmpty() || (contour && var.isEmpty()))
        return;
    if (var == QLatin1String("yPlus") && !isTurbulentWallPatch(projectFolder_, name))
        return;
    // The lookup comes after the checks, so a refused request does not reach the patch records.
    postPatch* patch = &patchRecord(name);
    if (contour) {
        replaceOrAppend(patch->contourVars, old, var);
        emit drawContourOnPatchRequested(patch->name, old, var);
    } else if (isFlowThroughPatch(patch->name, projectFolder_)) {
        patch->hasVector = true;
        emit drawVectorOnPatchRequested(patch->name, patch->vectorSettings);
    } else {
        // Without flow through the patch there is no vector plot to ask for. The flag is cleared
        // and still reported, so the report section does not list a vector plot for this patch.
        patch->hasVector = false;
    }
    emitPostData();
    emitResultReport();
}
