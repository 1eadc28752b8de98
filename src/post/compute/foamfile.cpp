/*
 * Reads OpenFOAM files, ASCII or binary, through a read-only memory map. File::open maps the file,
 * takes the format, class and number widths from the FoamFile header and notes where the body
 * begins; a Cursor walks the bytes from its own position. The small readers for space, single
 * characters and words carry the larger ones for lists, field values and skipped entries. For a
 * list, listStart comes first, and its count goes on to scalars, labels or faceList. Large ASCII
 * lists with one element per line are read on several cores, others in sequence. A false result
 * means the data was not read.
 */
#include "post/compute/foamfile.h"

#include "post/compute/parallelchunks.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <limits>

namespace foamfile {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Marks the characters that end a word, in a table built at compile time so that each test is one
// lookup. '<' and '>' are not among them, so "List<scalar>" is one word, while "5(" ends after the
// 5.
struct WordEnds {
    bool table[256] = {};
    constexpr WordEnds()
    {
        for (unsigned char c : {' ', '\n', '\t', '\r', '\f', '\v', ';', '{', '}', '(', ')', '[', ']', '"'})
            table[c] = true;
    }
};
constexpr WordEnds kWordEnds;

bool endsWord(char c)
{
    // A plain char may be signed; without the cast a byte above 127 could index in front of the
    // table.
    return kWordEnds.table[static_cast<unsigned char>(c)];
}

std::int64_t newlinesIn(const char* c, const char* end)
{
    std::int64_t newlines = 0;
    while ((c = static_cast<const char*>(std::memchr(c, '\n', std::size_t(end - c))))) {
        ++newlines;
        ++c;
    }
    return newlines;
}

// Bytes per part when the lines of a large list are counted on several cores.
constexpr std::size_t kCountBytes = std::size_t(1) << 20;

// Only plain numbers: "nan", "inf" and the like are left to the other reader, whose handling
// of them the rest of the program is built on.
bool plainNumber(std::string_view w)
{
    // An empty word would pass the loop below and count as a number.
    if (w.empty())
        return false;
    for (char c : w)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    return true;
}

// Elements per chunk when a large binary list is converted on several cores.
constexpr std::int64_t kConvertChunk = 1 << 16;

// Lists shorter than this are read on one core.
constexpr std::int64_t kParallelLines = 1 << 14;

}  // namespace

// Finds the list's end by counting lines, cuts the list into runs at line starts and gives each
// run its own Cursor and first element number. pos_ moves only on success, so after false the
// caller can read the same list in sequence. `element` is called for different indices at the same
// time and must write only to the slots of its own index.
template <typename Element>
bool Cursor::linesInParallel(std::int64_t count, const Element& element)
{
    if (count < kParallelLines)
        return false;
    const char* d = file_.data();
    const std::size_t n = file_.size();
    // The first element's line follows the line of the list's '('; the list ends at the first
    // line that starts with ')' (no element of a list of numbers, vectors or faces does).
    const char* newline = static_cast<const char*>(std::memchr(d + pos_, '\n', n - pos_));
    if (!newline)
        return false;
    // Elements on the line of the '(', as in "3(1 2 3)", would put line numbers and element
    // numbers out of step.
    for (const char* c = d + pos_; c < newline; ++c)
        if (!isSpace(*c))
            return false;
    const std::size_t first = std::size_t(newline - d) + 1;
    // The end of the count-th line: the lines of the rest of the file are counted part by part
    // on all cores, and the part holding it searched.
    const std::int64_t parts = std::int64_t((n - first + kCountBytes - 1) / kCountBytes);
    std::vector<std::int64_t> partLines(std::size_t(parts) + 1, 0);
    forEachChunk(parts, [&](std::int64_t p) {
        const std::size_t from = first + std::size_t(p) * kCountBytes;
        partLines[std::size_t(p) + 1] = newlinesIn(d + from, d + std::min(n, from + kCountBytes));
    });
    std::int64_t before = 0;
    std::size_t part = 0;
    // Stops at the part that holds the count-th newline. With 40, 60 and 30 lines in the parts and
    // a count of 70, it stops at part 1 with `before` at 40, and the loop below steps over 30 more
    // newlines there.
    while (part < std::size_t(parts) && before + partLines[part + 1] < count)
        before += partLines[++part];
    if (part >= std::size_t(parts))
        return false;
    const char* end = d + first + part * kCountBytes;
    for (std::int64_t i = before; i < count; ++i)
        end = static_cast<const char*>(std::memchr(end, '\n', std::size_t(d + n - end))) + 1;
    std::size_t last = std::size_t(end - d);
    while (last < n && isSpace(d[last]))
        ++last;
    if (last >= n || d[last] != ')')
        return false;

    const std::int64_t runs = std::max<std::int64_t>(1, count / kParallelLines);
    std::vector<std::size_t> starts(std::size_t(runs) + 1, last);
    starts[0] = first;
    // Each cut moves on to the next line start, so that no line is split between runs. 50000
    // elements give 3 runs. Two cuts can fall on the same line start, which leaves an empty run.
    for (std::int64_t r = 1; r < runs; ++r) {
        const std::size_t at = first + (last - first) * std::size_t(r) / std::size_t(runs);
        const char* next = static_cast<const char*>(std::memchr(d + at, '\n', last - at));
        starts[std::size_t(r)] = next ? std::size_t(next - d) + 1 : last;
    }
    std::vector<std::int64_t> lines(std::size_t(runs) + 1, 0);
    forEachChunk(runs, [&](std::int64_t r) {
        lines[std::size_t(r) + 1] =
            newlinesIn(d + starts[std::size_t(r)], d + starts[std::size_t(r) + 1]);
    });
    // Turns the lines per run into the number of each run's first element: 20, 30 and 10 lines
    // become 0, 20, 50 and 60.
    for (std::size_t r = 1; r < lines.size(); ++r)
        lines[r] += lines[r - 1];
    // Blank lines between the last element and the ')' make this total too high, and the list is
    // then left to the sequential read.
    if (lines.back() != count)
        return false;
    std::atomic<bool> failed{false};
    forEachChunk(runs, [&](std::int64_t r) {
        Cursor cursor(file_, starts[std::size_t(r)]);
        for (std::int64_t i = lines[std::size_t(r)]; i < lines[std::size_t(r) + 1]; ++i)
            if (!element(cursor, i)) {
                failed = true;
                return;
            }
        // Reading as many elements as the run has lines must end exactly where the next run
        // starts. Otherwise the runs' element numbers would be wrong even though the line total
        // fits.
        cursor.skipSpace();
        if (cursor.pos() != starts[std::size_t(r) + 1])
            failed = true;
    });
    if (failed)
        return false;
    pos_ = last + 1;
    return true;
}

// Reads the elements that follow the opening bracket. A uniform list such as "100{0}" holds one
// element, which `element` puts in the first place and `spread` copies to the others. The
// sequential read starts again at element 0 and so overwrites what a failed parallel attempt left
// behind.
template <typename Element, typename Spread>
bool Cursor::asciiList(std::int64_t count, bool uniform, const Element& element,
                       const Spread& spread)
{
    // Success has already moved past the ')', so none is taken here.
    if (!uniform && linesInParallel(count, element))
        return true;
    const std::int64_t elements = uniform ? std::min<std::int64_t>(count, 1) : count;
    for (std::int64_t e = 0; e < elements; ++e)
        if (!element(*this, e))
            return false;
    if (!uniform)
        return take(')');
    if (count > 1)
        spread();
    return take('}');
}

// Words and byte pointers handed out by a Cursor point into this mapping and must not be used
// after the File is gone.
File::~File()
{
    if (map_)
        ::munmap(map_, size_);
}

// A failure after the mapping is made leaves it in map_, where the destructor releases it.
bool File::open(const QString& path)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    size_ = std::size_t(file_.size());
    // mmap refuses a length of 0.
    if (size_ == 0)
        return false;
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file_.handle(), 0);
    if (mapped == MAP_FAILED)
        return false;
    map_ = mapped;
    data_ = static_cast<const char*>(mapped);
    // Compressed files are left to the other reader.
    if (size_ >= 2 && uchar(data_[0]) == 0x1f && uchar(data_[1]) == 0x8b)
        return false;

    Cursor cursor(*this, 0);
    if (cursor.word() != "FoamFile" || !cursor.take('{'))
        return false;
    QByteArray format;
    QByteArray arch;
    while (!cursor.take('}')) {
        // The view points into the mapping, so it stays valid while the cursor moves on to the
        // value.
        const std::string_view key = cursor.word();
        // An empty word means that the data has ended or that a delimiter stands where a key
        // belongs.
        if (key.empty())
            return false;
        QByteArray value;
        if (cursor.peek() == '"') {
            // A quoted value may hold ';' ("LSB;label=32;scalar=64").
            if (!cursor.quoted(&value))
                return false;
        } else {
            const std::string_view w = cursor.word();
            value = QByteArray(w.data(), qsizetype(w.size()));
        }
        if (!cursor.take(';'))
            return false;
        if (key == "format")
            format = value;
        else if (key == "class")
            class_ = value;
        else if (key == "arch")
            arch = value;
    }
    binary_ = format == "binary";
    if (!binary_ && format != "ascii")
        return false;
    if (arch.contains("label=64"))
        labelBytes_ = 8;
    // Scalars are converted from 4 or 8 bytes only, so any other stated width refuses the file. An
    // arch entry without a width leaves the member as it was.
    if (arch.contains("scalar=32"))
        scalarBytes_ = 4;
    else if (arch.contains("scalar=") && !arch.contains("scalar=64"))
        return false;
    body_ = cursor.pos();
    return true;
}

void File::prefault(std::size_t from) const
{
    // Mapping the rest of the file's pages in one call costs far less than a fault on each; a
    // kernel without the call faults them in one by one instead.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // madvise needs a start on a page boundary: with pages of 4096 bytes, 10000 is rounded down to
    // 8192.
    const std::size_t start = from / page * page;
    if (start < size_)
        ::madvise(const_cast<char*>(data_) + start, size_ - start, MADV_POPULATE_READ);
}

// Moves past white space and both kinds of comment and returns whether a byte is left to read. An
// unclosed block comment runs to the end of the data, so the result is then false.
bool Cursor::skipSpace()
{
    const char* d = file_.data();
    const std::size_t n = file_.size();
    while (pos_ < n) {
        const char c = d[pos_];
        if (isSpace(c)) {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < n && d[pos_ + 1] == '/') {
            while (pos_ < n && d[pos_] != '\n')
                ++pos_;
        } else if (c == '/' && pos_ + 1 < n && d[pos_ + 1] == '*') {
            pos_ += 2;
            while (pos_ + 1 < n && !(d[pos_] == '*' && d[pos_ + 1] == '/'))
                ++pos_;
            pos_ = std::min(n, pos_ + 2);
        } else {
            return true;
        }
    }
    return false;
}

// The end of the data reads as '\0', which is how skipValue notices it.
char Cursor::peek()
{
    return skipSpace() ? file_.data()[pos_] : '\0';
}

// On a mismatch only space is skipped and the character stays, so a caller can try something else
// next, as open does with '}' and then a key.
bool Cursor::take(char c)
{
    if (peek() != c)
        return false;
    ++pos_;
    return true;
}

// The result is empty at the end of the data or in front of a delimiter, which stays in place for
// take. In "uniform (1 0 0)" the first call gives "uniform" and a second gives nothing until the
// '(' is taken.
std::string_view Cursor::word()
{
    if (!skipSpace())
        return {};
    const char* d = file_.data();
    const std::size_t start = pos_;
    while (pos_ < file_.size() && !endsWord(d[pos_]))
        ++pos_;
    return std::string_view(d + start, pos_ - start);
}

const char* Cursor::skipBytes(std::size_t bytes)
{
    // Compared with the bytes that are left, because pos_ + bytes could wrap around for a huge
    // length.
    if (bytes > file_.size() - pos_)
        return nullptr;
    const char* at = file_.data() + pos_;
    pos_ += bytes;
    return at;
}

// Backslashes have no meaning here: the next '"' ends the text, and pos_ then stands behind it.
bool Cursor::quoted(QByteArray* text)
{
    if (!take('"'))
        return false;
    const std::size_t start = pos_;
    while (pos_ < file_.size() && file_.data()[pos_] != '"')
        ++pos_;
    if (pos_ >= file_.size())
        return false;
    *text = QByteArray(file_.data() + start, qsizetype(pos_ - start));
    ++pos_;
    return true;
}

// The whole word must convert: "12.5" stops at the '.' and fails, as do a leading '+' and a value
// beyond 64 bits. The word is consumed even then.
bool Cursor::label(std::int64_t* value)
{
    const std::string_view w = word();
    if (w.empty())
        return false;
    const auto result = std::from_chars(w.data(), w.data() + w.size(), *value);
    return result.ec == std::errc() && result.ptr == w.data() + w.size();
}

// plainNumber lets '+' through for exponents such as "1e+05", but from_chars refuses one in front.
// A value beyond the range of double, such as "1e400", fails too.
bool Cursor::number(double* value)
{
    const std::string_view w = word();
    if (!plainNumber(w))
        return false;
    const auto result = std::from_chars(w.data(), w.data() + w.size(), *value);
    return result.ec == std::errc() && result.ptr == w.data() + w.size();
}

bool Cursor::listStart(std::int64_t* count, bool* uniform)
{
    if (!label(count) || *count < 0)
        return false;
    const char c = peek();
    if (c != '(' && c != '{')
        return false;
    // Passes exactly one byte: binary data begins right behind the bracket, and skipping space
    // here would swallow data bytes that look like it.
    ++pos_;
    *uniform = c == '{';
    // A large list is read through to its end.
    if (*count >= kParallelLines)
        file_.prefault(pos_);
    return true;
}

// Needs room for count * components floats in `out` and pos_ right behind the opening bracket. The
// closing bracket is consumed as well.
bool Cursor::scalars(std::int64_t count, int components, bool uniform, float* out)
{
    const std::int64_t values = count * components;
    if (file_.binary()) {
        // A uniform binary list holds its value in binary too; it is rare enough to leave.
        if (uniform)
            return false;
        const int bytes = file_.scalarBytes();
        const char* from = skipBytes(std::size_t(values) * std::size_t(bytes));
        if (!from)
            return false;
        forEachRange(values, kConvertChunk, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                if (bytes == 8) {
                    double v;
                    // The data can begin at any address, so it is copied out; reading it through a
                    // double pointer would need alignment.
                    std::memcpy(&v, from + i * 8, 8);
                    out[i] = float(v);
                } else {
                    std::memcpy(out + i, from + i * 4, 4);
                }
            }
        });
        return take(')');
    }
    auto element = [&](Cursor& cursor, std::int64_t e) {
        if (components > 1 && !cursor.take('('))
            return false;
        for (int c = 0; c < components; ++c) {
            double v;
            if (!cursor.number(&v))
                return false;
            // The slot follows from the element's number, which keeps parallel runs apart:
            // component 1 of vector 5 goes to slot 16.
            out[e * components + c] = float(v);
        }
        return components == 1 || cursor.take(')');
    };
    return asciiList(count, uniform, element, [&] {
        // Repeats the first element's components in order: for vectors, slot 7 takes the value of
        // slot 1.
        for (std::int64_t i = components; i < values; ++i)
            out[i] = out[i % components];
    });
}

bool Cursor::labels(std::int64_t count, bool uniform, std::int32_t* out)
{
    if (file_.binary()) {
        if (uniform)
            return false;
        const int bytes = file_.labelBytes();
        const char* from = skipBytes(std::size_t(count) * std::size_t(bytes));
        if (!from)
            return false;
        if (bytes == 4) {
            std::memcpy(out, from, std::size_t(count) * 4);
        } else {
            // Labels of 8 bytes are narrowed to 32 bits, so a negative one or one that does not
            // fit refuses the list.
            for (std::int64_t i = 0; i < count; ++i) {
                std::int64_t v;
                std::memcpy(&v, from + i * 8, 8);
                if (v < 0 || v > std::numeric_limits<std::int32_t>::max())
                    return false;
                out[i] = std::int32_t(v);
            }
        }
        return take(')');
    }
    auto element = [&](Cursor& cursor, std::int64_t i) {
        std::int64_t v;
        if (!cursor.label(&v) || v < 0 || v > std::numeric_limits<std::int32_t>::max())
            return false;
        out[i] = std::int32_t(v);
        return true;
    };
    // asciiList spreads only when there is more than one element, so out + 1 lies within the list
    // or at its second slot.
    return asciiList(count, uniform, element, [&] { std::fill(out + 1, out + count, out[0]); });
}

// The points of face f stand in `points` from offsets[f] up to, but not including, offsets[f + 1].
// The parallel way takes two passes, because a face's place depends on the sizes of all faces
// before it. pos_ must stand right behind the list's '('.
bool Cursor::faceList(std::int64_t count, std::vector<std::int32_t>* offsets,
                      std::vector<std::int32_t>* points)
{
    if (file_.binary())
        return false;
    offsets->assign(std::size_t(count) + 1, 0);
    // On all cores: the faces' sizes first, then their points in place.
    const std::size_t start = pos_;
    auto size = [&](Cursor& cursor, std::int64_t f) {
        std::int64_t n;
        if (!cursor.label(&n) || n < 0 || n > std::numeric_limits<std::int32_t>::max() ||
            !cursor.take('('))
            return false;
        const char* d = file_.data();
        // A face's labels contain no brackets, so the next ')' closes the face. The labels
        // themselves are read in the second pass.
        const void* close = std::memchr(d + cursor.pos_, ')', file_.size() - cursor.pos_);
        if (!close)
            return false;
        cursor.pos_ = std::size_t(static_cast<const char*>(close) - d) + 1;
        (*offsets)[std::size_t(f) + 1] = std::int32_t(n);
        return true;
    };
    if (linesInParallel(count, size)) {
        std::int64_t total = 0;
        // Turns sizes into offsets in place: faces of 4, 3 and 4 points give 0, 4, 7 and 11. The
        // sum is kept in 64 bits so that it can be checked before it is narrowed.
        for (std::size_t f = 1; f < offsets->size(); ++f) {
            total += (*offsets)[f];
            if (total > std::numeric_limits<std::int32_t>::max())
                return false;
            (*offsets)[f] = std::int32_t(total);
        }
        points->resize(std::size_t(total));
        // The first pass has moved behind the list, so the second must be set back to its start.
        pos_ = start;
        auto face = [&](Cursor& cursor, std::int64_t f) {
            std::int64_t n;
            const std::int32_t from = (*offsets)[std::size_t(f)];
            // A size that differs from the first pass would write into the next face's slots.
            if (!cursor.label(&n) || n != (*offsets)[std::size_t(f) + 1] - from ||
                !cursor.take('('))
                return false;
            for (std::int64_t i = 0; i < n; ++i) {
                std::int64_t v;
                if (!cursor.label(&v) || v < 0 || v > std::numeric_limits<std::int32_t>::max())
                    return false;
                (*points)[std::size_t(from + i)] = std::int32_t(v);
            }
            return cursor.take(')');
        };
        if (linesInParallel(count, face))
            return true;
        pos_ = start;
        std::fill(offsets->begin(), offsets->end(), 0);
    }
    points->clear();
    points->reserve(std::size_t(count) * 4);
    for (std::int64_t f = 0; f < count; ++f) {
        std::int64_t n;
        if (!label(&n) || n < 0 || !take('('))
            return false;
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t v;
            if (!label(&v) || v < 0 || v > std::numeric_limits<std::int32_t>::max())
                return false;
            points->push_back(std::int32_t(v));
        }
        if (!take(')'))
            return false;
        (*offsets)[std::size_t(f) + 1] = std::int32_t(points->size());
    }
    return take(')');
}

// Steps over the list by its length in bytes, because binary data can contain brackets and quotes
// by chance. 100 vectors of 8-byte scalars take 100 * 3 * 8 = 2400 bytes. An unknown type has size
// 0 and fails.
bool Cursor::skipBinaryList(std::string_view type)
{
    const int bytes = type == "List<label>" ? file_.labelBytes()
                                            : componentsOf(type) * file_.scalarBytes();
    std::int64_t count;
    bool uniform;
    return bytes > 0 && listStart(&count, &uniform) && !uniform &&
           skipBytes(std::size_t(count) * std::size_t(bytes)) && take(')');
}

// A value that opens with '{' ends at its matching '}' and needs no ';'. Any other ends at the
// first ';' outside brackets, as in "uniform (0 0 1);".
bool Cursor::skipValue()
{
    int depth = 0;
    const bool dictionary = peek() == '{';
    while (true) {
        const char c = peek();
        switch (c) {
        // Besides the end of the data, this stops at '#' and '$', which begin directives and
        // macros in OpenFOAM; they are not expanded here.
        case '\0':
        case '#':
        case '$':
            return false;
        case ';':
            ++pos_;
            if (depth == 0)
                return true;
            break;
        case '{':
        case '(':
        case '[':
            ++pos_;
            ++depth;
            break;
        case '}':
        case ')':
        case ']':
            ++pos_;
            // A closing bracket with none open belongs to the surrounding block, so the value
            // ended without its ';'.
            if (--depth < 0)
                return false;
            if (depth == 0 && dictionary && c == '}')
                return true;
            break;
        case '"':
            ++pos_;
            // A backslash takes the next character with it, so \" does not end the text. The step
            // of 2 can go beyond the end, hence the >= below.
            while (pos_ < file_.size() && file_.data()[pos_] != '"')
                pos_ += file_.data()[pos_] == '\\' ? 2 : 1;
            if (pos_ >= file_.size())
                return false;
            ++pos_;
            break;
        default: {
            // Each delimiter that ends a word is skipped as space or has a case above, so this
            // word is not empty and the loop moves on. A binary list must be jumped here, before
            // peek takes its bytes for text.
            const std::string_view w = word();
            if (file_.binary() && w.substr(0, 5) == "List<" && !skipBinaryList(w))
                return false;
        }
        }
    }
}

// Accepts "uniform" with one value, which is written `count` times, or "nonuniform" with a list of
// exactly `count` elements, both up to the closing ';'. The limit of 3 components is the room in
// `value`.
bool Cursor::fieldValue(std::int64_t count, int components, float* out)
{
    const std::string_view kind = word();
    if (components < 1 || components > 3)
        return false;
    if (kind == "uniform") {
        if (components > 1 && !take('('))
            return false;
        float value[3];
        for (int c = 0; c < components; ++c) {
            double v;
            if (!number(&v))
                return false;
            value[c] = float(v);
        }
        if (components > 1 && !take(')'))
            return false;
        for (std::int64_t i = 0; i < count; ++i)
            for (int c = 0; c < components; ++c)
                out[i * components + c] = value[c];
        return take(';');
    }
    // An unknown list type has 0 components, which cannot equal the 1 to 3 allowed above, so it is
    // refused too.
    if (kind != "nonuniform" || componentsOf(word()) != components)
        return false;
    std::int64_t n;
    bool uniform;
    if (!listStart(&n, &uniform) || n != count)
        return false;
    return scalars(count, components, uniform, out) && take(';');
}

// Gives the numbers stored per element; 0 stands for a type not handled, which the callers treat
// as a failure.
int componentsOf(std::string_view listType)
{
    if (listType == "List<scalar>" || listType == "List<sphericalTensor>")
        return 1;
    if (listType == "List<vector>")
        return 3;
    if (listType == "List<symmTensor>")
        return 6;
    if (listType == "List<tensor>")
        return 9;
    return 0;
}

}  // namespace foamfile
