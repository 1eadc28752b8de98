/*
 * Drives the surface and volume mesh dialogs through their own form widgets and checks what they
 * show, refuse and send. Records go in through the load calls, edits through the line edits and
 * the add button, and results come out in the table or as signal arguments read by a QSignalSpy.
 * ScopedPrompt collects the messages, so a refusal can be checked by its text. Unit settings are
 * shared by all tests, hence the common fixture that sets them before and after each one.
 */
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "ui_SurfaceMesh.h"
#include "ui_VolumeMesh.h"

#include "base/units.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>

struct SurfaceMeshProbe {
    // Held by reference, so the dialog has to be declared before its probe and outlive it.
    SurfaceMesh& d;
    Ui::SurfaceMesh& ui() { return *d.ui; }
};
struct VolumeMeshProbe {
    VolumeMesh& d;
    Ui::VolumeMesh& ui() { return *d.ui; }
};

namespace {

// Metres without the small unit, restored afterwards.
class Units : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUnitSystem(0);
        setSmallLengthUnits(false);
    }
    void TearDown() override
    {
        // Fixed values, not ones saved in SetUp: whatever a test changed, the next one finds small
        // units switched on.
        setUnitSystem(0);
        setSmallLengthUnits(true);
    }
};

using SurfaceMeshDialog = Units;
using VolumeMeshDialog = Units;

QStringList comboItems(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

}  // namespace

TEST_F(SurfaceMeshDialog, NamesLayersAndNormalisation)
{
    SurfaceMesh d;
    SurfaceMeshProbe p{d};
    // Names are trimmed and compared without regard to case, so " inlet " folds into "Inlet",
    // whose spelling came first; the empty name is dropped and the rest sorted.
    d.setSurfaceNames({"wall", "Inlet", " inlet ", ""});
    EXPECT_EQ(comboItems(p.ui().comboBox_name), QStringList({"Inlet", "wall"}));

    // Each layer is the growth ratio times the one before: 1 + 1.2 + 1.44 = 3.64.
    p.ui().lineEdit_number_layers->setText("3");
    p.ui().lineEdit_thickness->setText("1");
    p.ui().lineEdit_growth->setText("1.2");
    EXPECT_EQ(p.ui().label_total_thickness->text(), "Total thickness: 3.64 m");
    // Each case breaks one rule: no layers, too many layers, zero thickness, a growth ratio below
    // 1.
    for (auto [n, t, g] : {std::tuple{"0", "1", "1.2"}, {"101", "1", "1.2"}, {"3", "0", "1.2"}, {"3", "1", "0.9"}}) {
        p.ui().lineEdit_number_layers->setText(n);
        p.ui().lineEdit_thickness->setText(t);
        p.ui().lineEdit_growth->setText(g);
        EXPECT_TRUE(p.ui().label_total_thickness->text().startsWith("Enter a positive thickness")) << n << t << g;
    }

    // A local size at the global size is no refinement; just below it still is.
    d.setGlobalCellSize("0.1");
    mshSurface s;
    s.name = "Inlet";
    // The comparison has a tolerance: 1e-8 under the global size counts as equal, while 0.0999,
    // which is 1e-4 under, is a real refinement.
    s.size = 0.1 - 1e-8;
    EXPECT_FALSE(d.normalizeSurface(s).refinement);
    s.size = 0.0999;
    EXPECT_TRUE(d.normalizeSurface(s).refinement);
    // Outside surfaces never are thin walls or porous; internal ones without thin wall lose layers.
    d.setInternalSurfaceNames({"baffle"});
    s.wall = s.porous = true;
    EXPECT_FALSE(d.normalizeSurface(s).wall || d.normalizeSurface(s).porous);
    mshSurface baffle;
    baffle.name = "Baffle";
    baffle.refinement = false;
    baffle.layers = true;
    EXPECT_FALSE(d.normalizeSurface(baffle).layers);
}

TEST_F(SurfaceMeshDialog, AddReplacesARowOfTheSameNameAndApplySendsRecords)
{
    vrix::test::ScopedPrompt prompt;
    SurfaceMesh d;
    SurfaceMeshProbe p{d};
    mshSurface loaded;
    loaded.name = "inlet";
    loaded.size = 0.02;
    // Loaded in lower case on purpose: the later add under "Inlet" must find this row despite the
    // spelling.
    d.loadSurfaceRefinements({loaded});
    d.setSurfaceNames({"Inlet", "outlet"});
    d.setGlobalCellSize("0.1");
    p.ui().comboBox_name->setCurrentText("Inlet");
    p.ui().lineEdit_size->setText("abc");
    p.ui().pushButton_add->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text, "Enter a positive local size.");

    p.ui().lineEdit_size->setText("0.05");
    p.ui().pushButton_add->click();
    // Still one row: the add took over the loaded one, with the new spelling and 0.05 in place of
    // 0.02.
    ASSERT_EQ(d.tableModel()->rowCount(), 1);
    EXPECT_EQ(d.tableModel()->item(0, 0)->text(), "Inlet");
    EXPECT_EQ(d.tableModel()->item(0, 4)->text(), "0.05");

    QSignalSpy applied(&d, &SurfaceMesh::surfaceRefinementsApplied);
    QSignalSpy cleared(&d, &SurfaceMesh::surfacePreviewCleared);
    // Without this the dialog would be invisible anyway, and the isVisible check below would prove
    // nothing.
    d.show();
    p.ui().pushButton_apply->click();
    ASSERT_EQ(applied.count(), 1);
    const auto refs = applied[0][0].value<QList<mshSurface>>();
    ASSERT_EQ(refs.size(), 1);
    EXPECT_NEAR(refs[0].size, 0.05, 1e-12);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(VolumeMeshDialog, ZoneNamesChecksAndUnits)
{
    vrix::test::ScopedPrompt prompt;
    VolumeMesh d;
    VolumeMeshProbe p{d};
    QTableWidget* table = p.ui().tableWidget;
    mshZone box1;
    box1.name = "box1";
    box1.px2 = box1.py2 = box1.pz2 = box1.xmax = box1.ymax = box1.zmax = 1.0f;
    box1.target_cell_size = 0.05;
    mshZone box3 = box1;
    box3.name = "Box3";
    mshZone cyl2 = box1;
    cyl2.name = "cyl2";
    cyl2.zone_type = "cylinder";
    cyl2.px2 = 1, cyl2.py2 = 0, cyl2.pz2 = 0, cyl2.px3 = 0, cyl2.py3 = 0, cyl2.pz3 = 1;
    mshZone boxes = box1;
    boxes.name = "boxes";
    d.loadZones({box1, box3, cyl2, boxes});
    // One above the highest number in use, ignoring case: "Box3" leads to box4, the gap at 2 is
    // not filled, and "boxes" has no number to count.
    EXPECT_EQ(d.nextZoneName("box"), "box4");
    EXPECT_EQ(d.nextZoneName("cyl"), "cyl3");

    // Cylinder: point 3 at (0.005, 0, 1) passes, (0.02, 0, 1) is not perpendicular.
    p.ui().checkBox_rotating->setChecked(true);
    // Ticking Rotating switches the shape to cylinder and locks out the box, as a rotating zone
    // has to be a cylinder.
    EXPECT_EQ(d.shape(), VolumeMesh::Shape::Cylinder);
    EXPECT_FALSE(p.ui().radioButton_box->isEnabled());
    // Point 1 is the origin, so the dot product of the two directions is 1 * 0.02 = 0.02, which is
    // refused; 0.005 is let through further down.
    const QStringList fields{"0", "0", "0", "1", "0", "0", "0.02", "0", "1"};
    QLineEdit* edits[9] = {p.ui().lineEdit_x1, p.ui().lineEdit_y1, p.ui().lineEdit_z1,
                           p.ui().lineEdit_x2, p.ui().lineEdit_y2, p.ui().lineEdit_z2,
                           p.ui().lineEdit_x3, p.ui().lineEdit_y3, p.ui().lineEdit_z3};
    for (int i = 0; i < 9; ++i)
        edits[i]->setText(fields[i]);
    p.ui().lineEdit_local_size->setText("0.05");
    // Taken before the refused add, it shows that the table stayed untouched and later serves as
    // the index of the appended row.
    const int rows = table->rowCount();
    p.ui().pushButton_add->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text, "Radius and height must be perpendicular.");
    EXPECT_EQ(table->rowCount(), rows);
    p.ui().lineEdit_x3->setText("0.005");
    p.ui().pushButton_add->click();
    ASSERT_EQ(table->rowCount(), rows + 1);
    EXPECT_EQ(table->item(rows, 0)->text(), "cyl3");
    EXPECT_EQ(table->item(rows, 1)->text(), "Cylinder (Refine + Rotating)");

    // Metres to millimetres: point texts and sizes follow.
    setSmallLengthUnits(true);
    // Changing the global unit does not touch the open dialog by itself here; this call rewrites
    // its texts, 1 m to 1000 and 0.05 m to 50.
    d.updateUnitsUI();
    EXPECT_EQ(table->item(0, 3)->text(), "(1000, 1000, 1000)");
    EXPECT_EQ(table->item(0, 5)->text(), "50");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Point 1 (mm)");
}

TEST_F(VolumeMeshDialog, ApplyRefusesTheFirstBadRow)
{
    vrix::test::ScopedPrompt prompt;
    VolumeMesh d;
    mshZone zero;
    zero.name = "box1";
    zero.px2 = zero.xmax = 1.0f;  // flat box: passes, only coinciding corners are refused
    zero.target_cell_size = 0.0;
    mshZone spinning;
    spinning.name = "box2";
    spinning.refinement = false;
    spinning.rotating = true;
    spinning.px2 = spinning.py2 = spinning.pz2 = 1.0f;
    QSignalSpy zones(&d, &VolumeMesh::refinementZonesToMesh);
    d.loadZones({zero, spinning});
    // Both rows are bad, yet one message comes, about box1: checking stops at the first fault and
    // no zones are sent.
    VolumeMeshProbe{d}.ui().pushButton_set->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text, "Invalid size for box1.");
    EXPECT_EQ(zones.count(), 0);

    // With a valid size the first row passes, and the check gets as far as the rotating box in the
    // second.
    mshZone ok = zero;
    ok.target_cell_size = 0.1;
    d.loadZones({ok, spinning});
    VolumeMeshProbe{d}.ui().pushButton_set->click();
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[1].text, "Rotating zone box2 must use cylinder shape.");

    QSignalSpy closed(&d, &VolumeMesh::refinementPreviewClosed);
    // An empty list is valid and is sent as such, which lets the user remove all zones. The count
    // of 1 also shows that neither refusal sent anything.
    d.loadZones({});
    VolumeMeshProbe{d}.ui().pushButton_set->click();
    ASSERT_EQ(zones.count(), 1);
    EXPECT_TRUE(zones[0][0].value<QList<mshZone>>().isEmpty());
    EXPECT_EQ(closed.count(), 1);
}
