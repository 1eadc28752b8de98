#include "solvercase.h"
#include "solver/outputtext.h"
#include "solver/solver.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QStringDecoder>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

// The start and first four iterations of the channel's serial simpleFoam run (SST, two
// pressure correctors), as v1912 printed them.
const QByteArray kChannelLog = R"(Build  : OPENFOAM=1912 patch=200626
Arch   : "LSB;label=32;scalar=64"
I/O    : uncollated
Case   : /tmp/vrix_solver_tests-bDKCMZ/Channel/Solution
nProcs : 1
trapFpe: Floating point exception trapping enabled (FOAM_SIGFPE).
fileModificationChecking : Monitoring run-time modified files using timeStampMaster (fileModificationSkew 10)
allowSystemOperations : Allowing user-supplied system call operations
// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //
Create time
SIMPLE: convergence criteria
    field p	 tolerance 0.0005
    field U	 tolerance 0.0001
    field k	 tolerance 0.0005
    field omega	 tolerance 0.0005
Selecting turbulence model type RAS
Selecting RAS turbulence model kOmegaSST
Selecting patchDistMethod meshWave
No MRF models present

No finite volume options present

Starting time loop

Time = 1

DILUPBiCGStab:  Solving for Ux, Initial residual = 1, Final residual = 0.0360639, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0, Final residual = 0, No Iterations 0
DILUPBiCGStab:  Solving for Uz, Initial residual = 0, Final residual = 0, No Iterations 0
GAMG:  Solving for p, Initial residual = 1, Final residual = 0.00754766, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000136049, Final residual = 8.1537e-07, No Iterations 7
time step continuity errors : sum local = 5.65433e-05, global = -5.65433e-05, cumulative = -5.65433e-05
DILUPBiCGStab:  Solving for omega, Initial residual = 0.0306646, Final residual = 0.00088404, No Iterations 1
DILUPBiCGStab:  Solving for k, Initial residual = 1, Final residual = 0.0366426, No Iterations 1
ExecutionTime = 0.11 s  ClockTime = 0 s

Time = 2

DILUPBiCGStab:  Solving for Ux, Initial residual = 0.99242, Final residual = 0.0242311, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.865159, Final residual = 0.0238857, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.805506, Final residual = 0.0160893, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.0361662, Final residual = 0.000219934, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000441319, Final residual = 2.55087e-06, No Iterations 7
time step continuity errors : sum local = 0.000289253, global = 0.000289253, cumulative = 0.000232709
DILUPBiCGStab:  Solving for omega, Initial residual = 0.0244021, Final residual = 0.00121292, No Iterations 1
DILUPBiCGStab:  Solving for k, Initial residual = 0.797877, Final residual = 0.0461025, No Iterations 1
ExecutionTime = 0.11 s  ClockTime = 0 s

Time = 3

DILUPBiCGStab:  Solving for Ux, Initial residual = 0.287182, Final residual = 0.00704387, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.561223, Final residual = 0.0141697, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.459618, Final residual = 0.00961033, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.0633522, Final residual = 0.000338834, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.00019858, Final residual = 1.17925e-06, No Iterations 7
time step continuity errors : sum local = 0.000605542, global = 0.000605542, cumulative = 0.000838251
DILUPBiCGStab:  Solving for omega, Initial residual = 0.0627806, Final residual = 0.0015863, No Iterations 1
DILUPBiCGStab:  Solving for k, Initial residual = 0.591929, Final residual = 0.0328812, No Iterations 1
ExecutionTime = 0.11 s  ClockTime = 0 s

Time = 4

DILUPBiCGStab:  Solving for Ux, Initial residual = 0.0959005, Final residual = 0.00271904, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.240432, Final residual = 0.0114839, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.242168, Final residual = 0.00559265, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.233418, Final residual = 0.00189009, No Iterations 6
GAMG:  Solving for p, Initial residual = 0.000232526, Final residual = 1.53009e-06, No Iterations 7
time step continuity errors : sum local = 0.00126249, global = 0.00126249, cumulative = 0.00210074
DILUPBiCGStab:  Solving for omega, Initial residual = 0.0597704, Final residual = 0.000903, No Iterations 1
DILUPBiCGStab:  Solving for k, Initial residual = 0.195734, Final residual = 0.00591808, No Iterations 1
ExecutionTime = 0.12 s  ClockTime = 0 s

yPlus vrixWallYPlus write:
    writing field yPlus
    patch walls y+ : min = 1290.7, max = 1501.49, average = 1363.08
End

)";

// What the run sent and filed for it: the initial residual of each variable's first solve in
// an iteration, velocity as the magnitude of its components.
const QByteArray kChannelResiduals = "1,U,1\n1,p,1\n1,omega,0.0306646\n1,k,1\n"
                                     "2,U,1.54345\n2,p,0.0361662\n2,omega,0.0244021\n2,k,0.797877\n"
                                     "3,U,0.780188\n3,p,0.0633522\n3,omega,0.0627806\n3,k,0.591929\n"
                                     "4,U,0.354471\n4,p,0.233418\n4,omega,0.0597704\n4,k,0.195734\n";

// A run's solver fed the output in blocks of `block` bytes, as the process delivers it; steady
// unless the project says otherwise.
struct Feed {
    SolverCase c;
    Solver solver;
    QSignalSpy residuals{&solver, &Solver::residualsToMainWin};

    // The output as a stream decoder makes it of the same blocks: what the log should keep.
    QByteArray decoded;

    explicit Feed(const QByteArray& output, qsizetype block,
                  const QString& project = setupProjectJson(true))
        : c({}, project)
    {
        solver.setProjectDir(c.project);
        QStringDecoder decoder(QStringDecoder::Utf8);
        for (qsizetype at = 0; at < output.size(); at += block) {
            solver.consumeOutput(output.mid(at, block));
            decoded += QString(decoder(output.mid(at, block))).toUtf8();
        }
    }

    // The signals as rows of residuals.csv.
    QByteArray sentRows() const
    {
        QByteArray rows;
        for (const QList<QVariant>& s : residuals)
            rows += QByteArray::number(s[0].toInt()) + ',' + s[2].toString().toUtf8() + ',' +
                    QByteArray::number(s[1].toDouble(), 'g', 6) + '\n';
        return rows;
    }
};

// Every line of the log changed by `change`.
QByteArray eachLine(const QByteArray& log, const std::function<QByteArray(const QByteArray&)>& change)
{
    QByteArray out;
    for (const QByteArray& line : log.split('\n').mid(0, log.count('\n')))
        out += change(line) + '\n';
    return out;
}

}  // namespace

// Whatever way the output arrives, the real log gives the residuals the run recorded, and the
// case's log keeps what arrived, decoded (bytes that are no UTF-8 as replacement characters):
// also where a block of plain ASCII follows the start of a character.
TEST(OutputLines, ChannelLogInEveryForm)
{
    const QByteArray nbsp = "\xc2\xa0";
    const auto withBadResiduals = [](const QByteArray& line) {
        // Values that are no finite number, before each real solve of the variable.
        if (!line.contains("Solving for"))
            return line;
        QByteArray bad = line;
        const qsizetype at = bad.indexOf("Initial residual = ") + 19;
        bad.replace(at, bad.indexOf(',', at) - at, line.contains(" k,") ? "1e999" : line.contains(" p,") ? "1e-999" : "nan");
        return bad + '\n' + line;
    };
    struct Case {
        const char* name;
        QByteArray output;
        bool text;  // valid UTF-8, kept as it came
        qsizetype block;
    } cases[] = {
        {"one block", kChannelLog, true, 64 * 1024},
        {"lines split between blocks", kChannelLog, true, 7},
        {"a byte per block", kChannelLog, true, 1},
        {"CRLF", eachLine(kChannelLog, [](const QByteArray& l) { return l + '\r'; }), true, 64},
        // A no-break space ends every line: each is read as decoded text, not as its bytes,
        // and odd blocks split the character.
        {"text that is not ASCII", eachLine(kChannelLog, [&](const QByteArray& l) { return l + nbsp; }), true, 5},
        {"only some lines not ASCII",
         eachLine(kChannelLog, [&](const QByteArray& l) { return l.contains("Uy") ? nbsp + l : l; }), true, 4096},
        {"bytes that are no text", eachLine(kChannelLog, [](const QByteArray& l) { return l + "\n\xff\xfe\x01 binary"; }),
         false, 64 * 1024},
        {"a character cut off by an ASCII block", kChannelLog.left(100) + "\xc3" + kChannelLog.mid(100), false, 101},
        {"residuals that are no numbers", eachLine(kChannelLog, withBadResiduals), true, 64 * 1024},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Feed feed(t.output, t.block);
        EXPECT_EQ(feed.c.bytes("residuals.csv"), kChannelResiduals);
        EXPECT_EQ(feed.sentRows(), kChannelResiduals);
        EXPECT_EQ(feed.c.bytes("log.simpleFoam"), feed.decoded);
        if (t.text) {
            EXPECT_EQ(feed.decoded, t.output);
        }
        EXPECT_EQ(feed.solver.currentIteration(), 4);
        EXPECT_DOUBLE_EQ(feed.solver.latestResiduals().value("p"), 0.233418);
    }
}

// Residual rows keep printf's "%g" for every size of number.
TEST(OutputLines, ResidualRowsAsPrintf)
{
    const double values[] = {1.23456789e-7, 0.000123456, 1e-5, 0.5, 123456.7, 1234567.0, 9.9999995e-5};
    QByteArray output = "Time = 1\n";
    QByteArray expected;
    for (double v : values) {
        const QByteArray name = "v" + QByteArray::number(expected.count('\n'));
        output += "GAMG:  Solving for " + name + ", Initial residual = " + QByteArray::number(v, 'g', 17) +
                  ", Final residual = 0, No Iterations 1\n";
        char number[32];
        std::snprintf(number, sizeof number, "%g", v);
        expected += "1," + name + ',' + number + '\n';
    }
    Feed feed(output, 64 * 1024);
    EXPECT_EQ(feed.c.bytes("residuals.csv"), expected);
}

// Numbers read from the raw bytes of a line agree with the C locale's reading of them, which
// decoded lines keep: the same value, or no number for both.
TEST(OutputLines, NumbersReadAsTheCLocale)
{
    std::vector<std::string> texts = {"1", "+1", "-1", "+-1", "-+1", "++1", "1e5", "1E+05", "1e-400", "1e400",
                                      "4.9e-324", "2e-324", "0e-400", "1.", ".5", "-.5", ".", "e5", "1e",
                                      "1e+", "1.2.3", "1e5.5", "00.5", "-0", "1e0005", "1.8e308",
                                      "1,000", " 1", "1 ", "inf", "nan", "0x10", "1_0", "",
                                      "9007199254740992", "9007199254740993", "1e22", "1e23",
                                      "1234567890123456789", "12345678901234567890", "-0e-999",
                                      "0.30000000000000004", "123456789012345678e-22"};
    std::mt19937 random(63);
    // Values printed the ways a solver prints them, at every precision: their digits and
    // powers of ten cover the exact reading of plain numbers and the cases it leaves alone.
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> power(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, power(random));
        char printed[64];
        for (const char* format : {"%.*g", "%.*e", "%.*f"}) {
            std::snprintf(printed, sizeof printed, format, 1 + i % 19, v);
            texts.emplace_back(printed);
        }
    }
    // And random runs of the characters a solver prints numbers with.
    const char characters[] = "0123456789eE+-.";
    for (int i = 0; i < 200000; ++i) {
        std::string text(1 + random() % 12, '0');
        for (char& ch : text)
            ch = random() % 3 ? characters[random() % 10] : characters[random() % 15];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        bool ok = false;
        const double expected = QLocale::c().toDouble(QString::fromStdString(text), &ok);
        double value = 0;
        const bool read = outputtext::finiteNumber(std::string_view(text), &value);
        ASSERT_EQ(read, ok && std::isfinite(expected)) << text;
        if (read) {
            ASSERT_TRUE(value == expected && std::signbit(value) == std::signbit(expected)) << text;
        }
    }
}

// Numbers written for the residual rows read exactly as printf's "%g" writes them: at every
// size, next to powers of ten, halfway between two six-digit values and beyond the plain range.
TEST(OutputLines, NumbersWrittenAsPrintf)
{
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1234565.0, 1234575.0, 999999.5,
                                  9999995.0, 9.9999995e-5, 0.000099999949999, 1e-4, 1e-5, 1e6,
                                  999999.0, 123456.5, 1e-300, 4.9e-324, 1.7976931348623157e308,
                                  1e22, 1e23, 1e-17, 1e-18, 1e27, 1e28,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(63);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> power(-30, 30);
    for (int i = 0; i < 300000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, power(random));
        values.push_back(i % 2 ? v : -v);
        // Values a solver printed with six digits, and the ones next to them.
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.5e", v);
        const double six = std::strtod(printed, nullptr);
        values.push_back(six);
        values.push_back(std::nextafter(six, 0.0));
        // Halfway between two six-digit values, and next to it.
        std::snprintf(printed, sizeof printed, "%.6e", v);
        printed[7] = '5';
        const double half = std::strtod(printed, nullptr);
        values.push_back(half);
        values.push_back(std::nextafter(half, 1e300));
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", v);
        char written[64];
        char* end = outputtext::printG(written, v);
        ASSERT_EQ(std::string(written, end), std::string(expected)) << std::hexfloat << v;
    }
}

// A receiver of a residual may reset the solver: the residual being sent is still filed as
// before, and the output that follows is read by the fresh parser.
TEST(OutputLines, ResetByAReceiverOfAResidual)
{
    SolverCase c({}, setupProjectJson(true));
    Solver solver;
    solver.setProjectDir(c.project);
    QStringList sent;
    QObject::connect(&solver, &Solver::residualsToMainWin, [&](int, double, const QString& name) {
        sent << name;
        if (sent.size() == 1)
            solver.resetState();
    });
    solver.consumeOutput("Time = 1\nGAMG:  Solving for p, Initial residual = 0.5, Final residual = 0.01, "
                         "No Iterations 3\nsmoothSolver:  Solving for k, Initial residual = 0.25, "
                         "Final residual = 0.01, No Iterations 1\n");
    EXPECT_EQ(sent, QStringList({"p", "k"}));
    EXPECT_DOUBLE_EQ(solver.latestResiduals().value("p"), 0.5);
    EXPECT_DOUBLE_EQ(solver.latestResiduals().value("k"), 0.25);
}

// A density "solved" by the diagonal solver without iterations is no residual; any other solve
// of it is, whichever way the line reaches the parser.
TEST(OutputLines, DiagonalDensitySolves)
{
    const struct {
        const char* line;
        bool sent;
    } cases[] = {
        {"diagonal:  Solving for rho, Initial residual = 0, Final residual = 0, No Iterations 0", false},
        {"Diagonal: Solving for RHO, Initial residual = 0.5, Final residual = 0, No Iterations 0", false},
        {"diagonal:  Solving for rho, Initial residual = 0.5, Final residual = 0, No Iterations 2", true},
        {"PCG:  Solving for rho, Initial residual = 0.5, Final residual = 0, No Iterations 0", true},
        {"Solving for rho, Initial residual = 0.5, Final residual = 0, No Iterations 0", true},
        {"diagonal:  Solving for rhoU, Initial residual = 0.5, Final residual = 0, No Iterations 0", true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.line);
        for (const QByteArray& end : {QByteArray("\n"), QByteArray("\xc2\xa0\n")}) {  // bytes, decoded text
            Feed feed("Time = 1\n" + QByteArray(t.line) + end, 64 * 1024);
            EXPECT_EQ(feed.residuals.size(), t.sent ? 1 : 0);
        }
    }
}

namespace {

QByteArray solving(const char* variable, const char* initial)
{
    return QByteArray("smoothSolver:  Solving for ") + variable +
           ", Initial residual = " + initial + ", Final residual = 1e-05, No Iterations 3\n";
}

}  // namespace

// A time too large for an iteration number is refused like any unreadable time line: the
// counting goes on from the time before it.
TEST(OutputLines, TimesBeyondAnIterationNumberAreRefused)
{
    const struct {
        const char* time;
        bool steady;
    } cases[] = {{"2147483648", true},   {"1e200", true},  {"-2147483649", true},
                 {"2147483647.5", true}, {"1e200", false}, {"2147483648", false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.time) + (t.steady ? " steady" : " transient"));
        Feed feed("Time = 1\n\n" + solving("Ux", "1") + "Time = " + t.time + "\n\n" +
                      solving("p", "0.5"),
                  64, setupProjectJson(t.steady));
        EXPECT_EQ(feed.solver.currentIteration(), 1);
        feed.solver.consumeOutput("Time = 2\n" + solving("p", "0.25"));
        EXPECT_EQ(feed.solver.currentIteration(), 2);
        EXPECT_EQ(feed.sentRows(), "1,p,0.5\n2,p,0.25\n");
        EXPECT_EQ(feed.c.bytes("residuals.csv"), "1,p,0.5\n2,p,0.25\n");
    }
}

// Residuals near the largest double combine without overflow; one that no double holds means
// that the run has diverged, which is said once, and it is neither sent nor filed.
TEST(OutputLines, ResidualsThatOverflowOrAreNoNumber)
{
    const QByteArray velocity =
        solving("Ux", "1e200") + solving("Uy", "1e200") + solving("Uz", "1e200");
    const QByteArray huge =
        solving("Ux", "1.5e308") + solving("Uy", "1.5e308") + solving("Uz", "1e-3");
    const struct {
        const char* name;
        QByteArray iteration;  // the solves of iteration 2
        QByteArray rows;       // what iteration 2 files
        bool diverged;
    } cases[] = {
        {"velocity components of 1e200", velocity, "2,U,1.73205e+200\n", false},
        {"velocity components whose magnitude no double holds", huge + solving("p", "0.5"),
         "2,p,0.5\n", true},
        {"nan", solving("p", "nan") + solving("k", "0.5"), "2,k,0.5\n", true},
        {"-nan in another case", solving("p", "-NaN"), "", true},
        {"inf", solving("p", "inf"), "", true},
        {"a number too large", solving("p", "1e999"), "", true},
        {"a number too small is no divergence", solving("p", "1e-999"), "", false},
        {"garbage is no divergence", solving("p", "e") + solving("k", "nano"), "", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        vrix::test::LogCapture log;
        const QByteArray output = "Time = 1\n" + solving("p", "0.75") + "Time = 2\n" + t.iteration +
                                  t.iteration + "Time = 3\n" + t.iteration;
        SolverCase c({}, setupProjectJson(true));
        Solver solver;
        solver.setProjectDir(c.project);
        QSignalSpy residuals(&solver, &Solver::residualsToMainWin);
        QSignalSpy status(&solver, &Solver::statusMessageToMainWin);
        solver.consumeOutput(output);
        const QByteArray csv = c.bytes("residuals.csv");
        EXPECT_TRUE(csv.startsWith("1,p,0.75\n" + t.rows)) << csv.toStdString();
        for (const QList<QVariant>& s : residuals)
            EXPECT_TRUE(std::isfinite(s[1].toDouble())) << s[2].toString().toStdString();
        EXPECT_EQ(residuals.size(), csv.count('\n'));
        EXPECT_FALSE(csv.contains("inf") || csv.contains("nan"));
        const QStringList reports = log.lines.filter("[ERR_DIVERGED]");
        ASSERT_EQ(reports.size(), t.diverged ? 1 : 0) << log.lines.join('\n').toStdString();
        ASSERT_EQ(status.size(), t.diverged ? 1 : 0);
        if (t.diverged) {
            EXPECT_TRUE(reports[0].endsWith(status[0][0].toString()));
            EXPECT_TRUE(reports[0].contains("The solution has diverged: the "))
                << reports[0].toStdString();
            EXPECT_TRUE(reports[0].contains(" residual of iteration 2 is not a finite number."));
        }
    }
}

// Fluxes and continuity errors whose sums no double holds send no mass flow; the next
// iteration's do.
TEST(OutputLines, MassFlowsThatOverflowAreNotSent)
{
    const QString inlets = R"({"03_Setup": {"setup_set": {"steady": true}, "boundary_cond": {
        "inlets": [{"geometryName": "inlet"}, {"geometryName": "inlet2"}],
        "outlets": [{"geometryName": "outlet"}]}}})";
    const auto fluxes = [](const char* inflow) {
        return QByteArray("surfaceFieldValue flux_inlet write:\n    sum(inlet) of phi = %1\n"
                          "surfaceFieldValue flux_inlet2 write:\n    sum(inlet2) of phi = %1\n"
                          "surfaceFieldValue flux_outlet write:\n    sum(outlet) of phi = 1e-3\n")
            .replace("%1", inflow);
    };
    const auto continuity = [](const char* local, const char* global) {
        return QByteArray(
                   "Solving for fluid region fluid\ntime step continuity errors : sum local = ") +
               local + ", global = " + global + ", cumulative = 0\n";
    };
    const struct {
        const char* name;
        QByteArray output;
        QString project;
        double in, out;
    } cases[] = {
        {"inlet fluxes", "Time = 1\n" + fluxes("-1e308") + "Time = 2\n" + fluxes("-0.25"), inlets,
         -0.5, 1e-3},
        {"continuity errors",
         "Time = 1\n" + continuity("1e308", "-1e308") + "Time = 2\n" + continuity("0.5", "0.25"),
         setupProjectJson(true), 0.5, 0.25},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        SolverCase c({}, t.project);
        Solver solver;
        solver.setProjectDir(c.project);
        QSignalSpy flows(&solver, &Solver::massFlowToMainWin);
        solver.consumeOutput(t.output);
        ASSERT_EQ(flows.size(), 1);
        EXPECT_DOUBLE_EQ(flows[0][0].toDouble(), t.in);
        EXPECT_DOUBLE_EQ(flows[0][1].toDouble(), t.out);
    }
}
