#pragma once

// The input geometry that every surface pass must respect. Surface passes ask it to project a
// point onto a geometric face, to measure how far a point lies from a face, to project onto the
// curve shared by faces, and whether new triangles may replace old ones. It answers from the CAD
// or analytic geometry when the input Surface has a face projector, otherwise from the planes of
// planar faces or from the input triangulation. Normalised coordinates throughout; the
// projectors of the Surface work in metres.

#include "meshing/native/facesearch.h"
#include "meshing/native/records.h"
#include "meshing/native/referencesamples.h"
#include "meshing/native/surfaceindex.h"
#include "meshing/native/vertexedges.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace vrix::meshing {

struct SurfaceConstraint {
    SurfaceConstraint(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                      const SurfaceIndex& tree, const Surface& surface,
                      const Normalization& normalization, double tolerance, double globalSpacing);
    // The sample tree points into the constraint's own lists.
    SurfaceConstraint(const SurfaceConstraint&) = delete;
    SurfaceConstraint& operator=(const SurfaceConstraint&) = delete;

    // Onto geometric face `face`; false when no projection exists or it is not finite.
    bool project(Point p, int face, Point& out) const;
    // Squared distance to the face; +infinity when the projection fails.
    double distance2(Point p, int face) const;
    // distance2(p, face) <= limit2, answered without the nearest point where the input
    // triangulation is searched.
    bool within(Point p, int face, double limit2) const;
    // The same answer, trying the input triangles in `hints` first, then their neighbours,
    // where the input triangulation is searched, and adding the triangle that answered to the
    // hints (at most six; a full list replaces its last): the samples of one small region
    // mostly lie on the same few input triangles, and one triangle within the limit settles the
    // answer.
    bool within(Point p, int face, double limit2, std::vector<std::int32_t>& hints) const;
    // The same for a face measured on the input triangulation (no CAD projection, not planar),
    // which a caller that knows it may ask without the face being looked up again.
    bool withinTriangles(Point p, int face, double limit2, std::vector<std::int32_t>& hints) const;
    // The same with root = std::sqrt(limit2) at hand, for many points measured at one limit.
    bool withinTriangles(Point p, int face, double limit2, double root,
                         std::vector<std::int32_t>& hints) const;
    // distance2(p, face) > limit2, the same way (a NaN distance is not beyond).
    bool beyond(Point p, int face, double limit2) const;
    // Whether t (over `points`) lies within 45 degrees of the input surface of its face, either
    // way round. Planar faces, triangles without a face and surfaces without CAD always pass.
    bool tangentCompatible(const Triangle& t, const std::vector<Point>& points) const;
    // The nearest input triangle of the face: tree.closestPoint accepting only that face.
    SurfaceIndex::ClosestHit closestOnFace(const Point& p, int face) const
    {
        return faceSearch.closestPoint(p, face);
    }

    const std::vector<Point>& points;        // the normalised input points
    const std::vector<Triangle>& triangles;  // the input triangles
    const SurfaceIndex& tree;                // over points and triangles
    FaceSearch faceSearch;                   // the tree, one face at a time
    // Per input triangle of the tree, the triangles across its three edges (-1 for none).
    std::vector<std::array<std::int32_t, 3>> across;
    const Surface& surface;                  // the caller's, for its projectors
    Normalization normalization;
    double tolerance = 0.0;                    // half the deviation tolerance, normalised
    double globalSpacing = 0.0;                // normalised
    std::map<int, Plane> planes;               // the faces found planar
    std::vector<Point> samples;                // reference samples of the other faces
    std::vector<Triangle> sampleTriangles;     // (k, k, k, patch, face) per sample k
    std::unique_ptr<ReferenceSamples> sampleTree;  // the samples by face; absent without samples
};

using TrianglePoints = std::array<Point, 3>;

// Remembers SurfaceConstraint::within for one limit by the exact bits of the point and the face.
// The passes that move one vertex at a time measure the same samples again and again (a vertex
// or an edge midpoint shared by neighbouring triangles, a neighbour's samples in the next
// sweep), and the answer is a pure function of the point and the face. One flat table probed
// linearly: the lookups outnumber the measures, so a lookup must cost little more than its hash.
class FaceToleranceCache {
public:
    // `expected`: about how many distinct points the caller will measure.
    FaceToleranceCache(const SurfaceConstraint& constraint, double limit2, std::size_t expected);
    bool within(const Point& p, int face);
    // The same, measuring a new point with the hinted form of SurfaceConstraint::within.
    bool within(const Point& p, int face, std::vector<std::int32_t>& hints);

private:
    struct Slot {
        std::uint64_t x = 0, y = 0, z = 0;
        std::int32_t face = 0;
        std::int32_t state = 0;  // 0 empty, 1 beyond the limit, 2 within it
    };
    void grow();
    bool lookup(const Point& p, int face, std::vector<std::int32_t>* hints);

    const SurfaceConstraint& constraint;
    double limit2 = 0.0;
    std::vector<Slot> slots;  // a power of two, at most three quarters full
    std::size_t count = 0;
    int shift = 64;  // 64 - log2 of the table size
};

// Onto the faces of the set together: one face directly, two through the curve projector when
// there is one, otherwise by alternating projections until the point lies within a hundredth of
// the tolerance of every face (at most 24 sweeps, only with a face projector).
bool projectToConstraint(const SurfaceConstraint& c, Point p, const std::set<int>& faces,
                         Point& out);

// What trianglesFollowSurface may keep from one call to the next while no point moves (one flip
// or collapse pass): the face each corner was last found within the tolerance of, and the room of
// its working lists. Only the calls' cost depends on it.
struct FollowMemory {
    static constexpr int kNoFace = std::numeric_limits<int>::min();
    std::vector<int> cornerFace;  // per vertex, a face its input triangles hold it near, or kNoFace
    std::vector<std::int32_t> hints;
    std::vector<PreparedTriangle> newGeometry;
    std::vector<TrianglePoints> oldGeometry;
};

// Whether the new triangles may replace the old ones: each new one tangent-compatible with its
// samples within the tolerance of its face, every old one's samples within the tolerance of the
// new ones, and the reference samples the old ones covered still covered. False without old
// triangles. `memory` (optional) must be left to calls over the same points.
bool trianglesFollowSurface(const SurfaceConstraint& c, const std::vector<Triangle>& oldTriangles,
                            const std::vector<Triangle>& newTriangles,
                            const std::vector<Point>& points, FollowMemory* memory = nullptr);

// The samples of `old` (over `points`), on its CAD face when there is one, each within the
// tolerance of some new triangle. Throws "A CAD face could not project a reference sample.".
bool projectFaceSamplesToCad(const SurfaceConstraint& c, const Triangle& old,
                             const std::vector<Triangle>& newTriangles,
                             const std::vector<Point>& points);

// The same for a triangle given by its points, projected onto `face`, against candidates
// (candidates[first] is tried first: the one most likely to hold the samples).
bool projectSamplesToCandidates(const SurfaceConstraint& c, const TrianglePoints& triangle,
                                int face, const std::vector<Triangle>& candidates,
                                const std::vector<Point>& points, std::size_t first = 0);

// Every reference sample of `face` near the old triangles that they covered is covered by the
// new ones. `paired`: newTriangles[k] replaces oldGeometry[k], so a sample near old triangle k
// is tried against new triangle k first.
bool referenceSamplesCovered(const SurfaceConstraint& c,
                             const std::vector<TrianglePoints>& oldGeometry,
                             const std::vector<Triangle>& newTriangles,
                             const std::vector<Point>& points, int face, bool paired = false);

// Whether q lies within the tolerance of one of the triangles, triangles[first] tried first (the
// answer does not depend on the order).
bool sampleNearAny(const SurfaceConstraint& c, const Point& q,
                   const std::vector<TrianglePoints>& triangles, std::size_t first);

// The same against prepared triangles.
bool sampleNearAny(const SurfaceConstraint& c, const Point& q,
                   const std::vector<PreparedTriangle>& triangles, std::size_t first);

// The same, trying triangles[second] right after triangles[first] (none when out of range).
bool sampleNearAny(const SurfaceConstraint& c, const Point& q,
                   const std::vector<PreparedTriangle>& triangles, std::size_t first,
                   std::size_t second);

// A reference sample that old triangles cover, with an old triangle covering it.
struct CoveredSample {
    Point point;
    std::size_t near = 0;
};

// The first half of referenceSamplesCovered, for callers that try several replacements of the
// same old triangles: the reference samples of `face` near the old triangles that they cover.
// False when the face keeps no reference samples (every replacement passes).
bool coveredReferenceSamples(const SurfaceConstraint& c,
                             const std::vector<TrianglePoints>& oldGeometry, int face,
                             std::vector<CoveredSample>& out);

// The second half, for replacements paired with the old triangles (replacement k tried first for
// a sample covered by old triangle k): the answer of referenceSamplesCovered with paired = true.
bool coveredSamplesKept(const SurfaceConstraint& c, const std::vector<CoveredSample>& covered,
                        const std::vector<TrianglePoints>& newGeometry);

// The same against prepared triangles.
bool coveredSamplesKept(const SurfaceConstraint& c, const std::vector<CoveredSample>& covered,
                        const std::vector<PreparedTriangle>& newGeometry);

// The answer of referenceSamplesCovered for new triangles given prepared, in one go: a sample
// near a new triangle is not asked whether the old ones covered it. For a single replacement;
// several replacements of the same old triangles may rather gather the covered samples once.
bool referenceSamplesStayCovered(const SurfaceConstraint& c,
                                 const std::vector<TrianglePoints>& oldGeometry, int face,
                                 const std::vector<PreparedTriangle>& newGeometry);

// What referenceSamplesStayCovered learns of the old triangles alone: the reference samples in
// their box and, once asked, whether the old triangles cover each. Kept across replacements of
// the same old triangles; cleared (clear()) before it serves other old triangles.
struct OldFanSamples {
    static constexpr std::int8_t kUnknown = -1;
    void clear() { filled = false; }

    bool filled = false;
    std::vector<Point> points;
    std::vector<std::int8_t> covered;  // 1 covered, 0 not, or kUnknown
    std::vector<Box> boxes;            // of the old triangles, once a sample needs them
};

// The same, remembering in `memo` what depends on the old triangles only.
bool referenceSamplesStayCovered(const SurfaceConstraint& c,
                                 const std::vector<TrianglePoints>& oldGeometry, int face,
                                 const std::vector<PreparedTriangle>& newGeometry,
                                 OldFanSamples& memo);

// Raises `maximum` by the distance of each sample of a prepared triangle from its face (an
// infinite distance makes it infinite). `measuredFace` (optional, one entry per point, filled
// with kNotMeasured at first) remembers the face each vertex was last measured for: a vertex
// measured for the same face again cannot raise the maximum further and is skipped.
// `measuredMidpoint` (optional, a table over the edges of the measured triangles) does the same
// for the edge midpoints, the same sample in both triangles of an edge. `hints` (optional) carries
// the input triangles the last samples lay on to the next call: the samples of neighbouring
// triangles mostly lie on the same few.
inline constexpr int kNotMeasured = std::numeric_limits<int>::min();
struct MeasuredMidpoint {
    int face = kNotMeasured;
    int patch = kNotMeasured;  // read by maxSampleDistanceToSurface only
};
void maxSampleDeviation(const SurfaceConstraint& c, const Triangle& prepared,
                        const std::vector<Point>& points, double& maximum,
                        std::vector<int>* measuredFace = nullptr,
                        VertexEdges<MeasuredMidpoint>* measuredMidpoint = nullptr,
                        std::vector<std::int32_t>* hints = nullptr);

// Raises `maximum` by the distance of each sample of an input triangle (on its CAD face) from
// the nearest prepared triangle of the same face and patch. `measuredGroup` (optional, one
// entry per input point, filled with {kNotMeasured, kNotMeasured} at first) and
// `measuredMidpoint` skip a vertex or edge midpoint measured before for the same face and
// patch, as in maxSampleDeviation.
void maxSampleDistanceToSurface(const SurfaceConstraint& c, const Triangle& input,
                                const std::vector<Triangle>& prepared,
                                const SurfaceIndex& preparedTree, double& maximum,
                                std::vector<std::pair<int, int>>* measuredGroup = nullptr,
                                VertexEdges<MeasuredMidpoint>* measuredMidpoint = nullptr);

// Appends the seven samples of an input triangle (on its CAD face when there is one) and their
// sample triangles. Throws "A CAD face could not project its surface samples.".
void collectReferenceSamples(SurfaceConstraint& c, const Triangle& input);

// Finds the planar faces (their triangles coplanar with the first one and, for CAD faces, the
// CAD surface through its centroid) and samples the triangles of all others into the sample tree.
void prepareSurfaceConstraint(SurfaceConstraint& c);

}  // namespace vrix::meshing
