/*
 * Turns one time folder of an OpenFOAM case into a VTK multiblock data set: the volume mesh in
 * block 0 and its boundary patches in block 1, with cell and point arrays on both. The reader
 * checks that it can handle the case, fetches the kept mesh or reads it anew, then works on the
 * field files in parallel. Each file's values are parsed into cell and face arrays, and these are
 * then averaged onto points, so parsing has to finish before averaging starts. The tasks share the
 * mesh for reading and write only to their own field. Output is assembled once they are done, and
 * a case that can't be handled or a file that fails gives a null result instead of a partial one.
 */
#include "post/compute/foamresult.h"

#include "post/compute/foamfile.h"
#include "post/compute/foammesh.h"
#include "post/compute/parallelchunks.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCompositeDataSet.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace {

// A field of cells with its values on every patch's faces and on the points.
struct Field {
    QByteArray name;
    // Floats per value: 1 or 3 for a field that is read, 0 for a file that is skipped. With 0 the
    // arrays below stay unset, so later loops test this before touching them.
    int components = 0;
    vtkSmartPointer<vtkFloatArray> cells;
    vtkSmartPointer<vtkFloatArray> points;
    // Indexed like the mesh's patches, with one tuple per face in the patch's own face order.
    std::vector<vtkSmartPointer<vtkFloatArray>> patchFaces;
    // Indexed like the mesh's patches, with one tuple per entry of that patch's meshPoints.
    std::vector<vtkSmartPointer<vtkFloatArray>> patchPoints;
};

// The array's memory is sized but not set, so callers must write or zero each tuple before reading
// it or adding to it.
vtkSmartPointer<vtkFloatArray> newArray(const QByteArray& name, int components, std::int64_t n)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name.constData());
    array->SetNumberOfComponents(components);
    array->SetNumberOfTuples(n);
    return array;
}

// Gives the floats per cell, 0 for a file to skip, or -1 to give up the whole read. For example,
// surfaceScalarField gives 0 and is passed over, while volTensorField gives -1 and makes the read
// return null.
int componentsOfClass(const QByteArray& foamClass)
{
    if (foamClass == "volScalarField")
        return 1;
    if (foamClass == "volVectorField")
        return 3;
    // Face fields are not read as results; any other class leaves the case to VTK's reader.
    return foamClass.startsWith("surface") ? 0 : -1;
}

// Reads the internal field and every patch's type and value; a patch without a value takes the
// values of the cells beside it, and a no-slip wall zero.
bool readValues(const foamfile::File& file, const FoamResultReader::Mesh& mesh, Field* field)
{
    const int n = field->components;
    field->cells = newArray(field->name, n, mesh.cells);
    // These flags are settled only after the whole file is parsed, so a patch's type and value may
    // come in either order.
    std::vector<bool> noSlip(mesh.patches.size(), false);
    std::vector<bool> valued(mesh.patches.size(), false);
    std::vector<bool> seen(mesh.patches.size(), false);
    field->patchFaces.resize(mesh.patches.size());
    for (std::size_t p = 0; p < mesh.patches.size(); ++p)
        field->patchFaces[p] = newArray(field->name, n, mesh.patches[p].size);

    foamfile::Cursor cursor(file, file.bodyStart());
    bool internal = false;
    bool boundary = false;
    while (cursor.peek() != '\0') {
        const std::string_view key = cursor.word();
        if (key == "internalField") {
            // Parsed straight into the array's memory, which was sized above for this cell count
            // and number of components.
            if (!cursor.fieldValue(mesh.cells, n, field->cells->GetPointer(0)))
                return false;
            internal = true;
        } else if (key == "boundaryField") {
            if (!cursor.take('{'))
                return false;
            while (!cursor.take('}')) {
                const std::string_view name = cursor.word();
                // The name has to equal a patch's name exactly. An entry written as a pattern for
                // several patches matches none of them and ends the read.
                const auto patch = std::find_if(
                    mesh.patches.begin(), mesh.patches.end(),
                    [&](const FoamPatch& p) { return p.name == QByteArrayView(name); });
                if (patch == mesh.patches.end() || !cursor.take('{'))
                    return false;
                const std::size_t p = std::size_t(patch - mesh.patches.begin());
                seen[p] = true;
                while (!cursor.take('}')) {
                    const std::string_view entry = cursor.word();
                    if (entry == "type") {
                        noSlip[p] = cursor.word() == "noSlip";
                        if (!cursor.take(';'))
                            return false;
                    } else if (entry == "value") {
                        if (!cursor.fieldValue(patch->size, n,
                                               field->patchFaces[p]->GetPointer(0)))
                            return false;
                        valued[p] = true;
                    } else if (entry.empty() || !cursor.skipValue()) {
                        return false;
                    }
                }
            }
            boundary = true;
        } else if (key.empty() || !cursor.skipValue()) {
            return false;
        }
    }
    // A patch the file doesn't mention fails the read here, rather than being given the values of
    // its cells as if it had been listed without a value.
    if (!internal || !boundary || std::find(seen.begin(), seen.end(), false) != seen.end())
        return false;
    // The fallback waits until here because boundaryField may stand before internalField in the
    // file, and the cell values must be there to copy. A value given in the file wins, even on a
    // no-slip wall.
    const float* cells = field->cells->GetPointer(0);
    for (std::size_t p = 0; p < mesh.patches.size(); ++p) {
        if (valued[p])
            continue;
        float* faces = field->patchFaces[p]->GetPointer(0);
        const FoamPatch& patch = mesh.patches[p];
        for (std::int64_t f = 0; f < patch.size; ++f) {
            // Patch starts count from the mesh's first face, while boundaryOwner begins at the
            // first boundary face. With 900 internal faces and a patch starting at 1000, its face
            // 5 is entry 105.
            const std::size_t cell =
                std::size_t(mesh.boundaryOwner[std::size_t(patch.start - mesh.internalFaces + f)]);
            for (int c = 0; c < n; ++c)
                faces[f * n + c] = noSlip[p] ? 0.0f : cells[cell * std::size_t(n) + c];
        }
    }
    return true;
}

constexpr std::int64_t kPointsPerRange = 1 << 16;

// Adds each cell's value onto its points. Where the mesh's runs of cells keep to narrow ranges
// of points, each run is summed into a buffer of its own on one of the cores and the buffer
// added to the points under the locks of the stripes of points it covers.
void sumCellsOntoPoints(const FoamResultReader::Mesh& mesh, const float* cells, int n,
                        float* points)
{
    vtkCellArray* cellArray = mesh.grid->GetCells();
    // The points of a cell are ids[offsets[cell]] up to, but not including, ids[offsets[cell +
    // 1]]. The casts are unchecked, so the grid must store both arrays as vtkIdTypeArray.
    const vtkIdType* offsets =
        static_cast<vtkIdTypeArray*>(cellArray->GetOffsetsArray())->GetPointer(0);
    const vtkIdType* ids =
        static_cast<vtkIdTypeArray*>(cellArray->GetConnectivityArray())->GetPointer(0);
    if (mesh.meanRunPoints.empty()) {
        for (std::int64_t cell = 0; cell < mesh.cells; ++cell)
            for (vtkIdType i = offsets[cell]; i < offsets[cell + 1]; ++i)
                for (int c = 0; c < n; ++c)
                    points[ids[i] * n + c] += cells[cell * n + c];
        return;
    }
    // A stripe is 4096 neighbouring points. Stripes 256 apart share a mutex, which costs some
    // waiting but can't deadlock, as a thread holds one of these locks at a time.
    constexpr int kStripeShift = 12;
    std::array<std::mutex, 256> stripes;
    const std::int64_t run = FoamResultReader::Mesh::kCellsPerMeanRun;
    forEachChunk(std::int64_t(mesh.meanRunPoints.size()), [&](std::int64_t r) {
        const auto [low, high] = mesh.meanRunPoints[std::size_t(r)];
        // An empty range marks a run with no points to add to; this leaves only the current run.
        if (high < low)
            return;
        // Kept per thread so that its memory is reused from run to run; assign clears what the
        // previous run left.
        thread_local std::vector<float> sums;
        sums.assign(std::size_t(high - low + 1) * std::size_t(n), 0.0f);
        // The last run may be short: with 20000 cells, run 1 covers cells 16384 to 19999.
        const std::int64_t last = std::min(mesh.cells, (r + 1) * run);
        for (std::int64_t cell = r * run; cell < last; ++cell)
            for (vtkIdType i = offsets[cell]; i < offsets[cell + 1]; ++i)
                for (int c = 0; c < n; ++c)
                    sums[std::size_t(ids[i] - low) * std::size_t(n) + std::size_t(c)] +=
                        cells[cell * n + c];
        // Splits the range at stripe borders. Points 4000 to 9000 are added in three steps, 4000
        // to 4095, 4096 to 8191 and 8192 to 9000, each under its own lock.
        for (std::int64_t stripe = low >> kStripeShift; stripe <= high >> kStripeShift; ++stripe) {
            const std::int64_t from = std::max<std::int64_t>(low, stripe << kStripeShift);
            const std::int64_t to = std::min<std::int64_t>(high + 1, (stripe + 1) << kStripeShift);
            std::lock_guard lock(stripes[std::size_t(stripe) % stripes.size()]);
            // Here v counts floats, not points, and the buffer begins at point low, hence the
            // shift by low * n.
            for (std::int64_t v = from * n; v < to * n; ++v)
                points[v] += sums[std::size_t(v - std::int64_t(low) * n)];
        }
    });
}

// Point values: the mean of the cells around each point, replaced on wall and plain patches by
// the mean of the boundary faces around it; each patch's own points the mean of its faces.
void averageOntoPoints(const FoamResultReader::Mesh& mesh, Field* field)
{
    const int n = field->components;
    field->points = newArray(field->name, n, mesh.points);
    float* points = field->points->GetPointer(0);
    // Everything later adds to these values, so they have to start at zero.
    forEachRange(mesh.points, kPointsPerRange, [&](std::int64_t begin, std::int64_t end) {
        std::fill(points + begin * n, points + end * n, 0.0f);
    });
    sumCellsOntoPoints(mesh, field->cells->GetPointer(0), n, points);
    forEachRange(mesh.points, kPointsPerRange, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t p = begin; p < end; ++p) {
            const std::int32_t around = mesh.cellsOfPoint[std::size_t(p)];
            // A point on a wall or plain patch drops its cell sum and starts again from zero, so
            // the face values added below don't mix with it. Elsewhere the sum becomes a mean;
            // counts of 0 and 1 need no division.
            if (mesh.boundaryFacesOfPoint[std::size_t(p)] > 0) {
                std::fill_n(points + p * n, n, 0.0f);
            } else if (around > 1) {
                for (int c = 0; c < n; ++c)
                    points[p * n + c] /= float(around);
            }
        }
    });

    field->patchPoints.resize(mesh.patches.size());
    for (std::size_t p = 0; p < mesh.patches.size(); ++p) {
        const FoamPatch& patch = mesh.patches[p];
        auto onPatch = newArray(field->name, n, std::int64_t(patch.meshPoints.size()));
        float* local = onPatch->GetPointer(0);
        std::fill_n(local, patch.meshPoints.size() * std::size_t(n), 0.0f);
        const float* faces = field->patchFaces[p]->GetPointer(0);
        vtkCellArray* polys = patch.surface->GetPolys();
        const vtkIdType* faceStarts =
            static_cast<vtkIdTypeArray*>(polys->GetOffsetsArray())->GetPointer(0);
        const vtkIdType* faceIds =
            static_cast<vtkIdTypeArray*>(polys->GetConnectivityArray())->GetPointer(0);
        for (std::int64_t f = 0; f < patch.size; ++f)
            for (vtkIdType i = faceStarts[f]; i < faceStarts[f + 1]; ++i) {
                for (int c = 0; c < n; ++c)
                    local[faceIds[i] * n + c] += faces[f * n + c];
                // The volume's points gather faces across patches, while local sees this patch
                // alone. A point with three faces on one wall and two on another gets the mean of
                // all five in the volume, but a separate mean of three and of two on the patches.
                if (patch.carriesPointValues)
                    for (int c = 0; c < n; ++c)
                        points[std::int64_t(patch.meshPoints[std::size_t(faceIds[i])]) * n + c] +=
                            faces[f * n + c];
            }
        // The division has no guard, so facesOfPoint must be at least 1 for each point of the
        // surface.
        for (std::size_t i = 0; i < patch.meshPoints.size(); ++i)
            for (int c = 0; c < n; ++c)
                local[i * std::size_t(n) + c] /= float(patch.facesOfPoint[i]);
        field->patchPoints[p] = onPatch;
    }
    // Has to follow the loop over all patches, since a point's sum is complete only then. Points
    // with a count of 0 keep their cell mean, and a count of 1 is already the mean.
    for (std::int64_t p = 0; p < mesh.points; ++p) {
        const std::int32_t faces = mesh.boundaryFacesOfPoint[std::size_t(p)];
        if (faces > 1)
            for (int c = 0; c < n; ++c)
                points[p * n + c] /= float(faces);
    }
}

}  // namespace

FoamResultReader::FoamResultReader() = default;
FoamResultReader::~FoamResultReader() = default;

// Keeps one mesh, replaced when the files' identity differs. A failed read leaves mesh_ null, so
// the next call tries again. No lock is taken, so calls on one reader must not overlap.
std::shared_ptr<FoamResultReader::Mesh> FoamResultReader::meshOf(const QString& caseDir)
{
    const QString polyMesh = QDir(caseDir).filePath(QStringLiteral("constant/polyMesh"));
    if (!mesh_ || mesh_->identity != foamMeshIdentity(polyMesh))
        mesh_ = readFoamMesh(polyMesh);
    return mesh_;
}

vtkSmartPointer<vtkMultiBlockDataSet> FoamResultReader::read(const QString& caseDir,
                                                             const QString& timeFolder,
                                                             double time,
                                                             const QSet<QString>& leftOut)
{
    // Regions, a mesh of the time's own and clouds of particles are left to VTK's reader.
    const QDir constant(QDir(caseDir).filePath(QStringLiteral("constant")));
    // One subfolder with its own polyMesh, such as constant/fluid/polyMesh, is enough to turn the
    // case down.
    for (const QString& sub : constant.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub != QLatin1String("polyMesh") && QFileInfo::exists(constant.filePath(sub + "/polyMesh")))
            return nullptr;
    const QDir folder(timeFolder);
    // The empty string is tested by itself because QDir takes an empty path as the current
    // directory, which does exist.
    if (timeFolder.isEmpty() || !folder.exists() || folder.exists(QStringLiteral("polyMesh")) ||
        folder.exists(QStringLiteral("lagrangian")))
        return nullptr;
    const std::shared_ptr<Mesh> mesh = meshOf(caseDir);
    if (!mesh)
        return nullptr;

    QStringList names = folder.entryList(QDir::Files);
    // Ordering by UTF-8 bytes puts capitals before small letters, for example T, U, p. The arrays
    // are added to the output in this order.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    // Filled completely before the parallel part, so the vector doesn't grow while tasks hold
    // references to its elements.
    std::vector<Field> fields;
    for (const QString& name : std::as_const(names))
        if (!leftOut.contains(name)) {
            fields.emplace_back();
            fields.back().name = name.toUtf8();
        }
    // Atomic because several tasks may set it at once. It doesn't stop the others; the result is
    // judged after they have run.
    std::atomic<bool> failed{false};
    vrix::platform::runInParts(fields.size(), [&](std::size_t i) {
        Field& field = fields[i];
        foamfile::File file;
        if (!file.open(folder.filePath(QString::fromUtf8(field.name)))) {
            failed = true;
            return;
        }
        field.components = componentsOfClass(file.foamClass());
        if (field.components < 0 || (field.components > 0 && !readValues(file, *mesh, &field))) {
            failed = true;
            return;
        }
        if (field.components > 0)
            averageOntoPoints(*mesh, &field);
    });
    if (failed)
        return nullptr;

    auto internal = vtkSmartPointer<vtkUnstructuredGrid>::New();
    // The copy shares the kept mesh's geometry but has its own list of arrays, so fields added
    // here don't pile up on the mesh kept for the next time step. The patch surfaces below are
    // copied for the same reason.
    internal->ShallowCopy(mesh->grid);
    auto boundary = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    boundary->SetNumberOfBlocks(unsigned(mesh->patches.size()));
    for (std::size_t p = 0; p < mesh->patches.size(); ++p) {
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->ShallowCopy(mesh->patches[p].surface);
        for (const Field& field : fields)
            if (field.components > 0) {
                surface->GetCellData()->AddArray(field.patchFaces[p]);
                surface->GetPointData()->AddArray(field.patchPoints[p]);
            }
        boundary->SetBlock(unsigned(p), surface);
        boundary->GetMetaData(unsigned(p))
            ->Set(vtkCompositeDataSet::NAME(), mesh->patches[p].name.constData());
    }
    for (const Field& field : fields)
        if (field.components > 0) {
            internal->GetCellData()->AddArray(field.cells);
            internal->GetPointData()->AddArray(field.points);
        }
    auto output = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    output->SetNumberOfBlocks(2);
    output->SetBlock(0, internal);
    output->GetMetaData(0u)->Set(vtkCompositeDataSet::NAME(), "internalMesh");
    output->SetBlock(1, boundary);
    output->GetMetaData(1u)->Set(vtkCompositeDataSet::NAME(), "boundary");
    // Stamps the data set with its time, which VTK's time-aware code looks up under this key.
    output->GetInformation()->Set(vtkDataObject::DATA_TIME_STEP(), time);
    return output;
}
