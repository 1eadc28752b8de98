// The polyMesh and STL writers: exact text, number format, face grouping and failures.

#include "meshing/native/writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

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
