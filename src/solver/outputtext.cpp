#include "solver/outputtext.h"

#include <QLocale>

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

}  // namespace

bool finiteNumber(std::string_view text, double* value)
{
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
