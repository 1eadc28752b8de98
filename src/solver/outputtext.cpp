#include "solver/outputtext.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace outputtext {

namespace {

std::array<unsigned char, 256> asciiClasses()
{
    std::array<unsigned char, 256> classes{};
    for (char16_t c = 0; c < 128; ++c) {
        const QStringView one(&c, 1);
        for (CharClass k : {kSpace, kDigit, kWordChar, kNumberChar})
            if (hasClass(one, 0, k))
                classes[c] |= k;
    }
    return classes;
}

}  // namespace

const std::array<unsigned char, 256> kAsciiClasses = asciiClasses();

bool isAscii(const char* data, qsizetype size)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    qsizetype i = 0;
    // Eight bytes at a time, four words per round so that the compiler can keep them apart.
    for (; i + 32 <= size; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, data + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) & kHighBits)
            return false;
    }
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, sizeof w);
        if (w & kHighBits)
            return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

namespace {

// The characters of a number the way the solver prints one.
bool numberCharacters(std::string_view text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '+' || c == '-' || c == '.'))
            return false;
    return true;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number in the plain form a solver prints ("0.0361662", "-2.55087e-06"), read exactly:
// when its digits make an integer of at most 2^53 and its power of ten is at most 22, both
// are doubles as they stand and one multiplication or division rounds the value the way
// from_chars does. False, with nothing read, for every other text.
bool plainDecimal(std::string_view text, double* value)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+'))
        ++at;
    std::uint64_t digits = 0;
    int scale = 0;  // the power of ten of the last digit read
    int count = 0;
    for (; at != end && *at >= '0' && *at <= '9'; ++at, ++count)
        digits = digits * 10 + std::uint64_t(*at - '0');
    if (at != end && *at == '.')
        for (++at; at != end && *at >= '0' && *at <= '9'; ++at, ++count, --scale)
            digits = digits * 10 + std::uint64_t(*at - '0');
    // Nineteen digits cannot overflow the integer; more are left to from_chars.
    if (count == 0 || count > 19)
        return false;
    if (at != end && (*at == 'e' || *at == 'E')) {
        ++at;
        const bool negativeExponent = at != end && *at == '-';
        if (at != end && (*at == '-' || *at == '+'))
            ++at;
        int exponent = 0, exponentDigits = 0;
        for (; at != end && *at >= '0' && *at <= '9' && exponentDigits < 4; ++at, ++exponentDigits)
            exponent = exponent * 10 + (*at - '0');
        if (exponentDigits == 0)
            return false;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (at != end || digits > (std::uint64_t(1) << 53))
        return false;
    double v = 0;
    if (digits != 0) {
        if (scale < -22 || scale > 22)
            return false;
        v = scale < 0 ? double(digits) / kExactPowersOfTen[-scale]
                      : double(digits) * kExactPowersOfTen[scale];
    }
    *value = negative ? -v : v;
    return true;
}

}  // namespace

bool finiteNumber(std::string_view text, double* value)
{
    // Nearly every number of a solver's output is a plain one.
    if (plainDecimal(text, value))
        return true;
    // Other text (group separators, blanks, words) is rare here: the C locale decides it.
    if (!numberCharacters(text))
        return finiteNumber(toQString(text), value);
    // from_chars reads what the C locale reads, except for a leading plus sign, which the
    // locale takes before digits but not before a minus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Out of range (also a non-zero number too small for a double) is no number either.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool finiteNumber(QStringView text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(*value);
}

bool nonFiniteNumber(std::string_view text)
{
    return nonFiniteNumber(QStringView(toQString(text)));
}

bool nonFiniteNumber(QStringView text)
{
    QStringView body = text;
    if (body.startsWith(u'-') || body.startsWith(u'+'))
        body = body.mid(1);
    if (body.compare(u"nan", Qt::CaseInsensitive) == 0 ||
        body.compare(u"inf", Qt::CaseInsensitive) == 0)
        return true;
    // The C locale gives an infinity for a number too large, zero for one too small.
    bool ok = false;
    return std::isinf(QLocale::c().toDouble(text, &ok));
}

namespace {

// "%g" from the value's six significant digits, whole in `digits` (100000 to 999999), and the
// power of ten of the first of them.
char* writeG(char* out, std::uint32_t digits, int exponent)
{
    char text[6];
    int count = 6;
    for (int i = 5; i >= 0; --i, digits /= 10)
        text[i] = char('0' + digits % 10);
    while (count > 1 && text[count - 1] == '0')
        --count;
    if (exponent < -4 || exponent >= 6) {
        *out++ = text[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy(text + 1, text + count, out);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exponent - 1, '0');
        return std::copy(text, text + count, out);
    }
    out = std::copy(text, text + exponent + 1, out);
    if (count > exponent + 1) {
        *out++ = '.';
        out = std::copy(text + exponent + 1, text + count, out);
    }
    return out;
}

}  // namespace

char* printG(char* first, double value)
{
    // The six digits are the value scaled by an exact power of ten and rounded: the one
    // rounding of the scaling is far too small to matter unless the scaled value lies within
    // a hair of halfway between two integers, and such values are left to to_chars.
    const double magnitude = std::abs(value);
    if (std::isfinite(value) && magnitude != 0.0) {
        int exponent = int(std::floor(std::log10(magnitude)));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int shift = 5 - exponent;
            if (shift < -22 || shift > 22)
                break;
            const double scaled = shift >= 0 ? magnitude * kExactPowersOfTen[shift]
                                             : magnitude / kExactPowersOfTen[-shift];
            // log10 may miss the power of ten by one next to one.
            if (scaled < 1e5 || scaled >= 1e6) {
                exponent += scaled < 1e5 ? -1 : 1;
                continue;
            }
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::abs(fraction - 0.5) < 1e-6)
                break;
            auto digits = std::uint32_t(whole) + (fraction > 0.5 ? 1 : 0);
            if (digits == 1000000) {
                digits = 100000;
                ++exponent;
            }
            if (value < 0)
                *first++ = '-';
            return writeG(first, digits, exponent);
        }
    }
    return std::to_chars(first, first + 32, value, std::chars_format::general, 6).ptr;
}

int digitsValue(std::string_view digits)
{
    int v = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return error == std::errc() && end == digits.data() + digits.size() ? v : 0;
}

int digitsValue(QStringView digits)
{
    return digits.toInt();
}

std::string_view trimmed(std::string_view text)
{
    qsizetype begin = 0, end = size(text);
    while (begin < end && hasClass(text, begin, kSpace))
        ++begin;
    while (end > begin && hasClass(text, end - 1, kSpace))
        --end;
    return text.substr(size_t(begin), size_t(end - begin));
}

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameNoCase(const char* a, std::string_view word)
{
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(a[i]) != lower(word[i]))
            return false;
    return true;
}

}  // namespace

namespace {

bool sameFrom(const char* a, std::string_view word, size_t from)
{
    for (size_t i = from; i < word.size(); ++i)
        if (a[i] != word[i])
            return false;
    return true;
}

// Lines are short and the words few: sixteen places are tried at once for the first and the
// last character of the word, and only places where both match are compared in full.
qsizetype findExact(std::string_view text, std::string_view word, size_t from)
{
    const size_t n = word.size();
    if (n == 0)
        return qsizetype(from);
    if (n > text.size() - from)
        return -1;
    const char* data = text.data();
    size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(word.front());
    const __m128i last = _mm_set1_epi8(word.back());
    for (; i + n - 1 + 16 <= text.size(); i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t at = i + size_t(__builtin_ctz(mask));
            if (sameFrom(data + at, word, 1))
                return qsizetype(at);
            mask &= mask - 1;
        }
    }
#endif
    for (; i + n <= text.size(); ++i)
        if (data[i] == word.front() && sameFrom(data + i, word, 1))
            return qsizetype(i);
    return -1;
}

}  // namespace

qsizetype find(std::string_view text, std::string_view word, qsizetype from, Qt::CaseSensitivity cs)
{
    if (from < 0 || from > size(text))
        return -1;
    if (cs == Qt::CaseSensitive)
        return findExact(text, word, size_t(from));
    if (word.size() > text.size())
        return -1;
    for (size_t i = size_t(from); i + word.size() <= text.size(); ++i)
        if (sameNoCase(text.data() + i, word))
            return qsizetype(i);
    return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view word)
{
    return word.size() <= text.size() && sameNoCase(text.data(), word);
}

QString decodeLine(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

}  // namespace outputtext
