/*
 * Writes prepared simulation surfaces as a folder of ASCII STL files with a metadata file, and
 * reads the region seeds back from such a folder. The export first collects relative paths and
 * mesh pointers in a plan, so bad names, clashes and empty meshes are found before anything
 * touches the disk. It then writes the planned files into a temporary folder, hashes them as they
 * lie on disk, records hashes and seeds in domains.json and renames the folder onto the target.
 * The reader recomputes the hashes and drops a seed whose surface no longer matches.
 */
#include "geometry/model/simulationexport.h"

#include "platform/sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace vrix::geometry {

namespace {

// Compared with the file size before the metadata is read, because readAll would otherwise load a
// file of whatever length into memory.
constexpr qint64 maxDomainsBytes = 16777216;  // 16 MiB

// Goes through UTF-16 so that std::filesystem converts to the platform's native path encoding; a
// narrow string could lose non-ASCII characters on Windows.
std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// The files to write, by relative path, and the case-folded paths already taken.
class ExportPlan {
public:
    // False means either an empty mesh or a path already taken, and the plan is then unchanged.
    // Paths are compared case-folded because "Wall.stl" and "wall.stl" are one file on a
    // case-insensitive file system. The mesh is kept by pointer, so it must be filled before this
    // call, and must stay alive and in place until the files are written.
    bool addExportFile(const QString& path, const SurfaceMesh* mesh)
    {
        const QString folded = path.toCaseFolded();
        if (mesh->triangles.empty() || taken_.contains(folded))
            return false;
        taken_.insert(folded);
        files_.insert(path, mesh);
        return true;
    }

    bool isTaken(const QString& path) const { return taken_.contains(path.toCaseFolded()); }
    const QMap<QString, const SurfaceMesh*>& files() const { return files_; }

private:
    QMap<QString, const SurfaceMesh*> files_;
    QSet<QString> taken_;
};

// Appends "x y z" of a vector in the fixed scientific format.
void appendNumbers(std::string& line, double x, double y, double z)
{
    // The longest result has 25 characters (sign, digit, point, 17 digits, "e", sign, three
    // exponent digits), so the conversion cannot run out of room and its error code needs no test.
    // As an example, 0.5 is appended as " 5.00000000000000000e-01".
    char buffer[40];
    for (double value : {x, y, z}) {
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
        line.push_back(' ');
        line.append(buffer, result.ptr);
    }
}

bool isReservedDeviceName(const QString& stem)
{
    const QString upper = stem.toUpper();
    if (upper == QLatin1String("CON") || upper == QLatin1String("PRN") ||
        upper == QLatin1String("AUX") || upper == QLatin1String("NUL"))
        return true;
    // The length test comes first because at(3) needs four characters. COM1 to COM9 and LPT1 to
    // LPT9 match, while "COM0" and "COM10" do not.
    return upper.size() == 4 &&
           (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))) &&
           upper.at(3) >= QLatin1Char('1') && upper.at(3) <= QLatin1Char('9');
}

// The order x, y, z is part of the file format: readSimulationDomains takes the components back by
// position.
QJsonArray seedJson(const Point3& seed)
{
    return QJsonArray{seed.x, seed.y, seed.z};
}

}  // namespace

bool writeAsciiStl(std::ostream& out, const SurfaceMesh& mesh, const std::string& label,
                   std::string& error)
{
    error.clear();
    try {
        if (mesh.triangles.empty()) {
            error = "Cannot export an empty STL surface.";
            return false;
        }
        // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
        // string would end before it. A line break in the label would split the "solid" line.
        if (label.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            error = "An STL label contains an invalid character.";
            return false;
        }
        out << "solid " << label << '\n';
        std::string facet;
        for (const Triangle& t : mesh.triangles) {
            // The bounds-checked at() turns a bad vertex index into an exception, which the
            // handler below reports as an ordinary error.
            const Point3& p0 = mesh.vertices.at(t[0]);
            const Point3& p1 = mesh.vertices.at(t[1]);
            const Point3& p2 = mesh.vertices.at(t[2]);
            // The normal follows the vertex order by the right-hand rule. For (0,0,0), (2,0,0),
            // (0,3,0) the cross product is (0,0,6) with length 6, so the facet normal becomes
            // (0,0,1).
            const Point3 n = cross(subtract(p1, p0), subtract(p2, p0));
            const double length = magnitude(n);
            // Finite corners are not enough: the product of very large edges can overflow and that
            // of very small ones can vanish, and dividing by such a length would give no usable
            // normal.
            if (!isFinite(p0) || !isFinite(p1) || !isFinite(p2) || !std::isfinite(length) ||
                !(length > 0.0)) {
                error = "An STL triangle is degenerate or non-finite.";
                return false;
            }
            facet.assign("  facet normal");
            appendNumbers(facet, n.x / length, n.y / length, n.z / length);
            facet.append("\n    outer loop\n");
            for (const Point3* p : {&p0, &p1, &p2}) {
                facet.append("      vertex");
                appendNumbers(facet, p->x, p->y, p->z);
                facet.push_back('\n');
            }
            facet.append("    endloop\n  endfacet\n");
            // A facet reaches the stream only once it is complete, but facets before a rejected
            // triangle have already been written. After a false return the caller has to discard
            // the output.
            out.write(facet.data(), std::streamsize(facet.size()));
        }
        out << "endsolid " << label << '\n';
        out.flush();
        // Stream errors are sticky, so this one test after the flush also covers the earlier
        // writes.
        if (!out) {
            error = "The STL output could not be written completely.";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool isValidExportName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    // Refusing both kinds of slash also means a name cannot lead into another folder when it is
    // joined to a path.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    // Windows reserves device names even with an extension, so the part before the first dot is
    // tested: "con.v2" is refused because of "con".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return !isReservedDeviceName(dot < 0 ? name : name.left(dot));
}

QString fileSha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Sha256 hash;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        // A read error must not end the loop like the end of the file does, or the hash of a
        // partial file would pass as the real one.
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hash.add(QByteArrayView(chunk.constData(), got));
    }
    return hash.hex();
}

bool exportSimulationSurfaces(const PreparedSimulation& prepared,
                              const QMap<QString, SurfaceMesh>& internalSurfaces,
                              const QString& target, QString* error)
{
    if (error)
        error->clear();
    // Returns false so that a failing step can report and leave in one statement; the message is
    // dropped when the caller passed no error pointer.
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!prepared.ok || prepared.regions.empty())
        return fail(QStringLiteral("Native simulation geometry has not been prepared."));
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    const QString parentPath = QFileInfo(targetPath).absolutePath();
    if (QFileInfo(targetPath).isDir() &&
        !QDir(targetPath)
             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
             .isEmpty())
        return fail(QStringLiteral("The simulation export directory must be empty."));

    ExportPlan plan;
    // A patch called "closed_geometry" in whatever case would land on the classification surface's
    // file. Patch files sit directly in the export folder, so they cannot clash with those under
    // "internal/" or "regions/".
    for (const auto& [name, mesh] : prepared.patches) {
        const QString patch = QString::fromStdString(name);
        if (!isValidExportName(patch) ||
            patch.compare(QLatin1String("closed_geometry"), Qt::CaseInsensitive) == 0 ||
            patch.startsWith(QLatin1String("ifc_"), Qt::CaseInsensitive))
            return fail(QStringLiteral("Invalid or reserved boundary patch name: %1").arg(patch));
        if (!plan.addExportFile(patch + QStringLiteral(".stl"), &mesh))
            return fail(QStringLiteral("Boundary patch file names collide: %1").arg(patch));
    }
    if (!plan.addExportFile(QStringLiteral("closed_geometry.stl"), &prepared.closedSurface) ||
        !plan.addExportFile(QStringLiteral("add/closed_geometry.stl"), &prepared.closedSurface))
        return fail(QStringLiteral("The closed classification surface is empty or duplicated."));
    for (auto it = internalSurfaces.cbegin(); it != internalSurfaces.cend(); ++it)
        if (!isValidExportName(it.key()) ||
            !plan.addExportFile(QStringLiteral("internal/%1.stl").arg(it.key()), &it.value()))
            return fail(
                QStringLiteral("Invalid or duplicate internal surface name: %1").arg(it.key()));

    // Every region name is a file stem or a name the reader checks; one region is held to the
    // same test as several, so its seed can never be dropped on reading.
    for (const SimulationRegion& region : prepared.regions)
        if (!isValidExportName(QString::fromStdString(region.name)))
            return fail(QStringLiteral("Invalid or duplicate region name: %1")
                            .arg(QString::fromStdString(region.name)));
    SurfaceMesh combinedInterfaces;
    const bool several = prepared.regions.size() > 1;
    if (several) {
        // The preparation compares region names case-sensitively, so "Air" and "air" can both
        // arrive here; the second one is refused because their file paths fold to the same text.
        for (const SimulationRegion& region : prepared.regions) {
            const QString name = QString::fromStdString(region.name);
            if (!plan.addExportFile(QStringLiteral("regions/%1.stl").arg(name), &region.surface))
                return fail(QStringLiteral("Invalid or duplicate region name: %1").arg(name));
        }
        for (const RegionInterface& contact : prepared.interfaces) {
            // Joined names can coincide even when the region names differ: "a" with "b_to_c" and
            // "a_to_b" with "c" both give "a_to_b_to_c". An internal surface supplied by the
            // caller may hold the path as well.
            const QString path =
                QStringLiteral("internal/%1_to_%2.stl")
                    .arg(QString::fromStdString(prepared.regions.at(contact.region1).name),
                         QString::fromStdString(prepared.regions.at(contact.region2).name));
            if (contact.surface.triangles.empty() || plan.isTaken(path) ||
                !plan.addExportFile(path, &contact.surface))
                return fail(QStringLiteral("An interface name conflicts with another internal "
                                           "surface."));
            // Indices of the appended contact are shifted past the vertices already present. If
            // the first contact had 6 vertices, triangle {0, 1, 2} of the second becomes {6, 7,
            // 8}.
            const std::uint64_t offset = combinedInterfaces.vertices.size();
            combinedInterfaces.vertices.insert(combinedInterfaces.vertices.end(),
                                               contact.surface.vertices.begin(),
                                               contact.surface.vertices.end());
            for (const Triangle& t : contact.surface.triangles)
                combinedInterfaces.triangles.push_back(
                    {t[0] + offset, t[1] + offset, t[2] + offset});
        }
        // Added after the loop because the plan tests for emptiness at the time of the call. An
        // internal surface named "interface" has already taken this path and makes the export fail
        // here.
        if (!plan.addExportFile(QStringLiteral("internal/interface.stl"), &combinedInterfaces))
            return fail(
                QStringLiteral("The interface surface is empty or its name is already in use."));
    }

    if (!QDir().mkpath(parentPath))
        return fail(QStringLiteral("The simulation export parent directory could not be created."));
    // Staging in the target's parent folder keeps both on one file system in the usual case, which
    // a rename requires. The temporary folder removes itself when it goes out of scope, so the
    // early returns below leave no partial set behind.
    QTemporaryDir staging(QDir(parentPath).filePath(QStringLiteral(".vrix-stl-XXXXXX")));
    if (!staging.isValid())
        return fail(QStringLiteral("The simulation export staging directory could not be "
                                   "created: %1")
                        .arg(staging.errorString()));
    // The set goes into a subfolder, so that this can be renamed away while the temporary folder
    // around it remains to be cleaned up.
    const QString staged = staging.filePath(QStringLiteral("triSurface"));
    if (!QDir().mkdir(staged))
        return fail(QStringLiteral("The staged triSurface directory could not be created."));

    for (auto it = plan.files().cbegin(); it != plan.files().cend(); ++it) {
        const QString path = QDir(staged).filePath(it.key());
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return fail(QStringLiteral("An STL output directory could not be created."));
        // Binary mode stops Windows from turning line feeds into CR LF, so the bytes, and with
        // them the recorded hashes, do not depend on the platform.
        std::ofstream file(fsPath(path), std::ios::binary | std::ios::trunc);
        std::string message;
        if (!file.is_open() ||
            !writeAsciiStl(file, *it.value(), QFileInfo(it.key()).completeBaseName().toStdString(),
                           message))
            return fail(QStringLiteral("Failed to write %1: %2")
                            .arg(it.key(), QString::fromStdString(message)));
        // Closing flushes what is still buffered and can itself fail, for instance on a full disk,
        // hence the second test.
        file.close();
        if (file.fail())
            return fail(QStringLiteral("Failed to finish writing %1.").arg(it.key()));
    }

    // One region's surface is the closed surface itself: its file is hashed once.
    const QString closedHash = fileSha256Hex(QDir(staged).filePath("closed_geometry.stl"));
    QJsonArray regions;
    for (const SimulationRegion& region : prepared.regions) {
        const QString name = QString::fromStdString(region.name);
        const QString stl = several ? QStringLiteral("regions/%1.stl").arg(name)
                                    : QStringLiteral("closed_geometry.stl");
        regions.append(QJsonObject{
            {"name", name},
            {"seed", seedJson(region.seed)},
            {"stl", stl},
            {"sha256", several ? fileSha256Hex(QDir(staged).filePath(stl)) : closedHash}});
    }
    QJsonArray interfaces;
    // The count is converted to double because JSON numbers are held that way here; it stays exact
    // up to 2^53.
    for (const RegionInterface& contact : prepared.interfaces)
        interfaces.append(QJsonObject{
            {"region1", QString::fromStdString(prepared.regions.at(contact.region1).name)},
            {"region2", QString::fromStdString(prepared.regions.at(contact.region2).name)},
            {"area", contact.area},
            {"face_pairs", double(contact.facePairs)}});
    const QJsonObject domains{
        {"format", 1},
        {"units", "m"},
        {"regions", regions},
        {"interfaces", interfaces},
        {"closed_sha256", closedHash}};
    // Written after the STL files because it records their hashes. QSaveFile puts the file in
    // place only on commit, so a short write leaves no truncated domains.json.
    QSaveFile domainsFile(QDir(staged).filePath(QStringLiteral("domains.json")));
    const QByteArray text = QJsonDocument(domains).toJson(QJsonDocument::Indented);
    if (!domainsFile.open(QIODevice::WriteOnly) || domainsFile.write(text) != text.size() ||
        !domainsFile.commit())
        return fail(QStringLiteral("The native domain metadata could not be written."));

    // rename(2) replaces an empty folder in one step, so the target is never left without
    // either its old (empty) state or the complete set.
    std::error_code code;
    std::filesystem::rename(fsPath(staged), fsPath(targetPath), code);
    if (code) {
        if (QFileInfo(targetPath).isDir())
            return fail(QStringLiteral("The empty export directory could not be replaced."));
        return fail(QStringLiteral("The staged simulation surfaces could not be published."));
    }
    return true;
}

QMap<QString, Point3> readSimulationDomains(const QString& folder)
{
    QMap<QString, Point3> seeds;
    QFile file(QDir(folder).filePath(QStringLiteral("domains.json")));
    if (file.size() > maxDomainsBytes || !file.open(QIODevice::ReadOnly))
        return seeds;
    // Malformed JSON yields an empty object, which then fails the format test below, so it needs
    // no handling of its own.
    const QJsonObject domains = QJsonDocument::fromJson(file.readAll()).object();
    const QString closedHash = fileSha256Hex(QDir(folder).filePath("closed_geometry.stl"));
    // The test for an empty hash matters: with an unreadable STL file and no "closed_sha256"
    // entry, both sides would be empty and compare equal.
    if (domains.value("format").toInteger(0) != 1 || domains.value("units").toString() != "m" ||
        !domains.value("units").isString() || closedHash.isEmpty() ||
        domains.value("closed_sha256").toString().toLatin1() != closedHash.toLatin1())
        return seeds;
    for (const QJsonValue& value : domains.value("regions").toArray()) {
        const QJsonObject region = value.toObject();
        const QString name = region.value("name").toString();
        const QString stl = region.value("stl").toString();
        // The path must be one of the two forms the export writes, so the metadata cannot direct
        // the reader to a file outside the folder.
        if (!isValidExportName(name) || (stl != QLatin1String("closed_geometry.stl") &&
                                         stl != QStringLiteral("regions/%1.stl").arg(name)))
            continue;
        const QJsonArray seed = region.value("seed").toArray();
        if (seed.size() != 3 || !seed[0].isDouble() || !seed[1].isDouble() || !seed[2].isDouble())
            continue;
        const Point3 point{seed[0].toDouble(), seed[1].toDouble(), seed[2].toDouble()};
        if (!isFinite(point))
            continue;
        const QString hash = stl == QLatin1String("closed_geometry.stl")
                                 ? closedHash
                                 : fileSha256Hex(QDir(folder).filePath(stl));
        // A region that fails a check is skipped on its own and the others are still returned, so
        // the caller may get fewer seeds than there are regions.
        if (hash.isEmpty() || region.value("sha256").toString().toLatin1() != hash.toLatin1())
            continue;
        seeds.insert(name, point);
    }
    return seeds;
}

}  // namespace vrix::geometry
