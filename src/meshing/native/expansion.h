#pragma once

// Exact arithmetic on floating-point expansions: a value held as the unrounded sum of
// non-overlapping doubles, smallest magnitude first. Differences, products and determinants of
// doubles are exact in this form, which is what the geometric predicates fall back on when a
// floating-point evaluation is too close to zero to be trusted.

#include <vector>

namespace vrix::meshing {

class Expansion {
public:
    // Terms in increasing magnitude, non-overlapping; no zero term except the single term 0 of a
    // zero value. Empty when never added to (value 0).
    std::vector<double> terms;

    // Adds x exactly (growing the expansion, zero terms eliminated).
    void add(double x);

    // The exact value a - b (at most two terms).
    static Expansion fromDifference(double a, double b);

    // The exact product e * f: every partial product added term by term (not compressed).
    static Expansion multiply(const Expansion& e, const Expansion& f);

    // The floating sum of the terms, smallest first, starting from 0.
    double estimate() const;

    // The sign of the value: the sign of the largest term; 0 when it is 0 or there is none.
    int sign() const;
};

// Adds k * t for every term t of e, in term order, into the accumulator. Exact when every k * t
// is exact (k = +1 or -1).
Expansion scaleExpansion(Expansion accumulator, const Expansion& e, int k);

// A square matrix of expansions, row by row.
using ExactMatrix = std::vector<std::vector<Expansion>>;

// The exact determinant by cofactor expansion along the first row (an empty matrix gives an
// empty expansion).
Expansion exactDeterminant(const ExactMatrix& matrix);

// Two-sum and two-product: s + err == a + b and p + err == a * b exactly.
inline void twoSum(double q, double e, double& s, double& err)
{
    s = e + q;
    const double bv = s - q;
    err = (q - (s - bv)) + (e - bv);
}

void twoProduct(double a, double b, double& p, double& err);

}  // namespace vrix::meshing
