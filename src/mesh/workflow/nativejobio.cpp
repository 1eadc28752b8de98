/*
 * Carries a meshing job's data between the disk and the mesher's structures. Reading turns a
 * folder of STL files into one surface, in which a file's position among the accepted ones is its
 * patch number, and the fingerprint hashes that surface in the order it was built. Writing goes to
 * the staging folder first: the preview is copied on to its final path from there, while the mesh
 * files and dictionaries stay in it. The shared cancel flag is polled while patches are read and
 * the preview is copied.
 */
#include "mesh/workflow/nativejobio.h"

#include "meshing/native/stlinput.h"
#include "meshing/native/writers.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& text)
{
    throw std::runtime_error(text);
}

bool hasStlFiles(const QDir& dir)
{
    return dir.exists() &&
           !dir.entryList({QStringLiteral("*.stl"), QStringLiteral("*.STL")}, QDir::Files)
                .isEmpty();
}

// A missing file passes, so an export without metadata is still accepted. A file that exists may
// hold up to 16777216 bytes (16 MiB) and must parse as a JSON object with "units" equal to "m" and
// a "regions" array of exactly one element.
void checkDomains(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists())
        return;
    QFile file(path);
    if (info.size() > 16777216 || !file.open(QIODevice::ReadOnly))
        fail("Cannot read simulation domain metadata.");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QStringLiteral("units")).toString() != QStringLiteral("m") ||
        !root.value(QStringLiteral("regions")).isArray() ||
        root.value(QStringLiteral("regions")).toArray().size() != 1)
        fail("Native meshing requires one exported simulation region in metres.");
}

// Appends the triangles of one file to the shared surface. The callback ignores the solid name it
// is given, so the patch number depends on the file alone.
void readPatch(const QString& path, std::int32_t patch, vrix::meshing::Surface& surface,
               const std::atomic<bool>& cancel)
{
    const std::string fileName = QFileInfo(path).fileName().toStdString();
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    vrix::meshing::readStlSolid(
        in, fileName, surface, [patch](const std::string&) { return patch; },
        [&cancel] { return cancel.load(); });
    vrix::meshing::expectStlEnd(in);
}

}  // namespace

vrix::meshing::Surface readExportedNativeSurface(const QString& triSurfaceDir,
                                                 const std::atomic<bool>& cancel)
{
    const QDir dir(triSurfaceDir);
    if (!dir.exists())
        fail("Export geometry to Mesh before starting native meshing.");
    for (const char* sub : {"internal", "regions"})
        if (hasStlFiles(QDir(dir.filePath(QLatin1String(sub)))))
            fail("Native meshing does not yet support internal surfaces or multiple regions.");
    checkDomains(dir.filePath(QStringLiteral("domains.json")));
    vrix::meshing::Surface surface;
    // Sorting by name fixes the patch numbers, and through them the fingerprint, whatever order
    // the file system lists the files in.
    const QStringList files =
        dir.entryList({QStringLiteral("*.stl"), QStringLiteral("*.STL")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        const QString base = QFileInfo(name).completeBaseName();
        if (base.compare(QStringLiteral("closed_geometry"), Qt::CaseInsensitive) == 0 ||
            base.startsWith(QStringLiteral("ifc_"), Qt::CaseInsensitive))
            continue;
        if (QFileInfo(path).size() == 0)
            fail("Native patch input is empty.");
        const std::string patchName = base.toStdString();
        // The patch goes in before its triangles are read, because its index is taken as size() -
        // 1. Skipped files use up no number: with closed_geometry.stl, inlet.stl and wall.stl,
        // inlet is 0 and wall is 1.
        surface.patches.push_back({patchName, vrix::meshing::patchTypeForName(patchName)});
        readPatch(path, std::int32_t(surface.patches.size() - 1), surface, cancel);
    }
    return surface;
}

QByteArray nativeInputFingerprint(const vrix::meshing::Surface& surface, double cellSize)
{
    const bool faceHook = bool(surface.faceProjector);
    const bool curveHook = bool(surface.curveProjector);
    // A hook is a function, so only its presence can be hashed. The source text has to stand for
    // the geometry behind it.
    if ((faceHook || curveHook) && surface.text.empty())
        return {};
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    // The counts come ahead of the arrays and each byte array is written with its length, so
    // different inputs cannot run together into one record: the patch names ab and c differ from a
    // and bc.
    out << cellSize << quint8(faceHook ? 1 : 0) << quint8(curveHook ? 1 : 0)
        << QByteArray::fromStdString(surface.text) << quint64(surface.points.size())
        << quint64(surface.triangles.size());
    for (const vrix::meshing::Point& p : surface.points)
        out << p.x << p.y << p.z;
    for (const vrix::meshing::Triangle& t : surface.triangles)
        out << qint32(t.v[0]) << qint32(t.v[1]) << qint32(t.v[2]) << qint32(t.patch)
            << qint32(t.face);
    for (const vrix::meshing::Patch& patch : surface.patches)
        out << QByteArray::fromStdString(patch.name) << QByteArray::fromStdString(patch.type);
    return QCryptographicHash::hash(record, QCryptographicHash::Sha256);
}

void writeNativeSurfacePreview(const QString& stagingDir, const QString& previewPath,
                               const vrix::meshing::SurfaceResult& surface,
                               const std::atomic<bool>& cancel)
{
    const QString staged = QDir(stagingDir).filePath(QStringLiteral("nativeSurface.stl"));
    {
        // The inner block closes the stream, which writes out its buffer, before the same file is
        // opened for reading below.
        std::ofstream out(QFile::encodeName(staged).toStdString(),
                          std::ios::binary | std::ios::trunc);
        if (!out || !vrix::meshing::writeSurfaceStl(out, surface.surface))
            fail("Cannot write native surface preview.");
    }
    QFile source(staged);
    QSaveFile target(previewPath);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        fail("Cannot stage native surface preview.");
    while (true) {
        if (cancel.load())
            fail("Native meshing cancelled.");
        const QByteArray chunk = source.read(65536);
        // An empty chunk means either the end of the file or a read error, and error() tells them
        // apart. Without that test a failed read would publish a truncated preview.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                fail("Cannot read native surface preview.");
            break;
        }
        if (target.write(chunk) != chunk.size())
            fail("Cannot publish native surface preview.");
    }
    // Last chance to cancel, since commit() replaces the earlier preview. A throw before it leaves
    // target uncommitted, and its destructor discards the copy.
    if (cancel.load())
        fail("Native meshing cancelled.");
    if (!target.commit())
        fail("Cannot commit native surface preview.");
}

void writeStagedFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // flush() is part of the test because write() may only fill a buffer, and a full disk would
    // then go unnoticed here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        fail("Cannot write staged native mesh file: " + path.toStdString());
}

void stageNativePolyMesh(const QString& stagingDir, const vrix::meshing::Result& result)
{
    const QDir dir(stagingDir);
    for (const char* sub : {"constant/polyMesh", "system", "0"})
        if (!dir.mkpath(QLatin1String(sub)))
            fail("Cannot create native mesh staging directories.");
    for (const char* name : {"points", "faces", "owner", "neighbour", "boundary"}) {
        std::ofstream out(QFile::encodeName(dir.filePath(QStringLiteral("constant/polyMesh/") +
                                                         QLatin1String(name)))
                              .toStdString(),
                          std::ios::binary | std::ios::trunc);
        if (!vrix::meshing::writePolyMeshFile(out, result, name))
            fail("Cannot write staged OpenFOAM mesh.");
        // Closing here writes out the stream's buffer and records a failure in its state. Left to
        // the destructor, the same failure would pass without an error.
        out.close();
        if (out.fail())
            fail("Cannot finish staged OpenFOAM mesh.");
    }
    writeStagedFile(dir.filePath(QStringLiteral("system/controlDict")),
                    "FoamFile { version 2.0; format ascii; class dictionary; object controlDict; "
                    "}\napplication checkMesh; startFrom startTime; startTime 0; stopAt endTime; "
                    "endTime 1; deltaT 1; writeControl timeStep; writeInterval 1; functions {} "
                    "libs ();\n");
    writeStagedFile(dir.filePath(QStringLiteral("system/fvSchemes")),
                    "FoamFile { version 2.0; format ascii; class dictionary; object fvSchemes; "
                    "}\nddtSchemes { default steadyState; } gradSchemes { default Gauss linear; } "
                    "divSchemes { default none; } laplacianSchemes { default Gauss linear "
                    "corrected; } interpolationSchemes { default linear; } snGradSchemes { "
                    "default corrected; }\n");
    writeStagedFile(dir.filePath(QStringLiteral("system/fvSolution")),
                    "FoamFile { version 2.0; format ascii; class dictionary; object fvSolution; "
                    "}\nsolvers {}\n");
}

std::uint64_t nativePointBudget(std::uint64_t availableBytes)
{
    // A mesher point costs about six tetrahedra of under 300 bytes each at peak, plus the point
    // and its surface records; half of the available memory keeps the rest of the program and
    // the system clear of the kernel's out-of-memory killer.
    constexpr std::uint64_t kBytesPerPoint = 2048;
    if (availableBytes == 0)
        return 0;
    // Half of 8 GiB is 4294967296 bytes, which gives 2097152 points. The lower bound of 1 matters
    // for tiny amounts: 1000 bytes would divide down to 0, and 0 means no budget.
    return std::max<std::uint64_t>(availableBytes / 2 / kBytesPerPoint, 1);
}
