/*
 * Checks the text edits that prepare a case with several regions: making cell zones disjoint,
 * merging a leftover patch into a wall, adding field entries for new patches and coarsening the
 * face agglomeration. Each test writes small OpenFOAM files through SolverCase, calls one or more
 * preparation functions and compares the resulting text, often byte for byte. Several tests feed a
 * function's output or a rewritten file back in, so their steps build on each other.
 */
#include "solvercase.h"
#include "solver/regionprep.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace vrix::test;

namespace {

// Both ends are included, so 90 to 109 gives a count of 20. The count stands beside List<label>
// and up to ten labels share a line, a layout that zonesOf does not match.
QString zoneText(const QString& name, int from, int to)
{
    QString labels;
    for (int i = from; i <= to; ++i)
        labels += QString::number(i) + (i % 10 == 9 ? "\n" : " ");
    return QString("%1\n{\n    type cellZone;\n    cellLabels List<label> %2\n(\n%3)\n;\n}\n")
        .arg(name)
        .arg(to - from + 1)
        .arg(labels);
}

// The zones of a written cellZones file: name and labels, in file order.
QList<QPair<QString, QList<int>>> zonesOf(const QString& text)
{
    QList<QPair<QString, QList<int>>> zones;
    // The pattern is strict about spacing and line breaks, so it checks the written layout too: a
    // zone left in the input's form is not found and the comparison with the expected list fails.
    static const QRegularExpression zone("(\\w+)\\n\\{\\n    type            cellZone;\\n    cellLabels      "
                                         "List<label>\\n(\\d+)\\n\\(\\n([^)]*)\\);");
    auto it = zone.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QList<int> cells;
        for (const QString& s : m.captured(3).split('\n', Qt::SkipEmptyParts))
            cells << s.toInt();
        // Labels are expected one to a line. The count in front must agree with them, since
        // OpenFOAM reads the list by that size.
        EXPECT_EQ(m.captured(2).toInt(), cells.size());
        zones.append({m.captured(1), cells});
    }
    return zones;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

}  // namespace

TEST(ConjugatePreparation, CellZonesBecomeDisjoint)
{
    // Cells 90 to 99 are in both zones. The smaller heater (20 cells) keeps them and is written
    // first, leaving fluid (100 cells) with 0 to 89, although fluid comes first in the preferred
    // names.
    SolverCase c({{"constant/polyMesh/cellZones",
                   "2\n(\n" + zoneText("fluid", 0, 99) + zoneText("heater", 90, 109) + ")\n"}});
    ASSERT_TRUE(normalizeCellZones(c.solution, {"fluid", "heater"}));
    const QString text = QString::fromUtf8(c.bytes("constant/polyMesh/cellZones"));
    EXPECT_TRUE(text.contains("        names           2 ( heater fluid );\n"));
    const QList<QPair<QString, QList<int>>> expected = {{"heater", range(90, 109)}, {"fluid", range(0, 89)}};
    EXPECT_EQ(zonesOf(text), expected);
    EXPECT_TRUE(text.startsWith("/*--"));
    for (const QString& line : text.split('\n').mid(0, 7))
        EXPECT_EQ(line.size(), 79) << line.toStdString();

    // Equal sizes keep the preferred order; a cell listed twice is kept once; one zone alone is
    // left as it was.
    SolverCase equal({{"constant/polyMesh/cellZones",
                       "3\n(\n" + zoneText("a", 0, 4) + zoneText("b", 5, 9) +
                           "c\n{\n    type cellZone;\n    cellLabels List<label> 6(3 3 10 11 12 13);\n}\n)\n"}});
    // Zones a and b both have five cells, so the preferred b moves ahead of a. Cell 3 is in a and
    // twice in c; a comes earlier and keeps it, so c is left with 10 to 13.
    ASSERT_TRUE(normalizeCellZones(equal.solution, {"b"}));
    const QList<QPair<QString, QList<int>>> ordered = {
        {"b", range(5, 9)}, {"a", range(0, 4)}, {"c", {10, 11, 12, 13}}};
    EXPECT_EQ(zonesOf(QString::fromUtf8(equal.bytes("constant/polyMesh/cellZones"))), ordered);
    const QString single = "1\n(\n" + zoneText("fluid", 0, 9) + ")\n";
    SolverCase one({{"constant/polyMesh/cellZones", single}});
    // Success is reported without a rewrite: the bytes still have the input's layout, which
    // normalized output would not.
    ASSERT_TRUE(normalizeCellZones(one.solution, {}));
    EXPECT_EQ(one.bytes("constant/polyMesh/cellZones"), single.toUtf8());
    EXPECT_FALSE(normalizeCellZones(one.solution + "/missing", {}));
}

TEST(ConjugatePreparation, ClosedGeometryMergesIntoTheWallBeforeIt)
{
    // Faces of a patch are one contiguous range, so a wall can only absorb the patch that starts
    // where it ends. With 20 faces the first wall covers 110 to 129; the empty wall "nearer" and
    // closed_geometry both start at 130, so either wall can take the 7 faces.
    auto boundary = [](const QString& firstWall, int firstFaces) {
        return QString("FoamFile\n{\n    object boundary;\n}\n\n4\n(\n"
                       "    inlet\n    {\n        type            patch;\n        nFaces          10;\n"
                       "        startFace       100;\n    }\n"
                       "    %1\n    {\n        type            wall;\n        nFaces          %2;\n"
                       "        startFace       110;\n    }\n"
                       "    nearer\n    {\n        type            wall;\n        nFaces          0;\n"
                       "        startFace       %3;\n    }\n"
                       "    closed_geometry\n    {\n        type            patch;\n        nFaces          7;\n"
                       "        startFace       %3;\n    }\n)\n")
            .arg(firstWall)
            .arg(firstFaces)
            .arg(110 + firstFaces);
    };
    SolverCase c({{"constant/heater/polyMesh/boundary", boundary("wall-out", 20)},
                  {"0/heater/T", "boundaryField\n{\n    wall-out\n    {\n        type zeroGradient;\n    }\n"
                                 "    closed_geometry\n    {\n        type fixedValue;\n        value uniform 1;\n    }\n}\n"},
                  {"0/heater/cellToRegion", "boundaryField\n{\n    closed_geometry\n    {\n    }\n}\n"}});
    const QString path = c.path("constant/heater/polyMesh/boundary");
    // The preferred wall-out wins over the closer wall and grows from 20 to 27 faces. The patch
    // count in front of the list must drop from 4 to 3 as well.
    ASSERT_TRUE(mergePatchIntoWall(path, "closed_geometry", {"wall-out", "wall"}));
    const QString merged = QString::fromUtf8(c.bytes("constant/heater/polyMesh/boundary"));
    EXPECT_TRUE(merged.contains("\n3\n(\n"));
    EXPECT_TRUE(merged.contains("    wall-out\n    {\n        type            wall;\n        nFaces          27;"));
    EXPECT_FALSE(merged.contains("closed_geometry"));
    // The merge edits the boundary file alone, so the field entries go in a separate step. T loses
    // the patch's entry, while cellToRegion keeps its own.
    removePatchEntries(c.solution, "heater", "closed_geometry");
    EXPECT_FALSE(c.bytes("0/heater/T").contains("closed_geometry"));
    EXPECT_TRUE(c.bytes("0/heater/T").contains("wall-out"));
    EXPECT_TRUE(c.bytes("0/heater/cellToRegion").contains("closed_geometry"));

    // Without a preferred name the nearest wall wins; a gap before the patch merges nothing.
    writeCaseFile(path, boundary("side", 20));
    ASSERT_TRUE(mergePatchIntoWall(path, "closed_geometry", {"wall-out"}));
    EXPECT_TRUE(c.bytes("constant/heater/polyMesh/boundary").contains("    nearer\n    {\n        type            wall;\n        nFaces          7;"));
    // The closing parenthesis in the search text limits the change to the last patch, as "nearer"
    // also starts at 130. Starting at 131 leaves face 130 between the walls and the patch; the
    // call must then return false and leave the file untouched.
    writeCaseFile(path, boundary("side", 20).replace("startFace       130;\n    }\n)", "startFace       131;\n    }\n)"));
    const QByteArray before = c.bytes("constant/heater/polyMesh/boundary");
    EXPECT_FALSE(mergePatchIntoWall(path, "closed_geometry", {"wall"}));
    EXPECT_EQ(c.bytes("constant/heater/polyMesh/boundary"), before);
}

TEST(ConjugatePreparation, NewRegionPatchesGetEntriesOfTheirKind)
{
    // T has an entry for solid-wall only. The nested block in it shows whether the whole entry is
    // copied, up to its matching brace and not just the first one.
    SolverCase c({{"constant/solid/polyMesh/boundary",
                   "(\n    solid-wall\n    {\n        type wall;\n    }\n    solid_to_fluid\n    {\n"
                   "        type mappedWall;\n    }\n    minX\n    {\n        type wall;\n    }\n)\n"},
                  {"0/solid/T", "FoamFile {}\nboundaryField\n{\n    solid-wall\n    {\n        type zeroGradient;\n"
                                "        inner { a 1; }\n    }\n}\n"}});
    addMissingRegionPatchEntries(c.solution, "solid");
    // The mappedWall patch solid_to_fluid receives a copy of the solid-wall entry, inserted before
    // the end of boundaryField. minX is in the boundary file too but gets no entry.
    EXPECT_EQ(c.bytes("0/solid/T"),
              "FoamFile {}\nboundaryField\n{\n    solid-wall\n    {\n        type zeroGradient;\n"
              "        inner { a 1; }\n    }\nsolid_to_fluid\n    {\n        type zeroGradient;\n"
              "        inner { a 1; }\n    }\n\n}\n");
    EXPECT_TRUE(radiationUsesViewFactor(c.path("constant/solid/polyMesh/boundary")) == false);
    writeCaseFile(c.path("constant/radiationProperties"), "radiationModel   viewFactor ;\n");
    EXPECT_TRUE(radiationUsesViewFactor(c.path("constant/radiationProperties")));
    // The radiationProperties file lies in the same folder but is not listed, because only
    // directories count.
    EXPECT_EQ(regionSubfolders(c.path("constant")), QStringList{"solid"});
}

// faceAgglomerate's dictionary, made coarser one step at a time after a failed run: each patch
// stops merging at three times as many faces, up to 90, then no patch is agglomerated at all.
TEST(ConjugatePreparation, FaceAgglomerationIsCoarsenedStepByStep)
{
    const QString head = "FoamFile\n{\n    object viewFactorsDict;\n}\n"
                         "writeFacesAgglomeration true;\n\n";
    // featureAngle is 10 as well, so a replacement that hit every 10 instead of the one keyword
    // would show up.
    const auto patch = [](const QString& name, int coarsest) {
        return name + "\n{\n    nFacesInCoarsestLevel " + QString::number(coarsest) +
               ";\n    featureAngle          10;\n}\n";
    };
    SolverCase c({{"constant/viewFactorsDict", head + patch("wall", 10) + patch("air_to_steel", 40)}});
    const QString file = c.path("constant/viewFactorsDict");
    // wall goes from 10 to 30, while air_to_steel would reach 120 and is held at 90. The next call
    // brings wall to 90, and the third, with both at the limit, removes the patch blocks and keeps
    // the head.
    ASSERT_TRUE(coarsenFaceAgglomeration(file));
    EXPECT_EQ(c.bytes("constant/viewFactorsDict"), head + patch("wall", 30) + patch("air_to_steel", 90));
    ASSERT_TRUE(coarsenFaceAgglomeration(file));
    EXPECT_EQ(c.bytes("constant/viewFactorsDict"), head + patch("wall", 90) + patch("air_to_steel", 90));
    ASSERT_TRUE(coarsenFaceAgglomeration(file));
    EXPECT_EQ(c.bytes("constant/viewFactorsDict"), head);
    // With no patch left there is nothing to coarsen, and false tells a caller that retries to
    // stop. A missing file gives the same answer.
    EXPECT_FALSE(coarsenFaceAgglomeration(file));
    EXPECT_FALSE(coarsenFaceAgglomeration(c.path("constant/missing")));
}
