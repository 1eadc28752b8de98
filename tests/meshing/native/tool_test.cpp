// vrix-mesh --delaunay-only on convex and non-convex surfaces, with checkMesh as the verdict.

#include "fixtures.h"

#include "meshing/native/stlinput.h"
#include "support/checkmesh.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace vrix::meshing {
namespace {

// Runs the mesh tool as a separate process and judges it by what can be seen from outside: exit
// code, printed text, files written and, where checkMesh is installed, its report on the case
// directory. Each test works in its own temporary directory and passes the surface either as a
// path or through standard input, where the argument "-" stands for it. Helpers unpack the example
// surfaces and move their vertices to provoke folds. Tests that depend on the example files or
// checkMesh skip themselves, or drop the cases concerned, when these are absent.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the tool ends and returns both streams whole. The checks inside are EXPECT, as
// gtest's ASSERT forms need a function returning void, so after a failed start or a timeout the
// caller still gets a ToolRun and goes on to its own checks.
ToolRun runTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral(VRIX_MESH_TOOL), arguments);
    EXPECT_TRUE(process.waitForStarted());
    if (!input.isEmpty())
        process.write(input);
    // End of file on the tool's standard input: a run reading "-" cannot know that the surface is
    // complete before this, and would wait until the timeout below.
    process.closeWriteChannel();
    // Five minutes, in milliseconds; QProcess by default waits only 30 seconds.
    EXPECT_TRUE(process.waitForFinished(300000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a
// comparison of two texts tells nothing about existence by itself.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Unpacks through the system's gzip program. Only standard output is returned: if gzip fails to
// start, the result is empty and the failure shows up in the test that uses it.
QByteArray gunzip(const std::string& path)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QString::fromStdString(path)});
    gzip.waitForFinished(60000);
    return gzip.readAllStandardOutput();
}

// An STL text with vertices moved: every occurrence of an input position (its three numbers as
// written) goes to the new position, so a closed surface stays closed.
QByteArray movedVertices(const QByteArray& stl, const std::map<QByteArray, Point>& moves)
{
    QByteArray out;
    // An eighth of headroom, since a rewritten line with nine digits per number can be longer than
    // the one it replaces.
    out.reserve(stl.size() + stl.size() / 8);
    for (const QByteArray& line : stl.split('\n')) {
        // Collapsing the white space makes indentation and carriage returns irrelevant, so the
        // lookup key is always the three numbers as written with single spaces between them.
        const QList<QByteArray> words = line.simplified().split(' ');
        const auto it = words.size() == 4 && words[0] == "vertex"
                            ? moves.find(words[1] + ' ' + words[2] + ' ' + words[3])
                            : moves.end();
        // Lines without a move are copied as they are, facet normals included: the normals of
        // triangles with a moved corner stay those of the input.
        if (it == moves.end()) {
            out += line + '\n';
            continue;
        }
        char text[96];
        // Every occurrence of a moved position prints the same text, which is what keeps
        // neighbouring triangles joined. The buffer suffices for any double: 13 characters of
        // prefix, three numbers of at most 16 such as -1.23456789e-308, two spaces, a newline and
        // the terminator make 65 of the 96 bytes.
        std::snprintf(text, sizeof text, "      vertex %.9g %.9g %.9g\n", it->second.x,
                      it->second.y, it->second.z);
        out += text;
    }
    // Splitting gives one piece more than there are newlines, and each piece got a newline back.
    // "a\nb\n" splits into "a", "b" and "", which join to "a\nb\n\n"; dropping the last character
    // restores the ending of the input.
    out.chop(1);
    return out;
}

// `count` distinct vertices of an STL text, each moved by up to `reach` along every axis, drawn
// from a generator of fixed seed.
std::map<QByteArray, Point> randomMoves(const QByteArray& stl, std::uint32_t seed, int count,
                                        double reach)
{
    // Kept in order of first appearance, so that a drawn index means the same vertex in every run;
    // the set beside it only filters repeats, as a vertex recurs in each triangle around it.
    std::vector<QByteArray> positions;
    std::set<QByteArray> seen;
    for (const QByteArray& line : stl.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 4 && words[0] == "vertex") {
            const QByteArray key = words[1] + ' ' + words[2] + ' ' + words[3];
            if (seen.insert(key).second)
                positions.push_back(key);
        }
    }
    std::mt19937 random(seed);
    // Maps a 32-bit draw to the range from -reach up to, but not including, +reach: 0 gives -reach
    // and 2147483648 gives 0. The standard fixes the output of mt19937 but not that of its
    // distributions, so plain arithmetic keeps the moves equal across library implementations.
    auto offset = [&] {
        return reach * (2.0 * (double(random()) / 4294967296.0) - 1.0);
    };
    std::map<QByteArray, Point> moves;
    // Counts distinct vertices, not draws: picking a vertex again overwrites its move with new
    // offsets and leaves the size as it was. The text must hold at least `count` distinct
    // positions, or the loop would not end.
    while (int(moves.size()) < count) {
        const QByteArray& key = positions[random() % positions.size()];
        const QList<QByteArray> xyz = key.split(' ');
        // The offsets are always added to the position as written, so a vertex drawn twice does
        // not drift beyond `reach`. Elements of a braced list are evaluated left to right, which
        // fixes which draw goes to which axis.
        moves[key] = {xyz[0].toDouble() + offset(), xyz[1].toDouble() + offset(),
                      xyz[2].toDouble() + offset()};
    }
    return moves;
}

TEST(NativeMeshTool, BoxOfSixNamedSolids)
{
    const std::string box =
        test::examplePath("mesh/foamyQuadMesh/OpenCFD/constant/triSurface/opencfd_box.stl");
    if (box.empty() || !vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "openfoam-examples or checkMesh not installed";
    QTemporaryDir dir;
    const QString caseDir = dir.filePath(QStringLiteral("box"));
    const ToolRun run = runTool({QStringLiteral("--delaunay-only"), QStringLiteral("--stats"),
                                 QString::fromStdString(box), caseDir});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The space before the 6 and the newline after it keep counts such as 16 or 60 from matching.
    EXPECT_TRUE(run.out.contains(QStringLiteral("cells 6\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("cells per second ")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("peak resident bytes per cell ")));

    const QString boundary = readText(caseDir + QStringLiteral("/constant/polyMesh/boundary"));
    QStringList patches;
    for (const char* name : {"back", "front", "bottom", "top", "inlet", "outlet"}) {
        // The pattern spans the name, the opening brace and the start of the type entry, so a name
        // occurring elsewhere in the file is not taken for a patch.
        const int at =
            boundary.indexOf(QStringLiteral("\n%1\n{\n    type ").arg(QLatin1String(name)));
        ASSERT_GE(at, 0) << name;
        patches << boundary.mid(at + 1).section(QLatin1Char('\n'), 2, 2).trimmed();
    }
    // In the order of the loop's names, not of the file: the four sides are walls, while inlet and
    // outlet become plain patches.
    EXPECT_EQ(patches, QStringList({QStringLiteral("type wall;"), QStringLiteral("type wall;"),
                                    QStringLiteral("type wall;"), QStringLiteral("type wall;"),
                                    QStringLiteral("type patch;"), QStringLiteral("type patch;")}));
    // The order of patches within the file is checked separately, by the positions of the first
    // and last names.
    EXPECT_LT(boundary.indexOf(QStringLiteral("\nback\n")),
              boundary.indexOf(QStringLiteral("\noutlet\n")));

    const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
    ASSERT_TRUE(report.ran);
    EXPECT_TRUE(report.meshOk) << report.output.toStdString();
    EXPECT_EQ(report.cells, 6);
    // The box spans 6.442123 x 4.104598 x 1.144371.
    EXPECT_NEAR(report.totalVolume,
                (4.82342 + 1.618703) * (2.27362 + 1.830978) * (0.586404 + 0.557967), 1e-4);
}

// Two verdicts are taken on one mesh: the tool's own with --check, read from its standard output,
// and one from checkMesh started by the test on the same directory afterwards.
TEST(NativeMeshTool, CubeWithGriddedFacesThroughStandardInputWithCheck)
{
    if (!vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "checkMesh not installed";
    QTemporaryDir dir;
    const QString caseDir = dir.filePath(QStringLiteral("cube"));
    const QByteArray stl = QByteArray::fromStdString(test::stlText(test::cubeSurface(4)));
    const ToolRun run = runTool({QStringLiteral("--delaunay-only"), QStringLiteral("--check"),
                                 QStringLiteral("-"), caseDir},
                                stl);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nMesh OK.")));
    // OpenFOAM utilities read system/controlDict before they touch the mesh, so the directory has
    // to be a complete small case and not just a polyMesh folder.
    for (const char* file :
         {"system/controlDict", "system/fvSchemes", "system/fvSolution", "constant/polyMesh/points",
          "constant/polyMesh/faces", "constant/polyMesh/owner", "constant/polyMesh/neighbour",
          "constant/polyMesh/boundary"})
        EXPECT_TRUE(QFile::exists(caseDir + QLatin1Char('/') + QLatin1String(file))) << file;

    const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
    EXPECT_TRUE(report.meshOk) << report.output.toStdString();
    EXPECT_NEAR(report.totalVolume, 1.0, 1e-12);
    EXPECT_GT(report.cells, 0);
}

// The path the meshing job takes: surface stage, then the volume mesh of the prepared surface.
TEST(NativeMeshTool, PreparedSurfaceThenVolumeMesh)
{
    if (!vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "checkMesh not installed";
    QTemporaryDir dir;
    // Exactly one of `stl` and `file` is filled. An empty `file` sends `stl` through standard
    // input; otherwise the path is an argument and nothing is written to the process.
    struct Case {
        const char* name;
        QByteArray stl;
        std::string file;
        const char* cellSize;
    };
    std::vector<Case> cases;
    cases.push_back({"cube", QByteArray::fromStdString(test::stlText(test::cubeSurface(1))), "",
                     "0.1"});
    const std::string box =
        test::examplePath("mesh/foamyQuadMesh/OpenCFD/constant/triSurface/opencfd_box.stl");
    if (!box.empty())
        cases.push_back({"opencfd_box", {}, box, "0.4"});
    for (const Case& c : cases) {
        const QString caseDir = dir.filePath(QLatin1String(c.name));
        const QString input = c.file.empty() ? QStringLiteral("-") : QString::fromStdString(c.file);
        const ToolRun run = runTool({QStringLiteral("--cell-size"), QLatin1String(c.cellSize),
                                     QStringLiteral("--quality"), QStringLiteral("off"),
                                     QStringLiteral("--max-non-ortho"), QStringLiteral("0"),
                                     QStringLiteral("--stats"), input, caseDir},
                                    c.stl);
        // ASSERT leaves the whole test, so a failing case also ends the cases after it.
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err.toStdString();
        // Progress messages are looked for on standard error and figures on standard output, the
        // two streams runTool keeps apart.
        EXPECT_TRUE(run.err.contains(QStringLiteral(" s: Prepared surface: "))) << c.name;
        EXPECT_TRUE(run.err.contains(QStringLiteral(" s: Interior refinement finished: ")));
        const QString inputVolume = run.out.section(QStringLiteral("input volume "), 1).section(
            QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(inputVolume.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("prepared volume ")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("sampled deviation ")));

        const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
        ASSERT_TRUE(report.ran);
        EXPECT_TRUE(report.meshOk) << c.name << report.output.toStdString();
        // Measured against the input's volume, not only the prepared one, so a surface stage that
        // changed the shape would fail here too. The tolerance is relative: one part in a million.
        EXPECT_NEAR(report.totalVolume, inputVolume.toDouble(), 1e-6 * inputVolume.toDouble())
            << c.name;
    }
}

// Compares with the volume after surface preparation, so the test concerns the volume stage alone:
// its cells must fill exactly what the prepared surface encloses.
TEST(NativeMeshTool, FlangeVolumeEqualsThePreparedVolume)
{
    const std::string flange = test::examplePath("resources/geometry/flange.stl.gz");
    if (flange.empty() || !vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "openfoam-examples or checkMesh not installed";
    QTemporaryDir dir;
    const QString caseDir = dir.filePath(QStringLiteral("flange"));
    const ToolRun run = runTool({QStringLiteral("--cell-size"), QStringLiteral("0.0025"),
                                 QStringLiteral("--quality"), QStringLiteral("off"),
                                 QStringLiteral("--max-non-ortho"), QStringLiteral("0"),
                                 QStringLiteral("--stats"), QStringLiteral("-"), caseDir},
                                gunzip(flange));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A missing label yields an empty string and so 0.0, which is why `prepared` must be positive
    // before it serves as reference and tolerance.
    auto figure = [&](const char* name) {
        return run.out.section(QLatin1String(name), 1).section(QLatin1Char('\n'), 0, 0).toDouble();
    };
    const double prepared = figure("prepared volume ");
    ASSERT_GT(prepared, 0.0) << run.out.toStdString();
    // The sum of the written cells' volumes (checkMesh prints only six digits of it).
    EXPECT_NEAR(figure("mesh volume "), prepared, 1e-7 * prepared);
    const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
    ASSERT_TRUE(report.ran);
    // The verdict is reported; without quality optimisation it is not required.
    std::printf("checkMesh on the flange: %s, %lld cells, max non-orthogonality %g\n",
                report.meshOk ? "Mesh OK." : "failed checks", report.cells,
                report.maxNonOrthogonality);
    // Wider than the 1e-7 above because of checkMesh's six digits: for a value printed as 1.00000
    // the rounding alone can reach 5e-6 of it.
    EXPECT_NEAR(report.totalVolume, prepared, 1e-5 * prepared);
}

TEST(NativeMeshTool, SurfaceOnlyWritesAClosedPreparedSurface)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("prepared.stl"));
    const ToolRun run =
        runTool({QStringLiteral("--cell-size"), QStringLiteral("0.25"),
                 QStringLiteral("--surface-only"), out, QStringLiteral("-")},
                QByteArray::fromStdString(test::stlText(test::cubeSurface(1))));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::string text = readText(out).toStdString();
    std::istringstream in(text);
    Surface back;
    std::map<std::string, std::int32_t> patches;
    // One pass per solid. Skipping white space after each solid reaches the end of the stream if
    // nothing else follows, and the loop stops there instead of trying to read another.
    do {
        readStlSolid(in, "prepared.stl", back, [&](const std::string& name) {
            // The map's size is taken before the insertion, so the first name gets 0 and the next
            // 1, equal to the index its patch receives in `back.patches`. A repeated name gets its
            // earlier index and adds no patch.
            const auto [it, added] = patches.try_emplace(name, std::int32_t(patches.size()));
            if (added)
                back.patches.push_back({name, "wall"});
            return it->second;
        });
        in >> std::ws;
    } while (in.good() && in.peek() != std::char_traits<char>::eof());
    EXPECT_EQ(back.patches.size(), 1u);
    // Closed: merged by position, every edge is used twice.
    std::map<std::tuple<double, double, double>, int> ids;
    // Number of triangles on each edge, keyed by the two vertex ids with the smaller first.
    std::map<std::pair<int, int>, int> edges;
    for (const Triangle& t : back.triangles) {
        int v[3];
        for (int k = 0; k < 3; ++k) {
            const Point& p = back.points[std::size_t(t.v[std::size_t(k)])];
            // Numbers vertices by exact coordinates, without a tolerance: copies of one corner in
            // different triangles merge only if the file writes them so that they read back as
            // identical doubles.
            v[k] = ids.try_emplace({p.x, p.y, p.z}, int(ids.size())).first->second;
        }
        // Neighbouring triangles run along a shared edge in opposite directions, so the pair is
        // sorted before counting. A triangle 4, 7, 2 adds one to (4, 7), (2, 7) and (2, 4).
        for (int k = 0; k < 3; ++k)
            ++edges[std::minmax(v[k], v[(k + 1) % 3])];
    }
    // With no edges the loop below would check nothing and pass.
    ASSERT_FALSE(edges.empty());
    for (const auto& [e, n] : edges)
        EXPECT_EQ(n, 2);
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("constant"))).exists());
}

// Separates the two failure codes: 1 for a surface that was read but cannot be meshed as asked, 2
// for input that cannot be read or an unknown option.
TEST(NativeMeshTool, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    const std::string flange = test::examplePath("resources/geometry/flange.stl.gz");
    // Only this part needs the example files, so it is left out without skipping the rest of the
    // test.
    if (!flange.empty()) {
        const QString caseDir = dir.filePath(QStringLiteral("flange"));
        const ToolRun run = runTool(
            {QStringLiteral("--delaunay-only"), QStringLiteral("-"), caseDir}, gunzip(flange));
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_FALSE(QDir(caseDir).exists());
    }

    // Binary and unreadable input.
    QByteArray binary(84, '\0');
    // A binary STL has an 80-byte header and a 4-byte triangle count, 84 bytes in all. Replacing
    // six bytes by six keeps that length, and the count stays zero.
    binary.replace(0, 6, "BINARY");
    // Shared by the three runs that follow, so the single check at the end covers them all.
    const QString caseDir = dir.filePath(QStringLiteral("binary"));
    EXPECT_EQ(
        runTool({QStringLiteral("--delaunay-only"), QStringLiteral("-"), caseDir}, binary).exitCode,
        2);
    EXPECT_EQ(runTool({QStringLiteral("--delaunay-only"),
                       dir.filePath(QStringLiteral("missing.stl")), caseDir})
                  .exitCode,
              2);
    EXPECT_EQ(runTool({QStringLiteral("--delaunay-only"), QStringLiteral("--unknown"),
                       QStringLiteral("-"), caseDir})
                  .exitCode,
              2);
    EXPECT_FALSE(QDir(caseDir).exists());
}

// The job's options (quality optimisation on, non-orthogonality limit 70): the resolution is
// verified, checkMesh accepts the mesh within the limit, and a rerun writes the same files.
TEST(NativeMeshTool, QualityMeshesPassTheCheckAndRepeatByteForByte)
{
    if (!vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "checkMesh not installed";
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray stl;
        const char* cellSize;
    };
    std::vector<Case> cases{
        {"box", QByteArray::fromStdString(test::stlText(test::cubeSurface(1))), "0.2"}};
    const std::string box =
        test::examplePath("mesh/foamyQuadMesh/OpenCFD/constant/triSurface/opencfd_box.stl");
    if (!box.empty())
        cases.push_back({"opencfd_box", readText(QString::fromStdString(box)).toUtf8(), "0.4"});
    const std::string sphere =
        test::examplePath("mesh/foamyHexMesh/simpleShapes/constant/triSurface/sphere.stl.gz");
    if (!sphere.empty())
        cases.push_back({"sphere", gunzip(sphere), "0.1"});
    const std::string flange = test::examplePath("resources/geometry/flange.stl.gz");
    if (!flange.empty())
        cases.push_back({"flange", gunzip(flange), "0.0025"});
    for (const Case& c : cases) {
        // Directory of the first run, and empty until there is one; that is how the loop tells the
        // reference run from the rerun.
        QString first;
        for (const char* run : {"a", "b"}) {
            const QString caseDir = dir.filePath(QLatin1String(c.name) + QLatin1String(run));
            const ToolRun result =
                runTool({QStringLiteral("--cell-size"), QLatin1String(c.cellSize),
                         QStringLiteral("-"), caseDir},
                        c.stl);
            ASSERT_EQ(result.exitCode, 0) << c.name << result.err.toStdString();
            // Matches the whole sentence with its limits and zero oversized edges, but leaves the
            // two measured ratios open, as they differ from case to case.
            EXPECT_TRUE(result.err.contains(
                QRegularExpression(QStringLiteral("Final resolution verified: maximum edge/spacing "
                                                  "ratio [0-9.e+-]+; limit 2; 0 oversized edges; "
                                                  "maximum neighboring-cell volume ratio "
                                                  "[0-9.e+-]+; limit 8.\n"))))
                << c.name << result.err.toStdString();
            // checkMesh judges only the first mesh. The rerun is compared with it file by file, so
            // the verdict holds for both.
            if (first.isEmpty()) {
                first = caseDir;
                const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
                ASSERT_TRUE(report.ran);
                EXPECT_TRUE(report.meshOk) << c.name << report.output.toStdString();
                EXPECT_LE(report.maxNonOrthogonality, 70.0) << c.name;
                continue;
            }
            // The first run's files have passed checkMesh by now, so a file missing from the rerun
            // reads as empty and differs from its counterpart.
            for (const char* file : {"points", "faces", "owner", "neighbour", "boundary"}) {
                const QString relative =
                    QStringLiteral("/constant/polyMesh/") + QLatin1String(file);
                EXPECT_EQ(readText(first + relative), readText(caseDir + relative))
                    << c.name << " " << file;
            }
        }
    }
}

// The flange with three vertices moved by up to 2.9 mm, so that some of its triangles cross
// others: refused at once, naming a crossing pair, and nothing is written.
TEST(NativeMeshTool, FoldedFlangeIsRefusedAtOnce)
{
    const std::string flange = test::examplePath("resources/geometry/flange.stl.gz");
    if (flange.empty())
        GTEST_SKIP() << "openfoam-examples not installed";
    // The keys must repeat the file's numbers digit for digit, as an unmatched key moves nothing
    // and raises no error. The second vertex goes furthest, about 2.87 mm along z from -0.00418508
    // to -0.00705278414, while the third moves by less than a micrometre per axis.
    const QByteArray folded = movedVertices(
        gunzip(flange),
        {{"-0.00429036 -0.0175 -0.0126724", {-0.00485118434, -0.0165949917, -0.0128758863}},
         {"0.0020612 -0.0195 -0.00418508", {0.000137395022, -0.0210744705, -0.00705278414}},
         {"0.0032438 0.0169309 -0.0030216", {0.00324477974, 0.0169315649, -0.00302227707}}});
    QTemporaryDir dir;
    const QString caseDir = dir.filePath(QStringLiteral("folded"));
    QElapsedTimer clock;
    clock.start();
    const ToolRun run = runTool(
        {QStringLiteral("--cell-size"), QStringLiteral("0.003"), QStringLiteral("-"), caseDir},
        folded);
    // Read before the checks, so it covers the process from start to exit but neither the
    // unpacking nor the matching of its output.
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QRegularExpression(
        QStringLiteral("The surface intersects itself: triangle \\(\\S+\\) \\(\\S+\\) "
                       "\\(\\S+\\) meets triangle \\(\\S+\\) \\(\\S+\\) \\(\\S+\\)\\. "))))
        << run.err.toStdString();
    // Its absence shows that the crossing was found before boundary recovery began, not as a
    // result of recovery failing.
    EXPECT_FALSE(run.err.contains(QStringLiteral("Recovery 0:")));
    EXPECT_LT(elapsed, 1000);
    EXPECT_FALSE(QDir(caseDir).exists());
}

// Random moves of the flange's vertices, small ones that keep the surface valid and large ones
// that may fold it: every run ends soon, with a mesh checkMesh accepts or with a refusal that
// writes nothing; a small move must mesh.
TEST(NativeMeshTool, MovedFlangeVerticesEndInAMeshOrARefusal)
{
    const std::string flange = test::examplePath("resources/geometry/flange.stl.gz");
    if (flange.empty() || !vrix::test::checkMeshAvailable())
        GTEST_SKIP() << "openfoam-examples or checkMesh not installed";
    const QByteArray original = gunzip(flange);
    // `small` decides whether a refusal is acceptable: with a reach of 0.1 mm the run has to mesh,
    // with 3 mm it may do either.
    struct Case {
        std::uint32_t seed;
        int count;
        double reach;  // metres
        bool small;
    };
    // When they were chosen, the large moves meshed (15), were refused as crossing (17), had the
    // prepared surface refused as crossing (24), and ran boundary recovery until it stopped
    // making progress (91; without that stop it ran for minutes).
    const Case cases[] = {
        {11, 8, 1e-4, true},  {15, 6, 3e-3, false}, {17, 8, 3e-3, false},
        {24, 3, 3e-3, false}, {91, 4, 3e-3, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // Named by seed, so seeds must differ between cases: a mesh left by an earlier case would
        // otherwise fail the check that a refusal wrote nothing.
        const QString caseDir = dir.filePath(QStringLiteral("moved%1").arg(c.seed));
        QElapsedTimer clock;
        clock.start();
        const ToolRun run = runTool(
            {QStringLiteral("--cell-size"), QStringLiteral("0.003"), QStringLiteral("-"), caseDir},
            movedVertices(original, randomMoves(original, c.seed, c.count, c.reach)));
        // The clock also covers drawing and applying the moves, which happens while the arguments
        // of runTool are evaluated.
        EXPECT_LT(clock.elapsed(), 30000) << c.seed;
        // Only exit code 1 on a large move counts as a refusal, and it must come with a message.
        // Any other nonzero code, or a 1 on the small move, falls through to the assertion below
        // and fails.
        if (run.exitCode == 1 && !c.small) {
            EXPECT_FALSE(run.err.trimmed().isEmpty()) << c.seed;
            EXPECT_FALSE(QDir(caseDir).exists()) << c.seed;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << c.seed << run.err.toStdString();
        const vrix::test::CheckMeshReport report = vrix::test::runCheckMesh(caseDir);
        ASSERT_TRUE(report.ran);
        EXPECT_TRUE(report.meshOk) << c.seed << report.output.toStdString();
    }
}

}  // namespace
}  // namespace vrix::meshing
