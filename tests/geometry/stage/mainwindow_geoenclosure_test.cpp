// The Enclosure dialog in the main window: its defaults and fields, its validation and
// preview status, Apply with the boundary names and the history, and when it closes.
#include "geometry/kernel/solid.h"
#include "geometry/window/windowfixture.h"
#include "platform/settings.h"
#include "stagefixture.h"
#include "ui_MainWindow.h"

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

namespace g = vrix::geometry;
using g::Point3;

namespace {

class GeoEnclosureTest : public GeoStageTest {
protected:
    void SetUp() override
    {
        GeoStageTest::SetUp();
        vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), 0.0);
    }
    void loadBox(const QString& name, Point3 low, Point3 high)
    {
        g::Solid solid;
        ASSERT_TRUE(g::boxFromCorners(low, high, solid));
        p.store().loadSolid(name, solid);
    }
    // The open dialogs (a closed one is gone once its deletion has run).
    QList<QDialog*> dialogs()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.findChildren<QDialog*>(QStringLiteral("enclosure"));
    }
    QDialog* open()
    {
        click(ui.pushButton_enclosure);
        const QList<QDialog*> open = dialogs();
        EXPECT_EQ(open.size(), 1);
        return open.value(0);
    }
    template <typename T> T* in(QDialog* dialog, const char* name)
    {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    // A radio button reacts to clicks on its mark and text, not on the rest of its width.
    void choose(QRadioButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        EXPECT_TRUE(button->isChecked()) << button->objectName().toStdString();
    }
    QLineEdit* field(QDialog* dialog, const char* name) { return in<QLineEdit>(dialog, name); }
    QString statusOf(QDialog* dialog) { return in<QLabel>(dialog, "label_status")->text(); }
    QStringList clearances(QDialog* dialog)
    {
        QStringList texts;
        for (const char* name : {"lineEdit_x_plus", "lineEdit_x_minus", "lineEdit_y_plus",
                                 "lineEdit_y_minus", "lineEdit_z_plus", "lineEdit_z_minus"})
            texts << field(dialog, name)->text();
        return texts;
    }
    // Leaves a field as the user does, by moving the focus away.
    void leave(QDialog* dialog, QLineEdit* edit)
    {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        edit->setFocus();
        in<QPushButton>(dialog, "pushButton")->setFocus();
    }
    QString nameOfFaceAt(const QString& body, Point3 centre)
    {
        const g::Solid solid = p.store().solidMap().value(body);
        const QStringList keys = p.store().faceKeys(body);
        for (int i = 0; i < g::faceCount(solid); ++i)
            if (g::magnitude(g::subtract(g::faceCenter(solid, i), centre)) < 1e-9)
                return p.store().faceNameMap().value(keys.value(i), QStringLiteral("(unnamed)"));
        return QStringLiteral("(no face)");
    }
};

const QString kInvalidStyle = QStringLiteral("QLineEdit { border: 1px solid #cf5050; }");

}  // namespace

TEST_F(GeoEnclosureTest, OpensWithRoundedDefaultsAndKeepsTheClearancesConsistent)
{
    loadBox("Body1", {0, 0, 0}, {2, 2, 2});
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Enclosure");
    EXPECT_EQ(dialog->property("helpTopic").toString(), "Geometry/enclosure.html");
    EXPECT_EQ(in<QLabel>(dialog, "label_x_minus")->text(), "X-, mm");
    EXPECT_EQ(in<QLabel>(dialog, "label_cylinder_length")->text(), "Length, mm");
    EXPECT_EQ(clearances(dialog), QStringList(6, "200.0"));
    EXPECT_EQ(field(dialog, "lineEdit_x")->text(), "1000.0");
    EXPECT_EQ(statusOf(dialog), "Enclose 1 body/bodies. Originals will be retained and hidden.");
    QPushButton* apply = in<QPushButton>(dialog, "pushButton");
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(apply->isDefault());
    EXPECT_TRUE(in<QWidget>(dialog, "groupBox_box")->isVisible());
    EXPECT_FALSE(in<QWidget>(dialog, "groupBox")->isVisible());

    // Uniform: one field sets all six.
    type(field(dialog, "lineEdit_z_minus"), "50");
    EXPECT_EQ(clearances(dialog), QStringList(6, "50"));

    // Non-uniform: fields are independent, and are rewritten to a tenth when left.
    choose(in<QRadioButton>(dialog, "radioButton_non_uniform"));
    QLineEdit* xPlus = field(dialog, "lineEdit_x_plus");
    type(xPlus, "12.34");
    leave(dialog, xPlus);
    EXPECT_EQ(xPlus->text(), "12.3");
    EXPECT_EQ(field(dialog, "lineEdit_y_plus")->text(), "50");

    // An emptied clearance is marked and blocks Apply; leaving it changes nothing.
    QLineEdit* xMinus = field(dialog, "lineEdit_x_minus");
    type(xMinus, "");
    EXPECT_EQ(xMinus->styleSheet(), kInvalidStyle);
    EXPECT_EQ(xPlus->styleSheet(), QString());
    EXPECT_EQ(statusOf(dialog), "Enter a finite, nonnegative clearance for every active field.");
    EXPECT_FALSE(apply->isEnabled());
    leave(dialog, xMinus);
    EXPECT_EQ(xMinus->text(), "");

    // Back to uniform: the last field edited is copied into the others.
    type(field(dialog, "lineEdit_y_minus"), "75");
    choose(in<QRadioButton>(dialog, "radioButton_uniform"));
    EXPECT_EQ(clearances(dialog), QStringList(6, "75"));
    EXPECT_TRUE(apply->isEnabled());

    // The button raises the open dialog; a visibility change leaves it open.
    EXPECT_EQ(open(), dialog);
    p.store().setGeometryVisible("Body1", true);
    EXPECT_EQ(dialogs().size(), 1);
    // Sketch mode closes it, and so does any change of the model.
    click(ui.pushButton_sketch);
    EXPECT_TRUE(dialogs().isEmpty());
    click(ui.pushButton_sketch);
    ASSERT_TRUE(open());
    p.store().loadPoint("Pnt1", {5, 5, 5});
    EXPECT_TRUE(dialogs().isEmpty());
}

TEST_F(GeoEnclosureTest, WithoutAVisibleSolidItOpensButOffersNothingToApply)
{
    loadBox("Body1", {0, 0, 0}, {2, 2, 2});
    p.store().setGeometryVisible("Body1", false);
    p.store().loadPoint("Pnt1", {1, 1, 1});
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(statusOf(dialog), "Select at least one visible solid body for the enclosure.");
    EXPECT_FALSE(in<QPushButton>(dialog, "pushButton")->isEnabled());
    EXPECT_EQ(clearances(dialog), QStringList(6, "10.0"));
    EXPECT_EQ(field(dialog, "lineEdit_sphere_radius")->text(), "10.0");
    EXPECT_EQ(field(dialog, "lineEdit_cylinder_length")->text(), "20.0");
}

TEST_F(GeoEnclosureTest, SphereAndCylinderShowTheirFitAndTheAxisRefitsTheCylinder)
{
    loadBox("Body1", {0, 0, 0}, {2, 1, 1});
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    choose(in<QRadioButton>(dialog, "radioButton_sphere"));
    EXPECT_TRUE(in<QWidget>(dialog, "groupBox")->isVisible());
    EXPECT_FALSE(in<QWidget>(dialog, "groupBox_box")->isVisible());
    EXPECT_EQ(statusOf(dialog), "Enclose 1 body/bodies. Originals will be retained and hidden.");
    type(field(dialog, "lineEdit_sphere_radius"), "100");
    EXPECT_EQ(statusOf(dialog), "The sphere must fully enclose the selected bodies. Increase its "
                                "radius or change its centre.");
    EXPECT_FALSE(in<QPushButton>(dialog, "pushButton")->isEnabled());
    type(field(dialog, "lineEdit_x"), "");
    EXPECT_EQ(statusOf(dialog), "Enter finite centre coordinates and a positive radius.");

    // Along X the box's half-diagonal of its 1 x 1 section, sqrt(0.5) m, plus 0.2 m; its
    // length 2 m plus 0.2 m at each end. Along Y: sqrt(1.25) m and 1 m.
    choose(in<QRadioButton>(dialog, "radioButton_cylinder"));
    QLineEdit* radius = field(dialog, "lineEdit_cylinder_radius");
    QLineEdit* length = field(dialog, "lineEdit_cylinder_length");
    EXPECT_EQ(radius->text(), "907.2");
    EXPECT_EQ(length->text(), "2400.0");
    EXPECT_TRUE(in<QPushButton>(dialog, "pushButton")->isEnabled());
    type(radius, "5000");
    choose(in<QRadioButton>(dialog, "radioButton_axis_y"));
    EXPECT_EQ(radius->text(), "1318.1");
    EXPECT_EQ(length->text(), "1400.0");
    type(length, "0");
    EXPECT_EQ(statusOf(dialog), "Enter a positive, finite radius and length.");
    EXPECT_EQ(length->styleSheet(), kInvalidStyle);
}

TEST_F(GeoEnclosureTest, ApplyBuildsTheFluidAroundTheSelectionAndCarriesItsBoundaryNames)
{
    loadBox("Body1", {0, 0, 0}, {2, 2, 2});
    loadBox("Body5", {10, 0, 0}, {11, 1, 1});
    const g::Solid cube = p.store().solidMap().value("Body1");
    int inletFace = -1;
    for (int i = 0; i < g::faceCount(cube); ++i)
        if (g::magnitude(g::subtract(g::faceCenter(cube, i), {0, 1, 1})) < 1e-9)
            inletFace = i;
    ASSERT_GE(inletFace, 0);
    p.store().setFaceNameMap({{p.store().faceKey("Body1", inletFace), "inlet"}});
    const qsizetype steps = p.undoStack().size();

    // Only the selected body is enclosed.
    ASSERT_TRUE(p.treeItem("Body1"));
    p.treeItem("Body1")->setSelected(true);
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(statusOf(dialog), "Enclose 1 body/bodies. Originals will be retained and hidden.");

    // Enter in a field applies once the field has been normalised.
    QLineEdit* zPlus = field(dialog, "lineEdit_z_plus");
    type(zPlus, "200.04");
    QTest::keyClick(zPlus, Qt::Key_Return);
    EXPECT_EQ(p.status(), "Box enclosure created: 1 fluid body/bodies. Undo restores the "
                          "original visibility.");
    EXPECT_TRUE(dialogs().isEmpty());
    ASSERT_EQ(p.undoStack().size(), steps + 1);
    EXPECT_EQ(p.undoStack().last().operation, "Box enclosure");
    const QStringList created = p.undoStack().last().createdSolids.keys();
    ASSERT_EQ(created, QStringList{"Body6"});
    EXPECT_NEAR(g::volume(p.store().solidMap().value("Body6")), 2.4 * 2.4 * 2.4 - 8.0, 1e-9);
    EXPECT_FALSE(p.store().isGeometryVisible("Body1"));
    EXPECT_TRUE(p.store().isGeometryVisible("Body5"));
    // The view and the tree show the hidden source as hidden.
    GeoWindowProbe view{p.view()};
    const auto shownInViewAndTree = [&](const QString& name) {
        const bool tree = p.treeItem(name)->checkState(0) == Qt::Checked;
        EXPECT_EQ(view.shapeActor(name)->GetVisibility() != 0, tree) << name.toStdString();
        return tree;
    };
    EXPECT_FALSE(shownInViewAndTree("Body1"));
    EXPECT_TRUE(shownInViewAndTree("Body5"));
    EXPECT_TRUE(shownInViewAndTree("Body6"));
    EXPECT_EQ(nameOfFaceAt("Body6", {0, 1, 1}), "inlet");
    EXPECT_EQ(nameOfFaceAt("Body6", {-0.2, 1, 1}), "(unnamed)");
    EXPECT_EQ(nameOfFaceAt("Body1", {0, 1, 1}), "inlet");

    ui.action_Undo->trigger();
    EXPECT_FALSE(p.store().solidMap().contains("Body6"));
    EXPECT_TRUE(p.store().isGeometryVisible("Body1"));
    EXPECT_TRUE(shownInViewAndTree("Body1"));
    EXPECT_EQ(nameOfFaceAt("Body1", {0, 1, 1}), "inlet");
    ui.action_Redo->trigger();
    EXPECT_TRUE(p.store().solidMap().contains("Body6"));
    EXPECT_FALSE(p.store().isGeometryVisible("Body1"));
    EXPECT_FALSE(shownInViewAndTree("Body1"));
    EXPECT_EQ(nameOfFaceAt("Body6", {0, 1, 1}), "inlet");
}

TEST_F(GeoEnclosureTest, ABuildThatFailsStaysInTheDialogAndChangesNothing)
{
    loadBox("Body1", {0, 0, 0}, {2, 2, 2});
    // A negative surface tolerance is refused by the Boolean behind the builder.
    vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), -1.0);
    const qsizetype steps = p.undoStack().size();
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    click(in<QPushButton>(dialog, "pushButton"));
    EXPECT_EQ(statusOf(dialog), "Invalid Boolean surface tolerance or complexity limit.");
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(p.undoStack().size(), steps);
    EXPECT_EQ(p.store().solidBodyNames(), QStringList{"Body1"});
    EXPECT_TRUE(p.store().isGeometryVisible("Body1"));
    vrix::platform::setSetting(QStringLiteral("geometry/booleanSurfaceDeflection"), 0.0);
}

// In metres a tenth is coarse: a small clearance typed there is built as typed, not rounded
// to a zero clearance that pinches the enclosure onto the body.
TEST_F(GeoEnclosureTest, ASmallClearanceInMetresIsBuiltAsTyped)
{
    click(ui.pushButton_mm);
    loadBox("Body1", {0, 0, 0}, {0.1, 0.1, 0.1});
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(in<QLabel>(dialog, "label_x_minus")->text(), "X-, m");
    QLineEdit* zPlus = field(dialog, "lineEdit_z_plus");
    type(zPlus, "0.01");
    EXPECT_EQ(clearances(dialog), QStringList(6, "0.01"));
    QTest::keyClick(zPlus, Qt::Key_Return);
    EXPECT_EQ(p.status(), "Box enclosure created: 1 fluid body/bodies. Undo restores the "
                          "original visibility.");
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_NEAR(g::volume(p.store().solidMap().value("Body2")), 0.12 * 0.12 * 0.12 - 0.001,
                1e-9);
}
