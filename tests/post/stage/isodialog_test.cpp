/*
 * Checks how the isosurface dialog turns a result's scalar fields into labels, ranges and default
 * values, and how a typed value leaves it again in SI. Two free functions are tested alone first:
 * the unit and conversion of a field, and the shortest number text that stays within a range. The
 * dialog tests then pass field lists to setFields, read the widgets by object name and watch the
 * signals. The unit system is shared by the whole process, so tests that switch it hold a guard
 * that restores SI, and they call setFields again after a switch.
 */
#include "base/units.h"
#include "post/stage/isodialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

namespace {

// Puts the program back to SI (system 0) when the test's scope ends, also when a failed ASSERT
// returns early, so imperial units can't reach the next test. It doesn't remember the earlier
// system.
struct UnitGuard {
    ~UnitGuard() { setUnitSystem(0); }
};

// The dialog's widgets by their form names.
struct IsoForm {
    // findChild matches type and object name and gives null on a miss, so a renamed widget still
    // compiles and fails only at run time. The dialog owns the widgets and must outlive this
    // struct.
    explicit IsoForm(IsoDialog& d)
        : combo(d.findChild<QComboBox*>("comboBox")),
          value(d.findChild<QLineEdit*>("lineEdit")),
          slider(d.findChild<QSlider*>("horizontalSlider")),
          valueLabel(d.findChild<QLabel*>("label_2")),
          opacity(d.findChild<QLabel*>("label_3")),
          range(d.findChild<QLabel*>("label_range")),
          apply(d.findChild<QPushButton*>("pushButton")),
          remove(d.findChild<QPushButton*>("pushButton_remove"))
    {
    }
    QComboBox* combo;
    QLineEdit* value;
    QSlider* slider;
    QLabel* valueLabel;
    QLabel* opacity;
    // Carries the range, and also the messages for no fields, a uniform field and no positive Q.
    QLabel* range;
    QPushButton* apply;
    QPushButton* remove;
};

TEST(IsoFieldUnitTest, UnitsAndConversionsFollowTheFieldAndTheUnitSystem)
{
    UnitGuard guard;
    struct Case {
        const char* field;
        int system;
        const char* unit;
        double siOne;       // display value of 1 SI, NaN when there is no conversion
    };
    // NaN compares unequal even to itself, so the loop has to test it with isnan.
    const double none = std::nan("");
    // T checks scale and offset together: 1 K is 1.8 - 459.67 = -457.87 °F. For k, 1 m²/s² is 1 /
    // 0.3048² = 10.764 ft²/s²; epsilon has the same factor because seconds stay seconds.
    const Case cases[] = {
        {"Umag", 0, "m/s", 1.0},          {"Ux", 1, "ft/s", 1.0 / 0.3048},
        {"pGauge", 0, "Pa", 1.0},         {"T", 1, "°F", 1.8 - 459.67},
        {"T", 0, "K", 1.0},               {"k", 0, "m²/s²", 1.0},
        {"k", 1, "ft²/s²", 1.0 / (0.3048 * 0.3048)},
        {"epsilon", 1, "ft²/s³", 1.0 / (0.3048 * 0.3048)},
        {"omega", 1, "1/s", none},        {"QCriterion", 1, "1/s²", none},
        {"Mach", 0, "-", none},           {"P_A", 0, "W/m³", none},
        {"L_P", 1, "dB re 10⁻¹² W/m³", none},
        {"alpha.phase1", 1, "", none},    {"Tsolid", 0, "", none},
    };
    for (const Case& c : cases) {
        // The system has to be set before the lookup, because the same field gives another unit
        // under each system, such as K and °F for T.
        setUnitSystem(c.system);
        const IsoFieldUnit unit = isoFieldUnit(QString::fromUtf8(c.field));
        SCOPED_TRACE(c.field);
        EXPECT_EQ(unit.unit, QString::fromUtf8(c.unit));
        if (std::isnan(c.siOne))
            EXPECT_EQ(unit.toDisplay, nullptr);
        else {
            // Stops here on a null conversion, which the next line would otherwise call.
            ASSERT_NE(unit.toDisplay, nullptr);
            EXPECT_NEAR(unit.toDisplay(1.0), c.siOne, 1e-9);
        }
    }
    // The pressure and density labels are those of the unit system, not fixed texts.
    setUnitSystem(1);
    EXPECT_EQ(isoFieldUnit("pAbs").unit, pressureUnitLabel());
    EXPECT_EQ(isoFieldUnit("rho").unit, densityUnitLabel());
    EXPECT_EQ(isoFieldUnit("nut").unit, viscosityUnitLabel());
}

// Digits are added until the text lies in the range. 170.33 needs four and reads 170.3, while
// 0.99996 at four digits would be 1, above its end of 0.99999, so it takes five.
TEST(IsoValueTextTest, ShortestTextThatStaysInTheRange)
{
    struct Case {
        double value, low, high;
        const char* text;
    };
    const Case cases[] = {
        {170.33, 80.33, 260.33, "170.3"},
        {5.0, -5.0, 100.0, "5"},
        {0.5, 0.0, 1.0, "0.5"},
        // Four digits would round onto the upper end, which a value strictly inside must avoid.
        {0.99999999, 0.0, 1.0, "0.99999999"},
        // Rounding would leave the range: more digits are taken.
        {0.99996, 0.0, 0.99999, "0.99996"},
        {1.00004, 1.00003, 1.00005, "1.00004"},
        // Nothing rounds into an empty range: 17 digits.
        {2.0, 3.0, 4.0, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isoValueText(c.value, c.low, c.high), QString::fromUtf8(c.text))
            << c.value << " in " << c.low << ".." << c.high;
    // A value a rounding error above the end reads as the end itself.
    EXPECT_EQ(isoValueText(0.1 + 0.2, 0.0, 0.3), "0.3");
}

TEST(IsoDialogTest, WithoutFieldsNothingCanBeApplied)
{
    IsoDialog dialog;
    IsoForm f(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Isosurface");
    EXPECT_EQ(dialog.property("helpTopic").toString(), "Result/vortices.html");
    EXPECT_EQ(f.opacity->text(), "Opacity (50%)");
    f.slider->setValue(30);
    EXPECT_EQ(f.opacity->text(), "Opacity (30%)");
    dialog.setFields({});
    EXPECT_EQ(f.range->text(), "No scalar results available. Load results first.");
    EXPECT_TRUE(f.value->text().isEmpty());
    // The text is a valid number, so it is the lack of a field that keeps Apply disabled.
    f.value->setText("1");
    EXPECT_FALSE(f.apply->isEnabled());
    QSignalSpy cleared(&dialog, &IsoDialog::clearRequested);
    // Remove still works with no fields, so a surface can be cleared without loaded results.
    f.remove->click();
    EXPECT_EQ(cleared.count(), 1);
}

TEST(IsoDialogTest, ListTextsAndDefaults)
{
    IsoDialog dialog;
    IsoForm f(dialog);
    // The entries take different paths: a known name, Q with its own rules, a label given by the
    // caller, and a field whose ends are equal.
    dialog.setFields({{"Umag", 0.0, 10.0, {}},
                      {"QCriterion", -5.0, 100.0, {}},
                      {"alpha.phase1", 1e-13, 0.9999999999999, "Vol. fraction (water)"},
                      {"pGauge", 3.0, 3.0, {}}});
    ASSERT_EQ(f.combo->count(), 4);
    EXPECT_EQ(f.combo->itemText(0), "Velocity magnitude (|U|)");
    EXPECT_EQ(f.combo->itemText(1), "Vortices (Q-criterion)");
    EXPECT_EQ(f.combo->itemText(2), "Vol. fraction (water)");
    // The item data keeps the field's real name, since the visible text may be a label that can't
    // be mapped back.
    EXPECT_EQ(f.combo->itemData(2).toString(), "alpha.phase1");
    EXPECT_EQ(f.value->text(), "5");
    EXPECT_EQ(f.valueLabel->text(), "Value (m/s)");

    f.combo->setCurrentIndex(1);
    // Q does not start at its midpoint, which would be 47.5 here.
    EXPECT_EQ(f.value->text(), "5");
    EXPECT_EQ(f.valueLabel->text(), "Value (1/s²)");
    EXPECT_TRUE(f.range->text().startsWith("Range: -5 to 100 1/s²\nUse positive Q"));
    EXPECT_TRUE(f.apply->isEnabled());
    // Both values lie inside -5 to 100, but Apply also demands a positive Q.
    for (const char* text : {"0", "-1"}) {
        f.value->setText(text);
        EXPECT_FALSE(f.apply->isEnabled()) << text;
    }

    f.combo->setCurrentIndex(2);
    EXPECT_EQ(f.range->text(), "Range: 0 to 1");
    EXPECT_EQ(f.value->text(), "0.5");
    EXPECT_EQ(f.valueLabel->text(), "Value");
    // The ends 1e-13 and 0.9999999999999 are snapped to 0 and 1 in the stored field as well, not
    // just in the range text.
    EXPECT_EQ(dialog.fields()[2].minimum, 0.0);
    EXPECT_EQ(dialog.fields()[2].maximum, 1.0);

    f.combo->setCurrentIndex(3);
    EXPECT_EQ(f.range->text(), "This field is uniform; no distinct isosurface can be extracted.");
    EXPECT_FALSE(f.apply->isEnabled());
}

TEST(IsoDialogTest, QWithoutPositiveValuesPointsToAnotherTime)
{
    IsoDialog dialog;
    IsoForm f(dialog);
    // A top of exactly 0 is the edge case: zero does not count as positive.
    for (double top : {0.0, -1.0}) {
        dialog.setFields({{"QCriterion", -50.0, top, {}}});
        EXPECT_EQ(f.range->text(), "No positive Q is available at this saved time. Choose "
                                   "another time to look for vortices.");
        EXPECT_FALSE(f.apply->isEnabled());
    }
    // A uniform zero Q has no positive value either: the message is the Q one.
    dialog.setFields({{"QCriterion", 0.0, 0.0, {}}});
    EXPECT_TRUE(f.range->text().startsWith("No positive Q"));
}

TEST(IsoDialogTest, ImperialTemperatureRangeDefaultAndApply)
{
    UnitGuard guard;
    setUnitSystem(1);
    IsoDialog dialog;
    IsoForm f(dialog);
    dialog.setFields({{"T", 300.0, 400.0, {}}});
    // 300 K is 300 × 1.8 - 459.67 = 80.33 °F and 400 K is 260.33 °F. The default is the midpoint,
    // 350 K or 170.33 °F, shown with four digits.
    EXPECT_EQ(f.range->text(), "Range: 80.33 to 260.3 °F");
    EXPECT_EQ(f.value->text(), "170.3");
    EXPECT_EQ(f.valueLabel->text(), "Value (°F)");

    QSignalSpy applied(&dialog, &IsoDialog::applyRequested);
    f.value->setText("170.33");
    f.slider->setValue(25);
    ASSERT_TRUE(f.apply->isEnabled());
    f.apply->click();
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied[0][0].toString(), "T");
    // The signal carries SI: (170.33 + 459.67) / 1.8 = 350 K. The slider's 25 percent leaves as
    // the fraction 0.25.
    EXPECT_NEAR(applied[0][1].toDouble(), 350.0, 1e-9);
    EXPECT_DOUBLE_EQ(applied[0][2].toDouble(), 0.25);

    // Just past an end but within the tolerance: applied, clamped to the end.
    f.value->setText(QString::number(260.33 + 1e-11, 'g', 17));
    ASSERT_TRUE(f.apply->isEnabled());
    f.apply->click();
    EXPECT_DOUBLE_EQ(applied[1][1].toDouble(), 400.0);
    // 0.67 °F above the end is far beyond the tolerance, so the value is refused and not clamped.
    f.value->setText("261");
    EXPECT_FALSE(f.apply->isEnabled());
}

TEST(IsoDialogTest, RefreshKeepsTheTypedValueThroughAUnitSwitchWhileItFits)
{
    UnitGuard guard;
    IsoDialog dialog;
    IsoForm f(dialog);
    const QList<IsoFieldInfo> fields{{"Umag", 0.0, 10.0, {}}, {"T", 300.0, 400.0, {}}};
    dialog.setFields(fields);
    f.combo->setCurrentIndex(1);
    f.value->setText("350");

    setUnitSystem(1);
    dialog.setFields(fields);
    EXPECT_EQ(f.combo->currentData().toString(), "T");
    // The typed 350 K is converted to the new unit instead of being read as 350 °F, which would
    // lie outside the range.
    EXPECT_EQ(f.value->text(), "170.3");
    EXPECT_EQ(f.range->text(), "Range: 80.33 to 260.3 °F");

    setUnitSystem(0);
    dialog.setFields(fields);
    // 170.3 °F is 349.98 K, which four digits show as 350, so the round trip ends on the typed
    // text.
    EXPECT_EQ(f.value->text(), "350");

    // A new time whose range no longer holds the value: the new default is shown.
    dialog.setFields({{"Umag", 0.0, 10.0, {}}, {"T", 360.0, 400.0, {}}});
    // 350 K is below the new lower end of 360, so the midpoint of 360 and 400 replaces it.
    EXPECT_EQ(f.value->text(), "380");
    // The field gone: the first one is chosen with its default.
    dialog.setFields({{"Umag", 0.0, 10.0, {}}});
    EXPECT_EQ(f.combo->currentData().toString(), "Umag");
    EXPECT_EQ(f.value->text(), "5");
}

TEST(IsoDialogTest, PositiveQIsKeptEvenAboveTheNewRange)
{
    IsoDialog dialog;
    IsoForm f(dialog);
    dialog.setFields({{"QCriterion", -5.0, 100.0, {}}});
    f.value->setText("80");
    dialog.setFields({{"QCriterion", -5.0, 50.0, {}}});
    // Unlike T above, a positive Q stays in the box when the new range ends below it. Apply is
    // disabled, since 80 is outside -5 to 50.
    EXPECT_EQ(f.value->text(), "80");
    EXPECT_FALSE(f.apply->isEnabled());
}

}  // namespace
