/*
 * Tests the mesh check at two levels. The findings are first computed directly from a single
 * hand-made cell, without a window. The dialog tests then load real cases into a meshWindow, start
 * a check with showMeshCheckDialog and wait for the button, which is disabled during a check, to
 * be enabled again before reading the status and the result tree. Tests that need OpenFOAM cases
 * skip when the folder comes back empty.
 */
#include "mesh/workflow/fixtures/meshcases.h"

#include "mesh/stage/meshcheckdialog.h"
#include "mesh/stage/meshwindow.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <vtkCellType.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

namespace {

// Keeps the order of the findings, so a comparison with a list checks the sequence as well as the
// titles.
QStringList titles(const QList<MeshCheckFinding>& findings)
{
    QStringList out;
    for (const MeshCheckFinding& f : findings)
        out << f.title;
    return out;
}

}  // namespace

// The grid is one cube of 0.1 m. With "mm" and 0.001 m per unit its sides read 100, and its volume
// of 0.001 m³ divided by 1e-9 reads 1e+06 mm³. Severity 2 is information, 0 an error.
TEST(MeshCheckFindings, CleanCellsGiveOnlyInformationInTheDisplayUnit)
{
    vtkNew<vtkUnstructuredGrid> grid;
    vtkNew<vtkPoints> points;
    // Points 0 to 3 go round the bottom and 4 to 7 round the top in the same sense, as
    // VTK_HEXAHEDRON expects; another order would twist the cell.
    for (double z : {0.0, 0.1})
        for (auto [x, y] : {std::pair{0.0, 0.0}, {0.1, 0.0}, {0.1, 0.1}, {0.0, 0.1}})
            points->InsertNextPoint(x, y, z);
    grid->SetPoints(points);
    const vtkIdType hex[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    grid->InsertNextCell(VTK_HEXAHEDRON, 8, hex);
    MeshInspectionStats stats;
    const MeshQualityDistribution quality = computeMeshQuality(grid, &stats);
    const QList<MeshCheckFinding> findings = meshCheckFindings(0, stats, quality, "mm", 0.001);
    EXPECT_EQ(titles(findings), QStringList({"Mesh size", "Faces", "Non-orthogonality",
                                             "Neighboring cell volumes", "Cell volumes", "Dimensions"}));
    for (const MeshCheckFinding& f : findings)
        EXPECT_EQ(f.severity, 2);
    EXPECT_EQ(findings[0].value, "8 points; 1 cells");
    EXPECT_EQ(findings[4].value, "Min 1e+06; max 1e+06 mm³");
    EXPECT_EQ(findings[5].value, "100 × 100 × 100 mm");

    // A flat cell is an error that lists it.
    MeshInspectionStats bad = stats;
    // Only the list of invalid cells differs from the cube's statistics, and the quality is passed
    // unchanged, so the error must come from that list. It must also stand ahead of the
    // information and carry the region number it was given.
    bad.invalidCells = {0};
    const auto withError = meshCheckFindings(2, bad, quality, "m", 1.0);
    EXPECT_EQ(withError.front().title, "Invalid cells");
    EXPECT_EQ(withError.front().severity, 0);
    EXPECT_EQ(withError.front().region, 2);
    EXPECT_EQ(withError.front().cells, QList<qint64>{0});
}

namespace {

// The view and the button are children of parent, which deletes them. The dialog is looked up by
// object name under parent, so dialog() is null until a check has been started, and status() may
// only be called after that.
class MeshCheckDialogTest : public ::testing::Test {
protected:
    QWidget parent;
    meshWindow* view = new meshWindow(&parent);
    QPushButton* button = new QPushButton(&parent);

    void SetUp() override
    {
        parent.resize(800, 600);
        view->resize(600, 500);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    QDialog* dialog() { return parent.findChild<QDialog*>("Dialog_meshCheck"); }
    QString status() { return dialog()->findChild<QLabel*>("label_checkStatus")->text(); }
};

}  // namespace

TEST_F(MeshCheckDialogTest, ChecksTheShownMeshAndGoesOutOfDateWhenItChanges)
{
    const QString folder = vrix::test::boxInBoxCase();
    if (folder.isEmpty())
        GTEST_SKIP() << "OpenFOAM tools not installed";
    view->setMeshView(folder);
    showMeshCheckDialog(view, button, &parent);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(button->isEnabled());
    // The check ends in the event loop, so the test has to let it turn; the enabled button is the
    // sign that the results are in the tree.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 60000));
    EXPECT_EQ(status(), "Mesh inspection completed. Review the findings before proceeding to Setup.");
    auto* tree = dialog()->findChild<QTreeWidget*>("treeWidget_checkResults");
    // The three groups are there even when empty: errors at 0, information at 2. The six
    // information entries match the six titles of the single-cell test.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "Information (6)");
    EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(0), "Region 1 / internalMesh");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Errors (0)");

    // Another check started, and the mesh changed before it is presented.
    showMeshCheckDialog(view, button, &parent);
    // Counted before the event loop turns again, so an earlier dialog merely waiting for deletion
    // would make it two.
    EXPECT_EQ(parent.findChildren<QDialog*>("Dialog_meshCheck").size(), 1);
    // Loading the same folder again counts as a change. No event loop turn is asked for between
    // the start and this call, so the mesh is replaced while the check is still pending.
    view->setMeshView(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 60000));
    EXPECT_EQ(status(), "Out of date — mesh changed. Use Check in the Mesh panel.");

    // Closing during a check gives the button back at once.
    showMeshCheckDialog(view, button, &parent);
    dialog()->close();
    // No waiting here: the button must be enabled by the time close() returns.
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(MeshCheckDialogTest, AnEmptyViewHasNoVolumeMesh)
{
    showMeshCheckDialog(view, button, &parent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    EXPECT_EQ(status(), "No volume mesh to check.");
    auto* tree = dialog()->findChild<QTreeWidget*>("treeWidget_checkResults");
    // The missing mesh is reported in the middle group, not as an error, and under "Mesh" because
    // there is no region to name.
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(1), "No volume mesh loaded");
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Mesh");
}

// A cell turned inside out by one moved point has a negative volume by its own faces: the view's
// quality and the check both count it invalid, and its faces' angles are those checkMesh finds.
TEST_F(MeshCheckDialogTest, ListsTheCellThatAMovedPointTurnedInsideOut)
{
    const QString folder = vrix::test::tangledBlockCase();
    if (folder.isEmpty())
        GTEST_SKIP() << "OpenFOAM tools not installed";
    view->setMeshView(folder);
    ASSERT_EQ(view->regions().size(), 1);
    const MeshQualityDistribution& quality = view->regions().front().distribution;
    // 20 x 10 x 10 cells; the moved point changes their shape, not their number.
    EXPECT_EQ(quality.cellCount, 2000);
    EXPECT_EQ(quality.invalidCellCount, 1);
    // An angle above 90 degrees means that the line between two cell centres runs against the
    // normal of their common face.
    EXPECT_NEAR(quality.maxNonOrthogonality, 106.704, 0.01);

    showMeshCheckDialog(view, button, &parent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 60000));
    auto* tree = dialog()->findChild<QTreeWidget*>("treeWidget_checkResults");
    QTreeWidgetItem* errors = tree->topLevelItem(0);
    // Other errors may follow, but the invalid cells must come first.
    ASSERT_GE(errors->childCount(), 1);
    EXPECT_EQ(errors->child(0)->text(1), "Invalid cells");
    EXPECT_EQ(errors->child(0)->text(2), "1 cells");
}

// The reader's own cell shapes (hexahedra, the prisms of a collapsed block edge, the polyhedra
// of snappyHexMesh) come with their faces pointing out of the cells: sound meshes have no
// invalid cell.
TEST_F(MeshCheckDialogTest, SoundMeshesOfEveryCellShapeHaveNoInvalidCell)
{
    // Both cases are built before the loop starts, and an empty folder skips the rest of the test.
    // The same view takes both meshes in turn, so a region count of 1 also shows that the second
    // replaced the first.
    for (const QString& folder : {vrix::test::prismBlockCase(), vrix::test::boxInBoxCase()}) {
        if (folder.isEmpty())
            GTEST_SKIP() << "OpenFOAM tools not installed";
        SCOPED_TRACE(folder.toStdString());
        view->setMeshView(folder);
        ASSERT_EQ(view->regions().size(), 1);
        const MeshQualityDistribution& quality = view->regions().front().distribution;
        EXPECT_GT(quality.cellCount, 0);
        EXPECT_EQ(quality.invalidCellCount, 0);
        EXPECT_LT(quality.maxNonOrthogonality, 90.0);
    }
}
