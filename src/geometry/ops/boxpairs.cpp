#include "geometry/ops/boxpairs.h"

#include "geometry/kernel/largepages.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vrix::geometry {

namespace {

constexpr std::uint32_t kLeafSize = 8;
constexpr std::size_t kBatch = 4096;

inline bool overlaps(const Bounds& n, const Bounds& b, double m)
{
    return n.min.x <= b.max.x + m && n.max.x >= b.min.x - m && n.min.y <= b.max.y + m &&
           n.max.y >= b.min.y - m && n.min.z <= b.max.z + m && n.max.z >= b.min.z - m;
}

// Whether box a meets box g, which is already grown.
inline bool meets(const Bounds& a, const Bounds& g)
{
    return a.min.x <= g.max.x && a.max.x >= g.min.x && a.min.y <= g.max.y && a.max.y >= g.min.y &&
           a.min.z <= g.max.z && a.max.z >= g.min.z;
}

Bounds unite(const Bounds& a, const Bounds& b)
{
    Bounds u;
    u.min = {std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)};
    u.max = {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)};
    return u;
}

// Ten bits of a coordinate spread to every third bit.
std::uint32_t spread(std::uint32_t v)
{
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

// The item numbers sorted by their codes, equal codes in item order: three stable counting
// passes of ten bits each.
LargeList<std::uint32_t> sortByCode(const LargeList<std::uint32_t>& code)
{
    const std::size_t n = code.size();
    LargeList<std::uint32_t> order(n);
    LargeList<std::uint32_t> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>(i);
    for (int shift = 0; shift < 30; shift += 10) {
        std::uint32_t count[1025] = {};
        for (std::uint32_t i : order)
            ++count[((code[i] >> shift) & 1023u) + 1];
        for (int d = 0; d < 1024; ++d)
            count[d + 1] += count[d];
        for (std::uint32_t i : order)
            sorted[count[(code[i] >> shift) & 1023u]++] = i;
        order.swap(sorted);
    }
    return order;
}

}  // namespace

// The Morton code of the box's centre on a 1024³ grid over the extent.
std::uint32_t BoxPairs::curveCode(const Bounds& box, const Bounds& extent)
{
    const double centre[3] = {box.min.x + box.max.x, box.min.y + box.max.y, box.min.z + box.max.z};
    const double lo[3] = {2 * extent.min.x, 2 * extent.min.y, 2 * extent.min.z};
    const double hi[3] = {2 * extent.max.x, 2 * extent.max.y, 2 * extent.max.z};
    std::uint32_t cell[3];
    for (int a = 0; a < 3; ++a) {
        const double f = hi[a] > lo[a] ? (centre[a] - lo[a]) * (1023.0 / (hi[a] - lo[a])) : 0.0;
        cell[a] = f > 0 ? std::min<std::uint32_t>(1023, static_cast<std::uint32_t>(f)) : 0;
    }
    return spread(cell[0]) | (spread(cell[1]) << 1) | (spread(cell[2]) << 2);
}

BoxPairs::BoxPairs(LargeList<std::uint32_t> codes, double margin) : margin_(margin)
{
    order_ = sortByCode(codes);
    code_.resize(codes.size());
    for (std::size_t p = 0; p < order_.size(); ++p)
        code_[p] = codes[order_[p]];
}

void BoxPairs::setBoxes(LargeList<Bounds> boxes)
{
    boxes_ = std::move(boxes);
    if (boxes_.empty())
        return;
    // Two boxes qualify, either way round, only if each meets the other grown by the margin and
    // the rounding of the grown bounds (a few units in the last place of the largest
    // coordinate): twice the margin and a billionth of a millionth of that coordinate cover it.
    // Node boxes hold their boxes exactly, so a node pair that fails this holds no pair.
    double largest = 0;
    for (const Bounds& b : boxes_)
        largest = std::max({largest, std::abs(b.min.x), std::abs(b.min.y), std::abs(b.min.z),
                            std::abs(b.max.x), std::abs(b.max.y), std::abs(b.max.z)});
    reach_ = 2 * margin_ + 1e-15 * largest;
    nodes_.reserve(2 * (boxes_.size() / kLeafSize + 1));
    build(0, static_cast<std::uint32_t>(boxes_.size()));
    LargeList<std::uint32_t>().swap(code_);
    // Bounds from the leaves up: children always come after their parent.
    for (std::size_t k = nodes_.size(); k-- > 0;) {
        Node& node = nodes_[k];
        if (node.left < 0) {
            Bounds box;
            for (std::uint32_t p = node.first; p < node.last; ++p)
                box = unite(box, boxes_[p]);
            node.bounds = box;
        } else {
            node.bounds = unite(nodes_[static_cast<std::size_t>(node.left)].bounds,
                                nodes_[static_cast<std::size_t>(node.right)].bounds);
        }
    }
    stack_.push_back({0, 0});
}

std::int32_t BoxPairs::build(std::uint32_t a, std::uint32_t b)
{
    const auto k = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back(Node{});
    nodes_[static_cast<std::size_t>(k)].first = a;
    nodes_[static_cast<std::size_t>(k)].last = b;
    if (b - a <= kLeafSize)
        return k;
    // Split where the highest bit in which the range's codes differ turns on, so that each node
    // is a cell of the curve's grid; a range of one code is halved.
    std::uint32_t mid = a + (b - a) / 2;
    const std::uint32_t differ = code_[a] ^ code_[b - 1];
    if (differ != 0) {
        const std::uint32_t bit = 1u << (31 - std::countl_zero(differ));
        mid = static_cast<std::uint32_t>(
            std::partition_point(code_.begin() + a, code_.begin() + b,
                                 [bit](std::uint32_t c) { return (c & bit) == 0; }) -
            code_.begin());
    }
    const std::int32_t left = build(a, mid);
    const std::int32_t right = build(mid, b);
    nodes_[static_cast<std::size_t>(k)].left = left;
    nodes_[static_cast<std::size_t>(k)].right = right;
    return k;
}

Bounds BoxPairs::grown(const Bounds& b) const
{
    Bounds g;
    g.min = {b.min.x - reach_, b.min.y - reach_, b.min.z - reach_};
    g.max = {b.max.x + reach_, b.max.y + reach_, b.max.z + reach_};
    return g;
}

void BoxPairs::offer(std::uint32_t p, std::uint32_t q,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const
{
    if (order_[q] < order_[p])
        std::swap(p, q);
    if (overlaps(boxes_[q], boxes_[p], margin_))
        out.push_back({p, q});
}

void BoxPairs::leafPair(const Node& x, const Node& y,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>>& out)
{
    nearX_.clear();
    nearY_.clear();
    const Bounds reachY = grown(y.bounds);
    for (std::uint32_t p = x.first; p < x.last; ++p)
        if (meets(boxes_[p], reachY))
            nearX_.push_back(p);
    if (nearX_.empty())
        return;
    const Bounds reachX = grown(x.bounds);
    for (std::uint32_t q = y.first; q < y.last; ++q)
        if (meets(boxes_[q], reachX))
            nearY_.push_back(q);
    for (std::uint32_t p : nearX_)
        for (std::uint32_t q : nearY_)
            offer(p, q, out);
}

bool BoxPairs::next(std::vector<std::pair<std::uint32_t, std::uint32_t>>& out)
{
    out.clear();
    while (!stack_.empty() && out.size() < kBatch) {
        const auto [ix, iy] = stack_.back();
        stack_.pop_back();
        const Node& x = nodes_[static_cast<std::size_t>(ix)];
        const Node& y = nodes_[static_cast<std::size_t>(iy)];
        const bool leafX = x.left < 0;
        const bool leafY = y.left < 0;
        if (ix == iy) {
            if (!leafX) {
                stack_.push_back({x.left, x.left});
                stack_.push_back({x.right, x.right});
                stack_.push_back({x.left, x.right});
                continue;
            }
            for (std::uint32_t p = x.first; p < x.last; ++p)
                for (std::uint32_t q = p + 1; q < x.last; ++q)
                    offer(p, q, out);
            continue;
        }
        if (!meets(x.bounds, grown(y.bounds)))
            continue;
        if (leafX && leafY)
            leafPair(x, y, out);
        else if (leafY || (!leafX && x.last - x.first >= y.last - y.first)) {
            stack_.push_back({x.left, iy});
            stack_.push_back({x.right, iy});
        } else {
            stack_.push_back({ix, y.left});
            stack_.push_back({ix, y.right});
        }
    }
    return !out.empty();
}

}  // namespace vrix::geometry
