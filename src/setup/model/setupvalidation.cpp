/*
 * Collects the reasons why a setup cannot be run as a list of translated messages; an empty list
 * means that no check objected. Setup::validationErrors creates one CheckContext, which reads the
 * setup and gathers the messages while its methods go through physics, run settings, materials,
 * boundaries and zones. A failed check does not end the run, so one call can report several
 * problems. The order matters in one place: the material checks narrow a temperature window that
 * the later inlet, outlet and wall checks compare against.
 */
#include "setup/model/materialmodels.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/model/gasmixture.h"
#include "setup/writers/zonecells.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {
// Used for fractions and emissivities. Zero has to pass: repairedFaultChecks combines this test
// with "not above 0" to single out an emissivity of 0.
bool inUnitRange(double v)
{
    return finiteInRange(v, 0.0, 1.0);
}

// The condition states what must hold, not what is wrong. The message is built by the caller even
// when the condition holds, so its arguments must be valid in both cases.
void addErrorUnless(QStringList& errors, bool condition, const QString& message)
{
    if (!condition)
        errors << message;
}

// Three single-precision numbers separated by white space, of nonzero, finite length.
bool validAxisText(const QString& text)
{
    // Static, so the pattern is compiled once. Skipping empty parts lets outer and repeated blanks
    // through: "  0 0   1 " gives three parts.
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    const QStringList parts = text.split(blanks, Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return false;
    // Summed in single precision on purpose, since the axis must have a usable length at that
    // precision. "1e20 0 0" parses, but its square, 1e40, overflows to infinity; "1e-30 0 0"
    // squares to zero. Both are refused, as is "0 0 0".
    float squares = 0.0f;
    for (const QString& part : parts) {
        bool ok = false;
        // The conversion uses the C locale, so "0,5" is refused. It accepts the words "inf" and
        // "nan", which is why the finite test is needed beside ok.
        const float v = part.toFloat(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        squares += v * v;
    }
    return std::isfinite(squares) && squares > 0.0f;
}

// Shared by the checks of one validation: the messages, the setup, the two derived flags and
// the temperature window of the JANAF materials checked so far.
class CheckContext {
public:
    // Keeps a reference, so the setup must outlive the context and stay unchanged while it is
    // used: the two flags are worked out once, here. A gas mixture counts as compressible whatever
    // flow_type says, and compressible gas brings in the energy checks even with heat transfer
    // off.
    explicit CheckContext(const Setup& setup) : s(setup)
    {
        compressibleGas = !s.flow_type || s.mixture;
        energy = s.heat_transfer || compressibleGas;
    }

    QStringList errors;
    const Setup& s;
    bool compressibleGas = false;
    bool energy = false;
    // The window starts fully open and materialErrors can only narrow it. A lower end of 0 also
    // means that no JANAF limit has been taken over yet, and temperatureRangeErrors then skips the
    // test.
    double janafLow = 0.0;
    double janafHigh = std::numeric_limits<double>::infinity();

    // Forwards to Setup, so the messages are translated in its context and the methods below can
    // call tr directly.
    static QString tr(const char* text) { return Setup::tr(text); }
    // The radiation model is 0 for off, 1 for S2S and 2 for P1.
    bool p1() const { return s.radiation_model == 2; }

    void materialErrors(const setupMaterial& m, const QString& label, bool fluid,
                        bool compressible);
    void temperatureRangeErrors(double t, const QString& label);
    void pressureErrors(double p, const QString& label);
    void turbulenceErrors(double i, double l, double k, double epsilon, double omega,
                          const QString& label);

    void physicsChecks();
    void runChecks();
    void materialAndEnvironmentChecks();
    void inletChecks(const strInlet& in);
    void outletChecks(const strOutlet& out);
    void wallChecks(const strWall& w);
    void interfaceChecks(const strInterface& f);
    void zoneChecks();
    void repairedFaultChecks();
};

// Checks one material and, for JANAF data, narrows the shared temperature window. The compressible
// argument belongs to this material and is not the context's flag: a solid beside a compressible
// gas is passed false, so the gas rules do not reach it. The energy and heat transfer tests do
// read the setup as a whole.
void CheckContext::materialErrors(const setupMaterial& m, const QString& label, bool fluid,
                                  bool compressible)
{
    errors << viscosityTemperatureModelErrors(m) << cpModelErrors(m);
    if (isJanafThermo(m)) {
        addErrorUnless(errors, fluid && compressible,
                       tr("%1: JANAF requires compressible gas flow.").arg(label));
        // The window becomes the overlap of the ranges: 200 to 3500 K and 300 to 2500 K leave 300
        // to 2500 K. Ranges that do not overlap leave the lower end above the upper one, and every
        // temperature tested afterwards is refused.
        if (m.Tlow > janafLow)
            janafLow = m.Tlow;
        if (m.Thigh < janafHigh)
            janafHigh = m.Thigh;
        // The comparison is exact, so 999.9 is refused. A mixture with fewer than two species may
        // use another transition temperature.
        if (s.mixture && s.mixtureSpecies().size() >= 2)
            addErrorUnless(errors, m.Tcommon == 1000.0,
                           tr("%1: gas mixture JANAF data must use a 1000 K transition.")
                               .arg(label));
    }
    if (isSutherlandTransport(m))
        addErrorUnless(errors, fluid && compressible,
                       tr("%1: Sutherland requires compressible gas flow. Choose Constant for "
                          "incompressible fluids and solids.")
                           .arg(label));
    // The value is optional. If present it must be finite in any setup; only combustion, tested
    // next, demands that it is there. A missing value therefore gives one message and not two.
    if (m.formationEnthalpy)
        addErrorUnless(errors, isCaseNumber(*m.formationEnthalpy),
                       tr("%1: formation enthalpy must be finite.").arg(label));
    if (s.combustion_model == 1 && compressible)
        addErrorUnless(errors, m.formationEnthalpy.has_value(),
                       tr("%1: formation enthalpy is required for combustion species.").arg(label));
    // An empty state passes, so a material that does not record one is not refused for it.
    if (compressible && !m.state.isEmpty())
        addErrorUnless(errors, m.state.compare(QLatin1String("Gas"), Qt::CaseInsensitive) == 0,
                       tr("%1: compressible gas flow requires a Gas material.").arg(label));
    addErrorUnless(errors,
                   !m.name.trimmed().isEmpty() &&
                       m.name.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0,
                   tr("%1: select a material in Domain properties.").arg(label));
    addErrorUnless(errors, isFinitePositive(m.density),
                   tr("%1: density must be finite and greater than zero.").arg(label));
    if (fluid) {
        errors << viscosityModelErrors(m);
        // Power law viscosity ties the material to the whole setup, so this reads the setup's own
        // flags: simulation type 1 is a single fluid, and flow_mode is off for laminar flow.
        if (isPowerLawViscosity(m))
            addErrorUnless(errors,
                           s.simulation_type == 1 && !compressibleGas && !s.heat_transfer &&
                               !s.flow_mode,
                           tr("%1: Power law currently requires a single-fluid, incompressible, "
                              "isothermal, laminar setup.")
                               .arg(label));
        addErrorUnless(errors, isFinitePositive(m.viscosity),
                       tr("%1: viscosity must be finite and greater than zero.").arg(label));
        // The viscosity is kinematic, so the product is the dynamic one: 1e-6 m²/s times 1000
        // kg/m³ is 1e-3 Pa·s. Two acceptable factors can still overflow or round to zero. Testing
        // only when both are good keeps one bad input from giving a second message.
        if (isFinitePositive(m.density) && isFinitePositive(m.viscosity))
            addErrorUnless(errors, isFinitePositive(m.viscosity * m.density),
                           tr("%1: density and viscosity produce an out-of-range dynamic "
                              "viscosity.")
                               .arg(label));
    }
    if (energy) {
        addErrorUnless(errors, isFinitePositive(m.specificHeat),
                       tr("%1: specific heat must be finite and greater than zero.").arg(label));
        addErrorUnless(errors, isFinitePositive(m.thermalConductivity),
                       tr("%1: thermal conductivity must be finite and greater than zero.")
                           .arg(label));
        // Same pattern for the Prandtl number: water with 1000 kg/m³, 1e-6 m²/s, 4182 J/(kg·K) and
        // 0.6 W/(m·K) gives 4.182 / 0.6, about 7. The four inputs must be positive first, so the
        // division does not meet a zero conductivity.
        if (fluid && isFinitePositive(m.density) && isFinitePositive(m.viscosity) &&
            isFinitePositive(m.specificHeat) && isFinitePositive(m.thermalConductivity))
            addErrorUnless(errors,
                           isFinitePositive(m.density * m.viscosity * m.specificHeat /
                                            m.thermalConductivity),
                           tr("%1: the material properties produce an out-of-range Prandtl "
                              "number.")
                               .arg(label));
    }
    if (compressible) {
        addErrorUnless(errors, isFinitePositive(m.molecularWeight),
                       tr("%1: molecular weight must be finite and greater than zero.").arg(label));
        // The universal gas constant in J/(kmol·K) over the molecular weight in kg/kmol gives the
        // gas's own constant. Air at 28.96 has about 287 J/(kg·K), so a Cp of 1005 passes. At or
        // below that constant Cv, which is Cp minus it, would not be positive.
        if (isFinitePositive(m.specificHeat) && isFinitePositive(m.molecularWeight))
            addErrorUnless(errors, m.specificHeat > 8314.46261815324 / m.molecularWeight,
                           tr("%1: Cp must exceed the gas constant. Check Cp and molecular "
                              "weight.")
                               .arg(label));
    }
    if (!fluid && s.heat_transfer)
        addErrorUnless(errors,
                       isCaseNumber(m.heatSource) && std::abs(m.heatSource) <= kMaxHeatSource,
                       tr("%1: heat source must be finite and within ±%2 W/m³ (no real device "
                          "produces more); positive and negative values are allowed.")
                           .arg(label, QString::number(kMaxHeatSource, 'g', 3)));
}

// Tests one temperature against the limits of the gas data; the call has to come after the
// material checks have set the window. The two tests are independent, so a temperature outside
// both ranges gives two messages.
void CheckContext::temperatureRangeErrors(double t, const QString& label)
{
    if (p1() && s.combustion_model == 1)
        addErrorUnless(errors, isCaseNumber(t) && t >= 300.0 && t <= 2500.0,
                       tr("%1: P1 combustion gas temperature must be within the radiation fit "
                          "range, 300 to 2500 K.")
                           .arg(label));
    // The limits are printed with their shortest exact digits, so the message shows the number
    // compared against and not a rounded one.
    if (janafLow > 0.0)
        addErrorUnless(errors, isCaseNumber(t) && t >= janafLow && t <= janafHigh,
                       tr("%1: temperature must be within the selected JANAF data range, %2 to "
                          "%3 K.")
                           .arg(label,
                                QString::number(janafLow, 'g', QLocale::FloatingPointShortest),
                                QString::number(janafHigh, 'g', QLocale::FloatingPointShortest)));
}

// Pressures are gauge values and may be negative as long as the absolute pressure stays positive.
// With a reference of 101325 Pa, -100000 leaves 1325 and passes, while -101325 leaves 0 and is
// refused. A bad reference pressure skips the sum here; materialAndEnvironmentChecks reports it
// once, not once per boundary.
void CheckContext::pressureErrors(double p, const QString& label)
{
    addErrorUnless(errors, isCaseNumber(p), tr("%1: pressure must be finite.").arg(label));
    if (compressibleGas && isCaseNumber(p) && isFinitePositive(s.pRef))
        addErrorUnless(errors, isFinitePositive(p + s.pRef),
                       tr("%1: gauge pressure plus reference pressure must be greater than zero "
                          "(absolute pressure).")
                           .arg(label));
}

// Laminar setups return at once, so turbulence values left over from an earlier choice do not
// block them.
void CheckContext::turbulenceErrors(double i, double l, double k, double epsilon, double omega,
                                    const QString& label)
{
    if (!s.flow_mode)
        return;
    addErrorUnless(errors, isCaseNumber(i) && i >= 0.0 && i <= 100.0,
                   tr("%1: turbulence intensity must be between 0 and 100%.").arg(label));
    // A length of 0 is accepted only without turbulence: intensity 0 with length 0 passes,
    // intensity 5 with length 0 does not.
    addErrorUnless(errors, i > 0.0 ? isFinitePositive(l) : finiteNonnegative(l),
                   tr("%1: turbulence length must be positive when intensity is nonzero, and "
                      "cannot be negative.")
                       .arg(label));
    // Model 1 uses epsilon and the others use omega. Only the one in use is tested, so a bad value
    // in the other raises no message.
    const double dissipation = s.model == 1 ? epsilon : omega;
    addErrorUnless(errors, finiteNonnegative(k) && finiteNonnegative(dissipation),
                   tr("%1: turbulence values must be finite and nonnegative.").arg(label));
}

// Checks which physics switches may be combined. flow_type is false for compressible flow, so the
// conditions that need a compressible gas test it negated.
void CheckContext::physicsChecks()
{
    if (s.vof)
        errors << s.vofValidationErrors();
    if (s.combustion_model != 0) {
        // Any nonzero combustion model enters this block, an unknown one included, so it is held
        // to the same requirements and then refused by number below.
        addErrorUnless(errors,
                       s.mixture && !s.flow_type && s.heat_transfer && !s.high_speed && !s.vof &&
                           s.simulation_type == 1,
                       tr("Combustion requires a single fluid, compressible subsonic gas mixture "
                          "with heat transfer, without VOF or CHT."));
        addErrorUnless(errors, s.fluidRegions().size() <= 1,
                       tr("Combustion currently supports one fluid domain."));
        addErrorUnless(errors, s.combustion_model == 1, tr("Select a supported combustion model."));
        addErrorUnless(errors, s.reaction_mechanism == QLatin1String("methane-air"),
                       tr("Select a supported reaction mechanism in Physics."));
    }
    // The cast turns a negative value into a very large one, so a single comparison refuses both
    // -1 and 3.
    addErrorUnless(errors, unsigned(s.radiation_model) <= 2u,
                   tr("Select a supported radiation model."));
    addErrorUnless(errors, s.radiation_model == 0 || s.heat_transfer,
                   tr("Radiation requires heat transfer."));
    if (!p1())
        return;
    addErrorUnless(errors,
                   s.simulation_type == 1 && !s.vof && !s.high_speed &&
                       (!s.mixture || s.combustion_model == 1),
                   tr("P1 requires single-fluid subsonic heat transfer or methane-air combustion, "
                      "without VOF, nonreacting gas mixtures or CHT."));
    if (s.combustion_model == 1) {
        // The initial fill comes from the inlet that sets the initial composition.
        setupMassFractions fill;
        // Without an inlet to choose, the fill stays empty, no participating species is found, and
        // the case is refused.
        if (const std::optional<strInlet> inlet = preferredInlet(s.inlets, true))
            fill = inletSpeciesFractions(*inlet, s.reaction_mechanism, s.mixture_gas1,
                                         s.mixture_gas2);
        const bool participating = fill.value(QStringLiteral("CH4")) > 0.0 ||
                                   fill.value(QStringLiteral("CO2")) > 0.0 ||
                                   fill.value(QStringLiteral("H2O")) > 0.0;
        addErrorUnless(errors, participating,
                       tr("P1 combustion cannot start with a wholly transparent gas fill. The "
                          "inlet used for initial composition must contain CH4, CO2 or H2O; pure "
                          "air or nitrogen makes the radiation equation ill-conditioned. Use "
                          "radiation Off for a transparent initial fill."));
        // A combustion case is judged by its gas fill. The coefficients tested below belong to the
        // single fluid material and do not decide it.
        return;
    }
    const setupMaterial& m = s.fluidMaterial;
    // Two zero coefficients could be entered values or untouched defaults, and the flag tells them
    // apart. Entered zeros pass here but still fail the absorption test below, since absorption
    // must be above zero while emission may be zero.
    addErrorUnless(errors,
                   m.radiationSpecified || m.radiation_absorption != 0.0 ||
                       m.radiation_emission != 0.0,
                   tr("P1: radiation coefficients are not specified for this material."));
    addErrorUnless(errors, isFinitePositive(m.radiation_absorption),
                   tr("P1: absorption coefficient must be finite and greater than zero. Use S2S "
                      "for a transparent medium."));
    addErrorUnless(errors, finiteNonnegative(m.radiation_emission),
                   tr("P1: emission coefficient must be finite and nonnegative."));
}

void CheckContext::runChecks()
{
    addErrorUnless(errors, s.iteration_number >= 1,
                   tr("Run settings: iterations must be greater than zero."));
    // A steady run needs a time step too when it is high speed, a gas mixture or VOF. Other steady
    // runs are not asked for one.
    if (!s.steady || s.high_speed || s.mixture || s.vof)
        addErrorUnless(errors, isFinitePositive(s.time_step),
                       tr("Run settings: time step must be finite and greater than zero."));
    if (!s.steady) {
        addErrorUnless(errors, isFinitePositive(s.total_step),
                       tr("Run settings: simulation duration must be finite and greater than "
                          "zero."));
        // This is the physical time between two outputs: a step of 0.001 s saved every 100 steps
        // gives 0.1 s. The cast makes it a floating-point product. An interval of 0 makes the
        // product 0, so a transient run then gets this message as well as the output interval one
        // below.
        addErrorUnless(errors, isFinitePositive(double(s.write_interval) * s.time_step),
                       tr("Run settings: Time step \u00D7 Save every must be finite and greater "
                          "than zero."));
    }
    addErrorUnless(errors, s.write_interval >= 1,
                   tr("Run settings: output interval must be greater than zero."));
    addErrorUnless(errors, s.num_core >= 1,
                   tr("Run settings: CPU count must be greater than zero."));
    if (s.flow_mode) {
        // The model number is judged only in turbulent flow; a laminar setup may carry any value.
        // Number 3 is SST-SAS, which the next check refuses for steady runs.
        addErrorUnless(errors, s.model >= 1 && s.model <= 3,
                       tr("Select a supported turbulence model."));
        addErrorUnless(errors, !(s.model == 3 && s.steady),
                       tr("SST-SAS requires Transient flow with a physical time step and "
                          "simulation duration."));
    }
    addErrorUnless(errors, s.acoustic_model == 0 || s.acoustic_model == 1,
                   tr("Select a supported acoustic model."));
    if (s.acoustic_model == 1) {
        addErrorUnless(errors, s.flow_mode, tr("Proudman acoustics requires turbulent flow."));
        // The reference sound speed is demanded only of incompressible, single-species setups
        // without a solid region. In the others it is left unchecked and may stay 0.
        if (s.flow_type && !s.hasMultipleSpecies() && s.simulation_type != 2)
            addErrorUnless(errors, isFinitePositive(s.acoustic_sound_speed),
                           tr("Acoustics: reference sound speed must be finite and greater than "
                              "zero."));
    }
    addErrorUnless(errors, s.simulation_type == 1 || s.simulation_type == 2,
                   tr("Select a supported simulation type."));
    addErrorUnless(errors, !(s.simulation_type == 2 && !s.heat_transfer),
                   tr("Conjugate heat transfer requires heat transfer to be enabled."));
}

// Runs materialErrors on the materials in use and then tests the initial temperature. The
// temperature has to come after all the material calls, because each of them may narrow the JANAF
// window.
void CheckContext::materialAndEnvironmentChecks()
{
    if (s.mixture) {
        addErrorUnless(errors, !s.mixtureTransportModel().isEmpty(),
                       tr("All gas mixture components, including combustion species, must use the "
                          "same viscosity temperature model: Constant or Sutherland."));
        // A combustion case takes its species from mixtureSpecies, so the two gas names are not
        // tested there. Otherwise "air" and " Air " count as the same gas, as blanks and case are
        // ignored.
        if (s.combustion_model != 1) {
            const QString gas1 = s.mixture_gas1.trimmed();
            const QString gas2 = s.mixture_gas2.trimmed();
            addErrorUnless(errors,
                           !gas1.isEmpty() && !gas2.isEmpty() &&
                               gas1.compare(gas2, Qt::CaseInsensitive) != 0,
                           tr("Mixture: select two different gases."));
        }
        const QStringList species = s.combustion_model == 1
                                        ? s.mixtureSpecies()
                                        : QStringList{s.mixture_gas1, s.mixture_gas2};
        for (const QString& name : species) {
            setupMaterial material;
            // The material is filled in by a successful lookup. After a failed one it holds no
            // data to judge, so only the missing gas is reported.
            if (s.materialForSpecies(name, material))
                materialErrors(material, tr("Mixture gas '%1'").arg(name), true, true);
            else
                errors << tr("Mixture gas '%1' is missing from the gas material library.")
                              .arg(name);
        }
    }
    // A mixture is left out because its gases were checked one by one above, and for VOF the
    // single fluid material is not checked either.
    if (!s.mixture && !s.vof)
        materialErrors(s.fluidMaterial, tr("Fluid material '%1'").arg(s.fluidMaterial.name), true,
                       compressibleGas);
    // Passing false twice keeps the viscosity and gas rules away from a solid. It also means that
    // a solid with JANAF or Sutherland data is refused, as both need a compressible fluid.
    if (s.simulation_type == 2)
        materialErrors(s.solidMaterial, tr("Solid material '%1'").arg(s.solidMaterial.name),
                       false, false);
    temperatureRangeErrors(s.initialTemperature(), tr("Initial gas temperature"));
    if (compressibleGas)
        addErrorUnless(errors, isFinitePositive(s.pRef),
                       tr("Environment: absolute reference pressure must be finite and greater "
                          "than zero."));
    // The reference temperature and gravity are tested only when buoyancy acts together with heat
    // transfer; in other setups they may hold anything.
    if (s.heat_transfer && s.environment.buoyancy) {
        addErrorUnless(errors, isFinitePositive(s.environment.TRef),
                       tr("Environment: reference temperature must be above 0 K."));
        const setupVector& g = s.environment.g;
        addErrorUnless(errors, isCaseNumber(g[0]) && isCaseNumber(g[1]) && isCaseNumber(g[2]),
                       tr("Environment: gravity components must be finite."));
    }
}

// Open and Freestream inlets count as both velocity and pressure kinds, so both groups of values
// are tested for them. The type must match exactly once the outer blanks are gone. An unknown type
// is reported, and the temperature and turbulence tests still run, so their problems show in the
// same pass.
void CheckContext::inletChecks(const strInlet& in)
{
    const QString label = tr("Inlet '%1'").arg(in.geometryName);
    const QString type = in.inletType.trimmed();
    const bool velocityKind = type == QLatin1String("Velocity") ||
                              type == QLatin1String("Freestream") || type == QLatin1String("Open");
    const bool pressureKind = type == QLatin1String("Pressure") || type == QLatin1String("Open") ||
                              type == QLatin1String("Freestream");
    const bool massFlow = type == QLatin1String("Mass flow");
    addErrorUnless(errors, velocityKind || pressureKind || massFlow,
                   tr("%1: select a valid inlet type.").arg(label));
    if (velocityKind) {
        addErrorUnless(errors, isCaseNumber(in.U) && isCaseNumber(in.V) && isCaseNumber(in.W),
                       tr("%1: velocity components must be finite.").arg(label));
        // The helper returns a finished message, or an empty text when it has no objection, so its
        // answer is appended without a label.
        if (const QString refusal = inletSpeedRefusal(in.geometryName, in.U, in.V, in.W);
            !refusal.isEmpty())
            errors << refusal;
    }
    if (massFlow)
        addErrorUnless(errors, finiteNonnegative(in.massFlow),
                       tr("%1: mass flow must be finite and nonnegative.").arg(label));
    // A Velocity inlet needs a pressure only in high speed flow. At lower speeds its pressure
    // field is not looked at.
    if (pressureKind || (type == QLatin1String("Velocity") && s.high_speed))
        pressureErrors(in.pressure, label);
    if (energy) {
        addErrorUnless(errors, isFinitePositive(in.temperature),
                       tr("%1: temperature must be above 0 K.").arg(label));
        temperatureRangeErrors(in.temperature, label);
    }
    if (p1())
        addErrorUnless(errors, isFinitePositive(in.radiation_temperature),
                       tr("%1: radiation temperature must be above 0 K.").arg(label));
    turbulenceErrors(in.I, in.L, in.k, in.epsilon, in.omega, label);
    // Combustion inlets are judged by their species fractions against the mechanism's list; the
    // two mixture fractions matter only without combustion.
    if (s.combustion_model == 1) {
        const QStringList messages = speciesFractionErrors(
            inletSpeciesFractions(in, s.reaction_mechanism, s.mixture_gas1, s.mixture_gas2),
            mechanismSpecies(s.reaction_mechanism));
        for (const QString& message : messages)
            errors << tr("%1: %2").arg(label, message);
    } else if (s.mixture) {
        const double f1 = in.mixtureFraction1;
        const double f2 = in.mixtureFraction2;
        // The sum may miss 1 by up to 1e-6, which allows for rounding: 0.3 and 0.7 pass, while 0.5
        // and 0.499 miss by 1e-3 and are refused. The range tests come first because a sum that is
        // not a number would slip through the negated comparison.
        addErrorUnless(errors, inUnitRange(f1) && inUnitRange(f2) && !(std::abs(f1 + f2 - 1.0) > 1e-6),
                       tr("%1: mixture fractions must be between 0 and 1 and sum to 1.")
                           .arg(label));
    }
}

void CheckContext::outletChecks(const strOutlet& out)
{
    if (s.combustion_model == 1) {
        // An outlet with no composition of its own is judged with the air preset, so leaving it
        // empty is not an error in itself. A composition that was entered is tested as it stands.
        const setupMassFractions backflow =
            out.speciesMassFractions.isEmpty()
                ? presetComposition(QStringLiteral("air"), s.reaction_mechanism)
                : out.speciesMassFractions;
        for (const QString& message : speciesFractionErrors(backflow, s.mixtureSpecies()))
            errors << tr("Outlet '%1': %2").arg(out.geometryName, message);
    }
    const QString label = tr("Outlet '%1'").arg(out.geometryName);
    const QString type = out.outletType.trimmed();
    const bool massFlow = type == QLatin1String("Mass flow");
    addErrorUnless(errors,
                   type == QLatin1String("Pressure") || type == QLatin1String("Open") || massFlow,
                   tr("%1: select a valid outlet type.").arg(label));
    // A mass flow outlet has no pressure to test. Any other type does, an unknown one included, so
    // that one may get a pressure message beside the type message.
    if (!massFlow)
        pressureErrors(out.pressure, label);
    else
        addErrorUnless(errors, finiteNonnegative(out.massFlow),
                       tr("%1: mass flow must be finite and nonnegative.").arg(label));
    if (type == QLatin1String("Open"))
        addErrorUnless(errors, isCaseNumber(out.U) && isCaseNumber(out.V) && isCaseNumber(out.W),
                       tr("%1: velocity components must be finite.").arg(label));
    // Gas can come back in through an outlet, so its temperature is held to the same limits as an
    // inlet's.
    if (energy) {
        addErrorUnless(errors, isFinitePositive(out.temperature),
                       tr("%1: backflow temperature must be above 0 K.").arg(label));
        temperatureRangeErrors(out.temperature, label);
    }
    if (p1())
        addErrorUnless(errors, isFinitePositive(out.radiation_temperature),
                       tr("%1: radiation temperature must be above 0 K.").arg(label));
    turbulenceErrors(out.I, out.L, out.k, out.epsilon, out.omega, label);
}

void CheckContext::wallChecks(const strWall& w)
{
    const QString label = tr("Wall '%1'").arg(w.geometryName);
    if (s.flow_mode)
        addErrorUnless(errors, finiteNonnegative(w.roughness),
                       tr("%1: roughness must be finite and nonnegative.").arg(label));
    // This return also skips the emissivity test at the end. No radiation case slips past:
    // physicsChecks demands heat transfer for radiation, and heat transfer sets the energy flag.
    if (!energy)
        return;
    // The thermal types below each need numbers of their own. A type that matches none of them
    // passes this chain without a test.
    const QString thermal = w.thermalType.trimmed();
    if (thermal == QLatin1String("fixedValue")) {
        addErrorUnless(errors, isFinitePositive(w.temperature),
                       tr("%1: temperature must be above 0 K.").arg(label));
        temperatureRangeErrors(w.temperature, label);
    } else if (thermal == QLatin1String("convection")) {
        // The ambient temperature only has to be above 0 K. It describes the surroundings and not
        // the gas, so unlike a fixed wall temperature it is not held to the JANAF window.
        addErrorUnless(errors, isFinitePositive(w.ambientTemperature),
                       tr("%1: ambient temperature must be above 0 K.").arg(label));
        addErrorUnless(errors, finiteNonnegative(w.heatTransferCoeff),
                       tr("%1: heat transfer coefficient must be finite and nonnegative.")
                           .arg(label));
    } else if (thermal == QLatin1String("heatFlux")) {
        if (s.high_speed && !s.flow_type)
            errors << highSpeedHeatFluxRefusal(w.geometryName);
        addErrorUnless(errors, isCaseNumber(w.heatFlux),
                       tr("%1: heat flux must be finite.").arg(label));
        // A laminar Boussinesq wall writes the flux as a gradient through the conductivity.
        const double k = wallFluxConductivity(s.fluidMaterial.thermalConductivity);
        // A flux of 1000 W/m² over a conductivity of 0.5 W/(m·K) is a gradient of 2000 K/m, and
        // that quotient has to be a usable number too. The guard keeps a bad flux, already
        // reported above, from giving a second message.
        if (isCaseNumber(w.heatFlux))
            addErrorUnless(errors, isCaseNumber(w.heatFlux / k),
                           tr("%1: heat flux is too large for the fluid's thermal conductivity.")
                               .arg(label));
    }
    if (s.radiation_model != 0)
        addErrorUnless(errors, inUnitRange(w.emissivity),
                       tr("%1: emissivity must be between 0 and 1.").arg(label));
}

void CheckContext::interfaceChecks(const strInterface& f)
{
    errors << fanErrors(f);
    if (isFanInterface(f))
        addErrorUnless(errors, s.simulation_type == 1,
                       tr("Fan '%1': fan interfaces require a single fluid domain.")
                           .arg(f.geometryName));
    errors << porousInterfaceErrors(f);
    const setupMaterial& fluid = s.fluidMaterial;
    // The same quotients have to be usable numbers as for a porous zone: with density 1.2 and
    // viscosity 1.5e-5, a linear coefficient of 1.8 becomes 1.8 / 1.2 / 1.5e-5 = 100000, and a
    // quadratic one of 0.6 becomes 0.6 / 1.2 * 2 = 1. The density and viscosity tests come first
    // so that neither division meets a zero.
    if (f.interfaceType.compare(QLatin1String("Porous"), Qt::CaseInsensitive) == 0 &&
        isViscousInertialPorous(f) && isFinitePositive(fluid.density) &&
        isFinitePositive(fluid.viscosity))
        addErrorUnless(errors,
                       isCaseNumber(f.porousLinear / fluid.density / fluid.viscosity) &&
                           isCaseNumber(f.porousQuadratic / fluid.density * 2.0),
                       tr("Interface '%1': porous coefficients are too large for the selected "
                          "fluid properties.")
                           .arg(f.geometryName));
    if (energy && f.thermalType == QLatin1String("Resistance"))
        addErrorUnless(errors, finiteNonnegative(f.thermalResistance),
                       tr("Interface '%1': thermal resistance must be finite and nonnegative.")
                           .arg(f.geometryName));
}

// Walks the porous zones by their loss coefficients and the rotating zones by their speeds. A
// length, resistance or axis stored for a zone that is absent from those maps is not looked at.
void CheckContext::zoneChecks()
{
    const setupMaterial& fluid = s.fluidMaterial;
    for (auto it = s.porousCoefficients.cbegin(); it != s.porousCoefficients.cend(); ++it) {
        // A zone without a resistance or length of its own is checked with a default resistance
        // and 1 m, the same defaults the setup section is written with, so the values tested are
        // the values saved.
        setupPorousZoneResistance resistance;
        resistance = s.porousResistances.value(it.key(), resistance);
        const QVector3D ksi = it.value();
        const double length = s.porousLengths.value(it.key(), 1.0);
        errors << porousZoneErrors(it.key(), resistance, ksi.x(), ksi.y(), ksi.z(), length);
        // The Simple model writes each loss coefficient divided by the length.
        if (resistance.model.compare(QLatin1String("Simple"), Qt::CaseInsensitive) == 0 &&
            length > 0.0)
            addErrorUnless(errors,
                           isCaseNumber(ksi.x() / length) && isCaseNumber(ksi.y() / length) &&
                               isCaseNumber(ksi.z() / length),
                           tr("Porous zone '%1': the loss coefficients are too large for the "
                              "length.")
                               .arg(it.key()));
        // Ends the pass for a zone of any other model, or for a fluid whose properties cannot be
        // divided by. A check meant for all zones has to stand above this line.
        if (resistance.model.compare(QLatin1String("Viscous/Inertial"), Qt::CaseInsensitive) !=
                0 ||
            !isFinitePositive(fluid.density) || !isFinitePositive(fluid.viscosity))
            continue;
        static const char* const axes[3] = {"X", "Y", "Z"};
        // The list starts empty for each axis, so a zone gets at most one message per axis, which
        // names both terms if both are too large, such as "viscous X, inertial X".
        for (int i = 0; i < 3; ++i) {
            QStringList large;
            if (!isCaseNumber(resistance.viscous[i] / fluid.density / fluid.viscosity))
                large << tr("viscous %1").arg(QLatin1String(axes[i]));
            if (!isCaseNumber(resistance.inertial[i] / fluid.density * 2.0))
                large << tr("inertial %1").arg(QLatin1String(axes[i]));
            addErrorUnless(errors, large.isEmpty(),
                           tr("Porous zone '%1': coefficients are too large for the selected "
                              "fluid properties (%2).")
                               .arg(it.key(), large.join(QStringLiteral(", "))));
        }
    }
    for (auto it = s.rotatingRpm.cbegin(); it != s.rotatingRpm.cend(); ++it) {
        addErrorUnless(errors, isCaseNumber(it.value()),
                       tr("Rotating zone '%1': rotation speed must be finite.").arg(it.key()));
        // A project file edited by hand reaches here without the dialog's check.
        if (isCaseNumber(it.value()) && std::abs(it.value()) > 1e-12) {
            // Reached only for a finite speed above 1e-12 in size. A smaller one counts as
            // standing still and has no speed to refuse, and one that is not finite was reported
            // above.
            const QString refusal = rotatingSpeedRefusal(
                s.projectPath, it.key(), s.rotatingAxes.value(it.key()), it.value());
            addErrorUnless(errors, refusal.isEmpty(), refusal);
        }
        // Tested even when the speed is 0. A zone without an axis entry gives an empty text, which
        // has no components and is refused.
        addErrorUnless(errors, validAxisText(s.rotatingAxes.value(it.key())),
                       tr("Rotating zone '%1': enter a finite, nonzero axis as three components, "
                          "for example 0 0 1.")
                           .arg(it.key()));
    }
}

// Setups that pass the checks above but that the solver cannot run.
void CheckContext::repairedFaultChecks()
{
    // A contact resistance needs a solid on one side, so it is refused for simulation type 1, and
    // only while the energy checks apply.
    if (s.simulation_type == 1) {
        // A fan's contact is always perfect; the writers ignore its thermal type.
        for (const strInterface& f : s.interfaces)
            if (energy && !isFanInterface(f) &&
                f.thermalType.trimmed().compare(QLatin1String("Resistance"),
                                                Qt::CaseInsensitive) == 0)
                errors << tr("Interface '%1': a thermal resistance needs a fluid and a solid "
                             "region; in a single-region case use Perfect contact.")
                              .arg(f.geometryName);
    }
    // An emissivity of 0 passes the range test in wallChecks and is refused here for S2S alone.
    // Values outside 0 to 1 are left out, as wallChecks has already reported them. The convection
    // test below is independent, so one wall can receive both messages.
    for (const strWall& w : s.walls) {
        // View-factor radiation divides by the wall emissivity.
        if (energy && s.radiation_model == 1 && inUnitRange(w.emissivity) &&
            !(w.emissivity > 0.0))
            errors << tr("Wall '%1': emissivity must be above 0 with S2S radiation.")
                          .arg(w.geometryName);
        // The incompressible energy equation is kinematic: a convection wall's coefficient is
        // written per rho*cp against the solver's own diffusivity, which the radiative flux, in
        // W/m2, cannot follow, and no expression can reach the wall's cell distance.
        if (s.simulation_type == 1 && s.flow_type && !s.hasMultipleSpecies() &&
            s.radiationSolved() && w.thermalType.trimmed() == QLatin1String("convection"))
            errors << tr("Wall '%1': a convection wall cannot take radiation in an "
                         "incompressible heat-transfer case; give it a heat flux or a fixed "
                         "temperature, or switch radiation off.")
                          .arg(w.geometryName);
    }
}
}  // namespace

// Each call starts with a fresh context, so no message and no temperature window carries over from
// an earlier run. The messages come back in the order of the checks.
QStringList Setup::validationErrors() const
{
    CheckContext c(*this);
    c.physicsChecks();
    c.runChecks();
    // Has to stay ahead of the boundary loops. With JANAF data from 300 K, an inlet at 250 K is
    // caught only because this call has already raised the window's lower end from 0 to 300.
    c.materialAndEnvironmentChecks();
    for (const strInlet& in : inlets)
        c.inletChecks(in);
    for (const strOutlet& out : outlets)
        c.outletChecks(out);
    for (const strWall& w : walls)
        c.wallChecks(w);
    for (const strInterface& f : interfaces)
        c.interfaceChecks(f);
    c.zoneChecks();
    c.repairedFaultChecks();
    return c.errors;
}
