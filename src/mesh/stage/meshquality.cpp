/*
 * Rates the cells of a VTK grid for orthogonality and skewness, sorts the scores into ten bands
 * and, on request, collects inspection statistics and lists of suspect cells. One run copies the
 * points, builds a table of unique faces with the cells on either side, derives cell centres and
 * volumes from those faces, and then scores each cell by its worst face. The passes share flat
 * arrays indexed by point, face or cell, and each pass relies on the arrays filled by the one
 * before it, so their order is fixed. Cancellation leaves a run as an exception. A separate
 * function cuts the cells of one band out of the grid, using the per-cell bands of an earlier run.
 */
#include "mesh/stage/meshquality.h"

#include "mesh/stage/bulkmemory.h"

#include <vtkCell.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkExtractCells.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkHexagonalPrism.h>
#include <vtkHexahedron.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPentagonalPrism.h>
#include <vtkPoints.h>
#include <vtkPyramid.h>
#include <vtkTetra.h>
#include <vtkUnstructuredGrid.h>
#include <vtkWedge.h>


#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

// Makes the type known to Qt's meta-object system by name, which queued signals between threads
// need before they can carry it.
void registerMeshQualityTypes()
{
    qRegisterMetaType<MeshQualityDistribution>("MeshQualityDistribution");
}

namespace {

using Vec = std::array<double, 3>;

inline Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec mul(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
// False for NaN as well as for infinities, in any component.
inline bool finite(const Vec& a)
{
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// The working arrays of a million-cell grid are written once: large ones are bulk blocks.
template <typename T>
struct BulkAllocator {
    using value_type = T;

    BulkAllocator() = default;
    template <typename U>
    BulkAllocator(const BulkAllocator<U>&) noexcept
    {
    }

    // Both this and deallocate choose by the same byte count, so a block goes back to the
    // allocator it came from. This relies on the container passing the same n both times, as
    // std::vector does.
    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kBulkBytes)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(allocateBulk(bytes));
    }
    void deallocate(T* block, size_t n) noexcept
    {
        if (n * sizeof(T) < kBulkBytes)
            ::operator delete(block);
        else
            freeBulk(block);
    }
    // The allocator has no state, so any instance may free another's block. That lets vectors swap
    // or move their storage without copying elements.
    template <typename U>
    bool operator==(const BulkAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using BulkVector = std::vector<T, BulkAllocator<T>>;

// Cancellation is an exception, so it ends the run from any depth and the working arrays are freed
// by unwinding. An empty function means the run cannot be cancelled. Callers poll once every few
// hundred cells or points to keep the cost of the call low.
void pollCancel(const std::function<bool()>& cancel)
{
    if (cancel && cancel())
        throw std::runtime_error("Mesh check canceled.");
}

// The faces of the standard linear 3-D cells, read from VTK's own static tables so that a face
// lists its points exactly as the cell object would; only the face sizes are known here.
struct FaceTable {
    int pointCount = 0;
    int faceCount = 0;
    std::array<int, 8> sizes{};
    // Returns the face's points as indices within the cell (0 to pointCount - 1), not as grid ids;
    // addFace translates them when its `local` argument is true.
    const vtkIdType* (*face)(vtkIdType) = nullptr;
};

// Null means the type has no table here, and registerCell then takes the polyhedron or generic
// path.
const FaceTable* standardFaces(int cellType)
{
    static const FaceTable tetra{4, 4, {3, 3, 3, 3}, &vtkTetra::GetFaceArray};
    static const FaceTable hexahedron{8, 6, {4, 4, 4, 4, 4, 4}, &vtkHexahedron::GetFaceArray};
    static const FaceTable wedge{6, 5, {3, 3, 4, 4, 4}, &vtkWedge::GetFaceArray};
    static const FaceTable pyramid{5, 5, {4, 3, 3, 3, 3}, &vtkPyramid::GetFaceArray};
    static const FaceTable pentagonalPrism{10, 7, {5, 5, 4, 4, 4, 4, 4},
                                           &vtkPentagonalPrism::GetFaceArray};
    static const FaceTable hexagonalPrism{12, 8, {6, 6, 4, 4, 4, 4, 4, 4},
                                          &vtkHexagonalPrism::GetFaceArray};
    switch (cellType) {
    case VTK_TETRA: return &tetra;
    case VTK_HEXAHEDRON: return &hexahedron;
    case VTK_WEDGE: return &wedge;
    case VTK_PYRAMID: return &pyramid;
    case VTK_PENTAGONAL_PRISM: return &pentagonalPrism;
    case VTK_HEXAGONAL_PRISM: return &hexagonalPrism;
    default: return nullptr;
    }
}

// The result depends on the order of the values, so two cells get the same hash for a shared face
// only because addFace feeds in the ids sorted.
inline std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Spreads the input over all 64 bits, because the index uses both ends of the hash: slotOf takes
// the low bits and nextSlot the high 32.
inline std::uint64_t finalHash(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Insertion sort: faces have a handful of points.
void sortIds(vtkIdType* ids, vtkIdType n)
{
    if (n > 16) {
        std::sort(ids, ids + n);
        return;
    }
    for (vtkIdType i = 1; i < n; ++i) {
        const vtkIdType v = ids[i];
        vtkIdType j = i;
        for (; j > 0 && ids[j - 1] > v; --j)
            ids[j] = ids[j - 1];
        ids[j] = v;
    }
}

// Whether the ordered ids of a stored face are, as a set, the sorted ids given.
bool sameSortedIds(const vtkIdType* ordered, vtkIdType n, const vtkIdType* sorted)
{
    vtkIdType small[16];
    std::vector<vtkIdType> large;
    vtkIdType* copy = small;
    if (n > 16) {
        large.assign(ordered, ordered + n);
        copy = large.data();
    } else {
        std::copy(ordered, ordered + n, small);
    }
    sortIds(copy, n);
    return std::equal(copy, copy + n, sorted);
}

// Everything one run builds; freed with it.
class QualityRun {
public:
    // The cancel function is kept by reference and must outlive the object. A null stats pointer
    // skips the statistics and the arrays that only they need.
    QualityRun(vtkDataSet* grid, MeshInspectionStats* stats, const std::function<bool()>& cancel)
        : grid_(grid), ugrid_(vtkUnstructuredGrid::SafeDownCast(grid)), stats_(stats),
          cancel_(cancel)
    {
    }

    // Call once per object: the face and cell lists are appended to, starting from their single
    // leading 0, and are not reset.
    MeshQualityDistribution run();

private:
    void readPoints();
    void cellPass();
    void registerCell(vtkIdType c);
    void addFace(vtkIdType c, const vtkIdType* ids, vtkIdType n, bool local, const vtkIdType* cellPts);
    std::int64_t findOrCreateFace(const std::uint64_t hash, const vtkIdType* sorted, vtkIdType n,
                                  const vtkIdType* ordered, vtkIdType c);
    void growIndex();
    void sizeIndex(size_t faces);
    size_t slotOf(vtkIdType smallest, std::uint64_t hash) const;
    size_t nextSlot(size_t slot, std::uint64_t hash, int& probes) const;
    void faceGeometry(std::int64_t f);
    void cellGeometry();
    void facePass(MeshQualityDistribution& result);
    void banding(MeshQualityDistribution& result);
    void components();
    void setInvalid(std::int64_t c) { invalid_[static_cast<size_t>(c)] = true; }
    std::int64_t findRoot(std::int64_t c);

    vtkDataSet* grid_;
    // Null when the grid is not an unstructured grid; the slower generic vtkDataSet calls are used
    // then.
    vtkUnstructuredGrid* ugrid_;
    MeshInspectionStats* stats_;
    const std::function<bool()>& cancel_;

    vtkIdType nPoints_ = 0;
    vtkIdType nCells_ = 0;
    // Coordinates of point p are at 3p, 3p + 1 and 3p + 2.
    BulkVector<double> xyz_;
    std::vector<bool> finitePoint_;
    std::vector<bool> referenced_;

    // Cells that get a score of 0 in both measures. Every pass up to facePass may still add to it,
    // so only banding reads it as final.
    std::vector<bool> invalid_;
    // Sized only when statistics are wanted; guard each access with stats_.
    std::vector<bool> nonManifold_, highNonOrtho_, highSkew_, volumeRatio_;

    // Face table: ordered point ids (flat), geometry, owner and neighbour.
    BulkVector<std::int64_t> faceStart_{0};
    // Points of face f run from faceStart_[f] up to, but not including, faceStart_[f + 1], in the
    // order its owner lists them.
    BulkVector<vtkIdType> facePoints_;
    BulkVector<Vec> faceCentre_;
    BulkVector<Vec> faceArea_;
    // The first cell that names the face. The area vector is oriented by this cell, so for the
    // neighbour its sign is reversed.
    BulkVector<std::int64_t> owner_;
    // The second cell that names the face, or -1 for a boundary face.
    BulkVector<std::int64_t> neighbour_;

    // Open-addressed index from the hash of the sorted point ids to the face.
    struct Slot {
        std::uint64_t hash;
        // Below 0 marks an empty slot. Entries are never removed one by one, so a probe may stop
        // at the first empty slot.
        std::int64_t face;
    };
    // A face's probe starts in the slots of its smallest point id: cells that are close in
    // the id order share points, so their faces probe slots that are close in memory.
    BulkVector<Slot> index_;
    size_t indexUsed_ = 0;
    // Base-2 logarithm of the number of slots per point id; the index size stays a power of two,
    // which the masking in slotOf and nextSlot requires.
    int indexShift_ = 2;

    // Cell face lists (flat), centres and volumes.
    BulkVector<std::int64_t> cellFaceStart_{0};
    // Faces of cell c run from cellFaceStart_[c] up to cellFaceStart_[c + 1]; the range is empty
    // for a cell rejected before its faces were added.
    BulkVector<std::int64_t> cellFaces_;
    BulkVector<Vec> estimated_;
    BulkVector<Vec> centre_;
    BulkVector<double> volume_;
    // Union-find forest over cells joined by internal faces; filled by facePass, only when
    // statistics are wanted.
    BulkVector<std::int64_t> parent_;

    // Scores per cell from 0 (worst) to 100 (best).
    BulkVector<double> orthoQ_, skewQ_;

    vtkNew<vtkIdList> idList_;
    vtkNew<vtkGenericCell> genericCell_;
    // Reused by each addFace call to avoid an allocation per face; their contents last only until
    // the next call.
    std::vector<vtkIdType> sortBuf_, orderBuf_;
};

// Copies the coordinates into one flat double array so that later passes need no VTK call per
// point. Three-component float and double arrays are read directly; other storage goes through
// GetPoint. Points with a NaN or infinite coordinate are counted but kept out of the bounds, and
// registerCell rejects the cells that use them.
void QualityRun::readPoints()
{
    nPoints_ = grid_->GetNumberOfPoints();
    xyz_.resize(static_cast<size_t>(nPoints_) * 3);
    finitePoint_.assign(static_cast<size_t>(nPoints_), false);
    if (stats_)
        referenced_.assign(static_cast<size_t>(nPoints_), false);
    vtkDataArray* data = nullptr;
    if (auto* pointSet = vtkPointSet::SafeDownCast(grid_); pointSet && pointSet->GetPoints())
        data = pointSet->GetPoints()->GetData();
    auto* floats = vtkFloatArray::SafeDownCast(data);
    auto* doubles = vtkDoubleArray::SafeDownCast(data);
    for (vtkIdType p = 0; p < nPoints_; ++p) {
        if (p % 1024 == 0)
            pollCancel(cancel_);
        double* x = &xyz_[static_cast<size_t>(p) * 3];
        if (floats && floats->GetNumberOfComponents() == 3) {
            const float* f = floats->GetPointer(p * 3);
            x[0] = f[0], x[1] = f[1], x[2] = f[2];
        } else if (doubles && doubles->GetNumberOfComponents() == 3) {
            const double* d = doubles->GetPointer(p * 3);
            x[0] = d[0], x[1] = d[1], x[2] = d[2];
        } else {
            grid_->GetPoint(p, x);
        }
        const bool ok = std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
        finitePoint_[static_cast<size_t>(p)] = ok;
        if (!stats_)
            continue;
        if (!ok) {
            ++stats_->nonFinitePointCount;
            continue;
        }
        stats_->xMin = std::min(stats_->xMin, x[0]);
        stats_->xMax = std::max(stats_->xMax, x[0]);
        stats_->yMin = std::min(stats_->yMin, x[1]);
        stats_->yMax = std::max(stats_->yMax, x[1]);
        stats_->zMin = std::min(stats_->zMin, x[2]);
        stats_->zMax = std::max(stats_->zMax, x[2]);
    }
    if (stats_)
        stats_->pointCount = nPoints_;
}

// Each point id has a group of 2^indexShift_ slots and the hash picks one within it. With a shift
// of 2, point 5 owns slots 20 to 23 and a hash ending in binary 10 starts at slot 22. The mask
// wraps the result into the table.
size_t QualityRun::slotOf(vtkIdType smallest, std::uint64_t hash) const
{
    const size_t spread = (size_t(1) << indexShift_) - 1;
    return ((static_cast<size_t>(smallest) << indexShift_) + (hash & spread)) & (index_.size() - 1);
}

// Slots after the start, then strides taken from the hash. Most meshes give each point the
// smallest id of a few faces, so the first slots after the start find the face and stay close
// in memory. A refined mesh numbers the points it adds after the old ones, so most of its faces
// start at the few old ids: a plain step of one would make every face walk one ever longer run
// of full slots, quadratic in the face count.
size_t QualityRun::nextSlot(size_t slot, std::uint64_t hash, int& probes) const
{
    constexpr int nearProbes = 8;
    // The stride is made odd by the final | 1. An odd stride and a power-of-two table size have no
    // common factor, so the probe reaches every slot and must meet an empty one.
    const size_t step = ++probes <= nearProbes ? 1 : (static_cast<size_t>(hash >> 32) | 1);
    return (slot + step) & (index_.size() - 1);
}

// Picks the smallest shift, at least 2, that keeps the table no more than 70 % full for the
// expected faces. With 1000 points the base is 1024; 15000 faces need 21429 slots, so 4096 is
// doubled to 32768 and the shift ends at 5.
void QualityRun::sizeIndex(size_t faces)
{
    size_t points = 1;
    while (points < static_cast<size_t>(nPoints_))
        points *= 2;
    indexShift_ = 2;
    while ((points << indexShift_) * 7 < faces * 10)
        ++indexShift_;
    index_.assign(points << indexShift_, Slot{0, -1});
}

// Doubles the slots per point and reinserts the faces. The stored hash is reused, but the smallest
// id has to be looked up again because it decides the starting slot. The faces are already known
// to be distinct, so the first empty slot will do without comparing.
void QualityRun::growIndex()
{
    BulkVector<Slot> old;
    old.swap(index_);
    size_t points = 1;
    while (points < static_cast<size_t>(nPoints_))
        points *= 2;
    ++indexShift_;
    index_.assign(points << indexShift_, Slot{0, -1});
    for (const Slot& slot : old) {
        if (slot.face < 0)
            continue;
        const auto f = static_cast<size_t>(slot.face);
        const auto first = facePoints_.begin() + faceStart_[f];
        const auto last = facePoints_.begin() + faceStart_[f + 1];
        size_t i = slotOf(*std::min_element(first, last), slot.hash);
        int probes = 0;
        while (index_[i].face >= 0)
            i = nextSlot(i, slot.hash, probes);
        index_[i] = slot;
    }
}

// Returns the index f of a face already known, or -1 - f for one just created, so that face 0 can
// be told apart too: new face 0 gives -1, new face 7 gives -8. A created face has c as its owner,
// no neighbour, and its geometry already computed.
std::int64_t QualityRun::findOrCreateFace(const std::uint64_t hash, const vtkIdType* sorted,
                                          vtkIdType n, const vtkIdType* ordered, vtkIdType c)
{
    // Must come before the slot is chosen, as growing moves every entry. It keeps at least 30 % of
    // the slots empty, which also guarantees that the probe loop ends. With 4096 slots, the 2868th
    // face triggers it.
    if ((indexUsed_ + 1) * 10 > index_.size() * 7)
        growIndex();
    size_t i = slotOf(sorted[0], hash);
    int probes = 0;
    while (index_[i].face >= 0) {
        if (index_[i].hash == hash) {
            const std::int64_t f = index_[i].face;
            const auto begin = faceStart_[static_cast<size_t>(f)];
            const auto count = faceStart_[static_cast<size_t>(f) + 1] - begin;
            if (count == n && sameSortedIds(&facePoints_[static_cast<size_t>(begin)], n, sorted))
                return f;
        }
        i = nextSlot(i, hash, probes);
    }
    // All face arrays grow together, so the owner count is the next face index. The points and the
    // end offset must be in place before faceGeometry reads them.
    const auto f = static_cast<std::int64_t>(owner_.size());
    facePoints_.insert(facePoints_.end(), ordered, ordered + n);
    faceStart_.push_back(static_cast<std::int64_t>(facePoints_.size()));
    owner_.push_back(c);
    neighbour_.push_back(-1);
    faceCentre_.emplace_back();
    faceArea_.emplace_back();
    faceGeometry(f);
    index_[i] = Slot{hash, f};
    ++indexUsed_;
    return -1 - f;  // created
}

// Splits the face into triangles around the mean of its points, which also handles warped
// polygons. The area vector is the sum of the triangles' vectors; the centre is the mean of their
// centroids weighted by area. A unit square gives four triangles of area 0.25, so an area vector
// of length 1 and a centre in the middle. A face with no area keeps the plain mean, avoiding a
// division by zero.
void QualityRun::faceGeometry(std::int64_t f)
{
    const auto begin = static_cast<size_t>(faceStart_[static_cast<size_t>(f)]);
    const auto end = static_cast<size_t>(faceStart_[static_cast<size_t>(f) + 1]);
    const size_t n = end - begin;
    auto point = [&](size_t k) {
        const double* x = &xyz_[static_cast<size_t>(facePoints_[begin + k]) * 3];
        return Vec{x[0], x[1], x[2]};
    };
    Vec mean{0, 0, 0};
    for (size_t k = 0; k < n; ++k)
        mean = add(mean, point(k));
    mean = mul(mean, 1.0 / static_cast<double>(n));
    Vec area{0, 0, 0}, weighted{0, 0, 0};
    double total = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Vec a = sub(point(k), mean);
        const Vec b = sub(point((k + 1) % n), mean);
        const Vec nrm = cross(a, b);
        const double w = norm(nrm);
        area = add(area, mul(nrm, 0.5));
        // Relative to the mean, a triangle has corners 0, a and b, so its centroid is (a + b) / 3.
        // The weight w is twice the triangle's area; the factor cancels on division by total.
        weighted = add(weighted, mul(add(a, b), w / 3.0));
        total += w;
    }
    faceArea_[static_cast<size_t>(f)] = area;
    faceCentre_[static_cast<size_t>(f)] = total > 0 ? add(mean, mul(weighted, 1.0 / total)) : mean;
}

// Validates one face of cell c, finds or creates it in the table and links the cell to it. A face
// with fewer than three points, an id out of range or a repeated id is left out and makes the cell
// invalid. Ids are positions in cellPts when `local` is true, otherwise grid point ids.
void QualityRun::addFace(vtkIdType c, const vtkIdType* ids, vtkIdType n, bool local,
                         const vtkIdType* cellPts)
{
    if (!ids || n < 3) {
        setInvalid(c);
        return;
    }
    orderBuf_.resize(static_cast<size_t>(n));
    sortBuf_.resize(static_cast<size_t>(n));
    for (vtkIdType k = 0; k < n; ++k) {
        const vtkIdType id = local ? cellPts[ids[k]] : ids[k];
        if (id < 0 || id >= nPoints_) {
            setInvalid(c);
            return;
        }
        orderBuf_[static_cast<size_t>(k)] = id;
        sortBuf_[static_cast<size_t>(k)] = id;
    }
    sortIds(sortBuf_.data(), n);
    for (vtkIdType k = 1; k < n; ++k) {
        if (sortBuf_[static_cast<size_t>(k)] == sortBuf_[static_cast<size_t>(k - 1)]) {
            setInvalid(c);
            return;
        }
    }
    // Seeding with the point count sets faces of different sizes apart from the start.
    std::uint64_t h = static_cast<std::uint64_t>(n);
    for (vtkIdType id : sortBuf_)
        h = mix(h, static_cast<std::uint64_t>(id));
    h = finalHash(h);
    std::int64_t f = findOrCreateFace(h, sortBuf_.data(), n, orderBuf_.data(), c);
    if (f < 0) {
        f = -1 - f;
    } else {
        const auto fi = static_cast<size_t>(f);
        // The second cell to name a face becomes its neighbour. The owner test keeps a cell that
        // lists the same face twice from becoming its own neighbour.
        if (neighbour_[fi] < 0 && owner_[fi] != c) {
            neighbour_[fi] = c;
        } else {
            // Repeated within one cell or shared by a third cell.
            for (std::int64_t cell : {owner_[fi], static_cast<std::int64_t>(c), neighbour_[fi]}) {
                if (cell < 0)
                    continue;
                setInvalid(cell);
                if (stats_)
                    nonManifold_[static_cast<size_t>(cell)] = true;
            }
        }
    }
    // Recorded for a third cell as well, although the face's neighbour stays the second one;
    // cellGeometry treats any cell that is not the owner as lying on the far side.
    cellFaces_.push_back(f);
}

// Checks the points of a cell and hands its faces to addFace, taking them from the static tables,
// the polyhedron face stream or the generic cell object, in that order of preference. Rejected
// cells keep their place in all per-cell arrays and only lose their faces.
void QualityRun::registerCell(vtkIdType c)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    int type = VTK_EMPTY_CELL;
    if (ugrid_) {
        type = ugrid_->GetCellType(c);
        ugrid_->GetCellPoints(c, npts, pts);
    } else {
        type = grid_->GetCellType(c);
        grid_->GetCellPoints(c, idList_);
        npts = idList_->GetNumberOfIds();
        pts = idList_->GetPointer(0);
    }
    bool bad = false;
    for (vtkIdType k = 0; k < npts; ++k) {
        const vtkIdType id = pts[k];
        if (id < 0 || id >= nPoints_) {
            // The loop goes on after a bad point so that the cell's remaining points still count
            // as referenced.
            bad = true;
            continue;
        }
        if (stats_)
            referenced_[static_cast<size_t>(id)] = true;
        if (!finitePoint_[static_cast<size_t>(id)])
            bad = true;
    }
    if (bad) {
        setInvalid(c);
        return;
    }

    if (const FaceTable* table = standardFaces(type)) {
        if (npts != table->pointCount) {
            setInvalid(c);
            return;
        }
        for (int k = 0; k < table->faceCount; ++k)
            addFace(c, table->face(k), table->sizes[static_cast<size_t>(k)], true, pts);
        return;
    }
    if (type == VTK_POLYHEDRON && ugrid_) {
        // The stream holds a point count followed by that many grid ids for each face, one face
        // after another. Fewer than four faces cannot enclose a volume.
        vtkIdType nfaces = 0;
        const vtkIdType* stream = nullptr;
        ugrid_->GetFaceStream(c, nfaces, stream);
        if (nfaces < 4 || !stream) {
            setInvalid(c);
            return;
        }
        for (vtkIdType k = 0; k < nfaces; ++k) {
            const vtkIdType n = *stream++;
            addFace(c, stream, n, false, nullptr);
            // Steps over the ids just used to reach the next count; a negative count moves nothing
            // back.
            stream += std::max<vtkIdType>(n, 0);
        }
        return;
    }
    // Any other cell type: ask the cell object.
    grid_->GetCell(c, genericCell_);
    if (genericCell_->GetCellDimension() != 3 || genericCell_->GetNumberOfFaces() < 4) {
        setInvalid(c);
        return;
    }
    const int nfaces = genericCell_->GetNumberOfFaces();
    for (int k = 0; k < nfaces; ++k) {
        vtkCell* face = genericCell_->GetFace(k);
        if (!face) {
            setInvalid(c);
            continue;
        }
        vtkIdList* ids = face->GetPointIds();
        const vtkIdType n = ids->GetNumberOfIds();
        addFace(c, n > 0 ? ids->GetPointer(0) : nullptr, n, false, nullptr);
    }
}

void QualityRun::cellPass()
{
    const auto cells = static_cast<size_t>(nCells_);
    invalid_.assign(cells, false);
    if (stats_) {
        nonManifold_.assign(cells, false);
        highNonOrtho_.assign(cells, false);
        highSkew_.assign(cells, false);
        volumeRatio_.assign(cells, false);
    }
    // Three faces per cell, and a margin for the boundary faces of a hexahedral block.
    const size_t faces = cells * 3 + cells / 16 + 64;
    faceStart_.reserve(faces + 1);
    facePoints_.reserve(faces * 4);
    faceCentre_.reserve(faces);
    faceArea_.reserve(faces);
    owner_.reserve(faces);
    neighbour_.reserve(faces);
    cellFaceStart_.reserve(cells + 1);
    cellFaces_.reserve(cells * 6);
    sizeIndex(cells * 3);

    for (vtkIdType c = 0; c < nCells_; ++c) {
        if (c % 512 == 0)
            pollCancel(cancel_);
        registerCell(c);
        // Added for rejected cells too, so that cell c always has both offsets c and c + 1.
        cellFaceStart_.push_back(static_cast<std::int64_t>(cellFaces_.size()));
    }
    // Swapping with an empty vector releases the memory, which clear() would keep. No face can be
    // looked up or added after this.
    BulkVector<Slot>().swap(index_);
}

// Estimates each centre as the mean of the face centres, then splits the cell into pyramids from
// that estimate to its faces. The signed pyramid volumes add up to the cell volume, and their
// centroids, weighted by volume, give the final centre. Needs the complete face table.
void QualityRun::cellGeometry()
{
    const auto cells = static_cast<size_t>(nCells_);
    estimated_.assign(cells, Vec{0, 0, 0});
    for (size_t c = 0; c < cells; ++c) {
        const auto b = static_cast<size_t>(cellFaceStart_[c]), e = static_cast<size_t>(cellFaceStart_[c + 1]);
        if (b == e)
            continue;
        Vec sum{0, 0, 0};
        for (size_t k = b; k < e; ++k)
            sum = add(sum, faceCentre_[static_cast<size_t>(cellFaces_[k])]);
        estimated_[c] = mul(sum, 1.0 / static_cast<double>(e - b));
    }
    // Area vectors keep the orientation the mesh gives them: a face lists its points as its
    // owner (the first cell that names it) does, pointing out of that cell. Turning them by the
    // estimated centre would hide a tangled cell, whose own faces enclose a negative volume.
    centre_.assign(cells, Vec{0, 0, 0});
    if (stats_)
        volume_.assign(cells, 0.0);
    for (size_t c = 0; c < cells; ++c) {
        if (c % 1024 == 0)
            pollCancel(cancel_);
        const Vec& e = estimated_[c];
        double v3 = 0.0;
        Vec weighted{0, 0, 0};
        for (auto k = static_cast<size_t>(cellFaceStart_[c]); k < static_cast<size_t>(cellFaceStart_[c + 1]); ++k) {
            const auto f = static_cast<size_t>(cellFaces_[k]);
            const double s = owner_[f] == static_cast<std::int64_t>(c) ? 1.0 : -1.0;
            // Three times the pyramid's signed volume; the division by 3 is left to the end. In a
            // unit cube each face gives 1 x 0.5, so v3 is 3 and the volume 1.
            const double v = s * dot(faceArea_[f], sub(faceCentre_[f], e));
            v3 += v;
            // A pyramid's centroid lies a quarter of the way from its base to its apex, hence 0.75
            // of the face centre and 0.25 of the estimate.
            weighted = add(weighted, mul(add(mul(faceCentre_[f], 0.75), mul(e, 0.25)), v));
        }
        // An inverted cell keeps its volume-weighted centre, as the solver computes it, so that
        // the angles of its faces are those the solver will see; only a volume too small to
        // divide by falls back to the estimate.
        centre_[c] = e;
        if (std::abs(v3) > 1e-300 && std::isfinite(v3))
            centre_[c] = mul(weighted, 1.0 / v3);
        // Written as a negated test so that NaN fails it too. Cells without faces have v3 = 0 and
        // are caught here as well.
        if (!(v3 > 0 && std::isfinite(v3)))
            invalid_[c] = true;
        if (!finite(centre_[c]))
            invalid_[c] = true;
        if (stats_) {
            const double volume = v3 / 3.0;
            volume_[c] = volume;
            // Inverted and empty cells are left out, so the total covers only cells of positive
            // volume.
            if (volume > 0 && std::isfinite(volume)) {
                stats_->minCellVolume = std::min(stats_->minCellVolume, volume);
                stats_->maxCellVolume = std::max(stats_->maxCellVolume, volume);
                stats_->totalCellVolume += volume;
            }
        }
    }
}

// Points each visited cell at its grandparent on the way up, which keeps later searches short.
// Being a loop, it needs no deep stack for long chains.
std::int64_t QualityRun::findRoot(std::int64_t c)
{
    while (parent_[static_cast<size_t>(c)] != c) {
        auto& p = parent_[static_cast<size_t>(c)];
        p = parent_[static_cast<size_t>(p)];
        c = p;
    }
    return c;
}

// Scores every face and lowers the scores of the cells beside it, so each cell ends with its worst
// face. The same loop gathers the maxima, the mean angle and, with statistics, volume ratios and
// the joining of connected cells. Needs the centres from cellGeometry, and the volumes when
// statistics are on.
void QualityRun::facePass(MeshQualityDistribution& result)
{
    const double pi = std::acos(-1.0);
    orthoQ_.assign(static_cast<size_t>(nCells_), 100.0);
    skewQ_.assign(static_cast<size_t>(nCells_), 100.0);
    if (stats_) {
        parent_.resize(static_cast<size_t>(nCells_));
        for (size_t c = 0; c < parent_.size(); ++c)
            parent_[c] = static_cast<std::int64_t>(c);
    }
    double cosineSum = 0.0;
    qint64 angleCount = 0;
    for (size_t f = 0; f < owner_.size(); ++f) {
        if (f % 1024 == 0)
            pollCancel(cancel_);
        const auto own = static_cast<size_t>(owner_[f]);
        const std::int64_t nei = neighbour_[f];
        const bool internal = nei >= 0;
        const auto neiIdx = static_cast<size_t>(std::max<std::int64_t>(nei, 0));
        if (stats_) {
            if (!internal) {
                ++stats_->boundaryFaceCount;
            } else {
                ++stats_->internalFaceCount;
                const auto ro = findRoot(owner_[f]);
                const auto rn = findRoot(nei);
                if (ro != rn)
                    parent_[static_cast<size_t>(rn)] = ro;
                const double v1 = volume_[own], v2 = volume_[neiIdx];
                if (v1 > 0 && v2 > 0) {
                    const double r = std::max(v1, v2) / std::min(v1, v2);
                    stats_->maxVolumeRatio = std::max(stats_->maxVolumeRatio, r);
                    if (r > 100.00000001)
                        volumeRatio_[own] = volumeRatio_[neiIdx] = true;
                }
            }
        }
        const Vec& cf = faceCentre_[f];
        const Vec& sf = faceArea_[f];
        const Vec d = sub(cf, centre_[own]);
        // A boundary face keeps 100 for orthogonality unless it is degenerate, since no
        // centre-to-centre line exists for it. Skewness starts at 0 and has to be earned by the
        // computation below.
        double orthoFace = 100.0, skewFace = 0.0;
        const double area = norm(sf);
        // The negated test also catches a NaN area. Such a face has no usable normal, so its cells
        // become invalid and both scores drop to 0.
        if (!(area > 0) || !finite(cf)) {
            orthoFace = 0.0;
            invalid_[own] = true;
            if (internal)
                invalid_[neiIdx] = true;
        } else {
            const Vec n = mul(sf, 1.0 / area);
            // For an internal face this is the line between the two cell centres. For a boundary
            // face it is the part of d along the normal, so the sideways offset found below is
            // simply the rest of d.
            const Vec delta = internal ? sub(centre_[neiIdx], centre_[own]) : mul(n, dot(n, d));
            const double dn = dot(delta, n);
            const double deltaLength = norm(delta);
            if (internal && deltaLength > 0) {
                // Rounding can push the quotient just past 1, where acos would return NaN.
                const double cosTheta = std::clamp(dn / deltaLength, -1.0, 1.0);
                const double theta = std::acos(cosTheta) * 180.0 / pi;
                cosineSum += cosTheta;
                ++angleCount;
                if (theta > result.maxNonOrthogonality)
                    result.maxNonOrthogonality = theta;
                if (stats_ && theta > 70.0)
                    highNonOrtho_[own] = highNonOrtho_[neiIdx] = true;
                // Falls linearly from 100 at 0 degrees to 0 at 65: 13 degrees gives 80. A cell at
                // 67 degrees therefore scores 0 without being listed as highly non-orthogonal,
                // which takes more than 70.
                orthoFace = 100.0 * std::clamp(1.0 - theta / 65.0, 0.0, 1.0);
            }
            if (std::abs(dn) > 1e-150 && deltaLength > 0) {
                // t is where the centre line crosses the plane of the face, and sv runs from that
                // crossing point to the face centre. Skewness is the length of sv divided by the
                // face's reach in that direction. Between two unit cubes with an offset of 0.1,
                // the reach is 0.5 and the skewness 0.2.
                const double t = dot(d, n) / dn;
                const Vec sv = sub(d, mul(delta, t));
                const double svLength = norm(sv);
                // A lower bound for the reach, so that a very narrow face does not make the
                // quotient explode.
                double distance = (internal ? 0.2 : 0.4) * deltaLength;
                if (svLength > 0) {
                    const Vec dir = mul(sv, 1.0 / svLength);
                    for (auto k = static_cast<size_t>(faceStart_[f]); k < static_cast<size_t>(faceStart_[f + 1]); ++k) {
                        const double* x = &xyz_[static_cast<size_t>(facePoints_[k]) * 3];
                        distance = std::max(distance, std::abs(dot(dir, sub(Vec{x[0], x[1], x[2]}, cf))));
                    }
                }
                const double skewness = distance > 0 ? svLength / distance
                                                     : std::numeric_limits<double>::infinity();
                const double limit = internal ? 4.0 : 20.0;
                if (skewness > result.maxSkewness)
                    result.maxSkewness = skewness;
                if (stats_) {
                    double& maxOfKind = internal ? stats_->maxInternalSkewness : stats_->maxBoundarySkewness;
                    if (skewness > maxOfKind)
                        maxOfKind = skewness;
                    if (skewness > limit) {
                        highSkew_[own] = true;
                        if (internal)
                            highSkew_[neiIdx] = true;
                    }
                }
                // The limit depends on the kind of face: a skewness of 1 scores 75 on an internal
                // face and 95 on a boundary face.
                skewFace = 100.0 * std::clamp(1.0 - skewness / limit, 0.0, 1.0);
            } else {
                // The centres coincide or their line runs along the face, so no crossing point
                // exists. Both scores become 0, but the cell is not marked invalid and the maxima
                // stay as they were.
                orthoFace = 0.0;
            }
        }
        // Comparisons keep a NaN face value from replacing a cell value.
        auto lower = [](double& cell, double face) {
            if (face < cell)
                cell = face;
        };
        lower(orthoQ_[own], orthoFace);
        lower(skewQ_[own], skewFace);
        if (internal) {
            lower(orthoQ_[neiIdx], orthoFace);
            lower(skewQ_[neiIdx], skewFace);
        }
    }
    result.cellCount = nCells_;
    result.cellOrthogonalityBins = QByteArray(static_cast<qsizetype>(nCells_), '\0');
    result.cellSkewnessBins = QByteArray(static_cast<qsizetype>(nCells_), '\0');
    // This is the angle of the mean cosine, not the mean of the angles: faces at 0 and 60 degrees
    // give acos(0.75), about 41.4 degrees, rather than 30.
    if (angleCount > 0)
        result.meanNonOrthogonality =
            std::acos(std::clamp(cosineSum / static_cast<double>(angleCount), -1.0, 1.0)) * 180.0 / pi;
}

// Turns scores into bands 0 to 9, ten points wide, and counts them. It runs after facePass, the
// last pass that can invalidate a cell. Cells are visited in id order, so the lists in the
// statistics come out ascending.
void QualityRun::banding(MeshQualityDistribution& result)
{
    // 37 falls in band 3; 100 would give 10 and is held at 9. The negated test sends NaN to band
    // 0.
    auto band = [](double q) {
        if (!(q >= 0))
            return 0;
        return std::min(9, static_cast<int>(std::floor(std::min(q, 100.0) / 10.0)));
    };
    char* ortho = result.cellOrthogonalityBins.data();
    char* skew = result.cellSkewnessBins.data();
    for (size_t c = 0; c < static_cast<size_t>(nCells_); ++c) {
        if (c % 1024 == 0)
            pollCancel(cancel_);
        if (invalid_[c]) {
            ++result.invalidCellCount;
            orthoQ_[c] = skewQ_[c] = 0.0;
        }
        if (stats_) {
            const auto id = static_cast<qint64>(c);
            if (invalid_[c])
                stats_->invalidCells.append(id);
            if (nonManifold_[c])
                stats_->nonManifoldCells.append(id);
            if (highNonOrtho_[c])
                stats_->highNonOrthogonalityCells.append(id);
            if (highSkew_[c])
                stats_->highSkewnessCells.append(id);
            if (volumeRatio_[c])
                stats_->volumeRatioCells.append(id);
        }
        const int bo = band(orthoQ_[c]);
        const int bs = band(skewQ_[c]);
        // Stored as the number itself, not as a digit character; extractQualityBinCells compares
        // it directly with the band number.
        ortho[c] = static_cast<char>(bo);
        skew[c] = static_cast<char>(bs);
        ++result.orthogonalityBins[static_cast<size_t>(bo)];
        ++result.skewnessBins[static_cast<size_t>(bs)];
    }
}

// Counts the parts of the mesh that internal faces do not connect and lists the cells outside the
// largest part. A cell without faces forms a part of its own. Call only with statistics on, after
// facePass has joined the cells.
void QualityRun::components()
{
    const auto cells = static_cast<size_t>(nCells_);
    std::vector<std::int64_t> size(cells, 0);
    for (size_t c = 0; c < cells; ++c) {
        if (c % 1024 == 0)
            pollCancel(cancel_);
        ++size[static_cast<size_t>(findRoot(static_cast<std::int64_t>(c)))];
    }
    size_t largest = 0;
    quint64 count = 0;
    for (size_t c = 0; c < cells; ++c) {
        if (size[c] == 0)
            continue;
        ++count;
        // The strict comparison lets the part whose root has the lower id win a tie, so of two
        // equal halves only one is listed as disconnected.
        if (size[c] > size[largest])
            largest = c;
    }
    stats_->componentCount = count;
    if (count >= 2) {
        for (size_t c = 0; c < cells; ++c) {
            if (c % 1024 == 0)
                pollCancel(cancel_);
            if (static_cast<size_t>(findRoot(static_cast<std::int64_t>(c))) != largest)
                stats_->disconnectedCells.append(static_cast<qint64>(c));
        }
    }
    // Points of rejected cells were marked as referenced too, so only points that no cell names
    // are counted here.
    stats_->unusedPointCount =
        static_cast<quint64>(std::count(referenced_.begin(), referenced_.end(), false));
}

MeshQualityDistribution QualityRun::run()
{
    MeshQualityDistribution result;
    // Cleared before the empty-grid test, so the caller never sees values from an earlier run,
    // even for a null grid.
    if (stats_)
        *stats_ = MeshInspectionStats{};
    if (!grid_ || grid_->GetNumberOfCells() <= 0)
        return result;
    nCells_ = grid_->GetNumberOfCells();
    pollCancel(cancel_);
    readPoints();
    cellPass();
    cellGeometry();
    facePass(result);
    banding(result);
    if (stats_)
        components();
    return result;
}

}  // namespace

// Stats may be null to get the distribution alone. Cancellation throws std::runtime_error to the
// caller and may leave stats partly filled. A null or empty grid gives a default distribution.
MeshQualityDistribution computeMeshQuality(vtkDataSet* grid, MeshInspectionStats* stats,
                                           const std::function<bool()>& cancel)
{
    QualityRun run(grid, stats, cancel);
    return run.run();
}

// Returns the cells of one band as a new grid. Bad arguments and an empty band give an empty grid
// rather than null, so the result can be used without a test.
vtkSmartPointer<vtkUnstructuredGrid> extractQualityBinCells(vtkDataSet* grid,
                                                            const MeshQualityDistribution& distribution,
                                                            bool skewness, int bin)
{
    auto empty = vtkSmartPointer<vtkUnstructuredGrid>::New();
    const QByteArray& bands =
        skewness ? distribution.cellSkewnessBins : distribution.cellOrthogonalityBins;
    // The distribution must come from this same grid, since bands are matched to cells by
    // position. The size test only notices a differing cell count.
    if (!grid || bin < 0 || bin > 9 || bands.size() != grid->GetNumberOfCells())
        return empty;
    vtkNew<vtkIdList> ids;
    const char* band = bands.constData();
    for (qsizetype c = 0; c < bands.size(); ++c)
        if (band[c] == bin)
            ids->InsertNextId(static_cast<vtkIdType>(c));
    if (ids->GetNumberOfIds() == 0)
        return empty;
    vtkNew<vtkExtractCells> extract;
    extract->SetInputData(grid);
    extract->SetCellList(ids);
    extract->Update();
    // The smart pointer takes its own reference, which keeps the output alive after the filter is
    // destroyed.
    vtkSmartPointer<vtkUnstructuredGrid> out = extract->GetOutput();
    return out ? out : empty;
}
