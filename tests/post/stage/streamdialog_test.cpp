/*
 * Drives the stream dialog through its own widgets and checks the surface list, the state of the
 * show button, the request it sends and closing. Each test builds a dialog, looks its widgets up
 * by object name, acts on them and reads the outcome from the widgets or a signal spy. The show
 * button depends on both the list and the count, so surfaces must be set before the count alone
 * decides.
 */
#include "post/stage/streamdialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// findChild gives null when the object name or the type differs, so these names must follow the
// form. The dialog owns the widgets; use this struct only while it lives.
struct StreamForm {
    explicit StreamForm(StreamDialog& d)
        : combo(d.findChild<QComboBox*>("comboBox")),
          count(d.findChild<QLineEdit*>("lineEdit")),
          animate(d.findChild<QCheckBox*>("checkBox")),
          show(d.findChild<QPushButton*>("pushButton")),
          close(d.findChild<QPushButton*>("pushButton_2"))
    {
    }
    QComboBox* combo;
    QLineEdit* count;
    QCheckBox* animate;
    QPushButton* show;
    QPushButton* close;
};

TEST(StreamDialogTest, SurfacesAreListedOnceInletsFirst)
{
    StreamDialog dialog;
    StreamForm f(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Streamlines");
    EXPECT_EQ(f.count->text(), "50");
    EXPECT_FALSE(f.show->isEnabled());

    // Names are trimmed before blanks and repeats go, so " inlet " and "inlet" make one row.
    // "both" is in the two lists and keeps its inlet role.
    dialog.setSurfaces({" inlet ", "", "both", "inlet"}, {"both", "outlet", "  "});
    ASSERT_EQ(f.combo->count(), 3);
    EXPECT_EQ(f.combo->itemText(0), "inlet (Inlet)");
    EXPECT_EQ(f.combo->itemText(1), "both (Inlet)");
    EXPECT_EQ(f.combo->itemText(2), "outlet (Outlet)");
    EXPECT_FALSE(f.combo->itemData(1, Qt::UserRole + 1).toBool());
    EXPECT_TRUE(f.combo->itemData(2, Qt::UserRole + 1).toBool());
    EXPECT_EQ(f.combo->currentIndex(), 0);
    EXPECT_TRUE(f.combo->isEnabled());
    EXPECT_TRUE(f.show->isEnabled());

    // The choice survives a refresh that still lists it, and falls back to the first when not.
    f.combo->setCurrentIndex(2);
    // The choice is matched by name, not by row: "outlet" was row 2 and is now row 1.
    dialog.setSurfaces({"inlet2"}, {"outlet"});
    EXPECT_EQ(f.combo->currentData().toString(), "outlet");
    dialog.setSurfaces({"inlet2"}, {});
    EXPECT_EQ(f.combo->currentData().toString(), "inlet2");

    dialog.setSurfaces({}, {" "});
    EXPECT_EQ(f.combo->count(), 0);
    EXPECT_EQ(f.combo->placeholderText(), "No inlet or outlet surfaces");
    EXPECT_FALSE(f.combo->isEnabled());
    EXPECT_FALSE(f.show->isEnabled());
}

TEST(StreamDialogTest, ShowNeedsACountFromOneToTenThousand)
{
    StreamDialog dialog;
    StreamForm f(dialog);
    dialog.setSurfaces({"in"}, {"out"});
    const std::pair<const char*, bool> counts[] = {
        {"0", false}, {"10001", false}, {"", false}, {"1", true}, {"10000", true}};
    for (const auto& [text, enabled] : counts) {
        // setText is not held back by a validator, so the button's own rule has to refuse 10001.
        f.count->setText(text);
        EXPECT_EQ(f.show->isEnabled(), enabled) << text;
    }

    QSignalSpy shown(&dialog, &StreamDialog::showRequested);
    f.count->setText("120");
    f.combo->setCurrentIndex(1);
    f.animate->setChecked(true);
    f.show->click();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), "out");
    EXPECT_TRUE(shown[0][1].toBool());
    EXPECT_EQ(shown[0][2].toInt(), 120);
    EXPECT_TRUE(shown[0][3].toBool());
}

TEST(StreamDialogTest, CloseFinishesTheDialog)
{
    StreamDialog dialog;
    StreamForm f(dialog);
    // Unless it is shown first, the dialog would be invisible anyway and the last check would
    // prove nothing.
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    f.close->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
