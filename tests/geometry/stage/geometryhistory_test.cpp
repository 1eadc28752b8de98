// The history's texts and records without a window: step descriptions, creation labels, the
// merged sketch step, the dialog rows and the bodies an operation changed on the side.
#include "geometry/kernel/solid.h"
#include "geometry/stage/geometryhistory.h"
#include "geometry/stage/geometrytools.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include <gtest/gtest.h>

using namespace vrix::geostage;
using vrix::geometry::Solid;

// Builds one step up in stages, from empty to its own description, so each expected text shows
// what the latest addition changes.
TEST(GeometryHistory, DescriptionNamesEachEntityOnceSortedOrKeepsItsOwn)
{
    GeometryHistoryStep step;
    // With no entity to name, the text is the bare label, without an "Entities" line.
    EXPECT_EQ(historyStepDescription(step, "Delete geometry"), "Delete geometry");

    step.name = "Pnt1";
    EXPECT_EQ(historyStepDescription(step, "Create point"), "Create point\nEntities: Pnt1");

    // Lin2 is both the step's name and a removed edge, and Body1 appears in two maps, yet each is
    // listed once. The names come out sorted, not in the order they were added.
    step.name = "Lin2";
    step.createdEdges.insert("Lin1", {});
    step.removedEdges.insert("Lin2", {});
    step.inputVisibility.insert("Body1", true);
    step.resultBodies.insert("Body1", TopoDS_Shape());
    step.createdPoints.insert("lower", {});
    EXPECT_EQ(historyStepDescription(step, "Trim"), "Trim\nEntities: Body1, Lin1, Lin2, lower");

    // A description of its own replaces the built text completely, even though the step still
    // holds all the entities from above.
    step.description = "Rename geometry\nFrom: Body1\nTo: Hull";
    EXPECT_EQ(historyStepDescription(step, "Rename geometry"), step.description);
}

// The label depends on the tool and, for some tools, on sketch mode: ToolPolygon gives a polygon
// in a sketch but a body outside it. Tools such as ToolPull and ToolErase fall back to "Create
// geometry".
TEST(GeometryHistory, CreationLabelsFollowToolAndSketchMode)
{
    struct Case {
        int tool;
        bool sketch;
        const char* label;
    };
    const Case cases[] = {
        {ToolPoint, false, "Create point"},        {ToolLine, true, "Create line"},
        {ToolSurface, true, "Create rectangle"},   {ToolSurface, false, "Create surface"},
        {ToolEdgeSurface, true, "Create ellipse"}, {ToolEdgeSurface, false, "Create surface"},
        {ToolBody, false, "Create body"},          {ToolPolygon, true, "Create polygon"},
        {ToolPolygon, false, "Create body"},       {ToolPlane, false, "Create plane"},
        {ToolPull, false, "Create geometry"},      {ToolErase, false, "Create geometry"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creationStepLabel(c.tool, c.sketch), c.label) << c.tool << " " << c.sketch;
}

// Merges four single-edge steps, as for the sides of a rectangle, into one step that undo can
// treat as a whole.
TEST(GeometryHistory, MergedStepHoldsEveryEdgeAndOnlySplitsThatHoldBodies)
{
    QList<GeometryHistoryStep> sides(4);
    for (int i = 0; i < 4; ++i) {
        sides[i].name = QStringLiteral("Lin%1").arg(i + 1);
        // Each edge starts at its own x, 0 to 3, so finding 3 under Lin4 below proves that the
        // edges stayed with their names.
        sides[i].edge.a = {double(i), 0, 0};
    }
    sides[1].boundarySplit.entity = "Lin2";  // names only: nothing to restore
    sides[2].boundarySplit.entity = "Lin3";
    // An empty Solid is enough here: the entry in the map is what makes this split worth keeping.
    sides[2].boundarySplit.nativeAfter.insert("Body1", Solid());
    const GeometryHistoryStep merged = mergedCreationStep(sides);
    EXPECT_EQ(merged.createdEdges.keys(), (QStringList{"Lin1", "Lin2", "Lin3", "Lin4"}));
    EXPECT_EQ(merged.createdEdges.value("Lin4").a.x, 3.0);
    ASSERT_EQ(merged.edgeGroupSplits.size(), 1);
    EXPECT_EQ(merged.edgeGroupSplits[0].entity, "Lin3");
    // The merged step stands for several edges, so it takes no single name; they are found in
    // createdEdges.
    EXPECT_TRUE(merged.name.isEmpty());
}

// Undo runs oldest first, while redo is a stack whose next step is last. The rows must therefore
// read redo backwards to show one continuous sequence.
TEST(GeometryHistory, DialogRowsRunInTheOrderTheStepsWereMade)
{
    QList<GeometryHistoryStep> undo(2), redo(2);
    undo[0].operation = "first";
    undo[1].operation = "second";
    redo[1].operation = "third";  // the next redo is the last entry
    redo[0].operation = "fourth";
    const auto rows = historyDialogRows(undo, redo);
    // One starting row plus two undo and two redo steps; the starting row has no step behind it.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].first, "Starting geometry");
    EXPECT_EQ(rows[0].second,
              "Geometry at the start of the available history.\nHistory is saved with the "
              "project.");
    QStringList order;
    for (const auto& row : rows.mid(1))
        order << row.first;
    EXPECT_EQ(order, (QStringList{"first", "second", "third", "fourth"}));
}

// Each name stands for one way a body can fare between the two states, and the maps below differ
// just in those ways.
TEST(GeometryHistory, ChangedBodiesAreRecordedNativeOrCadGoneAndUnchangedAreNot)
{
    Solid small, large;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {1, 1, 1}, small));
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {2, 1, 1}, large));
    const TopoDS_Shape cadA = BRepPrimAPI_MakeBox(1, 1, 1).Shape();
    const TopoDS_Shape cadB = BRepPrimAPI_MakeBox(2, 1, 1).Shape();

    // Same stays equal, Grown gets another box, Gone is in neither later map, and ToCad moves from
    // the native map to the CAD map.
    QMap<QString, Solid> solidsBefore{{"Same", small}, {"Grown", small}, {"Gone", small},
                                      {"ToCad", small}};
    QMap<QString, Solid> solidsAfter{{"Same", small}, {"Grown", large}};
    // CadSame keeps the identical shape and CadChanged gets a new one. Edge is null on both sides,
    // which must not count as a change.
    QMap<QString, TopoDS_Shape> shapesBefore{{"CadSame", cadA}, {"CadChanged", cadA},
                                             {"Edge", TopoDS_Shape()}};
    QMap<QString, TopoDS_Shape> shapesAfter{{"CadSame", cadA}, {"CadChanged", cadB},
                                            {"ToCad", cadB}, {"Edge", TopoDS_Shape()}};
    geoBoundarySplit split;
    recordChangedBodies(shapesBefore, solidsBefore, shapesAfter, solidsAfter, split);
    // Gone is left out although it existed before, since it has no later state. ToCad is split
    // across kinds: its native form is recorded as before and its CAD form as after.
    EXPECT_EQ(split.nativeBefore.keys(), (QStringList{"Grown", "ToCad"}));
    EXPECT_EQ(split.nativeAfter.keys(), QStringList{"Grown"});
    EXPECT_EQ(split.before.keys(), QStringList{"CadChanged"});
    EXPECT_EQ(split.after.keys(), (QStringList{"CadChanged", "ToCad"}));
    // IsSame compares the underlying shape and location, so this shows that the later shape itself
    // was stored and not the earlier one.
    EXPECT_TRUE(split.after.value("CadChanged").IsSame(cadB));
}
