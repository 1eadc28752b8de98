// The Solution stage of the main window under Xvfb: monitors, charts, read-outs, and real runs
// of the channel case through the window's buttons.
#include "app/mainwindow.h"
#include "base/units.h"
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "platform/atomicfile.h"
#include "post/compute/historyfft.h"
#include "post/compute/pointhistory.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "setup/model/foamcases.h"
#include "setup/model/material.h"
#include "setup/model/setup.h"
#include "setup/writers/casegeneration.h"
#include "solver/solver.h"
#include "solver/stage/caseprocesses.h"
#include "solver/stage/monitordialog.h"
#include "support/channelcase.h"
#include "support/itemtextfit.h"
#include "support/logcapture.h"
#include "support/paintcounter.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"
#include "ui_MainWindow.h"
#include "widgets/appearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>

struct SolutionStageProbe {
    MainWindow& w;
    Ui::MainWindow& ui() { return *w.ui; }
    QString& projectDir() { return w.projectDir; }
    ::Setup& setup() { return *w.setupModel; }
    Solver& solver() { return *w.solver; }
    projectManager& projects() { return *w.projectMgr; }
    int& runState() { return w.runState; }
    int& coreCount() { return w.coreCount; }
    bool& vof() { return w.vofEnabled; }
    int& iterations() { return w.iterationCount; }
    bool& heatTransfer() { return w.heatTransfer; }
    double& netMassFlow() { return w.netMassFlow; }
    QString selectedStability() const { return w.selectedStability; }
    QList<solMonPoint>& points() { return w.monitorPoints; }
    QList<solMonFace>& faces() { return w.monitorFaces; }
    QMap<QString, QLineSeries*>& residualSeries() { return w.residualSeries; }
    QMap<QString, QLineSeries*>& monitorSeries() { return w.monitorSeries; }
    QAbstractAxis* residualY() { return w.residualYAxis; }
    QValueAxis* residualX() { return w.residualXAxis; }
    QValueAxis* monitorX() { return w.monitorXAxis; }
    QValueAxis* monitorY() { return w.monitorYAxis; }
    bool checkPressed() const { return w.checkIndicatorPressed.solution; }

    void addPoint(const QString& x, const QString& y, const QString& z)
    {
        ui().lineEdit_x_sol->setText(x);
        ui().lineEdit_y_sol->setText(y);
        ui().lineEdit_z_sol->setText(z);
        w.on_pushButton_mon_point_clicked();
    }
    void populateFace() { w.populateFace(); }
    void setMonitor(const QString& name, const QString& variable) { w.setMonitor(name, variable); }
    void residual(int i, double r, const QString& v, double t = std::nan(""))
    {
        w.residualsGraph(i, r, v, t);
        w.flushSolutionCharts();
    }
    // A residual as the solver sends it, drawn at the next refresh.
    void send(int i, double r, const QString& v) { w.residualsGraph(i, r, v, std::nan("")); }
    void refresh() { w.flushSolutionCharts(); }
    QTimer& refreshTimer() { return *w.chartRefreshTimer; }
    void monitor(double x, double v, const QString& name, const QString& var)
    {
        w.monitoringGraph(x, v, name, var);
        w.flushSolutionCharts();
    }
    void updateMassFlow(double in, double out) { w.updateMassFlow(in, out); }
    void updateHeatBalance(double in, double out, double storage, double time)
    {
        w.updateHeatBalance(in, out, storage, time, QString(), std::nan(""));
    }
    void clearCharts() { w.clearRunCharts(); }
    void monitorAxisMode() { w.updateMonitoringAxisMode(); }
    // The residual chart as opening the project draws it from Solution/residuals.csv.
    void restoreResiduals()
    {
        projectContents contents;
        contents.folder = projectDir();
        projects().reloadSolutionData(contents);
        const projectSolutionData data = contents.solutionData.value_or(projectSolutionData());
        w.restoreResidualChart(data.residualSeries);
    }
    qsizetype storedPoints(const QLineSeries* series)
    {
        return w.chartData.value(const_cast<QLineSeries*>(series)).size();
    }
    std::string status() { return ui().statusBar->currentMessage().toStdString(); }
    void saveMonitoring() { w.saveMonitoringToVrix(); }
    void simFinished() { w.simFinished(); }
    void open(const QString& file) { w.openProjectFile(file); }
    void run() { w.on_pushButton_solStart_clicked(); }
    void rerun() { w.on_pushButton_solRestart_clicked(); }
    void toResult() { w.on_pushButton_solNext_clicked(); }
    void newProject() { w.on_action_New_triggered(); }
    void switchUnits(int system) { w.switchUnitSystem(system); }
    void saveMonitoringChart(const QString& path)
    {
        w.saveChartImage(w.ui->graph_monitoring, path);
    }
};

namespace {

using vrix::test::writeCaseFile;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lowers a resource limit of this process for the guard's lifetime.
class ResourceLimit {
public:
    ResourceLimit(int resource, rlim_t value) : resource_(resource)
    {
        getrlimit(resource_, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = value;
        setrlimit(resource_, &limit);
    }
    ~ResourceLimit() { setrlimit(resource_, &previous_); }

private:
    int resource_;
    rlimit previous_{};
};

// The lowest file descriptor not in use: a limit of that many lets nothing more be opened.
rlim_t descriptorsInUse()
{
    const int free = ::open("/dev/null", O_RDONLY);
    ::close(free);
    return rlim_t(free);
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The share of an image's pixels that are light.
double lightShare(const QImage& image)
{
    qint64 light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            light += QColor(image.pixel(x, y)).lightness() > 200;
    return double(light) / std::max<qint64>(1, qint64(image.width()) * image.height());
}

// A closed box around the channel's mesh, as the Mesh stage leaves the geometry for the
// inside tests of monitor points.
bool writeChannelGeometry(const QString& project)
{
    const double X = 0.8, Y = 0.4, Z = 0.2;
    const double v[8][3] = {{0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0},
                            {0, 0, Z}, {X, 0, Z}, {X, Y, Z}, {0, Y, Z}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    QString text = "solid box\n";
    for (const auto& t : f) {
        text += " facet normal 0 0 0\n  outer loop\n";
        for (int k : t)
            text += QString("   vertex %1 %2 %3\n").arg(v[k][0]).arg(v[k][1]).arg(v[k][2]);
        text += "  endloop\n endfacet\n";
    }
    text += "endsolid box\n";
    return writeCaseFile(project + "/Mesh/constant/triSurface/add/closed_geometry.stl", text);
}

class SolutionStage : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    SolutionStageProbe p{w};
    Ui::MainWindow& ui = p.ui();
    QString project;

    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        project = p.projectDir();
        ASSERT_FALSE(project.isEmpty());
        prompt->messages.clear();
    }
    void TearDown() override
    {
        if (p.solver().isRunning())
            p.solver().stopHard();
    }
    QJsonObject projectFile() { return readJson(projectFilePath(project)); }
    QJsonObject solutionSection() { return projectFile().value("04_Solution").toObject(); }

    // The channel's mesh (of `layout`) and Setup case in the window's project, set to run
    // `iterations`, its records changed by `configure`.
    bool
    prepareChannel(int iterations,
                   const vrix::test::ChannelLayout& layout = vrix::test::projectChannelLayout(),
                   const std::function<void(::Setup&)>& configure = {})
    {
        if (!vrix::test::makeProjectChannel(project, {}, {}, {}, layout) ||
            !writeChannelGeometry(project))
            return false;
        ::Setup& setup = p.setup();
        setup.setPath(project);
        vrix::test::setChannelRecords(setup, iterations);
        setup.fluidMaterial = lookupMaterial("Air");
        if (configure)
            configure(setup);
        // A transient run's settings are the configured ones: the Solver reads its schedule
        // from them.
        const QJsonObject settings{{"steady", setup.steady},
                                   {"heat_transfer", setup.heat_transfer},
                                   {"time_step", setup.steady ? 1.0 : setup.time_step},
                                   {"write_interval", setup.steady ? iterations : setup.write_interval}};
        return p.projects().updateProjectFile(
                   project, projectManager::MissingFile::Refuse,
                   [&](QJsonObject& doc) {
                       QJsonObject s = doc.value("03_Setup").toObject();
                       s.insert("setup_set", settings);
                       doc.insert("03_Setup", s);
                       return true;
                   },
                   false) &&
               generateCase(setup).written;
    }
    template <typename Condition>
    bool waitFor(Condition done, int ms)
    {
        return QTest::qWaitFor(done, ms);
    }
};

}  // namespace

TEST_F(SolutionStage, StartsWithEmptyChartsAndTheComboPreset)
{
    QValueAxis* residual = qobject_cast<QValueAxis*>(p.residualY());
    ASSERT_NE(residual, nullptr);
    EXPECT_EQ(residual->labelFormat(), "%.1e");
    EXPECT_DOUBLE_EQ(residual->min(), 0.0);
    EXPECT_NEAR(residual->max(), 0.01099999999, 1e-15);
    EXPECT_EQ(p.monitorY()->labelFormat(), "%.2f");
    EXPECT_DOUBLE_EQ(p.monitorY()->min(), 0.0);
    EXPECT_DOUBLE_EQ(p.monitorY()->max(), 1.0);
    EXPECT_DOUBLE_EQ(p.residualX()->max(), 10.0);
    EXPECT_DOUBLE_EQ(p.monitorX()->max(), 10.0);
    EXPECT_EQ(ui.graph_residuals->chart()->title(), "Convergence graph");
    EXPECT_EQ(ui.graph_monitoring->chart()->title(), "Monitoring graph");
    // The preset last chosen is the combo's, never a name the combo does not hold.
    EXPECT_EQ(p.selectedStability(), ui.comboBox_stability->currentText());
    EXPECT_FALSE(ui.pushButton_solRestart->isEnabled());
    EXPECT_EQ(ui.pushButton_solStart->text(), "Run");
    EXPECT_EQ(ui.lineEdit_mf_imbalance->text(), "0.00  %");
    EXPECT_FALSE(ui.lineEdit_heat_imbalance->isVisibleTo(&w));

    int pos = 0;
    QString text = "1e3";
    EXPECT_NE(ui.lineEdit_x_sol->validator()->validate(text, pos), QValidator::Acceptable);
    text = "-0.25";
    EXPECT_EQ(ui.lineEdit_z_sol->validator()->validate(text, pos), QValidator::Acceptable);
}

TEST_F(SolutionStage, ResidualsAndMonitorValuesArePlotted)
{
    p.residual(1, 0.5, "p");
    p.residual(1, 0.25, "p");  // the same iteration replaces its point
    p.residual(2, 0.1, "p");
    p.residual(1, 0.9, "p");  // behind the series: dropped entirely
    p.residual(2, 0.0, "solid_T");
    ASSERT_TRUE(p.residualSeries().contains("T(solid)"));
    EXPECT_EQ(p.residualSeries()["T(solid)"]->name(), "T(solid)-res");
    EXPECT_DOUBLE_EQ(p.residualSeries()["T(solid)"]->at(0).y(), 1e-300);
    const QLineSeries* pressure = p.residualSeries()["p"];
    ASSERT_EQ(pressure->count(), 2);
    EXPECT_DOUBLE_EQ(pressure->at(0).y(), 0.25);
    const QStringList table = ui.textOutput_data->toPlainText().split('\n');
    ASSERT_EQ(table.size(), 4);
    EXPECT_TRUE(table[2].startsWith("       1      2.50e-01")) << table[2].toStdString();

    ui.checkBox_logscale->setChecked(true);
    auto* log = qobject_cast<QLogValueAxis*>(p.residualY());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(p.residualSeries()["p"]->count(), 2);
    // Decades from the smallest positive residual up to the largest: the zero residual of
    // T(solid), drawn at 1e-300, does not stretch the axis.
    EXPECT_DOUBLE_EQ(log->min(), 0.1);
    EXPECT_DOUBLE_EQ(log->max(), 1.0);
    ui.checkBox_logscale->setChecked(false);

    for (int i = 1; i <= 3; ++i)
        p.monitor(i, 5.0, "Pnt1", "p");
    EXPECT_NEAR(p.monitorY()->min(), 4.75, 1e-12);
    EXPECT_NEAR(p.monitorY()->max(), 5.25, 1e-12);
    // A value the monitor could not compute is not drawn and leaves the axis alone.
    p.monitor(4, std::nan(""), "Pnt1", "p");
    p.monitor(4, std::numeric_limits<double>::infinity(), "Face", "p");
    EXPECT_EQ(p.monitorSeries()["Pnt1 [p]"]->count(), 3);
    EXPECT_FALSE(p.monitorSeries().contains("Face [p]"));
    EXPECT_NEAR(p.monitorY()->min(), 4.75, 1e-12);
}

// Residuals a chart cannot draw: a diverging run's, up to the largest double, and the smallest
// ones. Whether they come from the solver's output or from residuals.csv of an opened project,
// on either axis, the axes stay finite and cover every residual charted, the chart is drawn,
// the table keeps every value, and what is left out of the chart is said once.
TEST_F(SolutionStage, ResidualsBeyondWhatAChartDrawsLeaveItsAxesSane)
{
    vrix::test::LogCapture log;
    const double largest = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        QList<std::pair<int, double>> rows;
        int leftOut;
    } cases[] = {
        {"1.5e308", {{1, 0.5}, {2, 1.5e308}, {3, 0.25}}, 1},
        {"1.5e307 twice", {{1, 0.5}, {2, 1.5e307}, {3, 1.5e307}}, 2},
        {"largest double", {{1, 1e-3}, {2, largest}}, 1},
        {"just charted beside a zero", {{1, 0.0}, {2, 1e298}}, 0},
        {"tiny", {{1, 1e-300}, {2, 2e-300}}, 0},
    };
    for (const auto& c : cases)
        for (const bool restored : {false, true})
            for (const bool logScale : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (restored ? " restored" : " live") +
                             (logScale ? " log" : " linear"));
                ui.checkBox_logscale->setChecked(logScale);
                p.clearCharts();
                log.lines.clear();
                if (restored) {
                    QString csv;
                    for (const auto& [iteration, residual] : c.rows)
                        csv += QString("%1,p,%2\n").arg(iteration).arg(residual, 0, 'g', 17);
                    ASSERT_TRUE(writeCaseFile(project + "/Solution/residuals.csv", csv));
                    p.restoreResiduals();
                } else {
                    for (const auto& [iteration, residual] : c.rows)
                        p.residual(iteration, residual, "p");
                }
                QAbstractAxis* axis = p.residualY();
                double low = 0, high = 0;
                if (auto* decades = qobject_cast<QLogValueAxis*>(axis)) {
                    ASSERT_TRUE(logScale);
                    low = decades->min();
                    high = decades->max();
                    EXPECT_GT(low, 0.0);
                    // Every residual charted lies on the axis.
                    for (const auto& [iteration, residual] : c.rows) {
                        if (residual > 0 && residual < 1e299) {
                            EXPECT_TRUE(residual >= low && residual <= high)
                                << residual << " off " << low << " " << high;
                        }
                    }
                } else {
                    auto* linear = qobject_cast<QValueAxis*>(axis);
                    ASSERT_NE(linear, nullptr);
                    ASSERT_FALSE(logScale);
                    low = linear->min();
                    high = linear->max();
                }
                EXPECT_TRUE(std::isfinite(low) && std::isfinite(high)) << low << " " << high;
                EXPECT_LT(high, 1e300);
                EXPECT_LT(low, high);
                const QImage drawn = ui.graph_residuals->grab().toImage();
                EXPECT_FALSE(drawn.isNull());

                const QLineSeries* series = p.residualSeries().value("p");
                ASSERT_NE(series, nullptr);
                EXPECT_EQ(p.storedPoints(series), c.rows.size() - c.leftOut);
                for (const QPointF& point : series->points())
                    EXPECT_LE(point.y(), high);
                const QString table = ui.textOutput_data->toPlainText();
                for (const auto& [iteration, residual] : c.rows)
                    EXPECT_TRUE(table.contains(QString::number(residual, 'e', 2)))
                        << table.toStdString();
                const QStringList said = log.lines.filter("left out of the convergence chart");
                EXPECT_EQ(said.size(), c.leftOut > 0 ? 1 : 0) << log.lines.join('\n').toStdString();
            }
}

// The labels of an iteration axis read the ticks they mark: whole numbers, on ranges as a run,
// a restored run and a zoom leave them. A time axis keeps its fixed ticks.
TEST_F(SolutionStage, IterationAxesLabelTheWholeNumbersTheyMark)
{
    const auto labels = [](QChartView* view) {
        view->chart()->layout()->activate();
        view->grab();
        // The axis's labels are the integer texts below the plot.
        const double below = view->chart()->plotArea().bottom();
        QStringList texts;
        for (QGraphicsItem* item : view->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                text && text->isVisible() && text->scenePos().y() >= below) {
                bool number = false;
                text->toPlainText().toInt(&number);
                if (number)
                    texts << text->toPlainText();
            }
        std::sort(texts.begin(), texts.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        return texts.join(' ').toStdString();
    };
    EXPECT_EQ(labels(ui.graph_residuals), "0 2 4 6 8 10");
    EXPECT_EQ(labels(ui.graph_monitoring), "0 2 4 6 8 10");
    p.residualX()->setRange(3.3, 7.8);  // a zoom
    EXPECT_EQ(labels(ui.graph_residuals), "4 5 6 7");
    for (int i = 1; i <= 56; ++i)
        p.residual(i, 0.1 / i, "p");
    p.residualX()->setRange(0, 57);  // a restored run, shown one iteration past its last
    EXPECT_EQ(labels(ui.graph_residuals), "0 10 20 30 40 50");
    // A long run's range is laid out with its own ticks, never one label per iteration on the
    // way there (each label is an item of the chart's scene).
    for (QValueAxis* axis : {p.residualX(), p.monitorX()})
        for (const auto& [low, high] : {std::pair{0.0, 2000.0}, {0.0, 10.0}, {-500.0, 3000.0}}) {
            axis->setRange(low, high);
            EXPECT_LT(ui.graph_residuals->scene()->items().size(), 200) << high;
            EXPECT_LT(ui.graph_monitoring->scene()->items().size(), 200) << high;
        }
    EXPECT_EQ(labels(ui.graph_residuals), "0 1000 2000 3000");

    ui.radioButton_setTransient->setChecked(true);
    p.monitorAxisMode();
    EXPECT_EQ(p.monitorX()->labelFormat(), "%.3g");
    EXPECT_EQ(p.monitorX()->tickType(), QValueAxis::TicksFixed);
}

TEST_F(SolutionStage, ProgressAndMassFlowReadouts)
{
    p.updateMassFlow(0.0, 0.3);
    EXPECT_EQ(ui.lineEdit_mf_imbalance->text(), "0.00  %");
    EXPECT_EQ(ui.lineEdit_mf_imbalance->styleSheet(), "color:green;");
    p.updateMassFlow(1.0, 0.95);
    EXPECT_EQ(ui.lineEdit_mf_imbalance->styleSheet(), "color:red;");
    // Flows that give no finite ratio: no number, no colour, and the reason in the tip.
    p.updateMassFlow(-1e-15, 1e300);
    EXPECT_EQ(ui.lineEdit_mf_imbalance->text(), "N/A");
    EXPECT_EQ(ui.lineEdit_mf_imbalance->styleSheet(), "");
    EXPECT_TRUE(ui.lineEdit_mf_imbalance->toolTip().contains("no finite ratio"))
        << ui.lineEdit_mf_imbalance->toolTip().toStdString();

    p.vof() = true;
    p.iterations() = 1000;
    p.residual(300, 0.01, "alpha.water");
    EXPECT_EQ(ui.progressBar_solution->text(), "Iteration 30%");
    p.netMassFlow() = std::nan("");
    p.switchUnits(0);
    EXPECT_EQ(ui.lineEdit_mf_imbalance->text(), "N/A");
    EXPECT_EQ(ui.label_x_26->text(), "Net mass flow, kg/s");
}

// The balance read-outs' tool tips give their flows in the unit system shown, and follow a
// change of it.
TEST_F(SolutionStage, BalanceToolTipsGiveTheirFlowsInTheChosenUnits)
{
    p.heatTransfer() = true;
    p.updateHeatBalance(10.0, 9.5, 0.25, 120);
    // A diverged outflow: the tool tip gives the face-flux sums as mass flows.
    p.updateMassFlow(2.0, std::nan(""));
    const struct {
        int system;
        const char* input;   // 10 W
        const char* stored;  // 0.25 W
        const char* flow;    // the inflow
        const char* other;   // a unit of the other system, nowhere in the tips
    } cases[] = {
        {1, "Input: 34.121416 BTU/h", "Stored energy rate: 0.85303541 BTU/h",
         "the inflow 5.40133 lb/s and the outflow nan give", " W"},
        {0, "Input: 10 W", "Stored energy rate: 0.25 W", "the inflow 2.45 kg/s and the outflow nan give", "BTU"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        p.switchUnits(c.system);
        const QString heat = ui.lineEdit_heat_imbalance->toolTip();
        EXPECT_TRUE(heat.contains(c.input)) << heat.toStdString();
        EXPECT_TRUE(heat.contains(c.stored)) << heat.toStdString();
        EXPECT_FALSE(heat.contains(QRegularExpression(QString(c.other) + "\\b")))
            << heat.toStdString();
        EXPECT_EQ(ui.label_5->toolTip(), heat);
        const QString mass = ui.lineEdit_mf_imbalance->toolTip();
        EXPECT_TRUE(mass.contains(c.flow)) << mass.toStdString();
    }
}

// A monitor point's coordinates in feet and its variable are wider than the monitoring list: the
// list wraps them, so the unit stays in view.
TEST_F(SolutionStage, TheMonitoringListShowsEveryItemWhole)
{
    ASSERT_TRUE(writeChannelGeometry(project));
    p.addPoint("0.1", "0.25", "0.1");
    p.setMonitor("Pnt1", "Umag");
    p.addPoint("0.7", "0.35", "0.15");
    p.switchUnits(1);
    QTreeWidget* tree = ui.treeWidget_solution;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Pnt1 (0.328084, 0.82021, 0.328084) ft  -  Umag");
    QTest::qWait(20);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_TRUE(vrix::test::itemTextFits(tree, tree->topLevelItem(i)))
            << tree->topLevelItem(i)->text(0).toStdString() << " in "
            << tree->visualItemRect(tree->topLevelItem(i)).width() << " x "
            << tree->visualItemRect(tree->topLevelItem(i)).height();
    p.switchUnits(0);
}

// The charts' refresh during a run draws nothing itself, the progress bar included: a repaint
// in the middle of it would paint and flush the whole window (the charts with it) while the
// run's output waits. The bar moves with the residuals and is drawn from the event loop.
TEST_F(SolutionStage, TheRefreshLeavesTheDrawingToTheEventLoop)
{
    // The Solution page on the screen, where the charts and the bar are during a run.
    ui.tabWidget->setTabEnabled(3, true);
    ui.tabWidget->setCurrentIndex(3);
    QTest::qWait(50);
    vrix::test::PaintCounter counter;
    counter.armed = false;
    qApp->installEventFilter(&counter);
    QStringList shown;
    for (int i = 1; i <= 60; ++i) {
        QCoreApplication::processEvents();
        // Falling residuals: the bar gets an estimate of the iterations to go.
        p.send(i, std::pow(10.0, -i / 20.0), "U");
        p.send(i, 0.5 * std::pow(10.0, -i / 30.0), "p");
        counter.armed = true;
        p.refresh();
        counter.armed = false;
        shown.append(ui.progressBar_solution->text());
    }
    shown.removeDuplicates();
    EXPECT_GT(shown.size(), 5) << shown.join(' ').toStdString();
    EXPECT_EQ(counter.paints, 0);

    // The window paints what the refresh changed, the bar's new value with it.
    const int value = ui.progressBar_solution->value();
    counter.armed = true;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return counter.painted.contains(ui.progressBar_solution); }, 2000));
    counter.armed = false;
    qApp->removeEventFilter(&counter);
    EXPECT_GT(value, 0);
    EXPECT_EQ(ui.progressBar_solution->text(), QString("%1%").arg(value));
}

// The next refresh is counted from the moment the window has drawn the last one, not from the
// refresh itself: the two would otherwise come back to back whenever the window takes long to
// draw.
TEST_F(SolutionStage, TheNextRefreshWaitsForTheWindowToHaveDrawnTheLastOne)
{
    ui.tabWidget->setTabEnabled(3, true);
    ui.tabWidget->setCurrentIndex(3);
    QTest::qWait(50);
    // Far from due and precise, so that a restart shows in its remaining time.
    p.refreshTimer().setInterval(600000);
    p.refreshTimer().setTimerType(Qt::PreciseTimer);
    vrix::test::PaintCounter counter;
    QWidget* chart = ui.graph_residuals->viewport();
    chart->installEventFilter(&counter);
    ui.graph_monitoring->viewport()->installEventFilter(&counter);
    // The charts are not drawn until their updates are enabled again.
    ui.graph_residuals->setUpdatesEnabled(false);
    ui.graph_monitoring->setUpdatesEnabled(false);
    p.send(1, 0.5, "p");
    p.send(2, 0.4, "p");
    p.refresh();
    p.send(3, 0.3, "p");  // a point for the next refresh
    ASSERT_TRUE(p.refreshTimer().isActive());
    QTest::qWait(300);
    const int remaining = p.refreshTimer().remainingTime();
    EXPECT_EQ(counter.paints, 0);

    ui.graph_residuals->setUpdatesEnabled(true);
    ui.graph_monitoring->setUpdatesEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.painted.contains(chart); }, 5000));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    chart->removeEventFilter(&counter);
    ui.graph_monitoring->viewport()->removeEventFilter(&counter);
    EXPECT_GT(p.refreshTimer().remainingTime(), remaining);
}

TEST_F(SolutionStage, MonitorsAreAddedAssignedAndSaved)
{
    ASSERT_TRUE(writeChannelGeometry(project));
    p.addPoint("0.1", "0.25", "0.1");
    ASSERT_EQ(ui.treeWidget_solution->topLevelItemCount(), 1);
    EXPECT_EQ(ui.treeWidget_solution->topLevelItem(0)->text(0), "Pnt1 (0.1, 0.25, 0.1) m");
    EXPECT_TRUE(ui.lineEdit_x_sol->text().isEmpty());

    // Outside every domain: a message, and nothing stored.
    p.addPoint("2", "0.1", "0.1");
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Monitoring point");
    EXPECT_EQ(prompt->messages[0].text,
              "The monitoring point is outside all volume domains.\n\n"
              "Please choose a point inside the fluid or solid region.");
    EXPECT_EQ(p.points().size(), 1);
    EXPECT_EQ(ui.lineEdit_x_sol->text(), "2");

    // A field left empty is named, not taken as 0.
    p.addPoint("0.1", "", "0.1");
    EXPECT_EQ(ui.statusBar->currentMessage(),
              "Enter the Y coordinate; an empty field is not taken as 0.");
    EXPECT_EQ(w.focusWidget(), ui.lineEdit_y_sol);
    EXPECT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(p.points().size(), 1);

    // Imperial fields hold feet: 1 ft lies inside the 0.8 m channel, 1 m would not. The
    // refusal above gives way to what was made.
    p.switchUnits(1);
    p.addPoint("1", "0.5", "0.3");
    ASSERT_EQ(p.points().size(), 2);
    EXPECT_EQ(p.points()[1].name, "Pnt2");
    EXPECT_EQ(ui.statusBar->currentMessage(), "Monitoring point Pnt2 added.");
    EXPECT_NEAR(p.points()[1].x, 0.3048, 1e-6);
    p.switchUnits(0);

    p.setMonitor("Pnt1", "Umag");
    p.setMonitor("Pnt1", "p");
    EXPECT_EQ(ui.treeWidget_solution->topLevelItem(0)->text(0),
              "Pnt1 (0.1, 0.25, 0.1) m  -  p");

    // Faces come from the Solution case's boundary; one chosen twice is one monitor.
    p.populateFace();
    EXPECT_EQ(ui.comboBox_solver_face->count(), 1);
    QString boundary = "FoamFile { class polyBoundaryMesh; object boundary; }\n5\n(\n";
    for (const char* patch : {"inlet", "outlet", "walls", "front", "back"})
        boundary += QString("    %1\n    {\n        type patch;\n        nFaces 1;\n"
                            "        startFace 0;\n    }\n")
                        .arg(patch);
    ASSERT_TRUE(writeCaseFile(project + "/Solution/constant/polyMesh/boundary", boundary + ")\n"));
    p.populateFace();
    EXPECT_EQ(ui.comboBox_solver_face->currentText(), "none");
    EXPECT_EQ(ui.comboBox_solver_face->count(), 6);
    ui.comboBox_solver_face->setCurrentText("inlet");
    ui.comboBox_solver_face->setCurrentText("none");
    ui.comboBox_solver_face->setCurrentText("inlet");
    EXPECT_EQ(p.faces().size(), 1);
    EXPECT_EQ(ui.treeWidget_solution->topLevelItemCount(), 3);

    // Unchecking a monitor disables it and saves the lists; the manageTabs write queued by
    // adding the point must not bring the older document back.
    ui.treeWidget_solution->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    p.projects().flushWrites();
    const QJsonObject solution = solutionSection();
    const QJsonArray points = solution.value("monitoringPoints").toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toObject().value("variable").toString(), "p");
    EXPECT_FALSE(points[0].toObject().value("enabled").toBool());
    EXPECT_NEAR(points[1].toObject().value("coords").toArray()[0].toDouble(), 0.3048, 1e-6);
    const QJsonArray faces = solution.value("monitoringFaces").toArray();
    ASSERT_EQ(faces.size(), 1);
    EXPECT_EQ(faces[0].toObject().value("name").toString(), "inlet");
    EXPECT_EQ(projectFile().value("00").toObject().value("current").toString(), "solution");
}

// A monitor point reads as it was typed, in the list and again once the project is opened:
// 0.045 is neither 0.04 (the double's two decimals) nor 0.05 (the float's).
TEST_F(SolutionStage, APointReadsTheSameWhenAddedAndWhenOpened)
{
    ASSERT_TRUE(writeChannelGeometry(project));
    p.addPoint("0.045", "0.2", "0.1005");
    ASSERT_EQ(ui.treeWidget_solution->topLevelItemCount(), 1);
    const QString added = ui.treeWidget_solution->topLevelItem(0)->text(0);
    EXPECT_EQ(added, "Pnt1 (0.045, 0.2, 0.1005) m");
    p.projects().flushWrites();
    p.open(projectFilePath(project));
    ASSERT_EQ(ui.treeWidget_solution->topLevelItemCount(), 1);
    EXPECT_EQ(ui.treeWidget_solution->topLevelItem(0)->text(0), added);
}

TEST_F(SolutionStage, ACheckBoxClickTogglesWithoutTheDialog)
{
    ASSERT_TRUE(writeChannelGeometry(project));
    p.addPoint("0.1", "0.1", "0.1");
    QTreeWidgetItem* item = ui.treeWidget_solution->topLevelItem(0);
    QTreeWidget* tree = ui.treeWidget_solution;
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);

    int dialogs = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<MonitorDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            d->reject();
        }
    });
    closer.start(20);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(p.points()[0].enabled);
    EXPECT_FALSE(p.checkPressed());
    EXPECT_EQ(dialogs, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, option.rect.center());
    QTest::qWait(100);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
}

TEST_F(SolutionStage, RunStopsAtMissingOrStuckSolutionInput)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::LogCapture log;
    ASSERT_TRUE(vrix::test::makeProjectChannel(project));
    p.setup().setPath(project);
    vrix::test::setChannelRecords(p.setup());
    // Setup holds only "0": the copy stops at "constant" with "0" already in place.
    ASSERT_TRUE(writeCaseFile(project + "/Setup/0/U", "FoamFile {}\n"));
    p.run();
    EXPECT_TRUE(log.lines.join('\n').contains("Run: failed to copy Setup folder: constant"));
    EXPECT_TRUE(log.lines.join('\n').contains("[ERR005]"));
    EXPECT_TRUE(QFile::exists(project + "/Solution/0/U"));
    EXPECT_EQ(p.runState(), 0);
    EXPECT_FALSE(p.solver().isRunning());

    // A Solution that cannot be emptied stops the run before anything is copied into it.
    QDir(project + "/Solution").removeRecursively();
    ASSERT_TRUE(writeCaseFile(project + "/Solution", "not a folder"));
    log.lines.clear();
    p.run();
    EXPECT_TRUE(log.lines.join('\n').contains("Run: failed to empty the Solution folder."));
    EXPECT_FALSE(log.lines.join('\n').contains("failed to copy"));
}

TEST_F(SolutionStage, ToResultWhileRunningOnlyAsksToPause)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ASSERT_TRUE(prepareChannel(2000));
    p.run();
    ASSERT_TRUE(p.solver().isRunning());
    p.toResult();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Solution");
    EXPECT_EQ(prompt->messages[0].text,
              "Pause the simulation and wait for it to stop before continuing to Result.");
    EXPECT_FALSE(QFile::exists(project + "/Result/residuals.png"));
    EXPECT_NE(ui.tabWidget->currentIndex(), 4);

    // New during the run: the solver is gone, and the buttons are those of an idle stage.
    const QString solution = project + "/Solution";
    p.newProject();
    EXPECT_FALSE(p.solver().isRunning());
    EXPECT_TRUE(vrix::solution::caseProcessIds(solution).isEmpty());
    EXPECT_EQ(ui.pushButton_solStart->text(), "Run");
    EXPECT_FALSE(ui.pushButton_solRestart->isEnabled());
    EXPECT_TRUE(p.residualSeries().isEmpty());
    EXPECT_TRUE(p.points().isEmpty());
}

TEST_F(SolutionStage, RunPauseResumeAndToResult)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::LogCapture log;
    ASSERT_TRUE(prepareChannel(2000));
    p.addPoint("0.4", "0.2", "0.1");
    p.setMonitor("Pnt1", "p");

    p.run();
    ASSERT_TRUE(p.solver().isRunning()) << log.lines.join('\n').toStdString();
    EXPECT_EQ(ui.pushButton_solStart->text(), "Pause");
    EXPECT_FALSE(ui.pushButton_solRestart->isEnabled());
    ASSERT_TRUE(waitFor([&] { return p.residualSeries().value("p") &&
                                     p.residualSeries()["p"]->count() >= 3; },
                        60000));
    // Pause shows Resume at once; the clean stop ends the run.
    p.run();
    EXPECT_EQ(ui.pushButton_solStart->text(), "Resume");
    EXPECT_TRUE(ui.pushButton_solRestart->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 60000));
    QTest::qWait(100);
    EXPECT_EQ(ui.progressBar_solution->text(), "100%");
    const int pausedAt = int(p.residualSeries()["p"]->at(p.residualSeries()["p"]->count() - 1).x());

    // The residual plotted is the one the solver takes as its initial residual.
    QFile solverLog(project + "/Solution/log.simpleFoam");
    ASSERT_TRUE(solverLog.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(solverLog.readAll());
    const qsizetype second = text.indexOf("\nTime = 2\n");
    ASSERT_GE(second, 0);
    const qsizetype solving = text.indexOf("Solving for p, Initial residual = ", second);
    const qsizetype value = solving + 34;
    const double initial = text.mid(value, text.indexOf(',', value) - value).toDouble();
    const QList<QPointF> plotted = p.residualSeries()["p"]->points();
    const auto atTwo = std::find_if(plotted.cbegin(), plotted.cend(),
                                    [](const QPointF& q) { return q.x() == 2.0; });
    ASSERT_NE(atTwo, plotted.cend());
    EXPECT_DOUBLE_EQ(atTwo->y(), initial);

    p.run();  // Resume continues the same lines
    ASSERT_TRUE(p.solver().isRunning());
    EXPECT_EQ(ui.pushButton_solStart->text(), "Pause");
    ASSERT_TRUE(waitFor([&] {
        const QLineSeries* s = p.residualSeries()["p"];
        return s->at(s->count() - 1).x() >= pausedAt + 2;
    }, 60000));
    p.run();
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 60000));
    QTest::qWait(100);
    EXPECT_FALSE(p.monitorSeries().isEmpty());
    EXPECT_TRUE(p.monitorSeries().contains("Pnt1 [p]"));

    log.lines.clear();
    ui.tabWidget->setCurrentIndex(3);  // the button is on the Solution page
    p.toResult();
    for (const char* name : {"residuals.png", "monitoring.png"}) {
        const QImage image(project + "/Result/" + name);
        EXPECT_EQ(image.size(), QSize(1200, 700)) << name;
    }
    const QJsonObject report = readJson(project + "/Result/report.json");
    EXPECT_TRUE(report.value("solution").toObject().contains("imbalance"));
    EXPECT_EQ(report.value("solution").toObject().value("stability").toString(),
              ui.comboBox_stability->currentText());
    EXPECT_EQ(projectFile().value("00").toObject().value("current").toString(), "result");
    EXPECT_EQ(ui.tabWidget->currentIndex(), 4);
    EXPECT_TRUE(log.lines.join('\n').contains("Simulation finished to Result stage initialized."));

    // Re-run throws the charts and the history away and starts again from time 0.
    log.lines.clear();
    p.rerun();
    EXPECT_EQ(ui.pushButton_solStart->text(), "Pause");
    EXPECT_TRUE(log.lines.join('\n').contains("Restart: new simulation started from t=0."))
        << log.lines.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return p.residualSeries().value("p") &&
                                     p.residualSeries()["p"]->count() > 0; },
                        60000));
    EXPECT_LE(p.residualSeries()["p"]->at(0).x(), 2);
    p.run();
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 60000));
}

// The channel run transient with an adaptive time step of at most 1 ms, saved every 10 steps
// (every 0.01 s) up to 0.5 s, on one core and on two: Pause lands off the save grid, the
// solver stops at its next save, and after Resume the saved times are exactly the multiples
// of 0.01 s up to and including the end time (on two ranks as reconstructed), evenly spaced
// for a time history across the pause; the project opened again shows the run's times and end.
TEST_F(SolutionStage, PauseAndResumeKeepTheSaveScheduleAndTheEndTime)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const double interval = 0.01, end = 0.5;
    for (int cores : {1, 2}) {
        SCOPED_TRACE(cores);
        vrix::test::LogCapture log;
        prompt->messages.clear();
        ASSERT_TRUE(prepareChannel(10, vrix::test::projectChannelLayout(), [&](::Setup& s) {
            s.steady = false;
            s.adaptive = true;
            s.time_step = 0.001;
            s.total_step = end;
            s.write_interval = 10;
        }));
        p.runState() = 0;
        p.coreCount() = cores;
        p.run();
        ASSERT_TRUE(p.solver().isRunning()) << log.lines.join('\n').toStdString();
        // A tenth of the way in, off the save grid.
        ASSERT_TRUE(waitFor([&] {
            const QLineSeries* s = p.residualSeries().value("p");
            return s && s->count() >= 100;
        }, 120000));
        p.run();
        const std::string pausing = p.status();
        EXPECT_EQ(pausing.rfind("Pausing: the solver stops at its next saved time, t = ", 0), 0u)
            << pausing;
        ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 120000));
        QTest::qWait(200);
        const QString solution = project + "/Solution";
        const auto savedTimes = [&] {
            QList<double> times;
            for (const QString& name : QDir(solution).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                bool number = false;
                const double t = name.toDouble(&number);
                if (number && t > 0)
                    times.append(t);
            }
            std::sort(times.begin(), times.end());
            return times;
        };
        const QList<double> paused = savedTimes();
        ASSERT_FALSE(paused.isEmpty());
        const double pausedAt = paused.last();
        EXPECT_LT(pausedAt, end);
        const QString at = QString::number(pausedAt, 'g', 12);
        EXPECT_EQ(pausing, "Pausing: the solver stops at its next saved time, t = " +
                               at.toStdString() + " s.");
        ASSERT_FALSE(prompt->messages.isEmpty());
        EXPECT_EQ(prompt->messages.last().title, "Simulation");
        EXPECT_EQ(prompt->messages.last().text,
                  "Simulation paused at t = " + at + " s. It can be resumed from there.");
        EXPECT_EQ(p.status(), "Simulation paused at t = " + at.toStdString() +
                                  " s. Resume to continue it, or To Result to view the results.");

        prompt->messages.clear();
        p.run();  // Resume
        ASSERT_TRUE(p.solver().isRunning()) << log.lines.join('\n').toStdString();
        ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 120000));
        QTest::qWait(200);
        ASSERT_FALSE(prompt->messages.isEmpty());
        EXPECT_EQ(prompt->messages.last().text, "Simulation completed successfully!");

        const QList<double> times = savedTimes();
        const int count = int(std::lround(end / interval));
        ASSERT_EQ(times.size(), count) << QDir(solution).entryList(QDir::Dirs).join(QChar(32)).toStdString();
        for (int k = 1; k <= count; ++k)
            EXPECT_NEAR(times.at(k - 1), k * interval, 1e-9) << "save " << k;
        // A history of the saved times across the pause is evenly spaced, as the FFT needs.
        QString error;
        const std::optional<QList<double>> history = historyTimes(times, interval, end, error);
        ASSERT_TRUE(history) << error.toStdString();
        QList<std::pair<double, double>> samples;
        for (double t : *history)
            samples.append({t, std::sin(t)});
        const FftSampling sampling = checkFftSampling(samples);
        EXPECT_TRUE(sampling.ok) << sampling.message.toStdString();
        EXPECT_NEAR(sampling.dt, interval, 1e-12);
        if (cores == 2) {
            EXPECT_TRUE(QFileInfo::exists(solution + "/processor1"));
        }

        // Opened again, the stage shows the run as it ended: the time of every step in the
        // table, up to the end time in the last row, and the full bar.
        p.projects().flushWrites();
        p.open(projectFilePath(project));
        ASSERT_EQ(p.projectDir(), project);
        const QStringList rows = ui.textOutput_data->toPlainText().split('\n');
        ASSERT_GT(rows.size(), 2);
        const QString last = rows.last().simplified();
        EXPECT_EQ(last.section(QChar(32), 1, 1).toStdString(), "0.5") << last.toStdString();
        const QRegularExpression noTime("^\\s*\\d+\\s+-\\s");
        for (const QString& row : rows)
            EXPECT_FALSE(noTime.match(row).hasMatch()) << row.toStdString();
        EXPECT_EQ(ui.progressBar_solution->text(), "100%");
    }
}

// A channel one cell thick between its symmetry sides, as a 2-D case is meshed, whose velocity
// across the layer is zero by the geometry. Heated by 10 W through its walls and run from the
// window, it ends on the thermal stop well before its iteration limit, with the balance shown;
// without heat, it ends on the residual stop.
TEST_F(SolutionStage, AOneCellThickChannelEndsOnItsConvergenceStop)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::LogCapture log;
    const vrix::test::ChannelLayout slab = vrix::test::oneCellThickChannelLayout();
    constexpr int kLimit = 1500;
    const struct {
        const char* name;
        bool heated;
        const char* stop;  // the log line of the stop request
        const char* end;   // the log line of the run's end
    } cases[] = {
        {"heated by 10 W", true, "Thermal convergence reached at iteration (\\d+)",
         "Thermal convergence reached: final residuals and heat imbalance satisfied"},
        {"without heat", false, "Final residual convergence reached at iteration (\\d+)",
         "Simulation completed successfully!"},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        ASSERT_TRUE(prepareChannel(kLimit, slab, [&](::Setup& s) {
            s.heat_transfer = c.heated;
            s.flow_mode = false;
            s.inlets[0].U = 0.1;
            s.walls[0].thermalType = c.heated ? "heatFlux" : "zeroGradient";
            s.walls[0].heatFlux = 10.0 / (2 * 0.8 * 0.2);
        }));
        p.heatTransfer() = c.heated;
        QSignalSpy finished(&p.solver(), &Solver::simFinishedToMainWin);
        if (first)
            p.run();
        else
            p.rerun();
        first = false;
        ASSERT_TRUE(p.solver().isRunning()) << log.lines.join('\n').toStdString();
        ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, 120000));
        EXPECT_TRUE(log.lines.join('\n').contains(c.end)) << log.lines.join('\n').toStdString();
        const QRegularExpressionMatch stop =
            QRegularExpression(QLatin1String(c.stop)).match(log.lines.join('\n'));
        ASSERT_TRUE(stop.hasMatch()) << log.lines.join('\n').toStdString();
        EXPECT_LT(stop.captured(1).toInt(), kLimit);
        EXPECT_LT(p.solver().currentIteration(), kLimit);
        if (!c.heated)
            continue;
        const QString balance = ui.lineEdit_heat_imbalance->toolTip();
        for (const char* flow : {"Input", "Output"}) {
            const QRegularExpressionMatch m =
                QRegularExpression(QLatin1String(flow) + ": ([0-9.eE+-]+) W").match(balance);
            ASSERT_TRUE(m.hasMatch()) << balance.toStdString();
            EXPECT_NEAR(m.captured(1).toDouble(), 10.0, 0.2) << flow;
        }
    }
}

TEST_F(SolutionStage, FailedReconstructionOpensResultWithoutAdvancing)
{
    vrix::test::LogCapture log;
    // Four ranks' folders without any mesh: nothing to reconstruct from.
    for (int rank = 0; rank < 4; ++rank)
        QDir().mkpath(project + QString("/Solution/processor%1").arg(rank));
    ASSERT_TRUE(writeCaseFile(project + "/Solution/system/controlDict",
                              "FoamFile { class dictionary; object controlDict; }\n"
                              "application simpleFoam;\n"));
    p.coreCount() = 4;
    p.vof() = true;
    p.netMassFlow() = std::nan("");
    p.toResult();
    EXPECT_TRUE(log.lines.join(QChar(10)).contains("reconstructPar failed after parallel run."));
    EXPECT_EQ(ui.tabWidget->currentIndex(), 4);
    EXPECT_NE(projectFile().value("00").toObject().value("current").toString(), "result");
    const QJsonObject solution =
        readJson(project + "/Result/report.json").value("solution").toObject();
    EXPECT_TRUE(solution.contains("net_mass_flow_kg_s"));
    EXPECT_TRUE(solution.value("net_mass_flow_kg_s").isNull());
    EXPECT_EQ(solution.value("mass_flow_kind").toString(), "net");
    EXPECT_FALSE(solution.contains("Qin"));
}

// The read-out's flows of an incompressible run are volume flows; the report gets them in kg/s.
// The charts' images are made for print: light, while the window keeps its dark look.
TEST_F(SolutionStage, ToResultReportsMassFlowsAndLightCharts)
{
    ASSERT_TRUE(writeCaseFile(project + "/Solution/system/controlDict",
                              "FoamFile { class dictionary; object controlDict; }\n"
                              "application simpleFoam;\n"));
    p.setup().fluidMaterial.density = 1.225;
    // The channel of 400 mm² at 0.05 m/s.
    p.updateMassFlow(2e-5, -1.9e-5);
    p.residual(1, 0.5, "p");
    p.residual(2, 0.1, "p");
    struct LookGuard {
        int look = Appearance::current();
        ~LookGuard() { Appearance::apply(look, false); }
    } guard;
    Appearance::apply(Appearance::Modern, false);
    const QColor shown = ui.graph_residuals->chart()->backgroundBrush().color();
    ASSERT_LT(shown.lightness(), 100);

    p.toResult();
    const QJsonObject solution =
        readJson(project + "/Result/report.json").value("solution").toObject();
    EXPECT_NEAR(solution.value("Qin").toDouble(), 2.45e-5, 1e-15);
    EXPECT_NEAR(solution.value("Qout").toDouble(), 2.3275e-5, 1e-15);
    EXPECT_NEAR(solution.value("imbalance").toDouble(), 0.05, 1e-12);
    for (const char* name : {"residuals.png", "monitoring.png"}) {
        const QImage image(project + "/Result/" + name);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_GT(lightShare(image), 0.8) << name;
        EXPECT_GT(QColor(image.pixel(1, 1)).lightness(), 230) << name;
    }
    for (QChartView* view : {ui.graph_residuals, ui.graph_monitoring}) {
        EXPECT_EQ(view->chart()->backgroundBrush().color(), shown);
        EXPECT_EQ(view->backgroundBrush().color(), shown);
    }
}

// In imperial units the window's monitoring chart reads ft/s, but the image To Result saves for
// the report is the chart the window draws in SI: its axis title, labels and the range the user
// holds (autoscale off) in m/s. The window keeps its units and its range.
TEST_F(SolutionStage, ToResultSavesTheMonitoringChartInSi)
{
    ASSERT_TRUE(writeCaseFile(project + "/Solution/system/controlDict",
                              "FoamFile { class dictionary; object controlDict; }\n"
                              "application simpleFoam;\n"));
    // The Solution page on the screen, where the chart is when To Result is pressed.
    ui.tabWidget->setTabEnabled(3, true);
    ui.tabWidget->setCurrentIndex(3);
    QTest::qWait(50);
    p.switchUnits(1);
    for (int i = 1; i <= 20; ++i)
        p.monitor(i, 0.05 + 0.02 * std::sin(i / 3.0), "Pnt1", "Umag");
    ui.checkBox_autoscale->setChecked(false);
    p.monitorY()->setRange(0.15, 0.25);  // ft/s, a zoom on the line
    p.toResult();
    EXPECT_EQ(p.monitorY()->titleText(), "Value (Umag, ft/s)");
    EXPECT_DOUBLE_EQ(p.monitorY()->min(), 0.15);
    EXPECT_DOUBLE_EQ(p.monitorY()->max(), 0.25);
    const QImage saved(project + "/Result/monitoring.png");
    ASSERT_FALSE(saved.isNull());

    p.switchUnits(0);
    EXPECT_EQ(p.monitorY()->titleText(), "Value (Umag, m/s)");
    p.monitorY()->setRange(0.15 * 0.3048, 0.25 * 0.3048);
    const QString si = project + "/si.png";
    p.saveMonitoringChart(si);
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              QImage(si).convertToFormat(QImage::Format_RGB32));
}

// Flows that give no imbalance: the report and the project file hold none, not a null.
TEST_F(SolutionStage, AnImbalanceThatIsNoNumberIsNotSaved)
{
    ASSERT_TRUE(writeCaseFile(project + "/Solution/system/controlDict",
                              "FoamFile { class dictionary; object controlDict; }\n"
                              "application simpleFoam;\n"));
    p.updateMassFlow(-1e-15, 1e300);
    p.toResult();
    const QJsonObject solution =
        readJson(project + "/Result/report.json").value("solution").toObject();
    EXPECT_FALSE(solution.contains("imbalance"));
    EXPECT_TRUE(solution.value("Qout").isDouble());
    EXPECT_FALSE(solutionSection().contains("imbalance"));
    EXPECT_EQ(projectFile().value("00").toObject().value("current").toString(), "result");
}

TEST_F(SolutionStage, TwoCoreRunIsReconstructedForResult)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::LogCapture log;
    ASSERT_TRUE(prepareChannel(4));
    p.coreCount() = 2;
    p.run();
    ASSERT_TRUE(p.solver().isRunning()) << log.lines.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 120000));
    QTest::qWait(200);
    EXPECT_EQ(ui.pushButton_solStart->text(), "Resume");
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/processor1"));
    // The end of the run has put the ranks' last time back together.
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/4/U")) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(p.residualSeries().contains("p"));

    ui.tabWidget->setCurrentIndex(3);
    p.toResult();
    EXPECT_FALSE(log.lines.join('\n').contains("reconstructPar failed"));
    EXPECT_EQ(projectFile().value("00").toObject().value("current").toString(), "result");
    EXPECT_TRUE(vrix::solution::caseProcessIds(project + "/Solution").isEmpty());
}

TEST_F(SolutionStage, RerunWaitsUntilTheOldRanksAreGone)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ASSERT_TRUE(prepareChannel(2000));
    const QString solution = project + "/Solution";
    QDir().mkpath(solution);
    // A rank of the last run that outlives its launcher for a moment.
    qint64 rank = 0;
    ASSERT_TRUE(QProcess::startDetached("/bin/sh", {"-c", "sleep 1.5; true", "sh", "-case", solution},
                                        QString(), &rank));
    ASSERT_TRUE(waitFor([&] { return vrix::solution::caseProcessIds(solution).contains(rank); },
                        5000));
    QElapsedTimer clock;
    clock.start();
    p.rerun();
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_FALSE(vrix::solution::caseProcessIds(solution).contains(rank));
    EXPECT_TRUE(p.solver().isRunning());
    EXPECT_EQ(ui.pushButton_solStart->text(), "Pause");
}

TEST_F(SolutionStage, AFailedMonitorSaveNamesWhatFailed)
{
    vrix::test::LogCapture log;
    p.points() = {{"Pnt1", 0.1f, 0.1f, 0.1f, "p", true}};
    const QString file = projectFilePath(project);
    p.projects().flushWrites();
    const QByteArray stored = fileBytes(file);
    ASSERT_FALSE(stored.isEmpty());
    std::signal(SIGXFSZ, SIG_IGN);
    const struct {
        const char* name;
        std::function<void()> arrange;
        int resource;  // a limit in force while the lists are saved; -1 for none
        std::function<rlim_t()> limit;
        const char* logged;
    } cases[] = {
        {"missing file", [&] { QFile::remove(file); }, -1, nullptr,
         "saveMonitoringToVrix: cannot open: "},
        {"no JSON object", [&] { ASSERT_TRUE(writeCaseFile(file, "{ nope")); }, -1, nullptr,
         "saveMonitoringToVrix: parse error in: "},
        // The window knows the document it wrote last, so only the new file needs a
        // descriptor.
        {"no file can be made", [&] { p.saveMonitoring(); }, RLIMIT_NOFILE, descriptorsInUse,
         "saveMonitoringToVrix: cannot write: "},
        {"write cut short", [] {}, RLIMIT_FSIZE, [] { return rlim_t(64); },
         "saveMonitoringToVrix: commit failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vrix::platform::writeFileAtomically(file, stored));
        c.arrange();
        const QByteArray before = fileBytes(file);
        log.lines.clear();
        {
            std::optional<ResourceLimit> limit;
            if (c.resource >= 0)
                limit.emplace(c.resource, c.limit());
            p.saveMonitoring();
        }
        const QStringList saves = log.lines.filter("saveMonitoringToVrix");
        ASSERT_EQ(saves.size(), 1) << log.lines.join('\n').toStdString();
        EXPECT_TRUE(saves[0].endsWith(c.logged + file)) << saves[0].toStdString();
        EXPECT_TRUE(saves[0].contains("Warning")) << saves[0].toStdString();
        EXPECT_EQ(fileBytes(file), before);
    }
}

TEST_F(SolutionStage, TheEndOfARunDrawsEveryValueTheMonitorFilesHold)
{
    // 56 stored values with an overshoot to 0.08, of which the live chart got two; and a face
    // whose values no file holds.
    p.points() = {{"Pnt1", 0.4f, 0.2f, 0.1f, "Umag", true}};
    p.faces() = {{"inlet", "p", true}};
    QString probes = "# Probe 0 (0.4 0.2 0.1)\n#       Probe             0\n#        Time\n";
    for (int i = 1; i <= 56; ++i)
        probes += QString("%1 (%2 0 0)\n").arg(i).arg(i == 12 ? 0.08 : 0.05);
    ASSERT_TRUE(writeCaseFile(project + "/Solution/postProcessing/myProbes/0/U", probes));
    p.monitor(28, 0.05, "Pnt1", "Umag");
    p.monitor(56, 0.05, "Pnt1", "Umag");
    p.monitor(56, 1.5, "inlet", "p");

    p.simFinished();
    const QLineSeries* point = p.monitorSeries().value("Pnt1 [Umag]");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(p.storedPoints(point), 56);
    EXPECT_GE(p.monitorY()->max(), 1.5);
    EXPECT_DOUBLE_EQ(p.monitorX()->max(), 56.0);
    const QLineSeries* face = p.monitorSeries().value("inlet [p]");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(p.storedPoints(face), 1);
    const QList<QPointF> drawn = point->points();
    EXPECT_TRUE(std::any_of(drawn.cbegin(), drawn.cend(),
                            [](const QPointF& q) { return q.x() == 12 && q.y() == 0.08; }));
}

TEST_F(SolutionStage, AFreshRunStartsOnEmptyChartsAndEndsWithAFullBar)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::LogCapture log;
    ASSERT_TRUE(prepareChannel(4));
    p.addPoint("0.4", "0.2", "0.1");
    p.setMonitor("Pnt1", "p");
    // What a longer run before the case was set up again left on the charts and in the table.
    for (int i = 1; i <= 56; ++i) {
        p.residual(i, 0.1 / i, "p");
        p.monitor(i, 1e6, "Pnt1", "p");
    }
    QString barAtTheBox;
    prompt->onMessage = [&](const vrix::test::ScriptedPrompt::Shown& shown) {
        if (shown.title == "Simulation")
            barAtTheBox = ui.progressBar_solution->text();
    };

    p.run();
    ASSERT_TRUE(p.solver().isRunning()) << log.lines.join('\n').toStdString();
    EXPECT_EQ(p.status(), "Simulation running...");
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 60000));
    QTest::qWait(100);

    const QString solverLog = QString::fromUtf8(fileBytes(project + "/Solution/log.simpleFoam"));
    const qsizetype steps = solverLog.count(QRegularExpression("\nTime = \\d+\n"));
    ASSERT_GT(steps, 1);
    const QLineSeries* residual = p.residualSeries().value("p");
    ASSERT_NE(residual, nullptr);
    EXPECT_EQ(p.storedPoints(residual), steps);
    EXPECT_EQ(residual->at(0).x(), 1.0);
    EXPECT_DOUBLE_EQ(p.residualX()->max(), 10.0);
    const QLineSeries* monitor = p.monitorSeries().value("Pnt1 [p]");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(p.storedPoints(monitor), steps);
    EXPECT_LT(p.monitorY()->max(), 1e5);
    const QString table = ui.textOutput_data->toPlainText();
    EXPECT_TRUE(table.contains(QString("\n%1 ").arg(steps, 8)));
    EXPECT_FALSE(table.contains("\n      56 ")) << table.toStdString();

    EXPECT_EQ(barAtTheBox.toStdString(), "100%");
    EXPECT_EQ(p.status(), "Simulation ended. Resume to continue it, or To Result to view the "
                          "results.");
}

// A run whose solver ends abnormally is not told as one that ended: the status bar says it
// failed.
TEST_F(SolutionStage, AFailedRunSaysSoInTheStatusBar)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ASSERT_TRUE(prepareChannel(4));
    ASSERT_TRUE(writeCaseFile(project + "/Setup/0/U", "FoamFile { class volVectorField; }\n"));
    p.run();
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 60000));
    QTest::qWait(100);
    ASSERT_FALSE(prompt->messages.isEmpty());
    EXPECT_EQ(prompt->messages.last().title, "Simulation Error");
    EXPECT_EQ(p.status(),
              "Simulation failed: the solver terminated abnormally. See the log for the cause.");
}

TEST_F(SolutionStage, OpeningWritesNothingIntoTheCaseAndResumeAppliesThePresets)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ASSERT_TRUE(prepareChannel(2));
    const QString solution = vrix::test::copyToSolution(project);
    ASSERT_FALSE(solution.isEmpty());
    ASSERT_TRUE(writeCaseFile(solution + "/case.foam", "\n"));
    // A run has left its log: the case is one to resume.
    ASSERT_TRUE(writeCaseFile(solution + "/log.simpleFoam", "Time = 1\n"));
    // The solved case holds its own targets and factors, none of them a preset's.
    const QString fvSolution = solution + "/system/fvSolution";
    QString text = QString::fromUtf8(fileBytes(fvSolution));
    text.replace(QRegularExpression("residualControl\\s*\\{[^}]*\\}"),
                 "residualControl\n    {\n        p 1e-2;\n        U 1e-2;\n    }");
    ASSERT_TRUE(text.contains("p 1e-2;"));
    ASSERT_TRUE(writeCaseFile(fvSolution, text));
    const QByteArray solved = fileBytes(fvSolution);
    ASSERT_TRUE(p.projects().updateProjectFile(
        project, projectManager::MissingFile::Refuse, [](QJsonObject& doc) {
            doc.insert("00", QJsonObject{{"current", "result"}, {"state", "pending"}});
            return true;
        }));

    p.open(projectFilePath(project));
    ASSERT_EQ(p.projectDir(), project);
    EXPECT_EQ(ui.pushButton_solStart->text(), "Resume");
    EXPECT_EQ(fileBytes(fvSolution), solved);

    p.run();
    ASSERT_TRUE(p.solver().isRunning());
    EXPECT_NE(fileBytes(fvSolution), solved);
    EXPECT_FALSE(QString::fromUtf8(fileBytes(fvSolution)).contains("p 1e-2;"));
    ASSERT_TRUE(waitFor([&] { return !p.solver().isRunning(); }, 60000));
}

// With an empty OpenFOAM tools folder, Run, Resume and Re-run are refused at once: before the
// Solution folder of the last run is rebuilt or any of it changed, and before Re-run waits for
// solver processes of the case that are still going.
TEST_F(SolutionStage, RunWithoutTheSolverChangesNothing)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    ASSERT_TRUE(prepareChannel(5));
    const QString solution = vrix::test::copyToSolution(project);
    ASSERT_FALSE(solution.isEmpty());
    ASSERT_TRUE(writeCaseFile(solution + "/residuals.csv", "1,p,0.5\n"));
    const QMap<QString, QByteArray> before = vrix::test::folderFiles(solution);
    // A rank of an earlier run that has not gone yet.
    QProcess rank;
    rank.start("/bin/sh", {"-c", "sleep 30", "-case", solution});
    ASSERT_TRUE(rank.waitForStarted());
    const vrix::test::FakeFoamBin bin;  // no tools at all
    for (const auto& [name, runState] : {std::pair{"Run", 0}, {"Resume", 2}, {"Re-run", 2}}) {
        SCOPED_TRACE(name);
        prompt->messages.clear();
        p.runState() = runState;
        QElapsedTimer clock;
        clock.start();
        if (QString(name) == "Re-run")
            p.rerun();
        else
            p.run();
        EXPECT_LT(clock.elapsed(), 5000);
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].text,
                  "Solver executable not found:\nsimpleFoam\n\nSearched in:\n" + bin.folder());
        const QMap<QString, QByteArray> after = vrix::test::folderFiles(solution);
        EXPECT_TRUE(after == before) << QStringList(after.keys()).join(' ').toStdString();
        EXPECT_FALSE(p.solver().isRunning());
        EXPECT_EQ(p.runState(), runState);
    }
    rank.kill();
    rank.waitForFinished();
}
