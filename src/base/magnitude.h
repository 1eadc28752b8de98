#pragma once

#include <cmath>

// A monitored value worth charting: finite, and far enough below the largest double that sums
// and lengths taken of it stay finite.
inline bool usableMonitorValue(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e299;
}

// The length of a vector. The plain square root of the sum of the squares, as long as the
// squares fit in a double: readers of the same files then agree to the last bit. Only when they
// overflow is the sum taken scaled by the largest component, so that components a double holds
// give a finite length whenever the length itself is one.
inline double vectorMagnitude(double x, double y, double z)
{
    const double squares = x * x + y * y + z * z;
    if (std::isfinite(squares))
        return std::sqrt(squares);
    return std::hypot(x, y, z);
}
