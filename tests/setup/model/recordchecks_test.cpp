/*
 * Checks the functions that turn one setup record into a list of error texts, and the limit on
 * numbers that may go into a case. A test fills a record, calls its check and compares the whole
 * list, so the wording, the order and the number of messages are all fixed here. An empty list
 * means the record is accepted or the check does not apply to it. The last test also writes
 * numbers to a dictionary and lets OpenFOAM read them, to tie the limit to the real reader.
 */
#include "setup/model/foamcases.h"
#include "setup/model/recordchecks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {
const double kNan = std::numeric_limits<double>::quiet_NaN();

// The type is spelled with blanks and in lower case on purpose: a test that expects fan errors
// then also shows that the check recognises the type in that form.
strInterface fan(double rise, double swirl, double hub, double tip)
{
    strInterface f;
    f.geometryName = "f";
    f.interfaceType = " fan ";
    f.pressureRise = rise;
    f.swirlAngle = swirl;
    f.hubDiameter = hub;
    f.tipDiameter = tip;
    return f;
}
}  // namespace

TEST(RecordChecks, InterfaceKindsIgnoreCaseAndBlanks)
{
    strInterface f;
    f.interfaceType = " POROUS";
    EXPECT_FALSE(isFanInterface(f));
    EXPECT_TRUE(isFanOrPorousInterface(f));
    f.interfaceType = "Thin wall";
    EXPECT_FALSE(isFanOrPorousInterface(f));
    // The type is still "Thin wall" here. This query looks at the resistance model alone, so a
    // caller must test the interface type itself.
    f.porousModel = " viscous/inertial ";
    EXPECT_TRUE(isViscousInertialPorous(f));
}

TEST(RecordChecks, FanChecksDiametersOnlyWithSwirl)
{
    const QString prefix = "Fan 'f': ";
    const QString diameters = prefix + "diameters must satisfy 0 <= hub < tip.";
    // A hub of 0.5 is larger than the tip of 0.3, yet with zero swirl the diameters play no part;
    // the next line fails on the same diameters once swirl is 10.
    EXPECT_TRUE(fanErrors(fan(0, 0, 0.5, 0.3)).isEmpty());
    EXPECT_EQ(fanErrors(fan(0, 10, 0.5, 0.3)), QStringList{diameters});
    // The swirl range includes its ends: 89 passes, while -89.5 falls outside.
    EXPECT_TRUE(fanErrors(fan(0, 89, 0.1, 0.3)).isEmpty());
    EXPECT_EQ(fanErrors(fan(0, -89.5, 0.1, 0.3)),
              QStringList{prefix + "swirl angle must be between -89 and 89 degrees."});
    EXPECT_EQ(fanErrors(fan(-5, 0, 0, 0)),
              QStringList{prefix + "pressure rise must be finite and nonnegative; use Reverse to "
                                   "change direction."});
    // A NaN swirl is not 0, so the geometry is checked as well, in order.
    strInterface nanSwirl = fan(kNan, kNan, -1, 1);
    // Four fields fail together: pressure rise, swirl, centre and diameters. The hub of -1 breaks
    // 0 <= hub although it is below the tip.
    nanSwirl.fanCenterY = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fanErrors(nanSwirl).size(), 4);
    EXPECT_EQ(fanErrors(nanSwirl).last(), diameters);
    strInterface porous = fan(-5, 0, 0, 0);
    porous.interfaceType = "Porous";
    EXPECT_TRUE(fanErrors(porous).isEmpty());
}

TEST(RecordChecks, PorousInterfaceChecksItsModel)
{
    strInterface p;
    p.geometryName = "p";
    p.interfaceType = "Porous";
    p.porousModel = "simple";
    p.ksi = -1;
    const QString prefix = "Porous interface 'p': ";
    EXPECT_EQ(porousInterfaceErrors(p),
              QStringList{prefix + "loss coefficient must be finite and nonnegative."});
    // The loss coefficient is still -1 but is no longer reported: only the coefficients of the
    // selected model are checked.
    p.porousModel = "Viscous/Inertial";
    p.porousLinear = kNan;
    EXPECT_EQ(porousInterfaceErrors(p),
              QStringList{prefix +
                          "linear and quadratic coefficients must be finite and nonnegative."});
    // An unknown model gives one message and no coefficient check, even though the loss
    // coefficient and the linear one are both still bad.
    p.porousModel = "Darcy";
    EXPECT_EQ(porousInterfaceErrors(p), QStringList{prefix + "select a valid resistance model."});
    p.interfaceType = "Thin wall";
    EXPECT_TRUE(porousInterfaceErrors(p).isEmpty());
}

TEST(RecordChecks, IgnitionReportsTemperatureThenEachAxis)
{
    setupIgnition off;
    // A disabled ignition is not checked at all, so a negative temperature may stay in the record.
    off.temperature = -5;
    EXPECT_TRUE(ignitionErrors(off).isEmpty());

    setupIgnition flat;
    flat.enabled = true;
    // Equal ends make a box without thickness in Y. The minimum must be strictly smaller, so this
    // fails for one axis only.
    flat.boxMax[1] = flat.boxMin[1];
    EXPECT_EQ(ignitionErrors(flat),
              QStringList{"Ignition: Y minimum must be finite and smaller than its maximum."});

    setupIgnition broken;
    broken.enabled = true;
    broken.temperature = kNan;
    // One message for the temperature and one for each of the three axes make four, with Z at
    // index 3.
    broken.boxMin = {kNan, kNan, kNan};
    const QStringList errors = ignitionErrors(broken);
    ASSERT_EQ(errors.size(), 4);
    EXPECT_EQ(errors[0], "Ignition: temperature must be finite and above 0 K.");
    EXPECT_TRUE(errors[3].startsWith("Ignition: Z minimum"));
}

TEST(RecordChecks, PorousZoneComparesTheModelAsStored)
{
    setupPorousZoneResistance r;
    // A fresh record takes its coefficients and length from the arguments, not from the arrays
    // inside it.
    EXPECT_TRUE(porousZoneErrors("z", r, 1, 2, 3, 0.5).isEmpty());
    EXPECT_EQ(porousZoneErrors("z", r, 1, 2, 3, 0),
              QStringList{"Porous zone 'z': enter finite, nonnegative resistance coefficients and "
                          "a positive length (length)."});
    r.model = "viscous/inertial";
    r.inertial[2] = -1;
    // With this model the arrays in the record count instead: the -1 and the zero length in the
    // arguments are not reported.
    EXPECT_EQ(porousZoneErrors("z", r, -1, 0, 0, 0),
              QStringList{"Porous zone 'z': enter finite, nonnegative resistance coefficients "
                          "(inertial Z)."});
    // Every field that fails is named, the viscous ones first.
    r.viscous[0] = std::nan("");
    EXPECT_EQ(porousZoneErrors("z", r, 0, 0, 0, 0),
              QStringList{"Porous zone 'z': enter finite, nonnegative resistance coefficients "
                          "(viscous X, inertial Z)."});
    // The leading blank and the capital make the name unsupported, whereas the interface checks
    // above accept such spellings.
    r.model = " Simple";
    EXPECT_EQ(porousZoneErrors("z", r, 1, 1, 1, 1),
              QStringList{"Porous zone 'z': unsupported resistance model."});
}

// The largest case number is the largest number v1912's dictionary reader takes, as the writers
// show numbers (twelve significant digits): the next such number above it makes the file
// unreadable, as do the infinities and NaN that a check for finite numbers lets through.
TEST(RecordChecks, CaseNumbersAreTheNumbersOpenFoamReads)
{
    const double beyond = 1.00000000001e300;
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(isCaseNumber(kLargestCaseNumber));
    EXPECT_TRUE(isCaseNumber(-kLargestCaseNumber));
    // Only large magnitudes are limited; the smallest positive double is still a case number.
    EXPECT_TRUE(isCaseNumber(std::numeric_limits<double>::denorm_min()));
    for (const double v : {beyond, -beyond, infinity, -infinity, kNan})
        EXPECT_FALSE(isCaseNumber(v)) << v;

    setupIgnition hot;
    hot.enabled = true;
    hot.temperature = beyond;
    EXPECT_EQ(ignitionErrors(hot),
              QStringList{"Ignition: temperature must be finite and above 0 K."});

    // The skip stands after the plain checks so that those run on machines without OpenFOAM too.
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    // Writes the value with twelve significant digits, as a case would show it, and tells whether
    // the tool could read the file. The write uses EXPECT because ASSERT cannot be used in a
    // lambda that returns a value.
    const auto reads = [&](double value) {
        const QString file = dir.path() + "/numbers";
        EXPECT_TRUE(vrix::test::writeCaseFile(
            file, vrix::test::foamDictionary("numbers",
                                             "value " + QString::number(value, 'g', 12) + ";\n")));
        return vrix::test::runFoamTool(dir.path(), "foamDictionary", {"-keywords", file});
    };
    EXPECT_TRUE(reads(kLargestCaseNumber));
    EXPECT_TRUE(reads(-kLargestCaseNumber));
    EXPECT_FALSE(reads(beyond));
    EXPECT_FALSE(reads(-beyond));
}
