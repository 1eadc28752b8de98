// Picks in the view with the armed tool, what the tree and the view show of stored entities,
// and the selections kept in step with removals and renames.
#include "geometry/kernel/solid.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/window/windowfixture.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"
#include "support/logcapture.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>

#include <set>

namespace {

// The cube from the origin to (1, 1, 1) has volume 1 and six faces, the numbers the tests below
// count on. EXPECT is used because the function returns a value.
vrix::geometry::Solid unitBox()
{
    vrix::geometry::Solid box;
    EXPECT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {1, 1, 1}, box));
    return box;
}

// Returns what the view draws for a name, or null when it has no actor for it. The mapper keeps
// the data, so the pointer is not the caller's to delete, and it should be fetched again after
// anything that may redraw the shape.
vtkPolyData* shownShape(GeoWindowProbe& view, const QString& name)
{
    vtkActor* actor = view.shapeActor(name);
    return actor ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput()) : nullptr;
}

}  // namespace

TEST_F(GeoStageTest, ABoxFromTwoPickedPointsListsItsTwelveEdges)
{
    // The picked points stay in the store beside the new box. That is why the counts further down
    // give 10 points: these two and the box's eight corners.
    p.store().loadPoint("Pnt1", {0, 0, 0});
    p.store().loadPoint("Pnt2", {1, 1, 1});
    click(ui.pushButton_geoBox);
    // The first pick is only remembered and followed by the tree; the body is there after the
    // second pick, without a further confirmation.
    emit p.view().pointSelected("Pnt1");
    EXPECT_EQ(ui.treeWidget_geo->currentItem(), p.treeItem("Pnt1"));
    emit p.view().pointSelected("Pnt2");

    ASSERT_TRUE(p.store().solidMap().contains("Body1"));
    QTreeWidgetItem* body = p.treeItem("Body1");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(0), "Body1");
    EXPECT_EQ(body->toolTip(0), "Body1");
    EXPECT_EQ(body->foreground(0).color(), QColor(80, 160, 255));
    EXPECT_EQ(p.category("bodies")->text(0), "Bodies (1)");
    QStringList expected;
    for (int k = 1; k <= 12; ++k)
        expected << QStringLiteral("Edge %1").arg(k);
    EXPECT_EQ(childTexts(body), expected);
    // The labels count from 1 and the keys from 0: child 11 reads "Edge 12" and carries
    // "Body1#edge:11".
    QTreeWidgetItem* edge = body->child(11);
    EXPECT_EQ(edge->toolTip(0), "Edge 12 of Body1; select it for Fill or Edge Surface.");
    EXPECT_EQ(edge->data(0, Qt::UserRole).toString(), "Body1#edge:11");
    EXPECT_EQ(edge->data(0, Qt::UserRole + 1).toString(), "bodyEdge");
    EXPECT_EQ(edge->data(0, Qt::UserRole + 5).toString(), "Body1");
    // The polyline is a flat list of x, y, z values, so its length is a multiple of 3, and a
    // drawable edge needs at least two points, or 6 values.
    const QList<double> polyline = edge->data(0, Qt::UserRole + 6).value<QList<double>>();
    EXPECT_EQ(polyline.size() % 3, 0);
    EXPECT_GE(polyline.size(), 6);
    EXPECT_EQ(edge->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    EXPECT_EQ(p.treeItem("Body1#edge:11"), nullptr);  // edges are no entities

    EXPECT_EQ(p.extentLabel()->text(),
              QString::fromUtf8("📦 ΔX=1.000 m, ΔY=1.000 m, ΔZ=1.000 m"));
    // The two picked points and the box's edges and corners, as its tree lists them.
    EXPECT_EQ(p.geometryCounts(), (std::array<int, 4>{1, 6, 12, 10}));

    GeoWindowProbe view{p.view()};
    vtkPolyData* shown = shownShape(view, "Body1");
    ASSERT_NE(shown, nullptr);
    vtkDataArray* faces = shown->GetCellData()->GetArray("GeometryFaceIndex");
    ASSERT_NE(faces, nullptr);
    // Several triangles carry the index of one face, so a set is used: it shows that each face
    // from 0 to 5 is drawn and that no other index occurs.
    std::set<int> indices;
    for (vtkIdType i = 0; i < faces->GetNumberOfTuples(); ++i)
        indices.insert(int(faces->GetTuple1(i)));
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2, 3, 4, 5}));

    // The edges of a hidden body cannot be picked from the tree.
    p.store().setGeometryVisible("Body1", false);
    // Called for a stored name, this refreshes its tree item even with a null shape. The `body`
    // pointer fetched earlier is used again afterwards, so the item has to be updated in place,
    // not replaced.
    p.getGeo("Body1", TopoDS_Shape());
    EXPECT_TRUE(body->child(0)->isDisabled());
}

TEST_F(GeoStageTest, PointsChosenInTheTreeBuildTheArmedPrimitive)
{
    // The first two points span the box. The other three give the cylinder its centre, a rim point
    // 0.005 away in X and a height point 0.03 above, in the order in which they are clicked.
    p.store().loadPoint("Pnt1", {0, 0, 0});
    p.store().loadPoint("Pnt2", {0.2, 0.05, 0.02});
    p.store().loadPoint("Pnt3", {0.05, 0.025, -0.005});
    p.store().loadPoint("Pnt4", {0.055, 0.025, -0.005});
    p.store().loadPoint("Pnt5", {0.05, 0.025, 0.025});

    // With the Point tool armed a tree click only selects.
    p.clickItem(p.treeItem("Pnt1"));
    p.clickItem(p.treeItem("Pnt2"));
    EXPECT_TRUE(p.store().solidMap().isEmpty());

    click(ui.pushButton_geoBox);
    // Both corners are clicked anew after arming Box, since the clicks made under the Point tool
    // do not count as picks.
    p.clickItem(p.treeItem("Pnt1"));
    EXPECT_EQ(ui.treeWidget_geo->currentItem(), p.treeItem("Pnt1"));
    p.clickItem(p.treeItem("Pnt2"));
    ASSERT_TRUE(p.store().solidMap().contains("Body1"));
    EXPECT_NEAR(vrix::geometry::volume(p.store().solidMap().value("Body1")), 0.2 * 0.05 * 0.02,
                1e-12);

    // The cylinder's corners lie inside the box, where the view would hit the box first.
    click(ui.pushButton_geoCylinder);
    for (const char* corner : {"Pnt3", "Pnt4", "Pnt5"})
        p.clickItem(p.treeItem(corner));
    ASSERT_TRUE(p.store().solidMap().contains("Body2"));
    // The expected volume is about 2.36e-6, so the tolerance of 1e-7 allows roughly 4 percent,
    // whereas the box above must match almost exactly.
    EXPECT_NEAR(vrix::geometry::volume(p.store().solidMap().value("Body2")),
                M_PI * 0.005 * 0.005 * 0.03, 1e-7);
}

TEST_F(GeoStageTest, ACadCubeIsMeshedWithFaceIndicesAndACompoundDrawsNothing)
{
    // This body enters as an Open CASCADE shape, not as a Solid of the geometry kernel, and has to
    // be listed and drawn in the same way.
    p.store().addGeometry("Body1", BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    GeoWindowProbe view{p.view()};
    vtkPolyData* shown = shownShape(view, "Body1");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetNumberOfPolys(), 12);
    vtkDataArray* faces = shown->GetCellData()->GetArray("GeometryFaceIndex");
    ASSERT_NE(faces, nullptr);
    // A multiset keeps repeats, so the triangles of each face can be counted: 12 triangles over 6
    // square faces make two for each.
    std::multiset<int> indices;
    for (vtkIdType i = 0; i < faces->GetNumberOfTuples(); ++i)
        indices.insert(int(faces->GetTuple1(i)));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(indices.count(face), 2u) << face;
    EXPECT_EQ(p.treeItem("Body1")->text(0), "Body1");
    EXPECT_EQ(p.treeItem("Body1")->childCount(), 12);

    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    // The compound holds a real box, so it is the compound type, not an empty shape, that leaves
    // the view without an actor.
    builder.Add(compound, BRepPrimAPI_MakeBox(1.0, 1.0, 1.0).Shape());
    p.displayGeometryShape("Group", compound);
    EXPECT_EQ(view.shapeActor("Group"), nullptr);
    // A name the store does not hold, with a null shape, is not listed either.
    p.getGeo("Ghost", TopoDS_Shape());
    EXPECT_EQ(p.treeItem("Ghost"), nullptr);
}

TEST_F(GeoStageTest, FacesPickedWithTheBodyToolCloseIntoABody)
{
    p.store().loadSolid("Body1", unitBox());
    click(ui.pushButton_geoBody);
    ASSERT_EQ(p.activeTool(), 12);
    // A face of an unknown body is refused with a text, and it must not spoil the assembly: the
    // six good picks that follow still close.
    emit p.view().faceSelected("Nothing", 0);
    EXPECT_EQ(p.status(), "The selected face could not be read for body assembly.");
    // The six faces of the unit cube close without a further click, and the new body has the
    // volume of its source.
    for (int face = 0; face < 6; ++face)
        emit p.view().faceSelected("Body1", face);
    ASSERT_TRUE(p.store().solidMap().contains("Body2"));
    EXPECT_NEAR(vrix::geometry::volume(p.store().solidMap().value("Body2")), 1.0, 1e-9);
}

TEST_F(GeoStageTest, ACircleEdgePickedWithEdgeSurfaceBecomesASurface)
{
    vrix::geometry::Edge circle;
    ASSERT_TRUE(vrix::geometry::circleEdge({0, 0, 0}, {0.5, 0, 0}, {0, 0, 1}, circle));
    p.store().loadEdge("Cir1", circle);
    EXPECT_EQ(p.category("curves")->text(0), "Curves (1)");
    emit p.view().edgeSelected("Cir1");  // Point is armed: only the tree follows
    EXPECT_TRUE(p.store().surfaceMap().isEmpty());
    EXPECT_EQ(ui.treeWidget_geo->currentItem(), p.treeItem("Cir1"));

    // The same pick is repeated after arming Edge Surface; one closed circle is enough to bound a
    // surface.
    click(ui.pushButton_geoESurface);
    emit p.view().edgeSelected("Cir1");
    ASSERT_EQ(p.store().surfaceMap().size(), 1);
    // The name is taken from the store, so the test does not depend on how surfaces are numbered.
    const QString name = p.store().surfaceMap().firstKey();
    EXPECT_EQ(p.category("surfaces")->text(0), "Surfaces (1)");
    EXPECT_TRUE(p.treeItem(name)->toolTip(0).contains("; Area "));
}

TEST_F(GeoStageTest, BoundaryNamesAreListedOnceAndHideTheirFaces)
{
    p.store().loadSolid("Body1", unitBox());
    QMap<QString, QString> names;
    // The first two differ only in surrounding spaces and are listed as one name, so four faces
    // give three items.
    const char* const boundaries[] = {" inlet ", "inlet", "heater", "OUTLET"};
    for (int face = 0; face < 4; ++face)
        names.insert(p.store().faceKey("Body1", face), QString::fromLatin1(boundaries[face]));
    p.store().setFaceNameMap(names);
    p.rebuildNamedFaceItems();

    QTreeWidgetItem* named = p.category("namedFaces");
    EXPECT_EQ(named->text(0), "Named faces (3)");
    QStringList texts = childTexts(named);
    // The sort puts capitals before small letters, hence OUTLET first, and frees the check from
    // the order in the tree.
    texts.sort();
    EXPECT_EQ(texts, QStringList({"OUTLET", "heater", "inlet"}));
    const QColor orange(255, 165, 60);
    EXPECT_EQ(p.treeItem("inlet")->foreground(0).color(), orange);
    // OUTLET gets the same orange as inlet, so the colour is chosen without regard to case, while
    // heater keeps another one.
    EXPECT_EQ(p.treeItem("OUTLET")->foreground(0).color(), orange);
    EXPECT_NE(p.treeItem("heater")->foreground(0).color(), orange);
    EXPECT_EQ(p.treeItem("inlet")->data(0, Qt::UserRole + 1).toString(), "face");

    GeoWindowProbe view{p.view()};
    // Six faces of two triangles each give 12. Hiding OUTLET, which names one face, removes two of
    // them, and showing it again brings them back.
    ASSERT_EQ(shownShape(view, "Body1")->GetNumberOfPolys(), 12);
    // Visibility is set under the boundary name, not under a face key. The list is rebuilt after
    // each change before the drawn triangles are counted, and the shape is fetched from the view
    // anew each time.
    p.store().setGeometryVisible("OUTLET", false);
    p.rebuildNamedFaceItems();
    EXPECT_EQ(shownShape(view, "Body1")->GetNumberOfPolys(), 10);
    p.store().setGeometryVisible("OUTLET", true);
    p.rebuildNamedFaceItems();
    EXPECT_EQ(shownShape(view, "Body1")->GetNumberOfPolys(), 12);

    // Renaming a face by its key; a key in neither map changes nothing but is still logged.
    vrix::test::LogCapture log;
    // Face 2 was the only one named heater, so its item disappears once the face is called wall.
    // The spaces around the new name are trimmed.
    p.getFaceName(p.store().faceKey("Body1", 2), "  wall  ");
    EXPECT_EQ(p.store().faceNameMap().value(p.store().faceKey("Body1", 2)), "wall");
    EXPECT_NE(p.treeItem("wall"), nullptr);
    EXPECT_EQ(p.treeItem("heater"), nullptr);
    const QMap<QString, QString> before = p.store().faceNameMap();
    p.getFaceName("Body9:0", "outlet");
    EXPECT_EQ(p.store().faceNameMap(), before);
    // The size is asserted first because last() on an empty list is invalid; two renames have to
    // leave at least two lines.
    ASSERT_GE(log.lines.size(), 2);
    EXPECT_TRUE(log.lines.last().endsWith("Face renamed: outlet"));
}

TEST_F(GeoStageTest, RemovalsAndRenamesKeepTheSelectionsInStep)
{
    p.store().loadSolid("Body1", unitBox());
    p.store().loadSolid("Body2", unitBox());
    // The selections are written straight into the window's state. Two of them name Body1, which
    // is renamed and removed below; the Boolean pick names Body2 and shows that unrelated
    // selections are left alone.
    p.transformEntityName() = "Body1";
    p.pullFaceName() = "Body1";
    p.pullFaceIndex() = 2;
    p.firstBooleanPick() = "Body2";

    // The capture has to exist before the rename, or the line logged by it would be missed.
    vrix::test::LogCapture log;
    ASSERT_TRUE(p.store().renameGeometryKey("Body1", "Hull"));
    EXPECT_EQ(p.transformEntityName(), "Hull");
    EXPECT_EQ(p.pullFaceName(), "Hull");
    ASSERT_NE(p.treeItem("Hull"), nullptr);
    EXPECT_EQ(p.treeItem("Body1"), nullptr);
    EXPECT_EQ(p.treeItem("Hull")->text(0), "Hull");
    EXPECT_EQ(ui.treeWidget_geo->currentItem(), p.treeItem("Hull"));
    EXPECT_TRUE(log.lines.contains(
        QString::fromUtf8("[ℹ️ Info] Geometry renamed: Body1 -> Hull")))
        << log.lines.join('\n').toStdString();

    // Removal clears the names that pointed at the body and also sets the face index back to -1,
    // so no index is left without its body.
    p.store().removeGeometry("Hull");
    EXPECT_TRUE(p.transformEntityName().isEmpty());
    EXPECT_TRUE(p.pullFaceName().isEmpty());
    EXPECT_EQ(p.pullFaceIndex(), -1);
    EXPECT_EQ(p.firstBooleanPick(), "Body2");
    EXPECT_EQ(p.treeItem("Hull"), nullptr);
    EXPECT_EQ(p.category("bodies")->text(0), "Bodies (1)");
    GeoWindowProbe view{p.view()};
    EXPECT_EQ(view.shapeActor("Hull"), nullptr);

    // A body the store reports as picked becomes the tree's current item.
    ui.treeWidget_geo->setCurrentItem(nullptr);
    // The current item was cleared just before, so a match can only come from the handling of this
    // signal.
    emit p.store().bodyPicked("Body2");
    EXPECT_EQ(ui.treeWidget_geo->currentItem(), p.treeItem("Body2"));
}

TEST_F(GeoStageTest, SketchRequestsBuildOnlyForTheirArmedTool)
{
    click(ui.pushButton_sketch);
    // Rectangle armed; a line request is dropped.
    click(ui.pushButton_geoSurface);
    p.viewRequestsLine(0, 0, 1, 0);
    EXPECT_TRUE(p.store().edgeMap().isEmpty());
    // The two opposite corners (0, 0, 0) and (0.2, 0.1, 0) give four separate edges, not a
    // surface.
    p.viewRequestsRectangle(0, 0, 0, 0.2, 0.1, 0);
    EXPECT_EQ(p.store().edgeMap().size(), 4);
    EXPECT_EQ(p.category("curves")->text(0), "Curves (4)");

    click(ui.pushButton_geoBody);  // Polygon
    // In a sketch this button arms tool 17, whereas outside a sketch the same button arms 12, as
    // the body assembly test shows.
    ASSERT_EQ(p.activeTool(), 17);
    // Seven sides add seven edges to the rectangle's four, which makes 11.
    p.viewRequestsPolygon(0.5, 7);
    EXPECT_EQ(p.store().edgeMap().size(), 11);

    // Nothing is created while the view edits handles.
    click(ui.pushButton_geoLine);
    click(ui.checkBox_geoEdit);
    p.viewRequestsLine(0, 0, 1, 1);
    EXPECT_EQ(p.store().edgeMap().size(), 11);
    // The second click ends the handle editing. The line tool is still armed, so the next request
    // is accepted without pressing its button again and makes edge 12.
    click(ui.checkBox_geoEdit);
    p.viewRequestsLine(0, 0, 1, 1);
    EXPECT_EQ(p.store().edgeMap().size(), 12);
}

TEST_F(GeoStageTest, TwoClicksInTheSketchViewMakeALine)
{
    click(ui.pushButton_sketch);
    click(ui.pushButton_geoLine);
    // The window has to finish its pending layout and drawing first, because the click positions
    // are computed from the current view.
    settle();
    GeoWindowProbe view{p.view()};
    QWidget* target = p.view().renderWidget();
    for (const vrix::geometry::Point3 at : {vrix::geometry::Point3{0.2, 0.2, 0},
                                           vrix::geometry::Point3{-0.2, 0.4, 0}}) {
        // A click outside the render widget would not reach the view, so the test stops here
        // instead of failing later with a missing edge.
        ASSERT_TRUE(target->rect().contains(view.widgetPoint(at).toPoint()));
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                          view.widgetPoint(at).toPoint());
        // Each click is handled completely before the next position is computed and clicked.
        settle();
    }
    ASSERT_EQ(p.store().edgeMap().size(), 1);
    const vrix::geometry::Edge line = p.store().edgeMap().first();
    // Where the grid put the ends: near the clicks, on the sketch plane.
    const vrix::geometry::Point3 start = line.valueAt(0.0), end = line.valueAt(1.0);
    EXPECT_NEAR(start.x, 0.2, 0.05);
    EXPECT_NEAR(start.y, 0.2, 0.05);
    EXPECT_NEAR(end.x, -0.2, 0.05);
    EXPECT_NEAR(end.y, 0.4, 0.05);
    // X and Y may be moved by the grid, but Z must be exactly 0, since the ends are placed on the
    // sketch plane.
    EXPECT_EQ(start.z, 0.0);
    EXPECT_EQ(p.category("curves")->text(0), "Curves (1)");
}
