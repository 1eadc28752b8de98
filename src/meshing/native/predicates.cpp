#include "meshing/native/predicates.h"

#include "meshing/native/expansion.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace vrix::meshing {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();  // 2^-52
constexpr double kUnit = kEpsilon / 2.0;                             // 2^-53

// The in-circle filter bounds its error by the permanent of the lifted 3 x 3 determinant
// (every monomial passes through at most 11 roundings, so the error is below 11u times the
// permanent, u = 2^-53); see predicates.h for the others.
constexpr double kInCircleBound = 64.0 * kUnit;

// ---------------------------------------------------------------------------------------------
// Allocation-free exact evaluation for the sign-only predicates: expansions live in a
// per-thread arena that keeps its high-water size, and every intermediate result is compressed,
// so term lists stay short even for products of several differences. The value is exact, so the
// sign is the same whichever exact method decides it.

struct Arena {
    std::vector<double> buffer;
    std::size_t top = 0;
};

thread_local Arena arena;

struct Exp {
    std::size_t offset = 0;
    int length = 0;  // 0 terms: the value 0
};

class ArenaScope {
public:
    ArenaScope() : saved(arena.top) {}
    ~ArenaScope() { arena.top = saved; }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    std::size_t saved;
};

// Room for n terms; pointers into the arena are invalid after this call.
std::size_t take(std::size_t n)
{
    if (arena.top + n > arena.buffer.size())
        arena.buffer.resize(
            std::max(std::max(arena.buffer.size() * 2, arena.top + n), std::size_t(4096)));
    const std::size_t offset = arena.top;
    arena.top += n;
    return offset;
}

inline double* data(const Exp& e)
{
    return arena.buffer.data() + e.offset;
}

inline void fastTwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a;
    y = b - bv;
}

Exp difference(double a, double b)
{
    const double x = a - b;
    const double bv = a - x;
    const double av = x + bv;
    const double br = bv - b;
    const double ar = a - av;
    const double y = ar + br;
    Exp out{take(2), 0};
    double* h = data(out);
    if (y != 0.0)
        h[out.length++] = y;
    if (x != 0.0)
        h[out.length++] = x;
    return out;
}

// Grows h (room for one more term) by b in place, eliminating zero terms.
int growInPlace(double* h, int length, double b)
{
    double q = b;
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        double s = 0.0;
        double err = 0.0;
        twoSum(q, h[i], s, err);
        if (err != 0.0)
            h[kept++] = err;
        q = s;
    }
    if (q != 0.0)
        h[kept++] = q;
    return kept;
}

// In-place compression to a non-adjacent expansion of the same value, largest term last.
int compress(double* e, int length)
{
    if (length == 0)
        return 0;
    int bottom = length - 1;
    double q = e[bottom];
    for (int i = length - 2; i >= 0; --i) {
        double sum = 0.0;
        double small = 0.0;
        fastTwoSum(q, e[i], sum, small);
        if (small != 0.0) {
            e[bottom--] = sum;
            q = small;
        } else {
            q = sum;
        }
    }
    int top = 0;
    for (int i = bottom + 1; i < length; ++i) {
        double sum = 0.0;
        double small = 0.0;
        fastTwoSum(e[i], q, sum, small);
        if (small != 0.0)
            e[top++] = small;
        q = sum;
    }
    if (q != 0.0)
        e[top++] = q;
    return top;
}

// e + sign * f, compressed.
Exp combine(const Exp& e, const Exp& f, double sign)
{
    Exp out{take(std::size_t(e.length + f.length) + 1), 0};
    double* h = data(out);
    const double* ep = data(e);
    const double* fp = data(f);
    std::copy(ep, ep + e.length, h);
    out.length = e.length;
    for (int j = 0; j < f.length; ++j)
        out.length = growInPlace(h, out.length, sign * fp[j]);
    out.length = compress(h, out.length);
    return out;
}

// e * b into h (room for 2 * length terms), zero terms eliminated.
int scaleInto(const double* e, int length, double b, double* h)
{
    if (length == 0)
        return 0;
    int n = 0;
    double q = 0.0;
    double hh = 0.0;
    twoProduct(e[0], b, q, hh);
    if (hh != 0.0)
        h[n++] = hh;
    for (int i = 1; i < length; ++i) {
        double product1 = 0.0;
        double product0 = 0.0;
        twoProduct(e[i], b, product1, product0);
        double sum = 0.0;
        twoSum(q, product0, sum, hh);
        if (hh != 0.0)
            h[n++] = hh;
        fastTwoSum(product1, sum, q, hh);
        if (hh != 0.0)
            h[n++] = hh;
    }
    if (q != 0.0)
        h[n++] = q;
    return n;
}

// e * f, compressed.
Exp product(const Exp& e, const Exp& f)
{
    const std::size_t room = 2 * std::size_t(e.length) * std::size_t(f.length) + 1;
    Exp out{take(room), 0};
    Exp scaled{take(2 * std::size_t(e.length)), 0};
    for (int j = 0; j < f.length; ++j) {
        const double* ep = data(e);
        double* s = data(scaled);
        const int n = scaleInto(ep, e.length, data(f)[j], s);
        double* h = data(out);
        for (int k = 0; k < n; ++k)
            out.length = growInPlace(h, out.length, s[k]);
    }
    out.length = compress(data(out), out.length);
    return out;
}

int signOf(const Exp& e)
{
    if (e.length == 0)
        return 0;
    const double last = data(e)[e.length - 1];
    return last > 0.0 ? 1 : (last < 0.0 ? -1 : 0);
}

// a*d - b*c over exact entries.
Exp minor2(const Exp& a, const Exp& b, const Exp& c, const Exp& d)
{
    return combine(product(a, d), product(b, c), -1.0);
}

int orientExact(const Point& a, const Point& b, const Point& c, const Point& q)
{
    ArenaScope scope;
    const Exp ax = difference(a.x, q.x), ay = difference(a.y, q.y), az = difference(a.z, q.z);
    const Exp bx = difference(b.x, q.x), by = difference(b.y, q.y), bz = difference(b.z, q.z);
    const Exp cx = difference(c.x, q.x), cy = difference(c.y, q.y), cz = difference(c.z, q.z);
    const Exp t0 = product(ax, minor2(by, bz, cy, cz));
    const Exp t1 = product(bx, minor2(ay, az, cy, cz));
    const Exp t2 = product(cx, minor2(ay, az, by, bz));
    return signOf(combine(combine(t0, t1, -1.0), t2, 1.0));
}

Exp liftOf(const Exp& x, const Exp& y, const Exp& z)
{
    return combine(combine(product(x, x), product(y, y), 1.0), product(z, z), 1.0);
}

int inSphereExact(const Point* p, const Point& q)
{
    ArenaScope scope;
    Exp x[4], y[4], z[4], l[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = difference(p[i].x, q.x);
        y[i] = difference(p[i].y, q.y);
        z[i] = difference(p[i].z, q.z);
        l[i] = liftOf(x[i], y[i], z[i]);
    }
    // Laplace expansion along the column pairs (x, y) and (z, lift).
    auto xy = [&](int i, int j) {
        return minor2(x[i], y[i], x[j], y[j]);
    };
    auto zl = [&](int i, int j) {
        return minor2(z[i], l[i], z[j], l[j]);
    };
    Exp det = product(xy(0, 1), zl(2, 3));
    det = combine(det, product(xy(0, 2), zl(1, 3)), -1.0);
    det = combine(det, product(xy(0, 3), zl(1, 2)), 1.0);
    det = combine(det, product(xy(1, 2), zl(0, 3)), 1.0);
    det = combine(det, product(xy(1, 3), zl(0, 2)), -1.0);
    det = combine(det, product(xy(2, 3), zl(0, 1)), 1.0);
    return signOf(det);
}

int inCircleExact(const UV& a, const UV& b, const UV& c, const UV& d)
{
    ArenaScope scope;
    const Exp au = difference(a.u, d.u), av = difference(a.v, d.v);
    const Exp bu = difference(b.u, d.u), bv = difference(b.v, d.v);
    const Exp cu = difference(c.u, d.u), cv = difference(c.v, d.v);
    const Exp al = combine(product(au, au), product(av, av), 1.0);
    const Exp bl = combine(product(bu, bu), product(bv, bv), 1.0);
    const Exp cl = combine(product(cu, cu), product(cv, cv), 1.0);
    const Exp t0 = product(al, minor2(bu, bv, cu, cv));
    const Exp t1 = product(bl, minor2(au, av, cu, cv));
    const Exp t2 = product(cl, minor2(au, av, bu, bv));
    return signOf(combine(combine(t0, t1, -1.0), t2, 1.0));
}

int orient2dExact(const UV& a, const UV& b, const UV& c)
{
    ArenaScope scope;
    return signOf(minor2(difference(a.u, c.u), difference(a.v, c.v), difference(b.u, c.u),
                         difference(b.v, c.v)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

double orient3d(const Point& p0, const Point& p1, const Point& p2, const Point& p3)
{
    auto [a1, a2, a3, det] = plainOrientation(p0, p1, p2, p3);
    auto length = [](const Point& a) {
        return std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z);
    };
    const double l = std::max(std::max(length(a1), length(a2)), length(a3));
    if (((l * 1e-14) * l) * l > std::fabs(det)) {
        ExactMatrix m;
        for (const Point* pk : {&p1, &p2, &p3}) {
            m.push_back({Expansion::fromDifference(pk->x, p0.x),
                         Expansion::fromDifference(pk->y, p0.y),
                         Expansion::fromDifference(pk->z, p0.z)});
        }
        det = exactDeterminant(m).estimate();
    }
    return det / 6.0;
}

double orient3d(const Cell& cell, const std::vector<Point>& points)
{
    return orient3d(points[std::size_t(cell[0])], points[std::size_t(cell[1])],
                    points[std::size_t(cell[2])], points[std::size_t(cell[3])]);
}

namespace {

// The determinant as the sum of its n! monomials over the rows p_r - q (and their lift), each
// with its absolute value summed into a bound: decided when the sum is clear of 512 epsilons of
// the bound. A second, tighter look before the exact evaluation.
bool permutationFilter(const Point* p, int n, const Point& q, bool lifted, int& sign)
{
    double m[4][4];
    for (int r = 0; r < n; ++r) {
        m[r][0] = p[r].x - q.x;
        m[r][1] = p[r].y - q.y;
        m[r][2] = p[r].z - q.z;
        if (lifted)
            m[r][3] = (m[r][1] * m[r][1] + m[r][0] * m[r][0]) + m[r][2] * m[r][2];
    }
    int sigma[4] = {0, 1, 2, 3};
    double det = 0.0;
    double bound = 0.0;
    do {
        double product = 1.0;
        int inversions = 0;
        for (int i = 0; i < n; ++i) {
            product *= m[i][sigma[i]];
            for (int j = i + 1; j < n; ++j)
                inversions += sigma[i] > sigma[j];
        }
        det += inversions % 2 == 0 ? product : -product;
        bound += std::fabs(product);
    } while (std::next_permutation(sigma, sigma + n));
    if (std::fabs(det) > bound * 512.0 * kEpsilon) {
        sign = det > 0.0 ? 1 : -1;
        return true;
    }
    return false;
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Exact signs in integer arithmetic. Most degenerate inputs (points on grids, on planes and
// spheres of a drawn model) have coordinate differences that are exact doubles of nearly equal
// magnitude; scaled by a common power of two such differences are integers below 2^62, and the
// determinants become short fixed-width integer sums that are far cheaper than expansions. When
// a difference is rounded, subnormal or the magnitudes are too far apart, the caller falls back
// on the expansions.

using u64 = std::uint64_t;
using i128 = __int128;
using u128 = unsigned __int128;

// Two's complement integer of five 64-bit limbs, least significant first (the largest value
// needed, a lift times a cofactor summed four times, stays below 2^318).
struct Wide {
    u64 limb[5] = {0, 0, 0, 0, 0};
};

Wide negated(const Wide& w)
{
    Wide out;
    u64 carry = 1;
    for (int i = 0; i < 5; ++i) {
        const u128 v = u128(~w.limb[i]) + carry;
        out.limb[i] = u64(v);
        carry = u64(v >> 64);
    }
    return out;
}

Wide sum(const Wide& a, const Wide& b)
{
    Wide out;
    u64 carry = 0;
    for (int i = 0; i < 5; ++i) {
        const u128 v = u128(a.limb[i]) + b.limb[i] + carry;
        out.limb[i] = u64(v);
        carry = u64(v >> 64);
    }
    return out;
}

bool isNegative(const Wide& w)
{
    return (w.limb[4] >> 63) != 0;
}

int signOf(const Wide& w)
{
    if (isNegative(w))
        return -1;
    return (w.limb[0] | w.limb[1] | w.limb[2] | w.limb[3] | w.limb[4]) != 0 ? 1 : 0;
}

// Magnitude limbs times magnitude limbs (the product must fit five limbs), signed.
template <int NA, int NB> Wide signedProduct(const u64 (&a)[NA], const u64 (&b)[NB], bool negative)
{
    static_assert(NA + NB <= 5);
    Wide out;
    for (int i = 0; i < NA; ++i) {
        u64 carry = 0;
        for (int j = 0; j < NB; ++j) {
            const u128 v = u128(a[i]) * b[j] + out.limb[i + j] + carry;
            out.limb[i + j] = u64(v);
            carry = u64(v >> 64);
        }
        out.limb[i + NB] = carry;
    }
    return negative ? negated(out) : out;
}

// The magnitude of a signed Wide below 2^192 as three limbs.
void magnitude3(const Wide& w, u64 (&m)[3], bool& negative)
{
    negative = isNegative(w);
    const Wide a = negative ? negated(w) : w;
    m[0] = a.limb[0];
    m[1] = a.limb[1];
    m[2] = a.limb[2];
}

// a * b with |a| < 2^62 and |b| < 2^126.
Wide productSmall(std::int64_t a, i128 b)
{
    const u64 ma[1] = {a < 0 ? u64(-a) : u64(a)};
    const u128 mb = b < 0 ? u128(-b) : u128(b);
    const u64 limbs[2] = {u64(mb), u64(mb >> 64)};
    return signedProduct(ma, limbs, (a < 0) != (b < 0));
}

// Writes each value as an integer times one common power of two: false when a value is not
// normal (nor zero) or the integers would reach 2^widest.
template <int R>
bool splitToCommonExponent(const double (&v)[R][3], int widest, std::int64_t (&m)[R][3])
{
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (int r = 0; r < R; ++r) {
        for (int k = 0; k < 3; ++k) {
            if (v[r][k] == 0.0)
                continue;
            const u64 bits = std::bit_cast<u64>(v[r][k]);
            const int exponent = int((bits >> 52) & 0x7ff);
            if (exponent == 0 || exponent == 0x7ff)
                return false;
            const u64 mantissa = (bits & ((u64(1) << 52) - 1)) | (u64(1) << 52);
            // |x| = mantissa * 2^(exponent - 1075) < 2^(exponent - 1022)
            lowest = std::min(lowest, exponent - 1075 + std::countr_zero(mantissa));
            highest = std::max(highest, exponent - 1022);
        }
    }
    if (lowest == std::numeric_limits<int>::max()) {
        for (auto& row : m)
            row[0] = row[1] = row[2] = 0;
        return true;
    }
    if (highest - lowest > widest)
        return false;
    for (int r = 0; r < R; ++r) {
        for (int k = 0; k < 3; ++k) {
            if (v[r][k] == 0.0) {
                m[r][k] = 0;
                continue;
            }
            const u64 bits = std::bit_cast<u64>(v[r][k]);
            const int exponent = int((bits >> 52) & 0x7ff);
            const u64 mantissa = (bits & ((u64(1) << 52) - 1)) | (u64(1) << 52);
            const int shift = exponent - 1075 - lowest;  // exact: no set bit below `lowest`
            const u64 magnitude = shift >= 0 ? mantissa << shift : mantissa >> -shift;
            m[r][k] = (bits >> 63) ? -std::int64_t(magnitude) : std::int64_t(magnitude);
        }
    }
    return true;
}

// The differences p_r - q (each coordinate) as differences of the coordinates themselves, each
// an integer times one common power of two: false when a coordinate is not normal (nor zero) or
// the integers would reach 2^61 (so that no difference reaches 2^62).
template <int N> bool coordinateDifferences(const Point* p, const Point& q, std::int64_t (&d)[N][3])
{
    double c[N + 1][3];
    for (int r = 0; r < N; ++r) {
        c[r][0] = p[r].x;
        c[r][1] = p[r].y;
        c[r][2] = p[r].z;
    }
    c[N][0] = q.x;
    c[N][1] = q.y;
    c[N][2] = q.z;
    std::int64_t m[N + 1][3];
    if (!splitToCommonExponent(c, 61, m))
        return false;
    for (int r = 0; r < N; ++r) {
        for (int k = 0; k < 3; ++k)
            d[r][k] = m[r][k] - m[N][k];
    }
    return true;
}

// Splits the differences p_r - q (each coordinate) into integers with one common power of two:
// false when a difference is not normal or the integers would reach 2^62. Where a difference is
// not exact in floating point, the coordinates are split instead.
template <int N> bool integerDifferences(const Point* p, const Point& q, std::int64_t (&d)[N][3])
{
    double v[N][3];
    for (int r = 0; r < N; ++r) {
        const double coordinates[3][2] = {{p[r].x, q.x}, {p[r].y, q.y}, {p[r].z, q.z}};
        for (int k = 0; k < 3; ++k) {
            const double a = coordinates[k][0];
            const double b = coordinates[k][1];
            const double x = a - b;
            const double bv = a - x;
            const double av = x + bv;
            if ((a - av) + (bv - b) != 0.0)  // the rounding error of a - b (NaN for inf/NaN)
                return coordinateDifferences<N>(p, q, d);
            v[r][k] = x;
        }
    }
    return splitToCommonExponent(v, 62, d);
}

inline i128 minor2(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
{
    return i128(a) * d - i128(b) * c;
}

// Sign of the 3 x 3 determinant of the rows p_r - q, or false when not decidable in integers.
bool orientByIntegers(const Point* p, const Point& q, int& sign)
{
    std::int64_t d[3][3];
    if (!integerDifferences<3>(p, q, d))
        return false;
    const Wide t0 = productSmall(d[0][0], minor2(d[1][1], d[1][2], d[2][1], d[2][2]));
    const Wide t1 = productSmall(d[1][0], minor2(d[0][1], d[0][2], d[2][1], d[2][2]));
    const Wide t2 = productSmall(d[2][0], minor2(d[0][1], d[0][2], d[1][1], d[1][2]));
    sign = signOf(sum(sum(t0, negated(t1)), t2));
    return true;
}

// Sign of the lifted 4 x 4 determinant with rows (p_r - q, |p_r - q|^2), or false when not
// decidable in integers.
bool inSphereByIntegers(const Point* p, const Point& q, int& sign)
{
    std::int64_t d[4][3];
    if (!integerDifferences<4>(p, q, d))
        return false;
    auto cofactor = [&](int i, int j, int k) {
        // Determinant of the (x, y, z) rows i, j, k.
        const Wide t0 = productSmall(d[i][2], minor2(d[j][0], d[j][1], d[k][0], d[k][1]));
        const Wide t1 = productSmall(d[j][2], minor2(d[i][0], d[i][1], d[k][0], d[k][1]));
        const Wide t2 = productSmall(d[k][2], minor2(d[i][0], d[i][1], d[j][0], d[j][1]));
        return sum(sum(t0, negated(t1)), t2);
    };
    auto liftTimes = [&](int r, const Wide& c) {
        const u128 lift = u128(i128(d[r][0]) * d[r][0]) + u128(i128(d[r][1]) * d[r][1]) +
                          u128(i128(d[r][2]) * d[r][2]);
        const u64 l[2] = {u64(lift), u64(lift >> 64)};
        u64 m[3];
        bool negative = false;
        magnitude3(c, m, negative);
        return signedProduct(m, l, negative);
    };
    // Laplace expansion along the lift column: sum over r of (-1)^(r + 3) l_r M_r.
    const Wide t0 = liftTimes(0, cofactor(1, 2, 3));
    const Wide t1 = liftTimes(1, cofactor(0, 2, 3));
    const Wide t2 = liftTimes(2, cofactor(0, 1, 3));
    const Wide t3 = liftTimes(3, cofactor(0, 1, 2));
    sign = signOf(sum(sum(negated(t0), t1), sum(negated(t2), t3)));
    return true;
}

// Whether det clears factor x u x permanent, where rounding cannot have moved it across zero: the
// sign, if so. Trusted only for a permanent above 1e-200, where an underflowing product errs far
// below the margin.
bool decidedByPermanent(double det, double permanent, double factor, int& sign)
{
    if (!(permanent >= 1e-200))
        return false;
    const double bound = factor * kUnit * permanent;
    if (det > bound || -det > bound) {
        sign = det > 0.0 ? 1 : -1;
        return true;
    }
    return false;
}

// The orientation determinant against a bound from its own permanent, as inSphereByPermanent
// below: the classic bound of this sequence of operations is (7 + 56u)u times the permanent, the
// one used 12u, trusted where no entry exceeds 1e50 and the permanent is above 1e-200.
bool orientByPermanent(const Point& a, const Point& b, const Point& c, const Point& q, int& sign)
{
    const double adx = a.x - q.x, ady = a.y - q.y, adz = a.z - q.z;
    const double bdx = b.x - q.x, bdy = b.y - q.y, bdz = b.z - q.z;
    const double cdx = c.x - q.x, cdy = c.y - q.y, cdz = c.z - q.z;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double m = std::max({std::fabs(adx), std::fabs(ady), std::fabs(adz), std::fabs(bdx),
                               std::fabs(bdy), std::fabs(bdz), std::fabs(cdx), std::fabs(cdy),
                               std::fabs(cdz)});
    if (!(m <= 1e50))
        return false;  // also for a NaN
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
    return decidedByPermanent(det, permanent, 12.0, sign);
}

}  // namespace

int orientSignExact(const Point& a, const Point& b, const Point& c, const Point& q)
{
    int sign = 0;
    if (orientByPermanent(a, b, c, q, sign))
        return sign;
    const Point p[3] = {a, b, c};
    if (orientByIntegers(p, q, sign))
        return sign;
    if (permutationFilter(p, 3, q, false, sign))
        return sign;
    return orientExact(a, b, c, q);
}

namespace {

// The in-sphere determinant evaluated as the fast filter evaluates it, against a bound from its
// own permanent: the sum, over the lift column's terms, of each lift times the absolute values of
// the products in its cofactor. Rounding moves this evaluation by less than (16 + 224u)u times
// that permanent (u = 2^-53; the classic bound of exactly this sequence of operations), which is
// far tighter than the fast filter's bound from the largest lift alone: the near-degenerate cases
// it sends here are mostly decided by a hundred operations instead of an exact evaluation. The
// bound used is 24u, and it is only trusted where no product overflows (lifts below 1e50) and
// the permanent is above 1e-200: a product that underflows errs by at most 2^-1075, which the
// later factors (below 1e75) cannot grow beyond the margin between 16u and 24u of such a
// permanent.
bool inSphereByPermanent(const Point& a, const Point& b, const Point& c, const Point& d,
                         const Point& q, int& sign)
{
    const double ax = a.x - q.x, ay = a.y - q.y, az = a.z - q.z;
    const double bx = b.x - q.x, by = b.y - q.y, bz = b.z - q.z;
    const double cx = c.x - q.x, cy = c.y - q.y, cz = c.z - q.z;
    const double dx = d.x - q.x, dy = d.y - q.y, dz = d.z - q.z;
    const double axby = ax * by, bxay = bx * ay, bxcy = bx * cy, cxby = cx * by;
    const double cxdy = cx * dy, dxcy = dx * cy, dxay = dx * ay, axdy = ax * dy;
    const double axcy = ax * cy, cxay = cx * ay, bxdy = bx * dy, dxby = dx * by;
    const double ab = axby - bxay, bc = bxcy - cxby, cd = cxdy - dxcy;
    const double da = dxay - axdy, ac = axcy - cxay, bd = bxdy - dxby;
    const double abc = az * bc - bz * ac + cz * ab;
    const double bcd = bz * cd - cz * bd + dz * bc;
    const double cda = cz * da + dz * ac + az * cd;
    const double dab = dz * ab + az * bd + bz * da;
    const double al = ax * ax + ay * ay + az * az;
    const double bl = bx * bx + by * by + bz * bz;
    const double cl = cx * cx + cy * cy + cz * cz;
    const double dl = dx * dx + dy * dy + dz * dz;
    const double det = (dl * abc - cl * dab) + (bl * cda - al * bcd);
    const double ml = std::max(std::max(al, bl), std::max(cl, dl));
    if (!(ml <= 1e50))
        return false;  // also for a NaN
    const double azp = std::fabs(az), bzp = std::fabs(bz), czp = std::fabs(cz),
                 dzp = std::fabs(dz);
    const double abp = std::fabs(axby) + std::fabs(bxay), bcp = std::fabs(bxcy) + std::fabs(cxby);
    const double cdp = std::fabs(cxdy) + std::fabs(dxcy), dap = std::fabs(dxay) + std::fabs(axdy);
    const double acp = std::fabs(axcy) + std::fabs(cxay), bdp = std::fabs(bxdy) + std::fabs(dxby);
    const double permanent = (cdp * bzp + bdp * czp + bcp * dzp) * al +
                             (dap * czp + acp * dzp + cdp * azp) * bl +
                             (abp * dzp + bdp * azp + dap * bzp) * cl +
                             (bcp * azp + acp * bzp + abp * czp) * dl;
    return decidedByPermanent(det, permanent, 24.0, sign);
}

}  // namespace

int inSphereSignExact(const Point& a, const Point& b, const Point& c, const Point& d,
                      const Point& q)
{
    int sign = 0;
    if (inSphereByPermanent(a, b, c, d, q, sign))
        return sign;
    const Point p[4] = {a, b, c, d};
    if (inSphereByIntegers(p, q, sign))
        return sign;
    if (permutationFilter(p, 4, q, true, sign))
        return sign;
    return inSphereExact(p, q);
}

int exactDeterminantSign(const std::vector<Point>& points, const Point& q, bool lifted)
{
    if (lifted)
        return inSphereSign(points[0], points[1], points[2], points[3], q);
    return orientSign(points[0], points[1], points[2], q);
}

int inCircle(const UV& a, const UV& b, const UV& c, const UV& d)
{
    const double adx = a.u - d.u, ady = a.v - d.v;
    const double bdx = b.u - d.u, bdy = b.v - d.v;
    const double cdx = c.u - d.u, cdy = c.v - d.v;
    const double bxcy = bdx * cdy, cxby = cdx * bdy;
    const double cxay = cdx * ady, axcy = adx * cdy;
    const double axby = adx * bdy, bxay = bdx * ady;
    const double al = adx * adx + ady * ady;
    const double bl = bdx * bdx + bdy * bdy;
    const double cl = cdx * cdx + cdy * cdy;
    const double det = al * (bxcy - cxby) + bl * (cxay - axcy) + cl * (axby - bxay);
    const double permanent = al * (std::fabs(bxcy) + std::fabs(cxby)) +
                             bl * (std::fabs(cxay) + std::fabs(axcy)) +
                             cl * (std::fabs(axby) + std::fabs(bxay));
    if (permanent >= detail::kTinyPermanent) {
        const double bound = kInCircleBound * permanent;
        if (det > bound)
            return 1;
        if (det < -bound)
            return -1;
    }
    return inCircleExact(a, b, c, d);
}

int orient2d(const UV& a, const UV& b, const UV& c)
{
    const double t1 = (b.v - c.v) * (a.u - c.u);
    const double t2 = (b.u - c.u) * (a.v - c.v);
    const double det = t1 - t2;
    if (std::fabs(det) > (std::fabs(t2) + std::fabs(t1)) * 16.0 * kEpsilon)
        return det > 0.0 ? 1 : -1;
    return orient2dExact(a, b, c);
}

bool positiveCell(Cell& cell, const std::vector<Point>& points, Cell& out)
{
    const Point& p0 = points[std::size_t(cell[0])];
    const int s = orientSign(points[std::size_t(cell[1])], points[std::size_t(cell[2])],
                             points[std::size_t(cell[3])], p0);
    if (s == 0)
        return false;
    if (s < 0)
        std::swap(cell[1], cell[2]);
    out = cell;
    return true;
}

Box triangleBounds(const Triangle& triangle, const std::vector<Point>& points)
{
    Box box{1e100, 1e100, 1e100, -1e100, -1e100, -1e100};
    for (std::int32_t v : triangle.v) {
        const Point& p = points[std::size_t(v)];
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::min(box[2], p.z);
        box[3] = std::max(box[3], p.x);
        box[4] = std::max(box[4], p.y);
        box[5] = std::max(box[5], p.z);
    }
    return box;
}

bool nearerToCentre::operator()(std::int32_t i, std::int32_t j) const
{
    const Point& c = (*points)[std::size_t(centre)];
    auto distance = [&](std::int32_t k) {
        const Point& p = (*points)[std::size_t(k)];
        const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    return distance(i) < distance(j);
}

bool lessOnAxis::operator()(std::int32_t i, std::int32_t j) const
{
    const double a = coordinate((*points)[std::size_t(i)], axis);
    const double b = coordinate((*points)[std::size_t(j)], axis);
    if (a != b)
        return a < b;
    return i < j;
}

bool lessBoxCentre::operator()(std::int32_t i, std::int32_t j) const
{
    const Box a = triangleBounds((*triangles)[std::size_t(i)], *points);
    const Box b = triangleBounds((*triangles)[std::size_t(j)], *points);
    return a[std::size_t(axis)] + a[std::size_t(axis) + 3] <
           b[std::size_t(axis)] + b[std::size_t(axis) + 3];
}

bool longerEdgeFirst::operator()(const std::pair<std::int32_t, std::int32_t>& i,
                                 const std::pair<std::int32_t, std::int32_t>& j) const
{
    auto length2 = [&](const std::pair<std::int32_t, std::int32_t>& e) {
        const Point& a = (*points)[std::size_t(e.first)];
        const Point& b = (*points)[std::size_t(e.second)];
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        return dx * dx + dy * dy + dz * dz;
    };
    const double li = length2(i);
    const double lj = length2(j);
    if (li != lj)
        return li > lj;
    return i < j;
}

}  // namespace vrix::meshing
