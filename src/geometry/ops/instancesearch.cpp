#include "geometry/ops/instancesearch.h"

#include "geometry/ops/boxpairs.h"
#include "geometry/ops/pattern.h"

#include <algorithm>

namespace vrix::geometry {

InstanceSearch::InstanceSearch(const std::vector<Bounds>& boxes)
    : exists_(boxes.size(), false)
    , start_(boxes.size() + 1, 0)
{
    std::vector<std::uint32_t> finite;
    Bounds extent;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (isFinite(boxes[i].min) && isFinite(boxes[i].max) && boxes[i].min.x <= boxes[i].max.x) {
            finite.push_back(std::uint32_t(i));
            expandBounds(extent, boxes[i].min);
            expandBounds(extent, boxes[i].max);
        }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (later, earlier)
    if (finite.size() >= 2) {
        std::vector<std::uint32_t> codes(finite.size());
        for (std::size_t k = 0; k < finite.size(); ++k)
            codes[k] = BoxPairs::curveCode(boxes[finite[k]], extent);
        BoxPairs search(std::move(codes), kInstanceMargin);
        std::vector<Bounds> laidOut(finite.size());
        for (std::size_t p = 0; p < finite.size(); ++p)
            laidOut[p] = boxes[finite[search.order()[p]]];
        search.setBoxes(std::move(laidOut));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> batch;
        while (search.next(batch))
            for (const auto& [p, q] : batch) {
                const std::uint32_t a = finite[search.order()[p]];
                const std::uint32_t b = finite[search.order()[q]];
                pairs.emplace_back(std::max(a, b), std::min(a, b));
            }
    }
    std::sort(pairs.begin(), pairs.end());
    earlier_.resize(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        ++start_[pairs[k].first + 1];
        earlier_[k] = pairs[k].second;
    }
    for (std::size_t i = 1; i < start_.size(); ++i)
        start_[i] += start_[i - 1];
}

Bounds edgeSearchBox(const Edge& edge)
{
    Bounds box;
    if (edge.kind == EdgeKind::Line) {
        expandBounds(box, edge.a);
        expandBounds(box, edge.b);
    } else if (edge.kind == EdgeKind::Arc || edge.kind == EdgeKind::Circle) {
        const double r = edge.radius;
        expandBounds(box, subtract(edge.center, {r, r, r}));
        expandBounds(box, add(edge.center, {r, r, r}));
    } else {
        // An ellipse's centre lies among its poles.
        for (const Point3& p : edge.poles)
            expandBounds(box, p);
        for (const Point3& p : edgeNineSamples(edge))
            expandBounds(box, p);
    }
    return box;
}

}  // namespace vrix::geometry
