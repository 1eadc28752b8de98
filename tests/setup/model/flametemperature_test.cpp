// The complete-combustion temperature of a methane case, judged by a hand calculation that
// shares no code with the program's: one kilomole of methane burnt with its oxygen and the
// nitrogen that comes with it, the reactants' and products' enthalpies from the standard
// enthalpies of formation of the JANAF tables and the sensible enthalpies integrated from the
// NASA (GRI-Mech 3.0) heat-capacity polynomials, the product temperature found by bisection.
#include "setup/model/flametemperature.h"

#include "setup/model/gasmixture.h"
#include "setup/model/materialmodels.h"
#include "setup/model/setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kR = 8.314462618;  // kJ/(kmol K)
constexpr double kStandard = 298.15;

// Cp/R = a0 + a1 T + a2 T^2 + a3 T^3 + a4 T^4, two ranges meeting at 1000 K.
struct Nasa {
    double low[5];
    double high[5];
    double formation;  // kJ/kmol at 298.15 K, JANAF tables
};

// GRI-Mech 3.0 thermodynamic data; formation enthalpies of the JANAF tables (NIST).
const Nasa kCH4{{5.14987613, -1.36709788e-2, 4.91800599e-5, -4.84743026e-8, 1.66693956e-11},
                {7.48514950e-2, 1.33909467e-2, -5.73285809e-6, 1.22292535e-9, -1.01815230e-13},
                -74873.0};
const Nasa kO2{{3.78245636, -2.99673416e-3, 9.84730201e-6, -9.68129509e-9, 3.24372837e-12},
               {3.28253784, 1.48308754e-3, -7.57966669e-7, 2.09470555e-10, -2.16717794e-14},
               0.0};
const Nasa kN2{{3.298677, 1.4082404e-3, -3.963222e-6, 5.641515e-9, -2.444854e-12},
               {2.92664, 1.4879768e-3, -5.684760e-7, 1.0097038e-10, -6.753351e-15},
               0.0};
const Nasa kCO2{{2.35677352, 8.98459677e-3, -7.12356269e-6, 2.45919022e-9, -1.43699548e-13},
                {3.85746029, 4.41437026e-3, -2.21481404e-6, 5.23490188e-10, -4.72084164e-14},
                -393522.0};
const Nasa kH2O{{4.19864056, -2.03643410e-3, 6.52040211e-6, -5.48797062e-9, 1.77197817e-12},
                {3.03399249, 2.17691804e-3, -1.64072518e-7, -9.70419870e-11, 1.68200992e-14},
                -241826.0};

// The integral of Cp from 298.15 K to T, kJ/kmol, by Simpson's rule on a fine grid.
double sensible(const Nasa& s, double t)
{
    const auto cp = [&](double x) {
        const double* a = x < 1000.0 ? s.low : s.high;
        return kR * ((((a[4] * x + a[3]) * x + a[2]) * x + a[1]) * x + a[0]);
    };
    const auto simpson = [&](double a, double b) {
        const int n = 2000;
        const double h = (b - a) / n;
        double sum = cp(a) + cp(b);
        for (int i = 1; i < n; ++i)
            sum += (i % 2 ? 4.0 : 2.0) * cp(a + i * h);
        return sum * h / 3.0;
    };
    // Each range integrated with its own set.
    if ((kStandard < 1000.0) == (t < 1000.0))
        return simpson(kStandard, t);
    return t > 1000.0 ? simpson(kStandard, 1000.0) + simpson(1000.0, t)
                      : -(simpson(t, 1000.0) + simpson(1000.0, kStandard));
}

double enthalpy(const Nasa& s, double t)
{
    return s.formation + sensible(s, t);
}

// CH4 + 2 O2 + 2 n N2 -> CO2 + 2 H2O + 2 n N2, the fuel at tFuel and the air at tAir.
double stoichiometricFlame(double tFuel, double tAir, double nitrogenPerOxygen)
{
    const double n2 = 2.0 * nitrogenPerOxygen;
    const double reactants =
        enthalpy(kCH4, tFuel) + 2 * enthalpy(kO2, tAir) + n2 * enthalpy(kN2, tAir);
    const auto products = [&](double t) {
        return enthalpy(kCO2, t) + 2 * enthalpy(kH2O, t) + n2 * enthalpy(kN2, t);
    };
    double lo = 300.0, hi = 5000.0;
    while (hi - lo > 1e-6) {
        const double mid = 0.5 * (lo + hi);
        (products(mid) > reactants ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

ReactingStream stream(const setupMassFractions& fractions, double temperature)
{
    return {fractions, temperature};
}

setupMassFractions air()
{
    return presetComposition(QStringLiteral("air"), QStringLiteral("methane-air"));
}

setupMassFractions fuel()
{
    return presetComposition(QStringLiteral("fuel"), QStringLiteral("methane-air"));
}

// The moles of nitrogen per mole of oxygen in the "air" preset.
double presetNitrogenPerOxygen()
{
    const setupSpeciesMaterials m = defaultSpeciesMaterials();
    return (air()["N2"] / m["N2"].molecularWeight) / (air()["O2"] / m["O2"].molecularWeight);
}

setupSpeciesMaterials withConstantCp(setupSpeciesMaterials materials)
{
    for (setupMaterial& m : materials)
        m.thermoModel = QStringLiteral("hConst");
    return materials;
}

// The streams mixed in the given proportions (by mass) without burning: one stream of the mixed
// composition at the temperature that holds the mixed enthalpy.
ReactingStream mixed(const QList<ReactingStream>& streams, const QList<double>& weights,
                     const setupSpeciesMaterials& m)
{
    const auto h = [&](const setupMassFractions& y, double t) {
        double sum = 0.0;
        for (auto it = y.cbegin(); it != y.cend(); ++it)
            sum += it.value() *
                   janafEnthalpy(caseJanafSets(m[it.key()]), m[it.key()].molecularWeight, t);
        return sum;
    };
    ReactingStream out;
    double target = 0.0;
    for (qsizetype i = 0; i < streams.size(); ++i) {
        for (auto it = streams[i].fractions.cbegin(); it != streams[i].fractions.cend(); ++it)
            out.fractions[it.key()] += weights[i] * it.value();
        target += weights[i] * h(streams[i].fractions, streams[i].temperature);
    }
    double lo = 1.0, hi = 6000.0;
    while (hi - lo > 1e-7) {
        const double mid = 0.5 * (lo + hi);
        (h(out.fractions, mid) > target ? hi : lo) = mid;
    }
    out.temperature = 0.5 * (lo + hi);
    return out;
}

// The hottest burnt temperature over a grid of proportions of three streams, 1/steps apart.
double hottestOnGrid(const QList<ReactingStream>& streams, const setupSpeciesMaterials& m,
                     int steps)
{
    double hottest = 0.0;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            const QList<double> w{double(i) / steps, double(j) / steps,
                                  double(steps - i - j) / steps};
            hottest = std::max(hottest, completeCombustionTemperature({mixed(streams, w, m)}, m));
        }
    return hottest;
}

}  // namespace

TEST(FlameTemperature, StoichiometricMethaneAirMatchesTheHandCalculation)
{
    const setupSpeciesMaterials janaf = defaultSpeciesMaterials();
    const double nitrogen = presetNitrogenPerOxygen();
    ASSERT_NEAR(nitrogen, 3.76, 0.005);

    // Premixed at 298.15 K: one stream that burns to completion. Textbooks give about 2330 K
    // for methane-air burnt without dissociation (2226 K at equilibrium).
    setupMassFractions premixed;
    const double fuelMass = janaf["CH4"].molecularWeight;
    const double airMass = 2 * janaf["O2"].molecularWeight / air()["O2"];
    premixed["CH4"] = fuelMass / (fuelMass + airMass);
    premixed["O2"] = air()["O2"] * airMass / (fuelMass + airMass);
    premixed["N2"] = air()["N2"] * airMass / (fuelMass + airMass);
    const double premixedFlame =
        completeCombustionTemperature({stream(premixed, kStandard)}, janaf);
    const double premixedHand = stoichiometricFlame(kStandard, kStandard, nitrogen);
    std::printf("premixed at 298.15 K: %.2f K, by hand %.2f K\n", premixedFlame, premixedHand);
    EXPECT_NEAR(premixedFlame, premixedHand, 1.0);
    EXPECT_NEAR(premixedFlame, 2330.0, 15.0);

    // Methane at 300 K meeting air at 1200 K: the hottest mixture is the one that burns both,
    // whichever order the streams come in.
    const double hand = stoichiometricFlame(300.0, 1200.0, nitrogen);
    const double twoStreams =
        completeCombustionTemperature({stream(air(), 1200.0), stream(fuel(), 300.0)}, janaf);
    const double reversed =
        completeCombustionTemperature({stream(fuel(), 300.0), stream(air(), 1200.0)}, janaf);
    std::printf("methane 300 K with air 1200 K: %.2f K, by hand %.2f K\n", twoStreams, hand);
    EXPECT_NEAR(twoStreams, hand, 1.0);
    EXPECT_DOUBLE_EQ(twoStreams, reversed);
}

// The hottest mixture is found among the streams and the pairs that burn both reactants: no
// mixture of three streams on a fine grid burns hotter, and the grid comes close to it.
TEST(FlameTemperature, NoMixtureOfTheStreamsBurnsHotter)
{
    setupMassFractions hotAir = air();
    setupMassFractions leanMix = air();
    leanMix["CH4"] = 0.03;
    leanMix["O2"] -= 0.03 * 0.233;
    leanMix["N2"] -= 0.03 * 0.767;
    const QList<ReactingStream> streams{stream(fuel(), 350.0), stream(hotAir, 1100.0),
                                        stream(leanMix, 600.0)};
    for (const setupSpeciesMaterials& m :
         {defaultSpeciesMaterials(), withConstantCp(defaultSpeciesMaterials())}) {
        const double corners = completeCombustionTemperature(streams, m);
        const double grid = hottestOnGrid(streams, m, 200);
        std::printf("three streams: %.3f K, grid %.3f K\n", corners, grid);
        EXPECT_LE(grid, corners + 1e-3);
        EXPECT_GT(grid, corners - 5.0);
    }
}

// With constant heat capacities the burnt gas's enthalpy is linear in temperature, and the
// flame is the reactants' enthalpy over the products' heat capacity; cheap constants near room
// temperature make it far hotter than the JANAF data do.
TEST(FlameTemperature, ConstantHeatCapacitiesGiveTheLinearBalance)
{
    const setupSpeciesMaterials m = withConstantCp(defaultSpeciesMaterials());
    const auto w = [&](const char* s) {
        return m[s].molecularWeight;
    };
    const auto cp = [&](const char* s) {
        return m[s].specificHeat;
    };
    const auto hf = [&](const char* s) {
        return m[s].formationEnthalpy.value_or(0.0);
    };
    // Per kilomole of methane, J: methane at 300 K, air at 1200 K.
    const double n = 2.0 * presetNitrogenPerOxygen();
    const double reactants = w("CH4") * (hf("CH4") + cp("CH4") * (300.0 - kStandard)) +
                             2 * w("O2") * cp("O2") * (1200.0 - kStandard) +
                             n * w("N2") * cp("N2") * (1200.0 - kStandard);
    const double formation = w("CO2") * hf("CO2") + 2 * w("H2O") * hf("H2O");
    const double capacity =
        w("CO2") * cp("CO2") + 2 * w("H2O") * cp("H2O") + n * w("N2") * cp("N2");
    const double hand = kStandard + (reactants - formation) / capacity;
    const double flame =
        completeCombustionTemperature({stream(air(), 1200.0), stream(fuel(), 300.0)}, m);
    std::printf("constant Cp: %.2f K, by hand %.2f K\n", flame, hand);
    EXPECT_NEAR(flame, hand, 0.5);
    EXPECT_GT(flame, completeCombustionTemperature({stream(air(), 1200.0), stream(fuel(), 300.0)},
                                                   defaultSpeciesMaterials()) +
                         300.0);
}

// No temperature without the streams, their species' materials or the mechanism's species.
TEST(FlameTemperature, MissingDataGiveNoTemperature)
{
    const setupSpeciesMaterials m = defaultSpeciesMaterials();
    EXPECT_TRUE(std::isnan(completeCombustionTemperature({}, m)));
    setupMassFractions argon = air();
    argon["AR"] = 0.1;
    EXPECT_TRUE(std::isnan(completeCombustionTemperature({stream(argon, 300.0)}, m)));
    setupSpeciesMaterials noWater = m;
    noWater.remove("H2O");
    EXPECT_TRUE(std::isnan(completeCombustionTemperature({stream(air(), 300.0)}, noWater)));
    setupMassFractions broken = air();
    broken["O2"] = std::nan("");
    EXPECT_TRUE(std::isnan(completeCombustionTemperature({stream(broken, 300.0)}, m)));
    // A stream without methane only heats up nothing: it stays at its own temperature.
    EXPECT_NEAR(completeCombustionTemperature({stream(air(), 450.0)}, m), 450.0, 1e-6);
}

// A combustion case told of its constant heat capacities: the species named, the case's own
// complete-combustion temperature beside the JANAF one; nothing to tell with the defaults.
TEST(FlameTemperature, ConstantHeatCapacityWarningNamesBothTemperatures)
{
    ::Setup s;
    s.mixture = true;
    s.combustion_model = 1;
    s.flow_mode = false;
    s.combustion_materials = defaultSpeciesMaterials();
    strInlet hot;
    hot.geometryName = "inlet";
    hot.temperature = 1200.0;
    hot.U = 0.5;
    hot.speciesMassFractions = air();
    strInlet methane;
    methane.geometryName = "fuel";
    methane.temperature = 300.0;
    methane.W = -0.05;
    methane.speciesMassFractions = fuel();
    s.inlets = {hot, methane};
    EXPECT_EQ(constantHeatCapacityWarning(s), QString());

    const double janaf = completeCombustionTemperature(
        {stream(air(), 1200.0), stream(fuel(), 300.0)}, defaultSpeciesMaterials());
    // Cp constant for every species with Sutherland transport: the case writes their constant
    // heat capacities as JANAF polynomials of degree zero.
    for (setupMaterial& m : s.combustion_materials)
        m.thermoModel = "hConst";
    const double own = completeCombustionTemperature({stream(air(), 1200.0), stream(fuel(), 300.0)},
                                                     withConstantCp(defaultSpeciesMaterials()));
    QString text = constantHeatCapacityWarning(s);
    std::printf("%s\n", qPrintable(text));
    EXPECT_TRUE(text.startsWith("A constant heat capacity is set for CH4, CO2, H2O, N2, O2."))
        << qPrintable(text);
    EXPECT_TRUE(
        text.contains(QStringLiteral("reaches %1 K with the case's heat capacities, against "
                                     "%2 K with the material library's JANAF")
                          .arg(QString::number(own, 'f', 0), QString::number(janaf, 'f', 0))))
        << qPrintable(text);

    // Constant transport writes every species with its constant Cp, whatever its Cp model.
    s.combustion_materials = defaultSpeciesMaterials();
    for (setupMaterial& m : s.combustion_materials)
        m.transportModel = "const";
    EXPECT_TRUE(constantHeatCapacityWarning(s).contains(QString::number(own, 'f', 0)));
    // One species on a constant Cp is named alone.
    s.combustion_materials = defaultSpeciesMaterials();
    s.combustion_materials["N2"].thermoModel = "hConst";
    text = constantHeatCapacityWarning(s);
    EXPECT_TRUE(text.startsWith("A constant heat capacity is set for N2.")) << qPrintable(text);
    s.combustion_model = 0;
    EXPECT_EQ(constantHeatCapacityWarning(s), QString());
}
