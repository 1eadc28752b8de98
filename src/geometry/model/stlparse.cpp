// Reading the bytes of an STL file into triangles: binary when the length matches the
// triangle count in the header, ASCII otherwise.
#include "geometry/model/stlimport.h"

#include "geometry/kernel/largepages.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <istream>
#include <memory>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

namespace vrix::geometry {

namespace {

// The length is compared with this before any buffer is mapped, and a file of exactly this size
// still passes.
constexpr std::uint64_t maxStlBytes = 536870912;  // 512 MiB

const char* const notStlMessage =
    "The STL is not valid ASCII STL, or its binary triangle count does not match the file "
    "length.";
const char* const incompleteMessage = "The ASCII STL is incomplete (missing endsolid).";
const char* const facetMessage = "The ASCII STL facet structure is invalid or incomplete.";
const char* const coordinateMessage = "The STL contains an invalid or non-finite coordinate.";
const char* const limitMessage = "The STL exceeds the supported triangle limit.";
const char* const tooFewMessage =
    "The STL does not contain a closed volume (at least four triangles are required).";

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// bytes 01 02 00 00 give 513. Each byte is widened before its shift, because shifting a promoted
// int by 24 could reach the sign bit. The caller must have four readable bytes at p.
std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Reinterprets the four bytes as an IEEE single; widening it to double is exact, so no coordinate
// is rounded here.
double readLeFloat(const unsigned char* p)
{
    return double(std::bit_cast<float>(readLe32(p)));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whitespace-separated tokens of the text, read in place.
class StlTokens {
public:
    explicit StlTokens(std::string_view text) : text_(text) {}

    // On success the token is a view into the text, so it must not outlive the buffer behind it.
    // At the end of the text it returns false and leaves the token as it was.
    bool next(std::string_view& token)
    {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !isSpace(text_[pos_]))
            ++pos_;
        token = text_.substr(start, pos_ - start);
        return true;
    }

    // Stops on the newline itself rather than after it; the following next() skips it as white
    // space.
    void skipLine()
    {
        while (pos_ < text_.size() && text_[pos_] != '\n')
            ++pos_;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Keywords compare after their ASCII letters are lower-cased.
bool isKeyword(std::string_view token, std::string_view keyword)
{
    // Equal lengths are needed before the loop indexes both views with one counter. Only the token
    // is folded, so the keyword must be passed in lower case.
    if (token.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        char c = token[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != keyword[i])
            return false;
    }
    return true;
}

void expectStlKeyword(StlTokens& tokens, std::string_view keyword)
{
    std::string_view token;
    if (!tokens.next(token) || !isKeyword(token, keyword))
        raiseStlError(facetMessage);
}

// A whole token read as a number in the C locale; anything else, or a value that is not
// finite, refuses the file.
double expectStlNumber(StlTokens& tokens)
{
    std::string_view token;
    if (!tokens.next(token))
        raiseStlError(coordinateMessage);
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars accepts a leading minus but not a plus, so "+1.5" is moved past its sign first.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Each test catches a different case: 1e999 sets the error, "1.5mm" stops before the end, a
    // lone "+" leaves nothing to read, and "inf" or "nan" parse well but are not finite.
    if (error != std::errc() || end != last || first == last || !std::isfinite(value))
        raiseStlError(coordinateMessage);
    return value;
}

// Does no bounds checks of its own: the caller must already have matched count with the length, as
// parseStl does.
std::vector<StlTriangle> parseBinary(std::string_view bytes, std::uint64_t count)
{
    std::vector<StlTriangle> triangles;
    reserveToFill(triangles, count);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::uint64_t k = 0; k < count; ++k) {
        // Skips the 80-byte header and 4-byte count, then k records of 50 bytes, then the 12-byte
        // normal. For k = 1 the corners start at 84 + 50 + 12 = 146. They take 36 bytes, and the
        // last two bytes of the record are ignored.
        const unsigned char* p = data + 84 + 50 * k + 12;
        StlTriangle t;
        for (int v = 0; v < 3; ++v)
            t[v] = Point3{readLeFloat(p + 12 * v), readLeFloat(p + 12 * v + 4),
                          readLeFloat(p + 12 * v + 8)};
        triangles.push_back(t);
    }
    return triangles;
}

std::vector<StlTriangle> parseAscii(std::string_view text, std::uint64_t limit)
{
    // A UTF-8 byte order mark would otherwise stick to the first token and hide "solid". The casts
    // matter because plain char may be signed and would then not compare equal to 0xEF.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    StlTokens tokens(text);
    std::string_view token;
    // A binary file whose length does not fit its count also ends up here, which is why the
    // message names both formats.
    if (!tokens.next(token) || !isKeyword(token, "solid"))
        raiseStlError(notStlMessage);
    // The rest of the line is a free-form name that may itself contain words such as "facet", so
    // it must not be read as tokens.
    tokens.skipLine();

    // The shortest facet takes 85 characters, which bounds the count: reserving that much keeps
    // the list from being copied as it grows, and the pages never written are never touched (in
    // small pages, so that no large one reaches past the list while the text is still held).
    std::vector<StlTriangle> triangles;
    // For 8500 characters the bound is 101 facets. The limit caps it, since a longer list would be
    // refused anyway.
    triangles.reserve(std::min<std::uint64_t>(limit, text.size() / 85 + 1));
    // The first "solid" is already consumed. From here the flag decides which words are legal:
    // facets or "endsolid" inside, another "solid" or the end of the text outside. The triangles
    // of several solids go into one list.
    bool insideSolid = true;
    for (;;) {
        if (!tokens.next(token)) {
            if (insideSolid)
                raiseStlError(incompleteMessage);
            break;
        }
        if (!insideSolid) {
            if (!isKeyword(token, "solid"))
                raiseStlError("Unexpected data after the ASCII STL solid.");
            tokens.skipLine();
            insideSolid = true;
            continue;
        }
        if (isKeyword(token, "endsolid")) {
            tokens.skipLine();
            insideSolid = false;
            continue;
        }
        if (!isKeyword(token, "facet"))
            raiseStlError("Expected a facet or endsolid in the ASCII STL.");
        // The three normal components must be valid numbers, but their values are dropped;
        // orientation is carried by the order of the corners alone.
        expectStlKeyword(tokens, "normal");
        for (int i = 0; i < 3; ++i)
            expectStlNumber(tokens);
        expectStlKeyword(tokens, "outer");
        expectStlKeyword(tokens, "loop");
        StlTriangle t;
        for (int v = 0; v < 3; ++v) {
            expectStlKeyword(tokens, "vertex");
            const double x = expectStlNumber(tokens);
            const double y = expectStlNumber(tokens);
            const double z = expectStlNumber(tokens);
            t[v] = Point3{x, y, z};
        }
        expectStlKeyword(tokens, "endloop");
        expectStlKeyword(tokens, "endfacet");
        // Tested before adding, so a file with exactly the limit passes and the next facet is
        // refused.
        if (triangles.size() >= limit)
            raiseStlError(limitMessage);
        triangles.push_back(t);
    }
    return triangles;
}

// The bytes of a file in pages of their own: releasing them gives the memory back to the system
// at once, instead of leaving it in the heap while the geometry work grows beside it.
class FileBytes {
public:
    // The size must not be zero, because mmap refuses an empty mapping; readStl turns away empty
    // files first.
    explicit FileBytes(std::size_t size) : size_(size)
    {
        void* pages =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, not null. Throwing bad_alloc leads to the
        // out-of-memory message in readStl.
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(pages);
        // Read in with a few page faults instead of one per page.
        adviseLargePages(pages, size);
        mapInAtOnce(pages, size);
    }
    // A copy would unmap the same pages a second time.
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { release(); }

    char* data() const { return data_; }
    // May be called more than once: clearing the pointer makes the destructor's call do nothing
    // after an early release. Views into the pages are invalid from then on.
    void release()
    {
        if (data_)
            munmap(data_, size_);
        data_ = nullptr;
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

// Does not return, and the parsing code relies on that: it carries on after a failed check without
// an else. readStl turns the exception into the result's message.
void raiseStlError(const std::string& message)
{
    throw std::runtime_error(message);
}

std::string lowerAscii(std::string text)
{
    // Bytes outside A to Z stay as they are, so UTF-8 sequences survive.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::vector<StlTriangle> parseStl(std::string_view bytes, std::uint64_t triangleLimit)
{
    std::vector<StlTriangle> triangles;
    const std::uint64_t size = bytes.size();
    // The count sits at offset 80 and is held in 64 bits, so 50 * count cannot overflow even for
    // the largest 32-bit value.
    const std::uint64_t count =
        size >= 84 ? readLe32(reinterpret_cast<const unsigned char*>(bytes.data()) + 80) : 0;
    // Only an exact length means binary: 12 triangles need 84 + 600 = 684 bytes. The first word is
    // not consulted, because a binary header may also begin with "solid".
    if (size >= 84 && size == 84 + 50 * count) {
        // Both count checks come before parseBinary, so a refused file costs no triangle list.
        if (count > triangleLimit)
            raiseStlError(limitMessage);
        if (count < 4)
            raiseStlError(tooFewMessage);
        triangles = parseBinary(bytes, count);
    } else {
        triangles = parseAscii(bytes, triangleLimit);
    }
    // Needed for the ASCII route, whose count is known only after parsing. Four is the fewest
    // triangles that can enclose a volume, a tetrahedron.
    if (triangles.size() < 4)
        raiseStlError(tooFewMessage);
    return triangles;
}

StlImportResult readStl(std::istream& in, const StlImportOptions& options)
{
    StlImportResult result;
    try {
        const double s = options.metresPerUnit;
        const double angle = options.featureAngle;
        // The angle may be 0 but not 90, and the triangle limit must lie between 1 and 2000000.
        if (!(std::isfinite(s) && s > 0.0) ||
            !(std::isfinite(angle) && angle >= 0.0 && angle < 90.0) || options.triangleLimit < 1 ||
            options.triangleLimit > 2000000)
            raiseStlError("Invalid STL import units, feature angle or triangle limit.");

        // Clears flags left by earlier reads; with the fail bit set, the seeks would do nothing.
        in.clear();
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.fail() ? -1 : std::streamoff(in.tellg());
        // Covers a failed seek, a failed tellg (-1) and an empty file, and keeps a zero size away
        // from FileBytes.
        if (length <= 0)
            raiseStlError("The STL file is empty or could not be read.");
        if (std::uint64_t(length) > maxStlBytes)
            raiseStlError("The STL exceeds the supported file size (512 MiB).");
        in.seekg(0, std::ios::beg);
        // Read once into a buffer that is not cleared first and released before the geometry
        // work.
        FileBytes bytes{std::size_t(length)};
        in.read(bytes.data(), length);
        // A short read would leave the tail of the buffer as zero bytes, which must not be parsed
        // as data.
        if (in.gcount() != length)
            raiseStlError("The STL file could not be read completely.");

        std::vector<StlTriangle> triangles =
            parseStl(std::string_view(bytes.data(), std::size_t(length)), options.triangleLimit);
        // Possible here because the triangles hold their own numbers and no views into the text.
        bytes.release();
        result.triangleCount = triangles.size();
        result.bodies = meshBodiesFromStl(std::move(triangles), options);
    } catch (const std::bad_alloc&) {
        // This handler must stay ahead of the general one, since bad_alloc derives from
        // std::exception and would be caught there.
        result.bodies.clear();
        result.message = "Not enough memory to import this STL file.";
    } catch (const std::exception& e) {
        result.bodies.clear();
        result.message = e.what();
    }
    return result;
}

}  // namespace vrix::geometry
