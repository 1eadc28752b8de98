#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

// The files of a solved case as the result's own reader takes them: a file held in memory with
// its header read, and a cursor that reads its body's tokens, lists and dictionary entries in
// either of the two formats a case is written in. Everything here is strict: what it does not
// know (compression, directives, macros, tensor lists, a number that is not plain) is a
// failure, and the caller reads the case another way.
namespace foamfile {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // False when the file is missing, unreadable, empty or has no header.
    bool open(const QString& path);

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t bodyStart() const { return body_; }
    bool binary() const { return binary_; }
    int labelBytes() const { return labelBytes_; }
    int scalarBytes() const { return scalarBytes_; }
    const QByteArray& foamClass() const { return class_; }
    // Maps the file's pages from `from` on, for a reader about to go through them all.
    void prefault(std::size_t from) const;

private:
    QFile file_;
    void* map_ = nullptr;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t body_ = 0;
    bool binary_ = false;
    int labelBytes_ = 4;
    int scalarBytes_ = 8;
    QByteArray class_;
};

class Cursor {
public:
    Cursor(const File& file, std::size_t pos) : file_(file), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    // Skips white space and comments; false at the end of the file.
    bool skipSpace();
    // The next character after white space and comments, or 0 at the end.
    char peek();
    // Takes `c` if it is the next character.
    bool take(char c);
    // A word: everything up to white space or one of ;{}()[]" (empty at a punctuation mark).
    std::string_view word();
    bool label(std::int64_t* value);
    // The next `bytes` bytes of a binary list, stepped over; null when the file ends first.
    const char* skipBytes(std::size_t bytes);
    // A text in double quotes, without them.
    bool quoted(QByteArray* text);

    // A list's size and form: "N(" opens `count` elements, "N{" one value for all of them.
    // A binary list's data follows at pos() directly.
    bool listStart(std::int64_t* count, bool* uniform);
    // `count` elements of `components` scalars each into out (count * components floats), the
    // list's closing included. In the uniform form one element fills them all.
    bool scalars(std::int64_t count, int components, bool uniform, float* out);
    // `count` labels into out, the closing included; negative or out-of-range labels fail.
    bool labels(std::int64_t count, bool uniform, std::int32_t* out);
    // An ASCII list of faces "N(a b c ...)" into offsets and point labels.
    bool faceList(std::int64_t count, std::vector<std::int32_t>* offsets,
                  std::vector<std::int32_t>* points);

    // Skips an entry's value up to and including its ';' (or a whole sub-dictionary), binary
    // lists stepped over by their size.
    bool skipValue();
    // A field value "uniform v" or "nonuniform List<T> N(...)" of `count` elements with
    // `components` scalars each, and its ';'.
    bool fieldValue(std::int64_t count, int components, float* out);

private:
    bool number(double* value);
    // A large ASCII list written one element per line, its lines cut into runs that the cores
    // parse at once: element(cursor, index) reads one element. False, with the cursor where it
    // was, when the list is not laid out so or an element does not read.
    template <typename Element> bool linesInParallel(std::int64_t count, const Element& element);
    // An ASCII list's elements and its closing, on all cores where it is laid out a line each;
    // in the uniform form, spread() gives the one element read to them all.
    template <typename Element, typename Spread>
    bool asciiList(std::int64_t count, bool uniform, const Element& element, const Spread& spread);
    bool skipBinaryList(std::string_view type);

    const File& file_;
    std::size_t pos_;
};

// The scalars per element of a list type ("List<scalar>", "List<vector>"); 0 for others.
int componentsOf(std::string_view listType);

}  // namespace foamfile
