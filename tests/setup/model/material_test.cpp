#include "setup/model/material.h"

#include "platform/locations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>

namespace {
// Points the program's data folder at a temporary one holding the user's material library.
class UserLibrary {
public:
    explicit UserLibrary(const QJsonObject& library)
    {
        previous_ = qgetenv("VRIX_DATA_DIR");
        QDir().mkpath(dir_.path() + "/Library");
        QFile file(dir_.path() + "/Library/materials.json");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(library).toJson());
        qputenv("VRIX_DATA_DIR", dir_.path().toUtf8());
    }
    ~UserLibrary() { qputenv("VRIX_DATA_DIR", previous_); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

QStringList namesOf(const QJsonArray& entries)
{
    QStringList names;
    for (const QJsonValue& v : entries)
        names << v.toObject()["name"].toString();
    return names;
}
}  // namespace

TEST(Materials, DefaultIsAirWithoutOptionalParts)
{
    const setupMaterial air;
    EXPECT_DOUBLE_EQ(air.powerLawM, air.density * air.viscosity);
    const QJsonObject o = setupMaterialToJson(air);
    for (const char* key : {"janaf", "sutherland", "formationEnthalpy", "radiation_reference",
                            "radiation_absorption", "radiation_emission"})
        EXPECT_FALSE(o.contains(key)) << key;
    EXPECT_EQ(o.size(), 16);
    EXPECT_EQ(setupMaterialFromJson(o), air);
}

TEST(Materials, NamedMaterialsAreCompletedFromTheLibrary)
{
    // Only scalar properties never come from the library.
    const setupMaterial air = setupMaterialFromJson(QJsonObject{{"name", "air"}});
    EXPECT_EQ(air.thermalExpansion, 0.003469);
    EXPECT_TRUE(air.state.isEmpty());
    EXPECT_TRUE(air.radiationSpecified);
    EXPECT_EQ(air.radiation_absorption, 0.0);
    EXPECT_EQ(air.radiation_reference["model"].toString(), "transparent");
    EXPECT_EQ(air.As, 1.4608463417102978e-06);
    EXPECT_EQ(air.Ts, 111.0);
    EXPECT_EQ(air.Tcommon, 1000.0);
    EXPECT_EQ(air.lowCpCoeffs[0], 3.4002706656000004);
    EXPECT_EQ(air.thermoModel, "hConst");

    const setupMaterial steel = setupMaterialFromJson(QJsonObject{
        {"name", "Steel"}, {"density", 7850}, {"specificHeat", 500}, {"thermalConductivity", 50}});
    EXPECT_EQ(steel.viscosity, 1.46e-5);
    EXPECT_EQ(steel.molecularWeight, 28.966);
    EXPECT_FALSE(steel.radiationSpecified);
    EXPECT_EQ(steel.Thigh, 0.0);

    const setupMaterial thick =
        setupMaterialFromJson(QJsonObject{{"name", "Thick"}, {"density", 2}, {"viscosity", 0.5}});
    EXPECT_EQ(thick.powerLawM, 1.0);
    EXPECT_EQ(thick.muMin, 0.01);
    EXPECT_EQ(thick.muMax, 100.0);

    EXPECT_FALSE(setupMaterialFromJson(QJsonObject{{"formationEnthalpy", "0"}}).formationEnthalpy);
    EXPECT_EQ(setupMaterialFromJson(QJsonObject{{"formationEnthalpy", 0}}).formationEnthalpy, 0.0);

    const QJsonArray six{1, 2, 3, 4, 5, 6};
    const setupMaterial shortJanaf =
        setupMaterialFromJson(QJsonObject{{"janaf", QJsonObject{{"Tlow", 200},
                                                                {"Tcommon", 1000},
                                                                {"Thigh", 3000},
                                                                {"lowCpCoeffs", six},
                                                                {"highCpCoeffs", six}}}});
    EXPECT_EQ(shortJanaf.Thigh, 3000.0);
    EXPECT_EQ(shortJanaf.lowCpCoeffs, (std::array<double, 7>{}));
    const QJsonArray bad{1, 2, 3, 4, 5, 6, "x"};
    const setupMaterial badJanaf = setupMaterialFromJson(
        QJsonObject{{"janaf", QJsonObject{{"lowCpCoeffs", bad}, {"highCpCoeffs", bad}}}});
    EXPECT_EQ(badJanaf.lowCpCoeffs[5], 6.0);
    EXPECT_TRUE(std::isnan(badJanaf.highCpCoeffs[6]));
}

TEST(Materials, LibraryMaterialsRoundTripThroughJson)
{
    for (const char* name : {"Air", "CH4", "CO2", "Water", "Blood (Power law)", "Copper"}) {
        const setupMaterial m = lookupMaterial(name);
        EXPECT_EQ(m.name, name);
        EXPECT_EQ(setupMaterialFromJson(setupMaterialToJson(m)), m) << name;
    }
    EXPECT_EQ(lookupMaterial("ch4").name, "ch4");
    EXPECT_EQ(*lookupMaterial("ch4").formationEnthalpy, -4667019.884061584);
    EXPECT_EQ(lookupMaterial("Blood (Power law)").viscosityModel, "powerLaw");
    EXPECT_EQ(lookupMaterial("Unobtainium"), setupMaterial());
}

TEST(Materials, UserEntriesReplaceOrExtendThePresets)
{
    UserLibrary user(QJsonObject{
        {"Fluid", QJsonArray{QJsonObject{{"name", "co2"}, {"density", 2.0}},
                             QJsonObject{{"name", "Argon"}, {"state", "Gas"}},
                             QJsonObject{{"name", "ARGON"}, {"density", 1.6}}}},
        {"Solid", QJsonArray{QJsonObject{{"name", "copper"}, {"radiation_absorption", 1}}}}});
    const QJsonObject library = loadMaterialLibrary();
    const QJsonArray fluids = library["Fluid"].toArray();
    EXPECT_EQ(namesOf(fluids),
              (QStringList{"Air", "CH4", "O2", "co2", "H2", "Water", "Blood (Newtonian)",
                           "Blood (Power law)", "Water-vapour", "N2", "ARGON"}));
    const QJsonObject co2 = fluids[3].toObject();
    EXPECT_EQ(co2.keys(),
              (QStringList{"density", "formationEnthalpy", "janaf", "name", "radiation_absorption",
                           "radiation_emission", "radiation_reference", "sutherland"}));
    // A later entry of the same name inherits what it lacks from the earlier one.
    EXPECT_EQ(fluids[10].toObject(), (QJsonObject{{"name", "ARGON"}, {"density", 1.6}}));
    EXPECT_EQ(library["Solid"].toArray()[2].toObject(),
              (QJsonObject{{"name", "copper"}, {"radiation_absorption", 1}}));

    const setupMaterial read = lookupMaterial("CO2");
    EXPECT_EQ(read.density, 2.0);
    EXPECT_EQ(read.specificHeat, 1006.43);
    EXPECT_EQ(read.Ts, 222.0);
}

TEST(Materials, TheUsersOwnLibraryIsMergedLast)
{
    UserLibrary data(QJsonObject{
        {"Fluid", QJsonArray{QJsonObject{{"name", "Argon"}, {"density", 1.6}},
                             QJsonObject{{"name", "Krypton"}, {"density", 3.7}}}}});
    const QString path = vrix::platform::userMaterialsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"Fluid", QJsonArray{QJsonObject{{"name", "argon"},
                                                                          {"density", 1.7}},
                                                              QJsonObject{{"name", "Water"},
                                                                          {"density", 999}}}}})
                   .toJson());
    file.close();

    const QJsonArray fluids = loadMaterialLibrary()["Fluid"].toArray();
    const QStringList names = namesOf(fluids);
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"argon", "Krypton"}));
    EXPECT_EQ(lookupMaterial("Argon").density, 1.7);
    EXPECT_EQ(lookupMaterial("Krypton").density, 3.7);
    EXPECT_EQ(lookupMaterial("Water").density, 999.0);
    QFile::remove(path);
}

TEST(Materials, SpeciesMapsAndNumberMaps)
{
    const setupSpeciesMaterials defaults = defaultSpeciesMaterials();
    EXPECT_EQ(defaults.keys(), (QStringList{"CH4", "CO2", "H2O", "N2", "O2"}));
    EXPECT_EQ(defaults["H2O"].name, "Water-vapour");
    EXPECT_EQ(speciesMaterialsFromJson(QJsonObject()), defaults);
    EXPECT_TRUE(mechanismSpecies("Methane-air").isEmpty());

    setupSpeciesMaterials changed = defaults;
    changed["CH4"].density = 0.9;
    changed["XE"] = setupMaterial();
    EXPECT_EQ(speciesMaterialsFromJson(speciesMaterialsToJson(changed)), changed);
    EXPECT_EQ(speciesMaterialsFromJson(QJsonObject{{"O2", 5}})["O2"], setupMaterial());

    const QMap<QString, double> numbers = doubleMapFromJson(QJsonObject{{"a", 0.5}, {"b", "x"}});
    EXPECT_EQ(numbers["a"], 0.5);
    EXPECT_TRUE(std::isnan(numbers["b"]));
}
