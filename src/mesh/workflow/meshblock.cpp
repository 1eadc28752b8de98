// The background grid: system/blockMeshDict around the boundary surfaces and the blockMesh run.
#include "mesh/workflow/mesh.h"

#include "base/logger.h"
#include "mesh/workflow/numbertext.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"
#include "platform/system.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// A fixed ASCII set, independent of the locale. Carriage return counts as blank, so lines ending
// in CR LF split into the same words as lines ending in LF.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A coordinate of a vertex line; an unreadable one counts as 0.
double coordinate(std::string_view text)
{
    // from_chars accepts a leading minus but not a plus, so "+1.5" would otherwise read as 0.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word has to be consumed: "1.5abc" gives 0, not 1.5, and so does a number out of
    // the range of double.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return 0.0;
    return value;
}

// Calls add(x, y, z) for every line "vertex x y z" (exactly four words) of an ASCII STL.
template <class Add> void scanVertexLines(std::string_view text, Add add)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Moved on before the line is examined, so that each continue below still advances. With
        // no final newline, pos ends one past the text and the loop stops.
        pos = end + 1;
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        if (line.substr(0, 6) != "vertex")
            continue;
        // Five slots for a four-word line: the fifth shows that there is too much on it. "vertex 1
        // 2 3 4" stops at count 5 and is ignored, not read as its first three numbers.
        std::string_view parts[5];
        int count = 0;
        std::size_t i = 0;
        while (i < line.size() && count < 5) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            // Only trailing blanks were left, for instance a carriage return; without this an
            // empty word would be counted.
            if (i >= line.size())
                break;
            const std::size_t start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            parts[count++] = line.substr(start, i - start);
        }
        if (count == 4)
            add(coordinate(parts[1]), coordinate(parts[2]), coordinate(parts[3]));
    }
}

// Converts a floating count to an integer, held between 1 and the largest int64, since casting a
// double that is out of range is undefined.
std::int64_t cellCount(double cells)
{
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends up here.
    if (!(cells >= 1.0))
        return 1;
    if (!(cells < 4.6e18))
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(cells);
}

const char* const axisLetters = "XYZ";

}  // namespace

// Rounds up, after taking off a tolerance of one millionth of the quotient, at most 0.001. A
// quotient of 25.00001 becomes 24.999985 and gives 25, while 25.01 gives 26. The cap takes over
// above 1000 cells; without it a quotient of a million would lose a whole cell. A zero length
// gives 0, which backgroundGrid raises to 1.
double Mesh::backgroundCellCount(double length, double cellSize)
{
    const double quotient = length / cellSize;
    // A zero cell size gives infinity here. It is passed on as it is, so that blockMeshDict can
    // refuse the total.
    if (!std::isfinite(quotient))
        return quotient;
    return std::ceil(quotient - std::min(1e-6 * std::abs(quotient), 1e-3));
}

// Finds the box around the vertices of all files together and widens it on each side by margin
// times its length: 0 to 2 with margin 0.05 becomes -0.1 to 2.1. Files that cannot be opened are
// skipped. The corners mean something only if anyVertex is set.
StlBlock Mesh::stlBoundingBlock(const QStringList& files, double margin, double cellSize)
{
    // Starts inside out, so that the first vertex replaces both ends. With no vertex it stays that
    // way, and anyVertex tells the caller.
    float lo[3] = {1e10f, 1e10f, 1e10f};
    float hi[3] = {-1e10f, -1e10f, -1e10f};
    StlBlock block;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const qint64 size = file.size();
        const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        // Declared outside the condition because the view below may point into it. Likewise a
        // mapping lasts only as long as file, so the scan has to finish within this pass of the
        // loop.
        QByteArray copy;
        if (!mapped && size > 0)
            copy = file.readAll();
        const std::string_view text =
            mapped ? std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(size))
                   : std::string_view(copy.constData(), std::size_t(copy.size()));
        scanVertexLines(text, [&](double x, double y, double z) {
            const float p[3] = {float(x), float(y), float(z)};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
            block.anyVertex = true;
        });
    }
    for (int a = 0; a < 3; ++a) {
        // Taken once, before either end moves, so both sides get the same margin and the centre
        // stays put apart from rounding.
        const float d = (hi[a] - lo[a]) * float(margin);
        hi[a] += d;
        lo[a] -= d;
        // Rounded to the nearest count, unlike backgroundCellCount, which rounds up. blockMeshDict
        // writes the counts from backgroundGrid, not these.
        block.cells[a] = cellCount(std::round((double(hi[a]) - double(lo[a])) / cellSize));
    }
    // Corners 0 to 3 go round the low z side and 4 to 7 lie above them in the same order.
    // blockMeshDict depends on 1, 3 and 4 being the neighbours of 0 along x, y and z.
    block.corners = {QVector3D(lo[0], lo[1], lo[2]), QVector3D(hi[0], lo[1], lo[2]),
                     QVector3D(hi[0], hi[1], lo[2]), QVector3D(lo[0], hi[1], lo[2]),
                     QVector3D(lo[0], lo[1], hi[2]), QVector3D(hi[0], lo[1], hi[2]),
                     QVector3D(hi[0], hi[1], hi[2]), QVector3D(lo[0], hi[1], hi[2])};
    block.centre = QVector3D((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
    return block;
}

std::array<QVector3D, 2> Mesh::pointBounds(const QList<QVector3D>& points)
{
    // No points give two zero vectors, which look the same as the bounds of a single point at the
    // origin.
    if (points.isEmpty())
        return {QVector3D(), QVector3D()};
    QVector3D lo = points.front();
    QVector3D hi = points.front();
    for (const QVector3D& p : points)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    return {lo, hi};
}

QString Mesh::blockFace(int a, int b, int c, int d)
{
    return QStringLiteral("(%1 %2 %3 %4)").arg(a).arg(b).arg(c).arg(d);
}

// A planar side becomes a symmetryPlane patch named by axis number, such as vrixGrid_0_max; any
// other side becomes an ordinary patch named by letter, such as maxX. The axis has to be 0, 1 or
// 2, as it indexes axisLetters.
QString Mesh::writeBlockPatch(int axis, bool atMax, const QString& face, bool planar)
{
    const QString name = planar ? QStringLiteral("vrixGrid_%1_%2")
                                      .arg(axis)
                                      .arg(atMax ? QStringLiteral("max") : QStringLiteral("min"))
                                : (atMax ? QStringLiteral("max") : QStringLiteral("min")) +
                                      QLatin1Char(axisLetters[axis]);
    return QStringLiteral("    %1\n    {\n        type %2;\n        faces (%3);\n    }\n")
        .arg(name, planar ? QStringLiteral("symmetryPlane") : QStringLiteral("patch"), face);
}

// Takes the box around the per-patch surfaces with a 5 % margin, moves the sides that belong to
// planar patches onto their planes, and only then counts cells, so the counts fit the moved box.
// Returns nothing if no vertex was read.
std::optional<Mesh::BackgroundGrid> Mesh::backgroundGrid() const
{
    const QStringList files = perPatchStlFiles();
    BackgroundGrid grid;
    grid.block = files.isEmpty() ? StlBlock() : stlBoundingBlock(files, 0.05, meshSize);
    if (!grid.block.anyVertex)
        return std::nullopt;
    const auto bounds =
        pointBounds(QList<QVector3D>(grid.block.corners.begin(), grid.block.corners.end()));
    for (int a = 0; a < 3; ++a) {
        // unmovedLo keeps the low end from before the planar patches move it; blockMeshDict needs
        // it to tell which end a block corner belongs to.
        grid.lo[a] = grid.unmovedLo[a] = double(bounds[0][a]);
        grid.hi[a] = double(bounds[1][a]);
    }
    for (const PlanarPatch& p : planarPatches) {
        // Only axes 0 to 2 name a side of the grid; the check also keeps the array indexes below
        // in range. If two patches name the same side, the later one sets the coordinate.
        if (p.gridAxis < 0 || p.gridAxis > 2)
            continue;
        (p.gridAtMin ? grid.lo : grid.hi)[p.gridAxis] = p.gridCoordinate;
        grid.planarFace[p.gridAxis][p.gridAtMin ? 0 : 1] = true;
    }
    // Counted in floating point: a tiny cell size must not overflow an integer. A size that
    // divides the length a whole number of times within rounding (the surface's single-precision
    // corners, a size typed in inches or feet) gives that number of cells, not one more: 0.1 m
    // over 0.157480315 in is 25 cells, as over 4 mm.
    for (int a = 0; a < 3; ++a)
        grid.cells[a] = std::max(1.0, backgroundCellCount(grid.hi[a] - grid.lo[a], meshSize));
    return grid;
}

std::array<double, 3> Mesh::BackgroundGrid::offGrid(const std::array<double, 3>& point) const
{
    // The middle of the cell of the finest level that holds the point: half such a cell away
    // from every face, edge and corner of the grid at any level of refinement.
    constexpr double kFinest = double(1 << kMaxRefinementLevel);
    std::array<double, 3> moved = point;
    for (int a = 0; a < 3; ++a) {
        // With a side from 0 to 4, 4 cells and a kFinest of 4, the step is 0.25; a point at 0.5,
        // which lies on a face, has index 2 and moves to 2.5 * 0.25 = 0.625.
        const double step = (hi[a] - lo[a]) / cells[a] / kFinest;
        // An axis without a usable step, for instance one of zero length, keeps its coordinate
        // while the others still move.
        if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(point[a]))
            continue;
        moved[a] = lo[a] + (std::floor((point[a] - lo[a]) / step) + 0.5) * step;
    }
    return moved;
}

// Makes all its checks before opening the dictionary, so a refused grid leaves an existing file
// untouched. Returns true only when the whole text has been written.
bool Mesh::blockMeshDict()
{
    const QString title = QStringLiteral("blockMesh");
    const QString noSurface =
        QStringLiteral("No valid (non-empty) per-patch STL files found in constant/triSurface.\n"
                       "Aborting blockMeshDict generation.");
    if (!QFileInfo(caseDir + QStringLiteral("/constant/triSurface")).isDir()) {
        vrix::Prompt::warning(nullptr, title,
                              QStringLiteral("Folder constant/triSurface does not exist.\n"
                                             "Aborting blockMeshDict generation."));
        return false;
    }
    const std::optional<BackgroundGrid> grid = backgroundGrid();
    // Without a vertex line (binary STL only) the block would be inside out.
    if (!grid) {
        vrix::Prompt::warning(nullptr, title, noSurface);
        return false;
    }
    const StlBlock& block = grid->block;
    const double* lo = grid->lo.data();
    const double* hi = grid->hi.data();
    const double* unmovedLo = grid->unmovedLo.data();
    const auto& planarFace = grid->planarFace;

    // The product in floating point: a tiny cell size must not overflow it.
    const double* cells = grid->cells.data();
    double total = 1.0;
    for (int a = 0; a < 3; ++a)
        total *= cells[a];
    // A positive maxGlobalCells takes precedence over the budget derived from memory. Zero
    // available bytes is passed on as no value, not as a machine without memory.
    const std::uint64_t budget = maxGlobalCells > 0 ? maxGlobalCells : cellBudget([] {
        const std::uint64_t available = vrix::platform::availableMemoryBytes();
        return available > 0 ? std::optional<std::uint64_t>(available) : std::nullopt;
    }());
    // Each count is at least 1, so none is larger than the total; passing this check therefore
    // also bounds the counts cast to integers below.
    if (!std::isfinite(total) || total > double(budget)) {
        // 1.8e19 lies just under 2^64, so the cast to an unsigned 64-bit integer stays in range;
        // larger totals are printed as floating point.
        const QString count = std::isfinite(total) && total < 1.8e19
                                  ? QString::number(std::uint64_t(total))
                                  : vrix::mesh::textG(total);
        vrix::Prompt::warning(nullptr, title,
                              QStringLiteral("The background mesh would need %1 cells, more than "
                                             "the cell budget of %2. Increase the cell size.")
                                  .arg(count)
                                  .arg(budget));
        return false;
    }

    const auto& c = block.corners;
    // The sign of the triple product of the edges from corner 0 gives the handedness of the corner
    // order. Edges of 2, 3 and 4 along x, y and z give +24 and keep the order; a negative value
    // swaps 1 with 3 and 5 with 7. A flat box gives 0 and is not swapped.
    const QVector3D e1 = c[1] - c[0], e3 = c[3] - c[0], e4 = c[4] - c[0];
    const bool flipped = QVector3D::dotProduct(QVector3D::crossProduct(e1, e3), e4) < 0.0f;
    const int hex[8] = {0, flipped ? 3 : 1, 2, flipped ? 1 : 3,
                        4, flipped ? 7 : 5, 6, flipped ? 5 : 7};

    QDir().mkpath(caseDir + QStringLiteral("/system"));
    QFile file(caseDir + QStringLiteral("/system/blockMeshDict"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        vrix::Prompt::warning(nullptr, title, QStringLiteral("Cannot write system/blockMeshDict."));
        return false;
    }
    QString text = QStringLiteral("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                                  "    class       dictionary;\n    object      blockMeshDict;\n"
                                  "}\n\nscale 1;\n\nvertices\n(\n");
    for (const QVector3D& corner : c) {
        QStringList xyz;
        // The exact comparison works because both values come from the same float. It only picks
        // the end; the number written is the double from the grid, moved where a planar patch
        // applies. With a low end of -0.1 moved to 0, a corner at -0.1 is written as 0.
        for (int a = 0; a < 3; ++a)
            xyz.append(vrix::mesh::textE17(double(corner[a]) == unmovedLo[a] ? lo[a] : hi[a]));
        text += QStringLiteral("    (") + xyz.join(QLatin1Char(' ')) + QStringLiteral(")\n");
    }
    text += QStringLiteral(");\n\nblocks\n(\n    hex (%1 %2 %3 %4 %5 %6 %7 %8) (%9 ")
                .arg(hex[0])
                .arg(hex[1])
                .arg(hex[2])
                .arg(hex[3])
                .arg(hex[4])
                .arg(hex[5])
                .arg(hex[6])
                .arg(hex[7])
                .arg(std::int64_t(cells[0]));
    text += QStringLiteral("%1 %2) simpleGrading (1 1 1)\n);\n\nboundary\n(\n")
                .arg(std::int64_t(cells[1]))
                .arg(std::int64_t(cells[2]));
    // h holds positions in hex, not vertex numbers, so the faces follow a swapped corner order.
    struct Face {
        int axis;
        bool atMax;
        int h[4];
    };
    const Face faces[6] = {{2, false, {0, 1, 2, 3}}, {2, true, {4, 5, 6, 7}},
                           {1, false, {0, 1, 5, 4}}, {0, true, {1, 2, 6, 5}},
                           {1, true, {2, 3, 7, 6}},  {0, false, {3, 0, 4, 7}}};
    for (const Face& f : faces)
        text += writeBlockPatch(f.axis, f.atMax,
                                blockFace(hex[f.h[0]], hex[f.h[1]], hex[f.h[2]], hex[f.h[3]]),
                                planarFace[f.axis][f.atMax ? 1 : 0]);
    text += QStringLiteral(");\n\nmergePatchPairs\n(\n);\n");
    const QByteArray bytes = text.toUtf8();
    // The flush brings out an error that buffering would hide until the file closes. A failure
    // here is reported only through the return value.
    return file.write(bytes) == bytes.size() && file.flush();
}

// Does nothing when no process is held, so runBlockMesh can call it before a start as well as on
// its way out. The object is deleted later, from the event loop, but the pointer is cleared at
// once.
void Mesh::releaseBlockMeshProcess()
{
    if (!blockMeshProcess)
        return;
    if (blockMeshProcess->state() != QProcess::NotRunning) {
        blockMeshProcess->kill();
        blockMeshProcess->waitForFinished(2000);
    }
    blockMeshProcess->deleteLater();
    blockMeshProcess = nullptr;
}

// Runs blockMesh and returns once it has ended, leaving the result in blockMeshOk. Events are
// still handled during the wait, so other code of the program can run in between.
void Mesh::runBlockMesh()
{
    // Cleared first, so every early return below counts as a failure.
    blockMeshOk = false;
    releaseBlockMeshProcess();
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    const QString exe = QDir::toNativeSeparators(install.executable(QStringLiteral("blockMesh")));
    const QString failTitle = QStringLiteral("\u274C blockMesh");
    if (!QFileInfo::exists(exe)) {
        Logger::instance().log(2, QStringLiteral("ERR015"),
                               QStringLiteral("blockMesh executable not found at: ") + exe);
        vrix::Prompt::warning(nullptr, failTitle,
                              QStringLiteral("blockMesh executable not found.\nExpected at:\n") +
                                  exe);
        return;
    }
    blockMeshProcess = new QProcess(this);
    QProcess* process = blockMeshProcess;
    process->setProcessEnvironment(install.environment());
    process->setWorkingDirectory(caseDir);
    // Standard output and error arrive in one stream, so the single readAll in writeLog collects
    // both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(exe, {QStringLiteral("-case"), QString(caseDir).replace('\\', '/')});
    if (!process->waitForStarted(10000)) {
        // Copied before the process is released, as the text is needed for both the log and the
        // prompt.
        const QString error = process->errorString();
        Logger::instance().log(2, QStringLiteral("ERR016"),
                               QStringLiteral("Failed to start blockMesh: ") + error);
        vrix::Prompt::warning(nullptr, failTitle,
                              QStringLiteral("Failed to start blockMesh.\n") + error);
        releaseBlockMeshProcess();
        return;
    }
    QEventLoop loop;
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The process may already have ended during waitForStarted. Its finished signal would then
    // have come before the connection, and the loop would never quit.
    if (process->state() != QProcess::NotRunning)
        loop.exec();

    // Has to run before releaseBlockMeshProcess, which gives up the process holding the output.
    // readAll also empties the buffer, so a second call would overwrite the log with nothing.
    const auto writeLog = [this, process] {
        QFile log(caseDir + QStringLiteral("/log.blockMesh"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(process->readAll());
    };
    if (abortRequested) {
        Logger::instance().log(0, QString(), QStringLiteral("blockMesh aborted by user."));
        if (process->state() != QProcess::NotRunning) {
            // Asks first and kills after two seconds, since a process may ignore the request, as
            // console programs on Windows usually do.
            process->terminate();
            if (!process->waitForFinished(2000))
                process->kill();
        }
        writeLog();
        releaseBlockMeshProcess();
        return;
    }
    writeLog();
    // A clean exit code alone is not enough: the points file of the mesh has to exist too.
    blockMeshOk = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                  QFileInfo::exists(caseDir + QStringLiteral("/constant/polyMesh/points"));
    if (blockMeshOk) {
        Logger::instance().log(0, QString(), QStringLiteral("blockMesh finished."));
    } else {
        Logger::instance().log(2, QStringLiteral("ERR017"),
                               QStringLiteral("blockMesh failed (exit=%1). Check "
                                              "system/blockMeshDict.")
                                   .arg(process->exitCode()));
        Logger::instance().log(2, QString(), QStringLiteral("See log.blockMesh."));
        vrix::Prompt::warning(nullptr, failTitle,
                              QStringLiteral("blockMesh failed. Check console output and "
                                             "system/blockMeshDict."));
    }
    releaseBlockMeshProcess();
}
