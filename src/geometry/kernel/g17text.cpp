#include "geometry/kernel/g17text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vrix::geometry {

namespace {

constexpr std::uint64_t pow10Table[23] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull,
                                          0,
                                          0,
                                          0};

using u128 = unsigned __int128;

u128 pow10Wide(int k)
{
    if (k <= 19)
        return pow10Table[k];
    u128 value = pow10Table[19];
    for (int i = 19; i < k; ++i)
        value *= 10;
    return value;
}

// floor(m * 2^q * 10^k) and its rounding to the nearest integer (ties to even), when both can be
// found exactly in 128 bits; false otherwise.
bool scaledDigits(std::uint64_t m, int q, int k, std::uint64_t& floor, std::uint64_t& rounded)
{
    if (k < 0 || k > 22)
        return false;
    const u128 product = u128(m) * pow10Wide(k);  // below 2^127
    if (q >= 0) {
        if (q > 10)
            return false;
        const u128 value = product << q;
        if (value >> 64)
            return false;
        floor = rounded = std::uint64_t(value);
        return true;
    }
    const int shift = -q;
    if (shift >= 127)
        return false;
    const u128 quotient = product >> shift;
    if (quotient >> 63)
        return false;
    const u128 remainder = product & ((u128(1) << shift) - 1);
    const u128 half = u128(1) << (shift - 1);
    floor = std::uint64_t(quotient);
    rounded = floor + ((remainder > half || (remainder == half && (quotient & 1))) ? 1 : 0);
    return true;
}

// 10^k as a double for |k| <= 22 (exact for k >= 0; below 0 the nearest double, which only
// seeds the exponent search).
double exactPow10(int k)
{
    static constexpr double table[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr double inverse[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                         1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                         1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
    return k >= 0 ? table[k] : inverse[-k];
}

// The eight decimal digits of a value below 10^8 as characters, the first in the lowest byte:
// the two halves of four digits, then their hundreds, then their tens are split in parallel
// lanes of one 64-bit word (no lane's product reaches the next).
std::uint64_t eightDigits(std::uint32_t value)
{
    const std::uint64_t halves = (value / 10000) | (std::uint64_t(value % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
    const std::uint64_t pairs = ((halves - 100 * hundreds) << 16) | hundreds;
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    tens += (pairs - 10 * tens) << 8;
    return tens | 0x3030303030303030ull;
}

// The 17 decimal digits of a value below 10^17 at d (17 characters).
void writeDigits17(char* d, std::uint64_t value)
{
    const std::uint64_t rest = value % 10000000000000000ull;
    d[0] = char('0' + value / 10000000000000000ull);
    const std::uint64_t high = eightDigits(std::uint32_t(rest / 100000000));
    const std::uint64_t low = eightDigits(std::uint32_t(rest % 100000000));
    std::memcpy(d + 1, &high, 8);
    std::memcpy(d + 9, &low, 8);
}

char* fallbackG17(char* first, double value)
{
    return std::to_chars(first, first + 32, value, std::chars_format::general, 17).ptr;
}

}  // namespace

char* formatG17(char* first, double value)
{
    if (!std::isfinite(value))
        return fallbackG17(first, value);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = bits >> 63;
    const int biased = int((bits >> 52) & 0x7ff);
    if (value == 0.0) {
        char* p = first;
        if (negative)
            *p++ = '-';
        *p++ = '0';
        return p;
    }
    if (biased == 0)
        return fallbackG17(first, value);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int q = biased - 1075;
    // Decimal exponent estimate, corrected below by the digit count.
    int e = ((q + 52) * 78913) >> 18;
    if (e >= -22 && e < 22 && std::fabs(value) >= exactPow10(e + 1))
        ++e;
    // The exponent is that of the exact value; rounding up to 10^17 moves it one further.
    std::uint64_t floor = 0;
    std::uint64_t digits = 0;
    bool done = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!scaledDigits(m, q, 16 - e, floor, digits))
            return fallbackG17(first, value);
        if (floor >= pow10Table[17])
            ++e;
        else if (floor < pow10Table[16])
            --e;
        else {
            done = true;
            break;
        }
    }
    if (!done)
        return fallbackG17(first, value);
    if (digits == pow10Table[17]) {
        digits = pow10Table[16];
        ++e;
    }

    char* p = first;
    if (negative)
        *p++ = '-';
    if (e >= -4 && e < 0) {
        // The common case of coordinates: "0." and the zeros are written whole and the digits
        // straight after them (the fixed widths stay within the 32 characters of room).
        std::memcpy(p, "0.000", 5);
        p += 1 - e;
        writeDigits17(p, digits);
        int count = 17;
        while (count > 1 && p[count - 1] == '0')
            --count;
        return p + count;
    }

    char d[17];
    writeDigits17(d, digits);
    int count = 17;
    while (count > 1 && d[count - 1] == '0')
        --count;

    if (e < -4 || e >= 17) {
        *p++ = d[0];
        if (count > 1) {
            *p++ = '.';
            for (int i = 1; i < count; ++i)
                *p++ = d[i];
        }
        *p++ = 'e';
        *p++ = e < 0 ? '-' : '+';
        const int magnitude = e < 0 ? -e : e;
        if (magnitude >= 100)
            *p++ = char('0' + magnitude / 100);
        *p++ = char('0' + magnitude / 10 % 10);
        *p++ = char('0' + magnitude % 10);
        return p;
    }
    for (int i = 0; i <= e; ++i)
        *p++ = d[i];
    if (count > e + 1) {
        *p++ = '.';
        for (int i = e + 1; i < count; ++i)
            *p++ = d[i];
    }
    return p;
}

void appendG17(std::string& out, double value)
{
    char buffer[40];
    out.append(buffer, formatG17(buffer, value));
}

}  // namespace vrix::geometry
