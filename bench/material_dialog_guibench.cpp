// The Material dialog and its property preview, shown on the screen:
// - PreviewKeystroke: one keystroke in the preview's temperature field (the re-plot and one
//   paint of the chart) against DirectChart, the same chart (a 302-point line, one scatter
//   point, two value axes) built and painted with Qt Charts alone;
// - PreviewOpen: a click on Preview until the chart's first paint;
// - with 500 fluids in the user's library (in a temporary data folder): choosing a material,
//   the switch to Power law and the Setup stage's opening calls, beside one read of the
//   material library.
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_gui_bench --benchmark_filter=Material
#include "guibench.h"

#include "platform/locations.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/propertypreviewdialog.h"

#include <benchmark/benchmark.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QValueAxis>

#include <functional>

namespace {

using vrix::bench::settle;
using vrix::bench::showExposed;

setupMaterial namedAir()
{
    setupMaterial air;
    air.name = QStringLiteral("Air");
    return air;
}

// Lays out and paints the chart view now, as the first paint after a change does.
void paint(QChartView* view)
{
    settle();
    view->viewport()->repaint();
}

void MaterialPreviewKeystroke(benchmark::State& state)
{
    PropertyPreviewDialog preview(namedAir(), true, true, 101325.0, nullptr);
    showExposed(preview, 648, 575);
    auto* field = preview.findChild<QLineEdit*>(QStringLiteral("lineEdit_temperature"));
    auto* view = preview.findChild<QChartView*>(QStringLiteral("chartView"));
    int i = 0;
    for (auto _ : state) {
        field->setText(++i % 2 ? QStringLiteral("300") : QStringLiteral("301"));
        paint(view);
    }
}
BENCHMARK(MaterialPreviewKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void MaterialDirectChart(benchmark::State& state)
{
    QChartView view;
    showExposed(view, 600, 460);
    int i = 0;
    for (auto _ : state) {
        const double t = ++i % 2 ? 300.0 : 301.0;
        auto* chart = new QChart();
        auto* line = new QLineSeries();
        QList<QPointF> points;
        for (int k = 0; k <= 300; ++k) {
            const double s = 250.0 + k * 750.0 / 300.0;
            points.append(QPointF(s, 28.966 * 101325.0 / (8314.47 * s)));
        }
        points.append(QPointF(t, 28.966 * 101325.0 / (8314.47 * t)));
        line->append(points);
        auto* marker = new QScatterSeries();
        marker->append(points.last());
        chart->addSeries(line);
        chart->addSeries(marker);
        auto* x = new QValueAxis();
        auto* y = new QValueAxis();
        x->setRange(250, 1000);
        y->setRange(0.3, 1.5);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (QXYSeries* series : {static_cast<QXYSeries*>(line), static_cast<QXYSeries*>(marker)}) {
            series->attachAxis(x);
            series->attachAxis(y);
        }
        QChart* previous = view.chart();
        view.setChart(chart);
        delete previous;
        paint(&view);
    }
}
BENCHMARK(MaterialDirectChart)->Unit(benchmark::kMillisecond)->UseRealTime();

void MaterialPreviewOpen(benchmark::State& state)
{
    Material dialog;
    dialog.getMatSet(false, true, false);
    showExposed(dialog, 420, 800);
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_preview"));
    for (auto _ : state) {
        button->click();
        auto* preview = dialog.findChild<PropertyPreviewDialog*>();
        showExposed(*preview, 648, 575);
        paint(preview->findChild<QChartView*>(QStringLiteral("chartView")));
        state.PauseTiming();
        delete preview;
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(MaterialPreviewOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// A user library of 500 fluids in a temporary data folder, for as long as it lives.
class ManyUserFluids {
public:
    ManyUserFluids()
    {
        previous_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.path().toUtf8());
        QJsonArray fluids;
        for (int i = 0; i < 500; ++i)
            fluids.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Fluid %1").arg(i)},
                                      {QStringLiteral("state"), QStringLiteral("Liquid")},
                                      {QStringLiteral("density"), 900.0 + i},
                                      {QStringLiteral("viscosity"), 1e-6 * (1 + i % 7)},
                                      {QStringLiteral("viscosityModel"),
                                       i % 5 ? QStringLiteral("Newtonian")
                                             : QStringLiteral("powerLaw")}});
        const QString path = vrix::platform::userMaterialsFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("Fluid"), fluids}}).toJson());
    }
    ~ManyUserFluids() { qputenv("XDG_DATA_HOME", previous_); }

private:
    QTemporaryDir home_;
    QByteArray previous_;
};

// The Setup stage's calls before it shows the dialog for a fluid domain.
void openForDomain(Material& dialog)
{
    dialog.setComponentMode(false);
    dialog.setSolidAllowed(false);
    dialog.setSpeciesMode(false);
    dialog.setDomainList({QStringLiteral("fluid")}, QStringLiteral("fluid"));
    dialog.setDomainContext(QStringLiteral("fluid"), setupMaterial(), QString(), setupMaterial());
    dialog.setDomainRoles({});
    dialog.setPreferredMaterialName(QString());
    dialog.setProperty("previewPressurePa", 101325.0);
    dialog.getMatSet(true, true, true);
    dialog.setP1Radiation(false);
    dialog.setTurbulentFlow(false);
}

void MaterialLibraryRead500(benchmark::State& state)
{
    ManyUserFluids fluids;
    for (auto _ : state)
        benchmark::DoNotOptimize(loadMaterialLibrary());
}
BENCHMARK(MaterialLibraryRead500)->Unit(benchmark::kMillisecond)->UseRealTime();

void MaterialOpening500(benchmark::State& state)
{
    ManyUserFluids fluids;
    Material dialog;
    showExposed(dialog, 420, 800);
    for (auto _ : state) {
        openForDomain(dialog);
        settle();
    }
}
BENCHMARK(MaterialOpening500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times one change of a combo of the dialog opened among 500 user fluids, alternating between
// two choices.
void timeComboChange500(benchmark::State& state, const char* combo,
                        const std::function<void(QComboBox*, bool)>& change)
{
    ManyUserFluids fluids;
    Material dialog;
    openForDomain(dialog);
    showExposed(dialog, 420, 800);
    auto* box = dialog.findChild<QComboBox*>(QString::fromLatin1(combo));
    bool odd = false;
    for (auto _ : state) {
        change(box, odd = !odd);
        settle();
    }
}

void MaterialChoose500(benchmark::State& state)
{
    timeComboChange500(state, "comboBox_material", [](QComboBox* list, bool odd) {
        list->setCurrentText(odd ? QStringLiteral("Fluid 301") : QStringLiteral("Fluid 302"));
    });
}
BENCHMARK(MaterialChoose500)->Unit(benchmark::kMillisecond)->UseRealTime();

void MaterialPowerLawSwitch500(benchmark::State& state)
{
    timeComboChange500(state, "comboBox",
                       [](QComboBox* model, bool odd) { model->setCurrentIndex(odd ? 1 : 0); });
}
BENCHMARK(MaterialPowerLawSwitch500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
