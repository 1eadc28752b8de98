#pragma once

// Spacing from the boundary: samples with a spacing and a small support (a triangle or a
// segment), growing linearly with the distance from them up to a global spacing:
//   spacing(p) = min(global, min over samples of (spacing + gradation x distance to support)).
// The face-width field samples the boundary edges where a surface group is narrow; the interior
// field samples the prepared boundary triangles.

#include "meshing/native/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vrix::meshing {

struct SurfaceConstraint;

class BoundarySizeField {
public:
    // Two whole cache lines: what a search screens a sample by (its spacing and box) in the
    // first, the support it measures only for the samples that pass after it.
    struct alignas(64) Sample {
        double spacing = 0.0;  // clamped to [1e-10, globalSpacing]
        double min[3] = {0.0, 0.0, 0.0};
        double max[3] = {0.0, 0.0, 0.0};
        std::array<Point, 3> vertices;  // two coincide for an edge
    };
    // A leaf as a search among listed leaves reads it, in one cache line.
    struct alignas(64) Leaf {
        double min[3];
        double max[3];
        double minSpacing;
        std::int32_t first;  // [first, last) of `samples`
        std::int32_t last;
    };
    struct Node {
        double min[3] = {0.0, 0.0, 0.0};
        double max[3] = {0.0, 0.0, 0.0};
        double minSpacing = 0.0;  // never above globalSpacing
        std::int32_t first = 0;   // [first, last) of `samples`
        std::int32_t last = 0;
        std::int32_t children[2] = {-1, -1};  // both -1 in a leaf
    };

    // One sample per triangle, named by the triangle's index below; its spacing is the triangle's
    // entry of `spacings` when given, else its longest edge. Throws "Invalid native sizing sample
    // count." or "Invalid native sizing sample.".
    BoundarySizeField(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                      double globalSpacing, double gradation,
                      const std::vector<double>* spacings = nullptr);

    double spacingAt(const Point& p) const { return spacingBelow(p, globalSpacing); }
    // min(spacingAt(p), bound) bit for bit, searched from `bound` rather than from the global
    // spacing: cheaper when only a spacing below some value matters, or when a sample's
    // spacing at p (sampleSpacing) is known to start from. `sample`, when given, receives the
    // triangle whose sample's spacing the result is, and is left alone when the result is
    // `bound` or the global spacing.
    double spacingBelow(const Point& p, double bound, std::int32_t* sample = nullptr) const;
    // spacingAt(p) bit for bit, searched from the spacing triangle t's sample gives at p (which
    // is never below it), without measuring that sample again; `sample` as above.
    double spacingFrom(std::int32_t t, const Point& p, std::int32_t* sample = nullptr) const;
    // spacingBelow(p, bound) and spacingFrom(t, p) bit for bit, searched among the listed leaves
    // (indices into `leaves`) instead of from the root: `listed` must hold every leaf with a
    // sample whose spacing at p may come out below the global spacing (see LeafGrid).
    double spacingBelowAmong(const Point& p, double bound, const std::int32_t* listed,
                             std::size_t count) const
    {
        return searchAmong(p, bound, nullptr, -1, listed, count);
    }
    double spacingFromAmong(std::int32_t t, const Point& p, const std::int32_t* listed,
                            std::size_t count, std::int32_t* sample = nullptr) const;
    // The spacing triangle t's sample gives at p: its spacing grown over the distance to its
    // support.
    double sampleSpacing(std::int32_t t, const Point& p) const;
    // The smallest sample spacing, or the global spacing without samples.
    double minimumSpacing() const;
    // The largest coordinate magnitude of the samples' supports.
    double sampleExtent() const { return extent; }
    // How far from its support sample s lowers the spacing below the global one, grown by a
    // margin far above the rounding of a computed distance and spacing at this extent. Needs a
    // positive gradation.
    double reachOf(const Sample& s) const
    {
        return (globalSpacing - s.spacing) / gradation +
               1e-9 * (1.0 + extent + globalSpacing);
    }
    // The box of every sample's support grown by its reach, over the samples that lower the
    // spacing; false when none does.
    bool reachBox(double lo[3], double hi[3]) const;

    std::vector<Sample> samples;  // in the tree's order: samples[i] is triangle order[i]'s
    std::vector<Node> nodes;      // the root first; a parent before its children
    std::vector<Leaf> leaves;     // the nodes without children, in node order, side by side
    std::vector<std::int32_t> order;
    double globalSpacing = 0.0;
    double gradation = 0.0;

private:
    double extent = 0.0;                 // the largest coordinate magnitude of the samples
    std::vector<std::int32_t> position;  // where triangle t's sample lies in `samples`
    // What a search reads of a node, in one record: the boxes and smallest spacings of an inner
    // node's two children side by side, so that both children are measured at once, and the
    // children or a leaf's samples. Two whole cache lines.
    struct alignas(64) ChildBoxes {
        double lo[3][2];
        double hi[3][2];
        double minSpacing[2];
        std::int32_t children[2];  // both -1 in a leaf, whose boxes are unused
        std::int32_t first;        // a leaf's [first, last) of `samples`
        std::int32_t last;
    };
    // The query point and the gradation, each in both lanes of the paired arithmetic.
    struct Probe {
        double at[3][2];
        double gradation[2];
    };
    std::vector<ChildBoxes> childBoxes;  // by node
    // A coarse grid over the samples' reach: a sample lowers the spacing below the global one
    // only within (globalSpacing - spacing) / gradation of its support, and a point in a grid
    // cell that no such reach (grown by a margin) meets has the global spacing without a tree
    // query. Empty when not built (no gradation).
    std::vector<std::uint64_t> reached;  // one bit a grid cell, x fastest
    double gridOrigin[3] = {0.0, 0.0, 0.0};
    double gridStep = 0.0;
    std::int64_t gridCells[3] = {0, 0, 0};

    std::int32_t buildNode(std::int32_t first, std::int32_t last,
                           const std::vector<Point>& centroids);
    // spacingBelow, passing over the sample at `skip` in `samples` (-1: none), whose spacing at
    // p the caller has taken into `limit`.
    double search(const Point& p, double limit, std::int32_t* sample, std::int32_t skip) const;
    double searchAmong(const Point& p, double limit, std::int32_t* sample, std::int32_t skip,
                       const std::int32_t* listed, std::size_t count) const;
    // Lowers `result` to the spacing of any sample of samples[first, last) below it.
    void measureLeaf(std::int32_t first, std::int32_t last, const Point& p, double margin,
                     double& result, std::int32_t* sample, std::int32_t skip) const;
    void childBounds(const ChildBoxes& c, const Probe& probe, double* out) const;
    int skippedPair(const Sample& s0, const Sample& s1, const Point& p, double margin,
                    double result) const;
    void buildReach();
    bool beyondReach(const Point& p) const;
};

// Lowers `width` to the span from `sample` (on the edge (P, Q) of `edge`) across the surface of
// its group to the feature edge `candidate`, when the span is roughly perpendicular to the edge
// and stays on that surface.
void updateFaceWidth(const SurfaceConstraint& c, const Triangle& edge, const Point& sample,
                     const Triangle& candidate, double& width);

// The face-width field of the constraint's input surface: every edge between surface groups
// where its group is narrower than s / 0.8 becomes a sample of 0.8 times the width; gradation
// 0.35, global spacing s. Polls `cancel` every 512 triangles and every 64 edges.
std::unique_ptr<BoundarySizeField> surfaceWidthSizing(const SurfaceConstraint& c,
                                                      double globalSpacing,
                                                      const std::function<void()>& cancel);

}  // namespace vrix::meshing
