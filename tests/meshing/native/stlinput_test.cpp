// The reader of one ASCII STL solid block and its messages.

#include "meshing/native/stlinput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vrix::meshing {
namespace {

// Checks the ASCII STL reader from the outside: text goes in through string streams, and what
// comes back is compared as surface contents, returned solid names or exact error messages. The
// first test reads several blocks from one stream into one surface, so the stream position and the
// surface carry over from call to call. The message table runs through readError, which turns an
// exception into a string. The number test sets readStlNumber beside the standard stream
// extraction, and the last test pins the text of the case file stubs. The facet below is the valid
// block body that the first two tests build on.
const char* const kFacet = "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                           "  vertex 0 1 0\n endloop\nendfacet\n";

// Returns the message of the error thrown, or an empty string when the block reads without one.
// Only std::runtime_error is caught, so an exception of another kind fails the calling test. The
// name walls.stl matters because some expected messages quote it.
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
    // The doubled space and the trailing one in the first header must not reach the returned name,
    // while the space inside "left side" stays.
    std::istringstream in(std::string("solid  left side \n") + kFacet + kFacet +
                          "endsolid left side\nsolid right\n" + kFacet + "endsolid\n");
    Surface s;
    std::vector<std::string> names;
    auto patchOf = [&names](const std::string& name) {
        names.push_back(name);
        // The size is taken after the push, so the first call gives 5 and the second 6. Both
        // facets of the first block must carry 5, which holds only if the name is looked up once
        // per block and not once per facet.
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
        // The check runs on a copy of the unread text, leaving the position of the original stream
        // alone for the next block.
        std::istringstream rest(in.str().substr(std::size_t(in.tellg())));
        EXPECT_THROW(expectStlEnd(rest), std::runtime_error);  // a second block follows
    }
    // The same surface is passed again, so the new triangle is appended behind the first two.
    EXPECT_EQ(readStlSolid(in, "x.stl", s, patchOf), "right");
    EXPECT_EQ(s.triangles.back().patch, 6);
    EXPECT_NO_THROW(expectStlEnd(in));
}

TEST(NativeStlInput, Messages)
{
    const std::string f = kFacet;
    // An empty expected message means the block must be accepted. Words such as "facets", "outer
    // loops" and "endfacets" begin with the right keyword and must still be refused, so keywords
    // have to match whole.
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
    // The text is the one accepted in the table's last row, so the error can come only from the
    // callback. The table itself passes an empty function, which the reader must tolerate.
    EXPECT_EQ(readError("solid a\n" + f + "endsolid a\n", [] { return true; }),
              "Native meshing cancelled.");
}

TEST(NativeStlInput, NumbersReadAsTheStreamReadsThem)
{
    // The value (bit for bit), success, stream state and what is left must match in >> x.
    std::vector<std::string> texts = {
        "0", "-0", "+0", "1", "+1.5", "-2.25e-3", "1.", ".5", "-.5", "+.5", "00012.50",
        "1e5", "1E+05", "2e-0", "7e", "7e+", "7e-x", ".", "-", "+", "", "   ", " \t\n 3 4",
        "e5", ".e5", "1.2.3", "1e5e6", "1e5.5", "0x1p3", "1.5abc", "inf", "nan", "-inf",
        "1e400", "-1e400", "1e-400", "-4.9e-324", "2.2250738585072011e-308",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750"
        "946649017977587207096330286416692887910946555547851940402630657488671505820681908"
        "902000708383676273854845817711531764475730270069855571366959622842914819860834936"
        "475292719074168444365510704342711559699508093042880177904174497791",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000000001",
        "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899"};
    std::mt19937_64 random(7);
    for (int k = 0; k < 300; ++k) {
        // The shift leaves 53 random bits, which a double holds exactly, and the exponent runs
        // from -90 to -11, so magnitudes stay below 2^42 and fit the text buffer in each format.
        const double x = std::ldexp(double(random() >> 11), int(random() % 80) - 90) *
                         (random() % 2 ? -1.0 : 1.0);
        char text[64];
        const char* formats[] = {"%.17g", "%.6e", "%.3f", "%+.12E", "%a"};
        std::snprintf(text, sizeof text, formats[k % 5], x);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        std::istringstream expected(text), actual(text);
        // The classic locale fixes the decimal point and digit grouping whatever the global locale
        // is.
        expected.imbue(std::locale::classic());
        actual.imbue(std::locale::classic());
        double e = -7.0, a = -7.0;
        expected >> e;
        const bool read = readStlNumber(actual, a);
        EXPECT_EQ(read, !expected.fail()) << text;
        if (read) {
            // Comparing bytes tells -0 from 0, which == would treat as equal. After a failed read
            // the value is not compared.
            EXPECT_EQ(std::memcmp(&a, &e, sizeof a), 0) << text;
        }
        // The states must be compared before they are cleared below.
        EXPECT_EQ(actual.rdstate(), expected.rdstate()) << text;
        actual.clear();
        expected.clear();
        // This iterator takes raw characters without skipping blanks, so one character consumed
        // too many or too few shows up.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(actual), {}),
                  std::string(std::istreambuf_iterator<char>(expected), {}))
            << text;
    }
}

TEST(NativeStlInput, CaseStubs)
{
    EXPECT_EQ(std::string(kNativeFvSolution),
              "FoamFile { version 2.0; format ascii; class dictionary; object fvSolution; }\n"
              "solvers {}\n");
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the text free.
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
