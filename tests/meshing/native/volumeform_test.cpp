// The volume form of a cell in one moving vertex: it follows orient3d for the vertex at every
// place of the cell, and its floor test never clears a volume that orient3d puts below the
// floor, also for nearly flat cells far from the origin.

#include "meshing/native/predicates.h"
#include "meshing/native/volumeform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vrix::meshing {
namespace {

struct Setting {
    const char* name;
    double offset;  // of the cell from the origin
    double size;    // of its edges
};

TEST(VolumeForm, FollowsOrient3dAndNeverClearsAVolumeBelowTheFloor)
{
    const Setting settings[] = {{"unit cell at the origin", 0.0, 1.0},
                                {"millimetre cell a kilometre out", 1e3, 1e-3},
                                {"micrometre cell half a unit out", 0.5, 1e-6}};
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        std::size_t cleared = 0, wellShaped = 0;
        for (int trial = 0; trial < 4000; ++trial) {
            const Point base{setting.offset, -setting.offset, setting.offset};
            const Point corner[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            std::vector<Point> points;
            for (const Point& c : corner)
                points.push_back({base.x + setting.size * (c.x + 0.3 * unit(random)),
                                  base.y + setting.size * (c.y + 0.3 * unit(random)),
                                  base.z + setting.size * (c.z + 0.3 * unit(random))});
            const int place = trial % 4;
            Cell cell{0, 1, 2, 3};
            std::swap(cell[0], cell[std::size_t(place)]);  // vertex 0 at `place`
            if ((place % 2) == 1)
                std::swap(cell[2], cell[3]);  // keep some of either orientation
            const VolumeForm form = volumeFormOf(cell, 0, points);
            // The vertex anywhere near, or close to the plane of the other three: the flat and
            // inverted positions are the ones the test must not clear.
            const Point& a = points[1];
            Point p{a.x + setting.size * unit(random), a.y + setting.size * unit(random),
                    a.z + setting.size * unit(random)};
            if (trial % 3 == 0) {
                const Point n = geometry::cross(geometry::subtract(points[2], a),
                                                geometry::subtract(points[3], a));
                const double t = geometry::dot(geometry::subtract(p, a), n) / geometry::dot(n, n);
                const double keep = std::ldexp(1.0, -int(trial % 50));
                p = geometry::subtract(p, geometry::scale(n, t * (1 - keep)));
            }
            points[0] = p;
            const double volume = orient3d(cell, points);
            const double r = geometry::dot(geometry::subtract(p, form.q), form.n) / 6.0;
            if (std::fabs(volume) > 1e-6 * setting.size * setting.size * setting.size) {
                EXPECT_NEAR(r, volume, 1e-9 * std::fabs(volume));
            }
            for (const double step : {1e-3, 1e-9, 1e-12, 1e-15, 0.0}) {
                for (const double floor : {volume * (1 + step), volume * (1 - step), volume + step,
                                           volume - step}) {
                    if (surelyAtLeast(form, p, floor)) {
                        EXPECT_GE(volume, floor) << "step " << step;
                    }
                }
            }
            if (volume > 0.05 * setting.size * setting.size * setting.size) {
                ++wellShaped;
                cleared += surelyAtLeast(form, p, 0.5 * volume);
            }
        }
        // The test is of use only if it clears the cells well above the floor.
        EXPECT_GT(wellShaped, 1000u);
        EXPECT_EQ(cleared, wellShaped);
    }
}

}  // namespace
}  // namespace vrix::meshing
