#include "setup/stage/materialdefaults.h"

#include "setup/model/foamcases.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using vrix::test::writeCaseFile;

namespace {

setupMaterial gas(const char* name, const char* state = "Gas")
{
    setupMaterial m;
    m.name = QString::fromLatin1(name);
    m.state = QString::fromLatin1(state);
    return m;
}

QStringList namesOf(const QList<setupMaterial>& materials)
{
    QStringList names;
    for (const setupMaterial& m : materials)
        names.append(m.name);
    return names;
}

class UserLibrary : public ::testing::Test {
protected:
    QString path() const { return tmp.filePath("materials.json"); }
    void write(const QString& text) { ASSERT_TRUE(writeCaseFile(path(), text)); }
    QTemporaryDir tmp;
};

}  // namespace

TEST_F(UserLibrary, LookupIgnoresCaseAndTakesTheFirstMatch)
{
    write(R"({"Solid": ["x", {"name": "steel", "density": 7800},
                        {"name": "STEEL", "density": 1}],
              "Fluid": [{"name": "Water", "density": 998, "state": "Liquid"}]})");
    EXPECT_EQ(findUserLibraryMaterial(path(), "Solid", "Steel").density, 7800);
    EXPECT_EQ(findUserLibraryMaterial(path(), "Fluid", "water").name, "Water");
    EXPECT_TRUE(findUserLibraryMaterial(path(), "Fluid", "Steel").name.isEmpty());
    for (const char* bad : {"{ not json", "[]"}) {
        write(bad);
        EXPECT_TRUE(findUserLibraryMaterial(path(), "Solid", "Steel").name.isEmpty()) << bad;
    }
    EXPECT_TRUE(
        findUserLibraryMaterial(tmp.filePath("none.json"), "Solid", "Steel").name.isEmpty());

    const auto library = [](const char* json) {
        return libraryFluidMaterials(QJsonDocument::fromJson(json).object());
    };
    EXPECT_EQ(namesOf(library(R"({"Fluid": [{"name": "Air"}, {"name": "O2"}]})")),
              QStringList({"Air", "O2"}));
    EXPECT_TRUE(library(R"({"Fluid": {"name": "Air"}})").isEmpty());
}

TEST(MaterialFallbacks, FallbackGasAndDistinctMixtureGases)
{
    const QList<setupMaterial> library{gas("Water", "Liquid"), gas(" "), gas("ch4"), gas("N2"),
                                       gas("o2")};
    EXPECT_EQ(fallbackGasMaterialExcept(library, "CH4", "O2").name, "o2");
    EXPECT_EQ(fallbackGasMaterialExcept(library, "CH4", "").name, "N2");
    EXPECT_EQ(fallbackGasMaterialExcept(library, "n2", "Argon").name, "ch4");
    EXPECT_TRUE(fallbackGasMaterialExcept({gas("Water", "Liquid")}, "", "").name.isEmpty());

    const struct {
        const char* gas1;
        const char* gas2;
        bool keepFirst;
        QList<setupMaterial> library;
        const char* want1;
        const char* want2;
    } cases[] = {
        {"CH4", "ch4", true, library, "CH4", "o2"},
        {"CH4", "ch4", true, {gas("CH4"), gas("N2")}, "CH4", "N2"},
        {"CH4", "CH4", true, {gas("CH4"), gas("Water", "Liquid")}, "CH4", "CH4"},
        {"N2", "N2", false, library, "ch4", "N2"},
        {"CH4", "O2", true, library, "CH4", "O2"},
        {" ", " ", true, library, " ", " "},
    };
    for (const auto& c : cases) {
        setupMaterial gas1 = gas(c.gas1);
        setupMaterial gas2 = gas(c.gas2);
        ensureDistinctMixtureMaterials(gas1, gas2, c.library, c.keepFirst);
        EXPECT_EQ(gas1.name, c.want1) << c.gas1 << " " << c.gas2;
        EXPECT_EQ(gas2.name, c.want2) << c.gas1 << " " << c.gas2;
    }
}

TEST_F(UserLibrary, DefaultFillSetsOnlyUnsetMaterials)
{
    write(R"({"Solid": [{"name": "STEEL"}],
              "Fluid": [{"name": "Air", "state": "Gas"}, {"name": "O2", "state": "Gas"}]})");
    const QList<setupMaterial> fluids{gas("Air"), gas("O2"), gas("N2")};
    const struct {
        const char* name;
        int domains;
        bool vof, mixture;
        std::function<void(CaseMaterials&)> before;
        const char* solid;
        const char* phase1;
        const char* phase2;
        const char* gas1;
        const char* gas2;
    } cases[] = {
        {"one domain gets no solid", 1, false, false, [](CaseMaterials&) {}, "", "", "", "", ""},
        {"two domains get steel", 2, false, false, [](CaseMaterials&) {}, "STEEL", "", "", "", ""},
        {"a chosen solid stays", 3, false, false,
         [](CaseMaterials& m) { m.solid = gas("Copper", ""); }, "Copper", "", "", "", ""},
        {"no water: phase 1 unset", 1, true, false, [](CaseMaterials&) {}, "", "", "Air", "", ""},
        {"no CH4: gas 1 is the fluid", 1, false, true,
         [](CaseMaterials& m) { m.fluid = gas("Air"); }, "", "", "", "Air", "O2"},
        {"equal gases made distinct", 1, false, true, [](CaseMaterials& m) { m.fluid = gas("O2"); },
         "", "", "", "O2", "Air"},
        {"chosen gases stay", 1, false, true,
         [](CaseMaterials& m) {
             m.gas1 = gas("N2");
             m.gas2 = gas("Air");
         },
         "", "", "", "N2", "Air"},
    };
    for (const auto& c : cases) {
        CaseMaterials m;
        c.before(m);
        fillDefaultMaterials(m, path(), c.domains, c.vof, c.mixture, fluids);
        EXPECT_EQ(m.solid.name, c.solid) << c.name;
        EXPECT_EQ(m.phase1.name, c.phase1) << c.name;
        EXPECT_EQ(m.phase2.name, c.phase2) << c.name;
        EXPECT_EQ(m.gas1.name, c.gas1) << c.name;
        EXPECT_EQ(m.gas2.name, c.gas2) << c.name;
    }
}
