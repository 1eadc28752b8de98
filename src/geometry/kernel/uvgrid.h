#pragma once

// A uniform grid over plane-coordinate boxes (points are boxes of no size) that lists, for a
// query box, every item whose box may overlap it. Items are fixed when the grid is built; callers
// skip the ones they have retired. An item can be reported more than once, so visitors must be
// idempotent. Boxes that are not finite sit in a list that every query reports.

#include "geometry/kernel/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vrix::geometry::detail {

struct UvBox {
    double u0, v0, u1, v1;
};

inline UvBox uvBoxOf(UvPoint a, UvPoint b)
{
    return {std::min(a.u, b.u), std::min(a.v, b.v), std::max(a.u, b.u), std::max(a.v, b.v)};
}

class UvGrid {
public:
    // About cellsPerItem cells per item, laid over the finite boxes' extent.
    explicit UvGrid(const std::vector<UvBox>& boxes, double cellsPerItem = 1.0)
    {
        bool any = false;
        UvBox all{0, 0, 0, 0};
        for (const UvBox& b : boxes) {
            if (!finite(b))
                continue;
            all = any ? UvBox{std::min(all.u0, b.u0), std::min(all.v0, b.v0),
                              std::max(all.u1, b.u1), std::max(all.v1, b.v1)}
                      : b;
            any = true;
        }
        extent_ = all;
        const double w = std::max(all.u1 - all.u0, 0.0);
        const double h = std::max(all.v1 - all.v0, 0.0);
        const double cells = std::max(1.0, double(boxes.size()) * cellsPerItem);
        // Square cells where the extent allows; a flat extent gets one row or column.
        double side = std::sqrt(w * h / cells);
        if (!(side > 0.0))
            side = std::max(w, h) / cells;
        nu_ = side > 0.0 ? std::clamp(std::int64_t(w / side) + 1, std::int64_t(1), kMaxSide) : 1;
        nv_ = side > 0.0 ? std::clamp(std::int64_t(h / side) + 1, std::int64_t(1), kMaxSide) : 1;
        su_ = w > 0.0 ? double(nu_) / w : 0.0;
        sv_ = h > 0.0 ? double(nv_) / h : 0.0;

        start_.assign(std::size_t(nu_ * nv_ + 1), 0);
        for (const UvBox& b : boxes)
            if (finite(b))
                forCells(b, [&](std::size_t c) { ++start_[c + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c)
            start_[c] += start_[c - 1];
        items_.resize(start_.back());
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!finite(boxes[i])) {
                loose_.push_back(std::uint32_t(i));
                continue;
            }
            forCells(boxes[i], [&](std::size_t c) { items_[fill[c]++] = std::uint32_t(i); });
        }
    }

    // Calls visit(item) for the items whose cells the query box touches; stops and returns true
    // as soon as visit returns true.
    template <typename Visit> bool any(const UvBox& query, Visit visit) const
    {
        for (std::uint32_t i : loose_)
            if (visit(i))
                return true;
        if (!finite(query)) {
            for (std::uint32_t i : items_)
                if (visit(i))
                    return true;
            return false;
        }
        if (query.u1 < extent_.u0 || query.u0 > extent_.u1 || query.v1 < extent_.v0 ||
            query.v0 > extent_.v1)
            return false;
        const auto [i0, i1] = range(query.u0, query.u1, extent_.u0, su_, nu_);
        const auto [j0, j1] = range(query.v0, query.v1, extent_.v0, sv_, nv_);
        for (std::int64_t j = j0; j <= j1; ++j)
            for (std::int64_t i = i0; i <= i1; ++i) {
                const std::size_t c = std::size_t(j * nu_ + i);
                for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
                    if (visit(items_[k]))
                        return true;
            }
        return false;
    }

    // Calls visit(item) for the items of the cells k cells away from p's cell (the ring of
    // cells around it, or the cell itself for k = 0); false when that ring lies wholly outside
    // the grid. Items in the rings after k lie at least ringClearance(k) from p.
    template <typename Visit> bool ring(UvPoint p, std::int64_t k, Visit visit) const
    {
        if (k == 0)
            for (std::uint32_t i : loose_)
                visit(i);
        const std::int64_t ci = range(p.u, p.u, extent_.u0, su_, nu_).first;
        const std::int64_t cj = range(p.v, p.v, extent_.v0, sv_, nv_).first;
        if (ci - k < 0 && ci + k >= nu_ && cj - k < 0 && cj + k >= nv_)
            return false;
        const auto cell = [&](std::int64_t i, std::int64_t j) {
            if (i < 0 || j < 0 || i >= nu_ || j >= nv_)
                return;
            const std::size_t c = std::size_t(j * nu_ + i);
            for (std::uint32_t m = start_[c]; m < start_[c + 1]; ++m)
                visit(items_[m]);
        };
        if (k == 0) {
            cell(ci, cj);
            return true;
        }
        for (std::int64_t i = ci - k; i <= ci + k; ++i) {
            cell(i, cj - k);
            cell(i, cj + k);
        }
        for (std::int64_t j = cj - k + 1; j <= cj + k - 1; ++j) {
            cell(ci - k, j);
            cell(ci + k, j);
        }
        return true;
    }

    // A lower bound of the distance from a point in the grid to the items beyond ring k; it
    // keeps one cell of slack for rounding in the cell numbers.
    double ringClearance(std::int64_t k) const
    {
        const double side = std::min(su_ > 0 ? 1.0 / su_ : 1e300, sv_ > 0 ? 1.0 / sv_ : 1e300);
        return k >= 1 ? double(k - 1) * side : 0.0;
    }

private:
    static constexpr std::int64_t kMaxSide = 4096;

    static bool finite(const UvBox& b)
    {
        return std::isfinite(b.u0) && std::isfinite(b.v0) && std::isfinite(b.u1) &&
               std::isfinite(b.v1);
    }

    static std::pair<std::int64_t, std::int64_t> range(double lo, double hi, double origin,
                                                       double scale, std::int64_t n)
    {
        const auto cell = [&](double x) {
            const double c = std::floor((x - origin) * scale);
            return std::int64_t(std::clamp(c, 0.0, double(n - 1)));
        };
        return {cell(lo), cell(hi)};
    }

    template <typename F> void forCells(const UvBox& b, F f) const
    {
        const auto [i0, i1] = range(b.u0, b.u1, extent_.u0, su_, nu_);
        const auto [j0, j1] = range(b.v0, b.v1, extent_.v0, sv_, nv_);
        for (std::int64_t j = j0; j <= j1; ++j)
            for (std::int64_t i = i0; i <= i1; ++i)
                f(std::size_t(j * nu_ + i));
    }

    UvBox extent_{};
    std::int64_t nu_ = 1, nv_ = 1;
    double su_ = 0.0, sv_ = 0.0;
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> items_;
    std::vector<std::uint32_t> loose_;
};

}  // namespace vrix::geometry::detail
