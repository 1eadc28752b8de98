/*
 * Reads binary and ASCII STL files into a triangle list with shared points, and writes facets back
 * as text. readWeldedStl maps the file, chooses the format by its size and runs readBinary or
 * readAscii; both pass corner triples to a TriangleSink, which checks them, merges equal points
 * through a PointWelder and computes the normals. Errors and cancelling leave as exceptions, so a
 * caller never receives a half-read surface. FacetWriter and appendVec3 build text in a string,
 * which writeTextFileAtomically can put on disk.
 */
#include "mesh/workflow/stlsurface.h"

#include "geometry/kernel/largepages.h"
#include "mesh/workflow/numbertext.h"

#include <QFile>
#include <QSaveFile>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <sys/mman.h>

namespace vrix::mesh {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

std::uint32_t readLe32(const unsigned char* p)
{
    // Each byte is widened before the shift; a plain int would overflow when the top byte is 128
    // or more.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

struct SpaceTable {
    bool space[256] = {};
    constexpr SpaceTable()
    {
        for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v'})
            space[c] = true;
    }
};
constexpr SpaceTable spaces;

bool isSpace(char c)
{
    // The cast keeps bytes above 127 from becoming negative indices.
    return spaces.space[static_cast<unsigned char>(c)];
}

std::uint64_t hashPoint(const Vec3& p)
{
    // Adding 0.0 turns -0.0 into +0.0. PointWelder::index compares with ==, which treats the two
    // as equal, so they must also start from the same slot.
    const std::uint64_t x = std::bit_cast<std::uint64_t>(p[0] + 0.0);
    const std::uint64_t y = std::bit_cast<std::uint64_t>(p[1] + 0.0);
    const std::uint64_t z = std::bit_cast<std::uint64_t>(p[2] + 0.0);
    std::uint64_t h = x * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ y) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 32) ^ z) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// The lists should be reserved before a sink is made, because its welder sizes its table from the
// capacity of the point list.
class TriangleSink {
public:
    TriangleSink(WeldedStl& surface, const StlReadMessages& messages, const CancelTest& cancel)
        : surface_(surface)
        , messages_(messages)
        , cancel_(cancel)
        , welder_(surface.points)
    {
    }

    void add(const Vec3& a, const Vec3& b, const Vec3& c)
    {
        if (cancel_ && cancel_())
            fail(messages_.cancelled);
        // This has to come before welding: NaN is not equal to itself, so such a point would never
        // be found again.
        for (const Vec3* p : {&a, &b, &c})
            if (!std::isfinite((*p)[0]) || !std::isfinite((*p)[1]) || !std::isfinite((*p)[2]))
                fail(messages_.nonFinite);
        const TriangleIndices t{welder_.index(a), welder_.index(b), welder_.index(c)};
        // The normal comes from the corner order; a normal stored in the file is not used.
        const Vec3 n = crossProduct(sub(b, a), sub(c, a));
        const double length = std::sqrt(dotProduct(n, n));
        if (!(length > 0.0))
            fail(messages_.degenerate);
        surface_.triangles.push_back(t);
        surface_.triangleNormals.push_back({n[0] / length, n[1] / length, n[2] / length});
    }

private:
    WeldedStl& surface_;
    const StlReadMessages& messages_;
    const CancelTest& cancel_;
    PointWelder welder_;
};

void readBinary(const unsigned char* bytes, std::uint64_t count, std::uint64_t size,
                TriangleSink& sink, const StlReadMessages& messages)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        // An 84-byte head is followed by 50-byte records: 12 bytes of normal, 36 of corners and 2
        // of attributes. Record 2 starts at 184, and its last coordinate at 184 + 12 + 24 + 8 =
        // 228.
        const std::uint64_t at = 84 + 50 * i;
        if (at + 50 > size)
            fail(messages.incompleteBinary);
        Vec3 v[3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                v[k][j] = double(std::bit_cast<float>(readLe32(bytes + at + 12 + 12 * k + 4 * j)));
        sink.add(v[0], v[1], v[2]);
    }
}

void readAscii(std::string_view text, TriangleSink& sink, const StlReadMessages& messages,
               bool& anyTriangle)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    auto skipSpace = [&] {
        while (p < end && isSpace(*p))
            ++p;
    };
    auto skipToken = [&] {
        while (p < end && !isSpace(*p))
            ++p;
    };
    // A number is a whole token: from_chars must stop at white space or at the end.
    auto number = [&](double& value) {
        // White space includes line feeds, so coordinates may continue on the next line.
        // from_chars takes no leading plus, hence the skip. "1.5x" and out-of-range values fail
        // here, while "nan" and "inf" parse and are refused by the sink.
        skipSpace();
        const char* first = p;
        if (first < end && *first == '+' && first + 1 < end && first[1] != '+')
            ++first;
        const auto result = std::from_chars(first, end, value);
        if (result.ec != std::errc() || result.ptr == first ||
            (result.ptr < end && !isSpace(*result.ptr)))
            fail(messages.invalidVertex);
        p = result.ptr;
    };
    auto startsToken = [&](std::string_view word) {
        return std::size_t(end - p) >= word.size() && std::string_view(p, word.size()) == word &&
               (p + word.size() == end || isSpace(p[word.size()]));
    };
    Vec3 corners[3];
    int pending = 0;
    for (;;) {
        skipSpace();
        if (p >= end)
            break;
        const char first = *p;
        if (first == 'v' && startsToken("vertex")) {
            p += 6;
            Vec3& v = corners[pending];
            for (int j = 0; j < 3; ++j)
                number(v[j]);
            // Corners are grouped by three in reading order; the facet and loop words play no
            // part.
            if (++pending == 3) {
                sink.add(corners[0], corners[1], corners[2]);
                anyTriangle = true;
                pending = 0;
            }
            continue;
        }
        if ((first == 's' && startsToken("solid")) || (first == 'e' && startsToken("endsolid"))) {
            // The rest of the line is a free name, which may itself hold the word "vertex".
            const void* newline = std::memchr(p, '\n', std::size_t(end - p));
            p = newline ? static_cast<const char*>(newline) : end;
            continue;
        }
        // Any other token: only a "vertex", "solid" or "endsolid" later on the same line could
        // matter, and each holds a 'v' or an 's'. Without either, the line is done.
        const void* newline = std::memchr(p, '\n', std::size_t(end - p));
        const char* lineEnd = newline ? static_cast<const char*>(newline) : end;
        const std::size_t rest = std::size_t(lineEnd - p);
        if (!std::memchr(p, 'v', rest) && !std::memchr(p, 's', rest))
            p = lineEnd;
        else
            skipToken();
    }
    if (pending != 0)
        fail(messages.incompleteAscii);
}

}  // namespace

PointWelder::PointWelder(std::vector<Vec3>& points) : points_(points)
{
    // Sized for the points the list has room for, so that filling it rarely rehashes.
    std::size_t capacity = std::size_t(1) << 16;
    // The capacity must stay a power of two for the mask to work. Room for 100000 points gives
    // 262144 slots, the first doubling that reaches 200000.
    while (capacity < 2 * points.capacity())
        capacity *= 2;
    grow(capacity);
}

std::size_t PointWelder::slotOf(const Vec3& p) const
{
    return hashPoint(p) & mask_;
}

// Slots hold the point number plus one, so 0 can mean empty. Collisions move on to the next slot,
// and the probe ends because at least half of the slots are empty.
std::uint64_t PointWelder::index(const Vec3& p)
{
    std::size_t slot = slotOf(p);
    for (;;) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0)
            break;
        const Vec3& q = points_[entry - 1];
        if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2])
            return entry - 1;
        slot = (slot + 1) & mask_;
    }
    points_.push_back(p);
    slots_[slot] = points_.size();
    // With 65536 slots the table doubles at point 32769.
    if (points_.size() * 2 > slots_.size())
        grow(slots_.size() * 2);
    return points_.size() - 1;
}

void PointWelder::grow(std::size_t capacity)
{
    slots_ = vrix::geometry::filledList<std::uint64_t>(capacity, 0);
    mask_ = capacity - 1;
    // Slots depend on the mask, so every point is placed anew; its number does not change.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        std::size_t slot = slotOf(points_[i]);
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask_;
        slots_[slot] = i + 1;
    }
}

// Each point is formatted on first use and copied from text_ afterwards. The surface is borrowed,
// and its points must not change or grow in number while the writer is in use.
FacetWriter::FacetWriter(const WeldedStl& surface)
    : surface_(surface)
    , offset_(vrix::geometry::filledList<std::uint64_t>(surface.points.size(), 0))
    , length_(vrix::geometry::filledList<std::uint8_t>(surface.points.size(), 0))
{
    // Room for the longest text of every point, filled only as points are used.
    vrix::geometry::reserveUpTo(text_, surface.points.size() * 76);
}

void FacetWriter::append(std::string& out, std::uint64_t triangle)
{
    // With at most 76 bytes for three numbers, a facet takes 12 + 76 + 12 + 3 x 83 + 17 = 366
    // bytes. The sizes given to put are the lengths of the literals and must change with them.
    char record[400];
    char* p = record;
    auto put = [&p](const char* text, std::size_t size) {
        std::memcpy(p, text, size);
        p += size;
    };
    put("facet normal", 12);
    for (double value : surface_.triangleNormals[triangle]) {
        *p++ = ' ';
        p = formatG17(p, value);
    }
    put("\nouter loop\n", 12);
    for (std::uint64_t v : surface_.triangles[triangle]) {
        if (offset_[v] == 0) {
            char text[100];
            char* end = text;
            for (double value : surface_.points[v]) {
                *end++ = ' ';
                end = formatG17(end, value);
            }
            // Stored as position plus one, with 0 for not yet formatted, and taken before the text
            // is added. A position stays valid when text_ moves in memory, where a pointer would
            // not.
            offset_[v] = text_.size() + 1;
            length_[v] = std::uint8_t(end - text);
            text_.insert(text_.end(), text, end);
        }
        put("vertex", 6);
        put(text_.data() + offset_[v] - 1, length_[v]);
        *p++ = '\n';
    }
    put("endloop\nendfacet\n", 17);
    out.append(record, p);
}

WeldedStl readWeldedStl(const QString& path, const StlReadMessages& messages,
                        const CancelTest& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(messages.cannotRead);
    const std::uint64_t size = std::uint64_t(file.size());
    // The mapping belongs to the file object, which must outlive the parsing. If mapping fails,
    // the content is read into `copy` instead.
    const unsigned char* bytes = size > 0 ? file.map(0, qint64(size)) : nullptr;
#ifdef MADV_POPULATE_READ
    // One call maps the whole file in instead of a page fault for every 4 KiB read.
    if (bytes && size >= (std::uint64_t(1) << 20))
        madvise(const_cast<unsigned char*>(bytes), size, MADV_POPULATE_READ);
#endif
    QByteArray copy;
    if (size > 0 && !bytes) {
        copy = file.readAll();
        if (std::uint64_t(copy.size()) != size)
            fail(messages.cannotRead);
        bytes = reinterpret_cast<const unsigned char*>(copy.constData());
    }

    WeldedStl surface;
    const std::uint64_t count = size >= 84 ? readLe32(bytes + 80) : 0;
    // The exact size decides, not the first word, since a binary header may also begin with
    // "solid". A count of 12 needs 84 + 600 = 684 bytes; one byte more or less and the file is
    // read as text.
    if (size >= 84 && size == 84 + 50 * count) {
        surface.binaryStl = true;
        vrix::geometry::reserveUpTo(surface.triangles, count);
        vrix::geometry::reserveUpTo(surface.triangleNormals, count);
        // A closed surface without holes through it has half as many points as triangles, plus
        // two: a cube's 12 triangles share 8 points, and 9 are reserved.
        vrix::geometry::reserveUpTo(surface.points, count / 2 + 3);
        TriangleSink sink(surface, messages, cancel);
        readBinary(bytes, count, size, sink, messages);
        if (surface.triangles.empty())
            fail(messages.noTriangleBinary);
        return surface;
    }
    // Growing the lists of a large file would copy them over and over into fresh pages; an
    // exported facet takes well over 200 bytes, so this rarely grows at all.
    vrix::geometry::reserveUpTo(surface.triangles, size / 200);
    vrix::geometry::reserveUpTo(surface.triangleNormals, size / 200);
    vrix::geometry::reserveUpTo(surface.points, size / 400);
    TriangleSink sink(surface, messages, cancel);
    bool anyTriangle = false;
    readAscii(std::string_view(reinterpret_cast<const char*>(bytes), size), sink, messages,
              anyTriangle);
    // An empty file also ends here.
    if (!anyTriangle)
        fail(messages.noTriangleAscii);
    return surface;
}

// QSaveFile writes to a temporary file and replaces the target only on commit. If the writer
// throws or a write fails, commit is not reached and the old file stays as it was.
void writeTextFileAtomically(
    const QString& path,
    const std::function<void(std::string& buffer, const std::function<void()>& flush)>& writer,
    const char* openError, const char* commitError)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(openError);
    std::string buffer;
    buffer.reserve(1 << 20);
    bool writeFailed = false;
    // The writer may call this after every small piece, as nothing is written below 1 MiB. A
    // failed write is only noted here and reported at the end.
    const std::function<void()> flush = [&] {
        if (buffer.size() < (1 << 20))
            return;
        if (file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            writeFailed = true;
        buffer.clear();
    };
    writer(buffer, flush);
    if (!buffer.empty() &&
        file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
        writeFailed = true;
    if (writeFailed || !file.commit())
        fail(commitError);
}

void appendVec3(std::string& out, const Vec3& v)
{
    char buffer[100];
    char* p = buffer;
    for (double value : v) {
        *p++ = ' ';
        p = formatG17(p, value);
    }
    out.append(buffer, p);
}

}  // namespace vrix::mesh
