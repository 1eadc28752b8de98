/*
 * Maps a field chosen by name to the stored array it is computed from, and gathers the mesh blocks
 * that hold this array into one grid. The name tests and fieldBaseArrayName share one
 * case-insensitive comparison. mergeFieldSourceBlocks finds the base name first and then uses it
 * to choose the leaves it appends.
 */
#include "post/compute/fieldsource.h"

#include <vtkAppendFilter.h>
#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkUnstructuredGrid.h>

#include <initializer_list>

namespace {

bool isOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
        if (name.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

bool isVelocityComponentName(const QString& name)
{
    return isOneOf(name.trimmed(), {"Ux", "Uy", "Uz", "Umag"});
}

bool isPressureVariantName(const QString& name)
{
    return isOneOf(name.trimmed(), {"pGauge", "pAbs", "pTotAbs"});
}

QString fieldBaseArrayName(const QString& field)
{
    const QString t = field.trimmed();
    if (isOneOf(t, {"Ux", "Uy", "Uz", "Umag", "Mach"}))
        return QStringLiteral("U");
    if (isOneOf(t, {"pGauge", "pAbs", "pTotAbs"}))
        return QStringLiteral("p");
    return t;
}

vtkSmartPointer<vtkUnstructuredGrid> mergeFieldSourceBlocks(vtkMultiBlockDataSet* blocks,
                                                            const QString& field,
                                                            FieldArrayLookup lookup)
{
    const QString t = field.trimmed();
    const QString base = fieldBaseArrayName(t);
    if (!blocks || base.isEmpty() || !lookup)
        return nullptr;
    const auto has = [lookup](vtkDataSet* leaf, const QString& name) {
        return lookup(leaf->GetPointData(), name) || lookup(leaf->GetCellData(), name);
    };
    // The base array is checked for each block anyway, so only the second input is noted here:
    // "pTotAbs" has base "p" and adds "U", "Mach" has base "U" and adds "T".
    const bool needsU = isOneOf(t, {"pTotAbs"});
    const bool needsT = isOneOf(t, {"Mach"});
    vtkNew<vtkAppendFilter> append;
    append->MergePointsOn();
    int inputs = 0;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    // NewIterator hands over a reference that the caller owns; a plain assignment would add
    // another and leak the iterator.
    it.TakeReference(blocks->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* leaf = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
        // vtkAppendFilter passes on only the arrays that its inputs have in common, so a single
        // block without the base array would drop it from the merged grid.
        if (!leaf || leaf->GetNumberOfCells() == 0 || !has(leaf, base))
            continue;
        if ((needsU && !has(leaf, QStringLiteral("U"))) || (needsT && !has(leaf, QStringLiteral("T"))))
            continue;
        append->AddInputData(leaf);
        ++inputs;
    }
    if (inputs == 0)
        return nullptr;
    append->Update();
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->ShallowCopy(append->GetOutput());
    return grid;
}
