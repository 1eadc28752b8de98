#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class NumberReader;

// The largest volumetric heat source a solid may be given, W/m3: beyond what any real device
// produces (the densest power electronics and fuel reach about 1e10), and far below what
// overflows the energy equation.
inline constexpr double kMaxHeatSource = 1e12;

// One fluid, solid, phase or species material. The default record is air without a name and
// without a state. Numbers in SI units; `viscosity` is kinematic.
struct setupMaterial {
    QString name;
    double density = 1.225;
    double viscosity = 1.46e-5;
    double specificHeat = 1006.43;
    double thermalConductivity = 0.0242;
    double molecularWeight = 28.966;
    double thermalExpansion = 0.003469;
    QString state;  // "Gas" or "Liquid" for fluids, empty for solids
    std::optional<double> formationEnthalpy;
    double heatSource = 0.0;
    double radiation_absorption = 0.0;
    double radiation_emission = 0.0;
    bool radiationSpecified = false;  // both coefficients were given as numbers
    QJsonObject radiation_reference;  // provenance, kept and written back whole
    QString viscosityModel = QStringLiteral("Newtonian");  // or "powerLaw"
    QString transportModel = QStringLiteral("const");      // or "sutherland"
    double As = 0.0;
    double Ts = 0.0;
    QString thermoModel = QStringLiteral("hConst");  // or "janaf"
    double Tlow = 0.0;
    double Tcommon = 0.0;
    double Thigh = 0.0;
    std::array<double, 7> lowCpCoeffs{};
    std::array<double, 7> highCpCoeffs{};
    // The power law defaults to air's dynamic viscosity (density x viscosity, 1.7885e-5 Pa s),
    // computed as a material read without these keys computes it.
    double powerLawM = 1.225 * 1.46e-5;  // Pa s^n
    double powerLawN = 1.0;
    double muMin = 0.01 * (1.225 * 1.46e-5);
    double muMax = 100.0 * (1.225 * 1.46e-5);

    friend bool operator==(const setupMaterial&, const setupMaterial&) = default;
};

Q_DECLARE_METATYPE(setupMaterial)

// Species name to its material, ordered by name.
using setupSpeciesMaterials = QMap<QString, setupMaterial>;

// Reads a material object. Missing or mistyped values take the defaults; a named material that
// lacks radiation, Sutherland or JANAF data takes them from the library's fluid of that name.
// With `numbers`, each number the object holds is checked against what a case holds: one it
// cannot hold reads as the value the material takes without that key (0 for a JANAF
// coefficient, none for the formation enthalpy), with the reader's warning.
setupMaterial setupMaterialFromJson(const QJsonObject& object, NumberReader* numbers = nullptr);
// The same, taking the lacking data from a library already loaded (as loadMaterialLibrary gives
// it) instead of reading the library files again.
setupMaterial setupMaterialFromJson(const QJsonObject& object, const QJsonObject& library);
// Writes the material object; optional parts only when they carry data.
QJsonObject setupMaterialToJson(const setupMaterial& material);

// The material library: the compiled-in presets, merged with the data folder's library file and
// then with the user's own library file (same rule for both). Read from disk on every call, so
// an edited file counts at once. A library file is read only when it is a regular file of
// sensible size holding a JSON object whose "Fluid" and "Solid" are lists; any other file that
// exists under the name adds nothing, and its reason (naming the file) is added to `unread`.
QJsonObject loadMaterialLibrary();
QJsonObject loadMaterialLibrary(QStringList* unread);

// Makes the entry of a material from the entry the library holds for it (the name alone for a
// material it does not hold yet).
using MaterialEntryChange = std::function<QJsonObject(QJsonObject)>;
// The library with the list's entry of that name changed: the last whose name equals it, letter
// case ignored (the one that counts for the name), else a new one appended. Every other entry,
// whatever it holds, stays as it was.
QJsonObject withMaterialEntry(QJsonObject library, const QString& list, const QString& name,
                              const MaterialEntryChange& change);

enum class UserLibrarySave { Written, NotRead, NotWritten };
// Changes one material of the user's library file as withMaterialEntry does, and writes the
// file atomically. The file is read as loadMaterialLibrary reads it, and what it cannot take is
// refused (NotRead) and left as it was; else everything the change does not touch keeps its
// meaning: other entries, keys and lists. The shipped materials that the file does not name are
// written with it. When written, `library` becomes the merged library as it now reads; on
// failure `reason` names the file and says why.
UserLibrarySave saveToUserMaterialLibrary(const QString& list, const QString& name,
                                          const MaterialEntryChange& change, QJsonObject& library,
                                          QString* reason);
// The library's fluid, else solid, of that name (letter case ignored), under the requested
// spelling; air without a name when the library has none.
setupMaterial lookupMaterial(const QString& name);

// Species of a reaction mechanism ("methane-air"; any other name has none).
QStringList mechanismSpecies(const QString& mechanism);
// The library materials of the "methane-air" species; H2O takes "Water-vapour". Each species
// whose library entry holds valid Sutherland and JANAF data takes Sutherland transport and
// JANAF heat capacities; the others keep constant properties.
setupSpeciesMaterials defaultSpeciesMaterials();
// The default species materials with each member of the object read over its entry.
// With `warnings`, each species' numbers are checked as setupMaterialFromJson checks them and
// told under `where` and the species' name.
setupSpeciesMaterials speciesMaterialsFromJson(const QJsonObject& object,
                                               const QString& where = QString(),
                                               QStringList* warnings = nullptr);
QJsonObject speciesMaterialsToJson(const setupSpeciesMaterials& materials);

// One number per member; a member that is not a number reads as NaN.
QMap<QString, double> doubleMapFromJson(const QJsonObject& object);
