#pragma once

#include <QList>

#include <cstdint>

// Byte-level scanning of OpenFOAM text for the large mesh files. The mesh files are ASCII (or
// UTF-8, whose multi-byte characters are never word characters here), so scanning bytes gives
// what the regular expressions of the small readers give on the decoded text.
namespace vrix::setup::scan {

inline constexpr bool isWordChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline constexpr bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Character classes of the label scan: 0 neither, 1 digit, 2 any other word character.
struct WordClasses {
    unsigned char of[256] = {};
    constexpr WordClasses()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = (c >= '0' && c <= '9') ? 1 : isWordChar(static_cast<unsigned char>(c)) ? 2 : 0;
    }
};
inline constexpr WordClasses kWordClasses{};

// The next whole word of [at, end) that consists of digits only (a match of "\b[0-9]+\b"), read
// as a label (0 when it does not fit 32 bits); false when there is none. Moves `at` past it.
inline bool nextLabel(const char*& at, const char* end, int32_t* label)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop) {
        unsigned char kind = kWordClasses.of[*p];
        if (kind == 0) {
            ++p;
            continue;
        }
        int64_t value = 0;
        bool digits = true;
        for (; p < stop && (kind = kWordClasses.of[*p]) != 0; ++p) {
            if (kind == 1 && value <= INT32_MAX)
                value = value * 10 + (*p - '0');
            else
                digits = digits && kind == 1;
        }
        if (digits) {
            at = reinterpret_cast<const char*>(p);
            *label = value <= INT32_MAX ? int32_t(value) : 0;
            return true;
        }
    }
    at = end;
    return false;
}

// Appends every whole word of [begin, end) that consists of digits only, in order.
inline void appendLabels(const char* begin, const char* end, QList<int32_t>& out)
{
    int32_t label = 0;
    while (nextLabel(begin, end, &label))
        out.append(label);
}

}  // namespace vrix::setup::scan
