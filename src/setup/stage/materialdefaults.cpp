/*
 * Chooses materials for a case out of a library that arrives in two forms, the raw JSON object and
 * the already converted list of fluids. fillDefaultMaterials looks up names in the JSON form and
 * touches only slots whose name is empty. For a mixture it then passes both gases to
 * ensureDistinctMixtureMaterials, which takes a substitute from the list form through
 * fallbackGasMaterialExcept. Names, categories of state and exclusions are compared without regard
 * to letter case.
 */
#include "setup/stage/materialdefaults.h"


#include <QJsonArray>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isSet(const setupMaterial& material)
{
    return !material.name.isEmpty();
}

// The gas that replaces `replaced` so that it differs from `kept`: "CH4" is preferred unless
// the kept gas is CH4, then "O2".
void replaceWithFallback(const setupMaterial& kept, setupMaterial& replaced,
                         const QList<setupMaterial>& library)
{
    // With CH4 kept the search asks for O2; with Air or O2 kept it asks for CH4, so the preferred
    // gas never equals the kept one.
    const QString preferred =
        sameName(kept.name, QStringLiteral("CH4")) ? QStringLiteral("O2") : QStringLiteral("CH4");
    const setupMaterial fallback = fallbackGasMaterialExcept(library, kept.name, preferred);
    // When no other gas exists the material is left alone rather than overwritten by an empty one.
    if (isSet(fallback))
        replaced = fallback;
}

}  // namespace

QList<setupMaterial> libraryFluidMaterials(const QJsonObject& library)
{
    QList<setupMaterial> materials;
    const QJsonValue fluids = library.value(QStringLiteral("Fluid"));
    // A missing key reads as an undefined value, so it ends here just like a "Fluid" of the wrong
    // type.
    if (!fluids.isArray())
        return materials;
    for (const QJsonValue& value : fluids.toArray())
        materials.append(setupMaterialFromJson(value.toObject()));
    return materials;
}

setupMaterial findLibraryMaterial(const QJsonObject& library, const QString& category,
                                  const QString& name)
{
    // A category that is missing or no array converts to an empty array, and the loop simply does
    // not run.
    for (const QJsonValue& value : library.value(category).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        if (sameName(entry.value(QStringLiteral("name")).toString(), name))
            return setupMaterialFromJson(entry);
    }
    return {};
}

setupMaterial fallbackGasMaterialExcept(const QList<setupMaterial>& library,
                                        const QString& excludedName, const QString& preferredName)
{
    const setupMaterial* first = nullptr;
    for (const setupMaterial& material : library) {
        // The filters come before the preference, so a preferred name that is excluded or not a
        // gas is never returned.
        if (material.name.trimmed().isEmpty() || !sameName(material.state, QStringLiteral("Gas")) ||
            sameName(material.name, excludedName))
            continue;
        // Remembers the first usable gas while the search for the preferred one goes on: with Air
        // before CH4 and CH4 preferred, Air is noted but CH4 is returned.
        if (!first)
            first = &material;
        if (!preferredName.trimmed().isEmpty() && sameName(material.name, preferredName))
            return material;
    }
    return first ? *first : setupMaterial{};
}

void ensureDistinctMixtureMaterials(setupMaterial& gas1, setupMaterial& gas2,
                                    const QList<setupMaterial>& library, bool keepFirst)
{
    if (gas1.name.trimmed().isEmpty() || gas2.name.trimmed().isEmpty() ||
        !sameName(gas1.name, gas2.name))
        return;
    if (keepFirst)
        replaceWithFallback(gas1, gas2, library);
    else
        replaceWithFallback(gas2, gas1, library);
}

void fillDefaultMaterials(CaseMaterials& materials, const QJsonObject& library, int domainCount,
                          bool vof, bool gasMixture, const QList<setupMaterial>& libraryFluids)
{
    const auto fluid = [&](const char* name) {
        return findLibraryMaterial(library, QStringLiteral("Fluid"), QString::fromLatin1(name));
    };
    if (!isSet(materials.solid) && domainCount >= 2) {
        const setupMaterial steel =
            findLibraryMaterial(library, QStringLiteral("Solid"), QStringLiteral("Steel"));
        if (isSet(steel))
            materials.solid = steel;
    }
    if (vof) {
        if (!isSet(materials.phase1))
            materials.phase1 = fluid("Water");
        if (!isSet(materials.phase2))
            materials.phase2 = fluid("Air");
    }
    if (gasMixture) {
        if (!isSet(materials.gas1)) {
            // Without CH4 in the library the case's own fluid stands in, so the fluid should be
            // settled before this call.
            const setupMaterial methane = fluid("CH4");
            materials.gas1 = isSet(methane) ? methane : materials.fluid;
        }
        if (!isSet(materials.gas2))
            materials.gas2 = fluid("O2");
        // Needed after both fills: if gas 1 was already O2 and gas 2 was unset, gas 2 has just
        // become O2 too and is now changed to CH4.
        ensureDistinctMixtureMaterials(materials.gas1, materials.gas2, libraryFluids, true);
    }
}
