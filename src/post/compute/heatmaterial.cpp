/*
 * Turns a region's constant files into a thermal model and evaluates its conductivity at a given
 * state. The text readers cut out blocks and entries with regular expressions, and
 * readHeatMaterial uses them along one of two routes: a plain conductivity, or a list of species
 * with gas or liquid properties. Which route was taken shows later only in whether `species` is
 * empty, and effectiveConductivity branches on that. The readers expect text whose comments are
 * already removed.
 */
#include "post/compute/heatmaterial.h"

#include "setup/model/casetext.h"

#include <QDir>
#include <QRegularExpression>

#include <cmath>

namespace {

// In J/(kmol K), so dividing by a molar weight in kg/kmol gives J/(kg K): 28.9 gives about 287.7.
constexpr double universalGasConstant = 8314.47006650545;

// The text with every sub-dictionary removed, so that only top-level entries are matched.
QString topLevel(const QString& text)
{
    QString out;
    int depth = 0;
    // The name of a removed block stays, only its braces and content go: "k 0.6; c { k 2; } rho
    // 1;" keeps k 0.6 and rho 1. A stray closing brace does not take the depth below zero.
    for (const QChar c : text) {
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}'))
            depth = std::max(0, depth - 1);
        else if (depth == 0)
            out += c;
    }
    return out;
}

bool readSpecies(const QString& speciesText, const QString& name, const QString& equation,
                 HeatMaterial* m, HeatSpecies* s)
{
    const QString block = dictionaryBlock(speciesText, name);
    const QString specie = dictionaryBlock(block, QStringLiteral("specie"));
    const QString thermo = dictionaryBlock(block, QStringLiteral("thermodynamics"));
    const QString transport = dictionaryBlock(block, QStringLiteral("transport"));
    s->name = name;
    // A missing entry reads as 0, so the test for a positive value also catches absence.
    const double molWeight = readScalarEntry(specie, QStringLiteral("molWeight"));
    if (!(molWeight > 0.0))
        return false;
    // Stays 0 for the constant-density liquid, which makes the later check of cp against R pass
    // for a positive Cp.
    s->R = equation == QLatin1String("perfectGas") ? universalGasConstant / molWeight : 0.0;
    if (m->janaf) {
        s->Tlow = readScalarEntry(thermo, QStringLiteral("Tlow"));
        s->Tcommon = readScalarEntry(thermo, QStringLiteral("Tcommon"));
        s->Thigh = readScalarEntry(thermo, QStringLiteral("Thigh"));
        // Missing limits read as 0 and fail this ordering. The species must also share one
        // Tcommon, compared with the first one already accepted into the model.
        if (!(0.0 < s->Tlow && s->Tlow < s->Tcommon && s->Tcommon < s->Thigh) ||
            !readCoefficientList(thermo, QStringLiteral("lowCpCoeffs"), &s->lowCpCoeffs) ||
            !readCoefficientList(thermo, QStringLiteral("highCpCoeffs"), &s->highCpCoeffs) ||
            (!m->species.isEmpty() && m->species.first().Tcommon != s->Tcommon))
            return false;
    } else {
        s->Cp = readScalarEntry(thermo, QStringLiteral("Cp"));
        if (!(s->Cp > 0.0))
            return false;
    }
    if (m->sutherland) {
        s->As = readScalarEntry(transport, QStringLiteral("As"));
        bool ok = false;
        // Zero is a valid Ts, and readScalarEntry could not tell it from a missing entry, hence
        // the word and its own conversion.
        s->Ts = readWordEntry(transport, QStringLiteral("Ts")).toDouble(&ok);
        return s->As > 0.0 && ok && std::isfinite(s->Ts) && s->Ts >= 0.0;
    }
    s->mu = readScalarEntry(transport, QStringLiteral("mu"));
    s->Pr = readScalarEntry(transport, QStringLiteral("Pr"));
    return s->mu > 0.0 && s->Pr > 0.0;
}

// The thermophysicalProperties models, with their species; false when the model is not one of
// the readable ones or its data are incomplete.
bool readThermoModel(const QString& constantDir, const QString& th, HeatMaterial* m)
{
    const QString tt = dictionaryBlock(th, QStringLiteral("thermoType"));
    const QString transport = readWordEntry(tt, QStringLiteral("transport"));
    const QString thermo = readWordEntry(tt, QStringLiteral("thermo"));
    const QString mixture = readWordEntry(tt, QStringLiteral("mixture"));
    const QString equation = readWordEntry(tt, QStringLiteral("equationOfState"));
    const bool pure = mixture == QLatin1String("pureMixture");
    // Here the conductivity is written directly. No species are added and diffusivityFactor stays
    // 0, so αt has no effect; a missing kappa is caught by the final check in readHeatMaterial.
    if (transport == QLatin1String("constIso") && thermo == QLatin1String("hConst") && pure) {
        m->conductivity = readScalarEntry(
            dictionaryBlock(dictionaryBlock(th, QStringLiteral("mixture")), QStringLiteral("transport")),
            QStringLiteral("kappa"));
        return true;
    }
    const bool gasTransport = transport == QLatin1String("const") || transport == QLatin1String("sutherland");
    const bool gasThermo = thermo == QLatin1String("hConst") || thermo == QLatin1String("janaf");
    const bool reacting = mixture == QLatin1String("reactingMixture") ||
                          mixture == QLatin1String("singleStepReactingMixture");
    // The gas route takes either transport with either thermo model, pure or reacting; the liquid
    // route takes one fixed combination.
    const bool perfectGas = gasTransport && gasThermo && equation == QLatin1String("perfectGas") &&
                            (pure || reacting);
    const bool liquid = transport == QLatin1String("const") && thermo == QLatin1String("hConst") &&
                        equation == QLatin1String("rhoConst") && pure;
    if (!perfectGas && !liquid)
        return false;
    m->sutherland = transport == QLatin1String("sutherland");
    m->janaf = thermo == QLatin1String("janaf");
    // A pure mixture is handled as a single species whose block is named "mixture" in the main
    // file, so both cases share the loop below.
    QStringList names{QStringLiteral("mixture")};
    QString speciesText = th;
    if (reacting) {
        m->speciesFromFields = true;
        speciesText = readIncludedDictionary(constantDir, th, QStringLiteral("foamChemistryThermoFile"));
        const QString reactions = readIncludedDictionary(constantDir, th, QStringLiteral("foamChemistryFile"));
        static const QRegularExpression list(QStringLiteral(R"(\bspecies\s*\(([^)]*)\)\s*;)"));
        static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
        // Without a species list the capture is empty and so are the names, which is refused
        // below.
        names = list.match(reactions).captured(1).split(blanks, Qt::SkipEmptyParts);
    }
    if (names.isEmpty() || speciesText.isEmpty())
        return false;
    for (const QString& name : names) {
        HeatSpecies species;
        if (!readSpecies(speciesText, name, equation, m, &species))
            return false;
        // The order of this list is the order in which effectiveConductivity expects the mass
        // fractions.
        m->species.append(species);
    }
    return true;
}

}  // namespace

QString dictionaryBlock(const QString& text, const QString& name)
{
    // The brace is part of the pattern, so the entry "mixture pureMixture;" is not taken for the
    // block "mixture { ... }". The name is escaped because species names can hold parentheses.
    const QRegularExpression open(
        QStringLiteral(R"((?:^|\s)%1\s*\{)").arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch match = open.match(text);
    if (!match.hasMatch())
        return {};
    // Counts braces to find the matching one and returns the text between them; a block that is
    // not closed gives the same empty text as a missing one.
    int depth = 1;
    for (qsizetype i = match.capturedEnd(); i < text.size(); ++i) {
        if (text[i] == QLatin1Char('{'))
            ++depth;
        else if (text[i] == QLatin1Char('}') && --depth == 0)
            return text.mid(match.capturedEnd(), i - match.capturedEnd());
    }
    return {};
}

double readScalarEntry(const QString& text, const QString& key)
{
    // Skips an optional dimension set: "k [1 1 -3 -1 0 0 0] 0.6;" gives 0.6.
    const QRegularExpression entry(
        QStringLiteral(R"(\b%1\s+(?:\[[^\]]*\]\s*)?([-+0-9.eE]+)\s*;)").arg(key));
    bool ok = false;
    const double value = entry.match(text).captured(1).toDouble(&ok);
    // Zero stands for missing, malformed and written zero alike, so callers that need the entry
    // must test for a positive value.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString readWordEntry(const QString& text, const QString& key)
{
    // Matches a single word before the semicolon; an entry of several words gives empty text.
    const QRegularExpression entry(
        QStringLiteral(R"(\b%1\s+([^\s;]+)\s*;)").arg(QRegularExpression::escape(key)));
    return entry.match(text).captured(1);
}

bool readCoefficientList(const QString& text, const QString& key, std::array<double, 7>* values)
{
    const QRegularExpression entry(QStringLiteral(R"(\b%1\s*\(([^)]*)\)\s*;)").arg(key));
    const QRegularExpressionMatch match = entry.match(text);
    if (!match.hasMatch())
        return false;
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    const QStringList parts = match.captured(1).split(blanks, Qt::SkipEmptyParts);
    if (parts.size() != 7)
        return false;
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        (*values)[i] = parts[i].toDouble(&ok);
        // The values before a bad one are already overwritten, so the array is usable only after a
        // true result.
        if (!ok || !std::isfinite((*values)[i]))
            return false;
    }
    return true;
}

QString readIncludedDictionary(const QString& constantDir, const QString& text, const QString& key)
{
    QString value = readWordEntry(text, key);
    value.remove(QLatin1Char('"'));
    value.replace(QLatin1String("<constant>"), constantDir);
    if (value.isEmpty())
        return {};
    // An absolute path is kept and a relative one is resolved against the constant folder:
    // "<constant>/thermo.gas" becomes a file in that folder.
    return readFileWithoutComments(QDir(constantDir).absoluteFilePath(value));
}

bool readHeatMaterial(const QString& constantDir, bool boussinesq, HeatMaterial* material)
{
    // Filled locally and copied at the end, so the caller's material is unchanged on failure.
    HeatMaterial m;
    const QString tp = readFileWithoutComments(constantDir + QStringLiteral("/transportProperties"));
    const QString th = readFileWithoutComments(constantDir + QStringLiteral("/thermophysicalProperties"));
    if (boussinesq || th.isEmpty()) {
        // Top-level entries only: a power-law fluid's coefficients block has a "k" of its own.
        const QString top = topLevel(tp);
        m.conductivity = readScalarEntry(top, QStringLiteral("k"));
        // Here αt is in m²/s, and the factor ρCp turns it into a conductivity: 1000 times 4182
        // with αt 1e-6 adds about 4.18 W/(m K).
        m.diffusivityFactor =
            readScalarEntry(top, QStringLiteral("Cp")) * readScalarEntry(top, QStringLiteral("rho"));
        if (!(m.diffusivityFactor > 0.0))
            return false;
    } else if (!readThermoModel(constantDir, th, &m)) {
        return false;
    }
    static const QRegularExpression turbulent(QStringLiteral(R"(\bsimulationType\s+(RAS|LES)\s*;)"));
    m.turbulent = turbulent.match(
        readFileWithoutComments(constantDir + QStringLiteral("/turbulenceProperties"))).hasMatch();
    // With species the conductivity depends on the cell's state and is checked there; without them
    // it must already be positive here.
    if (m.species.isEmpty() && !(std::isfinite(m.conductivity) && m.conductivity > 0.0))
        return false;
    *material = m;
    return true;
}

bool HeatMaterial::effectiveConductivity(double T, const QList<double>& fractions, double alphat,
                                         double* result) const
{
    if (!std::isfinite(T) || T <= 0.0 || !std::isfinite(alphat))
        return false;
    // A slightly negative αt must not lower the molecular value.
    alphat = std::max(alphat, 0.0);
    if (species.isEmpty()) {
        *result = conductivity + alphat * diffusivityFactor;
        return std::isfinite(*result) && *result > 0.0;
    }
    if (fractions.size() != species.size())
        return false;
    // The fractions are divided by their sum, so they need not add up to 1: 0.2 and 0.6 become
    // 0.25 and 0.75.
    double total = 0.0;
    for (double y : fractions) {
        if (!std::isfinite(y) || y < 0.0)
            return false;
        total += y;
    }
    if (!std::isfinite(total) || total <= 0.0)
        return false;
    double cp = 0.0, r = 0.0, mu = 0.0, pr = 0.0, as = 0.0, ts = 0.0;
    for (int j = 0; j < species.size(); ++j) {
        const HeatSpecies& s = species[j];
        const double w = fractions[j] / total;
        double cpj = s.Cp;
        if (janaf) {
            // A species that is absent from the cell does not limit the temperature.
            if (w > 0.0 && (T < s.Tlow || T > s.Thigh))
                return false;
            // At exactly Tcommon the high set applies. The first five coefficients form the
            // polynomial for cp/R; a constant term of 3.5 alone with R 287 gives 1004.5.
            const auto& a = T < s.Tcommon ? s.lowCpCoeffs : s.highCpCoeffs;
            cpj = ((((a[4] * T + a[3]) * T + a[2]) * T + a[1]) * T + a[0]) * s.R;
        }
        cp += w * cpj;
        r += w * s.R;
        mu += w * s.mu;
        pr += w * s.Pr;
        as += w * s.As;
        ts += w * s.Ts;
    }
    // A cp not above R would leave no positive heat capacity at constant volume for the formula
    // below.
    if (!std::isfinite(cp) || cp <= r)
        return false;
    // Sutherland's viscosity is combined with the modified Eucken relation: cp 1005 and R 287 give
    // 1.32·718 + 1.77·287, about 1456, and with a viscosity of 1.8e-5 about 0.026 W/(m K). The
    // other branch uses the Prandtl number.
    const double kappa = sutherland
                             ? as * std::sqrt(T) / (1.0 + ts / T) * (1.32 * (cp - r) + 1.77 * r)
                             : mu * cp / pr;
    *result = kappa + alphat * cp;
    return std::isfinite(*result) && *result > 0.0;
}
