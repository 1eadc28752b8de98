/*
 * Keeps sums, products and determinants of doubles exact by storing the rounding error of each
 * operation as a further term. Everything is built on add, which the products and the cofactor
 * expansion call term by term, so its ordering of terms is what lets the sign be read from the
 * last one.
 */
#include "meshing/native/expansion.h"

#include <cmath>

namespace vrix::meshing {

void twoProduct(double a, double b, double& p, double& err)
{
    p = a * b;
    // The fused operation rounds once, so it yields exactly what rounding a * b lost, barring
    // overflow and underflow.
    err = std::fma(a, b, -p);
}

void Expansion::add(double x)
{
    // Written in place: after reading term i at most i error terms have been kept, so the
    // output never overtakes the input.
    double q = x;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        double s = 0.0;
        double err = 0.0;
        twoSum(q, terms[i], s, err);
        if (err != 0.0)  // a NaN counts as not zero
            terms[kept++] = err;
        // The rounded sum moves on to the next larger term while its error stays behind, so the
        // terms remain in increasing magnitude.
        q = s;
    }
    terms.resize(kept);
    // Full cancellation leaves a single 0: adding -3 to {3} keeps no error and ends with q = 0.
    if (q != 0.0 || terms.empty())
        terms.push_back(q);
}

Expansion Expansion::fromDifference(double a, double b)
{
    Expansion e;
    e.terms.reserve(2);
    e.terms.push_back(a);
    e.add(-b);
    return e;
}

Expansion Expansion::multiply(const Expansion& e, const Expansion& f)
{
    Expansion out;
    // Each partial product adds two doubles, and each add lengthens the expansion by at most one
    // term.
    out.terms.reserve(2 * e.terms.size() * f.terms.size());
    for (double a : e.terms) {
        for (double b : f.terms) {
            double p = 0.0;
            double err = 0.0;
            twoProduct(a, b, p, err);
            out.add(err);
            out.add(p);
        }
    }
    return out;
}

double Expansion::estimate() const
{
    double sum = 0.0;
    for (double t : terms)
        sum += t;
    return sum;
}

int Expansion::sign() const
{
    if (terms.empty())
        return 0;
    // The terms do not overlap, so the smaller ones together cannot outweigh the last.
    const double last = terms.back();
    return last > 0.0 ? 1 : (last < 0.0 ? -1 : 0);
}

Expansion scaleExpansion(Expansion accumulator, const Expansion& e, int k)
{
    for (double t : e.terms)
        accumulator.add(double(k) * t);
    return accumulator;
}

Expansion exactDeterminant(const ExactMatrix& matrix)
{
    const std::size_t n = matrix.size();
    if (n == 0)
        return {};
    if (n == 1)
        return matrix[0][0];
    Expansion accumulator;
    // One buffer serves every column, its rows cleared and refilled without row 0 and column i
    // before each recursive call.
    ExactMatrix minor(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t r = 1; r < n; ++r) {
            std::vector<Expansion>& row = minor[r - 1];
            row.clear();
            for (std::size_t c = 0; c < n; ++c) {
                if (c != i)
                    row.push_back(matrix[r][c]);
            }
        }
        const Expansion product = Expansion::multiply(matrix[0][i], exactDeterminant(minor));
        // Signs alternate along the first row: a 2 by 2 matrix gives m00 * m11 - m01 * m10.
        accumulator = scaleExpansion(std::move(accumulator), product, i % 2 == 0 ? 1 : -1);
    }
    return accumulator;
}

}  // namespace vrix::meshing
