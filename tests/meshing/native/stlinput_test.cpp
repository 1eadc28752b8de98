// The reader of one ASCII STL solid block and its messages.

#include "meshing/native/stlinput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace vrix::meshing {
namespace {

const char* const kFacet = "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                           "  vertex 0 1 0\n endloop\nendfacet\n";

std::string readError(const std::string& text, const std::function<bool()>& cancelled = {})
{
    std::istringstream in(text);
    Surface s;
    try {
        readStlSolid(
            in, "walls.stl", s, [](const std::string&) { return 0; }, cancelled);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(NativeStlInput, ReadsOneBlockAtATime)
{
    std::istringstream in(std::string("solid  left side \n") + kFacet + kFacet +
                          "endsolid left side\nsolid right\n" + kFacet + "endsolid\n");
    Surface s;
    std::vector<std::string> names;
    auto patchOf = [&names](const std::string& name) {
        names.push_back(name);
        return std::int32_t(names.size() + 4);
    };
    EXPECT_EQ(readStlSolid(in, "x.stl", s, patchOf), "left side");
    // Two facets sharing corners: six points, not merged.
    EXPECT_EQ(s.points.size(), 6u);
    ASSERT_EQ(s.triangles.size(), 2u);
    EXPECT_EQ(s.triangles[1].v, (std::array<std::int32_t, 3>{3, 4, 5}));
    EXPECT_EQ(s.triangles[1].patch, 5);
    EXPECT_EQ(s.triangles[1].face, -1);
    EXPECT_EQ(s.points[4].x, 1.0);
    {
        std::istringstream rest(in.str().substr(std::size_t(in.tellg())));
        EXPECT_THROW(expectStlEnd(rest), std::runtime_error);  // a second block follows
    }
    EXPECT_EQ(readStlSolid(in, "x.stl", s, patchOf), "right");
    EXPECT_EQ(s.triangles.back().patch, 6);
    EXPECT_NO_THROW(expectStlEnd(in));
}

TEST(NativeStlInput, Messages)
{
    const std::string f = kFacet;
    const std::pair<std::string, const char*> cases[] = {
        {"", "Native meshing expects the ASCII STL patches written by the geometry exporter. "
             "Re-export geometry."},
        {std::string("\x50\x4b\x03\x04 binary", 11),
         "Native meshing expects the ASCII STL patches written by the geometry exporter. "
         "Re-export geometry."},
        {"solid a\n", "Incomplete or trailing data in exported STL patch."},
        {"solid a\n" + f, "Incomplete or trailing data in exported STL patch."},
        {"solid a\nfacet normal 0 x 1\n", "Invalid STL normal."},
        {"solid a\nfacet normal 0 0 1 outer loop vertex 0 0 q", "Invalid STL vertex."},
        {"solid a\nfacet normal 0 0 1 outer loops", "Malformed exported STL patch: walls.stl"},
        {"solid a\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop "
         "endfacets",
         "Malformed exported STL patch: walls.stl"},
        {"solid a\nfacets", "Malformed exported STL facet."},
        {"solid a\n" + f + "solid b\n", "Malformed exported STL facet."},
        {"solid a\n" + f + "endsolid a\n", ""},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(readError(text), message) << text;
    EXPECT_EQ(readError("solid a\n" + f + "endsolid a\n", [] { return true; }),
              "Native meshing cancelled.");
}

TEST(NativeStlInput, CaseStubs)
{
    EXPECT_EQ(std::string(kNativeFvSolution),
              "FoamFile { version 2.0; format ascii; class dictionary; object fvSolution; }\n"
              "solvers {}\n");
    EXPECT_EQ(std::string(kNativeControlDict)
                  .rfind("FoamFile { version 2.0; format ascii; "
                         "class dictionary; object controlDict; }\n"
                         "application checkMesh;",
                         0),
              0u);
    EXPECT_NE(std::string(kNativeFvSchemes).find("snGradSchemes { default corrected; }\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vrix::meshing
