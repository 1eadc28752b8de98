/*
 * Checks the simulation report at two levels. Most tests pass a JSON document straight to
 * simulationReportHtml and look for exact pieces of the HTML, so they need no report.json. The
 * last two write the document and images to the project's Result folder, call
 * writeSimulationReport and examine the finished PDF with the poppler command-line tools; they are
 * skipped when pdftotext is not found. The fixture's inputs carry the folders, a fixed time and
 * the optional texts, and a test sets these before it asks for the report.
 */
#include "post/reports/simulationreport.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace {
class SimulationReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(project()).mkpath("Result"));
        inputs.projectDir = project();
        inputs.outputDir = result();
        // A fixed time makes the date line predictable: "2026-03-04 05:06:07".
        inputs.now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    }
    // The folder ends in ".case" while the report is expected to call the project "Demo", so the
    // suffix has to be dropped.
    QString project() const { return dir.filePath("Demo.case"); }
    QString result() const { return project() + "/Result"; }

    void writeDocument(const QByteArray& text)
    {
        QFile f(result() + "/report.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void writeImage(const QString& name, QColor color = Qt::red)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(result() + "/" + name));
    }
    QString html(const QJsonObject& document) { return simulationReportHtml(inputs, document); }

    QTemporaryDir dir;
    SimulationReportInputs inputs;
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to 30 s. A program that cannot be started or prints nothing yields an empty string,
    // which the callers' expectations then reject.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

TEST_F(SimulationReport, FreshProjectShowsWhatIsMissing)
{
    // Without a setup section the chapter still appears, with its fallbacks: steady, heat transfer
    // disabled, an empty material name and an empty inlet list. Figures and tables that have no
    // data are replaced by a sentence saying so.
    const QString text =
        html(QJsonObject{{"geometry", QJsonObject{{"solids", 1}, {"faces", 6}}},
                         {"mesh", QJsonObject{{"cells", 2000000}, {"orthogonalityPct", 97}}}});
    for (const char* part :
         {"<h1>Vrix Simulation Report</h1><p><b>Project:</b> Demo</p>",
          "<p><b>Date:</b> 2026-03-04 05:06:07</p><hr>", "<li><b>Solids:</b> 1</li>",
          "<li><b>Cells:</b> 2000000</li>", "<li><b>Orthogonality (≥ threshold):</b> 97 %</li>",
          "<li><b>Material name:</b> </li>", "<li><b>Mode:</b> Steady</li>",
          "<li><b>Incompressible:</b> No</li>", "<li><b>Heat transfer:</b> Disabled</li>",
          "<h3>Inlets</h3><ul></ul>", "<p><em>No residuals graph available.</em></p>",
          "<p><em>No monitoring graph available.</em></p>",
          "<h3>Mass flow imbalance</h3><p><em>No mass flow data available.</em></p>",
          "<p><em>No probe points defined.</em></p>",
          "<p><em>No lines recorded in report.</em></p>", "<p><em>No planes defined.</em></p>",
          "<p><em>No vector plots recorded.</em></p>",
          "<p><em>No additional screenshots saved.</em></p>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(text.contains("Time step"));
    EXPECT_FALSE(text.contains("Sound Power"));
}

TEST_F(SimulationReport, SetupAndSolutionChapters)
{
    // The data is incomplete on purpose of the fallbacks: the inlet has no temperature, intensity
    // or length and prints 0 for them, the outlet has no pressure and prints 0 Pa, and the wall
    // has adhesion without an angle and prints 90 deg. The inlet holds both epsilon and omega; the
    // kEpsilon model selects the first. Five steps of 0.001 s make the write interval 0.005 s.
    const QJsonObject setup{
        {"material", QJsonObject{{"Name", "Air <20C>"}, {"rho", 1.2}, {"nu", 1.5e-5}, {"Cp", 1006}}},
        {"run", QJsonObject{{"steady", false}, {"dt", 0.001}, {"maxIter", 50}, {"totalTime", 1.5},
                            {"writeInterval", 5}}},
        {"physics", QJsonObject{{"heat", true}, {"turbulent", true}, {"model", "kEpsilon"},
                                {"vof", true}}},
        {"boundaries",
         QJsonObject{{"inlet", QJsonArray{QJsonObject{{"name", "in"}, {"type", "Mass flow"},
                                                      {"velocity", QJsonArray{1, 2}},
                                                      {"massFlow", 0.5}, {"epsilon", 3},
                                                      {"omega", 4}}}},
                     {"outlet", QJsonArray{QJsonObject{{"name", "out"}, {"type", "Mass flow"}}}},
                     {"walls", QJsonArray{QJsonObject{{"name", "w"}, {"flowType", "noSlip"},
                                                      {"thermalType", "heatFlux"},
                                                      {"heatFlux", 1500},
                                                      {"vofWallAdhesion", true}}}}}}};
    // Qin is given and Qout is not, so one prints its figure and the other "Not available". The
    // heat imbalance is a fraction, and 0.0123 prints as 1.23 %.
    const QJsonObject solution{{"Qin", 1.5}, {"heat_imbalance", 0.0123}, {"heat_input_W", 10}};
    writeImage("residuals.png");
    const QString text = html(QJsonObject{{"setup", setup}, {"solution", solution}});
    for (const char* part :
         {"<li><b>Material name:</b> Air &lt;20C&gt;</li>",
          "<li><b>Kinematic viscosity, ν:</b> 1.5e-05 m²/s</li>",
          "<li><b>Specific heat, Cp:</b> 1006 J/(kg·K)</li>", "<li><b>Mode:</b> Transient</li>",
          "<li><b>Mode:</b> Transient</li><li><b>Time step, Δt:</b> 0.001 s</li><li><b>Total "
          "time:</b> 1.5 s</li><li><b>Write interval:</b> 0.005 s (every 5 time steps)</li>",
          "<li><b>Model:</b> kEpsilon</li>",
          "<li><b>in</b> (Mass flow)<br>Mass flow, G: 0.5 kg/s<br>Temperature, T: 0 K"
          "<br>Turbulence intensity, I: 0 %<br>Characteristic length, L: 0 m",
          "<br>Dissipation rate, ε: 3 m2/s3</li>",
          "<li><b>out</b> (Mass flow)<br>Pressure: 0 Pa (gauge)</li>",
          "<li><b>w</b> (noSlip, heatFlux)<br>Heat flux: 1500 W/m2<br>Contact angle (phase 1): "
          "90 deg</li>",
          "<li><b>Inlet mass flow (Q<sub>in</sub>):</b> 1.5 kg/s</li>",
          "<li><b>Outlet mass flow (Q<sub>out</sub>):</b> Not available</li>",
          "<li><b>Heat imbalance:</b> 1.23 %</li></ul>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // The inlet does hold an omega of 4; it belongs to another turbulence model and must stay out.
    EXPECT_FALSE(text.contains("Specific dissipation rate"));
    // A transient run's iteration count is no length of it.
    EXPECT_FALSE(text.contains("Number of iterations"));
    EXPECT_TRUE(text.contains("<img src=\"file:///" +
                              QDir::toNativeSeparators(result() + "/residuals.png") +
                              "\" alt=\"Residuals graph\" width=\"500\">"));
}

// A compressible gas's density is told as varying, with its value at the reference state; each
// wall with heat transfer tells what holds it: a temperature, a heat flux, a convection or
// nothing (adiabatic).
TEST_F(SimulationReport, GasDensityAndThermalWalls)
{
    // Each wall carries the values of all the thermal types, so the report has to pick by
    // thermalType and not by which values are present.
    const auto wall = [](const char* name, const char* thermal) {
        return QJsonObject{{"name", name},         {"flowType", "noSlip"},
                           {"thermalType", thermal}, {"temperature", 350},
                           {"heatFlux", 1000},     {"heatTransferCoeff", 25},
                           {"ambientTemperature", 280}};
    };
    const QJsonObject setup{
        {"material", QJsonObject{{"Name", "Air"}, {"rho", 1.225}, {"rhoRef", 1.17662},
                                 {"pRef", 101325}, {"TRef", 300}}},
        {"physics", QJsonObject{{"heat", true}}},
        {"boundaries",
         QJsonObject{{"walls", QJsonArray{wall("a", "zeroGradient"), wall("b", "fixedValue"),
                                          wall("c", "heatFlux"), wall("d", "convection")}}}}};
    const QString text = html(QJsonObject{{"setup", setup}});
    for (const char* part :
         {"<li><b>Density, ρ:</b> varies (ideal gas); 1.17662 kg/m³ at 101325 Pa and 300 K</li>",
          "<li><b>a</b> (noSlip, zeroGradient)<br>Adiabatic</li>",
          "<li><b>b</b> (noSlip, fixedValue)<br>Temperature: 350 K</li>",
          "<li><b>c</b> (noSlip, heatFlux)<br>Heat flux: 1000 W/m2</li>",
          "<li><b>d</b> (noSlip, convection)<br>Heat-transfer coefficient: 25 W/(m2·K), ambient "
          "temperature: 280 K</li>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // The constant rho is given beside the reference values and must not be shown for a gas whose
    // density varies.
    EXPECT_FALSE(text.contains("1.225"));
}

// The Run type of an adaptive transient run: its maximum step, its length and its saves in
// seconds; of a steady run, its iterations and the iterations between saves.
TEST_F(SimulationReport, RunTypeInTheRunsOwnUnits)
{
    // Cuts out the section from its heading up to, but not including, the closing list tag, so the
    // last item stands at the very end of the returned text.
    const auto runType = [&](const QJsonObject& run) {
        const QString text = html(QJsonObject{{"setup", QJsonObject{{"run", run}}}});
        const qsizetype from = text.indexOf("<h3>Run type</h3>");
        return text.mid(from, text.indexOf("</ul>", from) - from);
    };
    // Without a writeControl the interval counts time steps: 5 × 0.002 s = 0.01 s. The maxIter of
    // 10 must not appear for a transient run.
    EXPECT_EQ(runType(QJsonObject{{"steady", false}, {"adaptive", true}, {"dt", 0.002},
                                  {"maxIter", 10}, {"totalTime", 1.5}, {"writeInterval", 5}}),
              QString::fromUtf8("<h3>Run type</h3><ul><li><b>Mode:</b> Transient</li><li><b>Maximum "
                                "time step, Δt:</b> 0.002 s</li><li><b>Total time:</b> 1.5 s</li>"
                                "<li><b>Write interval:</b> 0.01 s (5 × the maximum time "
                                "step)</li>"));
    EXPECT_EQ(runType(QJsonObject{{"steady", true}, {"dt", 0.1}, {"maxIter", 300},
                                  {"totalTime", 1}, {"writeInterval", 100}}),
              "<h3>Run type</h3><ul><li><b>Mode:</b> Steady</li><li><b>Number of iterations, "
              "N:</b> 300</li><li><b>Write interval:</b> 100</li>");

    // The schedule the written case holds, in its controlDict's terms.
    const struct {
        QJsonObject run;
        const char* shown;
    } schedules[] = {
        {{{"steady", true}, {"writeControl", "timeStep"}, {"writeInterval", 1000}, {"deltaT", 1}},
         "every 1000 iterations"},
        {{{"steady", true},
          {"writeControl", "adjustableRunTime"},
          {"writeInterval", 0.0005},
          {"deltaT", 1e-5}},
         "0.0005 s of pseudo-time"},
        {{{"steady", false},
          {"dt", 0.01},
          {"writeControl", "timeStep"},
          {"writeInterval", 5},
          {"deltaT", 0.01}},
         "0.05 s (every 5 time steps)"},
        {{{"steady", false},
          {"adaptive", true},
          {"dt", 0.002},
          {"writeControl", "adjustableRunTime"},
          {"writeInterval", 0.01},
          {"deltaT", 0.0001}},
         "0.01 s (5 × the maximum time step)"},
        {{{"steady", false}, {"dt", 0.002}, {"writeControl", "runTime"}, {"writeInterval", 0.1}},
         "0.1 s"},
        // No case was read: no figure is claimed.
        {{{"steady", true}, {"maxIter", 300}}, "Not available"},
    };
    // endsWith relies on the write interval being the last item of the list, and on runType
    // stopping before the closing tag.
    for (const auto& c : schedules)
        EXPECT_TRUE(runType(c.run).endsWith(QString::fromUtf8("<li><b>Write interval:</b> %1</li>")
                                                .arg(QString::fromUtf8(c.shown))))
            << c.shown << "\n"
            << runType(c.run).toStdString();
}

// Gravity as the case holds it: with buoyancy its vector and, for a Boussinesq fluid, the
// reference temperature and expansion coefficient; a two-phase case always falls under it; a
// case without a gravity file says nothing of it. Every symmetry patch is listed.
TEST_F(SimulationReport, GravityAndSymmetryPatches)
{
    const auto physicsOf = [&](const QJsonObject& physics) {
        const QString text = html(QJsonObject{{"setup", QJsonObject{{"physics", physics}}}});
        const qsizetype from = text.indexOf("<h3>Physics</h3>");
        return text.mid(from, text.indexOf("</ul>", from) - from);
    };
    const QJsonArray down{0, -9.81, 0};
    // The adjacent literals of the first case form one string, so it checks the order of the items
    // as well as their presence. With buoyancy off, the zero vector is not printed. The two-phase
    // case prints gravity but no buoyancy line, even though its flag is set.
    const struct {
        QJsonObject physics;
        QStringList shown;
        QStringList absent;
    } cases[] = {
        {{{"heat", true}, {"buoyancy", true}, {"g", down}, {"TRef", 300}, {"beta", 0.00333333}},
         {"<li><b>Buoyancy:</b> Yes</li><li><b>Gravity, g:</b> [0, -9.81, 0] m/s²</li>"
          "<li><b>Reference temperature, T<sub>ref</sub>:</b> 300 K</li>"
          "<li><b>Thermal expansion coefficient, β:</b> 0.00333333 1/K</li>"},
         {}},
        {{{"heat", true}, {"buoyancy", false}, {"g", QJsonArray{0, 0, 0}}},
         {"<li><b>Buoyancy:</b> No</li>"},
         {"Gravity", "Reference temperature", "expansion"}},
        {{{"vof", true}, {"buoyancy", true}, {"g", QJsonArray{0, 0, -9.81}}},
         {"<li><b>Gravity, g:</b> [0, 0, -9.81] m/s²</li>"},
         {"Buoyancy", "Reference temperature"}},
        {{{"heat", true}}, {}, {"Buoyancy", "Gravity"}},
    };
    // Both lists are searched within the Physics section alone, so the same words in another
    // chapter cannot decide a case.
    for (const auto& c : cases) {
        const QString text = physicsOf(c.physics);
        for (const QString& part : c.shown)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }

    // The angle brackets in the second name have to come out escaped, or the name would be read as
    // a tag and vanish from the page.
    const QJsonObject boundaries{
        {"symmetry", QJsonArray{QJsonObject{{"name", "front"}}, QJsonObject{{"name", "<back>"}}}}};
    EXPECT_TRUE(html(QJsonObject{{"setup", QJsonObject{{"boundaries", boundaries}}}})
                    .contains("<h3>Symmetry patches</h3><ul><li><b>front</b></li>"
                              "<li><b>&lt;back&gt;</b></li></ul>"));
    EXPECT_FALSE(html(QJsonObject{{"setup", QJsonObject{}}}).contains("Symmetry"));
}

// A laminar case has no turbulence inputs, whatever its stored inlets still carry.
// The setup chapter names the convection the run had, each scheme with the fields it carries,
// and a first-order run the preset that made it so.
TEST_F(SimulationReport, ConvectionSchemesOfTheRun)
{
    // In the second-order run the schemes differ by field, and the comma-separated field list is
    // printed as it stands before its scheme. The input lies in the solution section although the
    // setup chapter shows it.
    const QJsonArray secondOrder{
        QJsonObject{{"fields", "U"}, {"scheme", "bounded Gauss linearUpwind grad(U)"}},
        QJsonObject{{"fields", "T, k, epsilon"}, {"scheme", "bounded Gauss limitedLinear 1"}}};
    const QJsonArray upwind{QJsonObject{{"fields", "U, T"}, {"scheme", "bounded Gauss upwind"}}};
    const struct {
        QJsonObject solution;
        QString shown;
    } cases[] = {
        {{{"stability", "Standard"}, {"convection", QJsonObject{{"order", "second"}, {"schemes", secondOrder}}}},
         "<li><b>Convection schemes:</b> Second order: U bounded Gauss linearUpwind grad(U); T, k, "
         "epsilon bounded Gauss limitedLinear 1</li>"},
        {{{"stability", "Conservative"}, {"convection", QJsonObject{{"order", "first"}, {"schemes", upwind}}}},
         "<li><b>Convection schemes:</b> First-order upwind (Conservative stability preset): U, T "
         "bounded Gauss upwind</li>"},
    };
    for (const auto& c : cases) {
        const QString text = html(QJsonObject{{"setup", QJsonObject{}}, {"solution", c.solution}});
        const qsizetype physics = text.indexOf("<h3>Physics</h3>");
        // One comparison covers presence and place: a text that is not found has index -1, which
        // can never be greater than the position of the heading.
        EXPECT_GT(text.indexOf(c.shown), physics) << text.toStdString();
    }
    EXPECT_FALSE(html(QJsonObject{{"setup", QJsonObject{}}}).contains("Convection"));
}

TEST_F(SimulationReport, LaminarInletsListNoTurbulenceInputs)
{
    const QJsonObject inlet{{"name", "in"},
                            {"type", "Velocity"},
                            {"velocity", QJsonArray{0.05, 0, 0}},
                            {"temperature", 293},
                            {"I", 5},
                            {"L", 0.01},
                            {"k", 1e-5},
                            {"epsilon", 2e-6}};
    const QJsonObject setup{{"physics", QJsonObject{{"turbulent", false}, {"model", "kEpsilon"}}},
                            {"boundaries", QJsonObject{{"inlet", QJsonArray{inlet}}}}};
    const QString text = html(QJsonObject{{"setup", setup}});
    // The closing tag directly after the velocity shows that nothing follows it, the stored
    // temperature of 293 included, since heat transfer is not switched on.
    EXPECT_TRUE(text.contains("<li><b>in</b> (Velocity)<br>Velocity, U: [0.05, 0, 0] m/s</li>"))
        << text.toStdString();
    for (const char* absent : {"Turbulence intensity", "Characteristic length",
                               "Turbulent kinetic energy", "Dissipation rate", "<b>Model:</b>"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
}

// Temperatures belong to a case with heat transfer; without it no boundary lists one, whatever
// the stored boundaries still carry.
TEST_F(SimulationReport, TemperaturesOnlyWithHeatTransfer)
{
    // The same boundaries serve both cases, so the heat flag is the sole cause of any difference
    // between the two reports.
    const QJsonObject boundaries{
        {"inlet", QJsonArray{QJsonObject{{"name", "in"}, {"type", "Velocity"},
                                         {"velocity", QJsonArray{1, 0, 0}}, {"temperature", 293}}}},
        {"walls", QJsonArray{QJsonObject{{"name", "hot"}, {"flowType", "noSlip"},
                                         {"thermalType", "fixedValue"}, {"temperature", 350}},
                             QJsonObject{{"name", "flux"}, {"flowType", "noSlip"},
                                         {"thermalType", "heatFlux"}, {"heatFlux", 20}}}}};
    // Without heat transfer the thermal type disappears from the brackets too: "(noSlip,
    // fixedValue)" becomes "(noSlip)".
    const struct {
        bool heat;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {true,
         {"<li><b>in</b> (Velocity)<br>Velocity, U: [1, 0, 0] m/s<br>Temperature, T: 293 K</li>",
          "<li><b>hot</b> (noSlip, fixedValue)<br>Temperature: 350 K</li>",
          "<li><b>flux</b> (noSlip, heatFlux)<br>Heat flux: 20 W/m2</li>"},
         {}},
        {false,
         {"<li><b>in</b> (Velocity)<br>Velocity, U: [1, 0, 0] m/s</li>",
          "<li><b>hot</b> (noSlip)</li>", "<li><b>flux</b> (noSlip)</li>"},
         {"Temperature", "Heat flux", "fixedValue", "heatFlux"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heat ? "heat transfer" : "no heat transfer");
        const QString text = html(QJsonObject{
            {"setup", QJsonObject{{"physics", QJsonObject{{"heat", c.heat}}},
                                  {"boundaries", boundaries}}}});
        for (const QString& part : c.present)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        for (const QString& part : c.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString();
    }
}

TEST_F(SimulationReport, ResultChapterFindsThePlotsTheViewSaved)
{
    // Maps a stored variable name to the one shown. Headings and table cells use the mapped name,
    // whereas image files are looked up under the stored one, as in Pln1_T_contour.png.
    inputs.variableName = [](const QString& v) { return v == "T" ? QString("T [°F]") : v; };
    inputs.statisticsSummary = "Time average [2–5 s; saved steps]";
    // A plane's images are found by its id, so the file is still Pln1 after the plane has been
    // given another label.
    writeImage("Pln1_T_contour.png");    // plane 1, renamed "Inlet plane"
    writeImage("Pln2_U_vector.png");
    // The patch is called "inlet-1 (main)". In the file name the blank and opening bracket
    // together become one underscore, the closing bracket becomes another, and the hyphen stays;
    // the separator before U then makes the double underscore.
    writeImage("Pch_inlet-1_main__U_vector.png");
    writeImage("screenshot.png");
    writeImage("my_view.png");
    writeImage("Ln1_p.png");
    // The probe's value holds a "%1", which has to come through unchanged even if the text is
    // assembled with numbered place markers. Its third coordinate is absent and prints as 0. Ln2,
    // the contour of p on Pln2 and the vectors on "wall" have no image, so the report names the
    // file it looked for.
    const QJsonObject section{
        {"points", QJsonArray{QJsonObject{{"label", "Pnt1"}, {"variable", "T"},
                                          {"value", "5%1"}, {"coords", QJsonArray{1, 2}}}}},
        {"lines", QJsonArray{QJsonObject{{"label", "Ln1"}, {"variable", "p"}},
                             QJsonObject{{"label", "Ln2"}, {"variable", "T"}},
                             QJsonObject{{"label", ""}, {"variable", "T"}}}},
        {"planes", QJsonArray{QJsonObject{{"id", 1}, {"label", "Inlet plane"},
                                          {"contourVars", QJsonArray{"T", " "}}},
                              QJsonObject{{"id", 2}, {"label", "Pln2"}, {"hasVector", true},
                                          {"contourVars", QJsonArray{"p"}}}}},
        {"patches", QJsonArray{QJsonObject{{"name", "inlet-1 (main)"}, {"hasVector", true}},
                               QJsonObject{{"name", "wall"}, {"hasVector", true}},
                               QJsonObject{{"name", "outlet"}, {"hasVector", false}}}}};
    const QString text = html(QJsonObject{{"result", section}});
    // Builds the link through QUrl, which percent-encodes special characters, so the expected
    // addresses hold whatever the temporary folder is called.
    const auto url = [&](const QString& name) {
        return QUrl::fromLocalFile(result() + "/" + name).toString();
    };
    for (const QString& part : QStringList{
             QString("<p>Time average [2–5 s; saved steps]<br>Statistics use piecewise-linear"),
             "<tr><td>Pnt1</td><td>T [°F]</td><td>5%1</td><td>-</td><td>1</td><td>2</td><td>0</td></tr>",
             "<h4 style='margin-top:10px;'>Line: Ln1 &nbsp;&nbsp;Variable: p</h4>",
             "alt=\"Line chart for p\"",
             "<p style='color:gray;'>⚠️ Chart image not found: Ln2_T.png</p>",
             "Plane: Inlet plane (id=1) Variable: T [°F]</h4><div align=\"center\" "
             "style='margin-top:5px; margin-bottom:5px;'><img src=\"" + url("Pln1_T_contour.png"),
             "Plane: Pln2 (id=2) Variable: p</h4><p style='color:gray;'>⚠️ Image missing: "
             "Pln2_p_contour.png</p>",
             "Plane: Pln2 (id=2) Vector: U</h4><div align=\"center\" style='margin-top:5px; "
             "margin-bottom:5px;'><img src=\"" + url("Pln2_U_vector.png"),
             "Patch: inlet-1 (main) Vector: U</h4><div align=\"center\" style='margin-top:5px; "
             "margin-bottom:5px;'><img src=\"" + url("Pch_inlet-1_main__U_vector.png"),
             "Patch: wall Vector: U</h4><p style='color:gray;'>⚠️ Image missing: "
             "Pch_wall_U_vector.png</p>",
             "<p style='font-size:90%%; color:#666;'>my view</p><img src=\"" + url("my_view.png"),
             "<p style='font-size:90%%; color:#666;'></p><img src=\"" + url("screenshot.png"),
         })
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
    EXPECT_FALSE(text.contains("Patch: outlet"));
    // The line's chart belongs under its line, with the alternative text "Line chart for p", and
    // must not turn up a second time under its own file name.
    EXPECT_FALSE(text.contains(url("Ln1_p.png") + "\" alt=\"Ln1"));
    // The second contour variable of this plane is a single blank, which must not produce a
    // heading of its own.
    EXPECT_EQ(text.count("Plane: Inlet plane"), 1);
    // screenshot.png was saved first and yet comes second, so the additional images follow their
    // names and not the order of saving.
    EXPECT_LT(text.indexOf("my_view.png"), text.indexOf("screenshot.png"));
}

// Each probe's value says what it is: a statistic with its name and interval, or the value at
// the saved step it was probed in, a time in seconds in a transient run and an iteration in a
// steady one.
TEST_F(SimulationReport, EachProbeSaysWhatItsValueIs)
{
    // A statistic is named together with its interval, so this point has no "time". The value is
    // already in three-digit form and keeps its text.
    const QJsonObject rms{{"label", "Pnt1"},
                          {"variable", "Umag"},
                          {"value", "6.32e-6"},
                          {"statistic", "RMS fluctuation"},
                          {"statistics_start_s", 0.6},
                          {"statistics_end_s", 1.5},
                          {"coords", QJsonArray{0.045, 0.012, 0.01}}};
    // The value "0.094" is expected as 0.0940, filled up to three significant digits.
    const QJsonObject instant{{"label", "Pnt2"},
                              {"variable", "Umag"},
                              {"value", "0.094"},
                              {"time", "1.5"},
                              {"coords", QJsonArray{0.045, 0.012, 0.01}}};
    const QJsonObject result{{"points", QJsonArray{rms, instant}}};
    // The run section decides how "time" is read: as seconds here, and as an iteration in the
    // document below, which has no setup and therefore counts as steady.
    const QJsonObject transient{{"run", QJsonObject{{"steady", false}}}};
    const QString text = html(QJsonObject{{"setup", transient}, {"result", result}});
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "<th>Value (SI)</th><th>Shows</th><th>X, m</th>")));
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "<tr><td>Pnt1</td><td>Umag</td><td>6.32e-6 m/s</td><td>RMS fluctuation 0.6–1.5 s</td>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("<tr><td>Pnt2</td><td>Umag</td><td>0.0940 m/s</td><td>value at t = 1.5 "
                              "s</td>"));
    // Copies the point so that the document checked above keeps its own time.
    QJsonObject atIteration = instant;
    atIteration.insert("time", "300");
    const QString steady = html(QJsonObject{{"result", QJsonObject{{"points", QJsonArray{atIteration}}}}});
    EXPECT_TRUE(steady.contains("<td>0.0940 m/s</td><td>value at iteration 300</td>"));
}

// The PDF holds the text and the images; a missing or unparsable document, or a report.pdf
// that cannot be replaced, is told apart from success.
TEST_F(SimulationReport, PrintsToPdfAndTellsFailures)
{
    // pdftotext stands for the whole poppler-utils package, from which pdfimages and pdfinfo are
    // used below as well.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    vrix::test::LogCapture log;

    // report.json has not been written yet, so this call has to fail before it leaves a PDF
    // behind.
    SimulationReportOutcome missing = writeSimulationReport(inputs);
    EXPECT_FALSE(missing.written);
    EXPECT_TRUE(missing.error.startsWith("Can't open")) << missing.error.toStdString();
    EXPECT_FALSE(QFile::exists(result() + "/report.pdf"));

    // An array is valid JSON but has no sections, so the report is still produced, with the texts
    // for an empty project; "No probe points" below relies on that.
    writeDocument("[1, 2]");
    writeImage("residuals.png", Qt::blue);
    writeImage("my_view.png", Qt::green);
    // The superscripts, the minus and the degree sign must survive as searchable text, which the
    // extraction below checks.
    inputs.statisticsSummary = "Power 10⁻¹² W at 41 °F";
    const SimulationReportOutcome done = writeSimulationReport(inputs);
    ASSERT_TRUE(done.written) << done.error.toStdString();
    EXPECT_EQ(done.pdfPath, result() + "/report.pdf");
    EXPECT_EQ(log.lines.filter("✅ Report generated at: " + done.pdfPath).size(), 1)
        << log.lines.join('\n').toStdString();

    const QString text = run("pdftotext", {done.pdfPath, "-"});
    EXPECT_TRUE(text.contains("Vrix Simulation Report")) << text.toStdString();
    EXPECT_TRUE(text.contains("Power 10⁻¹² W at 41 °F"));
    EXPECT_TRUE(text.contains("No probe points")) << text.toStdString();
    // The listing starts with header lines; the pattern keeps rows that begin with two numbers and
    // the type "image". Two are expected, the residuals graph and the additional screenshot.
    const QStringList images = run("pdfimages", {"-list", done.pdfPath})
                                   .split('\n', Qt::SkipEmptyParts)
                                   .filter(QRegularExpression("^\\s*\\d+\\s+\\d+\\s+image"));
    EXPECT_EQ(images.size(), 2);
    const QString info = run("pdfinfo", {done.pdfPath});
    EXPECT_TRUE(info.contains("Pages:"));
    // The title is the project name without its suffix, followed by the name of the report.
    EXPECT_TRUE(QRegularExpression("(^|\\n)Title: +Demo - Vrix Simulation Report\\n")
                    .match(info)
                    .hasMatch())
        << info.toStdString();

    // A report.pdf that cannot be replaced is never passed off as the new one, and a folder in
    // its place is told as what it is, not as an old report.
    ASSERT_TRUE(QFile::remove(done.pdfPath));
    ASSERT_TRUE(QDir(result()).mkdir("report.pdf"));
    const SimulationReportOutcome blocked = writeSimulationReport(inputs);
    EXPECT_FALSE(blocked.written);
    EXPECT_EQ(blocked.error, "The report could not be written to " + done.pdfPath +
                                 ": a folder of that name is in the way.");
}

// A heading never stays alone at the foot of a page: however long the chapters before it, the
// probe points' heading shares its page with the table's column names.
TEST_F(SimulationReport, HeadingsStayWithWhatTheyHead)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QJsonArray points;
    for (int i = 1; i <= 3; ++i)
        points.append(QJsonObject{{"label", QString("Pnt%1").arg(i)}, {"variable", "p"},
                                  {"value", "1"}, {"coords", QJsonArray{0, 0, 0}}});
    // One more file name moves everything after it down a line. About 47 of them bring the
    // heading to the foot of the second page; the counts around it allow for other fonts.
    QJsonArray files;
    for (int count = 0; count < 40; ++count)
        files.append(QString("part%1.stl").arg(count));
    // Sixteen reports are printed, with 40 to 55 file names. At the top of each round the list
    // holds exactly count entries, and the append at the end prepares the next round.
    for (int count = 40; count < 56; ++count) {
        writeDocument(QJsonDocument(QJsonObject{{"geometry", QJsonObject{{"stlFiles", files}}},
                                                {"result", QJsonObject{{"points", points}}}})
                          .toJson());
        const SimulationReportOutcome done = writeSimulationReport(inputs);
        ASSERT_TRUE(done.written) << done.error.toStdString();
        // pdftotext ends each page with a form feed, so splitting there gives one string per page.
        const QStringList pages = run("pdftotext", {"-layout", done.pdfPath, "-"}).split('\f');
        const QStringList headed = pages.filter("Probe points");
        // The heading must occur on exactly one page; with none, first() below would have nothing
        // to return.
        ASSERT_EQ(headed.size(), 1) << count;
        const QString& page = headed.first();
        // The search for the column name starts at the heading. If the table had moved to the next
        // page, the index would be -1 and the check would fail.
        EXPECT_GT(page.indexOf("Label", page.indexOf("Probe points")), 0)
            << count << " files:\n" << page.toStdString();
        // The chapter's title goes along, and leaves no page of its own behind.
        EXPECT_TRUE(QRegularExpression("(^|\n)\\s*Result\\s*\n").match(page).hasMatch())
            << count << " files:\n" << page.toStdString();
        files.append(QString("part%1.stl").arg(count));
    }
}
