/*
 * Checks a snapped OpenFOAM mesh against the planar patches it was meant to keep, and checks it
 * again after the boundary patches are restored. The first check parses the ASCII points, boundary
 * and faces files, assigns boundary vertices to patch records, measures their distance to each
 * plane and stores vertex labels and the largest error in the records. The second check rereads
 * only the points and measures those stored labels, so it must run after the first, on the same
 * records and with point labels still valid. Internal helpers report problems by throwing; the two
 * public entry points turn exceptions into a false return plus an error text.
 */
#include "mesh/workflow/planevalidation.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace vrix::mesh {

namespace {

using Point = std::array<double, 3>;

// Both overloads are marked noreturn, so a function with a return value may end in a call to one
// of them, as `readFoamAsciiList` does.
[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

[[noreturn]] void fail(const QString& message)
{
    // toStdString() yields UTF-8, which the entry points decode again with fromUtf8(), so patch
    // names with non-ASCII letters survive the trip through the exception.
    throw std::runtime_error(message.toStdString());
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("Cannot read mesh for plane validation.");
    return file.readAll();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A cursor over a list file's bytes; the buffer ends with a NUL, which no rule accepts.
struct Cursor {
    const char* at;
    const char* end;

    void skipSpace()
    {
        while (at < end && isSpace(*at))
            ++at;
    }
    // Skips white space, then consumes exactly one character. A list holding more or fewer entries
    // than its count is caught here, because the bracket expected next is not the one found.
    void expect(char c)
    {
        skipSpace();
        if (at >= end || *at != c)
            fail("Invalid OpenFOAM mesh entry.");
        ++at;
    }
    double coordinate()
    {
        skipSpace();
        // std::from_chars accepts a minus sign but not a leading plus, so the plus is stepped over
        // by hand.
        if (at < end && *at == '+')
            ++at;
        double value = 0.0;
        const auto [next, error] = std::from_chars(at, end, value);
        // from_chars also parses "nan" and "inf" without an error, hence the separate finite test.
        // Later distance comparisons rely on finite coordinates.
        if (error != std::errc() || !std::isfinite(value))
            fail("Invalid mesh coordinate.");
        at = next;
        return value;
    }
    // Reads an unsigned decimal and stops on the first non-digit. In "4(0 1 2 3)" it returns 4 and
    // leaves the cursor on the bracket, which the caller then consumes with `expect`. A minus sign
    // is rejected because no digit has been read by then.
    std::uint64_t label()
    {
        skipSpace();
        if (at < end && *at == '+')
            ++at;
        const char* start = at;
        std::uint64_t value = 0;
        while (at < end && *at >= '0' && *at <= '9')
            value = value * 10 + std::uint64_t(*at++ - '0');
        if (at == start)
            fail("Invalid mesh label.");
        return value;
    }
};

// The cursor points into the list's own byte buffer, so the list must outlive it and its bytes
// must not change meanwhile. Callers therefore keep the list in a named local.
Cursor listCursor(const FoamAsciiList& list)
{
    return {list.bytes.constData() + list.cursor, list.bytes.constData() + list.bytes.size()};
}

std::vector<Point> readPoints(const QString& polyMeshDir)
{
    const FoamAsciiList list = readFoamAsciiList(polyMeshDir + QStringLiteral("/points"));
    Cursor in = listCursor(list);
    std::vector<Point> points;
    // The cap limits only the memory reserved up front on the word of the file's count. The loop
    // still reads `list.count` points, and the vector grows if there are more.
    points.reserve(std::size_t(std::min<std::uint64_t>(list.count, 1u << 28)));
    for (std::uint64_t i = 0; i < list.count; ++i) {
        in.expect('(');
        Point p;
        for (double& c : p)
            c = in.coordinate();
        in.expect(')');
        points.push_back(p);
    }
    in.expect(')');
    return points;
}

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Projects v onto the segment's line and clamps the parameter to the ends. For a segment from
// (0,0,0) to (2,0,0) and v = (5,4,0), t is 10/4 = 2.5, clamped to 1; the nearest point is (2,0,0)
// and the distance 5.
double segmentDistance(const Point& v, const std::array<double, 6>& s)
{
    const Point a{s[0], s[1], s[2]};
    const Point d{s[3] - s[0], s[4] - s[1], s[5] - s[2]};
    const double length2 = dot(d, d);
    // A segment of zero length has no direction to divide by. Infinity lets it drop out of the
    // minimum in `outlineDistance`. The negated comparison also catches a NaN length.
    if (!(length2 > 0.0))
        return std::numeric_limits<double>::infinity();
    const Point av{v[0] - a[0], v[1] - a[1], v[2] - a[2]};
    const double t = std::clamp(dot(av, d) / length2, 0.0, 1.0);
    const Point q{a[0] + t * d[0] - v[0], a[1] + t * d[1] - v[1], a[2] + t * d[2] - v[2]};
    return std::sqrt(dot(q, q));
}

// Returns infinity for an empty outline.
double outlineDistance(const Point& v, const PlanarPatch& patch)
{
    double best = std::numeric_limits<double>::infinity();
    for (const auto& s : patch.outline)
        best = std::min(best, segmentDistance(v, s));
    return best;
}

// Builds the name from the axis number, such as "vrixGrid_0_min" for axis 0 at the lower side. It
// must match the patch name in the mesh's boundary file for the lookup in `validate` to find the
// record.
QString gridName(const PlanarPatch& p)
{
    return QStringLiteral("vrixGrid_%1_%2")
        .arg(p.gridAxis)
        .arg(p.gridAtMin ? QStringLiteral("min") : QStringLiteral("max"));
}

// The curved rest of a split surface, for the test whether a mesh point belongs to the flat
// region or to the curve beside it.
struct CurvedSurface {
    vtkSmartPointer<vtkPolyData> surface;
    vtkSmartPointer<vtkStaticCellLocator> locator;
};

std::shared_ptr<CurvedSurface> buildCurvedSurfaceLocator(const QString& stlPath,
                                                         const CancelTest& cancelTest)
{
    const PlanarSourceSurface source = readPlanarSourceSurface(stlPath, cancelTest);
    auto curved = std::make_shared<CurvedSurface>();
    vtkNew<vtkPoints> points;
    // vtkPoints stores floats by default. Double precision keeps the rounding of large coordinates
    // from entering distances that are compared with small tolerances.
    points->SetDataTypeToDouble();
    // SetPoint does not grow the array, so its size has to be set before the loop.
    points->SetNumberOfPoints(vtkIdType(source.points.size()));
    for (std::size_t i = 0; i < source.points.size(); ++i)
        points->SetPoint(vtkIdType(i), source.points[i].data());
    vtkNew<vtkCellArray> cells;
    for (const auto& t : source.triangles) {
        const vtkIdType ids[3] = {vtkIdType(t[0]), vtkIdType(t[1]), vtkIdType(t[2])};
        cells->InsertNextCell(3, ids);
    }
    curved->surface = vtkSmartPointer<vtkPolyData>::New();
    curved->surface->SetPoints(points);
    curved->surface->SetPolys(cells);
    curved->locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    curved->locator->SetDataSet(curved->surface);
    curved->locator->BuildLocator();
    return curved;
}

// Decides by comparing the distance to the flat region with the distance to the nearest curved
// triangle, and lets the flat region win ties and near ties within the tolerance. With a tolerance
// of 0.05, a point 0.3 from the flat and 0.2 from the curve is not owned, since 0.3 > 0.25; at
// 0.24 from the flat it is. `cell` is scratch space for the locator, passed in so that it is not
// allocated for each query.
bool ownedByFlatRegion(const Point& v, const PlanarPatch& patch, CurvedSurface& curved,
                       vtkGenericCell* cell)
{
    double x[3] = {v[0], v[1], v[2]};
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    curved.locator->FindClosestPoint(x, closest, cell, cellId, subId, d2);
    if (cellId < 0)
        fail("Cannot determine planar/curved wall ownership.");
    return distanceToPlanarRegion(v, patch) <= std::sqrt(d2) + patch.tolerance;
}

// An empty cancel test means that the run can't be cancelled. Cancelling travels as an exception,
// so the caller sees it as an ordinary failure with this message.
void cancelCheck(const CancelTest& cancelTest)
{
    if (cancelTest && cancelTest())
        fail("Mesh generation cancelled.");
}

// Works in three passes: set up the records, walk the faces to assign vertices to records, then
// walk the points to measure them. Failures are thrown, so a false return is left to the public
// wrapper. With no patches it succeeds without reading the mesh.
bool validate(const QString& polyMeshDir, QList<PlanarPatch>& patches, QString& logText,
              double snapTolerance, const CancelTest& cancelTest)
{
    if (patches.isEmpty())
        return true;
    cancelCheck(cancelTest);
    const std::vector<Point> points = readPoints(polyMeshDir);
    const QList<BoundaryRange> ranges =
        readBoundaryRanges(polyMeshDir + QStringLiteral("/boundary"));
    const std::size_t nPoints = points.size();
    const int nRecords = int(patches.size());

    // Set-up per record.
    std::map<QString, std::shared_ptr<CurvedSurface>> curvedBySurface;
    const std::size_t recordCount = patches.size();
    std::vector<std::shared_ptr<CurvedSurface>> curved(recordCount);
    std::vector<std::vector<std::uint8_t>> owned(recordCount);
    QHash<QString, int> recordOfPatch;
    for (int i = 0; i < nRecords; ++i) {
        PlanarPatch& p = patches[i];
        // A surface counts as split when one or more of its records names a curved rest, so a
        // record whose own `curvedPatches` is empty still gets the ownership test.
        const bool split = std::any_of(patches.cbegin(), patches.cend(), [&](const PlanarPatch& o) {
            return o.surfaceName == p.surfaceName && !o.curvedPatches.isEmpty();
        });
        if (split) {
            // Several flat regions can come from one surface. They share one locator, so its STL
            // is read and indexed once.
            auto& shared = curvedBySurface[p.surfaceName];
            if (!shared)
                shared = buildCurvedSurfaceLocator(
                    polyMeshDir + QStringLiteral("/../triSurface/planar/") + p.surfaceName +
                        QStringLiteral("_curved.stl"),
                    cancelTest);
            curved[std::size_t(i)] = shared;
            // 255 marks a vertex not yet tested; 1 and 0 hold the answer. The cache is kept per
            // record because the answer depends on that record's outline, and a vertex is usually
            // shared by several faces.
            owned[std::size_t(i)].assign(nPoints, 255);
        }
        recordOfPatch.insert(p.name, i);
        // A grid-plane record can be found under two patch names, its own and the grid name. Both
        // lead to the same index.
        if (p.gridAxis >= 0)
            recordOfPatch.insert(gridName(p), i);
        // The lists are filled by appending further down, so they are emptied here to keep labels
        // from an earlier run out.
        p.meshVertices.clear();
        p.junctionVertices.clear();
    }

    // Records of each point: the first in `first`, the rare further ones in `more`.
    std::vector<std::int32_t> first(nPoints, -1);
    std::unordered_map<std::size_t, std::vector<std::int32_t>> more;
    std::vector<bool> junction(nPoints, false);
    // Adds a record to a point at most once, however many faces of that patch share the point. A
    // point on the edge between records 2 and 5 ends with `first` = 2 and `more` = {5}, and is
    // measured against both planes.
    const auto addRecord = [&](std::size_t point, std::int32_t record) {
        if (first[point] < 0) {
            first[point] = record;
            return;
        }
        if (first[point] == record)
            return;
        auto& list = more[point];
        if (std::find(list.begin(), list.end(), record) == list.end())
            list.push_back(record);
    };

    {
        // The enclosing block releases the bytes of the faces file before the pass over the points
        // begins.
        const FoamAsciiList list = readFoamAsciiList(polyMeshDir + QStringLiteral("/faces"));
        Cursor in = listCursor(list);
        vtkNew<vtkGenericCell> cell;
        std::vector<std::size_t> face;
        qsizetype range = 0;
        for (std::uint64_t f = 0; f < list.count; ++f) {
            if (f % 8192 == 0)
                cancelCheck(cancelTest);
            // Each face is parsed in full, even an internal one that is skipped below, because the
            // cursor can reach the next face only by reading through this one.
            const std::uint64_t n = in.label();
            in.expect('(');
            if (n < 3)
                fail("Invalid mesh face with fewer than three vertices.");
            face.clear();
            for (std::uint64_t k = 0; k < n; ++k) {
                const std::uint64_t v = in.label();
                if (v >= nPoints)
                    fail("Out-of-range mesh vertex.");
                face.push_back(std::size_t(v));
            }
            in.expect(')');

            // `range` only moves forward along with f, so the boundary ranges must be in ascending
            // face order. With ranges 100..119, an empty one at 120 and 120..149, face 120 steps
            // over the first two. Faces before the current range's start are internal and belong
            // to no patch.
            while (range < ranges.size() && f >= ranges[range].startFace + ranges[range].nFaces)
                ++range;
            if (range >= ranges.size() || f < ranges[range].startFace)
                continue;
            const QString& patchName = ranges[range].name;
            const auto found = recordOfPatch.constFind(patchName);
            if (found == recordOfPatch.cend()) {
                // A patch without a record is a neighbour of the planar ones. Its vertices are
                // marked so that those shared with a planar patch later land in
                // `junctionVertices`; the mark has no effect on a point without a record.
                for (std::size_t v : face)
                    junction[v] = true;
                continue;
            }
            const int r = *found;
            const PlanarPatch& record = patches[r];
            bool belongs = true;
            // Only faces carrying the record's own name are tested against the curve. Faces found
            // under the grid name, and those of surfaces without a curved rest, are accepted as
            // they are.
            if (curved[std::size_t(r)] && patchName == record.name) {
                CurvedSurface& surface = *curved[std::size_t(r)];
                auto& cache = owned[std::size_t(r)];
                Point centre{0.0, 0.0, 0.0};
                for (std::size_t v : face) {
                    if (cache[v] == 255)
                        cache[v] = ownedByFlatRegion(points[v], record, surface, cell) ? 1 : 0;
                    if (cache[v] == 0)
                        belongs = false;
                    for (int a = 0; a < 3; ++a)
                        centre[a] += points[v][a];
                }
                // Corners on the rim between flat and curve are close to both and pass the test,
                // even when the face between them follows the curve. The centre, taken as the mean
                // of the corners, settles such a face.
                if (belongs) {
                    for (double& c : centre)
                        c /= double(face.size());
                    belongs = ownedByFlatRegion(centre, record, surface, cell);
                }
                // A rejected face gives its vertices no record but marks them as junction, since
                // it is where the flat region borders the curve.
                if (!belongs)
                    for (std::size_t v : face)
                        junction[v] = true;
            }
            if (belongs)
                for (std::size_t v : face)
                    addRecord(v, r);
        }
        in.expect(')');
    }

    std::vector<double> largest(recordCount, 0.0);
    std::vector<std::uint64_t> vertexCount(recordCount, 0);
    std::vector<int> gridRecords;
    // The axis is used below as an index into a point's three coordinates, so records outside 0..2
    // are left out.
    for (int i = 0; i < nRecords; ++i)
        if (patches[i].gridAxis >= 0 && patches[i].gridAxis <= 2)
            gridRecords.push_back(i);
    // Measures one point against one record's plane: with normal (0,0,1), offset 2 and z = 2.003
    // the error is 0.003. Points are visited in ascending order and once per record, so
    // `meshVertices` is sorted without duplicates and `junctionVertices` is a subset of it.
    const auto visit = [&](std::size_t k, std::int32_t r) {
        PlanarPatch& p = patches[r];
        const double distance = std::abs(dot(p.normal, points[k]) - p.offset);
        largest[std::size_t(r)] = std::max(largest[std::size_t(r)], distance);
        ++vertexCount[std::size_t(r)];
        p.meshVertices.push_back(std::int64_t(k));
        if (junction[k])
            p.junctionVertices.push_back(std::int64_t(k));
    };
    for (std::size_t k = 0; k < nPoints; ++k) {
        if (k % 8192 == 0)
            cancelCheck(cancelTest);
        if (first[k] >= 0) {
            // Records in the order they reached the point.
            visit(k, first[k]);
            if (const auto it = more.find(k); it != more.end())
                for (std::int32_t r : it->second)
                    visit(k, r);
        }
        // This runs for every mesh point, including those without a record, because a vertex
        // beyond the bounding face is wrong whatever patch it is on. For a minimum face at 0, a
        // coordinate of -0.002 gives an excess of 0.002, which fails if the larger tolerance is
        // 0.001; points on the inner side give a negative excess and pass.
        for (int r : gridRecords) {
            const PlanarPatch& p = patches[r];
            const double at = points[k][std::size_t(p.gridAxis)];
            const double excess = p.gridAtMin ? p.gridCoordinate - at : at - p.gridCoordinate;
            if (excess > std::max(p.tolerance, snapTolerance))
                fail(QStringLiteral("snappyHexMesh moved a vertex outside boundary '%1'. Refine "
                                    "the mesh at this junction.")
                         .arg(p.surfaceName));
        }
    }

    for (int i = 0; i < nRecords; ++i) {
        PlanarPatch& p = patches[i];
        if (vertexCount[std::size_t(i)] == 0) {
            // A flat region split off a surface that the mesher did not keep leaves no face
            // behind: the restoration merges its empty patch into the surface's own, and the
            // mesh stands as it is. A whole surface or a grid plane that vanished is a fault.
            if (p.regionName.isEmpty() || p.gridAxis >= 0)
                fail(QStringLiteral("Planar boundary '%1' was lost during meshing.")
                         .arg(p.surfaceName));
            p.maxPlaneError = 0.0;
            logText += QStringLiteral("%1 (%2): not kept by the mesher; folded back into %2\n")
                           .arg(p.name, p.surfaceName);
            continue;
        }
        p.maxPlaneError = largest[std::size_t(i)];
        logText += QStringLiteral("%1 (%2): %3 vertices; max plane error %4 m; mesh "
                                  "unchanged\n")
                       .arg(p.name, p.surfaceName)
                       .arg(vertexCount[std::size_t(i)])
                       .arg(p.maxPlaneError, 0, 'g', 10);
        // A grid plane is a face of the background grid: snapping the zones and features
        // that meet it may move its vertices off it by a small part of a cell, no more.
        if (p.gridAxis >= 0 && p.maxPlaneError > std::max(p.tolerance, snapTolerance))
            fail(QStringLiteral("snappyHexMesh did not preserve plane '%1' (error %2 m). "
                                "Refine the mesh at this boundary; the mesh was not flattened.")
                     .arg(p.surfaceName)
                     .arg(p.maxPlaneError, 0, 'g', 6));
        // Exceeding the patch tolerance is only logged here. A grid plane reaches this line only
        // if its error is within the snap tolerance, while other patches have no upper limit in
        // this check.
        if (p.maxPlaneError > p.tolerance) {
            logText +=
                QStringLiteral("Surface approximation by snappyHexMesh on %1: %2 m; refine the "
                               "surface for closer conformance.\n")
                    .arg(p.surfaceName)
                    .arg(p.maxPlaneError, 0, 'g', 6);
        }
    }
    return true;
}

}  // namespace

// Finds the list by looking for a line that starts with a number followed by an opening bracket,
// on the same line or after white space. For "1234", a line break and "(", the count is 1234 and
// `cursor` is the offset just past the bracket, where `listCursor` starts. Throws if the format
// entry is not found in the first 2048 bytes or if no such line exists.
FoamAsciiList readFoamAsciiList(const QString& path)
{
    FoamAsciiList list;
    list.bytes = readWholeFile(path);
    static const QRegularExpression ascii(QStringLiteral("\\bformat\\s+ascii\\s*;"));
    if (!ascii.match(QString::fromLatin1(list.bytes.left(2048))).hasMatch())
        fail("Plane validation requires an ASCII mesh.");
    // The count line comes after the header: search from the start, on the raw bytes.
    const char* data = list.bytes.constData();
    const qsizetype size = list.bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0 && data[i - 1] != '\n')
            continue;
        qsizetype k = i;
        while (k < size && isSpace(data[k]))
            ++k;
        const qsizetype digits = k;
        std::uint64_t count = 0;
        while (k < size && data[k] >= '0' && data[k] <= '9')
            count = count * 10 + std::uint64_t(data[k++] - '0');
        // No digits at this line start, so it can't be the count; header lines and comment lines
        // are passed over this way.
        if (k == digits)
            continue;
        while (k < size && isSpace(data[k]))
            ++k;
        if (k < size && data[k] == '(') {
            list.count = count;
            list.cursor = k + 1;
            return list;
        }
    }
    fail("Invalid OpenFOAM mesh list.");
}

QList<BoundaryRange> readBoundaryRanges(const QString& path)
{
    const QString text = QString::fromLatin1(readWholeFile(path));
    // Matches a name followed by braces without inner braces. The file header has that shape too,
    // but lacks nFaces and startFace and is dropped below. Ranges keep the order of the file,
    // which the face walk in `validate` depends on.
    static const QRegularExpression block(QStringLiteral("([^\\s{}()]+)\\s*\\{([^{}]*)\\}"));
    static const QRegularExpression nFaces(QStringLiteral("\\bnFaces\\s+(\\d+)\\s*;"));
    static const QRegularExpression startFace(QStringLiteral("\\bstartFace\\s+(\\d+)\\s*;"));
    QList<BoundaryRange> ranges;
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString body = m.captured(2);
        const QRegularExpressionMatch n = nFaces.match(body);
        const QRegularExpressionMatch s = startFace.match(body);
        if (n.hasMatch() && s.hasMatch())
            ranges.append(
                {m.captured(1), s.captured(1).toULongLong(), n.captured(1).toULongLong()});
    }
    if (ranges.isEmpty())
        fail("Mesh has no boundary patches.");
    return ranges;
}

// Projects v along the normal into the plane and tests by ray crossing whether the projection lies
// inside the outline. Inside, the result is the height above the plane; outside, it is the
// distance from v itself to the nearest outline segment. The normal must have unit length for s to
// be a distance. Without an outline the result is infinity.
double distanceToPlanarRegion(const std::array<double, 3>& v, const PlanarPatch& patch)
{
    const auto& n = patch.normal;
    const double s = dot(n, v) - patch.offset;
    const Point q{v[0] - s * n[0], v[1] - s * n[1], v[2] - s * n[2]};
    if (patch.outline.empty())
        return std::numeric_limits<double>::infinity();
    // Drops the axis where the normal is largest, so the outline keeps its greatest area in the
    // remaining two axes and can't collapse to a line. For normal (0,0,1), k is 2 and the test
    // runs in x and y.
    int k = std::abs(n[1]) > std::abs(n[0]) ? 1 : 0;
    if (std::abs(n[2]) > std::abs(n[k]))
        k = 2;
    const int a = (k + 1) % 3;
    const int b = (k + 2) % 3;
    bool inside = false;
    for (const auto& seg : patch.outline) {
        // The segment runs from (seg[0], seg[1], seg[2]) to (seg[3], seg[4], seg[5]).
        const double Aa = seg[a], Ab = seg[b], Ba = seg[3 + a], Bb = seg[3 + b];
        // Toggles for each segment crossed by a ray from q towards larger a. For a square from
        // (0,0) to (2,2) and q = (1,1), only the side at x = 2 counts, so q is inside. The
        // half-open comparison counts a corner shared by two segments consistently, and it is
        // false when Ab equals Bb, which keeps the division from having a zero divisor.
        if ((q[b] < Ab) != (q[b] < Bb) && q[a] < Aa + (Ba - Aa) * (q[b] - Ab) / (Bb - Ab))
            inside = !inside;
    }
    return inside ? std::abs(s) : outlineDistance(v, patch);
}

}  // namespace vrix::mesh

// Clears both texts, then runs the check. On a false return `patches` and `logText` may already be
// partly updated, because a failure can come after records were changed.
bool validatePlanarPatches(const QString& polyMeshDir, QList<PlanarPatch>& patches,
                           QString& logText, QString& errorText, double snapTolerance,
                           const CancelTest& cancelTest)
{
    logText.clear();
    errorText.clear();
    try {
        return vrix::mesh::validate(polyMeshDir, patches, logText, snapTolerance, cancelTest);
    } catch (const std::exception& e) {
        errorText = QString::fromUtf8(e.what());
        return false;
    }
}

// Appends to `logText` without clearing it, unlike `validatePlanarPatches`, so the report can
// follow that of the first check. Messages of patches that passed stay in the log when a later one
// fails.
bool validateRestoredPlanes(const QString& polyMeshDir, const QList<PlanarPatch>& patches,
                            QString& logText, QString& errorText)
{
    errorText.clear();
    if (patches.isEmpty())
        return true;
    try {
        const auto points = vrix::mesh::readPoints(polyMeshDir);
        for (const PlanarPatch& p : patches) {
            double planeError = 0.0;
            for (std::int64_t label : p.meshVertices) {
                if (label < 0 || std::uint64_t(label) >= points.size())
                    vrix::mesh::fail("Planar mesh vertex was lost while restoring boundary "
                                     "patches.");
                planeError = std::max(
                    planeError,
                    std::abs(vrix::mesh::dot(p.normal, points[std::size_t(label)]) - p.offset));
            }
            // The outline distance is reported but doesn't decide the result. It is infinite if
            // the patch has junction vertices but no outline.
            double outline = 0.0;
            for (std::int64_t label : p.junctionVertices)
                if (label >= 0 && std::uint64_t(label) < points.size())
                    outline = std::max(outline,
                                       vrix::mesh::outlineDistance(points[std::size_t(label)], p));
            // The error found before restoration is allowed again on top of the tolerance, so only
            // added movement fails. With a tolerance of 0.001 and an earlier error of 0.004, the
            // limit is 0.005.
            if (planeError > p.tolerance + p.maxPlaneError)
                vrix::mesh::fail("Patch restoration changed the native mesh's surface fit.");
            logText += QStringLiteral("Validated %1: plane error %2 m; approximate cut-outline "
                                      "distance %3 m\n")
                           .arg(p.surfaceName)
                           .arg(planeError, 0, 'g', 10)
                           .arg(outline, 0, 'g', 10);
        }
        return true;
    } catch (const std::exception& e) {
        errorText = QString::fromUtf8(e.what());
        return false;
    }
}
