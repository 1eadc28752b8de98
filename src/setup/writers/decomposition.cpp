/*
 * Splits a core count into prime factors and hands them out over the three axes of the mesh's
 * bounding box, which pointsExtent measures for hierarchicalFactors.
 */
#include "setup/writers/decomposition.h"

#include <algorithm>

std::array<int, 3> hierarchicalFactors(int cores, const QVector3D& extent)
{
    QList<int> primes;
    for (int n = std::max(cores, 1), p = 2; n > 1;) {
        if (p * p > n) {
            primes.append(n);
            break;
        }
        if (n % p == 0) {
            primes.append(p);
            n /= p;
        } else {
            ++p;
        }
    }
    std::sort(primes.begin(), primes.end(), std::greater<int>());
    // Without a mesh to measure, split as evenly as a cube would be.
    const QVector3D size = extent.isNull() ? QVector3D(1, 1, 1) : extent;
    std::array<int, 3> counts{1, 1, 1};
    // For 12 cores and an extent of (4, 2, 1) the factors 3, 2, 2 go to x, y and x, giving (6, 2,
    // 1). The strict comparison leaves a tie with the earlier axis.
    for (int prime : primes) {
        int best = 0;
        for (int axis = 1; axis < 3; ++axis)
            if (size[axis] / counts[axis] > size[best] / counts[best])
                best = axis;
        counts[best] *= prime;
    }
    return counts;
}

QVector3D pointsExtent(const QList<QVector3D>& points)
{
    if (points.isEmpty())
        return {};
    // Starting from a point instead of zero keeps the origin out of the box.
    QVector3D lo = points.front(), hi = points.front();
    for (const QVector3D& p : points) {
        lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
        hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
    }
    return hi - lo;
}
