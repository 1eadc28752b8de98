/*
 * Computes the Q-criterion of a velocity field block by block and joins the results into one
 * unstructured grid. The builder walks a multiblock recursively, or takes the single grid, and
 * each leaf is checked, brought to point data, split into tetrahedra if needed and given to a
 * shared append filter. One failed block ends the walk and yields null, while a block with nothing
 * to offer is passed over. The input datasets are worked on through shallow copies.
 */
#include "post/view/qcriterion.h"

#include <QString>
#include <QStringList>

#include <vtkAppendFilter.h>
#include <vtkCell.h>
#include <vtkCellData.h>
#include <vtkCellDataToPointData.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkDataSetTriangleFilter.h>
#include <vtkGradientFilter.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>

namespace {

// Skipped lets the walk go on, for instance past a block without velocity; Failed ends it and
// discards what was already appended.
enum class BlockResult { Skipped, Appended, Failed };

bool allFinite(vtkDataArray* array)
{
    const int components = array->GetNumberOfComponents();
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i)
        for (int c = 0; c < components; ++c)
            if (!std::isfinite(array->GetComponent(i, c)))
                return false;
    return true;
}

BlockResult appendQCriterionBlock(vtkUnstructuredGrid* ug, vtkAppendFilter* append)
{
    // A null grid is what a failed cast in walk() gives. The first cell stands for the block: a
    // surface or line block has dimension 2 or 1 and is passed over.
    if (!ug || ug->GetNumberOfCells() == 0 || ug->GetCell(0)->GetCellDimension() != 3)
        return BlockResult::Skipped;
    vtkDataArray* velocity = ug->GetPointData()->GetArray("U");
    const bool onPoints = velocity != nullptr;
    if (!velocity)
        velocity = ug->GetCellData()->GetArray("U");
    if (!velocity)
        return BlockResult::Skipped;
    // Point velocity needs one tuple per point, cell velocity one per cell; point data wins when
    // both exist.
    const vtkIdType expected = onPoints ? ug->GetNumberOfPoints() : ug->GetNumberOfCells();
    if (velocity->GetNumberOfComponents() != 3 || velocity->GetNumberOfTuples() != expected
        || !allFinite(velocity))
        return BlockResult::Failed;

    auto work = vtkSmartPointer<vtkUnstructuredGrid>::New();
    work->ShallowCopy(ug);
    // The gradient filter below is told to read "U" from the points, so cell velocity has to be
    // moved there first.
    if (!onPoints) {
        vtkNew<vtkCellDataToPointData> convert;
        convert->SetInputData(work);
        convert->PassCellDataOn();
        convert->Update();
        work = vtkSmartPointer<vtkUnstructuredGrid>::New();
        work->ShallowCopy(convert->GetOutput());
    }
    // The gradient of a polyhedron is not defined by its points alone; its tetrahedra are.
    bool polyhedral = false;
    for (vtkIdType c = 0; c < work->GetNumberOfCells() && !polyhedral; ++c)
        polyhedral = work->GetCellType(c) == VTK_POLYHEDRON;
    if (polyhedral) {
        vtkNew<vtkDataSetTriangleFilter> tetrahedra;
        tetrahedra->SetInputData(work);
        tetrahedra->Update();
        work = vtkSmartPointer<vtkUnstructuredGrid>::New();
        work->ShallowCopy(tetrahedra->GetOutput());
    }
    vtkNew<vtkGradientFilter> gradient;
    gradient->SetInputData(work);
    gradient->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "U");
    gradient->ComputeGradientOff();
    gradient->ComputeDivergenceOff();
    gradient->ComputeVorticityOff();
    gradient->ComputeQCriterionOn();
    gradient->SetQCriterionArrayName("QCriterion");
    gradient->FasterApproximationOff();
    gradient->Update();
    auto* out = vtkUnstructuredGrid::SafeDownCast(gradient->GetOutput());
    vtkDataArray* q = out ? out->GetPointData()->GetArray("QCriterion") : nullptr;
    // Finite velocity can still give a non-finite gradient, for example in a flattened cell, so
    // the result is checked as well.
    if (!q || q->GetNumberOfTuples() != work->GetNumberOfPoints() || !allFinite(q))
        return BlockResult::Failed;
    auto copy = vtkSmartPointer<vtkUnstructuredGrid>::New();
    copy->ShallowCopy(out);
    append->AddInputData(copy);
    return BlockResult::Appended;
}

bool leftOut(const QString& name)
{
    // Whole names are compared, ignoring case: "CellZones" matches, "boundary1" does not.
    static const QStringList names = {
        QStringLiteral("boundary"),  QStringLiteral("zones"),      QStringLiteral("cellZones"),
        QStringLiteral("faceZones"), QStringLiteral("pointZones"), QStringLiteral("lagrangian")};
    return names.contains(name, Qt::CaseInsensitive);
}

// Walks the blocks in order; false once a block failed.
bool walk(vtkDataObject* object, vtkAppendFilter* append, bool& appended)
{
    if (auto* blocks = vtkMultiBlockDataSet::SafeDownCast(object)) {
        for (unsigned i = 0; i < blocks->GetNumberOfBlocks(); ++i) {
            QString name;
            // A block without a name keeps an empty string, is not left out and is walked like the
            // others.
            if (blocks->HasMetaData(i)
                && blocks->GetMetaData(i)->Has(vtkCompositeDataSet::NAME()))
                name = QString::fromUtf8(blocks->GetMetaData(i)->Get(vtkCompositeDataSet::NAME()));
            // Leaving out a block also leaves out everything nested below it.
            if (leftOut(name))
                continue;
            if (!walk(blocks->GetBlock(i), append, appended))
                return false;
        }
        return true;
    }
    // A leaf of another dataset type casts to null and comes back as Skipped.
    const BlockResult result =
        appendQCriterionBlock(vtkUnstructuredGrid::SafeDownCast(object), append);
    appended = appended || result == BlockResult::Appended;
    return result != BlockResult::Failed;
}

}  // namespace

vtkSmartPointer<vtkUnstructuredGrid> buildPostQCriterionGrid(vtkMultiBlockDataSet* mb,
                                                             vtkUnstructuredGrid* grid)
{
    vtkNew<vtkAppendFilter> append;
    bool appended = false;
    // The multiblock takes precedence; the grid is looked at only when there is none.
    const bool ok = mb ? walk(mb, append, appended) : walk(grid, append, appended);
    if (!ok || !appended)
        return nullptr;
    // Points on a border between blocks stay separate, so each block keeps its own value there.
    append->MergePointsOff();
    append->Update();
    auto merged = vtkSmartPointer<vtkUnstructuredGrid>::New();
    merged->ShallowCopy(append->GetOutput());
    return merged;
}
