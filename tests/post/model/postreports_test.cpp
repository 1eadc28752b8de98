/*
 * Drives a Post object through its report requests and checks the texts it emits for areas,
 * statistics, flows, forces, line values and heat transfer. Displays spies on the four report
 * signals, so a test sends a request and then reads the latest text on the matching spy. The
 * SurfaceReports fixture writes an OpenFOAM case to a temporary folder, loads it and adds one
 * plane, which the requests address as number 1. A test that rewrites U, k or T loads the results
 * again before it asks, whereas phi is looked at when the request comes.
 */
#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// The texts that one request emitted on the three displays.
struct Displays {
    explicit Displays(Post& post)
        : area(&post, &Post::setSurfaceAreaValue), scalar(&post, &Post::setScalarReportValue),
          integral(&post, &Post::setIntegralReportValue), line(&post, &Post::setResultValue)
    {
    }
    // A dash stands for a signal that has not been emitted, so a silent request on a fresh spy
    // cannot pass as "N/A" or as an empty text.
    QString last(QSignalSpy& spy) const { return spy.isEmpty() ? "-" : spy.last()[0].toString(); }
    QSignalSpy area, scalar, integral, line;
};

TEST(PostReports, BeforeALoadEveryReportIsNotAvailable)
{
    vrix::test::ScopedPrompt prompt;
    Post post;
    // The last argument selects what is added: 3 gives a plane, and two calls with 2 give the end
    // points of one line, Ln1. The geometry is in place, so it is the lack of a result that makes
    // the reports unavailable.
    post.setGeoPost(0.4, 0, 0, 3);
    post.setGeoPost(0, 0.1, 0.1, 2);
    post.setGeoPost(0.8, 0.1, 0.1, 2);
    Displays shown(post);
    post.onSurfaceAreaRequest(true, "inlet", 0);
    EXPECT_EQ(shown.last(shown.area), "N/A");
    post.onSurfaceAreaRequest(false, "", 1);
    EXPECT_EQ(shown.last(shown.area), "N/A");
    // Statistics arrive on the scalar display, flows and forces on the integral one, so the two
    // loops read different spies.
    for (const char* type : {"Area average", "min", "max"}) {
        post.onSurfaceReportRequest(true, "inlet", 0, "p", type);
        EXPECT_EQ(shown.last(shown.scalar), "N/A");
    }
    for (const char* type : {"mass flow", "volumetric flow", "pressure force"}) {
        post.onSurfaceReportRequest(false, "", 1, "p", type);
        EXPECT_EQ(shown.last(shown.integral), "N/A");
    }
    post.onLineReportRequest("Ln1", "p", "max");
    EXPECT_EQ(shown.last(shown.line), "N/A");
}

// The transient channel (0.8 x 0.4 x 0.2) at time 0.3: U uniform (3 0 0), p uniform 3, and a
// face flux written in kg/s.
class SurfaceReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, so no test
        // runs on a half-built fixture.
        if (!vrix::test::openFoamAvailable())
            GTEST_SKIP() << "OpenFOAM is not installed";
        project = dir.path() + "/Demo";
        const QString solution = project + "/Solution";
        ASSERT_TRUE(vrix::test::makeTransientCase(solution));
        // The eight inlet faces add up to 7 × -0.1 - 0.2 = -0.9 kg/s and the outlet to 8 × 0.25 =
        // 2 kg/s. These sums differ from each other and from the 0.294 kg/s that the velocity
        // field gives, so a reported figure shows which source and which patch it came from.
        ASSERT_TRUE(vrix::test::writeField(
            solution + "/0.3/phi", "surfaceScalarField", "[1 0 -1 0 0 0 0]", "0",
            "    inlet { type calculated; value nonuniform List<scalar> 8(-0.1 -0.1 -0.1 -0.1 "
            "-0.1 -0.1 -0.1 -0.2); }\n"
            "    outlet { type calculated; value uniform 0.25; }\n"
            "    walls { type calculated; value uniform 0; }\n"));
        // A wall hotter than the channel, and the channel fluid's conductivity.
        ASSERT_TRUE(vrix::test::writeField(
            solution + "/0.3/T", "volScalarField", "[0 0 0 1 0 0 0]", "300",
            "    \".*\" { type zeroGradient; }\n    walls { type fixedValue; value uniform 400; }\n"
            "    \"(front|back)\" { type symmetryPlane; }\n"));
        ASSERT_TRUE(vrix::test::writeCaseFile(
            solution + "/constant/transportProperties",
            vrix::test::foamDictionary("transportProperties",
                                       "transportModel Newtonian;\nnu 1e-05;\nk 0.025;\nCp "
                                       "1005;\nrho 1.2;\n")));
        post.setPath(project);
        post.loadResults(solution);
        ASSERT_NE(post.volumeGrid(), nullptr);
        post.setGeoPost(0.4, 0, 0, 3);  // the plane x = 0.4
    }
    QTemporaryDir dir;
    QString project;
    vrix::test::ScopedPrompt prompt;
    Post post;
};

TEST_F(SurfaceReports, Areas)
{
    Displays shown(post);
    // The channel's cross-section is 0.4 × 0.2 = 0.08 m². An unknown patch has area zero, while an
    // unknown plane reads "N/A".
    for (const auto& [isPatch, patch, plane, text] :
         {std::tuple{true, "inlet", 0, "0.0800 m²"}, std::tuple{true, "nowhere", 0, "0.000 m²"},
          // A plane's area is labelled as a patch's.
          std::tuple{false, "", 1, "0.0800 m²"}, std::tuple{false, "", 7, "N/A"}}) {
        post.onSurfaceAreaRequest(isPatch, patch, plane);
        EXPECT_EQ(shown.last(shown.area), text) << patch << plane;
    }
}

TEST_F(SurfaceReports, StatisticsOnPatchesAndPlanes)
{
    Displays shown(post);
    struct Case {
        bool isPatch;
        const char* patch;
        int plane;
        const char* field;
        const char* type;
        const char* text;
    };
    // Values come at full precision (the panel rounds them as it shows them); the rest as
    // texts.
    for (const Case& c : {Case{false, "", 1, "U", "area average", "N/A"},
                          Case{false, "", 1, "Umag", "Area average", "3"},
                          Case{true, "outlet", 0, "p", "max", "3"},
                          Case{true, "outlet", 0, "pGauge", "min", "3.675"},
                          Case{false, "", 1, "yPlus", "max", "N/A"},
                          Case{false, "", 1, "", "min", "N/A"},
                          // A surface that is not there has no value (not a zero).
                          Case{false, "", 9, "p", "min", "N/A"},
                          Case{true, "nowhere", 0, "pGauge", "Area average", "N/A"}}) {
        // U is a vector and has no single statistic, while its magnitude Umag has one. The
        // kinematic p of 3 becomes 3 × 1.225 = 3.675 as pGauge.
        post.onSurfaceReportRequest(c.isPatch, c.patch, c.plane, c.field, c.type);
        const QString text = shown.last(shown.scalar);
        bool number = false;
        // The conversion sorts the expectations: "3.675" is a number and is compared within a
        // relative 1e-12, "N/A" is not and has to match as text.
        const double expected = QString(c.text).toDouble(&number);
        if (number)
            EXPECT_NEAR(text.toDouble(), expected, 1e-12 * expected)
                << c.field << " " << c.type << ": " << text.toStdString();
        else
            EXPECT_EQ(text, c.text) << c.field << " " << c.type;
    }
}

TEST_F(SurfaceReports, FlowsAndForces)
{
    Displays shown(post);
    struct Case {
        bool isPatch;
        const char* patch;
        int plane;
        const char* field;
        const char* type;
        const char* text;
    };
    // The face flux in kg/s decides a patch's mass flow; a plane integrates ρ U·n.
    for (const Case& c : {Case{true, "inlet", 0, "", "mass flow", "0.9 kg/s"},
                          Case{true, "outlet", 0, "", "mass flow", "2 kg/s"},
                          Case{false, "", 1, "", "mass flow", "0.294 kg/s"},
                          // In the mass flow's number form.
                          Case{true, "inlet", 0, "", "volumetric flow", "0.24 m³/s"},
                          Case{true, "outlet", 0, "", "volumetric flow", "0.24 m³/s"},
                          Case{false, "", 1, "p", "pressure force", "N/A"},
                          Case{true, "walls", 0, "", "pressure force", "N/A"},
                          Case{true, "walls", 0, "", "heat", "N/A"}}) {
        // The inlet's -0.9 kg/s is reported without its sign. The plane gives 1.225 × 3 m/s × 0.08
        // m² = 0.294 kg/s. The volumetric flow is 3 × 0.08 = 0.24 m³/s on both patches, so it
        // follows the velocity and not the flux in kg/s. A pressure force needs a patch as well as
        // a field name.
        post.onSurfaceReportRequest(c.isPatch, c.patch, c.plane, c.field, c.type);
        EXPECT_EQ(shown.last(shown.integral), c.text) << c.patch << " " << c.type;
    }
    // The two walls face away from each other: their pressure forces cancel, to round-off.
    post.onSurfaceReportRequest(true, "walls", 0, "p", "pressure force");
    const QRegularExpressionMatch force =
        QRegularExpression(R"(^\((\S+), (\S+), (\S+)\) N  \|F\|=(\S+) N$)")
            .match(shown.last(shown.integral));
    // A failed match would capture empty strings, which convert to 0 and satisfy the bounds below,
    // so the match is asserted first.
    ASSERT_TRUE(force.hasMatch()) << shown.last(shown.integral).toStdString();
    for (int i = 1; i <= 4; ++i)
        EXPECT_LT(std::abs(force.captured(i).toDouble()), 1e-12) << force.captured(i).toStdString();
}

// A slow flow: figures that the panel's decimals would print as zero keep three digits.
TEST_F(SurfaceReports, SmallFiguresDoNotReadAsZero)
{
    const QString time = project + "/Solution/0.3/";
    const QString all = "    \".*\" { type zeroGradient; }\n"
                        "    \"(front|back)\" { type symmetryPlane; }\n";
    ASSERT_TRUE(vrix::test::writeField(time + "U", "volVectorField", "[0 1 -1 0 0 0 0]",
                                       "(0.003175 0 0)", all));
    ASSERT_TRUE(
        vrix::test::writeField(time + "k", "volScalarField", "[0 2 -2 0 0 0 0]", "0.00254", all));
    // The fixture loaded the old fields in SetUp; the new U and k count from this load on.
    post.loadResults(project + "/Solution");
    Displays shown(post);
    // The flow is 0.003175 m/s × 0.08 m² = 0.000254 m³/s, which three decimals would show as
    // 0.000.
    post.onSurfaceReportRequest(true, "inlet", 0, "", "volumetric flow");
    EXPECT_EQ(shown.last(shown.integral), "0.000254 m³/s");
    post.onSurfaceReportRequest(true, "inlet", 0, "k", "area average");
    // At full precision: the panel shows it with three digits, "0.00254".
    EXPECT_NEAR(shown.last(shown.scalar).toDouble(), 0.00254, 1e-9);
}

TEST_F(SurfaceReports, LineLeavingTheMeshAveragesItsValidStretch)
{
    Displays shown(post);
    // The line runs from x = 0.4 to 1.6 but the channel ends at 0.8, so a third of it lies in the
    // mesh. Counting the rest as zero would give an average Ux near 3 × 0.4 / 1.2 = 1 and a lowest
    // T of 0, instead of 3 and 300.
    post.setGeoPost(0.4, 0.2, 0.1, 2);
    post.setGeoPost(1.6, 0.2, 0.1, 2);
    post.setGeoPost(0.1, 0.1, 0.1, 2);
    post.setGeoPost(0.1, 0.1, 0.1, 2);  // refused: no length
    for (const auto& [field, type, text] :
         {std::tuple{"Ux", "average", "3"}, std::tuple{"p", "max", "3"},
          std::tuple{"T", "min", "300"}, std::tuple{"nut", "min", "N/A"}}) {
        post.onLineReportRequest("Ln1", field, type);
        const QString value = shown.last(shown.line);
        if (QString(text) == "N/A")
            EXPECT_EQ(value, text) << field;
        else
            EXPECT_NEAR(value.toDouble(), QString(text).toDouble(), 1e-9) << field;
    }
    // The refused line took no label, so Ln2 is an unknown line here.
    post.onLineReportRequest("Ln2", "p", "max");
    EXPECT_EQ(shown.last(shown.line), "N/A");
}

}  // namespace

namespace {

TEST_F(SurfaceReports, HeatFromAHotterWallEntersTheFluid)
{
    vrix::test::LogCapture log;
    Displays shown(post);
    post.onSurfaceReportRequest(true, "walls", 0, "", "total heat-transfer rate");
    // The first heat report has to compute the temperature gradient, so it emits an interim text
    // and then the result, which makes two signals.
    ASSERT_EQ(shown.integral.size(), 2);
    EXPECT_EQ(shown.integral[0][0].toString(), "Calculating…");
    const QString rate = shown.last(shown.integral);
    ASSERT_TRUE(rate.endsWith(" W")) << rate.toStdString() << log.lines.join('\n').toStdString();
    // The wall is at 400 K and the fluid at 300 K, so a positive rate means heat going into the
    // fluid.
    EXPECT_GT(rate.section(' ', 0, 0).toDouble(), 0.0);
    EXPECT_TRUE(QFileInfo::exists(project + "/Solution/0.3/vrixGradT"));

    // The cached data serves the next report without a new run.
    post.onSurfaceReportRequest(true, "walls", 0, "", "average heat flux");
    // One more signal than before: with the gradient at hand there is no interim text.
    EXPECT_EQ(shown.integral.size(), 3);
    EXPECT_TRUE(shown.last(shown.integral).endsWith(" W/m²"));
    EXPECT_GT(shown.last(shown.integral).section(' ', 0, 0).toDouble(), 0.0);
    post.onSurfaceReportRequest(false, "", 1, "", "total heat-transfer rate");
    EXPECT_TRUE(shown.last(shown.integral).endsWith(" W"));

    // An up-to-date gradient starts no process after a reload.
    ASSERT_TRUE(QFile::remove(project + "/Solution/log.vrixHeatGradient"));
    post.loadResults(project + "/Solution");
    post.onSurfaceReportRequest(true, "walls", 0, "", "total heat-transfer rate");
    EXPECT_EQ(shown.last(shown.integral), rate);
    EXPECT_FALSE(QFileInfo::exists(project + "/Solution/log.vrixHeatGradient"));
}

TEST_F(SurfaceReports, HeatReportFailuresAreLogged)
{
    Displays shown(post);
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* warning;
    };
    const QString solution = project + "/Solution";
    // The damages add up, because nothing is restored between cases: T is still torn when the
    // material file is damaged, and that file is still damaged when T is removed. The order of the
    // list is therefore part of the test.
    const std::vector<Case> cases{
        {"no postProcess",
         [] {
             // Being static, the empty folder outlives the lambda and still exists when the
             // request below looks there for postProcess.
             static QTemporaryDir empty;
             qputenv("VRIX_OPENFOAM_BIN", empty.path().toUtf8());
         },
         "OpenFOAM postProcess is unavailable for heat-transfer reports."},
        {"torn T",
         [solution] {
             const QByteArray bytes = vrix::test::fileBytes(solution + "/0.3/T");
             vrix::test::writeCaseFile(solution + "/0.3/T",
                                       QString::fromUtf8(bytes.left(bytes.size() / 2)));
         },
         "Temperature-gradient calculation failed; see Solution/log.vrixHeatGradient."},
        {"torn thermophysicalProperties",
         [solution] {
             vrix::test::writeCaseFile(solution + "/constant/thermophysicalProperties",
                                       "FoamFile { version 2.0; }\nthermoType { type hePsiThermo; "
                                       "transport const; thermo hCo");
         },
         "Heat reports cannot read the thermal material model in region 'default'."},
        {"no temperature", [solution] { QFile::remove(solution + "/0.3/T"); },
         "No solved temperature field is available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        // Made anew after each damage, so a warning from an earlier case cannot satisfy this one.
        vrix::test::LogCapture log;
        post.loadResults(solution);
        post.onSurfaceReportRequest(true, "walls", 0, "", "total heat-transfer rate");
        // The override has to end with its own case, since the torn T is meant to fail inside a
        // postProcess that can be started.
        qunsetenv("VRIX_OPENFOAM_BIN");
        EXPECT_EQ(shown.last(shown.integral), "N/A");
        EXPECT_TRUE(log.lines.contains(QStringLiteral("[⚠️ Warning] ") + c.warning))
            << log.lines.join('\n').toStdString();
    }
}

}  // namespace

namespace {

TEST_F(SurfaceReports, UnusableFaceFluxFallsBackToTheFields)
{
    Displays shown(post);
    const QString phi = project + "/Solution/0.3/phi";
    const QByteArray kgPerSecond = vrix::test::fileBytes(phi);
    // The variants are built from copies because QByteArray::replace changes the array in place.
    // They spoil, in turn, the units, the declared format and the completeness of the inlet entry.
    const std::vector<std::pair<const char*, QByteArray>> damages{
        {"volumetric", QByteArray(kgPerSecond).replace("[1 0 -1 0 0 0 0]", "[0 3 -1 0 0 0 0]")},
        {"binary", QByteArray(kgPerSecond).replace("format      ascii", "format      binary")},
        {"torn", kgPerSecond.left(kgPerSecond.indexOf("inlet") + 20)},
    };
    for (const auto& [name, bytes] : damages) {
        // A search text that does not match the written header, spacing included, would leave the
        // bytes unchanged and the case would run on the intact flux.
        ASSERT_NE(bytes, kgPerSecond) << name;
        QFile file(phi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes before Post reads the path. No load follows, so the request
        // itself has to notice the changed phi; the intact one would give 0.9 kg/s.
        file.close();
        post.onSurfaceReportRequest(true, "inlet", 0, "", "mass flow");
        EXPECT_EQ(shown.last(shown.integral), "0.294 kg/s") << name;  // 1.225 x 3 m/s x 0.08 m²
    }
}

}  // namespace

namespace {

TEST(PostReports, CompressibleFaceFluxGivesTheSameFlowInAndOut)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString project = dir.path() + "/Demo";
    ASSERT_TRUE(vrix::test::makeCompressibleCase(project + "/Solution"));
    ASSERT_TRUE(vrix::test::fileBytes(project + "/Solution/5/phi").contains("[1 0 -1 0 0 0 0]"));
    Post post;
    post.setPath(project);
    post.setSolverName("rhoSimpleFoam");
    post.loadResults(project + "/Solution");
    Displays shown(post);
    post.onSurfaceReportRequest(true, "inlet", 0, "", "mass flow");
    const QString in = shown.last(shown.integral);
    post.onSurfaceReportRequest(true, "outlet", 0, "", "mass flow");
    const QString out = shown.last(shown.integral);
    ASSERT_TRUE(in.endsWith(" kg/s")) << in.toStdString();
    const double inflow = in.section(' ', 0, 0).toDouble(), outflow = out.section(' ', 0, 0).toDouble();
    // ρ = p / (R T) = 1.161 kg/m³ through 0.08 m² at 1 m/s.
    EXPECT_NEAR(inflow, 1e5 / (8314.47006650545 / 28.96 * 300.0) * 0.08, 1e-4);
    // Both flows are reported as positive figures, and the outlet has to match the inlet within
    // 0.1 %, about 9e-5 kg/s here.
    EXPECT_NEAR(outflow, inflow, 1e-3 * inflow);
}

}  // namespace
