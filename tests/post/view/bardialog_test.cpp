// The bar dialog, offscreen.
#include "post/view/bardialog.h"

#include "ui_BarDialog.h"

#include <gtest/gtest.h>

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

// Finds a widget by object name and type. ASSERT macros cannot be used in a function that returns
// a value, so a miss is recorded with its name and the null still goes back to the caller.
template <class T>
T* child(BarDialog& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(BarDialog, FormValidatorsAndAutoState)
{
    BarDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bar legend"));
    EXPECT_EQ(dialog.size(), QSize(98, 259));
    EXPECT_EQ(child<QRadioButton>(dialog, "radioButton_auto")->text(), QStringLiteral("Auto"));
    EXPECT_EQ(child<QPushButton>(dialog, "pushButton_apply")->text(), QStringLiteral("Apply"));
    const struct {
        const char* label;
        const char* text;
    } labels[] = {{"label_max", "Max"}, {"label_min", "Min"}, {"label_ticks", "Ticks"}};
    for (const auto& row : labels) {
        auto* label = child<QLabel>(dialog, row.label);
        EXPECT_EQ(label->text(), QString::fromUtf8(row.text));
        // The alignment may carry a vertical flag as well, so the horizontal bit is masked out
        // instead of comparing the whole value.
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(label->isEnabled());
    }
    for (const char* name : {"lineEdit_max", "lineEdit_min"}) {
        // The cast gives null both for a missing validator and for one of another type, so the
        // assert below covers the two.
        auto* validator = qobject_cast<const QDoubleValidator*>(
            child<QLineEdit>(dialog, name)->validator());
        ASSERT_NE(validator, nullptr) << name;
        EXPECT_EQ(validator->bottom(), -1e12);
        EXPECT_EQ(validator->top(), 1e12);
        EXPECT_EQ(validator->decimals(), 5);
        EXPECT_EQ(validator->notation(), QDoubleValidator::StandardNotation);
    }
    auto* ticks = qobject_cast<const QIntValidator*>(
        child<QLineEdit>(dialog, "lineEdit_ticks")->validator());
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(ticks->bottom(), 1);
    EXPECT_EQ(ticks->top(), 20);

    child<QRadioButton>(dialog, "radioButton_auto")->setChecked(true);
    // A lookup as QWidget matches labels and line edits alike, since findChild accepts derived
    // classes.
    for (const char* name :
         {"label_max", "lineEdit_max", "label_min", "lineEdit_min", "label_ticks", "lineEdit_ticks"})
        EXPECT_FALSE(child<QWidget>(dialog, name)->isEnabled()) << name;
    child<QRadioButton>(dialog, "radioButton_auto")->setChecked(false);
    EXPECT_TRUE(child<QWidget>(dialog, "lineEdit_ticks")->isEnabled());
}

TEST(BarDialog, ShowsValuesAndAppliesThemEvenWithAutoOn)
{
    BarDialog dialog;
    // The order is auto, minimum, maximum, ticks. Limits are shown with five significant digits
    // and an exponent when very small or large: 123456789 becomes 1.2346e+08.
    dialog.setValues(false, 0.000012345678, 123456789.0, 7);
    EXPECT_EQ(child<QLineEdit>(dialog, "lineEdit_min")->text(), QStringLiteral("1.2346e-05"));
    EXPECT_EQ(child<QLineEdit>(dialog, "lineEdit_max")->text(), QStringLiteral("1.2346e+08"));
    EXPECT_EQ(child<QLineEdit>(dialog, "lineEdit_ticks")->text(), QStringLiteral("7"));

    QSignalSpy applied(&dialog, &BarDialog::setToPostWin);
    // Auto disables the fields but leaves their values in place, so Apply still sends 10, 20.5 and
    // 4 along with the flag.
    dialog.setValues(true, 10.0, 20.5, 4);
    EXPECT_FALSE(child<QLineEdit>(dialog, "lineEdit_min")->isEnabled());
    dialog.show();
    child<QPushButton>(dialog, "pushButton_apply")->click();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0][0].toBool(), true);
    EXPECT_EQ(applied[0][1].toDouble(), 10.0);
    EXPECT_EQ(applied[0][2].toDouble(), 20.5);
    EXPECT_EQ(applied[0][3].toInt(), 4);
    // Apply also accepts the dialog, which hides it.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());

    // The dialog is hidden by now, but click() works on an enabled button whether or not it is
    // visible.
    dialog.setValues(false, 1.0, 2.0, 3);
    child<QLineEdit>(dialog, "lineEdit_ticks")->clear();
    child<QLineEdit>(dialog, "lineEdit_min")->clear();
    child<QPushButton>(dialog, "pushButton_apply")->click();
    ASSERT_EQ(applied.size(), 2);
    EXPECT_EQ(applied[1][0].toBool(), false);
    // Cleared fields are sent as 0. For ticks that lies below the validator's minimum of 1, so a
    // receiver of the signal has to expect it.
    EXPECT_EQ(applied[1][1].toDouble(), 0.0);
    EXPECT_EQ(applied[1][3].toInt(), 0);
}

}  // namespace
