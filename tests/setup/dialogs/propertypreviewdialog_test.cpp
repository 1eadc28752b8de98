// The property preview: values, the plotted range, bad temperatures and the Preview button.
#include "setup/dialogs/propertypreviewdialog.h"

#include "setup/dialogs/materialdialogtesting.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTest>
#include <QToolTip>

#include <utility>
#include <QValueAxis>

using namespace materialtest;

namespace {
// Checks the preview dialog from two sides: propertyAt is asked for numbers worked out by hand,
// and the widgets and chart are looked up by object name and read as the user would see them. The
// small helpers fetch the axes, the curve and the value label afresh on each call, so a test reads
// the state left by the last typed temperature. The last test starts from the Material dialog and
// reaches the preview through its button instead of constructing it.
QValueAxis* axis(const PropertyPreviewDialog& preview, Qt::Orientation orientation)
{
    // value(0) gives null for an empty axis list and qobject_cast gives null for another axis
    // type, while callers dereference the result at once.
    return qobject_cast<QValueAxis*>(
        child<QChartView>(preview, "chartView")->chart()->axes(orientation).value(0));
}

QLineSeries* curve(const PropertyPreviewDialog& preview)
{
    // Series order matters: the curve is series 0 and the marker of the typed temperature is
    // series 1.
    return qobject_cast<QLineSeries*>(child<QChartView>(preview, "chartView")->chart()->series()[0]);
}

QString valueText(const PropertyPreviewDialog& preview)
{
    return child<QLabel>(preview, "label_value")->text();
}

setupMaterial namedAir()
{
    // The other members keep their defaults, and expected numbers rest on them: density 1.225
    // where it is constant, molecular weight 28.966 for the ideal gas.
    setupMaterial air;
    air.name = "Air";
    return air;
}
}  // namespace

TEST(PropertyPreview, PropertiesFollowTheMaterialsModels)
{
    const PropertyPreviewDialog idealGas(namedAir(), true, true, 0.0, nullptr);
    EXPECT_NEAR(idealGas.propertyAt("rho", 293.15), 1.2041502, 5e-8);  // 101325 Pa when unset
    EXPECT_NEAR(idealGas.propertyAt("rho", 586.3), 1.2041502 / 2, 5e-8);
    EXPECT_EQ(idealGas.propertyAt("mu", 400), idealGas.propertyAt("mu", 300));
    // nu is mu / rho: mu is constant here and doubling T halves rho, so the ratio is 2.
    EXPECT_NEAR(idealGas.propertyAt("nu", 586.3) / idealGas.propertyAt("nu", 293.15), 2.0, 1e-12);

    setupMaterial sutherland = namedAir();
    sutherland.transportModel = "sutherland";
    sutherland.As = 1e-6;
    sutherland.Ts = 100;
    sutherland.specificHeat = 1000;
    const PropertyPreviewDialog gas(sutherland, true, true, 101325.0, nullptr);
    // Sutherland's law, As * sqrt(T) / (1 + Ts / T): 1e-6 * 20 / 1.25 = 1.6e-5.
    EXPECT_NEAR(gas.propertyAt("mu", 400), 1.6e-5, 1e-18);
    // Modified Eucken relation: R = 8314.47 / 28.966 = 287.04 and Cv = 1000 - 287.04 = 712.96, so
    // k = 1.6e-5 * (1.32 * Cv + 1.77 * R) = 0.023187.
    EXPECT_NEAR(gas.propertyAt("k", 400), 0.023187, 5e-7);
    // A name the dialog does not know falls through to the conductivity.
    EXPECT_EQ(gas.propertyAt("anything", 400), gas.propertyAt("k", 400));
    EXPECT_EQ(gas.propertyAxisTitle("mu"), "Dynamic viscosity, Pa·s");
}

TEST(PropertyPreview, PlotsAroundTheTypedTemperature)
{
    PropertyPreviewDialog preview(namedAir(), true, false, 101325.0, nullptr);
    EXPECT_EQ(preview.windowTitle(), "Properties preview — Air");
    EXPECT_EQ(valueText(preview), "Density, kg/m³: 1.225");
    auto* field = child(preview, "lineEdit_temperature");
    EXPECT_EQ(field->text(), "293.15");
    struct Case {
        const char* typed;
        double from;
        double to;
    };
    // The span is 250 to 1000 K and stretches just far enough to take in the typed value: 100
    // moves the lower end, 2000 the upper, 500 neither.
    for (const Case& c : {Case{"100", 100, 1000}, Case{"2000", 250, 2000}, Case{"500", 250, 1000},
                          Case{"1000000", 250, 1e6}}) {
        field->setText(c.typed);
        EXPECT_EQ(axis(preview, Qt::Horizontal)->min(), c.from) << c.typed;
        EXPECT_EQ(axis(preview, Qt::Horizontal)->max(), c.to) << c.typed;
        EXPECT_TRUE(field->styleSheet().isEmpty());
    }
    // The typed temperature adds one point to the regular samples, even here where it equals the
    // upper end of the span.
    EXPECT_EQ(curve(preview)->count(), 302);
    auto* marker = qobject_cast<QScatterSeries*>(
        child<QChartView>(preview, "chartView")->chart()->series()[1]);
    ASSERT_EQ(marker->count(), 1);
    EXPECT_EQ(marker->at(0), QPointF(1e6, 1.225));
    // A constant property: five per cent either side.
    EXPECT_DOUBLE_EQ(axis(preview, Qt::Vertical)->min(), 1.225 * 0.95);
    EXPECT_DOUBLE_EQ(axis(preview, Qt::Vertical)->max(), 1.225 * 1.05);
    EXPECT_EQ(axis(preview, Qt::Vertical)->labelFormat(), "%.4g");

    // Bad temperatures keep the last chart.
    QChart* shown = child<QChartView>(preview, "chartView")->chart();
    // 1000001 is one past the limit, which the loop above still plotted at 1000000.
    for (const char* typed : {"0", "-5", "abc", "1000001"}) {
        field->setText(typed);
        EXPECT_EQ(valueText(preview),
                  "Enter a finite temperature above absolute zero (up to 1,000,000 K).");
        EXPECT_TRUE(field->styleSheet().contains("#e57373")) << typed;
        EXPECT_EQ(child<QChartView>(preview, "chartView")->chart(), shown);
    }
}

TEST(PropertyPreview, JanafMaterialsStayInTheirRange)
{
    setupMaterial m = namedAir();
    m.thermoModel = "janaf";
    m.Tlow = 300;
    m.Tcommon = 1000;
    m.Thigh = 3000;
    m.lowCpCoeffs = {3.5, 0, 0, 0, 0, 0, 0};
    m.highCpCoeffs = {4.0, 0, 0, 0, 0, 0, 0};
    PropertyPreviewDialog preview(m, true, true, 101325.0, nullptr);
    auto* field = child(preview, "lineEdit_temperature");
    // The usual starting value 293.15 lies below Tlow, so the dialog opens at 300 instead.
    EXPECT_EQ(field->text(), "300");
    child<QComboBox>(preview, "comboBox_property")->setCurrentText("Specific heat, Cp");
    EXPECT_EQ(axis(preview, Qt::Horizontal)->min(), 300);
    EXPECT_EQ(axis(preview, Qt::Horizontal)->max(), 3000);
    EXPECT_EQ(curve(preview)->count(), 303);  // with the typed and the transition temperature
    field->setText("250");
    EXPECT_EQ(valueText(preview), "Enter a temperature in the JANAF range: 300 to 3000 K.");
}

TEST(PropertyPreview, SolidsAndPowerLawFluidsListThreeProperties)
{
    setupMaterial powerLaw = namedAir();
    powerLaw.viscosityModel = "powerLaw";
    // A solid has no viscosity to list, and a power-law viscosity depends on shear rate, so
    // neither offers mu or nu.
    for (const auto& [material, fluid] : {std::pair{namedAir(), false}, std::pair{powerLaw, true}}) {
        const PropertyPreviewDialog preview(material, fluid, false, 101325.0, nullptr);
        EXPECT_EQ(comboTexts(child<QComboBox>(preview, "comboBox_property")),
                  (QStringList{"Density", "Specific heat, Cp", "Thermal conductivity"}));
    }
}

TEST(PropertyPreview, HoverShowsThePointsValues)
{
    PropertyPreviewDialog preview(namedAir(), true, false, 101325.0, nullptr);
    preview.show();
    // Emitting the chart signal directly stands in for the mouse, so the test needs no pixel
    // positions.
    emit curve(preview)->hovered(QPointF(300, 1.225), true);
    EXPECT_EQ(QToolTip::text(), "Temperature: 300 K\nDensity, kg/m³: 1.225");
    emit curve(preview)->hovered(QPointF(300, 1.225), false);
    // The tip fades out shortly after.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

TEST(PropertyPreview, PreviewButtonChecksTheFormAndOpensOneChart)
{
    UserLibraryGuard guard;
    vrix::test::ScopedPrompt prompt;
    Material dialog;
    MaterialOpening().applyTo(dialog);
    chooseMaterial(dialog, "Water");
    auto* previewButton = child<QPushButton>(dialog, "pushButton_preview");
    ASSERT_TRUE(previewButton->isEnabled());
    setText(dialog, "lineEdit_density", "0");
    previewButton->click();
    // ASSERT, because the next lines index messages[0].
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Properties preview");
    EXPECT_EQ(prompt->messages[0].text, "Enter a finite, positive density before opening the preview.");
    EXPECT_EQ(dialog.findChild<PropertyPreviewDialog*>(), nullptr);

    setText(dialog, "lineEdit_density", "1000");
    previewButton->click();
    // The second click must not leave a second preview among the dialog's children.
    previewButton->click();
    EXPECT_EQ(dialog.findChildren<PropertyPreviewDialog*>().size(), 1);
    const auto* preview = dialog.findChild<PropertyPreviewDialog*>("materialPropertiesPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->propertyAt("rho", 400), 1000.0);
    EXPECT_DOUBLE_EQ(preview->propertyAt("nu", 400), 1e-6);

    // Ideal gas at the case's reference pressure.
    MaterialOpening compressible;
    compressible.incompressible = false;
    Material gasDialog;
    // The reference pressure travels as a dynamic property of the dialog, set here before the
    // opening is applied.
    gasDialog.setProperty("previewPressurePa", 2 * 101325.0);
    compressible.applyTo(gasDialog);
    child<QPushButton>(gasDialog, "pushButton_preview")->click();
    const auto* gas = gasDialog.findChild<PropertyPreviewDialog*>();
    ASSERT_NE(gas, nullptr);
    EXPECT_NEAR(gas->propertyAt("rho", 293.15), 2 * 28.966 * 101325 / (8314.47006650545 * 293.15),
                1e-12);
}
