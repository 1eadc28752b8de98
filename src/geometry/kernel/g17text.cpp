#include "geometry/kernel/g17text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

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

// 10^k as a double for |k| <= 22 (exact for k >= 0).
double exactPow10(int k)
{
    static constexpr double table[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return k >= 0 ? table[k] : 1.0 / table[-k];
}

// The 17 decimal digits of a value below 10^17, two at a time in 32-bit arithmetic.
void writeDigits17(char* d, std::uint64_t value)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                                    "31323334353637383940414243444546474849505152535455565758596061"
                                    "62636465666768697071727374757677787980818283848586878889909192"
                                    "93949596979899";
    std::uint32_t high = std::uint32_t(value / 100000000);  // 9 digits
    std::uint32_t low = std::uint32_t(value % 100000000);   // 8 digits
    for (int i = 16; i > 8; i -= 2) {
        const std::uint32_t r = low % 100;
        low /= 100;
        d[i - 1] = pairs[2 * r];
        d[i] = pairs[2 * r + 1];
    }
    for (int i = 8; i > 0; i -= 2) {
        const std::uint32_t r = high % 100;
        high /= 100;
        d[i - 1] = pairs[2 * r];
        d[i] = pairs[2 * r + 1];
    }
    d[0] = char('0' + high);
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

    char d[17];
    writeDigits17(d, digits);
    int count = 17;
    while (count > 1 && d[count - 1] == '0')
        --count;

    char* p = first;
    if (negative)
        *p++ = '-';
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
    if (e >= 0) {
        for (int i = 0; i <= e; ++i)
            *p++ = d[i];
        if (count > e + 1) {
            *p++ = '.';
            for (int i = e + 1; i < count; ++i)
                *p++ = d[i];
        }
        return p;
    }
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -e - 1; ++i)
        *p++ = '0';
    for (int i = 0; i < count; ++i)
        *p++ = d[i];
    return p;
}

void appendG17(std::string& out, double value)
{
    char buffer[40];
    out.append(buffer, formatG17(buffer, value));
}

}  // namespace vrix::geometry
