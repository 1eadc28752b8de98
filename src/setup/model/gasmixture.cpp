/*
 * Turns gas names into species and inlet settings into mass fractions. Names are looked up in the
 * material library, and one that is not a gas there is logged once and dropped. An inlet's
 * composition comes from its own fractions or is built from air and its two mixture gases. These
 * steps do not scale the fractions; the final check reports a map that does not sum to 1. The sets
 * of names already warned about are shared by all callers and are not cleared here.
 */
#include "setup/model/gasmixture.h"

#include "base/logger.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace {
// Letter case is ignored, but the caller has to trim. Plain "water" is not accepted as vapour.
bool isWaterVapourSpelling(const QString& name)
{
    const QString upper = name.toUpper();
    return upper == QLatin1String("H2O") || upper == QLatin1String("WATER-VAPOUR") ||
           upper == QLatin1String("WATER_VAPOUR") || upper == QLatin1String("WATERVAPOUR");
}

// The names already warned about live as long as the program.
QSet<QString>& warnedSpecies()
{
    // Keys are upper-case spellings, so "abc" and "ABC" share one warning.
    static QSet<QString> names;
    return names;
}

QSet<QString>& warnedInlets()
{
    // Keys keep their letter case, unlike the species names above.
    static QSet<QString> names;
    return names;
}
}  // namespace

bool resolveGasSpecies(const QString& name, QString* species, QString* libraryName,
                       setupMaterial* material)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    const bool vapour = isWaterVapourSpelling(trimmed);
    // Water vapour has its own library name, so "h2o" is looked up as "Water-vapour" while the
    // species returned is "H2O".
    const QString lookup = vapour ? QStringLiteral("Water-vapour") : trimmed;
    const QJsonArray fluids = loadMaterialLibrary().value(QStringLiteral("Fluid")).toArray();
    for (const QJsonValue& value : fluids) {
        const QJsonObject entry = value.toObject();
        const QString entryName = entry.value(QStringLiteral("name")).toString().trimmed();
        if (entryName.compare(lookup, Qt::CaseInsensitive) != 0)
            continue;
        // The first entry with the name decides: if its state is not gas the search ends, even if
        // a later entry has the same name. The outputs are left untouched on failure.
        if (entry.value(QStringLiteral("state")).toString().trimmed().compare(
                QLatin1String("Gas"), Qt::CaseInsensitive) != 0)
            return false;
        // The species keeps the caller's spelling, so "ch4" stays "ch4", while libraryName gets
        // the library's own spelling.
        if (species)
            *species = vapour ? QStringLiteral("H2O") : trimmed;
        if (libraryName)
            *libraryName = entryName;
        if (material)
            *material = lookupMaterial(entryName);
        return true;
    }
    return false;
}

QString canonicalGasSpecies(const QString& name)
{
    QString species;
    if (resolveGasSpecies(name, &species))
        return species;
    reportUnknownSpecies(name);
    return {};
}

void reportUnknownSpecies(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString key = trimmed.toUpper();
    if (warnedSpecies().contains(key))
        return;
    warnedSpecies().insert(key);
    Logger::instance().log(
        1, QStringLiteral("SET_MIXTURE_SPECIES"),
        QStringLiteral("Mixture species '%1' is not available as a gas in materials.json.")
            .arg(trimmed));
}

void warnZeroMixtureFractions(const QString& inletName)
{
    // Inlets without a name share one key, so they give a single warning between them.
    QString key = inletName.trimmed();
    if (key.isEmpty())
        key = QStringLiteral("<unnamed inlet>");
    if (warnedInlets().contains(key))
        return;
    warnedInlets().insert(key);
    Logger::instance().log(1, QStringLiteral("SET_MIXTURE_FRACTIONS"),
                           QStringLiteral("Mixture inlet '%1' has zero total species fraction. "
                                          "Falling back to Ydefault=1 and Yi=0.")
                               .arg(key));
}

void appendSpeciesOnce(QStringList& species, const QString& name)
{
    // An unknown name logs a warning here and adds nothing to the list. Of two spellings that
    // differ in letter case, the first stays.
    const QString canonical = canonicalGasSpecies(name);
    if (!canonical.isEmpty() && !species.contains(canonical, Qt::CaseInsensitive))
        species << canonical;
}

setupMassFractions presetComposition(const QString& preset, const QString& mechanism)
{
    const QStringList species = mechanismSpecies(mechanism);
    const bool air = preset == QLatin1String("air");
    if (species.isEmpty() || (!air && preset != QLatin1String("fuel")))
        return {};
    // Each species of the mechanism gets an entry, zero where the preset has none, so callers can
    // walk the full list.
    setupMassFractions fractions;
    for (const QString& s : species)
        fractions.insert(s, 0.0);
    if (air) {
        fractions.insert(QStringLiteral("O2"), 0.233);
        fractions.insert(QStringLiteral("N2"), 0.767);
    } else {
        fractions.insert(QStringLiteral("CH4"), 1.0);
    }
    return fractions;
}

void addSpeciesFraction(setupMassFractions& fractions, const QString& gas, double fraction)
{
    // Keys are stored in upper case, so "ch4" and "CH4" add to the same entry. Nothing checks the
    // mechanism here: a gas outside it gets an entry of its own, which speciesFractionErrors
    // reports.
    QString name = gas.trimmed().toUpper();
    if (name.isEmpty())
        return;
    if (isWaterVapourSpelling(name))
        name = QStringLiteral("H2O");
    if (name == QLatin1String("AIR")) {
        // "Air" at 0.5 adds 0.1165 to O2 and 0.3835 to N2. The split must stay equal to the one in
        // presetComposition, or the same air would differ between the two paths.
        fractions[QStringLiteral("O2")] += 0.233 * fraction;
        fractions[QStringLiteral("N2")] += 0.767 * fraction;
        return;
    }
    fractions[name] += fraction;
}

setupMassFractions inletSpeciesFractions(const strInlet& inlet, const QString& mechanism,
                                         const QString& defaultGas1, const QString& defaultGas2)
{
    // Explicit fractions win outright; the mixture settings are then ignored.
    if (!inlet.speciesMassFractions.isEmpty())
        return inlet.speciesMassFractions;
    setupMassFractions fractions = presetComposition(QStringLiteral("air"), mechanism);
    // For an unknown mechanism the preset is empty, and the mixture gases are not applied either.
    if (inlet.mixtureEnabled && !fractions.isEmpty()) {
        // Values are zeroed rather than removed, so species absent from both gases stay listed.
        // CH4 at 0.1 with Air at 0.9 then gives CH4 0.1, O2 0.2097 and N2 0.6903.
        for (double& value : fractions)
            value = 0.0;
        addSpeciesFraction(fractions,
                           inlet.mixtureGas1.isEmpty() ? defaultGas1 : inlet.mixtureGas1,
                           inlet.mixtureFraction1);
        addSpeciesFraction(fractions,
                           inlet.mixtureGas2.isEmpty() ? defaultGas2 : inlet.mixtureGas2,
                           inlet.mixtureFraction2);
    }
    return fractions;
}

std::optional<strInlet> preferredInlet(const QList<strInlet>& inlets, bool admitEveryInlet)
{
    // The pointers refer to elements of the caller's list and are used only during this call; the
    // result is a copy.
    QList<const strInlet*> considered;
    for (const strInlet& inlet : inlets)
        if (admitEveryInlet || inlet.mixtureEnabled)
            considered << &inlet;
    if (considered.isEmpty())
        return std::nullopt;
    // The kind is the outer loop, so a freestream inlet wins over a pressure inlet listed before
    // it. For Velocity, Pressure, Freestream the third is returned.
    for (const char* kind : {"Freestream", "Pressure"})
        for (const strInlet* inlet : considered)
            if (inlet->inletType.trimmed().compare(QLatin1String(kind), Qt::CaseInsensitive) == 0)
                return *inlet;
    return *considered.first();
}

QStringList speciesFractionErrors(const setupMassFractions& fractions, const QStringList& species)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("Setup", text); };
    // Problems are collected rather than stopping at the first, so one value can cause several
    // messages: a NaN fraction fails its own check and the sum check.
    QStringList errors;
    if (species.isEmpty())
        errors << tr("Select a supported reaction mechanism in Physics.");
    double sum = 0.0;
    for (auto it = fractions.cbegin(); it != fractions.cend(); ++it) {
        if (!species.contains(it.key()))
            errors << tr("Species '%1' is not part of the selected reaction mechanism.")
                          .arg(it.key());
        const double v = it.value();
        if (!std::isfinite(v) || v < 0.0 || v > 1.0)
            errors << tr("%1: mass fraction must be a finite number between 0 and 1.")
                          .arg(it.key());
        sum += v;
    }
    // The tolerance absorbs rounding, but three fractions of 0.333 sum to 0.999 and are rejected.
    // An empty map sums to 0 and is reported too.
    if (!std::isfinite(sum) || std::abs(sum - 1.0) > 1e-6)
        errors << tr("Species mass fractions must sum to 1.");
    return errors;
}
