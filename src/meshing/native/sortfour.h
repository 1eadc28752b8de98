#pragma once

// Four values put in increasing order by five compare-exchanges, each two selections on one
// comparison rather than a branch: the face and edge builds sort every cell's vertices, and a
// branch there goes wrong about half the time. (std::min and std::max, which hand back
// references, compiled to branches here.)

namespace vrix::meshing {

template <class T> inline void sortFour(T (&x)[4])
{
    const auto order = [&x](int i, int j) {
        const T a = x[i], b = x[j];
        const bool swap = b < a;
        x[i] = swap ? b : a;
        x[j] = swap ? a : b;
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
}

}  // namespace vrix::meshing
