/*
 * Drives a real main window through mouse clicks and key presses and reads the outcome from the
 * store, the undo stack and the widgets. SetUp shows the window before a test sends input, and
 * TearDown resets the unit settings, which are not held by the window and would otherwise carry
 * over into the next test.
 */
#pragma once

// A shown main window on its Geometry page, in SI units with millimetres.

#include "base/units.h"
#include "geostageprobe.h"

#include <QPushButton>
#include <QTest>

class GeoStageTest : public ::testing::Test {
protected:
    // The declaration order matters: the probe is built on the window, and ui is taken from the
    // probe.
    MainWindow w;
    GeometryStageProbe p{w};
    Ui::MainWindow& ui = p.ui();

    void SetUp() override
    {
        w.show();
        // A fatal failure here skips the test body, so no input goes to a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        settle();
    }
    void TearDown() override
    {
        setUnitSystem(0);
        setSmallLengthUnits(true);
    }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The boundary names of one entity's faces, by face index.
    QMap<int, QString> faceNames(const QString& name)
    {
        QMap<int, QString> names;
        const QStringList keys = p.store().faceKeys(name);
        // Faces without a name get no entry, so the map may skip indices.
        for (int i = 0; i < keys.size(); ++i)
            if (p.store().faceNameMap().contains(keys[i]))
                names.insert(i, p.store().faceNameMap().value(keys[i]));
        return names;
    }
    QString lastOperation()
    {
        return p.undoStack().isEmpty() ? QString() : p.undoStack().last().operation;
    }
    // Replaces a field's text as typing would.
    void type(QLineEdit* field, const QString& text)
    {
        // Selecting the old text makes the first key replace it. Empty text sends no keys, so
        // Delete has to clear the field.
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }
    void typeCoordinates(const QString& x, const QString& y, const QString& z)
    {
        type(ui.lineEdit_x_geo, x);
        type(ui.lineEdit_y_geo, y);
        type(ui.lineEdit_z_geo, z);
    }
    QStringList fields()
    {
        return {ui.lineEdit_x_geo->text(), ui.lineEdit_y_geo->text(), ui.lineEdit_z_geo->text()};
    }
    QStringList childTexts(QTreeWidgetItem* item)
    {
        QStringList texts;
        // A null item gives an empty list.
        for (int i = 0; item && i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }
};
