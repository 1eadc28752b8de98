// The numbers of the materials a project file stores, checked against what a case holds. The
// material reader takes every number as it is; what a case cannot hold is set back here to
// the value the reader gives a material without that key.
#include "project/readerparts.h"

#include "base/numberfields.h"

#include <QJsonArray>

namespace {

void checkSutherland(const QJsonObject& sutherland, setupMaterial& m, NumberReader& n)
{
    m.As = n.real(sutherland.value(QStringLiteral("As")), QStringLiteral("sutherland / As"), 0.0);
    m.Ts = n.real(sutherland.value(QStringLiteral("Ts")), QStringLiteral("sutherland / Ts"), 0.0);
}

void checkJanaf(const QJsonObject& janaf, setupMaterial& m, NumberReader& n)
{
    const struct {
        const char* key;
        double* value;
    } limits[] = {{"Tlow", &m.Tlow}, {"Thigh", &m.Thigh}, {"Tcommon", &m.Tcommon}};
    for (const auto& l : limits)
        *l.value = n.real(janaf.value(QLatin1String(l.key)),
                          QStringLiteral("janaf / ") + QLatin1String(l.key), 0.0);
    // The coefficients count only as two lists of seven, as the reader takes them.
    const QJsonArray low = janaf.value(QStringLiteral("lowCpCoeffs")).toArray();
    const QJsonArray high = janaf.value(QStringLiteral("highCpCoeffs")).toArray();
    if (low.size() != 7 || high.size() != 7)
        return;
    for (int i = 0; i < 7; ++i) {
        m.lowCpCoeffs[size_t(i)] =
            n.real(low.at(i), QStringLiteral("janaf / lowCpCoeffs[%1]").arg(i), 0.0);
        m.highCpCoeffs[size_t(i)] =
            n.real(high.at(i), QStringLiteral("janaf / highCpCoeffs[%1]").arg(i), 0.0);
    }
}

}  // namespace

void checkMaterialNumbers(const QJsonObject& o, setupMaterial& m, NumberReader& n)
{
    const setupMaterial defaults;
    const struct {
        const char* key;
        double setupMaterial::*member;
    } plain[] = {{"density", &setupMaterial::density},
                 {"viscosity", &setupMaterial::viscosity},
                 {"specificHeat", &setupMaterial::specificHeat},
                 {"thermalConductivity", &setupMaterial::thermalConductivity},
                 {"molecularWeight", &setupMaterial::molecularWeight},
                 {"thermalExpansion", &setupMaterial::thermalExpansion},
                 {"heatSource", &setupMaterial::heatSource}};
    for (const auto& p : plain)
        m.*p.member = n.real(o, QLatin1String(p.key), defaults.*p.member);

    const QString enthalpy = QStringLiteral("formationEnthalpy");
    if (o.contains(enthalpy)) {
        double value = 0.0;
        if (n.accept(o.value(enthalpy), enthalpy, numberRanges::caseNumber, QStringLiteral("none"),
                     value))
            m.formationEnthalpy = value;
        else
            m.formationEnthalpy.reset();
    }

    // The library's radiation, Sutherland and JANAF data of a material that leaves them out
    // are not the file's to check.
    if (o.contains(QStringLiteral("radiation_absorption")) ||
        o.contains(QStringLiteral("radiation_emission"))) {
        m.radiation_absorption = n.real(o, QStringLiteral("radiation_absorption"), 0.0);
        m.radiation_emission = n.real(o, QStringLiteral("radiation_emission"), 0.0);
    }
    if (o.contains(QStringLiteral("sutherland")))
        checkSutherland(o.value(QStringLiteral("sutherland")).toObject(), m, n);
    if (o.contains(QStringLiteral("janaf")))
        checkJanaf(o.value(QStringLiteral("janaf")).toObject(), m, n);

    // The power law's defaults follow the dynamic viscosity of the checked density and
    // viscosity.
    const double mu = m.density * m.viscosity;
    const struct {
        const char* key;
        double setupMaterial::*member;
        double fallback;
    } powerLaw[] = {{"powerLawM", &setupMaterial::powerLawM, mu},
                    {"powerLawN", &setupMaterial::powerLawN, 1.0},
                    {"muMin", &setupMaterial::muMin, 0.01 * mu},
                    {"muMax", &setupMaterial::muMax, 100.0 * mu}};
    for (const auto& p : powerLaw)
        m.*p.member = n.real(o, QLatin1String(p.key), p.fallback);
}

setupMaterial readMaterial(const QJsonObject& object, const QString& where, QStringList& warnings)
{
    setupMaterial m = setupMaterialFromJson(object);
    NumberReader n(where, &warnings);
    checkMaterialNumbers(object, m, n);
    return m;
}
