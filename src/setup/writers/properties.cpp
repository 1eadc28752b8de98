/*
 * Builds the g, transportProperties and turbulenceProperties dictionaries of a case's constant
 * folder from the settings held in Setup. Each method puts the whole text together in memory,
 * header first, and passes it to vrix::casefile::write along with an error code and the messages
 * for failure and success. The two helpers at the top shape the transport entries. The methods do
 * not depend on each other's order, but building the RAS text also stores the chosen model's name
 * in Setup.
 */
#include "setup/model/materialmodels.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

#include <QTextStream>

#include <algorithm>

using vrix::casefile::number;

namespace {

// The keyword is padded to 15 characters and followed by one space, so "nu" gets 13 blanks plus
// that space and its value starts at the 17th character. leftJustified does not cut a longer
// keyword, and the space still parts it from the value.
QString entry(const QString& keyword, const QString& value)
{
    return keyword.leftJustified(15) + QLatin1Char(' ') + value + QStringLiteral(";\n");
}

// The dimension set goes in front of the number, with the exponents in OpenFOAM's order: mass,
// length, time, temperature, amount, current, luminous intensity. [0 2 -1 0 0 0 0] is therefore
// m2/s. OpenFOAM checks these sets, so a changed exponent fails in the solver instead of being
// converted.
QString dimensioned(const QString& keyword, const QString& dimensions, double value,
                    int digits = 12)
{
    return entry(keyword, dimensions + QLatin1Char(' ') + number(value, digits));
}

}  // namespace

void Setup::writeG()
{
    if (!heat_transfer && !hasMultipleSpecies())
        return;
    // With buoyancy off the file is still written, but holds a zero vector. The g stored in Setup
    // is left alone and applies again once buoyancy is switched back on.
    const setupVector v = buoyancy ? g : setupVector{0.0, 0.0, 0.0};
    QString t = vrix::casefile::header(QStringLiteral("uniformDimensionedVectorField"),
                                       QStringLiteral("constant"), QStringLiteral("g"));
    t += QStringLiteral("dimensions      [0 1 -2 0 0 0 0];\n");
    t += QStringLiteral("value           (%1 %2 %3);\n")
             .arg(number(v[0]), number(v[1]), number(v[2]));
    const QString folder = casePath + QStringLiteral("/constant");
    vrix::casefile::write(
        folder, QStringLiteral("g"), t, QStringLiteral("SET_G"),
        QStringLiteral("Failed to write constant/g."),
        QStringLiteral("constant/g written (%1): %2")
            .arg(buoyancy ? QStringLiteral("buoyancy ON") : QStringLiteral("buoyancy OFF => g=0"),
                 folder + QStringLiteral("/g")));
}

void Setup::writeTransportProperties()
{
    const setupMaterial& m = fluidMaterial;
    const bool powerLaw = isPowerLawViscosity(m);
    // The value is kinematic, in m2/s. A viscosity of zero or less gives way to 1.5e-5, and the
    // Prandtl number below uses this same nu.
    const double nu = m.viscosity > 0 ? m.viscosity : 1.5e-5;
    const QString kinematic = QStringLiteral("[0 2 -1 0 0 0 0]");

    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant"),
                                       QStringLiteral("transportProperties"));
    t += entry(QStringLiteral("transportModel"),
               powerLaw ? QStringLiteral("powerLaw") : QStringLiteral("Newtonian"));
    t += dimensioned(QStringLiteral("nu"), kinematic, nu);
    if (powerLaw) {
        // The material holds dynamic coefficients; the solver wants them per unit density.
        const auto line = [](const QString& keyword, const QString& dimensions, double value) {
            return QStringLiteral("    ") + keyword.leftJustified(8) + dimensions +
                   QLatin1Char(' ') + number(value, 16) + QStringLiteral(";\n");
        };
        t += QStringLiteral("\npowerLawCoeffs\n{\n");
        t += line(QStringLiteral("k"), kinematic, m.powerLawM / m.density);
        t += line(QStringLiteral("n"), QStringLiteral("[0 0 0 0 0 0 0]"), m.powerLawN);
        t += line(QStringLiteral("nuMin"), kinematic, m.muMin / m.density);
        t += line(QStringLiteral("nuMax"), kinematic, m.muMax / m.density);
        t += QStringLiteral("}\n");
    }
    if (heat_transfer) {
        const double rho = m.density > 0 ? m.density : 1.225;
        const double cp = m.specificHeat > 0 ? m.specificHeat : 1005.0;
        const double k = std::max(m.thermalConductivity, 0.0);
        const double T = TRef > 0 ? TRef : 288.15;
        // Gases carry a negative expansion coefficient: an ideal gas expands as 1/T.
        const double beta = m.thermalExpansion > 0 ? m.thermalExpansion : 1.0 / (T + 1e-10);
        // Only k can still be zero here, as rho, cp and nu have had their defaults applied. With
        // rho 1.225, nu 1.5e-5, cp 1005 and k 0.025 the result is about 0.739; with k = 0 the
        // division is avoided and 0.7 is used.
        const double Pr = k > 0 && cp > 0 && rho * nu > 0 ? rho * nu * cp / k : 0.7;
        const QString density = QStringLiteral("[1 -3 0 0 0 0 0]");
        const QString heat = QStringLiteral("[0 2 -2 -1 0 0 0]");
        t += QLatin1Char('\n');
        t += dimensioned(QStringLiteral("rho"), density, rho);
        t += dimensioned(QStringLiteral("rhoRef"), density, rho);
        t += dimensioned(QStringLiteral("Cp"), heat, cp);
        t += dimensioned(QStringLiteral("CpRef"), heat, cp);
        // The conductivity is left out when it is zero, so the file then carries only the fallback
        // Prandtl number and no k that contradicts it.
        if (k > 0)
            t += dimensioned(QStringLiteral("k"), QStringLiteral("[1 1 -3 -1 0 0 0]"), k);
        t += dimensioned(QStringLiteral("TRef"), QStringLiteral("[0 0 0 1 0 0 0]"), T);
        t += dimensioned(QStringLiteral("beta"), QStringLiteral("[0 0 0 -1 0 0 0]"), beta);
        t += entry(QStringLiteral("Pr"), number(Pr));
        t += entry(QStringLiteral("Prt"), number(0.85));
    }
    const QString folder = casePath + QStringLiteral("/constant");
    vrix::casefile::write(folder, QStringLiteral("transportProperties"), t,
                          QStringLiteral("ERR031"),
                          QStringLiteral("Failed to write constant/transportProperties."),
                          QStringLiteral("transportProperties written: ") + folder +
                              QStringLiteral("/transportProperties"));
}

void Setup::writeRasModelText(QTextStream& out)
{
    // Model 1 is kEpsilon, 3 is kOmegaSSTSAS, and any other value falls through to kOmegaSST. The
    // name is kept in the member as a side effect; a laminar case does not come through here, so
    // it leaves the member as it was.
    turbulenceModelName = model == 1   ? QStringLiteral("kEpsilon")
                          : model == 3 ? QStringLiteral("kOmegaSSTSAS")
                                       : QStringLiteral("kOmegaSST");
    out << "simulationType  RAS;\n\nRAS\n{\n";
    out << "    RASModel        " << turbulenceModelName << ";\n";
    out << "    turbulence      on;\n    printCoeffs     off;\n";
    // The SAS variant needs a length scale from the mesh, which it takes from a delta model as LES
    // does. The other two models read no such entry.
    if (model == 3)
        out << "    delta           cubeRootVol;\n    cubeRootVolCoeffs {}\n";
    out << "}\n";
}

void Setup::writeTurbulenceProperties()
{
    QString t = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant"),
                                       QStringLiteral("turbulenceProperties"));
    if (flow_mode)
        t += vrix::casefile::streamed([this](QTextStream& out) { writeRasModelText(out); });
    else
        t += QStringLiteral("simulationType  laminar;\n");
    vrix::casefile::write(casePath + QStringLiteral("/constant"),
                          QStringLiteral("turbulenceProperties"), t, QStringLiteral("SET011"),
                          QStringLiteral("Failed to write constant/turbulenceProperties."),
                          QStringLiteral("turbulenceProperties written."));
}
