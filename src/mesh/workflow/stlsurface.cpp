#include "mesh/workflow/stlsurface.h"

#include "mesh/workflow/numbertext.h"

#include <QFile>
#include <QSaveFile>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace vrix::mesh {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Exact-coordinate welding: an open-addressing table from the bit patterns of (x, y, z) to the
// point index. -0 and +0 are one coordinate, as they compare equal.
class PointWelder {
public:
    explicit PointWelder(std::vector<Vec3>& points) : points_(points) { grow(1 << 16); }

    std::uint64_t index(const Vec3& p)
    {
        const std::uint64_t x = std::bit_cast<std::uint64_t>(p[0] + 0.0);
        const std::uint64_t y = std::bit_cast<std::uint64_t>(p[1] + 0.0);
        const std::uint64_t z = std::bit_cast<std::uint64_t>(p[2] + 0.0);
        std::uint64_t h = x * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ y) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 32) ^ z) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        std::size_t slot = h & mask_;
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
        if (points_.size() * 2 > slots_.size())
            grow(slots_.size() * 2);
        return points_.size() - 1;
    }

private:
    void grow(std::size_t capacity)
    {
        slots_.assign(capacity, 0);
        mask_ = capacity - 1;
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const Vec3& p = points_[i];
            const std::uint64_t x = std::bit_cast<std::uint64_t>(p[0] + 0.0);
            const std::uint64_t y = std::bit_cast<std::uint64_t>(p[1] + 0.0);
            const std::uint64_t z = std::bit_cast<std::uint64_t>(p[2] + 0.0);
            std::uint64_t h = x * 0x9E3779B97F4A7C15ull;
            h = (h ^ (h >> 29) ^ y) * 0xBF58476D1CE4E5B9ull;
            h = (h ^ (h >> 32) ^ z) * 0x94D049BB133111EBull;
            h ^= h >> 31;
            std::size_t slot = h & mask_;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask_;
            slots_[slot] = i + 1;
        }
    }

    std::vector<Vec3>& points_;
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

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
        for (const Vec3* p : {&a, &b, &c})
            if (!std::isfinite((*p)[0]) || !std::isfinite((*p)[1]) || !std::isfinite((*p)[2]))
                fail(messages_.nonFinite);
        const TriangleIndices t{welder_.index(a), welder_.index(b), welder_.index(c)};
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

bool parseNumber(std::string_view token, double& value)
{
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    if (token.empty() || token.front() == '+')
        return false;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

void readBinary(const unsigned char* bytes, std::uint64_t count, std::uint64_t size,
                TriangleSink& sink, const StlReadMessages& messages)
{
    for (std::uint64_t i = 0; i < count; ++i) {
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
    std::size_t pos = 0;
    const std::size_t end = text.size();
    auto nextToken = [&](std::string_view& token) {
        while (pos < end && isSpace(text[pos]))
            ++pos;
        if (pos >= end)
            return false;
        const std::size_t start = pos;
        while (pos < end && !isSpace(text[pos]))
            ++pos;
        token = text.substr(start, pos - start);
        return true;
    };
    Vec3 corners[3];
    int pending = 0;
    std::string_view token;
    while (nextToken(token)) {
        if (token == "solid" || token == "endsolid") {
            while (pos < end && text[pos] != '\n')
                ++pos;
            continue;
        }
        if (token != "vertex")
            continue;
        Vec3& v = corners[pending];
        for (int j = 0; j < 3; ++j) {
            std::string_view number;
            if (!nextToken(number) || !parseNumber(number, v[j]))
                fail(messages.invalidVertex);
        }
        if (++pending == 3) {
            sink.add(corners[0], corners[1], corners[2]);
            anyTriangle = true;
            pending = 0;
        }
    }
    if (pending != 0)
        fail(messages.incompleteAscii);
}

}  // namespace

WeldedStl readWeldedStl(const QString& path, const StlReadMessages& messages,
                        const CancelTest& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(messages.cannotRead);
    const std::uint64_t size = std::uint64_t(file.size());
    const unsigned char* bytes = size > 0 ? file.map(0, qint64(size)) : nullptr;
    QByteArray copy;
    if (size > 0 && !bytes) {
        copy = file.readAll();
        if (std::uint64_t(copy.size()) != size)
            fail(messages.cannotRead);
        bytes = reinterpret_cast<const unsigned char*>(copy.constData());
    }

    WeldedStl surface;
    TriangleSink sink(surface, messages, cancel);
    const std::uint64_t count = size >= 84 ? readLe32(bytes + 80) : 0;
    if (size >= 84 && size == 84 + 50 * count) {
        surface.binaryStl = true;
        surface.triangles.reserve(count);
        surface.triangleNormals.reserve(count);
        readBinary(bytes, count, size, sink, messages);
        if (surface.triangles.empty())
            fail(messages.noTriangleBinary);
        return surface;
    }
    bool anyTriangle = false;
    readAscii(std::string_view(reinterpret_cast<const char*>(bytes), size), sink, messages,
              anyTriangle);
    if (!anyTriangle)
        fail(messages.noTriangleAscii);
    return surface;
}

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
