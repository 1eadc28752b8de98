#pragma once

#include "setup/model/material.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The materials of a case that the Setup stage fills without the user: defaults from the user
// material library, a fallback gas, and two mixture gases kept distinct. A material with an
// empty name is unset.

// The "Fluid" entries of a material library, in library order; none when "Fluid" is no array.
QList<setupMaterial> libraryFluidMaterials(const QJsonObject& library);

// The first entry of the category ("Fluid" or "Solid") of a material library (as
// loadMaterialLibrary gives it) whose name equals `name` ignoring case; the default material when
// the library has no such entry.
setupMaterial findLibraryMaterial(const QJsonObject& library, const QString& category,
                                  const QString& name);

// A named gas of the library not named `excludedName` (letter case ignored): the one named
// `preferredName` when there is one, else the first; the default material when there is none.
setupMaterial fallbackGasMaterialExcept(const QList<setupMaterial>& library,
                                        const QString& excludedName, const QString& preferredName);

// When both mixture gases carry the same name, replaces the second (or, with `keepFirst`
// false, the first) by a fallback gas; both stay equal when the library has none.
void ensureDistinctMixtureMaterials(setupMaterial& gas1, setupMaterial& gas2,
                                    const QList<setupMaterial>& library, bool keepFirst);

// The case's materials that the default fill may set.
struct CaseMaterials {
    setupMaterial fluid;
    setupMaterial solid;
    setupMaterial phase1;
    setupMaterial phase2;
    setupMaterial gas1;
    setupMaterial gas2;
};
// Fills the unset materials the case needs from the material library: "Steel" for
// the solid of a case with two or more domains, "Water" and "Air" for the phases of a VOF case,
// "CH4" (else a copy of the fluid) and "O2" for the gases of a mixture, kept distinct.
void fillDefaultMaterials(CaseMaterials& materials, const QJsonObject& library, int domainCount,
                          bool vof, bool gasMixture, const QList<setupMaterial>& libraryFluids);
