// The polyMesh and STL writers: exact text, number format, face grouping and failures.

#include "meshing/native/writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace vrix::meshing {
namespace {

std::string header(const char* className, const char* object)
{
    return std::string("FoamFile\n{\n    version 2.0;\n    format ascii;\n    class ") + className +
           ";\n    location \"constant/polyMesh\";\n    object " + object + ";\n}\n\n";
}

// Two cells sharing face 0; four boundary faces on patch 0, none on patch 1, one on patch 2.
Result smallResult()
{
    Result r;
    r.points = {{0.1, 1, -2.5}, {1e-05, 0.5, 3}, {0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    r.cells = {{0, 1, 2, 3}, {0, 1, 2, 4}};
    r.faces = {{{0, 1, 2}, 0, 1, -1}, {{0, 1, 3}, 0, -1, 0}, {{1, 2, 3}, 0, -1, 0},
               {{0, 2, 3}, 0, -1, 0}, {{0, 1, 4}, 1, -1, 0}, {{1, 2, 4}, 1, -1, 2}};
    r.internalFaceCount = 1;
    r.patches = {{"walls", "wall"}, {"empty", "patch"}, {"inlet", "patch"}};
    return r;
}

std::string write(const Result& r, const char* object)
{
    std::ostringstream out;
    EXPECT_TRUE(writePolyMeshFile(out, r, object)) << object;
    return out.str();
}

TEST(NativeWriters, PolyMeshFiles)
{
    const Result r = smallResult();
    EXPECT_EQ(write(r, "points"),
              header("vectorField", "points") +
                  "5\n(\n(0.10000000000000001 1 -2.5)\n(1.0000000000000001e-05 0.5 3)\n(0 0 0)\n"
                  "(1 2 3)\n(4 5 6)\n)\n");
    EXPECT_EQ(write(r, "faces"), header("faceList", "faces") +
                                     "6\n(\n3(0 1 2)\n3(0 1 3)\n3(1 2 3)\n3(0 2 3)\n3(0 1 4)\n"
                                     "3(1 2 4)\n)\n");
    EXPECT_EQ(write(r, "owner"), header("labelList", "owner") + "6\n(\n0\n0\n0\n0\n1\n1\n)\n");
    EXPECT_EQ(write(r, "neighbour"), header("labelList", "neighbour") + "1\n(\n1\n)\n");
    // Patches in the Result's order; a patch without faces starts where the previous ended.
    EXPECT_EQ(write(r, "boundary"),
              header("polyBoundaryMesh", "boundary") +
                  "3\n(\nwalls\n{\n    type wall;\n    nFaces 4;\n    startFace 1;\n}\n"
                  "empty\n{\n    type patch;\n    nFaces 0;\n    startFace 5;\n}\n"
                  "inlet\n{\n    type patch;\n    nFaces 1;\n    startFace 5;\n}\n)\n");

    Result noInternal = r;
    noInternal.internalFaceCount = 0;
    EXPECT_EQ(write(noInternal, "neighbour"), header("labelList", "neighbour") + "0\n(\n)\n");
}

TEST(NativeWriters, TextLongerThanTheWriteBlock)
{
    // Many faces and a patch name longer than the block the writer gathers text in.
    Result r;
    const std::int32_t count = 20000;
    std::string faces = std::to_string(count) + "\n(\n";
    for (std::int32_t i = 0; i < count; ++i) {
        r.faces.push_back({{i, i + 1000000, i + 2000000}, i, -1, 0});
        faces += "3(" + std::to_string(i) + ' ' + std::to_string(i + 1000000) + ' ' +
                 std::to_string(i + 2000000) + ")\n";
    }
    const std::string name(100000, 'p');
    r.patches = {{name, "wall"}};
    EXPECT_EQ(write(r, "faces"), header("faceList", "faces") + faces + ")\n");
    EXPECT_EQ(write(r, "boundary"), header("polyBoundaryMesh", "boundary") + "1\n(\n" + name +
                                        "\n{\n    type wall;\n    nFaces 20000;\n"
                                        "    startFace 0;\n}\n)\n");
}

// Labels at every digit count and its edges, the extremes and a negative neighbour, as the
// stream's own integer format writes them.
TEST(NativeWriters, LabelsAtEveryLength)
{
    std::vector<std::int32_t> values{0, 2147483647, -1, -7, -10, -2147483647 - 1};
    for (std::int64_t p = 10; p <= 1000000000; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1, 3 * p / 2})
            if (v <= 2147483647)
                values.push_back(std::int32_t(v));
    Result r;
    std::string faces = std::to_string(values.size()) + "\n(\n";
    std::string owners = faces, neighbours = faces;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t v = values[i], w = values[values.size() - 1 - i];
        r.faces.push_back({{v, w, v}, w, v, -1});
        faces += "3(" + std::to_string(v) + ' ' + std::to_string(w) + ' ' + std::to_string(v) +
                 ")\n";
        owners += std::to_string(w) + "\n";
        neighbours += std::to_string(v) + "\n";
    }
    r.internalFaceCount = values.size();
    EXPECT_EQ(write(r, "faces"), header("faceList", "faces") + faces + ")\n");
    EXPECT_EQ(write(r, "owner"), header("labelList", "owner") + owners + ")\n");
    EXPECT_EQ(write(r, "neighbour"), header("labelList", "neighbour") + neighbours + ")\n");

    // Owners in runs, as the internal faces give them: a line that repeats the one before, at the
    // longest and shortest lengths and across the writer's blocks, reads as written afresh.
    Result runs;
    std::string expected;
    for (const std::int32_t v : {-2147483647 - 1, 2147483647, 7, 7000000, 0, 7})
        for (int i = 0; i < 9000; ++i) {
            runs.faces.push_back({{0, 1, 2}, v, -1, -1});
            expected += std::to_string(v) + "\n";
        }
    // Owners counting up one at a time, across every carry and from negative to positive.
    for (const std::int32_t first : {-3, 95, 995, 199999, 9999995, 2147483640})
        for (std::int32_t v = first; v < first + 7; ++v)
            for (int i = 0; i < 1 + (v & 1); ++i) {
                runs.faces.push_back({{0, 1, 2}, v, -1, -1});
                expected += std::to_string(v) + "\n";
            }
    expected = header("labelList", "owner") + std::to_string(runs.faces.size()) + "\n(\n" +
               expected + ")\n";
    const std::string written = write(runs, "owner");
    // The first difference only: a line diff of texts this long would take the test down.
    const auto at = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_TRUE(at.first == written.end() && at.second == expected.end())
        << "differs at byte " << (at.first - written.begin()) << ": \""
        << written.substr(std::size_t(at.first - written.begin()), 24) << "\"";
}

// Point numbers at every digit count up to the last point, mixed with numbers past the points
// and negative ones, in a face list as long as the points: each as the stream writes it.
TEST(NativeWriters, FaceVerticesWithinAndBeyondThePoints)
{
    const std::int32_t n = 100001;
    Result r;
    r.points.assign(std::size_t(n), Point{0, 0, 0});
    const std::vector<std::int32_t> beyond{n, n + 1, 2147483647, -1, -2147483647 - 1};
    std::string faces = std::to_string(n) + "\n(\n";
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t a = i, b = std::int32_t((std::int64_t(i) * 7919) % n);
        const std::int32_t c = i % 7 == 0 ? beyond[std::size_t(i / 7) % beyond.size()] : n - 1 - i;
        r.faces.push_back({{a, b, c}, 0, -1, 0});
        faces += "3(" + std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(c) +
                 ")\n";
    }
    const std::string written = write(r, "faces");
    const std::string expected = header("faceList", "faces") + faces + ")\n";
    const auto at = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_TRUE(at.first == written.end() && at.second == expected.end())
        << "differs at byte " << (at.first - written.begin()) << ": \""
        << written.substr(std::size_t(at.first - written.begin()), 24) << "\"";
}

TEST(NativeWriters, NumberFormat)
{
    EXPECT_EQ(formatNumber(0.5), "0.5");
    EXPECT_EQ(formatNumber(3), "3");
    EXPECT_EQ(formatNumber(1e-05), "1.0000000000000001e-05");
    EXPECT_EQ(formatNumber(0.0001), "0.0001");
    EXPECT_EQ(formatNumber(1e17), "1e+17");
    EXPECT_EQ(formatNumber(-2.5), "-2.5");
    // The same text as the stream's own default format with precision 17.
    for (double v : {0.1, 1.0 / 3.0, 12345.678, 6.02e23, -1e-300}) {
        std::ostringstream s;
        s.precision(17);
        s << v;
        EXPECT_EQ(formatNumber(v), s.str());
    }
}

// The library's conversion, whose text the writer must give for every value.
std::string libraryText(double v)
{
    char buffer[40];
    return std::string(buffer,
                       std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general,
                                     17)
                           .ptr);
}

// Values of every size and sign, values next to powers of ten and short decimals: the writer's
// own digits are the library's.
TEST(NativeWriters, NumbersAsTheLibraryWritesThem)
{
    std::vector<double> values{0.0,    -0.0,   1.0,  0.1,  0.5,     123.0, 1e16,
                               1e17,   9.5e16, 1e-4, 1e-5, 0.00011, 2.5,   9007199254740991.0,
                               4503599627370497.0, 99999999999999999.0, 0.30000000000000004,
                               1234567890123456.25, 1234567890123456.75};
    for (int p = -8; p <= 18; ++p) {
        const double power = std::pow(10.0, p);
        for (double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300),
                         power * 0.99999999999999994, power * 1.0000000000000002})
            values.push_back(v);
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-7.0, 18.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = std::pow(10.0, exponent(random));
        values.push_back(unit(random) < 0.5 ? -v : v);
        // Few significant digits, as in coordinates typed by hand.
        values.push_back(std::round(v * 1000.0) / 1000.0);
    }
    Result r;
    std::string expected = std::to_string(values.size() / 3) + "\n(\n";
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
        r.points.push_back({values[i], values[i + 1], values[i + 2]});
        expected += "(" + libraryText(values[i]) + ' ' + libraryText(values[i + 1]) + ' ' +
                    libraryText(values[i + 2]) + ")\n";
    }
    for (double v : values)
        ASSERT_EQ(formatNumber(v), libraryText(v)) << libraryText(v);
    EXPECT_EQ(write(r, "points"), header("vectorField", "points") + expected + ")\n");
}

TEST(NativeWriters, RefusedObjectsAndStreamFailures)
{
    const Result r = smallResult();
    std::ostringstream out;
    EXPECT_FALSE(writePolyMeshFile(out, r, "cells"));
    EXPECT_FALSE(writePolyMeshFile(out, r, "Points"));
    EXPECT_TRUE(out.str().empty());

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(writePolyMeshFile(broken, r, "points"));
    EXPECT_FALSE(writeSurfaceStl(broken, Surface{}));
}

TEST(NativeWriters, SurfaceStl)
{
    std::ostringstream empty;
    EXPECT_TRUE(writeSurfaceStl(empty, Surface{}));
    EXPECT_EQ(empty.str(), "solid native_surface\nendsolid native_surface\n");

    Surface s;
    s.points = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    s.triangles = {{{0, 2, 1}, 0, -1}, {{0, 1, 3}, 1, 5}};
    std::ostringstream out;
    EXPECT_TRUE(writeSurfaceStl(out, s));
    EXPECT_EQ(out.str(), "solid native_surface\n"
                         "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 2 0\n"
                         "vertex 2 0 0\nendloop\nendfacet\n"
                         "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 2 0 0\n"
                         "vertex 0 0 3\nendloop\nendfacet\n"
                         "endsolid native_surface\n");

    // The first bad triangle stops the writer; what came before stays in the stream.
    for (const Triangle bad :
         {Triangle{{0, 1, 4}, 0, -1}, Triangle{{0, 1, 1}, 0, -1}, Triangle{{-1, 1, 2}, 0, -1}}) {
        Surface broken = s;
        broken.triangles.push_back(bad);
        std::ostringstream partial;
        EXPECT_FALSE(writeSurfaceStl(partial, broken));
        EXPECT_EQ(partial.str(), out.str().substr(0, out.str().size() - 24));
    }
}

}  // namespace
}  // namespace vrix::meshing
