#pragma once

#include <QList>

#include <charconv>
#include <cstdint>

// Byte-level scanning of OpenFOAM text for the large mesh files. The mesh files are ASCII (or
// UTF-8, whose multi-byte characters are never word characters here), so scanning bytes gives
// what the regular expressions of the small readers give on the decoded text.
namespace vrix::setup::scan {

inline bool isWordChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A run of digits as a 32-bit label; a run that does not fit reads as 0.
inline int32_t toLabel(const char* begin, const char* end)
{
    int32_t value = 0;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end ? value : 0;
}

// Appends every whole word of [begin, end) that consists of digits only (the matches of
// "\b[0-9]+\b"), in order.
inline void appendLabels(const char* begin, const char* end, QList<int32_t>& out)
{
    const char* p = begin;
    while (p < end) {
        if (!isWordChar(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        const char* wordStart = p;
        bool digits = true;
        while (p < end && isWordChar(static_cast<unsigned char>(*p))) {
            digits = digits && *p >= '0' && *p <= '9';
            ++p;
        }
        if (digits)
            out.append(toLabel(wordStart, p));
    }
}

}  // namespace vrix::setup::scan
