#include "meshing/native/writers.h"

#include "geometry/kernel/g17text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace vrix::meshing {

namespace {

constexpr std::size_t kNumber = 40;  // the longest integer or 17-digit double

// The decimal digits of 0 to 9999, four characters each.
constexpr auto kQuads = [] {
    std::array<char, 40000> digits{};
    for (int n = 0; n < 10000; ++n) {
        digits[std::size_t(4 * n)] = char('0' + n / 1000);
        digits[std::size_t(4 * n + 1)] = char('0' + n / 100 % 10);
        digits[std::size_t(4 * n + 2)] = char('0' + n / 10 % 10);
        digits[std::size_t(4 * n + 3)] = char('0' + n % 10);
    }
    return digits;
}();

// The decimal digits of 0 to 99, two characters each.
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                          "34353637383940414243444546474849505152535455565758596061626364656667"
                          "6869707172737475767778798081828384858687888990919293949596979899";

// v at p in the stream's own 17-digit general format; returns the end.
char* writeNumber(char* p, double v)
{
    return geometry::formatG17(p, v);
}

// Text is gathered in a block and handed to the stream when it grows large; the numbers are
// formatted with to_chars, which gives the stream's own 17-digit general format.
class BlockWriter {
public:
    explicit BlockWriter(std::ostream& out) : stream(out), text(new char[kCapacity]) {}

    BlockWriter& operator<<(const char* s) { return put(s, std::strlen(s)); }
    BlockWriter& operator<<(const std::string& s) { return put(s.data(), s.size()); }
    BlockWriter& operator<<(char c)
    {
        room(1);
        text[used++] = c;
        return *this;
    }
    // Numbers go straight into the block: a mesh file is mostly numbers.
    BlockWriter& integer(long long v)
    {
        room(kNumber);
        used = std::size_t(std::to_chars(at(), at() + kNumber, v).ptr - text.get());
        return *this;
    }
    BlockWriter& number(double v)
    {
        room(kNumber);
        used = std::size_t(writeNumber(at(), v) - text.get());
        return *this;
    }
    void line()
    {
        *this << '\n';
        if (used >= kBlock)
            drain();
    }
    // `count` lines of up to 255 characters each written straight into the block: line(at, i)
    // writes line i at `at` and returns its end, and the block is handed on as line() would.
    // The cursor is a local the compiler keeps in a register; the block's own members would be
    // reloaded after every character stored.
    template <class Line> void lines(std::size_t count, Line&& line)
    {
        char* const block = text.get();
        char* at = block + used;
        for (std::size_t i = 0; i < count; ++i) {
            at = line(at, i);
            *at++ = '\n';
            if (at >= block + kBlock) {
                used = std::size_t(at - block);
                drain();
                at = block;
            }
        }
        used = std::size_t(at - block);
    }
    void drain()
    {
        stream.write(text.get(), std::streamsize(used));
        used = 0;
    }
    bool finish()
    {
        drain();
        stream.flush();
        return bool(stream);
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    static constexpr std::size_t kCapacity = kBlock + 256;

    char* at() { return text.get() + used; }
    void room(std::size_t n)
    {
        if (used + n > kCapacity)
            drain();
    }
    BlockWriter& put(const char* s, std::size_t n)
    {
        room(n);
        if (n > kCapacity) {
            stream.write(s, std::streamsize(n));
            return *this;
        }
        std::memcpy(at(), s, n);
        used += n;
        return *this;
    }

    std::ostream& stream;
    std::unique_ptr<char[]> text;
    std::size_t used = 0;
};

// v in decimal at p (as to_chars writes it); returns the end. The mesh files are mostly such
// numbers, and the library's to_chars is a call with a length search of its own for each; the
// length here comes from the bit width, the digits two at a time.
[[gnu::always_inline]] inline char* writeInteger(char* p, std::int32_t v)
{
    static constexpr std::uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};
    std::uint32_t u = std::uint32_t(v);
    if (v < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    // floor(log10(w)) is t or t - 1 for t = floor(bit width x log10(2)); 0 takes one digit as 1.
    const std::uint32_t w = u | 1;
    const int t = (std::bit_width(w) * 1233) >> 12;
    const int digits = t + 1 - int(w < kPowers[t]);
    char* const end = p + digits;
    char* at = end;
    while (u >= 10000) {
        const std::uint32_t rest = u / 10000;
        const std::uint32_t quad = u - rest * 10000;
        u = rest;
        at -= 4;
        std::memcpy(at, kQuads.data() + 4 * quad, 4);
    }
    if (u >= 100) {
        const std::uint32_t rest = u / 100;
        at -= 2;
        std::memcpy(at, kPairs + 2 * (u - rest * 100), 2);
        u = rest;
    }
    if (u >= 10) {
        std::memcpy(at - 2, kPairs + 2 * u, 2);
    } else {
        at[-1] = char('0' + u);
    }
    return end;
}

void prepare(std::ostream& out)
{
    out.imbue(std::locale::classic());
    out.precision(17);
}

}  // namespace

std::string formatNumber(double value)
{
    char buffer[kNumber];
    return std::string(buffer, writeNumber(buffer, value));
}

bool writePolyMeshFile(std::ostream& out, const Result& result, const std::string& object)
{
    const char* className = nullptr;
    if (object == "points")
        className = "vectorField";
    else if (object == "faces")
        className = "faceList";
    else if (object == "owner" || object == "neighbour")
        className = "labelList";
    else if (object == "boundary")
        className = "polyBoundaryMesh";
    else
        return false;

    prepare(out);
    BlockWriter w(out);
    w << "FoamFile";
    w.line();
    w << "{";
    w.line();
    w << "    version 2.0;";
    w.line();
    w << "    format ascii;";
    w.line();
    w << "    class " << className << ";";
    w.line();
    w << "    location \"constant/polyMesh\";";
    w.line();
    w << "    object " << object << ";";
    w.line();
    w << "}";
    w.line();
    w.line();

    auto open = [&w](std::size_t count) {
        w.integer((long long)count);
        w.line();
        w << "(";
        w.line();
    };
    // The lines of the long lists are written straight into the block.
    if (object == "points") {
        open(result.points.size());
        const Point* const points = result.points.data();
        w.lines(result.points.size(), [points](char* at, std::size_t i) {
            const Point& p = points[i];
            *at++ = '(';
            at = writeNumber(at, p.x);
            *at++ = ' ';
            at = writeNumber(at, p.y);
            *at++ = ' ';
            at = writeNumber(at, p.z);
            *at++ = ')';
            return at;
        });
    } else if (object == "faces") {
        open(result.faces.size());
        // A mesh has many more faces than points, and each point number comes back in about a
        // dozen of them: the point numbers are formatted once, each in a slot of 16 bytes with
        // its length last, and a face copies whole slots (the line's room takes the bytes past a
        // number, which what follows overwrites).
        struct Label {
            char text[15];
            std::uint8_t length;
        };
        std::vector<Label> labels(
            result.faces.size() >= result.points.size() ? result.points.size() : 0);
        for (std::size_t v = 0; v < labels.size(); ++v)
            labels[v].length =
                std::uint8_t(writeInteger(labels[v].text, std::int32_t(v)) - labels[v].text);
        const Label* const table = labels.data();
        const std::size_t known = labels.size();
        const auto label = [table, known](char* at, std::int32_t v) __attribute__((always_inline)) {
            if (std::uint32_t(v) >= known)
                return writeInteger(at, v);
            std::memcpy(at, &table[std::size_t(v)], sizeof(Label));
            return at + table[std::size_t(v)].length;
        };
        const OutputFace* const faces = result.faces.data();
        w.lines(result.faces.size(), [faces, &label](char* at, std::size_t i) {
            const OutputFace& f = faces[i];
            *at++ = '3';
            *at++ = '(';
            at = label(at, f.v[0]);
            *at++ = ' ';
            at = label(at, f.v[1]);
            *at++ = ' ';
            at = label(at, f.v[2]);
            *at++ = ')';
            return at;
        });
    } else if (object == "owner") {
        open(result.faces.size());
        // The internal faces come in owner order, so most owners repeat the line before or count
        // one up from it: such a line is copied (a fixed 16 bytes, within the line's room), its
        // last digit raised when that carries nowhere, instead of formatted.
        char last[16] = {};
        std::size_t length = 0;
        std::int32_t previous = 0;
        bool known = false;  // whether `last` holds a line yet
        const OutputFace* const faces = result.faces.data();
        w.lines(result.faces.size(), [&, faces](char* at, std::size_t i) {
            const std::int32_t owner = faces[i].owner;
            if (known && owner == previous) {
                std::memcpy(at, last, sizeof last);
                return at + length;
            }
            if (known && owner > 0 && owner - 1 == previous && last[length - 1] != '9') {
                ++last[length - 1];
                std::memcpy(at, last, sizeof last);
                previous = owner;
                return at + length;
            }
            char* const end = writeInteger(at, owner);
            length = std::size_t(end - at);
            std::memcpy(last, at, sizeof last);
            previous = owner;
            known = true;
            return end;
        });
    } else if (object == "neighbour") {
        const std::size_t internal = std::min(result.internalFaceCount, result.faces.size());
        open(internal);
        const OutputFace* const faces = result.faces.data();
        w.lines(internal, [faces](char* at, std::size_t i) {
            return writeInteger(at, faces[i].neighbour);
        });
    } else {
        open(result.patches.size());
        std::size_t start = result.internalFaceCount;
        for (std::size_t p = 0; p < result.patches.size(); ++p) {
            std::size_t count = 0;
            while (start + count < result.faces.size() &&
                   result.faces[start + count].patch == std::int32_t(p))
                ++count;
            w << result.patches[p].name;
            w.line();
            w << "{";
            w.line();
            w << "    type " << result.patches[p].type << ";";
            w.line();
            w << "    nFaces ";
            w.integer((long long)count) << ";";
            w.line();
            w << "    startFace ";
            w.integer((long long)start) << ";";
            w.line();
            w << "}";
            w.line();
            start += count;
        }
    }
    w << ")";
    w.line();
    return w.finish();
}

bool writeSurfaceStl(std::ostream& out, const Surface& surface)
{
    prepare(out);
    BlockWriter w(out);
    w << "solid native_surface";
    w.line();
    const std::size_t count = surface.points.size();
    for (const Triangle& t : surface.triangles) {
        for (std::int32_t v : t.v) {
            if (v < 0 || std::size_t(v) >= count) {
                w.finish();
                return false;
            }
        }
        const Point& a = surface.points[std::size_t(t.v[0])];
        const Point& b = surface.points[std::size_t(t.v[1])];
        const Point& c = surface.points[std::size_t(t.v[2])];
        const Point n = geometry::cross(geometry::subtract(b, a), geometry::subtract(c, a));
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(length > 0.0)) {
            w.finish();
            return false;
        }
        const double inverse = 1.0 / length;
        w << "facet normal ";
        w.number(n.x * inverse) << ' ';
        w.number(n.y * inverse) << ' ';
        w.number(n.z * inverse);
        w.line();
        w << "outer loop";
        w.line();
        for (const Point* p : {&a, &b, &c}) {
            w << "vertex ";
            w.number(p->x) << ' ';
            w.number(p->y) << ' ';
            w.number(p->z);
            w.line();
        }
        w << "endloop";
        w.line();
        w << "endfacet";
        w.line();
    }
    w << "endsolid native_surface";
    w.line();
    return w.finish();
}

}  // namespace vrix::meshing
