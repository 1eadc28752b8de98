// The exact predicates against exact rational arithmetic (GMP) on random and near-degenerate
// cases: coplanar, cospherical, cocircular and collinear sets, and the same nudged by a few ulps.
// VRIX_ORACLE_CASES sets the number of cases per family (default 2000; a million by hand).

#include "meshing/native/expansion.h"
#include "meshing/native/predicates.h"

#include <gtest/gtest.h>

#include <gmp.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace vrix::meshing {
namespace {

class Rational {
public:
    Rational() { mpq_init(q); }
    explicit Rational(double d)
    {
        mpq_init(q);
        mpq_set_d(q, d);
    }
    Rational(const Rational& o)
    {
        mpq_init(q);
        mpq_set(q, o.q);
    }
    Rational& operator=(const Rational& o)
    {
        mpq_set(q, o.q);
        return *this;
    }
    ~Rational() { mpq_clear(q); }
    friend Rational operator+(const Rational& a, const Rational& b)
    {
        Rational r;
        mpq_add(r.q, a.q, b.q);
        return r;
    }
    friend Rational operator-(const Rational& a, const Rational& b)
    {
        Rational r;
        mpq_sub(r.q, a.q, b.q);
        return r;
    }
    friend Rational operator*(const Rational& a, const Rational& b)
    {
        Rational r;
        mpq_mul(r.q, a.q, b.q);
        return r;
    }
    int sign() const { return mpq_sgn(q); }
    bool operator==(const Rational& o) const { return mpq_equal(q, o.q) != 0; }

private:
    mpq_t q;
};

using Matrix = std::vector<std::vector<Rational>>;

Rational determinant(const Matrix& m)
{
    const std::size_t n = m.size();
    if (n == 1)
        return m[0][0];
    Rational sum;
    for (std::size_t c = 0; c < n; ++c) {
        Matrix minor;
        for (std::size_t r = 1; r < n; ++r) {
            std::vector<Rational> row;
            for (std::size_t k = 0; k < n; ++k) {
                if (k != c)
                    row.push_back(m[r][k]);
            }
            minor.push_back(row);
        }
        const Rational term = m[0][c] * determinant(minor);
        sum = c % 2 == 0 ? sum + term : sum - term;
    }
    return sum;
}

int orientOracle(const Point& a, const Point& b, const Point& c, const Point& q)
{
    Matrix m;
    for (const Point* p : {&a, &b, &c})
        m.push_back({Rational(p->x) - Rational(q.x), Rational(p->y) - Rational(q.y),
                     Rational(p->z) - Rational(q.z)});
    return determinant(m).sign();
}

int inSphereOracle(const Point* p, const Point& q)
{
    Matrix m;
    for (int i = 0; i < 4; ++i) {
        const Rational x = Rational(p[i].x) - Rational(q.x);
        const Rational y = Rational(p[i].y) - Rational(q.y);
        const Rational z = Rational(p[i].z) - Rational(q.z);
        m.push_back({x, y, z, x * x + y * y + z * z});
    }
    return determinant(m).sign();
}

int inCircleOracle(const UV& a, const UV& b, const UV& c, const UV& d)
{
    Matrix m;
    for (const UV* p : {&a, &b, &c}) {
        const Rational u = Rational(p->u) - Rational(d.u);
        const Rational v = Rational(p->v) - Rational(d.v);
        m.push_back({u, v, u * u + v * v});
    }
    return determinant(m).sign();
}

int orient2dOracle(const UV& a, const UV& b, const UV& c)
{
    return determinant({{Rational(a.u) - Rational(c.u), Rational(a.v) - Rational(c.v)},
                        {Rational(b.u) - Rational(c.u), Rational(b.v) - Rational(c.v)}})
        .sign();
}

int caseCount()
{
    const char* env = std::getenv("VRIX_ORACLE_CASES");
    return env ? std::max(1, std::atoi(env)) : 2000;
}

// Random doubles, points with coordinates that are small integers times a power of two shifted
// by a dyadic offset (so that exact degeneracies survive), and nudges by a few ulps.
class Cases {
public:
    explicit Cases(std::uint64_t seed) : random(seed) {}

    double uniform() { return std::uniform_real_distribution<double>(-1.0, 1.0)(random); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    // Zero stays: nudging it would make a subnormal, whose products underflow; expansion
    // arithmetic is exact only without underflow (normalised mesher coordinates never come
    // near that range).
    double nudge(double x)
    {
        if (x == 0.0)
            return x;
        const int steps = integer(-3, 3);
        for (int i = 0; i < std::abs(steps); ++i)
            x = std::nextafter(x, steps > 0 ? HUGE_VAL : -HUGE_VAL);
        return x;
    }
    // Scale 2^k and an offset that keeps small-integer coordinates exact.
    void frame(double& scale, Point& offset)
    {
        scale = std::ldexp(1.0, integer(-30, 10));
        offset = {integer(-64, 64) * 0.125, integer(-64, 64) * 0.125, integer(-64, 64) * 0.125};
    }
    Point random3() { return {uniform(), uniform(), uniform()}; }
    Point nudged(Point p) { return {nudge(p.x), nudge(p.y), nudge(p.z)}; }

    std::mt19937_64 random;
};

// Integer points on the sphere of radius 13 and the circle of radius 25.
std::vector<Point> spherePoints()
{
    std::vector<Point> out;
    for (int x = -13; x <= 13; ++x)
        for (int y = -13; y <= 13; ++y)
            for (int z = -13; z <= 13; ++z)
                if (x * x + y * y + z * z == 169)
                    out.push_back({double(x), double(y), double(z)});
    return out;
}

std::vector<UV> circlePoints()
{
    std::vector<UV> out;
    for (int x = -25; x <= 25; ++x)
        for (int y = -25; y <= 25; ++y)
            if (x * x + y * y == 625)
                out.push_back({double(x), double(y)});
    return out;
}

// Points of the grid (i / 19 - 0.5, ...): rounded, so that differences between them are
// mostly exact doubles with full mantissas, and the corners of one grid cell are cospherical and
// their faces coplanar up to that rounding.
Point gridPoint(int i, int j, int k)
{
    return {i / 19.0 - 0.5, j / 19.0 - 0.5, k / 19.0 - 0.5};
}

Point cellCorner(Cases& c, int i, int j, int k)
{
    const int corner = c.integer(0, 7);
    return gridPoint(i + (corner & 1), j + ((corner >> 1) & 1), k + ((corner >> 2) & 1));
}

TEST(NativePredicateOracle, OrientationSigns)
{
    Cases c(101);
    const int n = caseCount();
    int zeros = 0;
    // The previous case, for the evaluation in pairs: each lane takes one of two unrelated cases.
    Point previous[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int previousSign = orientOracle(previous[0], previous[1], previous[2], previous[3]);
    auto check = [&](const Point& a, const Point& b, const Point& d, const Point& q) {
        const int expected = orientOracle(a, b, d, q);
        zeros += expected == 0;
        ASSERT_EQ(orientSign(a, b, d, q), expected)
            << std::hexfloat << a.x << " " << a.y << " " << a.z << ", " << b.x << " " << b.y << " "
            << b.z << ", " << d.x << " " << d.y << " " << d.z << ", " << q.x << " " << q.y << " "
            << q.z;
        const std::array<int, 2> pair =
            orientSignPair(previous[0], previous[1], previous[2], previous[3], a, b, d, q);
        ASSERT_EQ(pair[0], previousSign);
        ASSERT_EQ(pair[1], expected);
        const std::array<int, 2> swapped =
            orientSignPair(a, b, d, q, previous[0], previous[1], previous[2], previous[3]);
        ASSERT_EQ(swapped[0], expected);
        ASSERT_EQ(swapped[1], previousSign);
        previous[0] = a, previous[1] = b, previous[2] = d, previous[3] = q;
        previousSign = expected;
        ASSERT_EQ(exactDeterminantSign({a, b, d}, q, false), expected);
        ASSERT_EQ(orientSignExact(a, b, d, q), expected);
        const double volume = orient3d(q, a, b, d);
        ASSERT_EQ((volume > 0) - (volume < 0), expected);
    };
    for (int i = 0; i < n; ++i) {
        // Random.
        check(c.random3(), c.random3(), c.random3(), c.random3());
        // Nearly coplanar: the fourth point built in floating point on the plane of three.
        const Point a = c.random3(), b = c.random3(), d = c.random3();
        const double s = c.uniform(), t = c.uniform();
        const Point q{a.x + s * (b.x - a.x) + t * (d.x - a.x),
                      a.y + s * (b.y - a.y) + t * (d.y - a.y),
                      a.z + s * (b.z - a.z) + t * (d.z - a.z)};
        check(a, b, d, q);
        check(a, b, d, c.nudged(q));
        // Exactly coplanar small-integer points in a scaled, shifted frame, and nudged.
        double scale = 1;
        Point offset;
        c.frame(scale, offset);
        auto onPlane = [&](int u, int v) {
            // The plane z = 3x - 2y + 1 in integer coordinates.
            return Point{offset.x + scale * u, offset.y + scale * v,
                         offset.z + scale * (3 * u - 2 * v + 1)};
        };
        const Point p0 = onPlane(c.integer(-9, 9), c.integer(-9, 9));
        const Point p1 = onPlane(c.integer(-9, 9), c.integer(-9, 9));
        const Point p2 = onPlane(c.integer(-9, 9), c.integer(-9, 9));
        const Point p3 = onPlane(c.integer(-9, 9), c.integer(-9, 9));
        check(p0, p1, p2, p3);
        check(p0, p1, p2, c.nudged(p3));
        check(c.nudged(p0), p1, p2, p3);
        // Corners of a grid cell, and grid points a few cells apart.
        const int i0 = c.integer(0, 14), j0 = c.integer(0, 14), k0 = c.integer(0, 14);
        check(cellCorner(c, i0, j0, k0), cellCorner(c, i0, j0, k0), cellCorner(c, i0, j0, k0),
              cellCorner(c, i0, j0, k0));
        check(gridPoint(i0 + c.integer(0, 4), j0, k0 + c.integer(0, 4)),
              gridPoint(i0, j0 + c.integer(0, 4), k0 + c.integer(0, 4)),
              gridPoint(i0 + c.integer(0, 4), j0 + c.integer(0, 4), k0), gridPoint(i0, j0, k0));
    }
    EXPECT_GT(zeros, n / 2);
}

TEST(NativePredicateOracle, InSphereSigns)
{
    Cases c(202);
    const int n = caseCount();
    const std::vector<Point> sphere = spherePoints();
    int zeros = 0;
    auto check = [&](const Point* p, const Point& q) {
        const int expected = inSphereOracle(p, q);
        zeros += expected == 0;
        ASSERT_EQ(inSphereSign(p[0], p[1], p[2], p[3], q), expected);
        ASSERT_EQ(exactDeterminantSign({p[0], p[1], p[2], p[3]}, q, true), expected);
        ASSERT_EQ(inSphereSignExact(p[0], p[1], p[2], p[3], q), expected);
    };
    for (int i = 0; i < n; ++i) {
        Point p[4] = {c.random3(), c.random3(), c.random3(), c.random3()};
        check(p, c.random3());
        // Cospherical integer points in a scaled, shifted frame; then nudged.
        double scale = 1;
        Point offset;
        c.frame(scale, offset);
        auto pick = [&] {
            const Point& s = sphere[std::size_t(c.integer(0, int(sphere.size()) - 1))];
            return Point{offset.x + scale * s.x, offset.y + scale * s.y, offset.z + scale * s.z};
        };
        Point on[4] = {pick(), pick(), pick(), pick()};
        const Point q = pick();
        check(on, q);
        check(on, c.nudged(q));
        on[1] = c.nudged(on[1]);
        check(on, q);
        // Nearly cospherical: a random point pushed onto the circumsphere in floating point.
        const Point centre{0.1, -0.2, 0.3};
        const double radius = 0.7;
        auto onSphere = [&] {
            Point d = c.random3();
            const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            return Point{centre.x + radius * d.x / l, centre.y + radius * d.y / l,
                         centre.z + radius * d.z / l};
        };
        Point near[4] = {onSphere(), onSphere(), onSphere(), onSphere()};
        check(near, onSphere());
        // Corners of a grid cell, and grid points a few cells apart.
        const int i0 = c.integer(0, 14), j0 = c.integer(0, 14), k0 = c.integer(0, 14);
        Point corners[4] = {cellCorner(c, i0, j0, k0), cellCorner(c, i0, j0, k0),
                            cellCorner(c, i0, j0, k0), cellCorner(c, i0, j0, k0)};
        check(corners, cellCorner(c, i0, j0, k0));
        auto nearby = [&] {
            return gridPoint(i0 + c.integer(0, 4), j0 + c.integer(0, 4), k0 + c.integer(0, 4));
        };
        Point spread[4] = {nearby(), nearby(), nearby(), nearby()};
        check(spread, nearby());
        // Far below and above unit size, where the floating filter leaves the decision to the
        // exact path: random, cospherical and nudged cospherical.
        for (const int exponent : {-150, -90, 90, 150}) {
            auto scaled = [exponent](const Point& p) {
                return Point{std::ldexp(p.x, exponent), std::ldexp(p.y, exponent),
                             std::ldexp(p.z, exponent)};
            };
            Point far[4] = {scaled(c.random3()), scaled(c.random3()), scaled(c.random3()),
                            scaled(c.random3())};
            check(far, scaled(c.random3()));
            Point round[4] = {scaled(on[0]), scaled(pick()), scaled(on[2]), scaled(on[3])};
            check(round, scaled(q));
            check(round, scaled(c.nudged(q)));
        }
    }
    EXPECT_GT(zeros, n / 4);
}

TEST(NativePredicateOracle, PlanarSigns)
{
    Cases c(303);
    const int n = caseCount();
    const std::vector<UV> circle = circlePoints();
    int zeros = 0;
    auto checkCircle = [&](const UV& a, const UV& b, const UV& d, const UV& q) {
        const int expected = inCircleOracle(a, b, d, q);
        zeros += expected == 0;
        ASSERT_EQ(inCircle(a, b, d, q), expected)
            << a.u << " " << a.v << " " << b.u << " " << b.v << " " << d.u << " " << d.v << " "
            << q.u << " " << q.v;
    };
    auto checkLine = [&](const UV& a, const UV& b, const UV& d) {
        const int expected = orient2dOracle(a, b, d);
        zeros += expected == 0;
        ASSERT_EQ(orient2d(a, b, d), expected);
    };
    auto uv = [&] {
        return UV{c.uniform(), c.uniform()};
    };
    auto nudged = [&](UV p) {
        return UV{c.nudge(p.u), c.nudge(p.v)};
    };
    for (int i = 0; i < n; ++i) {
        checkCircle(uv(), uv(), uv(), uv());
        checkLine(uv(), uv(), uv());
        // Cocircular integer points, scaled and shifted; then nudged.
        double scale = 1;
        Point offset;
        c.frame(scale, offset);
        auto pick = [&] {
            const UV& p = circle[std::size_t(c.integer(0, int(circle.size()) - 1))];
            return UV{offset.x + scale * p.u, offset.y + scale * p.v};
        };
        const UV a = pick(), b = pick(), d = pick(), q = pick();
        checkCircle(a, b, d, q);
        checkCircle(a, b, d, nudged(q));
        // Nearly collinear: every point on one line, built in floating point. The circle
        // through three of them is huge and its sign rests on the last bits.
        const UV start = uv(), end = uv();
        auto along = [&](double t) {
            return UV{start.u + t * (end.u - start.u), start.v + t * (end.v - start.v)};
        };
        const UV l0 = along(c.uniform()), l1 = along(c.uniform()), l2 = along(c.uniform()),
                 l3 = along(c.uniform());
        checkCircle(l0, l1, l2, l3);
        checkLine(l0, l1, l2);
        checkLine(l0, l1, nudged(l2));
        // Exactly collinear small integers.
        const int du = c.integer(-5, 5), dv = c.integer(-5, 5);
        auto onLine = [&](int k) {
            return UV{offset.x + scale * k * du, offset.y + scale * k * dv};
        };
        checkLine(onLine(c.integer(-9, 9)), onLine(c.integer(-9, 9)), onLine(c.integer(-9, 9)));
    }
    EXPECT_GT(zeros, n / 2);
}

// The exact determinant of expansions, and orient3d's exact path, against rationals.
TEST(NativePredicateOracle, ExpansionDeterminants)
{
    Cases c(404);
    const int n = std::max(1, caseCount() / 10);
    for (int i = 0; i < n; ++i) {
        const int size = c.integer(2, 4);
        ExactMatrix exact(static_cast<std::size_t>(size));
        Matrix rational(static_cast<std::size_t>(size));
        for (int r = 0; r < size; ++r) {
            for (int k = 0; k < size; ++k) {
                const double a = c.uniform() * std::ldexp(1.0, c.integer(-40, 40));
                const double b = c.nudge(a) * (c.integer(0, 1) ? 1 : 0.5);
                exact[std::size_t(r)].push_back(Expansion::fromDifference(a, b));
                rational[std::size_t(r)].push_back(Rational(a) - Rational(b));
            }
        }
        const Expansion det = exactDeterminant(exact);
        Rational sum;
        for (double t : det.terms)
            sum = sum + Rational(t);
        ASSERT_TRUE(sum == determinant(rational));
        ASSERT_EQ(det.sign(), determinant(rational).sign());
        // Terms are ordered by increasing magnitude.
        for (std::size_t k = 1; k < det.terms.size(); ++k)
            ASSERT_LT(std::fabs(det.terms[k - 1]), std::fabs(det.terms[k]));
    }
}

}  // namespace
}  // namespace vrix::meshing
