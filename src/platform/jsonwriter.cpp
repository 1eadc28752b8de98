#include "platform/jsonwriter.h"

#include "platform/sha256.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// An output buffer that grows by doubling and is written through a raw cursor. Short pieces
// are stored by fixed-size copies: library calls for a few bytes cost more than the bytes.
// With a sink to feed (a hash, a file), the buffer stays small: what is written goes to the
// sink whenever the buffer is full, and the text is never held whole. A large buffer is costly
// beyond its copy: each of its pages is faulted in on first touch. Once the sink has refused a
// piece, the rest of the text is dropped.
class JsonText {
public:
    explicit JsonText(qsizetype sizeHint, const JsonSink* sink = nullptr) : sink_(sink)
    {
        grow(std::max<qsizetype>(sink ? 0 : sizeHint, 1 << 16));
    }

    void put(char c)
    {
        reserve(1);
        *cursor++ = c;
    }
    template <std::size_t N>
    void put(const char (&text)[N])
    {
        reserve(N);
        std::memcpy(cursor, text, N - 1);
        cursor += N - 1;
    }
    void spaces(qsizetype count)
    {
        static constexpr char eight[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        char* p = reserve(count + 8);
        for (char* const last = p + count; p < last; p += 8)
            std::memcpy(p, eight, 8);
        cursor += count;
    }
    // Room for `size` more bytes at the cursor.
    char* reserve(qsizetype size)
    {
        if (end - cursor < size)
            makeRoom(size);
        return cursor;
    }
    void advance(char* to) { cursor = to; }
    QByteArray take()
    {
        text.resize(cursor - text.data());
        return std::move(text);
    }
    // The rest of the text to the sink; false when the sink refused any of the text.
    bool flush()
    {
        if (accepted && cursor != text.data())
            accepted = (*sink_)(QByteArrayView(text.data(), cursor - text.data()));
        cursor = text.data();
        return accepted;
    }

private:
    void makeRoom(qsizetype size)
    {
        if (sink_) {
            flush();
            if (end - cursor >= size)
                return;
        }
        grow(size);
    }
    void grow(qsizetype more)
    {
        const qsizetype used = cursor ? cursor - text.data() : 0;
        qsizetype size = std::max<qsizetype>(text.size(), more);
        while (size - used < more)
            size *= 2;
        text.resize(size);
        cursor = text.data() + used;
        end = text.data() + size;
    }

    const JsonSink* sink_;
    bool accepted = true;
    QByteArray text;
    char* cursor = nullptr;
    char* end = nullptr;
};

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void putUnicodeEscape(JsonText& out, char16_t unit)
{
    char* p = out.reserve(6);
    *p++ = '\\';
    *p++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = hexDigit((unit >> shift) & 0xf);
    out.advance(p);
}

// Quotes and backslashes escaped, control characters as \b \f \n \r \t or \u00XX, everything
// else as UTF-8; a surrogate without its partner as a \uXXXX escape.
void putString(JsonText& out, const QString& text)
{
    out.put('"');
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char16_t u = *s++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                out.put(char(u));
                continue;
            }
            char* p = out.reserve(6);
            *p++ = '\\';
            switch (u) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hexDigit(u >> 4);
                *p++ = hexDigit(u & 0xf);
            }
            out.advance(p);
            continue;
        }
        char* p = out.reserve(4);
        if (u < 0x800) {
            *p++ = char(0xc0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && s < end && *s >= 0xdc00 && *s <= 0xdfff) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*s++) - 0xdc00);
            *p++ = char(0xf0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3f));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
        } else {
            out.advance(p);
            putUnicodeEscape(out, u);
            continue;
        }
        out.advance(p);
    }
    out.put('"');
}

void putNumber(JsonText& out, const QJsonValue& value)
{
    // Integers are kept as such and written in full; other numbers in Qt's shortest form.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong) {
        char* p = out.reserve(24);
        out.advance(std::to_chars(p, p + 24, number.toLongLong()).ptr);
        return;
    }
    const double d = number.toDouble();
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    out.advance(writeShortestDouble(out.reserve(24), d));
}

void putValue(JsonText& out, const QJsonValue& value, int indent, bool compact);

void putObject(JsonText& out, const QJsonObject& object, int indent, bool compact)
{
    if (compact)
        out.put('{');
    else
        out.put("{\n");
    for (auto it = object.begin(); it != object.end();) {
        if (!compact)
            out.spaces(4 * (indent + 1));
        putString(out, it.key());
        if (compact)
            out.put(':');
        else
            out.put(": ");
        putValue(out, it.value(), indent + 1, compact);
        if (++it != object.end())
            compact ? out.put(',') : out.put(",\n");
        else if (!compact)
            out.put('\n');
    }
    if (!compact)
        out.spaces(4 * indent);
    out.put('}');
}

void putArray(JsonText& out, const QJsonArray& array, int indent, bool compact)
{
    if (compact)
        out.put('[');
    else
        out.put("[\n");
    const qsizetype size = array.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (!compact)
            out.spaces(4 * (indent + 1));
        putValue(out, array.at(i), indent + 1, compact);
        if (i + 1 < size)
            compact ? out.put(',') : out.put(",\n");
        else if (!compact)
            out.put('\n');
    }
    if (!compact)
        out.spaces(4 * indent);
    out.put(']');
}

void putValue(JsonText& out, const QJsonValue& value, int indent, bool compact)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        if (value.toBool())
            out.put("true");
        else
            out.put("false");
        break;
    case QJsonValue::Double:
        putNumber(out, value);
        break;
    case QJsonValue::String:
        putString(out, value.toString());
        break;
    case QJsonValue::Array:
        putArray(out, value.toArray(), indent, compact);
        break;
    case QJsonValue::Object:
        putObject(out, value.toObject(), indent, compact);
        break;
    default:
        out.put("null");
    }
}

}  // namespace

QByteArray indentedJson(const QJsonObject& document, qsizetype sizeHint)
{
    JsonText out(sizeHint);
    putObject(out, document, 0, false);
    out.put('\n');
    return out.take();
}

QByteArray compactJson(const QJsonObject& document, qsizetype sizeHint)
{
    JsonText out(sizeHint);
    putObject(out, document, 0, true);
    return out.take();
}

bool writeIndentedJson(const QJsonObject& document, const JsonSink& sink)
{
    JsonText out(0, &sink);
    putObject(out, document, 0, false);
    out.put('\n');
    return out.flush();
}

QString compactJsonSha256(const QJsonObject& document)
{
    Sha256 hash;
    const JsonSink sink = [&hash](QByteArrayView piece) {
        hash.add(piece);
        return true;
    };
    JsonText out(0, &sink);
    putObject(out, document, 0, true);
    out.flush();
    return hash.hex();
}

char* writeShortestDouble(char* p, double d)
{
    // Below 10^15 the standard library's own shortest form is this one already: the shortest
    // digits, in decimal form unless the exponent form is shorter, the exponent in two digits at
    // least. Above, it writes a large whole number's digits exactly instead of padding the
    // shortest digits with zeros, and it keeps the sign of zero.
    if (d != 0 && std::abs(d) < 1e15)
        return std::to_chars(p, p + 24, d).ptr;
    char sci[32];
    const char* const sciEnd = std::to_chars(sci, sci + sizeof sci, d,
                                             std::chars_format::scientific).ptr;
    const char* s = sci;
    char* const start = p;
    if (*s == '-')
        *p++ = *s++;
    char digits[20];
    int count = 0;
    digits[count++] = *s++;
    if (*s == '.')
        for (++s; *s != 'e'; ++s)
            digits[count++] = *s;
    ++s;
    const bool negativeExponent = *s++ == '-';
    int exponent = 0;
    while (s < sciEnd)
        exponent = 10 * exponent + (*s++ - '0');
    if (negativeExponent)
        exponent = -exponent;
    if (count == 1 && digits[0] == '0') {
        *start = '0';
        return start + 1;
    }

    // The decimal point falls after `point` digits (before them when not positive).
    const int point = exponent + 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    const int decimalLength = point <= 0 ? 2 - point + count : point < count ? count + 1 : point;
    const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    if (decimalLength <= exponentLength) {
        if (point <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = point; i < 0; ++i)
                *p++ = '0';
            std::memcpy(p, digits, std::size_t(count));
            return p + count;
        }
        if (point < count) {
            std::memcpy(p, digits, std::size_t(point));
            p += point;
            *p++ = '.';
            std::memcpy(p, digits + point, std::size_t(count - point));
            return p + (count - point);
        }
        std::memcpy(p, digits, std::size_t(count));
        p += count;
        for (int i = count; i < point; ++i)
            *p++ = '0';
        return p;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        std::memcpy(p, digits + 1, std::size_t(count - 1));
        p += count - 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    if (magnitude >= 100)
        *p++ = char('0' + magnitude / 100);
    *p++ = char('0' + magnitude / 10 % 10);
    *p++ = char('0' + magnitude % 10);
    return p;
}

char* writeShortestWholeDouble(char* p, std::uint64_t value)
{
    // Five digits or fewer never exceed the shortest exponent form ("1e+00"), which needs five
    // characters: such a number, a mesh's usual corner index, is its digits.
    if (value < 100000)
        return std::to_chars(p, p + 5, value).ptr;
    // Above 2^53 the double is not the number itself.
    if (value > (std::uint64_t(1) << 53))
        return writeShortestDouble(p, double(value));
    char digits[20];
    const int length = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    int count = length;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    // The exponent has two digits: the number has at most 16.
    const int exponentLength = count + (count > 1 ? 1 : 0) + 4;
    if (length <= exponentLength) {
        std::memcpy(p, digits, std::size_t(length));
        return p + length;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        std::memcpy(p, digits + 1, std::size_t(count - 1));
        p += count - 1;
    }
    *p++ = 'e';
    *p++ = '+';
    *p++ = char('0' + (length - 1) / 10);
    *p++ = char('0' + (length - 1) % 10);
    return p;
}
