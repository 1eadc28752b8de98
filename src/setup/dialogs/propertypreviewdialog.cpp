/*
 * Plots one property of a material over temperature and shows its value at the typed temperature.
 * The constructor fills the property list and the temperature field, and later edits and choices
 * rerun updatePreview. That method checks the text, gets SI values from propertyAt, converts them
 * with toDisplayUnits and builds a new chart. The old chart is replaced only after the checks
 * pass, so rejected input leaves the last good plot on show. Calculations stay in SI units and
 * kelvin; conversion happens only at the field, the labels and the plotted points.
 */
#include "setup/dialogs/propertypreviewdialog.h"

#include "ui_propertypreviewdialog.h"

#include "base/units.h"
#include "setup/model/materialmodels.h"
#include "widgets/appearance.h"

#include <QChart>
#include <QCursor>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QScatterSeries>
#include <QSignalBlocker>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Per kmol, so molecular weights must be in kg/kmol wherever this is used.
constexpr double kUniversalGasConstant = 8314.47006650545;  // J/(kmol K)
constexpr double kHighestTemperature = 1e6;                 // K
// Gives 301 evenly spaced samples, both ends included.
constexpr int kIntervals = 300;

using Appearance::ChartColours;
using Appearance::chartColours;

void styleAxis(QValueAxis* axis, const ChartColours& colours)
{
    axis->setTitleBrush(colours.text);
    axis->setLabelsBrush(colours.text);
    axis->setGridLineColor(colours.grid);
}
}  // namespace

PropertyPreviewDialog::PropertyPreviewDialog(const setupMaterial& previewed, bool isFluid,
                                             bool isIdealGas, double referencePressurePa,
                                             QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::Dialog_preview>()),
      material(previewed),
      fluid(isFluid),
      idealGas(isIdealGas),
      referencePressure(referencePressurePa)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("materialPropertiesPreview"));
    setWindowTitle(tr("Properties preview — %1").arg(material.name));
    setWindowModality(Qt::WindowModal);
    // Closing destroys the dialog, so it must be created with new and callers must not use their
    // pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    // The ideal gas density is proportional to this pressure and the kinematic viscosity divides
    // by that density, so zero, negative or non-finite input falls back to one atmosphere. NaN
    // needs the isfinite test, since it fails every comparison.
    if (!std::isfinite(referencePressure) || referencePressure <= 0.0)
        referencePressure = 101325.0;

    ui->pushButton->setText(tr("Close"));
    // Push buttons in a dialog are auto-default, so without this Enter in the temperature field
    // would close the window.
    ui->pushButton->setAutoDefault(false);
    ui->pushButton->setDefault(false);
    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::close);

    QComboBox* list = ui->comboBox_property;
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The item data are the keys that propertyAt, toDisplayUnits and propertyAxisTitle compare.
    // The visible text is translated and cannot serve as a key. All three treat an unknown key as
    // conductivity.
    list->addItem(tr("Density"), QStringLiteral("rho"));
    // propertyAt handles only constant and Sutherland viscosity, so a power-law fluid gets neither
    // viscosity entry.
    if (fluid && !isPowerLawViscosity(material)) {
        list->addItem(tr("Dynamic viscosity"), QStringLiteral("mu"));
        list->addItem(tr("Kinematic viscosity"), QStringLiteral("nu"));
    }
    list->addItem(tr("Specific heat, Cp"), QStringLiteral("Cp"));
    list->addItem(tr("Thermal conductivity"), QStringLiteral("k"));
    list->setCurrentIndex(0);

    auto* validator = new QDoubleValidator(ui->lineEdit_temperature);
    // The same locale as the parsing in updatePreview, whatever the user's system locale is.
    validator->setLocale(QLocale::c());
    ui->lineEdit_temperature->setValidator(validator);
    // Must exist before the first updatePreview, which writes its result or its error message
    // here.
    label_value = new QLabel(this);
    label_value->setObjectName(QStringLiteral("label_value"));
    label_value->setWordWrap(true);
    label_value->setAlignment(Qt::AlignCenter);
    ui->verticalLayout->insertWidget(1, label_value);

    // Moves the starting temperature into the JANAF range, or the dialog could open with an error:
    // with Tlow at 300 K, 293.15 becomes 300.
    if (isJanafThermo(material))
        temperature = std::min(std::max(temperature, material.Tlow), material.Thigh);
    ui->label_temperature->setText(tr("Temperature, %1").arg(temperatureUnitLabel()));
    {
        const QSignalBlocker blocker(ui->lineEdit_temperature);
        ui->lineEdit_temperature->setText(
            QString::number(temperatureToDisplay(temperature), 'g', 12));
        updatePreview();
    }
    // Connected only after the first plot, which is why updatePreview is called directly above.
    connect(list, &QComboBox::currentIndexChanged, this, [this] { updatePreview(); });
    connect(ui->lineEdit_temperature, &QLineEdit::textChanged, this, [this] { updatePreview(); });
}

PropertyPreviewDialog::~PropertyPreviewDialog() = default;

double PropertyPreviewDialog::propertyAt(const QString& key, double t) const
{
    // At 101325 Pa and 293.15 K a molecular weight of 28.96 gives 28.96 * 101325 / (8314.47 *
    // 293.15), about 1.204 kg/m3.
    const auto density = [&] {
        return idealGas ? material.molecularWeight * referencePressure / (kUniversalGasConstant * t)
                        : material.density;
    };
    // The constant viscosity is stored as a kinematic value and is multiplied by the stored
    // density, not the ideal gas one. With 1.5e-5 and 1.2 the result is 1.8e-5 Pa·s at any
    // temperature; where the ideal gas density is 0.6, "nu" then comes out as 3e-5.
    const auto dynamicViscosity = [&] {
        return isSutherlandTransport(material) ? sutherlandViscosity(material, t)
                                               : material.viscosity * material.density;
    };
    const auto specificHeat = [&] {
        return isJanafThermo(material) ? janafCp(material, t) : material.specificHeat;
    };
    if (key == QLatin1String("rho"))
        return density();
    if (key == QLatin1String("mu"))
        return dynamicViscosity();
    if (key == QLatin1String("nu"))
        return dynamicViscosity() / density();
    if (key == QLatin1String("Cp"))
        return specificHeat();
    if (!isSutherlandTransport(material))
        return material.thermalConductivity;
    // Specific gas constant in J/(kg K); Cp minus it is the specific heat at constant volume used
    // below.
    const double r = kUniversalGasConstant / material.molecularWeight;
    // For a dynamic viscosity of 1.8e-5, Cp of 1005 and r of 287.1 this is 1.8e-5 * (1.32 * 717.9
    // + 1.77 * 287.1), about 0.0262 W/(m K).
    return dynamicViscosity() * (1.32 * (specificHeat() - r) + 1.77 * r);
}

double PropertyPreviewDialog::toDisplayUnits(const QString& key, double value) const
{
    if (key == QLatin1String("rho"))
        return densityToDisplay(value);
    // Dynamic viscosity is a pressure times seconds and kinematic viscosity an area per second.
    // Seconds do not change between unit systems, so the pressure and area conversions fit.
    if (key == QLatin1String("mu"))
        return pressureToDisplay(value);
    if (key == QLatin1String("nu"))
        return areaToDisplay(value);
    if (key == QLatin1String("Cp"))
        return specificHeatToDisplay(value);
    return conductivityToDisplay(value);
}

QString PropertyPreviewDialog::propertyAxisTitle(const QString& key) const
{
    if (key == QLatin1String("rho"))
        return tr("Density, %1").arg(densityUnitLabel());
    if (key == QLatin1String("mu"))
        return tr("Dynamic viscosity, %1·s").arg(pressureUnitLabel());
    if (key == QLatin1String("nu"))
        return tr("Kinematic viscosity, %1").arg(viscosityUnitLabel());
    if (key == QLatin1String("Cp"))
        return tr("Cp, %1").arg(specificHeatUnitLabel());
    return tr("Thermal conductivity, %1").arg(conductivityUnitLabel());
}

// Leaves the chart alone. The red border stays until updatePreview accepts a temperature and
// clears the style sheet.
void PropertyPreviewDialog::showProblem(const QString& message)
{
    label_value->setText(message);
    ui->lineEdit_temperature->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #e57373; }"));
}

void PropertyPreviewDialog::updatePreview()
{
    bool ok = false;
    const double typed = QLocale::c().toDouble(ui->lineEdit_temperature->text().trimmed(), &ok);
    const double t = temperatureFromDisplay(typed);
    const bool janaf = isJanafThermo(material);
    // The limits are tested in kelvin after conversion, so they hold for whichever unit is shown.
    // Empty or partly typed text arrives here too, as the validator lets unfinished input through,
    // and fails on ok.
    if (!ok || !std::isfinite(t) || t <= 0.0 || t > kHighestTemperature) {
        showProblem(tr("Enter a finite temperature above absolute zero (up to 1,000,000 K)."));
        return;
    }
    if (janaf && (t < material.Tlow || t > material.Thigh)) {
        showProblem(tr("Enter a temperature in the JANAF range: %1 to %2 %3.")
                        .arg(QString::number(temperatureToDisplay(material.Tlow), 'g', 7),
                             QString::number(temperatureToDisplay(material.Thigh), 'g', 7),
                             temperatureUnitLabel()));
        return;
    }
    const QString key = ui->comboBox_property->currentData().toString();
    const double value = toDisplayUnits(key, propertyAt(key, t));
    if (!std::isfinite(value) || value <= 0.0) {
        label_value->setText(tr("This property is outside the supported numeric range."));
        return;
    }
    ui->lineEdit_temperature->setStyleSheet(QString());
    temperature = t;

    // JANAF data are plotted over their whole range. Otherwise 250 to 1000 K is widened to take in
    // the typed value: 200 gives 200 to 1000, and 1500 gives 250 to 1500.
    const double t0 = janaf ? material.Tlow : std::min(t, 250.0);
    const double t1 = janaf ? material.Thigh : std::max(t, 1000.0);
    std::vector<double> samples;
    samples.reserve(kIntervals + 3);
    for (int i = 0; i <= kIntervals; ++i)
        samples.push_back(t0 + i * (t1 - t0) / kIntervals);
    // Sampling the typed temperature puts the marker exactly on the curve. Tcommon is where the
    // two JANAF coefficient sets meet, so a bend there is not cut off between samples.
    samples.push_back(t);
    if (janaf)
        samples.push_back(material.Tcommon);
    // The line joins points in list order, so the two samples added last must be moved into place.
    std::sort(samples.begin(), samples.end());

    QList<QPointF> points;
    double lo = 0.0;
    double hi = 0.0;
    for (double s : samples) {
        const double v = toDisplayUnits(key, propertyAt(key, s));
        if (!std::isfinite(v) || v <= 0.0)
            continue;
        // The first usable point seeds both bounds; starting from the initial zero would pin lo at
        // 0.
        lo = points.isEmpty() ? v : std::min(lo, v);
        hi = points.isEmpty() ? v : std::max(hi, v);
        points.append(QPointF(temperatureToDisplay(s), v));
    }
    if (points.size() < 2) {
        label_value->setText(tr("Cannot plot this numeric range."));
        return;
    }

    const ChartColours colours = chartColours();
    const QString title = propertyAxisTitle(key);
    auto* chart = new QChart();
    // Chart titles are rendered as HTML, so a name containing "<" would otherwise be read as
    // markup.
    chart->setTitle(QStringLiteral("%1 — %2").arg(ui->comboBox_property->currentText().toHtmlEscaped(),
                                                  material.name.toHtmlEscaped()));
    auto* line = new QLineSeries();
    line->append(points);
    QPen pen(colours.line);
    pen.setWidthF(1.7);
    pen.setStyle(Qt::SolidLine);
    line->setPen(pen);
    auto* marker = new QScatterSeries();
    marker->setMarkerSize(9);
    marker->setColor(QColor(QStringLiteral("#ffb43c")));
    marker->append(temperatureToDisplay(t), value);
    chart->addSeries(line);
    chart->addSeries(marker);

    auto* x = new QValueAxis();
    x->setTitleText(tr("Temperature, %1").arg(temperatureUnitLabel()));
    x->setLabelFormat(QStringLiteral("%.5g"));
    x->setRange(temperatureToDisplay(t0), temperatureToDisplay(t1));
    auto* y = new QValueAxis();
    y->setTitleText(title);
    y->setLabelFormat(QStringLiteral("%.4g"));
    // The 5 % margin keeps a constant property off the frame: 1000 throughout gives an axis from
    // 950 to 1050. The tiny floor keeps the range from having zero height, and the lower end is
    // never below 0.
    const double pad = std::max(0.05 * std::max(std::abs(lo), std::abs(hi)), 2.220446049250313e-16);
    y->setRange(std::max(lo - pad, 0.0), hi + pad);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // A series can attach only to axes of the chart it belongs to, so this has to follow addSeries
    // and addAxis.
    for (QXYSeries* series : {static_cast<QXYSeries*>(line), static_cast<QXYSeries*>(marker)}) {
        series->attachAxis(x);
        series->attachAxis(y);
    }

    chart->setBackgroundBrush(colours.background);
    chart->setPlotAreaBackgroundBrush(colours.background);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(colours.text);
    styleAxis(x, colours);
    styleAxis(y, colours);
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);

    for (QXYSeries* series : {static_cast<QXYSeries*>(line), static_cast<QXYSeries*>(marker)})
        connect(series, &QXYSeries::hovered, this, &PropertyPreviewDialog::showPointToolTip);

    // The view does not delete the chart it gives up, so the old one is fetched first and deleted
    // after the swap.
    QChart* previous = ui->chartView->chart();
    ui->chartView->setChart(chart);
    ui->chartView->setRenderHint(QPainter::Antialiasing);
    delete previous;
    // Changes only together with the chart, so tool tips name the plotted property even when a
    // newer choice in the list was rejected.
    chartKey = key;

    label_value->setText(tr("%1: %2").arg(title, QString::number(value, 'g', 8)));
}

// The point comes from the plotted series and is already in display units, so it must not be
// converted again.
void PropertyPreviewDialog::showPointToolTip(const QPointF& point, bool state)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(),
                       tr("Temperature: %1 %2\n%3: %4")
                           .arg(QString::number(point.x(), 'g', 7), temperatureUnitLabel(),
                                propertyAxisTitle(chartKey), QString::number(point.y(), 'g', 7)),
                       ui->chartView);
}
