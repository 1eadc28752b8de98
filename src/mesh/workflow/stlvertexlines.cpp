/*
 * Turns the text of an ASCII STL file into a flat list of float corners, and welds such a list
 * into VTK polydata. LineReader walks the text once, collecting vertices while a small state
 * machine decides whether the file is plain; a fast path takes the records it recognises and
 * leaves other lines to a word splitter. A one-entry cache behind a mutex hands the last reading
 * to later callers, and it can also be filled from a mesh without reading the file.
 * FloatPointWelder gives equal corners one id when the surface is built.
 */
#include "mesh/workflow/stlvertexlines.h"

#include "geometry/kernel/largepages.h"
#include "geometry/kernel/mesh.h"
#include "project/fileread.h"

#include <QFile>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace vrix::mesh {

namespace {

// What a byte is to the two readings of a line: the lenient one splits words at any blank;
// a plain file holds printable ASCII words separated by spaces only.
enum ByteKind : unsigned char { printable, space, otherBlank, unprintable };

// Built at compile time, so classifying a byte is one table lookup. Bytes of 0x7f and above and
// the remaining control characters stay unprintable.
struct ByteTable {
    unsigned char kind[256] = {};
    constexpr ByteTable()
    {
        for (int c = 0; c < 256; ++c)
            kind[c] = c > 0x20 && c < 0x7f ? printable : unprintable;
        kind[unsigned(' ')] = space;
        for (unsigned char c : {'\t', '\n', '\r', '\v', '\f'})
            kind[c] = otherBlank;
    }
};
constexpr ByteTable bytes;

inline ByteKind kindOf(char c)
{
    // The cast to unsigned char keeps bytes above 0x7f from becoming negative indices where char
    // is signed.
    return ByteKind(bytes.kind[static_cast<unsigned char>(c)]);
}

inline bool isBlank(char c)
{
    const ByteKind kind = kindOf(c);
    return kind == space || kind == otherBlank;
}

// A coordinate word of the lenient reading; anything that is not a number counts as 0. A
// number beyond double's range still becomes the float it rounds to (infinity or zero).
float lenientCoordinate(std::string_view word)
{
    const char* first = word.data();
    const char* const last = first + word.size();
    // from_chars refuses a leading plus sign, so it is stepped over here; the strict reading
    // leaves it in place and so rejects the word.
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(first, last, value);
    // A number followed by other characters, such as "1.5x", counts as no number at all rather
    // than as 1.5.
    if (ptr != last)
        return 0.0f;
    if (error == std::errc())
        return float(value);
    // Reached when the whole word was consumed but gave no double, as with "1e400". from_chars
    // leaves the value untouched then, so the word is parsed again in a wider type. A lone "+"
    // also gets here and ends as 0.
    long double wide = 0.0L;
    const auto [widePtr, wideError] = std::from_chars(first, last, wide);
    return widePtr == last && wideError == std::errc() ? float(wide) : 0.0f;
}

// A whole word that is a number as a strict reader takes it; `single` its value in single
// precision, which must be finite.
bool strictCoordinate(std::string_view word, float& single)
{
    double value = 0.0;
    const char* const last = word.data() + word.size();
    const auto [ptr, error] = std::from_chars(word.data(), last, value);
    // The conversion may overflow to infinity, so a word like "1e300", a good double, is still
    // refused by the finite test below.
    single = float(value);
    return ptr == last && error == std::errc() && std::isfinite(single);
}

// Which record of a plain file comes next.
enum class Expect { solid, facetOrEnd, outerLoop, vertex, endLoop, endFacet, nothing };

// One pass over the text: the lenient vertices, and the plain-file check beside them.
class LineReader {
public:
    explicit LineReader(StlVertexLines& out) : out_(out) {}

    void read(const char* p, const char* const end)
    {
        while (p < end) {
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!lineEnd)
                lineEnd = end;
            line(p, lineEnd);
            // A newline at the very end of the text leaves p at end, so it does not produce an
            // extra empty line, which would make the file not plain.
            p = lineEnd < end ? lineEnd + 1 : end;
        }
        // Stopping in any state but the last means that the "endsolid" line never came, so a
        // truncated file is not plain even if each line was well formed.
        out_.plain = plain_ && expect_ == Expect::nothing;
    }

private:
    void line(const char* p, const char* const end)
    {
        // Once a line has broken the plain form the fast path is no longer tried, since expect_
        // has no meaning from then on; the vertices are still collected.
        if (!plain_ || !plainLine(p, end))
            anyLine(p, end);
    }

    // The records of a plain file as the writer lays them out (spaces only, one record per
    // line), read straight through; false, with nothing read, for any other line, which then
    // takes the general way. Both ways give the same vertex and the same verdict for a line
    // this one takes.
    bool plainLine(const char* p, const char* const end)
    {
        while (p < end && *p == ' ')
            ++p;
        // Matches text at p and steps over it, but only when a space or the line end follows, so
        // "vertexes" does not pass as "vertex". A failed match may leave p advanced, which is
        // harmless because p is this call's own copy.
        const auto word = [&](std::string_view text) {
            if (size_t(end - p) < text.size() || std::memcmp(p, text.data(), text.size()) != 0)
                return false;
            p += text.size();
            return p == end || *p == ' ';
        };
        const auto lineDone = [&] {
            while (p < end && *p == ' ')
                ++p;
            return p == end;
        };
        // Parses three numbers and requires the line to end after them. A tab or carriage return
        // after a number makes it fail, which sends the line to anyLine.
        const auto numbers = [&](float* single) {
            for (int a = 0; a < 3; ++a) {
                while (p < end && *p == ' ')
                    ++p;
                double value = 0.0;
                const auto [ptr, error] = std::from_chars(p, end, value);
                if (error != std::errc() || ptr == p || (ptr < end && *ptr != ' '))
                    return false;
                single[a] = float(value);
                if (!std::isfinite(single[a]))
                    return false;
                p = ptr;
            }
            return lineDone();
        };
        // Members are changed only after the whole line has matched, so a false return leaves the
        // state as it was and anyLine can read the same line from its start without counting a
        // vertex or facet twice.
        switch (expect_) {
        case Expect::vertex: {
            float corner[3];
            if (!word("vertex") || !numbers(corner))
                return false;
            out_.vertices.push_back({corner[0], corner[1], corner[2]});
            if (++corners_ == 3)
                expect_ = Expect::endLoop;
            return true;
        }
        case Expect::facetOrEnd: {
            float normal[3];
            // The leading space in " normal" allows exactly one space between the two words; a
            // line with more of them is still plain but goes through anyLine.
            if (!word("facet") || !word(" normal") || !numbers(normal))
                return false;
            ++facets_;
            expect_ = Expect::outerLoop;
            return true;
        }
        case Expect::outerLoop:
            if (!word("outer loop") || !lineDone())
                return false;
            corners_ = 0;
            expect_ = Expect::vertex;
            return true;
        case Expect::endLoop:
            if (!word("endloop") || !lineDone())
                return false;
            expect_ = Expect::endFacet;
            return true;
        case Expect::endFacet:
            if (!word("endfacet") || !lineDone())
                return false;
            expect_ = Expect::facetOrEnd;
            return true;
        // The "solid" and "endsolid" lines, and whatever follows the latter, are left to
        // plainRecord.
        default: return false;
        }
    }

    // Splits the line at blanks, takes a vertex from it if it has one, and then lets plainRecord
    // judge the words while the file still counts as plain.
    void anyLine(const char* p, const char* const end)
    {
        std::string_view words[6];
        int count = 0;
        bool printableOnly = true;
        while (p < end) {
            const ByteKind kind = kindOf(*p);
            if (kind == space || kind == otherBlank) {
                printableOnly = printableOnly && kind == space;
                ++p;
                continue;
            }
            const char* word = p;
            while (p < end && !isBlank(*p)) {
                printableOnly = printableOnly && kindOf(*p) == printable;
                ++p;
            }
            if (count < 6)
                words[count] = std::string_view(word, size_t(p - word));
            // Words beyond the sixth are counted but not stored, so a longer line cannot be
            // mistaken for a record with fewer words.
            ++count;
        }
        // Looser than the plain check: "vertexes 1 2 3" gives a vertex here, yet plainRecord then
        // refuses the line and the file is no longer plain.
        const bool vertexLine = count == 4 && words[0].starts_with("vertex");
        float corner[3] = {0.0f, 0.0f, 0.0f};
        if (vertexLine) {
            for (int a = 0; a < 3; ++a)
                corner[a] = lenientCoordinate(words[a + 1]);
            out_.vertices.push_back({corner[0], corner[1], corner[2]});
        }
        if (plain_)
            plain_ = printableOnly && plainRecord(words, count);
    }

    // Moves the state on before testing the words. That is harmless on a mismatch, because the
    // false result clears plain_ for good and the state is not consulted again.
    bool plainRecord(const std::string_view* words, int count)
    {
        // An empty line is not a record, so a blank line anywhere makes the file not plain.
        if (count == 0)
            return false;
        const std::string_view first = words[0];
        switch (expect_) {
        case Expect::solid: expect_ = Expect::facetOrEnd; return first == "solid";
        case Expect::facetOrEnd: {
            if (first == "endsolid") {
                expect_ = Expect::nothing;
                // A solid without a single facet is not plain, in line with writtenStlVertexLines
                // giving nothing for an empty mesh. Words after "endsolid", such as a name, are
                // accepted.
                return facets_ > 0;
            }
            expect_ = Expect::outerLoop;
            ++facets_;
            float ignored;
            return count == 5 && first == "facet" && words[1] == "normal" &&
                   numbers(words + 2, ignored);
        }
        case Expect::outerLoop:
            expect_ = Expect::vertex;
            corners_ = 0;
            return count == 2 && first == "outer" && words[1] == "loop";
        case Expect::vertex: {
            if (++corners_ == 3)
                expect_ = Expect::endLoop;
            float single;
            return count == 4 && first == "vertex" && numbers(words + 1, single);
        }
        case Expect::endLoop: expect_ = Expect::endFacet; return count == 1 && first == "endloop";
        case Expect::endFacet:
            expect_ = Expect::facetOrEnd;
            return count == 1 && first == "endfacet";
        case Expect::nothing: return false;
        }
        return false;
    }

    // Three whole finite numbers; a normal's values are checked the same way.
    static bool numbers(const std::string_view* words, float& single)
    {
        for (int a = 0; a < 3; ++a)
            if (!strictCoordinate(words[a], single))
                return false;
        return true;
    }

    StlVertexLines& out_;
    Expect expect_ = Expect::solid;
    bool plain_ = true;
    int corners_ = 0;
    std::uint64_t facets_ = 0;
};

// Index of each distinct point by its coordinates (-0 and +0 are one coordinate, as they
// compare equal), numbered in order of first appearance.
class FloatPointWelder {
public:
    // Takes the expected number of points, which is only a hint as the table grows when needed.
    // The capacity is a power of two so that mask_ can replace a modulo: 1000 expected points give
    // 2048 slots.
    explicit FloatPointWelder(std::size_t expected)
    {
        std::size_t capacity = 1024;
        while (capacity < 2 * expected)
            capacity *= 2;
        slots_ = vrix::geometry::filledList<std::uint32_t>(capacity, 0);
        mask_ = capacity - 1;
        vrix::geometry::reserveUpTo(points_, expected);
    }

    // Open addressing with linear probing: walks from the hashed slot until it meets an equal
    // point or an empty slot. A slot holds the point's index plus one, so 0 can mean empty. NaN
    // equals nothing, so a corner with a NaN coordinate becomes a new point each time.
    vtkIdType index(const std::array<float, 3>& p)
    {
        std::size_t slot = hash(p) & mask_;
        for (;;) {
            const std::uint32_t entry = slots_[slot];
            if (entry == 0)
                break;
            const std::array<float, 3>& q = points_[entry - 1];
            if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2])
                return vtkIdType(entry - 1);
            slot = (slot + 1) & mask_;
        }
        points_.push_back(p);
        slots_[slot] = std::uint32_t(points_.size());
        // Keeping at most half of the slots in use guarantees an empty one, without which the
        // probe loop would not end. With 1024 slots, the 513th point triggers the growth.
        if (points_.size() * 2 > slots_.size())
            grow();
        return vtkIdType(points_.size() - 1);
    }

    const std::vector<std::array<float, 3>>& points() const { return points_; }

private:
    static std::size_t hash(const std::array<float, 3>& p)
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        // Adding 0.0f turns -0 into +0. Without it the two would hash differently although they
        // compare equal, and would mostly end up as separate points.
        for (float value : p)
            h = (h ^ std::bit_cast<std::uint32_t>(value + 0.0f)) * 0xBF58476D1CE4E5B9ull;
        return std::size_t(h ^ (h >> 31));
    }

    void grow()
    {
        slots_ = vrix::geometry::filledList<std::uint32_t>(slots_.size() * 2, 0);
        mask_ = slots_.size() - 1;
        // Slots depend on the mask, so each point is placed anew. The points are known to be
        // distinct, so no comparison is needed, and their indices do not change.
        for (std::size_t i = 0; i < points_.size(); ++i) {
            std::size_t slot = hash(points_[i]) & mask_;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask_;
            slots_[slot] = std::uint32_t(i + 1);
        }
    }

    std::vector<std::array<float, 3>> points_;
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

}  // namespace

StlVertexLines readStlVertexLines(const QString& path)
{
    StlVertexLines out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Read into a kept block of large pages rather than mapped: on virtual machines the first
    // touch of every small page of a mapped file costs a fault of several microseconds, more
    // than reading these tens of megabytes twice over.
    const qint64 size = file.size();
    if (size <= 0) {
        // Nothing to size a block by (an empty or special file): read what there is.
        const QByteArray all = file.readAll();
        LineReader(out).read(all.constData(), all.constData() + all.size());
        return out;
    }
    // Releases the block on each way out of the function, including an exception while the
    // vertices are collected. The vertices are copies, so nothing in the result refers to the
    // block.
    struct Block {
        void* data;
        std::size_t bytes;
        ~Block() { vrix::geometry::unmapLargeBlock(data, bytes); }
    } block{vrix::geometry::mapLargeBlock(std::size_t(size)), std::size_t(size)};
    char* const text = static_cast<char*>(block.data);
    qint64 length = 0;
    while (length < size) {
        const qint64 got = file.read(text + length, size - length);
        // An error or a file that has become shorter ends the reading early; only the length bytes
        // actually received are parsed.
        if (got <= 0)
            break;
        length += got;
    }
    // An exported vertex line takes about 80 bytes, a facet about 400.
    vrix::geometry::reserveUpTo(out.vertices, std::size_t(length / 110));
    LineReader(out).read(text, text + length);
    return out;
}

namespace {

// The reading of one file kept for the next caller, by the file's identity.
struct KeptLines {
    std::mutex lock;
    std::optional<FileIdentity> identity;
    std::shared_ptr<const StlVertexLines> lines;
};

// A function-local static is created on first use, and the language makes that safe when several
// threads arrive together.
KeptLines& keptLines()
{
    static KeptLines kept;
    return kept;
}

}  // namespace

// The lock is not held while the file is read, so two threads may both read the same file and the
// later one's result stays. Callers share ownership, so lines already handed out outlive their
// replacement. Without an identity the file is read on each call and nothing is kept.
std::shared_ptr<const StlVertexLines> sharedStlVertexLines(const QString& path)
{
    KeptLines& kept = keptLines();
    const std::optional<FileIdentity> identity = regularFileIdentity(path);
    if (identity) {
        const std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.lines && kept.identity == identity)
            return kept.lines;
    }
    auto lines = std::make_shared<const StlVertexLines>(readStlVertexLines(path));
    // Kept only when the file did not change while it was read.
    if (identity && regularFileIdentity(path) == identity) {
        const std::lock_guard<std::mutex> guard(kept.lock);
        kept.identity = identity;
        kept.lines = lines;
    }
    return lines;
}

std::optional<StlVertexLines> writtenStlVertexLines(const vrix::geometry::SurfaceMesh& mesh)
{
    StlVertexLines out;
    vrix::geometry::reserveUpTo(out.vertices, 3 * mesh.triangles.size());
    for (const vrix::geometry::Triangle& triangle : mesh.triangles)
        for (const std::uint64_t index : triangle) {
            // A triangle naming a vertex the mesh does not have gives no result, instead of
            // reading past the end of the list.
            if (index >= mesh.vertices.size())
                return std::nullopt;
            const vrix::geometry::Point3& p = mesh.vertices[index];
            const std::array<float, 3> corner{float(p.x), float(p.y), float(p.z)};
            if (!std::isfinite(corner[0]) || !std::isfinite(corner[1]) || !std::isfinite(corner[2]))
                return std::nullopt;
            out.vertices.push_back(corner);
        }
    if (out.vertices.empty())
        return std::nullopt;
    out.plain = true;
    return out;
}

void shareStlVertexLines(const QString& path, std::shared_ptr<const StlVertexLines> lines)
{
    // The identity is taken at the time of the call, so the file must be completely written
    // before; a later write changes the identity and the kept lines are no longer used.
    const std::optional<FileIdentity> identity = regularFileIdentity(path);
    if (!identity || !lines)
        return;
    KeptLines& kept = keptLines();
    const std::lock_guard<std::mutex> guard(kept.lock);
    kept.identity = identity;
    kept.lines = std::move(lines);
}

vtkSmartPointer<vtkPolyData> weldedStlSurface(const StlVertexLines& lines)
{
    const std::size_t triangles = lines.vertices.size() / 3;
    // A closed triangle surface has about half as many points as triangles, a sixth of its
    // corners, so a quarter leaves some room. A cube of 12 triangles has 36 corners and 8 points,
    // and 12 are expected here.
    FloatPointWelder welder(lines.vertices.size() / 4 + 3);
    vtkNew<vtkIdTypeArray> connectivity;
    connectivity->SetNumberOfValues(vtkIdType(3 * triangles));
    vtkIdType* ids = connectivity->GetPointer(0);
    vtkIdType kept = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        vtkIdType corner[3];
        for (int k = 0; k < 3; ++k)
            corner[k] = welder.index(lines.vertices[3 * t + size_t(k)]);
        if (corner[0] == corner[1] || corner[0] == corner[2] || corner[1] == corner[2])
            continue;
        // Kept triangles are packed to the front. kept never exceeds t, so the write stays inside
        // the array sized for all triangles.
        std::memcpy(ids + 3 * kept, corner, sizeof corner);
        ++kept;
    }
    // Drops the room of the triangles left out. The array may move, so ids must not be used after
    // this.
    connectivity->Resize(3 * kept);
    connectivity->SetNumberOfValues(3 * kept);
    vtkNew<vtkIdTypeArray> offsets;
    offsets->SetNumberOfValues(kept + 1);
    // Triangle i covers the ids from offset i up to offset i + 1, hence one entry more than
    // triangles: two triangles give 0, 3, 6.
    for (vtkIdType i = 0; i <= kept; ++i)
        offsets->SetValue(i, 3 * i);
    vtkNew<vtkCellArray> polys;
    polys->SetData(offsets, connectivity);

    const std::vector<std::array<float, 3>>& welded = welder.points();
    vtkNew<vtkFloatArray> coordinates;
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(vtkIdType(welded.size()));
    // The welded points lie in memory as consecutive x, y, z floats, the layout of a
    // three-component array, so one copy is enough. A copy is needed because the welder ends with
    // this function.
    if (!welded.empty())
        std::memcpy(coordinates->GetPointer(0), welded.data(), welded.size() * sizeof welded[0]);
    vtkNew<vtkPoints> points;
    points->SetData(coordinates);

    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

}  // namespace vrix::mesh
