// Where the view's plots take their data from: the per-field source grid and the derived arrays
// computed with the view's own physical settings.
#include "post/view/postwindow.h"

#include "post/compute/fieldarrays.h"
#include "post/compute/fieldsource.h"

#include <QJsonObject>

#include <vtkMultiBlockDataSet.h>
#include <vtkUnstructuredGrid.h>

setupMaterial postWindow::derivedMaterial() const
{
    setupMaterial material = setupMaterialFromJson(property("thermoMaterial").toJsonObject());
    material.density = density;
    material.specificHeat = specificHeat;
    material.molecularWeight = molecularWeight;
    return material;
}

void postWindow::ensureDerivedPressureFields(vtkDataSet* ds)
{
    ::ensureDerivedPressureFields(ds, DerivedFieldInputs{pRef, derivedMaterial(), solverName},
                                  true, true, findPlotFieldArray);
}

void postWindow::ensureDerivedMachField(vtkDataSet* ds)
{
    ::ensureDerivedMachField(ds, derivedMaterial(), true, true, findPlotFieldArray);
}

vtkSmartPointer<vtkDataSet> postWindow::buildSourceGridForField(const QString& field)
{
    const QString f = field.trimmed();
    const auto addDerived = [&](vtkDataSet* grid) {
        if (isPressureVariantName(f))
            ensureDerivedPressureFields(grid);
        if (isVelocityComponentName(f))
            ensureVelocityComponentArrays(grid, true, true);
        if (f.compare(QLatin1String("Mach"), Qt::CaseInsensitive) == 0)
            ensureDerivedMachField(grid);
    };
    if (!volumeMB || fieldBaseArrayName(f).isEmpty()) {
        if (volumeGrid)
            addDerived(volumeGrid);
        return volumeGrid;
    }
    vtkSmartPointer<vtkUnstructuredGrid> merged =
        mergeFieldSourceBlocks(volumeMB, f, findPlotFieldArray);
    if (!merged)
        return volumeGrid;
    addDerived(merged);
    // The blocks hold only the fields the case wrote; a plot of the velocity itself shows its
    // magnitude, which the result model derived on the volume grid but not on the blocks.
    if (f == QLatin1String("U"))
        ensureVelocityComponentArrays(merged, true, true);
    return merged;
}

QString postWindow::scalarBarTitle(const QString& field) const
{
    if (field.compare(QLatin1String("alpha.phase1"), Qt::CaseInsensitive) == 0)
        return tr("Vol. fraction (%1)").arg(phase1Name.isEmpty() ? tr("Phase 1") : phase1Name);
    if (field.compare(QLatin1String("alpha.phase2"), Qt::CaseInsensitive) == 0)
        return tr("Vol. fraction (%1)").arg(phase2Name.isEmpty() ? tr("Phase 2") : phase2Name);
    return fieldDisplayName(field, true);
}

vtkSmartPointer<vtkDataSet> postWindow::plotSourceGrid(const QString& field)
{
    vtkSmartPointer<vtkDataSet> grid = buildSourceGridForField(field);
    return grid ? grid : vtkSmartPointer<vtkDataSet>(volumeGrid);
}
