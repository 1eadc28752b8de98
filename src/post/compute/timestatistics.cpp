/*
 * Computes the time-weighted mean or standard deviation of result fields over an interval,
 * treating each value as linear in time between saved steps. A deep copy of the first step becomes
 * the result: its meshes stay, its arrays are stripped, and an accumulator is set up for each one
 * that qualifies. Steps are then loaded in time order, and each neighbouring pair is checked for
 * an equal mesh and merged into the accumulators as one segment. Leaves are paired by list
 * position, so the steps must have the same block tree. A field that cannot be followed through
 * the interval is left out of the result, whereas a changed mesh, a failed load or a cancel ends
 * the run with null and an error text.
 */
#include "post/compute/timestatistics.h"

#include "post/compute/fieldarrays.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataObjectTreeIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// The prefix matters: accumulated() rejects names that start with it, so a marker in the input is
// not averaged as if it were a field.
constexpr const char* marker = "__vrixTemporalResult";

// Takes the abstract type because attributes can also hold arrays that are not numeric. Float and
// double are the two types the accumulate functions can read.
bool accumulated(vtkAbstractArray* array)
{
    if (!array || !array->GetName())
        return false;
    const int type = array->GetDataType();
    if (type != VTK_FLOAT && type != VTK_DOUBLE)
        return false;
    const QString name = QString::fromUtf8(array->GetName());
    // The sound level is a logarithm of the power: its average means nothing.
    return !name.startsWith(QLatin1String("vtk")) && !name.startsWith(QLatin1String("__vrix")) &&
           baseFieldName(name) != QLatin1String("L_P");
}

// Running statistics of one array, identified by leaf position, point or cell data, and name. mean
// and m2 have tuples * components entries, in the interleaved order of the VTK array.
struct Accumulator {
    int leaf = 0;
    bool cellData = false;
    QByteArray name;
    vtkIdType tuples = 0;
    int components = 0;
    std::vector<double> mean;
    // Time integral of the squared deviation from the current mean; divided by the covered time it
    // is the variance.
    std::vector<double> m2;
    // Once false it stays false. The sums may then be half updated and must not be written out.
    bool valid = true;
};

// The casts give both branches of the conditional a common type.
vtkFieldData* attributes(vtkDataSet* data, bool cellData)
{
    return cellData ? static_cast<vtkFieldData*>(data->GetCellData())
                    : static_cast<vtkFieldData*>(data->GetPointData());
}

// Merges one linear segment into the running mean and m2. alpha and beta are the fractions of the
// step interval where the used part begins and ends, and covered is its duration. Nothing is
// checked here: both pointers must hold as many values as acc.mean, and coveredBefore + covered
// must be above 0.
template <typename P, typename C>
bool accumulateSegment(Accumulator& acc, const P* prev, const C* cur, double alpha, double beta,
                       double covered, double coveredBefore)
{
    const double coveredAfter = coveredBefore + covered;
    const std::size_t n = acc.mean.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double p = double(prev[i]);
        const double c = double(cur[i]);
        // Returning here leaves the earlier entries already updated, so the caller has to discard
        // the accumulator.
        if (!std::isfinite(p) || !std::isfinite(c))
            return false;
        // x0 is the value where the used part begins and d the change across it, so the segment's
        // own mean is x0 + d / 2 and its variance d * d / 12.
        const double x0 = p + (c - p) * alpha;
        const double d = p + (c - p) * beta - x0;
        const double delta = (x0 + 0.5 * d) - acc.mean[i];
        acc.mean[i] += delta * covered / coveredAfter;
        // The first term is the spread within the segment, the second the shift between its mean
        // and the earlier one. A rise from 0 to 2 in 2 s gives mean 1 and m2 0.667; 2 s more at a
        // constant 2 give mean 1.5 and m2 0.667 + 1 = 1.667, a variance of 0.417 over 4 s.
        acc.m2[i] += d * covered * d / 12.0 + delta * delta * coveredBefore * covered / coveredAfter;
    }
    return true;
}

// Resolves the type of the later array after accumulate() has resolved the earlier one, so a field
// may change between float and double from step to step. Another type returns false, which drops
// the field.
template <typename P>
bool accumulateFrom(Accumulator& acc, const P* prev, vtkDataArray* cur, double alpha, double beta,
                    double covered, double before)
{
    if (auto* f = vtkFloatArray::SafeDownCast(cur))
        return accumulateSegment(acc, prev, f->GetPointer(0), alpha, beta, covered, before);
    if (auto* d = vtkDoubleArray::SafeDownCast(cur))
        return accumulateSegment(acc, prev, d->GetPointer(0), alpha, beta, covered, before);
    return false;
}

bool accumulate(Accumulator& acc, vtkDataArray* prev, vtkDataArray* cur, double alpha,
                double beta, double covered, double before)
{
    if (auto* f = vtkFloatArray::SafeDownCast(prev))
        return accumulateFrom(acc, f->GetPointer(0), cur, alpha, beta, covered, before);
    if (auto* d = vtkDoubleArray::SafeDownCast(prev))
        return accumulateFrom(acc, d->GetPointer(0), cur, alpha, beta, covered, before);
    return false;
}

// Needed beside the memory comparison, which would take two NaNs with the same bits for equal.
template <typename T>
bool holdsNan(const T* values, vtkIdType count)
{
    for (vtkIdType i = 0; i < count; ++i)
        if (std::isnan(values[i]))
            return true;
    return false;
}

// Equal values, NaN never equal to anything. Plain arrays of one type are compared as memory.
bool sameArrays(vtkDataArray* a, vtkDataArray* b)
{
    // Two absent arrays count as the same, for example the face arrays of two grids without
    // polyhedra.
    if (!a || !b)
        return a == b;
    const vtkIdType count = a->GetNumberOfValues();
    if (count != b->GetNumberOfValues())
        return false;
    if (a->GetDataType() == b->GetDataType() && a->HasStandardMemoryLayout() &&
        b->HasStandardMemoryLayout()) {
        // An array shared by both meshes skips the byte comparison but is still searched for NaN.
        // Searching one array is enough, since the bytes are equal by then.
        if (a != b && std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0),
                                  std::size_t(count) * std::size_t(a->GetDataTypeSize())) != 0)
            return false;
        if (a->GetDataType() == VTK_FLOAT)
            return !holdsNan(static_cast<const float*>(a->GetVoidPointer(0)), count);
        if (a->GetDataType() == VTK_DOUBLE)
            return !holdsNan(static_cast<const double*>(a->GetVoidPointer(0)), count);
        return true;
    }
    // Arrays of different type or layout are compared value by value as doubles. The flat index is
    // split into tuple and component with each array's own component count.
    for (vtkIdType i = 0; i < count; ++i)
        if (!(a->GetComponent(i / a->GetNumberOfComponents(), int(i % a->GetNumberOfComponents())) ==
              b->GetComponent(i / b->GetNumberOfComponents(), int(i % b->GetNumberOfComponents()))))
            return false;
    return true;
}

// Expects equal cell counts, which sameResultMesh() has checked: the loop below runs to the count
// of the first mesh and indexes both.
bool sameCells(vtkDataSet* a, vtkDataSet* b)
{
    auto* ga = vtkUnstructuredGrid::SafeDownCast(a);
    auto* gb = vtkUnstructuredGrid::SafeDownCast(b);
    // Unstructured grids are compared through their whole arrays, which avoids fetching the cells
    // one at a time.
    if (ga && gb) {
        vtkCellArray* ca = ga->GetCells();
        vtkCellArray* cb = gb->GetCells();
        if (!ca || !cb)
            return ca == cb;
        return sameArrays(ga->GetCellTypesArray(), gb->GetCellTypesArray()) &&
               sameArrays(ca->GetOffsetsArray(), cb->GetOffsetsArray()) &&
               sameArrays(ca->GetConnectivityArray(), cb->GetConnectivityArray()) &&
               sameArrays(ga->GetFaces(), gb->GetFaces());
    }
    vtkNew<vtkIdList> ia;
    vtkNew<vtkIdList> ib;
    for (vtkIdType c = 0; c < a->GetNumberOfCells(); ++c) {
        if (a->GetCellType(c) != b->GetCellType(c))
            return false;
        a->GetCellPoints(c, ia);
        b->GetCellPoints(c, ib);
        if (ia->GetNumberOfIds() != ib->GetNumberOfIds())
            return false;
        for (vtkIdType k = 0; k < ia->GetNumberOfIds(); ++k)
            if (ia->GetId(k) != ib->GetId(k))
                return false;
    }
    return true;
}

// The value is the statistics mode. The array gets one entry per point or cell, so that it fits
// the attributes it is added to.
void addMarker(vtkFieldData* data, vtkIdType count, int mode)
{
    vtkNew<vtkDoubleArray> m;
    m->SetName(marker);
    m->SetNumberOfTuples(count);
    m->Fill(double(mode));
    data->AddArray(m);
}
}  // namespace

QList<ResultLeaf> listResultLeaves(vtkMultiBlockDataSet* data)
{
    QList<ResultLeaf> leaves;
    if (!data)
        return leaves;
    vtkSmartPointer<vtkDataObjectTreeIterator> it;
    it.TakeReference(data->NewTreeIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* ds = vtkDataSet::SafeDownCast(it->GetCurrentDataObject());
        // Leaves that are not data sets, such as tables, are left out and do not take up a list
        // position.
        if (!ds)
            continue;
        QString name;
        if (it->HasCurrentMetaData() && it->GetCurrentMetaData()->Has(vtkCompositeDataSet::NAME()))
            name = QString::fromUtf8(it->GetCurrentMetaData()->Get(vtkCompositeDataSet::NAME()));
        // The iterator skips empty blocks, so the list index alone does not fix a leaf's place in
        // the tree; the flat index does.
        leaves.append({ds, name, it->GetCurrentFlatIndex()});
    }
    return leaves;
}

// Copies the tree with a new object per leaf that shares the arrays. Arrays later added to or
// removed from the source leaf do not show in the copy, but values overwritten in place do.
vtkSmartPointer<vtkMultiBlockDataSet> copyResultStep(vtkMultiBlockDataSet* output)
{
    if (!output)
        return nullptr;
    auto step = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    step->CopyStructure(output);
    vtkSmartPointer<vtkDataObjectTreeIterator> it;
    it.TakeReference(output->NewTreeIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        vtkDataObject* leaf = it->GetCurrentDataObject();
        vtkSmartPointer<vtkDataObject> own;
        // NewInstance() returns an object that already holds one reference; taking it over avoids
        // a leak.
        own.TakeReference(leaf->NewInstance());
        own->ShallowCopy(leaf);
        // The iterator belongs to output, yet it can address step because CopyStructure() gave
        // both the same tree.
        step->SetDataSet(it, own);
    }
    return step;
}

bool sameResultMesh(vtkDataSet* a, vtkDataSet* b)
{
    if (!a || !b)
        return a == b;
    if (a == b)
        return true;
    // Cheap checks come first, and the loops further down rely on the equal counts.
    if (a->GetDataObjectType() != b->GetDataObjectType() ||
        a->GetNumberOfPoints() != b->GetNumberOfPoints() ||
        a->GetNumberOfCells() != b->GetNumberOfCells())
        return false;
    auto* pa = vtkPointSet::SafeDownCast(a);
    auto* pb = vtkPointSet::SafeDownCast(b);
    // Point sets store their coordinates in an array. Other data sets, such as images, derive
    // them, so their points are asked for one by one.
    if (pa && pb && pa->GetPoints() && pb->GetPoints()) {
        if (!sameArrays(pa->GetPoints()->GetData(), pb->GetPoints()->GetData()))
            return false;
    } else {
        double xa[3];
        double xb[3];
        for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
            a->GetPoint(i, xa);
            b->GetPoint(i, xb);
            // NaN compares unequal, as it should.
            if (!(xa[0] == xb[0] && xa[1] == xb[1] && xa[2] == xb[2]))
                return false;
        }
    }
    return sameCells(a, b);
}

// Mode 1 gives the mean and mode 2 the standard deviation. The interval must lie within the saved
// times, as nothing is extrapolated.
vtkSmartPointer<vtkMultiBlockDataSet> computeTimeStatistics(const QList<double>& t, double start,
                                                            double end, int mode,
                                                            const ResultStepLoader& load,
                                                            QString& error,
                                                            const StatisticsProgress& progress)
{
    error.clear();
    const qsizetype n = t.size();
    if ((mode != 1 && mode != 2) || n < 2 || !std::isfinite(start) || !std::isfinite(end) ||
        start >= end || start < t.front() || end > t.back()) {
        error = QStringLiteral(
            "Enter a start time before the end time, within the saved result times.");
        return nullptr;
    }
    for (qsizetype i = 0; i < n; ++i) {
        // Strict increase keeps v - w above 0 in the divisions below. The negated comparison also
        // turns down NaN.
        if (!std::isfinite(t[i]) || (i > 0 && !(t[i] > t[i - 1]))) {
            error = QStringLiteral("Saved result times must be finite and strictly increasing.");
            return nullptr;
        }
    }
    // i0 becomes the last step at or before start, i1 the first at or after end. Times 0, 1, 2, 3,
    // 4 with start 1.5 and end 3 give i0 = 1 and i1 = 3, so three steps are loaded. Since start <
    // end, i1 is greater than i0.
    qsizetype i0 = 0;
    while (i0 + 1 < n && t[i0 + 1] <= start)
        ++i0;
    qsizetype i1 = n - 1;
    while (i1 > 0 && t[i1 - 1] >= end)
        --i1;

    // A loaded step must stay unchanged while the next one loads, because the two are compared and
    // interpolated.
    vtkSmartPointer<vtkMultiBlockDataSet> previous = load(t[i0]);
    if (!previous) {
        error = QStringLiteral("Could not load the first saved result.");
        return nullptr;
    }
    auto result = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    // Deep, so that stripping the arrays below leaves the loaded step intact for the first
    // segment.
    result->DeepCopy(previous);
    const QList<ResultLeaf> templateLeaves = listResultLeaves(result);
    if (templateLeaves.isEmpty()) {
        error = QStringLiteral("No mesh was found in the saved results.");
        return nullptr;
    }

    std::vector<Accumulator> accumulators;
    for (int leaf = 0; leaf < templateLeaves.size(); ++leaf) {
        for (bool cellData : {false, true}) {
            vtkFieldData* data = attributes(templateLeaves[leaf].data, cellData);
            for (int a = 0; a < data->GetNumberOfArrays(); ++a) {
                vtkAbstractArray* array = data->GetAbstractArray(a);
                if (!accumulated(array))
                    continue;
                Accumulator acc;
                acc.leaf = leaf;
                acc.cellData = cellData;
                acc.name = array->GetName();
                acc.tuples = array->GetNumberOfTuples();
                acc.components = array->GetNumberOfComponents();
                acc.mean.assign(std::size_t(acc.tuples) * std::size_t(acc.components), 0.0);
                acc.m2.assign(acc.mean.size(), 0.0);
                accumulators.push_back(std::move(acc));
            }
            // Arrays that are not accumulated go too, so no value of the first step is left among
            // the statistics. This waits until the loop above has read names and sizes.
            while (data->GetNumberOfArrays() > 0)
                data->RemoveArray(0);
        }
    }

    double covered = 0.0;
    QList<ResultLeaf> previousLeaves = listResultLeaves(previous);
    for (qsizetype k = i0 + 1; k <= i1; ++k) {
        // Called before each load with the number of finished segments; false cancels the run.
        if (progress && !progress(k - i0 - 1, i1 - i0)) {
            error = QStringLiteral("Calculation cancelled.");
            return nullptr;
        }
        vtkSmartPointer<vtkMultiBlockDataSet> current = load(t[k]);
        if (!current) {
            error = QStringLiteral("Could not load results at %1 s.").arg(QString::number(t[k]));
            return nullptr;
        }
        const QList<ResultLeaf> currentLeaves = listResultLeaves(current);
        if (currentLeaves.size() != previousLeaves.size() ||
            currentLeaves.size() != templateLeaves.size()) {
            error = QStringLiteral("The mesh regions change inside this interval.");
            return nullptr;
        }
        for (qsizetype l = 0; l < currentLeaves.size(); ++l) {
            const ResultLeaf& a = previousLeaves[l];
            const ResultLeaf& b = currentLeaves[l];
            // Comparing neighbours is enough: equality carries along the chain back to the first
            // step, whose mesh the result has.
            if (a.flatIndex != b.flatIndex || a.name != b.name || !sameResultMesh(a.data, b.data)) {
                error = QStringLiteral(
                    "Time statistics require a fixed mesh throughout the selected interval.");
                return nullptr;
            }
        }

        const double w = t[k - 1];
        const double v = t[k];
        // Clips the segment to the interval; one that lies wholly inside gets 0 and 1. With start
        // 1.5 between steps at 1 and 2, alpha is 0.5, beta 1 and dt 0.5.
        const double alpha = (std::max(w, start) - w) / (v - w);
        const double beta = (std::min(v, end) - w) / (v - w);
        const double dt = (beta - alpha) * (v - w);
        for (Accumulator& acc : accumulators) {
            if (!acc.valid)
                continue;
            vtkDataArray* p = attributes(previousLeaves[acc.leaf].data, acc.cellData)
                                  ->GetArray(acc.name.constData());
            vtkDataArray* c = attributes(currentLeaves[acc.leaf].data, acc.cellData)
                                  ->GetArray(acc.name.constData());
            const auto fits = [&](vtkDataArray* x) {
                return x && x->GetNumberOfTuples() == acc.tuples &&
                       x->GetNumberOfComponents() == acc.components;
            };
            // The order matters: accumulate() reads raw pointers, so both sizes must have been
            // confirmed before it runs.
            acc.valid = fits(p) && fits(c) && accumulate(acc, p, c, alpha, beta, dt, covered);
        }
        // Advanced only after all accumulators are done, since each needs the time covered before
        // this segment.
        covered += dt;
        previous = current;
        previousLeaves = currentLeaves;
    }

    for (Accumulator& acc : accumulators) {
        // A dropped field is simply absent from the result; the others are still written.
        if (!acc.valid)
            continue;
        // The deviation overwrites the mean in place, so one output path serves both modes.
        // Dividing by the covered time weighs each value by how long it lasted.
        if (mode == 2)
            for (std::size_t i = 0; i < acc.mean.size(); ++i)
                acc.mean[i] = std::sqrt(std::max(acc.m2[i] / covered, 0.0));
        vtkNew<vtkDoubleArray> out;
        out->SetName(acc.name.constData());
        out->SetNumberOfComponents(acc.components);
        out->SetNumberOfTuples(acc.tuples);
        std::copy(acc.mean.begin(), acc.mean.end(), out->GetPointer(0));
        attributes(templateLeaves[acc.leaf].data, acc.cellData)->AddArray(out);
    }
    // Every leaf is marked, even one that ended up with no statistics arrays.
    for (const ResultLeaf& leaf : templateLeaves) {
        addMarker(leaf.data->GetPointData(), leaf.data->GetNumberOfPoints(), mode);
        addMarker(leaf.data->GetCellData(), leaf.data->GetNumberOfCells(), mode);
    }
    // The return value is ignored here, as the work is finished and there is nothing left to
    // cancel.
    if (progress)
        progress(i1 - i0, i1 - i0);
    return result;
}
