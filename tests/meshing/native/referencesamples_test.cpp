// Box queries of the reference samples: each distinct point of the face in the closed box, once.

#include "meshing/native/referencesamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

namespace vrix::meshing {
namespace {

using Bits = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

Bits bitsOf(const Point& p)
{
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
            std::bit_cast<std::uint64_t>(p.z)};
}

TEST(NativeReferenceSamples, VisitEachDistinctPointOfTheFaceInTheClosedBox)
{
    // Points on a coarse lattice over three faces, many repeated (as corners and midpoints shared
    // by neighbouring triangles are), with a zero of either sign, so that points fall on the
    // faces of the query boxes, and one NaN. Each query finds exactly the distinct points (by their bits) of
    // its face inside the closed box, whatever the face's size; a visit answering false stops.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(-4, 12);
    std::uniform_int_distribution<int> faceOf(0, 2);
    std::vector<Point> samples;
    std::vector<int> faces;
    for (int i = 0; i < 3000; ++i) {
        const double x = step(random) * 0.125;
        samples.push_back({x == 0.0 && i % 2 ? -0.0 : x, step(random) * 0.125, step(random) * 0.125});
        faces.push_back(i < 2 ? 7 : faceOf(random) * 3 - 2);  // face 7 has two points only
    }
    samples.push_back(samples[10]);
    faces.push_back(faces[10]);
    // A sample that is not finite is never met.
    samples.push_back({std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
    faces.push_back(1);
    const ReferenceSamples index(samples, faces);
    std::uniform_int_distribution<int> corner(-6, 14);
    for (int q = 0; q < 400; ++q) {
        Box box{};
        for (std::size_t a = 0; a < 3; ++a) {
            const int lo = corner(random), hi = corner(random);
            box[a] = std::min(lo, hi) * 0.125;
            box[a + 3] = std::max(lo, hi) * 0.125;
        }
        for (const int face : {-2, 1, 4, 7, 5}) {
            std::vector<Bits> expected;
            for (std::size_t k = 0; k < samples.size(); ++k) {
                const Point& s = samples[k];
                if (faces[k] == face && s.x >= box[0] && s.y >= box[1] && s.z >= box[2] &&
                    s.x <= box[3] && s.y <= box[4] && s.z <= box[5])
                    expected.push_back(bitsOf(s));
            }
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            std::vector<Bits> found;
            index.visitIn(box, face, [&](const Point& s) {
                found.push_back(bitsOf(s));
                return true;
            });
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, expected) << q << " " << face;
            if (expected.size() >= 2) {
                int visits = 0;
                index.visitIn(box, face, [&](const Point&) { return ++visits < 2; });
                EXPECT_EQ(visits, 2);
            }
        }
    }
    for (const int face : {-2, 1, 4, 5, 7}) {
        std::vector<Bits> distinct;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            if (faces[k] == face && !std::isnan(samples[k].x))
                distinct.push_back(bitsOf(samples[k]));
        }
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(index.countOf(face), distinct.size()) << face;
    }
}

}  // namespace
}  // namespace vrix::meshing
