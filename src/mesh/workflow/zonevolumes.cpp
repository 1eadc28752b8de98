/*
 * Computes cell volumes from the ASCII lists of a polyMesh, sums them per cell zone, and measures
 * the volume inside an STL surface. The points give the corner positions of the faces, the faces
 * give centres and area vectors, and the owner and neighbour lists spread these over the cells as
 * signed pyramids. The zone totals start from those cell volumes and add them up by the labels in
 * cellZones. A cursor over the raw bytes does the parsing, and malformed entries end in a
 * std::runtime_error whose text names the file or the fault.
 */
#include "mesh/workflow/zonevolumes.h"

#include "mesh/workflow/planevalidation.h"
#include "mesh/workflow/stlsurface.h"

#include <QFile>
#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace vrix::mesh {

namespace {

using Vec = std::array<double, 3>;

// Never returns, so callers need no fallback value after a failed check.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Reads the entries of one list file from just after its opening "(".
class Reader {
public:
    // Keeps bare pointers into `bytes`, so the array must outlive the reader and stay unmodified.
    Reader(const QByteArray& bytes, qsizetype from, QString file)
        : at_(bytes.constData() + from)
        , end_(bytes.constData() + bytes.size())
        , file_(std::move(file))
    {
    }
    void expect(char c)
    {
        skipSpace();
        if (at_ >= end_ || *at_ != c)
            fail(QStringLiteral("Unexpected text in %1.").arg(file_));
        ++at_;
    }
    // Takes digits only, so a sign fails. It stops at the first other character: "12)" gives 12
    // and leaves the ")" for expect().
    std::uint64_t label()
    {
        skipSpace();
        const char* start = at_;
        std::uint64_t value = 0;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
            value = value * 10 + std::uint64_t(*at_++ - '0');
        if (at_ == start)
            fail(QStringLiteral("A label of %1 cannot be read.").arg(file_));
        return value;
    }
    double number()
    {
        skipSpace();
        // std::from_chars accepts a minus sign but no leading plus, so the plus is stepped over
        // first.
        if (at_ < end_ && *at_ == '+')
            ++at_;
        double value = 0;
        const auto [next, error] = std::from_chars(at_, end_, value);
        // from_chars also parses "inf" and "nan", which would spread through every later sum; the
        // finite check refuses them.
        if (error != std::errc() || !std::isfinite(value))
            fail(QStringLiteral("A number of %1 cannot be read.").arg(file_));
        at_ = next;
        return value;
    }

private:
    void skipSpace()
    {
        while (at_ < end_ && isSpace(*at_))
            ++at_;
    }
    const char* at_;
    const char* end_;
    QString file_;
};

struct ListFile {
    FoamAsciiList list;
    QString name;
    // The reader points into this object's bytes, so the ListFile has to be a live local for as
    // long as it is used.
    Reader reader() const { return Reader(list.bytes, list.cursor, name); }
};

ListFile readList(const QString& polyMeshDir, const char* name)
{
    ListFile file;
    file.name = QLatin1String(name);
    try {
        file.list = readFoamAsciiList(polyMeshDir + QLatin1Char('/') + file.name);
    } catch (const std::exception&) {
        // Whatever the list reader threw is replaced by one message that names the file.
        fail(QStringLiteral("The mesh's %1 cannot be read.").arg(file.name));
    }
    return file;
}

// The announced count must fit exactly: too few entries make label() fail on the ")", too many
// make the closing expect() fail.
std::vector<std::uint64_t> readLabels(const QString& polyMeshDir, const char* name)
{
    const ListFile file = readList(polyMeshDir, name);
    Reader in = file.reader();
    std::vector<std::uint64_t> labels(file.list.count);
    for (std::uint64_t& label : labels)
        label = in.label();
    in.expect(')');
    return labels;
}

Vec operator-(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

std::vector<double> polyMeshCellVolumes(const QString& polyMeshDir)
{
    std::vector<Vec> points;
    {
        const ListFile file = readList(polyMeshDir, "points");
        Reader in = file.reader();
        points.resize(file.list.count);
        for (Vec& p : points) {
            in.expect('(');
            for (double& c : p)
                c = in.number();
            in.expect(')');
        }
        in.expect(')');
    }
    // Each face's centre and area vector as the solver computes them: a triangle as it is,
    // a polygon as the fan of triangles about the mean of its points.
    std::vector<Vec> centres, areas;
    {
        const ListFile file = readList(polyMeshDir, "faces");
        Reader in = file.reader();
        centres.resize(file.list.count);
        areas.resize(file.list.count);
        std::vector<Vec> corner;
        for (std::uint64_t f = 0; f < file.list.count; ++f) {
            const std::uint64_t n = in.label();
            if (n < 3)
                fail(QStringLiteral("A face of the mesh has fewer than three points."));
            in.expect('(');
            corner.resize(n);
            for (Vec& p : corner) {
                const std::uint64_t label = in.label();
                // Checked before indexing, since the label comes straight from the file.
                if (label >= points.size())
                    fail(QStringLiteral("A face of the mesh names a point it does not have."));
                p = points[label];
            }
            in.expect(')');
            if (n == 3) {
                for (int a = 0; a < 3; ++a)
                    centres[f][a] = (corner[0][a] + corner[1][a] + corner[2][a]) / 3;
                // The cross product is twice the area, directed by the corner order: (0,0,0),
                // (1,0,0), (0,1,0) give (0,0,1), hence the area vector (0,0,0.5).
                const Vec normal = cross(corner[1] - corner[0], corner[2] - corner[0]);
                areas[f] = {normal[0] / 2, normal[1] / 2, normal[2] / 2};
                continue;
            }
            Vec mean{0, 0, 0};
            for (const Vec& p : corner)
                for (int a = 0; a < 3; ++a)
                    mean[a] += p[a] / double(n);
            Vec sumN{0, 0, 0}, sumAc{0, 0, 0};
            double sumA = 0;
            for (std::uint64_t i = 0; i < n; ++i) {
                const Vec& p = corner[i];
                const Vec& next = corner[(i + 1) % n];
                // Twice the area vector of the triangle (p, next, mean). For a unit square each of
                // the four has length 0.5; they sum to 2, and halving gives area 1.
                const Vec normal = cross(next - p, mean - p);
                const double a = std::sqrt(dot(normal, normal));
                for (int k = 0; k < 3; ++k) {
                    sumN[k] += normal[k];
                    sumAc[k] += a * (p[k] + next[k] + mean[k]);
                }
                sumA += a;
            }
            for (int k = 0; k < 3; ++k) {
                // Each triangle's three points were summed without dividing by 3, and weighted by
                // its doubled area; 3 * sumA removes both factors. A face whose triangles all have
                // zero area would divide by zero, so it takes the mean of its points.
                centres[f][k] = sumA > 0 ? sumAc[k] / (3 * sumA) : mean[k];
                areas[f][k] = sumN[k] / 2;
            }
        }
        in.expect(')');
    }
    const std::vector<std::uint64_t> owner = readLabels(polyMeshDir, "owner");
    const std::vector<std::uint64_t> neighbour = readLabels(polyMeshDir, "neighbour");
    // The neighbour list may be shorter: face f has a second cell only while f < neighbour.size(),
    // so the internal faces must come first.
    if (owner.size() != centres.size() || neighbour.size() > owner.size())
        fail(QStringLiteral("The mesh's owner and neighbour lists do not match its faces."));
    // The cell count is the highest label in either list plus one: a highest label of 5 means 6
    // cells.
    std::uint64_t cells = 0;
    for (std::uint64_t c : owner)
        cells = std::max(cells, c + 1);
    for (std::uint64_t c : neighbour)
        cells = std::max(cells, c + 1);
    // A first estimate of each cell's centre: the mean of its faces' centres.
    std::vector<Vec> estimate(cells, Vec{0, 0, 0});
    std::vector<std::uint32_t> faceCount(cells, 0);
    const auto addFace = [&](std::uint64_t cell, const Vec& centre) {
        for (int a = 0; a < 3; ++a)
            estimate[cell][a] += centre[a];
        ++faceCount[cell];
    };
    for (std::size_t f = 0; f < owner.size(); ++f) {
        addFace(owner[f], centres[f]);
        if (f < neighbour.size())
            addFace(neighbour[f], centres[f]);
    }
    // The divisor is at least 1, so a label that no face uses keeps a zero centre and ends with
    // zero volume.
    for (std::uint64_t c = 0; c < cells; ++c)
        for (double& x : estimate[c])
            x /= std::max<std::uint32_t>(faceCount[c], 1);
    std::vector<double> volumes(cells, 0.0);
    for (std::size_t f = 0; f < owner.size(); ++f) {
        // A pyramid holds base times height over 3. Area vectors count as pointing out of the
        // owner, so the neighbour's term reverses the difference instead. In a unit cube each face
        // gives 1 * 0.5 / 3 = 1/6, and six make 1. Terms are signed, so an inverted cell can come
        // out negative.
        volumes[owner[f]] += dot(areas[f], centres[f] - estimate[owner[f]]) / 3;
        if (f < neighbour.size())
            volumes[neighbour[f]] += dot(areas[f], estimate[neighbour[f]] - centres[f]) / 3;
    }
    return volumes;
}

CellZoneVolumes cellZoneVolumes(const QString& polyMeshDir)
{
    const std::vector<double> volumes = polyMeshCellVolumes(polyMeshDir);
    CellZoneVolumes result;
    result.cells = volumes.size();
    for (double v : volumes)
        result.total += v;
    QFile file(polyMeshDir + QStringLiteral("/cellZones"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The mesh's cellZones cannot be read."));
    const QByteArray bytes = file.readAll();
    // Listings per cell, stopped at 2 so that the byte cannot wrap; a cell listed twice within one
    // zone counts as 2 as well.
    std::vector<std::uint8_t> zonesOfCell(volumes.size(), 0);
    // "<name> { type cellZone; cellLabels List<label> <n> ( ... ) ; }"; a zone without cells
    // may be written "cellLabels 0();".
    static const QRegularExpression zone(QStringLiteral(
        "([^\\s{}();]+)\\s*\\{\\s*type\\s+cellZone\\s*;\\s*cellLabels\\s+(?:List<label>\\s*)?(\\d+)"
        "\\s*\\("));
    // Latin-1 turns each byte into one character, so match offsets in the text are also byte
    // offsets in `bytes`, which the reader below relies on.
    const QString text = QString::fromLatin1(bytes);
    for (auto it = zone.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Reader in(bytes, m.capturedEnd(0), QStringLiteral("cellZones"));
        const std::uint64_t count = m.captured(2).toULongLong();
        // Indexing the map creates the entry at 0, so a zone without cells is still reported;
        // blocks with the same name add to one entry.
        double& volume = result.volume[m.captured(1)];
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t cell = in.label();
            if (cell >= volumes.size())
                fail(QStringLiteral("Cell zone %1 names a cell the mesh does not have.")
                         .arg(m.captured(1)));
            volume += volumes[cell];
            if (zonesOfCell[cell] < 2)
                ++zonesOfCell[cell];
        }
        in.expect(')');
    }
    for (std::uint8_t zones : zonesOfCell) {
        // The comparisons add 0 or 1: listings of 1, 0 and 2 give one unzoned and one shared cell.
        result.unzoned += zones == 0;
        result.shared += zones > 1;
    }
    return result;
}

double enclosedStlVolume(const QString& path)
{
    static const StlReadMessages messages{"The region surface cannot be read.",
                                          "The region surface is incomplete.",
                                          "The region surface has an invalid vertex.",
                                          "The region surface is incomplete.",
                                          "The region surface has no triangle.",
                                          "The region surface has no triangle.",
                                          "The region surface has a non-finite vertex.",
                                          "The region surface has a degenerate triangle.",
                                          "Reading the region surface was cancelled."};
    const WeldedStl surface = readWeldedStl(path, messages, {});
    double volume = 0;
    // Each triangle spans a signed tetrahedron with the origin. On a closed, consistently wound
    // surface the parts outside cancel, wherever the origin lies.
    for (const TriangleIndices& t : surface.triangles)
        volume += dot(surface.points[t[0]], cross(surface.points[t[1]], surface.points[t[2]])) / 6;
    // Inward winding makes the sum negative, so only its size is returned.
    return std::abs(volume);
}

}  // namespace vrix::mesh
