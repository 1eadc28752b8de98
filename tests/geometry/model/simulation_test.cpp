/*
 * Follows volume bodies through the whole simulation path: prepareSimulationRegions turns bodies
 * into regions, boundary patches and shared interfaces, exportSimulationSurfaces writes them as
 * STL files with a domains.json, and readSimulationDomains reads the seed points back while
 * checking the digests. A separate test collects the bodies from a geoStore. Export tests use
 * folders under tempHome, emptied by freshFolder first, because an export into a folder that
 * already holds files is refused. Exact messages and complete file lists are compared, so a
 * changed text or an extra file fails a test.
 */
#include "geometry/model/geostore.h"
#include "geometry/model/simulationexport.h"
#include "geometry/model/simulationregions.h"

#include "modelfixtures.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sstream>

using namespace vrix::geometry;
using namespace vrix::test;

namespace {

// With no names given, each face gets an empty one, so the name count always fits the solid. A
// test that wants a wrong count has to pass a non-empty list.
SimulationBody body(const std::string& name, const Solid& solid,
                    std::vector<std::string> names = {})
{
    SimulationBody b;
    b.name = name;
    b.solid = solid;
    b.faceNames = names.empty() ? std::vector<std::string>(std::size_t(faceCount(solid))) : names;
    return b;
}

// Removes what an earlier run left and returns the path without creating the folder, so the export
// has to create it unless the test does.
QString freshFolder(const QString& name)
{
    const QString path = QDir(tempHome()).filePath(name);
    QDir(path).removeRecursively();
    return path;
}

// Hidden files are listed too, so leftovers with a leading dot cannot escape the comparisons.
// Paths are relative and sorted because the directory iterator promises no order; empty folders do
// not appear.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A file that is absent or unreadable gives an empty object, and the checks on its members then
// fail.
QJsonObject domainsOf(const QString& folder)
{
    QFile file(QDir(folder).filePath("domains.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Changes a published file after its digest was recorded, which is how the tests provoke a
// mismatch.
void appendTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::Append);
    file.write(bytes);
}

TEST(SimulationRegions, OneBodyBecomesOneRegionWithWallsForUnnamedFaces)
{
    const PreparedSimulation none = prepareSimulationRegions({});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "No closed volume geometry was found.");

    const PreparedSimulation p = prepareSimulationRegions(
        {body("fluid", box({0, 0, 0}, {1, 1, 1}), {"inlet", "outlet", "", "", "", ""})});
    ASSERT_TRUE(p.ok) << p.message;
    ASSERT_EQ(p.regions.size(), 1u);
    // Faces without a name fall into the common "wall" patch, so the six faces give three patches.
    EXPECT_EQ(p.regions[0].faceNames[2], "wall");
    // The value -1 marks a face with no neighbouring region; a lone body has six of them.
    EXPECT_EQ(p.regions[0].faceNeighbours, std::vector<int>(6, -1));
    EXPECT_TRUE(p.interfaces.empty());
    std::vector<std::string> patches;
    for (const auto& entry : p.patches)
        patches.push_back(entry.first);
    EXPECT_EQ(patches, (std::vector<std::string>{"inlet", "outlet", "wall"}));
    EXPECT_EQ(p.closedSurface.triangles.size(), p.regions[0].surface.triangles.size());
    // Patches do not share vertices between triangles: each triangle brings its own three.
    EXPECT_EQ(p.patches.at("inlet").vertices.size(), 3 * p.patches.at("inlet").triangles.size());
    EXPECT_TRUE(box({0, 0, 0}, {1, 1, 1}).origin.x <= p.regions[0].seed.x &&
                p.regions[0].seed.x <= 1);
}

TEST(SimulationRegions, RefusalsOfBadInput)
{
    const Solid b = box({0, 0, 0}, {1, 1, 1});
    // The boxes touch along x = 1, so geometry is no reason to refuse them and the repeated name
    // is what gets reported.
    EXPECT_EQ(
        prepareSimulationRegions({body("a", b), body("a", box({1, 0, 0}, {1, 1, 1}))}).message,
        "Simulation regions must have unique nonempty names.");
    EXPECT_EQ(prepareSimulationRegions({body("", b)}).message,
              "Simulation regions must have unique nonempty names.");
    // One name for the six faces of a box breaks the rule of one name per face.
    EXPECT_EQ(prepareSimulationRegions({body("a", b, {"x"})}).message,
              "A region has invalid geometry or face assignments.");
    // The second argument lists face indices. Faces that agree on a name give that name; faces
    // with different names, or with none, give "wall".
    EXPECT_EQ(regionFaceName({"in", "in", ""}, {0, 1}), "in");
    EXPECT_EQ(regionFaceName({"in", "out", ""}, {0, 1}), "wall");
    EXPECT_EQ(regionFaceName({"in", "out", ""}, {2}), "wall");
}

TEST(SimulationRegions, TessellationToleranceIsBounded)
{
    Solid cylinder;
    cylinder.kind = 9;
    cylinder.radius = 0.2;
    cylinder.dimensions = {0, 0, 0.5};
    // Too fine a tolerance and a negative one both throw, 0.1 is accepted, and 0.0 lets the
    // function choose a tolerance itself.
    EXPECT_THROW(checkSimulationBody(cylinder, 1e-5), std::runtime_error);
    EXPECT_THROW(checkSimulationBody(cylinder, -1), std::runtime_error);
    EXPECT_FALSE(checkSimulationBody(cylinder, 0.1).surface.triangles.empty());
    const SolidTessellation automatic = checkSimulationBody(cylinder, 0.0);
    EXPECT_EQ(automatic.triangleFaces.size(), automatic.surface.triangles.size());
    // EXPECT_THROW cannot look at the message, so the call is repeated to compare it. A call that
    // does not throw is already caught by the check above.
    try {
        checkSimulationBody(cylinder, 1e-5);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The simulation surface tolerance exceeds the native tessellation "
                               "limit.");
    }
}

TEST(SimulationRegions, TouchingBodiesShareAnInterface)
{
    // The boxes meet in the unit square at x = 1, which gives one face pair with an area of 1. The
    // name "bottom" is on a face away from the contact, so it must survive as a patch.
    const PreparedSimulation p = prepareSimulationRegions(
        {body("fluid", box({0, 0, 0}, {1, 1, 1}), {"", "", "", "", "bottom", ""}),
         body("solid", box({1, 0, 0}, {1, 1, 1}))});
    ASSERT_TRUE(p.ok) << p.message;
    ASSERT_EQ(p.interfaces.size(), 1u);
    EXPECT_EQ(p.interfaces[0].region1, 0u);
    EXPECT_EQ(p.interfaces[0].region2, 1u);
    EXPECT_NEAR(p.interfaceArea, 1.0, 1e-12);
    EXPECT_EQ(p.interfaceFacePairs, 1u);
    EXPECT_TRUE(p.patches.count("bottom"));
    EXPECT_FALSE(p.closedSurface.triangles.empty());

    // A gap from x = 1 to x = 3 leaves no common face, and several regions without an interface
    // are refused.
    const PreparedSimulation apart = prepareSimulationRegions(
        {body("a", box({0, 0, 0}, {1, 1, 1})), body("b", box({3, 0, 0}, {1, 1, 1}))});
    EXPECT_FALSE(apart.ok);
    EXPECT_EQ(apart.message, "The volume regions do not share a matching face interface. Use the "
                             "same surface accuracy for mating curved regions.");
}

TEST(SimulationRegions, StoreOffersClosedBodiesAndNamedInternalSurfaces)
{
    geoStore store;
    std::vector<SimulationBody> bodies;
    QMap<QString, SurfaceMesh> internal;
    QString error;
    // An empty store is not an error: the call succeeds and returns no bodies.
    ASSERT_TRUE(store.simulationRegions(bodies, internal, &error));
    EXPECT_TRUE(bodies.empty());

    store.loadSolid("Body1", box({0, 0, 0}, {1, 1, 1}));
    store.loadSurface("Sur1", rectangle({0.2, 0.2, 0.5}, 0.3, 0.3));
    store.loadSurface("Sur2", rectangle({0.6, 0.6, 0.5}, 0.2, 0.2));
    Surface plane = rectangle({0, 0, 0.7}, 1, 1);
    plane.construction = true;
    store.loadSurface("Plane1", plane);
    // The spaces around the name are deliberate: the body must come back with the trimmed
    // "outlet".
    store.setFaceNameMap({{store.faceKey("Body1", 1), "  outlet "}});
    store.setInternalFaceNameMap(
        {{store.faceKey("Sur1", 0), "baffle"}, {store.faceKey("Sur2", 0), "baffle"}});
    ASSERT_TRUE(store.simulationRegions(bodies, internal, &error)) << error.toStdString();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].faceNames[1], "outlet");
    EXPECT_EQ(bodies[0].faceNames[0], "");
    // The construction plane was given no internal name and does not appear here.
    EXPECT_EQ(internal.keys(), QStringList{"baffle"});
    // Two surfaces with one name are merged: two rectangles of two triangles each make 4.
    EXPECT_EQ(internal["baffle"].triangles.size(), 4u);
    // Only the six faces of the box count; the three loose surfaces add no solid face keys.
    EXPECT_EQ(store.solidFaceKeys().size(), 6);
}

TEST(SimulationExport, OneRegionWritesExactlyItsFiles)
{
    const PreparedSimulation p = prepareSimulationRegions(
        {body("fluid", box({0, 0, 0}, {1, 1, 1}), {"inlet", "outlet", "", "", "", ""})});
    ASSERT_TRUE(p.ok) << p.message;
    const QString target = freshFolder("one/triSurface");
    QString error;
    ASSERT_TRUE(exportSimulationSurfaces(p, {}, target, &error)) << error.toStdString();
    // The four unnamed faces share wall.stl, and a single region gets neither a regions nor an
    // internal folder.
    EXPECT_EQ(filesUnder(target),
              (QStringList{"add/closed_geometry.stl", "closed_geometry.stl", "domains.json",
                           "inlet.stl", "outlet.stl", "wall.stl"}));
    // Counts from the parent folder, since a temporary folder beside the target would not show in
    // the list above.
    EXPECT_EQ(filesUnder(QDir(tempHome()).filePath("one")).size(), 6);  // no staging left
    const QJsonObject domains = domainsOf(target);
    EXPECT_EQ(domains["interfaces"].toArray(), QJsonArray{});
    EXPECT_EQ(domains["regions"].toArray()[0].toObject()["stl"].toString(), "closed_geometry.stl");
    // The one region's surface is the closed surface: both digests are of that file.
    const QString closedHash = fileSha256Hex(QDir(target).filePath("closed_geometry.stl"));
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(closedHash.size(), 64);
    EXPECT_EQ(domains["closed_sha256"].toString(), closedHash);
    EXPECT_EQ(domains["regions"].toArray()[0].toObject()["sha256"].toString(), closedHash);
    const QMap<QString, Point3> seeds = readSimulationDomains(target);
    ASSERT_EQ(seeds.keys(), QStringList{"fluid"});

    QFile inlet(QDir(target).filePath("inlet.stl"));
    ASSERT_TRUE(inlet.open(QIODevice::ReadOnly));
    const QByteArray text = inlet.readAll();
    // The first face of the box is the side at x = 0, so its outward normal is -X. Each number has
    // 17 digits after the point.
    EXPECT_TRUE(text.startsWith("solid inlet\n  facet normal -1.00000000000000000e+00 "));
    EXPECT_TRUE(text.endsWith("endsolid inlet\n"));
    // Lines must end in a bare newline on every platform, as the digests cover the exact bytes.
    EXPECT_FALSE(text.contains('\r'));

    // The published folder is not empty any more: a second export is refused.
    EXPECT_FALSE(exportSimulationSurfaces(p, {}, target, &error));
    EXPECT_EQ(error, "The simulation export directory must be empty.");
    // One added space changes the digest of the only region's file, so no seed is returned.
    appendTo(QDir(target).filePath("closed_geometry.stl"), " ");
    EXPECT_TRUE(readSimulationDomains(target).isEmpty());
}

TEST(SimulationExport, TwoRegionsAddRegionAndInterfaceFiles)
{
    const PreparedSimulation p = prepareSimulationRegions(
        {body("fluid", box({0, 0, 0}, {1, 1, 1})), body("solid", box({1, 0, 0}, {1, 1, 1}))});
    ASSERT_TRUE(p.ok) << p.message;
    const QString target = freshFolder("two/triSurface");
    QString error;
    ASSERT_TRUE(exportSimulationSurfaces(p, {}, target, &error)) << error.toStdString();
    // The contact faces are written under internal, once for the pair and once as the combined
    // interface; all other faces are unnamed and end up in wall.stl.
    EXPECT_EQ(filesUnder(target),
              (QStringList{"add/closed_geometry.stl", "closed_geometry.stl", "domains.json",
                           "internal/fluid_to_solid.stl", "internal/interface.stl",
                           "regions/fluid.stl", "regions/solid.stl", "wall.stl"}));
    const QJsonArray interfaces = domainsOf(target)["interfaces"].toArray();
    ASSERT_EQ(interfaces.size(), 1);
    EXPECT_EQ(interfaces[0].toObject()["region1"].toString(), "fluid");
    EXPECT_EQ(interfaces[0].toObject()["region2"].toString(), "solid");
    EXPECT_EQ(readSimulationDomains(target).keys(), (QStringList{"fluid", "solid"}));

    // Only the region whose file changed is dropped; the seed of the other region can still be
    // read.
    appendTo(QDir(target).filePath("regions/solid.stl"), "\n");
    EXPECT_EQ(readSimulationDomains(target).keys(), QStringList{"fluid"});

    QMap<QString, SurfaceMesh> internal;
    // The wall mesh serves as any non-empty surface here. The name "interface" belongs to the
    // combined interface file, and "fluid_to_solid" below to the file of this pair.
    internal["interface"] = p.patches.at("wall");
    EXPECT_FALSE(exportSimulationSurfaces(p, internal, freshFolder("clash"), &error));
    EXPECT_EQ(error, "The interface surface is empty or its name is already in use.");
    internal.clear();
    internal["fluid_to_solid"] = p.patches.at("wall");
    EXPECT_FALSE(exportSimulationSurfaces(p, internal, freshFolder("clash"), &error));
    EXPECT_EQ(error, "An interface name conflicts with another internal surface.");
}

TEST(SimulationExport, NamesAreCheckedBeforeAnythingIsWritten)
{
    PreparedSimulation p = prepareSimulationRegions({body("fluid", box({0, 0, 0}, {1, 1, 1}))});
    ASSERT_TRUE(p.ok);
    QString error;
    const QString target = freshFolder("names");
    const SurfaceMesh wall = p.patches.at("wall");

    PreparedSimulation reserved = p;
    // Reserved names are compared without regard to case, so this one clashes with
    // closed_geometry.stl.
    reserved.patches["Closed_Geometry"] = wall;
    EXPECT_FALSE(exportSimulationSurfaces(reserved, {}, target, &error));
    EXPECT_EQ(error, "Invalid or reserved boundary patch name: Closed_Geometry");
    PreparedSimulation ifc = p;
    // A patch name that begins with IFC_ is refused as well.
    ifc.patches["IFC_a"] = wall;
    EXPECT_FALSE(exportSimulationSurfaces(ifc, {}, target, &error));
    PreparedSimulation collide = p;
    // The map holds "Wall" and "wall" as two keys, but on a file system that ignores case they
    // would be the same file.
    collide.patches["Wall"] = wall;
    EXPECT_FALSE(exportSimulationSurfaces(collide, {}, target, &error));
    EXPECT_EQ(error, "Boundary patch file names collide: wall");

    // One region's name passes the same test as several regions' names do.
    for (const char* bad : {"con", "COM3", "fluid ", "a:b"}) {
        PreparedSimulation named = p;
        named.regions[0].name = bad;
        EXPECT_FALSE(exportSimulationSurfaces(named, {}, target, &error)) << bad;
        EXPECT_EQ(error, QString("Invalid or duplicate region name: %1").arg(bad));
    }
    // After all these refusals the target folder does not exist, so the names were checked before
    // any folder was made.
    EXPECT_FALSE(QFileInfo::exists(target));

    // Near misses that must pass: COM0 is not treated as a device, "console" only begins with one,
    // and a dot inside a name is allowed.
    for (const char* good : {"fluid", "COM0", "console", "a.b"})
        EXPECT_TRUE(isValidExportName(good)) << good;
    // A device name stays refused with an extension, as in nul.txt. Trailing dots and spaces, path
    // separators and control characters are refused too.
    for (const char* bad : {"", ".", "..", "a.", "a ", "nul.txt", "LPT9", "a/b", "a|b", "a\tb"})
        EXPECT_FALSE(isValidExportName(bad)) << bad;
}

TEST(SimulationExport, AFailedWriteLeavesTheTargetUntouched)
{
    PreparedSimulation p = prepareSimulationRegions(
        {body("fluid", box({0, 0, 0}, {1, 1, 1}), {"inlet", "", "", "", "", ""})});
    ASSERT_TRUE(p.ok);
    SurfaceMesh& inlet = p.patches["inlet"];
    // Two of the three new corners coincide, so the triangle has no area and no normal. It follows
    // the valid triangles of the patch, so the failure comes while inlet.stl is being written.
    inlet.vertices.push_back({0, 0, 0});
    inlet.vertices.push_back({0, 0, 0});
    inlet.vertices.push_back({0, 1, 0});
    const std::uint64_t n = inlet.vertices.size();
    inlet.triangles.push_back({n - 3, n - 2, n - 1});

    const QString target = freshFolder("failed/triSurface");
    ASSERT_TRUE(QDir().mkpath(target));
    QString error;
    EXPECT_FALSE(exportSimulationSurfaces(p, {}, target, &error));
    EXPECT_EQ(error, "Failed to write inlet.stl: An STL triangle is degenerate or non-finite.");
    // Looks from the parent folder again: the aborted export leaves no file in the target or
    // beside it, and the empty target folder itself remains.
    EXPECT_TRUE(filesUnder(QDir(tempHome()).filePath("failed")).isEmpty());
    EXPECT_TRUE(QFileInfo(target).isDir());

    // A hidden file is caught at a later step than ordinary files: the message is about replacing
    // the folder, not about it having to be empty. The file must survive the refusal.
    QFile hidden(QDir(target).filePath(".keep"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    // Replaces the patches together with the bad triangle, so the reference inlet must not be used
    // after this line.
    p = prepareSimulationRegions({body("fluid", box({0, 0, 0}, {1, 1, 1}))});
    EXPECT_FALSE(exportSimulationSurfaces(p, {}, target, &error));
    EXPECT_EQ(error, "The empty export directory could not be replaced.");
    EXPECT_EQ(filesUnder(target), QStringList{".keep"});
}

TEST(SimulationExport, StlTextUsesSeventeenDigitsAndRefusesBadLabels)
{
    SurfaceMesh m;
    // The cross product of the two sides from the first corner is (0, 0, -0.5), which scales to
    // the normal (0, 0, -1) expected below. Seventeen digits after the point are enough to read
    // each double back exactly.
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, -0.5, 0}};
    m.triangles = {{0, 1, 2}};
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(writeAsciiStl(out, m, "x", error));
    EXPECT_EQ(
        out.str(),
        "solid x\n  facet normal 0.00000000000000000e+00 0.00000000000000000e+00 "
        "-1.00000000000000000e+00\n    outer loop\n"
        "      vertex 0.00000000000000000e+00 0.00000000000000000e+00 0.00000000000000000e+00\n"
        "      vertex 1.00000000000000000e+00 0.00000000000000000e+00 0.00000000000000000e+00\n"
        "      vertex 0.00000000000000000e+00 -5.00000000000000000e-01 "
        "0.00000000000000000e+00\n    endloop\n  endfacet\nendsolid x\n");
    std::ostringstream other;
    // The label stands on the "solid" and "endsolid" lines, so a line break in it would split
    // them.
    EXPECT_FALSE(writeAsciiStl(other, m, "a\nb", error));
    EXPECT_EQ(error, "An STL label contains an invalid character.");
    EXPECT_FALSE(writeAsciiStl(other, SurfaceMesh{}, "x", error));
    EXPECT_EQ(error, "Cannot export an empty STL surface.");
}

}  // namespace
