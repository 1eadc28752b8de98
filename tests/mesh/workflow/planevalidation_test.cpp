// The finished mesh against the flat regions of the planar split, on a one-cell
// polyMesh.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "mesh/workflow/mesh.h"
#include "mesh/workflow/planevalidation.h"

#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// QString::arg fills in the class for %1 and the object name for %2.
const char* const header = "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                           "    class       %1;\n    object      %2;\n}\n\n";

// A unit cube as one cell: faces bottom (z 0), top, x 0, x 1, y 0, y 1, all
// boundary faces.
class PlaneValidation : public ::testing::Test {
protected:
    // Prepares the directory and the lists but writes no mesh file, so that a test can change
    // points or faces before it calls writeMesh.
    void SetUp() override
    {
        polyMesh = dir.path() + "/constant/polyMesh";
        QDir().mkpath(polyMesh);
        // Labels 0 to 3 go round the bottom and 4 to 7 lie above them in the same order.
        points = {"(0 0 0)", "(1 0 0)", "(1 1 0)", "(0 1 0)",
                  "(0 0 1)", "(1 0 1)", "(1 1 1)", "(0 1 1)"};
        // The vertex order turns every face normal out of the cell, as OpenFOAM expects of
        // boundary faces: 0 3 2 1 gives -z for the bottom.
        faces = {"4(0 3 2 1)", "4(4 5 6 7)", "4(0 4 7 3)",
                 "4(1 2 6 5)", "4(0 1 5 4)", "4(3 7 6 2)"};
    }
    // Writes one list in OpenFOAM's ASCII layout: header, count, then the entries in parentheses.
    // The count comes from the entries, so a test that appends a point still gets a well-formed
    // file.
    void write(const QString& name, const QString& cls, const QStringList& entries)
    {
        QFile file(polyMesh + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((QString(header).arg(cls, name) + QString::number(entries.size()) + "\n(\n" +
                    entries.join('\n') + "\n)\n")
                       .toUtf8());
    }
    // Patches as (name, first face, face count).
    void writeMesh(const QList<std::tuple<QString, int, int>>& patches)
    {
        // All three files are written again from the members, so a change to points reaches the
        // disk with the next call, and a file that was damaged on purpose is replaced.
        write("points", "vectorField", points);
        write("faces", "faceList", faces);
        QStringList blocks;
        // The tuple gives the start before the count, while the file lists nFaces first. {"walls",
        // 1, 4} becomes nFaces 4 and startFace 1, which are faces 1 to 4.
        for (const auto& [name, start, count] : patches)
            blocks.append(QString("%1\n{\n    type patch;\n    nFaces %2;\n    startFace %3;\n}")
                              .arg(name)
                              .arg(count)
                              .arg(start));
        write("boundary", "polyBoundaryMesh", blocks);
    }
    // Builds the record of one side of the unit cube as a plain flat region, leaving the grid
    // fields at their defaults. The tolerance of 1e-6 is the measure for the small displacements
    // in the tests below.
    static PlanarPatch square(const QString& name, const QString& surface, int axis, bool atMin)
    {
        PlanarPatch p;
        p.name = name;
        p.surfaceName = surface;
        p.tolerance = 1e-6;
        p.normal = {0, 0, 0};
        p.normal[std::size_t(axis)] = atMin ? -1.0 : 1.0;
        // The offset is the normal times a point of the plane: -1 * 0 on the low side and 1 * 1 on
        // the high side.
        p.offset = atMin ? 0.0 : 1.0;
        // The two in-plane axes follow in cyclic order: axis 2 gives a = 0 and b = 1.
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        const double c = atMin ? 0.0 : 1.0;
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            // An outline segment keeps its start point in entries 0 to 2 and its end point in 3 to
            // 5. The index (i + 1) % 4 closes the loop: for axis 2 at the low side, the last
            // segment runs from (0, 1, 0) back to (0, 0, 0).
            std::array<double, 6> s{};
            s[std::size_t(axis)] = s[3 + std::size_t(axis)] = c;
            s[std::size_t(a)] = corners[i][0];
            s[std::size_t(b)] = corners[i][1];
            s[3 + std::size_t(a)] = corners[(i + 1) % 4][0];
            s[3 + std::size_t(b)] = corners[(i + 1) % 4][1];
            p.outline.push_back(s);
        }
        return p;
    }
    // Turns the square into a grid plane by adding axis, coordinate and side. Such planes are held
    // to a stricter rule than plain records: a bent one fails the validation instead of being
    // noted in the log.
    static PlanarPatch grid(int axis, bool atMin, const QString& surface)
    {
        PlanarPatch p = square(QString("vrixGrid_%1_%2").arg(axis).arg(atMin ? "min" : "max"),
                               surface, axis, atMin);
        p.gridAxis = axis;
        p.gridCoordinate = atMin ? 0.0 : 1.0;
        p.gridAtMin = atMin;
        return p;
    }
    // Runs the validation with a callback that does not cancel. With the default snapTolerance of
    // 0, a grid plane has to keep within the record's own 1e-6.
    bool validate(double snapTolerance = 0)
    {
        return validatePlanarPatches(polyMesh, records, log, error, snapTolerance,
                                     [] { return false; });
    }

    QTemporaryDir dir;
    QString polyMesh;
    QStringList points;
    QStringList faces;
    QList<PlanarPatch> records;
    QString log;
    QString error;
};

}  // namespace

// Follows two records from the first validation, which fills in their vertex labels, to the check
// after restoration, which relies on those stored labels. The second call therefore needs the
// records as the first one left them.
TEST_F(PlaneValidation, RecordsTakeTheirFacesAndVertices)
{
    writeMesh({{"vrixGrid_2_min", 0, 1}, {"walls", 1, 4}, {"vrixGrid_1_max", 5, 1}});
    records = {grid(2, true, "floor"), grid(1, false, "side")};
    // The layer preparation renamed the second record; its faces are still under
    // the grid name.
    records[1].name = "vrixLayerGrid_1_max";
    ASSERT_TRUE(validate()) << error.toStdString();
    // The labels come out sorted, although the face lists them as 0 3 2 1.
    EXPECT_EQ(records[0].meshVertices, (std::vector<std::int64_t>{0, 1, 2, 3}));
    // All four vertices are corners of the square and so lie on its outline as well.
    EXPECT_EQ(records[0].junctionVertices, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(records[1].meshVertices, (std::vector<std::int64_t>{2, 3, 6, 7}));
    EXPECT_EQ(records[0].maxPlaneError, 0.0);
    EXPECT_EQ(log, "vrixGrid_2_min (floor): 4 vertices; max plane error 0 m; mesh "
                   "unchanged\nvrixLayerGrid_1_max (side): 4 vertices; max plane error 0 m; "
                   "mesh unchanged\n");

    // Restoration that keeps the points keeps the errors.
    QString restored;
    ASSERT_TRUE(validateRestoredPlanes(polyMesh, records, restored, error));
    EXPECT_EQ(restored, "Validated floor: plane error 0 m; approximate cut-outline distance 0 m\n"
                        "Validated side: plane error 0 m; approximate cut-outline distance 0 "
                        "m\n");
    // The mesh has the labels 0 to 7, so 8 stands for a vertex that is no longer there.
    records[0].meshVertices.push_back(8);
    EXPECT_FALSE(validateRestoredPlanes(polyMesh, records, restored, error));
    EXPECT_EQ(error, "Planar mesh vertex was lost while restoring boundary patches.");
}

// Moves single vertices by a few millionths and writes the mesh again after every change. The
// steps build on each other, so a displaced point has to be put back before the next case, or its
// error would hide the one being tested.
TEST_F(PlaneValidation, PlanesThatBentOrWereLost)
{
    // Face 0 is the grid plane, face 1, the top, belongs to the plain region, and the other four
    // are walls.
    const auto rewrite = [&] {
        writeMesh({{"vrixGrid_2_min", 0, 1}, {"wall_vrixPlane_0", 1, 1}, {"walls", 2, 4}});
    };
    PlanarPatch top = square("wall_vrixPlane_0", "wall", 2, false);

    // A vertex 2 tolerances off: noted on a plain record, fatal on a grid plane.
    points[4] = "(0 0 1.000002)";
    rewrite();
    records = {grid(2, true, "floor"), top};
    ASSERT_TRUE(validate()) << error.toStdString();
    EXPECT_TRUE(log.contains("Surface approximation by snappyHexMesh on wall: 2e-06 m; refine "
                             "the surface for closer conformance.\n"));
    points[4] = "(0 0 1)";
    // Now a vertex of the floor itself moves, into the cube by 2e-6, which is twice the tolerance
    // of the grid plane.
    points[0] = "(0 0 2e-06)";
    rewrite();
    EXPECT_FALSE(validate());
    EXPECT_EQ(error, "snappyHexMesh did not preserve plane 'floor' (error 2e-06 "
                     "m). Refine the "
                     "mesh at this boundary; the mesh was not flattened.");
    // What snapping leaves, a small part of a cell, passes; more than that does not.
    EXPECT_TRUE(validate(5e-6)) << error.toStdString();
    EXPECT_TRUE(log.contains("Surface approximation by snappyHexMesh on floor: 2e-06 m"));
    // An allowance of 1e-6 is still below the error of 2e-6.
    EXPECT_FALSE(validate(1e-6));

    // A vertex 1.5 tolerances beyond a grid plane, even one no record face uses.
    points[0] = "(0 0 0)";
    // Takes label 8, which no face refers to, and lies on the outer side of the floor. The 1.5e-6
    // exceed the tolerance of 1e-6 but stay within the 2e-6 allowed further down.
    points.append("(0.5 0.5 -1.5e-06)");
    rewrite();
    EXPECT_FALSE(validate());
    EXPECT_EQ(error, "snappyHexMesh moved a vertex outside boundary 'floor'. "
                     "Refine the mesh at "
                     "this junction.");
    EXPECT_TRUE(validate(2e-6)) << error.toStdString();
    // Without the stray point the mesh is valid again, so the next failure can come from the added
    // record alone.
    points.removeLast();
    rewrite();

    // No patch in the boundary file is named "gone", and there is none for its surface either; the
    // message names the surface.
    records.append(square("gone", "lost", 0, true));
    EXPECT_FALSE(validate());
    EXPECT_EQ(error, "Planar boundary 'lost' was lost during meshing.");
}

TEST_F(PlaneValidation, FacesOnTheCurvedRestAreNotAttached)
{
    // The patch of the flat region also holds a face that lies on the curved
    // rest.
    writeMesh({{"body_vrixPlane_0", 0, 2}, {"walls", 2, 4}});
    QDir().mkpath(dir.path() + "/constant/triSurface/planar");
    vrix::geometry::SurfaceMesh cap;
    // The triangle lies at z = 1 and covers the whole unit square, with the corner (1, 1) just on
    // its long side where x + y = 2. The top face of the cell therefore lies on the curved rest.
    cap.vertices = {{-1, -1, 1}, {3, -1, 1}, {-1, 3, 1}};
    cap.triangles = {{0, 1, 2}};
    ASSERT_TRUE(vrix::test::writeStlFile(dir.path() + "/constant/triSurface/planar/body_curved.stl",
                                         cap, "vrixCurved"));
    PlanarPatch flat = square("body_vrixPlane_0", "body", 2, true);
    // Ties the record to the rest stored in body_curved.stl. The top face is 1 away from the
    // record's plane, yet validation passes and its vertices 4 to 7 are left out.
    flat.curvedPatches = {"body_vrixCurved"};
    records = {flat};
    ASSERT_TRUE(validate()) << error.toStdString();
    EXPECT_EQ(records[0].meshVertices, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

// Damages one mesh file at a time and expects the message for just that fault, then covers a
// missing file and a cancelled run.
TEST_F(PlaneValidation, MeshFilesThatCannotBeRead)
{
    records = {grid(2, true, "floor")};
    struct Case {
        const char* file;
        QByteArray text;
        const char* error;
    };
    // Four cases break the points, three the faces and one the boundary. In the faces, -3 is a
    // negative vertex count, and label 9 is past the last point, 7.
    const Case cases[] = {
        {"points", "FoamFile { format binary; }\n8\n(", "Plane validation requires an ASCII mesh."},
        {"points", "FoamFile { format ascii; }\nno list", "Invalid OpenFOAM mesh list."},
        {"points", "FoamFile { format ascii; }\n1\n((0 0 x))", "Invalid mesh coordinate."},
        {"points", "FoamFile { format ascii; }\n1\n((0 0 0)", "Invalid OpenFOAM mesh entry."},
        {"faces", "FoamFile { format ascii; }\n1\n(-3(0 1 2))", "Invalid mesh label."},
        {"faces", "FoamFile { format ascii; }\n1\n(2(0 1))",
         "Invalid mesh face with fewer than three vertices."},
        {"faces", "FoamFile { format ascii; }\n1\n(3(0 1 9))", "Out-of-range mesh vertex."},
        {"boundary", "FoamFile { format ascii; }\n0\n()", "Mesh has no boundary patches."},
    };
    for (const Case& c : cases) {
        // Restores all three files first, since the previous case left one of them damaged.
        writeMesh({{"vrixGrid_2_min", 0, 1}});
        QFile file(polyMesh + "/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing flushes the text, so that validate reads the whole replacement.
        file.close();
        EXPECT_FALSE(validate()) << c.text.data();
        EXPECT_EQ(error, c.error) << c.text.data();
    }
    QFile::remove(polyMesh + "/points");
    EXPECT_FALSE(validate());
    EXPECT_EQ(error, "Cannot read mesh for plane validation.");
    // The points file is still missing, so this message shows that the cancel request is looked at
    // before the file is opened.
    EXPECT_FALSE(validatePlanarPatches(polyMesh, records, log, error, 0, [] { return true; }));
    EXPECT_EQ(error, "Mesh generation cancelled.");
}

// Checks the dictionary that has createPatch merge the split patches back into one patch for a
// source surface.
TEST(PlanarRestoration, OnePatchPerSourceSurface)
{
    const auto record = [](const QString& name, const QString& surface,
                           const QStringList& curved = {}) {
        PlanarPatch p;
        p.name = name;
        p.surfaceName = surface;
        p.curvedPatches = curved;
        return p;
    };
    // A lone record that already has its surface's name leaves nothing to merge, and the empty
    // text says so.
    EXPECT_TRUE(createPatchPlanesDictText({record("Inlet-2", "Inlet-2")}).isEmpty());
    // The entries come out in byte order of the surface names, so "Inlet-2" precedes the
    // lower-case ones. The type follows from the name: "Inlet-2" and "freestreamTop" become patch,
    // while "outlet2" and "inletDuct" become wall. In the entry for "wall" the curved patch
    // appears once although two records name it, and the surface's own name comes first.
    const QString text = createPatchPlanesDictText(
        {record("wall_vrixPlane_1", "wall", {"wall_vrixCurved"}),
         record("vrixGrid_1_min", "wall", {"wall_vrixCurved"}), record("vrixGrid_0_min", "Inlet-2"),
         record("outlet2", "outlet2"), record("vrixGrid_0_max", "outlet2"),
         record("inletDuct_vrixPlane_0", "inletDuct"), record("vrixGrid_2_min", "symmetryPlane"),
         record("vrixGrid_2_max", "freestreamTop")});
    EXPECT_EQ(text, "FoamFile\n{ version 2.0; format ascii; class dictionary; object "
                    "createPatchDict; }\n"
                    "pointSync false;\npatches\n(\n"
                    " { name Inlet-2; patchInfo { type patch; } constructFrom patches; "
                    "patches "
                    "(\"Inlet-2\" \"vrixGrid_0_min\"); }\n"
                    " { name freestreamTop; patchInfo { type patch; } constructFrom patches; "
                    "patches "
                    "(\"freestreamTop\" \"vrixGrid_2_max\"); }\n"
                    " { name inletDuct; patchInfo { type wall; } constructFrom patches; "
                    "patches "
                    "(\"inletDuct\" \"inletDuct_vrixPlane_0\"); }\n"
                    " { name outlet2; patchInfo { type wall; } constructFrom patches; "
                    "patches "
                    "(\"outlet2\" \"vrixGrid_0_max\"); }\n"
                    " { name symmetryPlane; patchInfo { type patch; } constructFrom patches; "
                    "patches "
                    "(\"symmetryPlane\" \"vrixGrid_2_min\"); }\n"
                    " { name wall; patchInfo { type wall; } constructFrom patches; patches "
                    "(\"wall\" "
                    "\"wall_vrixPlane_1\" \"wall_vrixCurved\" \"vrixGrid_1_min\"); }\n);\n");
}

namespace {

// The meshing workflow's constraint step on the one-cell mesh, with stand-in tools.
class PlanarConstraintStep : public PlaneValidation {
protected:
    // The base class has to run first because it creates the directory and the lists. Setting
    // caseDir directly points the step at the one-cell mesh.
    void SetUp() override
    {
        PlaneValidation::SetUp();
        mesh.setPath(dir.path() + "/..");
        mesh.caseDir = dir.path();
        QDir().mkpath(mesh.caseDir + "/system");
    }
    // Calls the step by its name and returns its result. ok starts as false, so a call that did
    // not go through cannot pass for success.
    bool constrain()
    {
        bool ok = false;
        EXPECT_TRUE(vrix::test::invokeMeshStep(mesh, "constrainPlanarMesh", &ok));
        return ok;
    }
    // A missing file reads as an empty string. Where that difference matters, as for the empty log
    // below, the test also checks that the file exists.
    QString read(const QString& name)
    {
        QFile file(mesh.caseDir + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    Mesh mesh;
    vrix::test::FakeFoamBin bin;
    vrix::test::LogCapture logs;
    vrix::test::ScopedPrompt prompt;
};

}  // namespace

// Takes one mesh object through an empty run, a success, a failing tool, a failing validation and
// an abort. The prompts add up over these runs, so the counts below are totals.
TEST_F(PlanarConstraintStep, ConstraintStepOfTheMesh)
{
    // The step calls the tool with -case first, so $2 is the case directory, and the script leaves
    // its arguments there for the check further down.
    bin.addTool("createPatch", "echo \"$*\" > \"$2/args\"");
    writeMesh({{"vrixGrid_2_min", 0, 1}, {"walls", 1, 5}});

    // Nothing planar: an empty log, no dictionary, no tool.
    EXPECT_TRUE(constrain());
    EXPECT_TRUE(QFile::exists(mesh.caseDir + "/log.planarConstraints"));
    EXPECT_TRUE(read("log.planarConstraints").isEmpty());
    EXPECT_FALSE(QFile::exists(mesh.caseDir + "/system/createPatchPlanesDict"));

    // A whole-surface grid plane goes back under its surface's name.
    mesh.planarPatches = {grid(2, true, "floor")};
    EXPECT_TRUE(constrain());
    EXPECT_TRUE(read("system/createPatchPlanesDict")
                    .contains(" { name floor; patchInfo { type wall; } constructFrom patches; "
                              "patches (\"floor\" \"vrixGrid_2_min\"); }\n"));
    // Trimmed because echo ends its output with a newline.
    EXPECT_EQ(read("args").trimmed(),
              "-case " + mesh.caseDir + " -overwrite -dict system/createPatchPlanesDict");
    EXPECT_EQ(read("log.planarConstraints"),
              "vrixGrid_2_min (floor): 4 vertices; max plane error 0 m; "
              "mesh unchanged\n"
              "Validated floor: plane error 0 m; approximate cut-outline "
              "distance 0 m\n");
    EXPECT_TRUE(prompt->messages.isEmpty());

    // A failed restoration and a failed validation are shown, unless the run was
    // aborted.
    bin.addTool("createPatch", "exit 1");
    EXPECT_FALSE(constrain());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Mesh geometry");
    EXPECT_EQ(prompt->messages[0].text, "Could not restore the physical boundary patches after "
                                        "planar snapping. See log.createPatchPlanes.");
    mesh.planarPatches.append(square("gone", "lost", 0, true));
    EXPECT_FALSE(constrain());
    EXPECT_EQ(prompt->texts().last(), "Planar boundary 'lost' was lost during meshing.");
    // The message shown to the user is also logged, once.
    EXPECT_EQ(logs.lines.filter("Planar boundary 'lost' was lost during meshing.").size(), 1);
    // With the lost record gone the failing tool is again what stops the step, but after an abort
    // the number of prompts stays at two.
    mesh.planarPatches.removeLast();
    mesh.abortRequested = true;
    EXPECT_FALSE(constrain());
    EXPECT_EQ(prompt->messages.size(), 2);
}

// A grid plane that snapping bent by a small part of a cell (what it leaves where the planes
// meet snapped faces) is taken, and made a plain patch before it is merged back: OpenFOAM reads
// no symmetry plane that is not flat. One bent by more is refused with the route named.
TEST_F(PlanarConstraintStep, AGridPlaneSnappingBentIsMergedAsAPlainPatch)
{
    // Keeps a copy of the boundary file as it is when the tool starts, which is the state that the
    // merge gets to read.
    bin.addTool("createPatch", "cp \"$2/constant/polyMesh/boundary\" \"$2/boundaryAtMerge\"");
    // Lifts one corner of the floor by 0.05, far beyond the record's tolerance of 1e-6, so that
    // the allowance taken from the cell size decides.
    points[0] = "(0 0 0.05)";
    writeMesh({{"vrixGrid_2_min", 0, 1}, {"walls", 1, 5}});
    QString boundary = read("constant/polyMesh/boundary");
    // writeMesh gives every patch the type patch, so the symmetry plane and its group are put in
    // by hand.
    boundary.replace("vrixGrid_2_min\n{\n    type patch;",
                     "vrixGrid_2_min\n{\n    type symmetryPlane;\n    inGroups 1(symmetryPlane);");
    QFile file(polyMesh + "/boundary");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(boundary.toUtf8());
    file.close();
    mesh.planarPatches = {grid(2, true, "floor")};
    // The error of 0.05 is 5 percent of a cell here and passes; with the size of 0.2 further down
    // it is 25 percent and is refused.
    mesh.meshSize = 1.0;
    EXPECT_TRUE(constrain()) << prompt->texts().join('|').toStdString();
    const QString merged = read("boundaryAtMerge");
    // nFaces directly after the type shows that the inGroups line was removed together with the
    // symmetry type.
    EXPECT_TRUE(merged.contains("vrixGrid_2_min\n{\n    type patch;\n    nFaces 1;"))
        << merged.toStdString();
    EXPECT_FALSE(merged.contains("symmetryPlane"));
    EXPECT_TRUE(merged.contains("walls\n{\n    type patch;"));
    EXPECT_TRUE(prompt->messages.isEmpty());

    mesh.meshSize = 0.2;
    EXPECT_FALSE(constrain());
    EXPECT_EQ(prompt->texts().join('|').toStdString(),
              "snappyHexMesh did not preserve plane 'floor' (error 0.05 m). Refine the mesh at "
              "this boundary; the mesh was not flattened.");
}

// A flat region split off a surface that the mesher kept no face of (a few facets of a curved
// face, say) is merged back into its surface with a line in the log; the mesh stands.
TEST_F(PlanarConstraintStep, ARegionTheMesherDidNotKeepFoldsBackIntoItsSurface)
{
    bin.addTool("createPatch", "exit 0");
    // The boundary has no patch for wall_vrixPlane_1, but its surface "wall" still has one to fold
    // back into.
    writeMesh({{"wall_vrixPlane_0", 0, 1}, {"wall", 1, 5}});
    PlanarPatch kept = square("wall_vrixPlane_0", "wall", 2, true);
    PlanarPatch facets = square("wall_vrixPlane_1", "wall", 0, true);
    // Both records carry a region name, which marks them as parts split off a surface. The record
    // "gone" in the test above has none, and its loss stops the step.
    kept.regionName = "vrixPlane_0";
    facets.regionName = "vrixPlane_1";
    mesh.planarPatches = {kept, facets};
    EXPECT_TRUE(constrain());
    EXPECT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('|').toStdString();
    EXPECT_EQ(mesh.planarPatches[0].meshVertices.size(), 4u);
    // No vertices is the expected state of a region that was not kept, while its record stays in
    // the list for the merge.
    EXPECT_TRUE(mesh.planarPatches[1].meshVertices.empty());
    EXPECT_TRUE(read("log.planarConstraints")
                    .contains("wall_vrixPlane_1 (wall): not kept by the mesher; folded back into "
                              "wall\n"));
    // The user gets this as a single log line; no prompt appears and the step succeeds.
    EXPECT_EQ(logs.lines.filter("The mesher kept no face of the flat region wall_vrixPlane_1; it "
                                "is folded back into boundary 'wall'.")
                  .size(),
              1);
    // The empty patch goes back under the surface's name with the others.
    EXPECT_TRUE(read("system/createPatchPlanesDict")
                    .contains("patches (\"wall\" \"wall_vrixPlane_0\" \"wall_vrixPlane_1\"); }"));
}
