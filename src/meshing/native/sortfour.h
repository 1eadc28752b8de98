#pragma once

// Four values put in increasing order by five compare-exchanges, each a minimum and a maximum
// rather than a branch: the face and edge builds sort every cell's vertices, and a branch there
// goes wrong about half the time.

#include <algorithm>

namespace vrix::meshing {

template <class T> inline void sortFour(T (&x)[4])
{
    const auto order = [&x](int i, int j) {
        const T a = x[i], b = x[j];
        x[i] = std::min(a, b);
        x[j] = std::max(a, b);
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
}

}  // namespace vrix::meshing
