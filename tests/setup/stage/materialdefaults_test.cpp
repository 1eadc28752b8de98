/*
 * Checks how a case gets materials that nobody chose: lookup by name in a JSON library, the choice
 * of a replacement gas, and the filling of whatever a case has left unset. Most libraries here are
 * short JSON texts or lists, so the expected names follow from the order of their entries. The
 * last test instead loads the program's own library. A search that finds nothing is recognised by
 * the empty name of the material it returns.
 */
#include "setup/stage/materialdefaults.h"

#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sets name and state only. A state other than "Gas" makes a material that the search for a
// replacement gas must pass over.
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

// Text that does not parse and a top level that is an array both give an empty object, so they
// reach the lookup as a library without categories.
QJsonObject libraryOf(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

TEST(MaterialLibraryLookup, LookupIgnoresCaseAndTakesTheFirstMatch)
{
    // The string "x" is skipped as no material, and the earlier steel with 7800 wins over the
    // later one with 1.
    const QJsonObject library = libraryOf(R"({"Solid": ["x", {"name": "steel", "density": 7800},
                        {"name": "STEEL", "density": 1}],
              "Fluid": [{"name": "Water", "density": 998, "state": "Liquid"}]})");
    EXPECT_EQ(findLibraryMaterial(library, "Solid", "Steel").density, 7800);
    // The name comes back as the library spells it, not as it was asked for.
    EXPECT_EQ(findLibraryMaterial(library, "Fluid", "water").name, "Water");
    EXPECT_TRUE(findLibraryMaterial(library, "Fluid", "Steel").name.isEmpty());
    // The third text is valid JSON, but its category holds an object where an array is needed.
    for (const char* bad : {"{ not json", "[]", R"({"Solid": {"name": "Steel"}})"})
        EXPECT_TRUE(findLibraryMaterial(libraryOf(bad), "Solid", "Steel").name.isEmpty()) << bad;

    const auto fluids = [](const char* json) { return libraryFluidMaterials(libraryOf(json)); };
    EXPECT_EQ(namesOf(fluids(R"({"Fluid": [{"name": "Air"}, {"name": "O2"}]})")),
              QStringList({"Air", "O2"}));
    EXPECT_TRUE(fluids(R"({"Fluid": {"name": "Air"}})").isEmpty());
}

TEST(MaterialFallbacks, FallbackGasAndDistinctMixtureGases)
{
    // The liquid and the blank name stand first, so a search that failed to skip them would return
    // one of them.
    const QList<setupMaterial> library{gas("Water", "Liquid"), gas(" "), gas("ch4"), gas("N2"),
                                       gas("o2")};
    // The second argument is the gas to avoid, the third the one preferred. Without a usable
    // preference the first remaining gas is taken: N2 when avoiding CH4, ch4 when avoiding N2.
    EXPECT_EQ(fallbackGasMaterialExcept(library, "CH4", "O2").name, "o2");
    EXPECT_EQ(fallbackGasMaterialExcept(library, "CH4", "").name, "N2");
    EXPECT_EQ(fallbackGasMaterialExcept(library, "n2", "Argon").name, "ch4");
    EXPECT_TRUE(fallbackGasMaterialExcept({gas("Water", "Liquid")}, "", "").name.isEmpty());

    // keepFirst tells which of two equal gases stays. With CH4 twice, the second becomes o2
    // although N2 comes earlier in the list; without O2 it becomes N2, and with no other gas both
    // stay equal. Blank names are not treated as a clash.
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

TEST(MaterialDefaults, DefaultFillSetsOnlyUnsetMaterials)
{
    // Water and CH4 are absent on purpose, so their defaults cannot be found: phase 1 stays empty,
    // while gas 1 falls back to the case's fluid.
    const QJsonObject library = libraryOf(R"({"Solid": [{"name": "STEEL"}],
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
    // Each row starts from fresh materials. With O2 as the fluid, gas 1 becomes O2, and gas 2 has
    // to move to Air, the first other gas in the list.
    for (const auto& c : cases) {
        CaseMaterials m;
        c.before(m);
        fillDefaultMaterials(m, library, c.domains, c.vof, c.mixture, fluids);
        EXPECT_EQ(m.solid.name, c.solid) << c.name;
        EXPECT_EQ(m.phase1.name, c.phase1) << c.name;
        EXPECT_EQ(m.phase2.name, c.phase2) << c.name;
        EXPECT_EQ(m.gas1.name, c.gas1) << c.name;
        EXPECT_EQ(m.gas2.name, c.gas2) << c.name;
    }
}

// The program's own library (the compiled-in presets, with the data folder's and the user's
// files over them) holds every default a case can need: a two-phase case gets water and air, a
// case of two domains steel, without the user choosing them.
TEST(MaterialDefaults, TheProgramsLibraryFillsPhasesAndSolid)
{
    const QJsonObject library = loadMaterialLibrary();
    CaseMaterials m;
    fillDefaultMaterials(m, library, 2, true, false, libraryFluidMaterials(library));
    EXPECT_EQ(m.solid.name, "Steel");
    EXPECT_EQ(m.phase1.name, "Water");
    EXPECT_EQ(m.phase2.name, "Air");
    // Lower bounds show that the properties came along with the names, without tying the test to
    // exact library figures.
    EXPECT_GT(m.phase1.density, 900);
    EXPECT_GT(m.solid.thermalConductivity, 1);
}
