/*
 * Checks FoamResultReader against VTK's own OpenFOAM reader on cases built in temporary folders. A
 * maker creates the mesh and its fields, expectAsVtkReadsIt reads the newest time both ways, and
 * the expectSame helpers compare points, cells and arrays. The second test covers the rest of the
 * contract: input the reader does not handle must give null, and the same reader must work again
 * once the input is restored. A mesh has to exist before writeMixedFields runs, since the number
 * of values comes from it. Both tests are skipped where OpenFOAM is missing.
 */
#include "post/compute/foamresult.h"
#include "post/compute/resultreader.h"
#include "post/compute/wallyplus.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

using namespace vrix::test;

// Sorted, so that two readers may add the same arrays in a different order.
QStringList arrayNames(vtkFieldData* data)
{
    QStringList names;
    for (int i = 0; i < data->GetNumberOfArrays(); ++i)
        names << QString::fromUtf8(data->GetArrayName(i));
    names.sort();
    return names;
}

// Cell and face values are the same floats; point values are means, summed in another order.
void expectSameArrays(vtkFieldData* mine, vtkFieldData* theirs, bool means, const QString& where)
{
    // Equal name sets come first because the lookup by name below could otherwise give null. A
    // failed ASSERT leaves only this helper, so the caller goes on to its next comparison.
    ASSERT_EQ(arrayNames(mine), arrayNames(theirs)) << where.toStdString();
    for (int a = 0; a < theirs->GetNumberOfArrays(); ++a) {
        vtkDataArray* expected = theirs->GetArray(a);
        vtkDataArray* actual = mine->GetArray(expected->GetName());
        const std::string name = where.toStdString() + " " + expected->GetName();
        ASSERT_EQ(actual->GetNumberOfComponents(), expected->GetNumberOfComponents()) << name;
        ASSERT_EQ(actual->GetNumberOfTuples(), expected->GetNumberOfTuples()) << name;
        // The class name tells float from double storage, which values compared as doubles would
        // hide.
        EXPECT_STREQ(actual->GetClassName(), expected->GetClassName()) << name;
        for (vtkIdType i = 0; i < expected->GetNumberOfValues(); ++i) {
            const double e = expected->GetVariantValue(i).ToDouble();
            const double v = actual->GetVariantValue(i).ToDouble();
            // The tolerance is relative for large values and absolute near zero: an expected 100
            // allows 2.02e-4, an expected 0 allows 2e-6.
            const double tolerance = means ? 2e-6 * (1.0 + std::abs(e)) : 0.0;
            // Equality is tried first because the difference of two equal infinities is NaN, which
            // no tolerance accepts. Two NaN are never equal and need a test of their own.
            const bool same = v == e || (std::isnan(v) && std::isnan(e)) ||
                              std::abs(v - e) <= tolerance;
            if (!same) {
                ADD_FAILURE() << name << " value " << i << ": " << v << " instead of " << e;
                // One report per array is enough; the next array is still compared.
                break;
            }
        }
    }
}

// Coordinates must agree exactly and in the same order, because cells refer to points by index.
void expectSamePoints(vtkPointSet* mine, vtkPointSet* theirs, const std::string& where)
{
    ASSERT_EQ(mine->GetNumberOfPoints(), theirs->GetNumberOfPoints()) << where;
    for (vtkIdType i = 0; i < theirs->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        mine->GetPoint(i, a);
        theirs->GetPoint(i, b);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << where << " point " << i;
    }
}

std::vector<vtkIdType> ids(vtkIdList* list)
{
    // Copied into vectors so that the lists compare by content and a failure prints both.
    return std::vector<vtkIdType>(list->GetPointer(0), list->GetPointer(0) + list->GetNumberOfIds());
}

void expectSameCells(vtkDataSet* mine, vtkDataSet* theirs, const std::string& where)
{
    ASSERT_EQ(mine->GetNumberOfCells(), theirs->GetNumberOfCells()) << where;
    vtkNew<vtkIdList> a;
    vtkNew<vtkIdList> b;
    for (vtkIdType c = 0; c < theirs->GetNumberOfCells(); ++c) {
        ASSERT_EQ(mine->GetCellType(c), theirs->GetCellType(c)) << where << " cell " << c;
        mine->GetCellPoints(c, a);
        theirs->GetCellPoints(c, b);
        ASSERT_EQ(ids(a), ids(b)) << where << " cell " << c << " type " << theirs->GetCellType(c);
        // Patches are polydata, for which this cast gives null and the face check is skipped.
        auto* grid = vtkUnstructuredGrid::SafeDownCast(theirs);
        if (grid && theirs->GetCellType(c) == VTK_POLYHEDRON) {
            // A polyhedron's point list does not say how its faces are formed, so the face streams
            // must agree too. The static cast relies on the caller passing two data sets of the
            // same kind, as expectAsVtkReadsIt makes sure before it calls.
            static_cast<vtkUnstructuredGrid*>(mine)->GetFaceStream(c, a);
            grid->GetFaceStream(c, b);
            ASSERT_EQ(ids(a), ids(b)) << where << " faces of cell " << c;
        }
    }
}

const char* blockName(vtkMultiBlockDataSet* set, unsigned i)
{
    // A block without metadata gets an empty name instead of a null pointer.
    return set->HasMetaData(i) ? set->GetMetaData(i)->Get(vtkCompositeDataSet::NAME()) : "";
}

// The case's newest time read by this reader and by VTK's, block by block, point by point,
// cell by cell and value by value.
void expectAsVtkReadsIt(const QString& caseDir)
{
    auto reference = newResultReader(caseDir + "/case.foam");
    const QList<double> times = resultTimeValues(reference);
    ASSERT_FALSE(times.isEmpty());
    vtkMultiBlockDataSet* theirs = readResultAt(reference, times, times.last());
    ASSERT_TRUE(theirs);
    FoamResultReader reader;
    const QString folder = findTimeFolder(caseDir, resultTimeText(times.last()));
    // The reader takes the path of the time's folder and the time value itself; the empty last
    // argument leaves no field out.
    auto mine = reader.read(caseDir, caseDir + "/" + folder, times.last(), {});
    ASSERT_TRUE(mine) << caseDir.toStdString();
    EXPECT_EQ(mine->GetInformation()->Get(vtkDataObject::DATA_TIME_STEP()), times.last());

    ASSERT_EQ(mine->GetNumberOfBlocks(), theirs->GetNumberOfBlocks());
    // In both outputs block 0 is the internal mesh and block 1 the set of patches.
    auto* myGrid = vtkUnstructuredGrid::SafeDownCast(mine->GetBlock(0));
    auto* theirGrid = vtkUnstructuredGrid::SafeDownCast(theirs->GetBlock(0));
    ASSERT_TRUE(myGrid && theirGrid);
    EXPECT_STREQ(blockName(mine, 0), blockName(theirs, 0));
    expectSamePoints(myGrid, theirGrid, "internalMesh");
    expectSameCells(myGrid, theirGrid, "internalMesh");
    expectSameArrays(myGrid->GetCellData(), theirGrid->GetCellData(), false, "cells");
    expectSameArrays(myGrid->GetPointData(), theirGrid->GetPointData(), true, "points");

    auto* myPatches = vtkMultiBlockDataSet::SafeDownCast(mine->GetBlock(1));
    auto* theirPatches = vtkMultiBlockDataSet::SafeDownCast(theirs->GetBlock(1));
    ASSERT_TRUE(myPatches && theirPatches);
    EXPECT_STREQ(blockName(mine, 1), blockName(theirs, 1));
    ASSERT_EQ(myPatches->GetNumberOfBlocks(), theirPatches->GetNumberOfBlocks());
    for (unsigned p = 0; p < theirPatches->GetNumberOfBlocks(); ++p) {
        const std::string name = blockName(theirPatches, p);
        // Patches are matched by position, so their order must agree as well as their names.
        EXPECT_EQ(name, blockName(myPatches, p));
        auto* myPatch = vtkPolyData::SafeDownCast(myPatches->GetBlock(p));
        auto* theirPatch = vtkPolyData::SafeDownCast(theirPatches->GetBlock(p));
        ASSERT_TRUE(myPatch && theirPatch) << name;
        expectSamePoints(myPatch, theirPatch, name);
        expectSameCells(myPatch, theirPatch, name);
        expectSameArrays(myPatch->GetCellData(), theirPatch->GetCellData(), false,
                         QString::fromStdString(name) + " faces");
        expectSameArrays(myPatch->GetPointData(), theirPatch->GetPointData(), true,
                         QString::fromStdString(name) + " points");
    }
}

// Values that differ from cell to cell, so that every mean onto the points is checked.
QString cellValues(int cells, int components)
{
    // With one component, cell c holds 0.25 * c - 3, so the list starts with the lines -3, -2.75
    // and -2.5. makeHugeValues and the second test search for such lines, so a change to the
    // formula or the layout must be carried over to them.
    QString text = QStringLiteral("nonuniform List<%1> %2\n(\n")
                       .arg(components == 1 ? "scalar" : "vector")
                       .arg(cells);
    for (int c = 0; c < cells; ++c)
        text += components == 1 ? QStringLiteral("%1\n").arg(0.25 * c - 3.0)
                                : QStringLiteral("(%1 %2 %3)\n").arg(c).arg(-2.5 * c).arg(1e-3 * c);
    return text + ")";
}

// Fields of every boundary kind the program writes, at time 1, on the mesh the case holds.
bool writeMixedFields(const QString& caseDir, const QString& uPatches, const QString& pPatches)
{
    // The mesh alone is wanted: fields of an older mesh in the case would be reported.
    VtkMessageCapture quiet;
    auto reference = newResultReader(caseDir + "/case.foam");
    reference->Update();
    auto* grid = vtkUnstructuredGrid::SafeDownCast(reference->GetOutput()->GetBlock(0));
    if (!grid)
        return false;
    // A nonuniform list needs exactly one value per cell, which is why the mesh must be made
    // before its fields.
    const int cells = int(grid->GetNumberOfCells());
    const QString t = caseDir + "/1/";
    // The class and n must agree: 3 components for volVectorField, 1 for volScalarField.
    auto field = [&](const QString& name, const QString& cls, int n, const QString& boundary) {
        return writeCaseFile(t + name,
                             foamDictionary(name,
                                            QStringLiteral("dimensions [0 0 0 0 0 0 0];\n"
                                                           "internalField %1;\nboundaryField\n{\n"
                                                           "%2}\n")
                                                .arg(cellValues(cells, n), boundary),
                                            cls));
    };
    // phi lives on faces, not in cells; the later comparison of array names shows whether both
    // readers treat such a field alike.
    return field("U", "volVectorField", 3, uPatches) && field("p", "volScalarField", 1, pPatches) &&
           writeCaseFile(t + "phi", foamDictionary("phi", "dimensions [0 3 -1 0 0 0 0];\n"
                                                          "internalField uniform 0;\n"
                                                          "boundaryField\n{\n}\n",
                                                   "surfaceScalarField")) &&
           writeCaseFile(caseDir + "/case.foam", "");
}

// Entries for the patches lid and walls, which the cavity, the shapes and the polyhedra share;
// makeCavity appends one for its sides.
const QString kCavityU =
    "    walls { type noSlip; }\n    lid { type fixedValue; value uniform (1 0 0); }\n";
const QString kCavityP =
    "    walls { type zeroGradient; }\n    lid { type fixedValue; value uniform 2; }\n";

// A cavity of hexahedra whose front and back are of the given patch type; `cells` its
// divisions (large enough, its lists are read on several cores).
bool makeCavity(const QString& caseDir, const QString& sideType,
                const QString& cells = QStringLiteral("4 3 2"))
{
    // The default divisions give 4 * 3 * 2 = 24 cells, and the grading of 2 along x makes the last
    // cell twice as wide as the first.
    const QString body =
        "vertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 0.1) (1 0 0.1) (1 1 0.1) (0 1 0.1));\n"
        "blocks (hex (0 1 2 3 4 5 6 7) (" + cells + ") simpleGrading (2 1 1));\n"
        "boundary ( lid { type wall; faces ((3 7 6 2)); }\n"
        "  walls { type wall; faces ((0 4 7 3) (1 2 6 5) (0 1 5 4)); }\n"
        "  sides { type " + sideType + "; faces ((0 3 2 1) (4 5 6 7)); } );\n";
    // empty and symmetry name a field condition as well as a patch type; patch does not, so its
    // fields get zeroGradient.
    const QString sides = sideType == "patch" ? "    sides { type zeroGradient; }\n"
                                              : "    sides { type " + sideType + "; }\n";
    return makeBlockMesh(caseDir, body) &&
           writeMixedFields(caseDir, kCavityU + sides, kCavityP + sides);
}

// Prisms beside a collapsed edge, a lone pyramid and a lone tetrahedron.
bool makeShapes(const QString& caseDir)
{
    // Repeated vertices collapse a hex. 0 and 3 used twice shrink one side to an edge, 10 used
    // four times makes the top an apex and so a pyramid, and 13 twice with 14 four times gives a
    // tetrahedron. The blocks hold 8 + 1 + 1 = 10 cells. Faces not listed fall to the default
    // patch walls, so the cavity's field entries fit this mesh too.
    const QString body =
        "vertices ((0 0 0) (1 0 0) (1 1 0) (0 0 1) (1 0 1) (1 1 1)\n"
        "  (3 0 0) (4 0 0) (4 1 0) (3 1 0) (3.5 0.5 1)\n"
        "  (6 0 0) (7 0 0) (6 1 0) (6 0 1));\n"
        "blocks (hex (0 1 2 0 3 4 5 3) (2 2 2) simpleGrading (1 1 1)\n"
        "  hex (6 7 8 9 10 10 10 10) (1 1 1) simpleGrading (1 1 1)\n"
        "  hex (11 12 13 13 14 14 14 14) (1 1 1) simpleGrading (1 1 1));\n"
        "boundary ( lid { type wall; faces ((3 4 5 3)); } );\n"
        "defaultPatch { name walls; type wall; }\n";
    return makeBlockMesh(caseDir, body) && writeMixedFields(caseDir, kCavityU, kCavityP);
}

// The cavity's dual: polyhedra, with hexahedra left at the corners.
bool makePolyhedra(const QString& caseDir)
{
    const QString body =
        "vertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 1) (1 0 1) (1 1 1) (0 1 1));\n"
        "blocks (hex (0 1 2 3 4 5 6 7) (3 3 3) simpleGrading (1 1 1));\n"
        "boundary ( lid { type wall; faces ((3 7 6 2)); }\n"
        "  walls { type wall; faces ((0 4 7 3) (1 2 6 5) (0 1 5 4) (0 3 2 1) (4 5 6 7)); } );\n";
    // The order matters: polyDualMesh changes the number of cells, so the fields must be written
    // after it. With -overwrite the dual takes the place of the first mesh instead of going to a
    // new time folder.
    return makeBlockMesh(caseDir, body) &&
           runFoamTool(caseDir, "polyDualMesh", {"60", "-overwrite"}) &&
           writeMixedFields(caseDir, kCavityU, kCavityP);
}

// Wall baffles across the channel, as the Mesh stage makes interfaces.
bool makeWallBaffles(const QString& caseDir)
{
    const QString sides = "    front { type symmetryPlane; }\n    back { type symmetryPlane; }\n";
    // Time 1 is removed first so that only the fields written here are compared. The two sides of
    // the baffle get different velocity conditions, noSlip and slip.
    return makeBaffleCase(caseDir) && QDir(caseDir + "/1").removeRecursively() &&
           writeMixedFields(caseDir,
                            "    inlet { type fixedValue; value uniform (1 0 0); }\n"
                            "    outlet { type zeroGradient; }\n    walls { type noSlip; }\n"
                            "    A_master { type noSlip; }\n    A_slave { type slip; }\n" + sides,
                            "    inlet { type zeroGradient; }\n"
                            "    outlet { type fixedValue; value uniform 0; }\n"
                            "    walls { type zeroGradient; }\n    A_master { type zeroGradient; }\n"
                            "    A_slave { type zeroGradient; }\n" + sides);
}

// Values beyond single precision, which both readers must take alike.
bool makeHugeValues(const QString& caseDir)
{
    if (!makeCavity(caseDir, "empty"))
        return false;
    // The first three cell values are replaced: 1e39 and -1e300 lie outside the float range, and
    // 3.4028235e38 sits at its upper edge.
    const QString p = QString::fromUtf8(fileBytes(caseDir + "/1/p"))
                          .replace("\n-3\n", "\n1e39\n")
                          .replace("\n-2.75\n", "\n-1e300\n")
                          .replace("\n-2.5\n", "\n3.4028235e38\n");
    // A replacement that finds nothing leaves the text as it was, so this check keeps the case
    // from running on ordinary values.
    return p.contains("1e39") && p.contains("-1e300") &&
           writeCaseFile(caseDir + "/1/p", p);
}

// A cavity whose last boundary face has its points crossed: six quadrangles that close no
// hexahedron, so its cell is a polyhedron.
bool makeCrossedFace(const QString& caseDir)
{
    if (!makeCavity(caseDir, "empty"))
        return false;
    QString faces = QString::fromUtf8(fileBytes(caseDir + "/constant/polyMesh/faces"));
    // The list ends with a bracket on a line of its own, and OpenFOAM stores boundary faces after
    // the internal ones, so the last "4(" before that bracket starts a boundary quadrangle.
    const qsizetype end = faces.lastIndexOf("\n)");
    const qsizetype start = faces.lastIndexOf("\n4(", end - 1);
    if (start < 0 || end < 0)
        return false;
    // start is the newline before "4(", so the first label lies three characters on; the length
    // stops short of the face's closing bracket.
    const QStringList points = faces.mid(start + 3, end - start - 4).split(' ');
    if (points.size() != 4)
        return false;
    // 4(a b c d) becomes 4(a c b d), whose sides a-c and b-d are the diagonals of the old face.
    // The number of cells stays the same, so the fields already written still fit.
    faces.replace(start + 1, end - start - 1,
                  QStringLiteral("4(%1 %2 %3 %4)").arg(points[0], points[2], points[1], points[3]));
    return writeCaseFile(caseDir + "/constant/polyMesh/faces", faces);
}

bool binaryKEpsilonCase(const QString& caseDir)
{
    if (!makeKEpsilonCase(caseDir))
        return false;
    QFile control(caseDir + "/system/controlDict");
    if (!control.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = control.readAll();
    control.close();
    // The key may be padded or followed by a single space, so both spellings are replaced.
    text.replace("writeFormat     ascii", "writeFormat     binary");
    text.replace("writeFormat ascii", "writeFormat binary");
    // foamFormatConvert rewrites the case in the format that controlDict now names, so the edit
    // must come first. The look at the header of faces proves the conversion took place; an ascii
    // case would otherwise pass as a binary one.
    return text.contains("binary") && writeCaseFile(caseDir + "/system/controlDict",
                                                     QString::fromUtf8(text)) &&
           runFoamTool(caseDir, "foamFormatConvert") &&
           fileBytes(caseDir + "/constant/polyMesh/faces").contains("format      binary");
}

TEST(FoamResultReader, ReadsCasesAsVtksReaderDoes)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const std::vector<std::pair<const char*, std::function<bool(const QString&)>>> cases = {
        {"laminar channel", makeLaminarCase},
        {"k-epsilon channel", makeKEpsilonCase},
        {"k-epsilon channel in binary", binaryKEpsilonCase},
        {"compressible channel", makeCompressibleCase},
        {"wall baffles", makeWallBaffles},
        {"cavity with empty sides", [](const QString& c) { return makeCavity(c, "empty"); }},
        {"cavity with symmetry sides", [](const QString& c) { return makeCavity(c, "symmetry"); }},
        {"cavity with patch sides", [](const QString& c) { return makeCavity(c, "patch"); }},
        {"cavity of 18,000 cells",
         [](const QString& c) { return makeCavity(c, "patch", "30 30 20"); }},
        {"values beyond single precision", makeHugeValues},
        {"prisms, pyramid and tetrahedron", makeShapes},
        {"polyhedra", makePolyhedra},
        {"a crossed face", makeCrossedFace},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // A fresh folder for each case keeps its mesh and fields apart from the others'.
        QTemporaryDir dir;
        // A case that cannot be made ends the whole test, so the cases after it are not run.
        ASSERT_TRUE(make(dir.path()));
        expectAsVtkReadsIt(dir.path());
    }
}

}  // namespace

namespace {

TEST(FoamResultReader, LeavesToVtksReaderWhatItDoesNotRead)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString c = dir.path();
    ASSERT_TRUE(makeCavity(c, "empty"));
    // One reader serves the whole test, so whatever it may keep between reads must not outlive a
    // change of the files.
    FoamResultReader reader;
    ASSERT_TRUE(reader.read(c, c + "/1", 1.0, {}));
    // The original bytes, from which the changed versions of p are made and p is later restored.
    const QByteArray p = fileBytes(c + "/1/p");

    // Each change below is undone before the next; the case is read again after each.
    const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
        {"a value that is not a plain number",
         [&] { return writeCaseFile(c + "/1/p", QString::fromUtf8(p).replace("\n-3\n", "\nnan\n")); }},
        {"a field cut short",
         [&] { return writeCaseFile(c + "/1/p", QString::fromUtf8(p.left(p.size() / 2))); }},
        {"patch names as a pattern",
         [&] {
             // OpenFOAM takes a quoted key as a regular expression; this one matches the patch
             // walls.
             return writeCaseFile(c + "/1/p", QString::fromUtf8(p).replace("walls {", "\"wal.*\" {"));
         }},
        {"a point field",
         [&] {
             // A point field is refused for its mere presence beside U and p, which are left as
             // they were.
             return writeCaseFile(c + "/1/d", foamDictionary("d", "dimensions [0 0 0 0 0 0 0];\n"
                                                                  "internalField uniform 0;\n"
                                                                  "boundaryField\n{\n}\n",
                                                             "pointScalarField"));
         }},
        {"a region", [&] { return QDir(c).mkpath("constant/solid/polyMesh"); }},
        {"a mesh of the time's own", [&] { return QDir(c).mkpath("1/polyMesh"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(change());
        // The whole read must be refused, not just the part in question. For the region and the
        // time's own mesh an empty folder is enough.
        EXPECT_FALSE(reader.read(c, c + "/1", 1.0, {}));
        // The four undo steps run whichever change was made, so nothing carries over; removing
        // what is not there does no harm.
        ASSERT_TRUE(writeCaseFile(c + "/1/p", QString::fromUtf8(p)));
        QFile::remove(c + "/1/d");
        QDir(c + "/constant/solid").removeRecursively();
        QDir(c + "/1/polyMesh").removeRecursively();
        EXPECT_TRUE(reader.read(c, c + "/1", 1.0, {}));
    }

    // A field left out is not read, and a mesh made again is read again.
    auto kept = reader.read(c, c + "/1", 1.0, {"p"});
    ASSERT_TRUE(kept);
    auto* grid = vtkUnstructuredGrid::SafeDownCast(kept->GetBlock(0));
    // The last argument of read lists the fields to leave out, so p is missing while U is still
    // read.
    EXPECT_FALSE(grid->GetCellData()->GetArray("p"));
    EXPECT_TRUE(grid->GetCellData()->GetArray("U"));
    // Going from (4 3 2) to (5 3 2) takes the mesh from 24 to 30 cells.
    const QString finer = fileBytes(c + "/system/blockMeshDict").replace("(4 3 2)", "(5 3 2)");
    ASSERT_TRUE(writeCaseFile(c + "/system/blockMeshDict", finer));
    ASSERT_TRUE(runFoamTool(c, "blockMesh"));
    // p and U still list 24 values for 30 cells, so the read must fail until the fields are
    // written anew.
    EXPECT_FALSE(reader.read(c, c + "/1", 1.0, {})) << "fields of the old mesh";
    ASSERT_TRUE(writeMixedFields(c, kCavityU + "    sides { type empty; }\n",
                                 kCavityP + "    sides { type empty; }\n"));
    auto again = reader.read(c, c + "/1", 1.0, {});
    ASSERT_TRUE(again);
    // 30 cells instead of 24 show that the reader took the new mesh and not the one it had read
    // before.
    EXPECT_EQ(vtkUnstructuredGrid::SafeDownCast(again->GetBlock(0))->GetNumberOfCells(), 30);
}

}  // namespace
