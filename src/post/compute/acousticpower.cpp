/*
 * Integrates the acoustic power density over the cell volumes of a result step and reports the
 * power per region and in total. Integration walks the block tree, carrying the region name down
 * to the unstructured grids, and adds up density times volume for each grid that has the density.
 * The first message set in the summary stops the walk, so it doubles as the error state. Fluid
 * grids without the density are only noted on the way, because the verdict on them depends on
 * whether another grid had it; integrateAcousticPower decides that at the end.
 */
#include "post/compute/acousticpower.h"

#include "post/compute/fieldarrays.h"

#include <vtkCellData.h>
#include <vtkCellSizeFilter.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkDataSetAttributes.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <QStringList>

#include <cmath>
#include <functional>

namespace {
constexpr const char* unavailableMessage =
    "Proudman acoustic power density is unavailable at this output time. Enable Proudman and "
    "select an output time containing acoustic results.";

// The reader qualifies the solver's field names ("proudmanAcousticPower:P_A").
vtkDataArray* cellArrayByBaseName(vtkCellData* data, const char* name)
{
    // The plain name wins; only without it are the qualified names reduced to their base name and
    // compared.
    if (vtkDataArray* exact = data->GetArray(name))
        return exact;
    const QString wanted = QString::fromLatin1(name);
    for (int i = 0; i < data->GetNumberOfArrays(); ++i) {
        const char* arrayName = data->GetArrayName(i);
        if (arrayName && baseFieldName(QString::fromUtf8(arrayName)) == wanted)
            return data->GetArray(i);
    }
    return nullptr;
}

// These blocks hold patches or subsets of cells that the internal mesh already contains, so
// visiting them could count a volume twice.
bool skippedBlock(const QString& name)
{
    static const QStringList skipped{"boundary", "zones", "cellZones", "faceZones", "pointZones"};
    return skipped.contains(name, Qt::CaseInsensitive);
}

class Integration {
public:
    AcousticPowerSummary summary;
    bool densitySeen = false;
    QStringList fluidWithoutDensity;

    void visit(vtkDataObject* object, const QString& region)
    {
        if (!object || !summary.message.isEmpty())
            return;
        if (auto* mb = vtkMultiBlockDataSet::SafeDownCast(object)) {
            for (unsigned b = 0; b < mb->GetNumberOfBlocks(); ++b) {
                QString name;
                if (mb->HasMetaData(b) && mb->GetMetaData(b)->Has(vtkCompositeDataSet::NAME()))
                    name = QString::fromUtf8(mb->GetMetaData(b)->Get(vtkCompositeDataSet::NAME()));
                if (skippedBlock(name))
                    continue;
                // An internal mesh or an unnamed block belongs to the region above it: "air"
                // holding "internalMesh" is reported as "air". Any other name starts a region of
                // its own.
                const bool sameRegion = name.isEmpty() || name == QLatin1String("internalMesh");
                visit(mb->GetBlock(b), sameRegion ? region : name);
                if (!summary.message.isEmpty())
                    return;
            }
            return;
        }
        auto* grid = vtkUnstructuredGrid::SafeDownCast(object);
        // A grid reached without any region name comes from a case with a single region and is
        // labelled "Fluid".
        if (grid && grid->GetNumberOfCells() > 0)
            integrateGrid(grid, region.isEmpty() ? QStringLiteral("Fluid") : region);
    }

private:
    void integrateGrid(vtkUnstructuredGrid* grid, const QString& label)
    {
        vtkCellData* cd = grid->GetCellData();
        vtkDataArray* density = cellArrayByBaseName(cd, "P_A");
        if (!density) {
            // Velocity or turbulence energy marks a grid as fluid, where the density is expected.
            // A grid with neither, such as a solid region, is passed over without a note.
            if (cellArrayByBaseName(cd, "U") || cellArrayByBaseName(cd, "k"))
                fluidWithoutDensity << label;
            return;
        }
        // Set before the checks, so that a damaged array is reported as such and not as missing
        // results.
        densitySeen = true;
        const vtkIdType cells = grid->GetNumberOfCells();
        if (density->GetNumberOfComponents() != 1 || density->GetNumberOfTuples() != cells) {
            summary.message = QStringLiteral("Incomplete acoustic power density in region '%1'.")
                                  .arg(label);
            return;
        }

        vtkNew<vtkCellSizeFilter> sizes;
        sizes->SetInputData(grid);
        sizes->SetComputeVertexCount(false);
        sizes->SetComputeLength(false);
        sizes->SetComputeArea(false);
        sizes->SetComputeVolume(true);
        sizes->SetVolumeArrayName("vrixAcousticCellVolume");
        sizes->Update();
        auto* sized = vtkDataSet::SafeDownCast(sizes->GetOutputDataObject(0));
        vtkDataArray* volumes =
            sized ? sized->GetCellData()->GetArray("vrixAcousticCellVolume") : nullptr;
        // One volume per input cell is required, since the loop below uses the same index for
        // density and volume.
        if (!volumes || volumes->GetNumberOfTuples() != cells) {
            summary.message =
                QStringLiteral("Cell volumes are unavailable in region '%1'.").arg(label);
            return;
        }

        auto* ghosts = vtkUnsignedCharArray::SafeDownCast(
            cd->GetArray(vtkDataSetAttributes::GhostArrayName()));
        // Ghost cells repeat a cell owned by another piece, and refined or hidden cells are not
        // part of the visible mesh; counting them would raise the sum.
        constexpr unsigned char notCounted = vtkDataSetAttributes::DUPLICATECELL |
                                             vtkDataSetAttributes::REFINEDCELL |
                                             vtkDataSetAttributes::HIDDENCELL;
        double sum = 0.0;
        double carry = 0.0;
        bool added = false;
        for (vtkIdType c = 0; c < cells; ++c) {
            if (ghosts && (ghosts->GetValue(c) & notCounted))
                continue;
            // Surface and line cells have no volume and must be skipped here, or the check for v
            // <= 0 below would reject the whole region.
            if (grid->GetCell(c)->GetCellDimension() != 3)
                continue;
            const double d = density->GetComponent(c, 0);
            const double v = volumes->GetComponent(c, 0);
            const double dv = d * v;
            // Zero density is accepted, zero volume is not. The product is tested as well, because
            // two finite factors can overflow.
            if (!std::isfinite(d) || d < 0.0 || !std::isfinite(v) || v <= 0.0 ||
                !std::isfinite(dv)) {
                summary.message =
                    QStringLiteral("Invalid acoustic power density or cell volume in region '%1'.")
                        .arg(label);
                return;
            }
            // Compensated summation: carry keeps what rounding lost, so many small cells still
            // count beside a large sum. With sum 1e16, adding 1 leaves the sum unchanged and sets
            // carry to -1; the next 1 becomes y = 2 and the sum reaches 1e16 + 2.
            const double y = dv - carry;
            const double t = sum + y;
            carry = (t - sum) - y;
            sum = t;
            added = true;
        }
        // A grid with nothing but skipped cells adds no region, not even one of zero power.
        if (!added)
            return;
        summary.regions.append({label, sum});
        summary.totalPowerW += sum;
        // Each region can be finite while their total overflows.
        if (!std::isfinite(summary.totalPowerW))
            summary.message =
                QStringLiteral("Total acoustic power is outside the supported numeric range.");
    }
};
}  // namespace

AcousticPowerSummary integrateAcousticPower(vtkDataObject* data)
{
    Integration walk;
    walk.visit(data, QString());
    AcousticPowerSummary& s = walk.summary;
    // A message from the walk takes precedence. Otherwise density in no grid at all means the step
    // has no acoustic results, and density in only some fluid regions makes the total incomplete,
    // so both are refused.
    if (s.message.isEmpty()) {
        if (!walk.densitySeen)
            s.message = QString::fromUtf8(unavailableMessage);
        else if (!walk.fluidWithoutDensity.isEmpty())
            s.message = QStringLiteral("Acoustic power density is missing in fluid region(s): %1. "
                                       "Select an output time with Proudman results for every "
                                       "fluid region.")
                            .arg(walk.fluidWithoutDensity.join(QStringLiteral(", ")));
        else if (!s.regions.isEmpty())
            s.valid = true;
    }
    // Reached when the density was present but every cell was skipped. An invalid summary may
    // still hold regions added before the failure, so callers must look at valid first.
    if (!s.valid && s.message.isEmpty())
        s.message = QString::fromUtf8(unavailableMessage);
    return s;
}
