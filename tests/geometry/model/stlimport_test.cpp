/*
 * Checks the STL reader from raw bytes to finished bodies. Triangle lists are turned into text or
 * binary STL in memory and read through a stream, and the results are compared by message, body
 * count, region count and volume. Refusals are told apart by their message, so a broken mesh has
 * to pass the checks that come before the one it is meant for. The last tests read sample files
 * from installed packages and are skipped where these are absent.
 */
#include "geometry/model/stlimport.h"

#include "modelfixtures.h"
#include "support/testenv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <streambuf>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

using Triangles = std::vector<std::array<Point3, 3>>;

// Normals are written as zeros, so an import that succeeds has taken the facing from the order of
// the vertices. The first and last lines can be replaced to try other spellings.
std::string ascii(const Triangles& triangles, const char* solid = "solid part",
                  const char* end = "endsolid part")
{
    std::ostringstream out;
    // Seventeen digits bring a double back unchanged. The default six would print 1 + 7e-10 as 1
    // and wipe out the tiny offsets of the welding test.
    out.precision(17);
    out << solid << "\n";
    for (const auto& t : triangles) {
        out << "  facet normal 0 0 0\n    outer loop\n";
        for (const Point3& p : t)
            out << "      vertex " << p.x << ' ' << p.y << ' ' << p.z << "\n";
        out << "    endloop\n  endfacet\n";
    }
    out << end << "\n";
    return out.str();
}

void putLe32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Lays out 80 header bytes, a 4-byte count and 50 bytes per triangle: 12 for the normal, 36 for
// the corners and 2 spare. Normals and spare bytes stay zero. The header text must fit in 80
// bytes, since the count is written at offset 80 after it.
std::string binary(const Triangles& triangles, const char* header = "solid binary")
{
    std::string s(84 + 50 * triangles.size(), '\0');
    std::memcpy(s.data(), header, std::strlen(header));
    putLe32(s, 80, std::uint32_t(triangles.size()));
    for (std::size_t k = 0; k < triangles.size(); ++k)
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 3; ++c) {
                const Point3& p = triangles[k][v];
                const float f = float(c == 0 ? p.x : c == 1 ? p.y : p.z);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                // For example, y (c = 1) of corner 2 in triangle 1 goes to 84 + 50 + 12 + 24 + 4 =
                // 174.
                putLe32(s, 84 + 50 * k + 12 + 12 * v + 4 * c, bits);
            }
    return s;
}

StlImportResult import(const std::string& bytes, StlImportOptions options = {})
{
    std::istringstream in(bytes);
    return readStl(in, options);
}

Triangles concat(std::initializer_list<Triangles> parts)
{
    Triangles all;
    for (const Triangles& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Swapping two corners turns each triangle's facing round. The list is taken by value, so the
// caller's mesh is unchanged.
Triangles reversed(Triangles t)
{
    for (auto& tri : t)
        std::swap(tri[1], tri[2]);
    return t;
}

// The faces point outwards if d lies on the side that (b - a) x (c - a) points to, as with the
// origin and the unit points on x, y and z.
Triangles tetrahedron(Point3 a, Point3 b, Point3 c, Point3 d)
{
    return {{a, c, b}, {a, b, d}, {b, c, d}, {c, a, d}};
}

// Takes the highest region index plus one, which is the number of regions only while indices run
// from 0 without gaps. An empty list gives 0. The body must have a mesh.
std::size_t regionCount(const Solid& body)
{
    std::int32_t most = -1;
    for (std::int32_t r : body.mesh_body->regions)
        most = std::max(most, r);
    return std::size_t(most + 1);
}

// A stream that reports a length it cannot deliver (it holds only `available` zero bytes).
class FakeLengthBuffer : public std::streambuf {
public:
    FakeLengthBuffer(std::streamoff length, std::streamoff available)
        : length_(length)
        , available_(available)
    {
    }

protected:
    // Seeking to the end reports the claimed length, whatever can be read; a reader that measures
    // the stream gets its false size here. Positions are not held to either limit.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        pos_ = dir == std::ios_base::end   ? length_ + off
               : dir == std::ios_base::beg ? off
                                           : pos_ + off;
        return pos_;
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override { return pos_ = pos; }
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        // Clamped at 0 because a seek may have gone past the available bytes. Asked for 1000 with
        // 10 available, it gives 10, and the stream's read then fails.
        const std::streamsize give = std::max<std::streamsize>(0, std::min(n, available_ - pos_));
        std::memset(s, 0, std::size_t(give));
        pos_ += give;
        return give;
    }
    int_type underflow() override { return traits_type::eof(); }

private:
    std::streamoff length_;
    std::streamoff available_;
    std::streamoff pos_ = 0;
};

// Tries large lengths without building such files. 536870913 is 512 MiB plus one byte; with
// nothing available, the size message proves that the length was refused before reading. A claim
// of 1000 with 10 available passes that check and fails in the read.
std::string importWithFakeLength(std::streamoff length, std::streamoff available)
{
    FakeLengthBuffer buffer(length, available);
    std::istream in(&buffer);
    return readStl(in, {}).message;
}

// A torus whose vertices are jittered so that no two triangles share a plane: every triangle
// is a face region of its own at a feature angle of 0.
Triangles jaggedTorus(int around, int along)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    std::vector<Point3> p(std::size_t(around * along));
    const double pi = std::acos(-1.0);
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < along; ++j) {
            const double u = 2 * pi * i / around, v = 2 * pi * j / along;
            const double r = 0.25 * (1 + jitter(random));
            p[std::size_t(i * along + j)] = {(1 + r * std::cos(v)) * std::cos(u),
                                             (1 + r * std::cos(v)) * std::sin(u), r * std::sin(v)};
        }
    Triangles t;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < along; ++j) {
            const Point3 a = p[std::size_t(i * along + j)];
            // The remainders join the last ring to the first and close each ring, so no edge is
            // left open. A grid of 251 by 200 gives 50200 quads, hence 100400 triangles.
            const Point3 b = p[std::size_t(((i + 1) % around) * along + j)];
            const Point3 c = p[std::size_t(((i + 1) % around) * along + (j + 1) % along)];
            const Point3 d = p[std::size_t(i * along + (j + 1) % along)];
            t.push_back({a, b, c});
            t.push_back({a, c, d});
        }
    return t;
}

TEST(StlImport, EveryRefusalHasItsMessage)
{
    const Triangles cube = cubeTriangles({0, 0, 0}, 1);
    Triangles open = cube;
    open.pop_back();
    Triangles collapsed = cube;
    collapsed[0][1] = collapsed[0][0];
    // The cubes touch along the line x = 1, y = 1. Each brings two triangles to that edge, making
    // four.
    const Triangles sharedEdge = concat({cube, cubeTriangles({1, 1, 0}, 1)});
    // The six-vertex projective plane: closed, manifold and not orientable.
    const Point3 v[7] = {{},          {0, 0, 0},     {1, 0, 0.1},    {0, 1, 0.2},
                         {1, 1, 0.7}, {0.3, 0.6, 1}, {0.8, 0.2, 1.3}};
    // Vertices are numbered from 1, so v[0] is filler. Ten triangles have 30 sides, which pair up
    // into 15 edges used twice each; the edge checks therefore pass and the orientation is what
    // fails.
    const int rp2[10][3] = {{1, 2, 4}, {1, 2, 6}, {1, 3, 5}, {1, 3, 6}, {1, 4, 5},
                            {2, 3, 4}, {2, 3, 5}, {2, 5, 6}, {3, 4, 6}, {4, 5, 6}};
    Triangles projective;
    for (const auto& f : rp2)
        projective.push_back({v[f[0]], v[f[1]], v[f[2]]});
    // Two flat double-sided triangles enclose nothing.
    const Point3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    const Point3 d{2, 0, 0}, e{3, 0, 0}, f{2, 1, 0.5};
    // Each pair is one triangle seen from both sides: its edges are used twice, but the signed
    // volumes cancel. A single pair would stop at the four-triangle minimum instead.
    const Triangles flat{{a, b, c}, {a, c, b}, {d, e, f}, {d, f, e}};
    // One shell more than the limit of 4096. Tetrahedron i spans x from 2i to 2i + 1, so
    // neighbours keep a gap of 1 and share no vertices.
    Triangles manyShells;
    for (int i = 0; i < 4097; ++i)
        manyShells = concat({manyShells, tetrahedron({i * 2.0, 0, 0}, {i * 2.0 + 1, 0, 0},
                                                     {i * 2.0, 1, 0}, {i * 2.0, 0, 1})});
    // The half-unit offset makes the surfaces cross without sharing an edge, so the edge checks
    // pass and the intersection test must find it.
    const Triangles overlapping = concat({cube, cubeTriangles({0.5, 0.5, 0.5}, 1)});
    // A cavity touching its shell at one corner: a pinched vertex.
    const Triangles pinched =
        concat({cube, tetrahedron({0, 0, 0}, {0.5, 0.1, 0.1}, {0.1, 0.5, 0.1}, {0.1, 0.1, 0.5})});

    StlImportOptions tiny;
    tiny.triangleLimit = 3;
    StlImportOptions huge;
    // Times the 1e10 cube this exceeds the largest double (about 1.8e308), so the coordinate is
    // finite in the file and infinite after scaling.
    huge.metresPerUnit = 1e300;
    StlImportOptions sharp;
    sharp.featureAngle = 0;
    StlImportOptions zeroUnit;
    zeroUnit.metresPerUnit = 0;

    // 134 bytes are the 84 of header and count plus one triangle of 50. The matching length makes
    // it binary despite the word solid, so it reaches the four-triangle minimum.
    std::string binaryOne(134, '\0');
    std::memcpy(binaryOne.data(), "solid x", 7);
    putLe32(binaryOne, 80, 1);
    const std::string facet =
        "facet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 "
        "endloop endfacet\n";

    const struct {
        std::string message;
        StlImportResult result;
    } cases[] = {
        {"Invalid STL import units, feature angle or triangle limit.",
         import(ascii(cube), zeroUnit)},
        {"The STL file is empty or could not be read.", import("")},
        {"The STL exceeds the supported file size (512 MiB).",
         {{}, 0, importWithFakeLength(536870913, 0)}},
        {"The STL file could not be read completely.", {{}, 0, importWithFakeLength(1000, 10)}},
        {"The STL is not valid ASCII STL, or its binary triangle count does not match the file "
         "length.",
         import("hello world")},
        {"The ASCII STL is incomplete (missing endsolid).", import("solid x\n" + facet)},
        {"Unexpected data after the ASCII STL solid.", import(ascii(cube) + "junk\n")},
        {"Expected a facet or endsolid in the ASCII STL.", import("solid x\nfacets\n")},
        {"The ASCII STL facet structure is invalid or incomplete.",
         import("solid x\nfacet normal 0 0 1 inner loop\n")},
        {"The STL contains an invalid or non-finite coordinate.",
         import("solid x\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 "
                "endloop endfacet\nendsolid x\n")},
        {"The STL exceeds the supported triangle limit.", import(ascii(cube), tiny)},
        {"The STL does not contain a closed volume (at least four triangles are required).",
         import(binaryOne)},
        {"The STL contains a non-finite or out-of-range coordinate.",
         import(ascii(cubeTriangles({0, 0, 0}, 1e10)), huge)},
        {"The STL has zero or invalid size.",
         import(ascii(Triangles(4, std::array<Point3, 3>{a, a, a})))},
        {"The STL contains a zero-area or collapsed triangle.", import(ascii(collapsed))},
        {"The STL is non-manifold: an edge belongs to more than two triangles.",
         import(ascii(sharedEdge))},
        {"The STL has open boundary edges. Close the surface before importing it as a body.",
         import(ascii(open))},
        {"The STL surface cannot be oriented consistently.", import(ascii(projective))},
        {"The STL contains a shell with zero enclosed volume.", import(ascii(flat))},
        {"The STL exceeds the supported limit of 4096 separate shells.",
         import(binary(manyShells))},
        {"The STL contains intersecting or overlapping triangles. Repair the surface before "
         "importing it.",
         import(ascii(overlapping))},
        {"The STL has too many separate face regions for one body.",
         import(binary(jaggedTorus(251, 200)), sharp)},
        {"The STL does not form a valid native body: ", import(ascii(pinched))},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.result.bodies.empty()) << c.message;
        // A trailing space marks a message that goes on with details, so only its beginning is
        // compared.
        if (c.message.back() == ' ') {
            EXPECT_EQ(c.result.message.rfind(c.message, 0), 0u) << c.result.message;
        } else {
            EXPECT_EQ(c.result.message, c.message);
        }
    }
}

TEST(StlImport, RunningOutOfMemoryIsReportedAsSuch)
{
    // In a child process whose address space is capped, the 400 MB read buffer cannot be had.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The cap covers the whole address space, including what the process has mapped already.
        // The first number in statm is that size in pages; adding it leaves 256 MiB of headroom,
        // too little for the buffer.
        limit.rlim_cur = 256ull << 20;
        std::ifstream status("/proc/self/statm");
        unsigned long long pages = 0;
        status >> pages;
        limit.rlim_cur += pages * std::uint64_t(sysconf(_SC_PAGESIZE));
        setrlimit(RLIMIT_AS, &limit);
        // 400 MiB is below the 512 MiB size limit, so the reader goes on to ask for the buffer.
        // With nothing available, a buffer that was granted would lead to another message and exit
        // code 1.
        const std::string message = importWithFakeLength(400ll << 20, 0);
        // Leaves at once, so the copied test runner neither runs its exit handlers nor prints
        // buffered output again. The exit code is the child's only report.
        _exit(message == "Not enough memory to import this STL file." ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(StlImport, CubesGiveBodiesCavitiesAndRegions)
{
    const Triangles cube = cubeTriangles({0, 0, 0}, 3);
    const Triangles inner = cubeTriangles({1, 1, 1}, 1);
    const Triangles innermost = cubeTriangles({1.25, 1.25, 1.25}, 0.5);

    StlImportResult one = import(ascii(cube));
    ASSERT_EQ(one.bodies.size(), 1u) << one.message;
    EXPECT_EQ(one.triangleCount, 12u);
    EXPECT_EQ(one.bodies[0].kind, 16);
    EXPECT_EQ(regionCount(one.bodies[0]), 6u);
    EXPECT_NEAR(one.bodies[0].mesh_body->volume, 27.0, 1e-9);

    StlImportResult withCavity = import(ascii(concat({cube, inner})));
    ASSERT_EQ(withCavity.bodies.size(), 1u) << withCavity.message;
    EXPECT_EQ(withCavity.bodies[0].mesh_body->triangles.size(), 24u);
    // 27 less the 1 of the inner cube. Both cubes are wound the same way in the file, so the
    // cavity is recognised by its position, not its facing.
    EXPECT_NEAR(withCavity.bodies[0].mesh_body->volume, 26.0, 1e-9);

    // Nesting alternates: the second shell hollows the first, and the third is a body of its own
    // inside the cavity, with volume 0.5 cubed.
    StlImportResult nested = import(ascii(concat({cube, inner, innermost})));
    ASSERT_EQ(nested.bodies.size(), 2u) << nested.message;
    EXPECT_NEAR(nested.bodies[1].mesh_body->volume, 0.125, 1e-12);

    StlImportResult disjoint = import(binary(concat({cube, cubeTriangles({5, 0, 0}, 1)})));
    EXPECT_EQ(disjoint.bodies.size(), 2u) << disjoint.message;

    StlImportResult inverted = import(ascii(reversed(cube)));
    ASSERT_EQ(inverted.bodies.size(), 1u) << inverted.message;
    // The volume stays positive: a surface wound inside out is turned round.
    EXPECT_NEAR(inverted.bodies[0].mesh_body->volume, 27.0, 1e-9);
}

TEST(StlImport, UnitsScaleTheBodyIntoMetres)
{
    StlImportOptions millimetres;
    millimetres.metresPerUnit = 0.001;
    StlImportResult result = import(ascii(cubeTriangles({0, 0, 0}, 10)), millimetres);
    ASSERT_EQ(result.bodies.size(), 1u) << result.message;
    EXPECT_NEAR(result.bodies[0].mesh_body->volume, 1e-6, 1e-18);
    // Each entry has one bad value. The options are checked before the triangles, or the entries
    // with a limit of 10 would be refused for the cube's 12.
    for (StlImportOptions bad : {StlImportOptions{-1, 30, 10}, StlImportOptions{1, 90, 10},
                                 StlImportOptions{1, 30, 0}, StlImportOptions{1, 30, 2000001}})
        EXPECT_EQ(import(ascii(cubeTriangles({0, 0, 0}, 1)), bad).message,
                  "Invalid STL import units, feature angle or triangle limit.");
}

TEST(StlImport, TextFormsThatAreAccepted)
{
    const Triangles cube = cubeTriangles({0, 0, 0}, 1);
    std::string upper = ascii(cube, "SOLID Part", "ENDSOLID Part");
    // Since facet comes before endfacet and loop before endloop, the last two words are no longer
    // found: the text holds endFACET and endLOOP, so mixed case is tried too. The search is
    // case-sensitive, so replaced words do not match again and the inner loop ends.
    for (const char* word : {"facet", "normal", "outer", "loop", "vertex", "endloop", "endfacet"}) {
        std::string capital = word;
        for (char& ch : capital)
            ch = char(std::toupper(ch));
        for (std::size_t at = upper.find(word); at != std::string::npos; at = upper.find(word))
            upper.replace(at, std::strlen(word), capital);
    }
    EXPECT_EQ(import(upper).bodies.size(), 1u) << import(upper).message;
    EXPECT_EQ(import("\xEF\xBB\xBF" + ascii(cube)).bodies.size(), 1u);
    // Two solids in one file are one triangle set; a binary header may begin with "solid".
    const Triangles half1(cube.begin(), cube.begin() + 6), half2(cube.begin() + 6, cube.end());
    // Each half alone has open edges; the import succeeds only because both solids are welded as
    // one set.
    EXPECT_EQ(import(ascii(half1) + ascii(half2)).bodies.size(), 1u);
    EXPECT_EQ(import(binary(cube, "solid looks like text")).bodies.size(), 1u);
}

TEST(StlImport, WeldingMergesVerticesWithinABillionthOfTheDiagonal)
{
    Triangles cube = cubeTriangles({0, 0, 0}, 1);
    const double diagonal = std::sqrt(3.0);
    // Moves one copy of a corner; the other triangles keep theirs. At 0.4 billionths of the
    // diagonal the copies still merge.
    cube[0][0].x += 0.4e-9 * diagonal;
    EXPECT_EQ(import(ascii(cube)).bodies.size(), 1u);
    // Adds to the first shift, giving 2.4 billionths. The corner now stays apart, so its edges no
    // longer pair up.
    cube[0][0].x += 2e-9 * diagonal;
    EXPECT_NE(import(ascii(cube)).message, "");
    // A triangle whose corners weld into fewer than three is collapsed.
    Triangles squeezed = cubeTriangles({0, 0, 0}, 1);
    // The offset of 1e-10 is below the welding distance of about 1.7e-9 for this cube.
    squeezed[0][1] = {squeezed[0][0].x + 1e-10, squeezed[0][0].y, squeezed[0][0].z};
    EXPECT_EQ(import(ascii(squeezed)).message,
              "The STL contains a zero-area or collapsed triangle.");
}

TEST(StlImport, TriangleLimitIsInclusive)
{
    const Triangles cube = cubeTriangles({0, 0, 0}, 1);
    EXPECT_EQ(parseStl(binary(cube), 12).size(), 12u);
    // The parser is called directly here and throws, where readStl hands back a message.
    EXPECT_THROW(parseStl(binary(cube), 11), std::runtime_error);
    EXPECT_EQ(parseStl(ascii(cube), 12).size(), 12u);
    // 2,000,001 triangles are refused before any is read.
    std::string big(84, '\0');
    putLe32(big, 80, 2000001);
    // The length has to match the count, or the file would be refused as neither form of STL. The
    // zeros would be collapsed triangles if they were looked at.
    big.resize(84 + 50ull * 2000001);
    EXPECT_EQ(import(big, {}).message, "The STL exceeds the supported triangle limit.");
}

// Real sample files, read in place.

QString gunzipToTemp(const QString& path)
{
    // Only the last suffix goes: flange.stl.gz becomes flange.stl.
    const QString out = QDir(tempHome()).filePath(QFileInfo(path).completeBaseName());
    const QString command = QStringLiteral("gzip -dc '%1' > '%2'").arg(path, out);
    return std::system(command.toLocal8Bit().constData()) == 0 ? out : QString();
}

// The scale is 1 by default, so file units are taken as metres. Whether the file opened is not
// tested here; readStl meets the failed stream instead.
StlImportResult importFile(const QString& path, double metresPerUnit = 1.0)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    StlImportOptions options;
    options.metresPerUnit = metresPerUnit;
    return readStl(in, options);
}

TEST(StlImport, OcctSamplesAreAcceptedOrRefusedAsTheyAre)
{
    const QString dir = occtDataDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "occt-misc sample files are not installed";
    const struct {
        const char* file;
        std::size_t regions;  // of the one body; 0 when refused
        const char* message;
    } cases[] = {
        {"stl/TR12J_OCC.stl", 413, ""},
        {"stl/sh1.stl", 7, ""},
        {"stl/sh2.stl", 24, ""},
        {"stl/shape.stl", 10, ""},
        {"stl/TR12J_OCC64K.stl", 0,
         "The STL has open boundary edges. Close the surface before importing it as a body."},
        {"stl/propeller.stl", 0, "The STL contains a zero-area or collapsed triangle."},
        {"stl/head.stl", 0, "The STL is non-manifold: an edge belongs to more than two triangles."},
        // Besides its non-manifold edges it holds six collapsed triangles, which are found first.
        {"stl/motor.stl", 0, "The STL contains a zero-area or collapsed triangle."},
    };
    for (const auto& c : cases) {
        const StlImportResult result = importFile(QDir(dir).filePath(c.file), 0.001);
        EXPECT_EQ(result.message, c.message) << c.file;
        // A region count of 0 stands for a refusal, so it also decides how many bodies to expect,
        // and the body is indexed only where there is one.
        ASSERT_EQ(result.bodies.size(), c.regions ? 1u : 0u) << c.file;
        if (c.regions) {
            EXPECT_EQ(regionCount(result.bodies[0]), c.regions) << c.file;
        }
    }
}

TEST(StlImport, OpenFoamSamplesAreAcceptedOrRefusedAsTheyAre)
{
    const QString dir = openfoamExamplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "openfoam-examples are not installed";
    const QString heater = "preProcessing/createZeroDirectory/snappyMultiRegionHeater/constant/"
                           "triSurface/";
    const struct {
        QString file;
        std::size_t bodies;
        std::size_t regions;  // of the first body
    } accepted[] = {
        {"resources/geometry/flange.stl.gz", 1, 24},
        {"resources/geometry/blob.stl.gz", 1, 1},
        {"resources/geometry/bullet.stl.gz", 1, 1},
        {"mesh/foamyQuadMesh/OpenCFD/constant/triSurface/opencfd_box.stl", 1, 6},
        {heater + "heater.stl.gz", 1, 10},
        {heater + "leftSolid.stl.gz", 1, 6},
        {heater + "rightSolid.stl.gz", 1, 6},
        {heater + "topAir.stl.gz", 1, 6},
        {heater + "bottomAir.stl.gz", 1, 10},
    };
    for (const auto& c : accepted) {
        QString path = QDir(dir).filePath(c.file);
        if (path.endsWith(".gz"))
            path = gunzipToTemp(path);
        const StlImportResult result = importFile(path);
        // Asserted because the next line reads the first body; a sample that failed to unpack or
        // open is also caught here.
        ASSERT_EQ(result.bodies.size(), c.bodies) << c.file.toStdString() << ": " << result.message;
        EXPECT_EQ(regionCount(result.bodies[0]), c.regions) << c.file.toStdString();
    }
    const struct {
        const char* file;
        const char* message;
    } refused[] = {
        {"incompressible/pimpleFoam/RAS/rotatingFanInRoom/constant/triSurface/door.stl",
         "The STL has open boundary edges. Close the surface before importing it as a body."},
        {"heatTransfer/buoyantSimpleFoam/circuitBoardCooling/constant/triSurface/baffle1D.stl",
         "The STL does not contain a closed volume (at least four triangles are required)."},
    };
    for (const auto& c : refused) {
        const StlImportResult result = importFile(QDir(dir).filePath(c.file));
        EXPECT_TRUE(result.bodies.empty()) << c.file;
        EXPECT_EQ(result.message, c.message) << c.file;
    }
}

}  // namespace
