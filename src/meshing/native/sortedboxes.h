#pragma once

// Whether any of a fixed set of boxes meets a query box, for many queries against a few boxes.

#include "meshing/native/records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vrix::meshing {

// Whether the closed boxes meet; a NaN bound rules nothing out.
inline bool boxesMeet(const Box& x, const Box& y)
{
    return !(x[0] > y[3] || x[1] > y[4] || x[2] > y[5] || y[0] > x[3] || y[1] > x[4] ||
             y[2] > x[5]);
}

// Boxes sorted by their lower x, so that a query box looks only at the run of boxes whose lower
// x lies between its own lower x less the widest box and its upper x: no other box can meet it.
// The run ends early where no box up to there reaches the query's lower x: one wide box would
// otherwise make every query read a long run. Boxes that are not all finite are compared with
// every box instead.
class SortedBoxes {
public:
    explicit SortedBoxes(std::vector<Box> boxes_) : boxes(std::move(boxes_))
    {
        for (const Box& b : boxes) {
            for (const double x : b)
                sorted = sorted && std::isfinite(x);
            width = std::max(width, b[3] - b[0]);
        }
        if (!sorted)
            return;
        std::sort(boxes.begin(), boxes.end(),
                  [](const Box& x, const Box& y) { return x[0] < y[0]; });
        reachUpTo.resize(boxes.size());
        double reach = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            reachUpTo[i] = reach = std::max(reach, boxes[i][3]);
    }

    bool anyMeets(const Box& query) const
    {
        if (!sorted || !std::isfinite(query[0]) || !std::isfinite(query[3])) {
            for (const Box& b : boxes)
                if (boxesMeet(query, b))
                    return true;
            return false;
        }
        // Twice the widest box and a margin: far beyond the rounding of the widths and of x.
        const double lowest = query[0] - 2.0 * width - 1e-12 * (1.0 + std::fabs(query[0]));
        auto it = std::upper_bound(boxes.begin(), boxes.end(), query[3],
                                   [](double x, const Box& b) { return x < b[0]; });
        while (it != boxes.begin()) {
            --it;
            if ((*it)[0] < lowest || reachUpTo[std::size_t(it - boxes.begin())] < query[0])
                return false;
            if (boxesMeet(query, *it))
                return true;
        }
        return false;
    }

private:
    std::vector<Box> boxes;
    std::vector<double> reachUpTo;  // the greatest upper x of the boxes up to each, when sorted
    double width = 0.0;
    bool sorted = true;
};

}  // namespace vrix::meshing
