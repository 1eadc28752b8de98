// The Material dialog's list, loading, error marks and domain roles.
#include "setup/dialogs/materialdialogtesting.h"

#include "base/units.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

using namespace materialtest;

// Library materials come first, the user's own follow in file order, and "New ->" closes the list.
TEST(MaterialDialog, ListsTheLibraryWithTheUsersMaterialsAndFiltersByRequiredState)
{
    UserLibraryGuard guard;
    // The guard has just removed the whole library folder, so it must be made again before the
    // file can be opened for writing.
    QDir().mkpath(QFileInfo(guard.path()).absolutePath());
    QFile file(guard.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{
                                 {"Fluid", QJsonArray{QJsonObject{{"name", "Argon"},
                                                                  {"state", "gas"},
                                                                  {"density", 1.66},
                                                                  {"molecularWeight", 39.95}},
                                                      QJsonObject{{"name", "Oil"},
                                                                  {"state", "Liquid"}}}}})
                   .toJson());
    // Closing flushes the buffered text to disk. It has to happen before the dialog is built,
    // because the dialog reads the user's library at that point.
    file.close();

    Material dialog;
    MaterialOpening opening;
    opening.applyTo(dialog);
    auto* list = child<QComboBox>(dialog, "comboBox_material");
    EXPECT_EQ(comboTexts(list),
              (QStringList{"Air", "CH4", "O2", "CO2", "H2", "Water", "Blood (Newtonian)",
                           "Blood (Power law)", "Water-vapour", "N2", "Argon", "Oil", "New ->"}));
    EXPECT_EQ(list->currentText(), "Air");
    EXPECT_EQ(dialog.windowTitle(), "Domain properties");

    // Gas-mixture components see gases only, in any letter case of the state.
    opening.requiredState = " Gas ";
    // The filter trims and ignores case on comparing: " Gas " matches the "gas" of Argon. Water,
    // Oil and both Blood entries drop out, while "New ->" stays.
    opening.applyTo(dialog);
    EXPECT_EQ(comboTexts(list), (QStringList{"Air", "CH4", "O2", "CO2", "H2", "Water-vapour", "N2",
                                             "Argon", "New ->"}));
    chooseMaterial(dialog, "Argon");
    EXPECT_EQ(text(dialog, "lineEdit_density"), "1.66");
    EXPECT_EQ(text(dialog, "lineEdit_mol_weight"), "39.95");

    // Solid lists are never filtered; a library without usable entries offers "none".
    opening.fluid = false;
    opening.applyTo(dialog);
    EXPECT_EQ(comboTexts(list), (QStringList{"Steel", "Aluminum", "Copper", "New ->"}));
}

// The library's own Water has a density of 998.2, so 1000 can only come from the stored material.
// Name matching selects the library row without adding a second one.
TEST(MaterialDialog, StoredMaterialsWinOverLibraryEntriesAndUnknownOnesComeFirst)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.fluidMaterial.name = "Water";
    opening.fluidMaterial.density = 1000.0;
    opening.applyTo(dialog);
    auto* list = child<QComboBox>(dialog, "comboBox_material");
    EXPECT_EQ(list->currentText(), "Water");
    EXPECT_EQ(text(dialog, "lineEdit_density"), "1000");

    // The name is in no library, so the stored material gets a row of its own at index 0, ahead of
    // Air.
    opening.fluidMaterial.name = "Slurry";
    opening.fluidMaterial.viscosity = 2e-3;
    opening.applyTo(dialog);
    EXPECT_EQ(list->itemText(0), "Slurry");
    EXPECT_EQ(list->currentText(), "Slurry");
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), "0.002");

    // Running the list twice shows the same values.
    setText(dialog, "lineEdit_viscosity", "5");
    opening.applyTo(dialog);
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), "0.002");
}

TEST(MaterialDialog, NewEntryEnablesTheNameAndEmptiesTheProperties)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.heat = true;
    opening.applyTo(dialog);
    // Leaving the defaults first gives "New ->" something to reset; otherwise the check for index
    // 0 of this combo would pass without any work by the dialog.
    child<QComboBox>(dialog, "comboBox")->setCurrentIndex(1);  // Power law, then "New ->"
    chooseMaterial(dialog, "New ->");
    auto* name = child(dialog, "lineEdit_material");
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(name->text(), "mat1");
    for (const char* edit : {"lineEdit_density", "lineEdit_viscosity", "lineEdit_specific_heat",
                             "lineEdit_conductivity", "lineEdit_mol_weight"})
        EXPECT_TRUE(text(dialog, edit).isEmpty()) << edit;
    // This edit is not emptied like the properties above but gets 1, the value it also has after
    // the first switch to Power law.
    EXPECT_EQ(text(dialog, "lineEdit"), "1");
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_viscosity")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_Cp")->currentIndex(), 0);
    EXPECT_FALSE(child<QPushButton>(dialog, "pushButton_preview")->isEnabled());
    // No state is preselected, so the user has to pick one for the new material.
    EXPECT_EQ(child<QComboBox>(dialog, "comboBox_state")->currentIndex(), -1);

    // Another entry disables the name again and keeps its text.
    name->setText("brine");
    chooseMaterial(dialog, "Water");
    EXPECT_FALSE(name->isEnabled());
    EXPECT_EQ(name->text(), "brine");
}

TEST(MaterialDialog, FormationEnthalpyShowsInDisplayUnits)
{
    UserLibraryGuard guard;
    struct Case {
        int units;
        const char* material;
        const char* shown;
    };
    // System 0 shows J/kg and system 1 Btu/lb, with 2326 J/kg to one Btu/lb: -4667019.884 / 2326 ≈
    // -2006.457. Water has no formation enthalpy to show and reads "0.0".
    for (const Case& c : {Case{0, "CH4", "-4667019.884061584"},
                          Case{1, "CH4", "-2006.457387816674"}, Case{0, "Water", "0.0"}}) {
        // The unit system is global state, so it is set before the dialog of this case is built
        // and loaded.
        setUnitSystem(c.units);
        Material dialog;
        MaterialOpening().applyTo(dialog);
        chooseMaterial(dialog, c.material);
        EXPECT_EQ(text(dialog, "lineEdit_formationEnthalpy"), c.shown) << c.material << c.units;
    }
    // Put the global unit system back to 0, or later tests in the same process would see converted
    // texts.
    setUnitSystem(0);
}

TEST(MaterialDialog, UnitSwitchRelabelsAndDiscardsUnappliedEdits)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening().applyTo(dialog);
    chooseMaterial(dialog, "Water");
    // This edit is not applied, so the unit switch must drop it and convert the material's own
    // 998.2 rather than the 5.
    setText(dialog, "lineEdit_density", "5");
    setUnitSystem(1);
    // The method is called by its name as a string, so it must remain a slot or invokable. After a
    // rename this line would still compile, and the call would fail at run time.
    QMetaObject::invokeMethod(&dialog, "updateUnitsUI");
    EXPECT_EQ(child<QLabel>(dialog, "label_density")->text(), "Density, lb/ft³");
    // 998.2 / 16.0185 and 1e-6 / 0.09290304 to nine digits, the values kept behind them.
    EXPECT_EQ(text(dialog, "lineEdit_density"), "62.3154478");
    EXPECT_EQ(text(dialog, "lineEdit_viscosity"), "1.07639104e-5");
    setUnitSystem(0);
    QMetaObject::invokeMethod(&dialog, "updateUnitsUI");
    // Going back must give the exact text. Converting the shown digits would not do: 62.3154478 ×
    // 16.0185 ≈ 998.2000006, so the full value has to be kept behind the edit.
    EXPECT_EQ(text(dialog, "lineEdit_density"), "998.2");
}

TEST(MaterialDialog, MarksGoAtTheFirstKeystrokeAndAtEveryMaterialChange)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening().applyTo(dialog);
    auto* density = child(dialog, "lineEdit_density");
    auto* state = child<QComboBox>(dialog, "comboBox_state");
    dialog.setInputError(density, true);
    EXPECT_TRUE(density->property("materialInputError").toBool());
    // A simulated key press counts as user editing and emits textEdited, which setText would not
    // do.
    QTest::keyClick(density, Qt::Key_1);
    EXPECT_FALSE(density->property("materialInputError").toBool());

    // Two kinds of widget are marked, a line edit and a combo box, because a change of material
    // has to clear both.
    dialog.setInputError(density, true);
    dialog.setInputError(state, true);
    chooseMaterial(dialog, "Water");
    EXPECT_FALSE(density->property("materialInputError").toBool());
    EXPECT_FALSE(state->property("materialInputError").toBool());
    // The red border hangs on a dynamic property selected by the style sheet, so the property name
    // in the sheet must match the one that setInputError sets.
    EXPECT_TRUE(dialog.styleSheet().contains("materialInputError=\"true\""));
    EXPECT_TRUE(dialog.styleSheet().contains("1px solid #e57373"));
}

TEST(MaterialDialogRoles, DomainListSelectsEqualThenContainedThenFirst)
{
    Material dialog;
    auto* domains = child<QComboBox>(dialog, "comboBox_domain");
    struct Case {
        QStringList names;
        QString current;
        int selected;
    };
    const QStringList two{"fluidZone", "solidA"};
    // "SOLIDA" equals the second name when case is ignored, " solid " is trimmed and found inside
    // "solidA", and "x" matches nothing and falls back to index 0. An empty list leaves no
    // selection, -1.
    for (const Case& c : {Case{two, "SOLIDA", 1}, Case{two, " solid ", 1}, Case{two, "x", 0},
                          Case{{}, "x", -1}}) {
        dialog.setDomainList(c.names, c.current);
        EXPECT_EQ(domains->currentIndex(), c.selected) << qPrintable(c.current);
    }
}

TEST(MaterialDialogRoles, RolesAreTrimmedAndAnythingButSolidIsFluid)
{
    Material dialog;
    // The four entries cover spaces around a name, another letter case, an unknown role and an
    // empty name. In the emitted map below the first is trimmed, the next two become "fluid" and
    // the last is gone.
    dialog.setDomainRoles(
        {{" S1 ", "Solid"}, {"F", "FLUID"}, {"P", "porous"}, {"", "solid"}});
    QMap<QString, QString> emitted;
    QObject::connect(&dialog, &Material::domainRoleMapChanged,
                     [&](const QMap<QString, QString>& roles) { emitted = roles; });
    dialog.setDomainList({"S1", "P"}, "S1");
    EXPECT_FALSE(dialog.currentDomainIsFluid());
    dialog.setDomainList({"S1", "P"}, "P");
    EXPECT_TRUE(dialog.currentDomainIsFluid());
    // P already counted as fluid, yet the assignment still emits, and it emits the whole map
    // rather than the one changed entry.
    dialog.assignCurrentDomainRole(true);
    EXPECT_EQ(emitted, (QMap<QString, QString>{{"F", "fluid"}, {"P", "fluid"}, {"S1", "solid"}}));

    // Without a role the fluid domain's name decides, ignoring case.
    dialog.setDomainRoles({});
    // The current domain is still "P" from the list above. An empty fluid domain counts it as
    // fluid, "p" matches it, and "other" makes it solid, which also checks the solid button.
    dialog.setDomainContext("", setupMaterial(), "", setupMaterial());
    EXPECT_TRUE(dialog.currentDomainIsFluid());
    dialog.setDomainContext("p", setupMaterial(), "", setupMaterial());
    EXPECT_TRUE(dialog.currentDomainIsFluid());
    dialog.setDomainContext("other", setupMaterial(), "", setupMaterial());
    EXPECT_FALSE(dialog.currentDomainIsFluid());
    EXPECT_TRUE(child<QRadioButton>(dialog, "radioButton_solid")->isChecked());
}

TEST(MaterialDialogRoles, SwitchingARoleReportsAtOnceAndReloadsTheList)
{
    UserLibraryGuard guard;
    Material dialog;
    MaterialOpening opening;
    opening.heat = true;
    opening.solidAllowed = true;
    opening.domains = {"A", "B", "C"};
    opening.current = "A";
    opening.fluidDomain = "A";
    opening.solidDomain = "C";
    opening.roles = {{"A", "fluid"}, {"B", "fluid"}, {"C", "solid"}};
    opening.solidMaterial.name = "Copper";
    opening.solidMaterial.density = 8900;
    // The signals are connected after this call, so whatever the opening itself emits stays out of
    // the recorded events.
    opening.applyTo(dialog);

    QStringList events;
    QObject::connect(&dialog, &Material::domainRoleMapChanged,
                     [&](const QMap<QString, QString>& roles) {
                         events << "map " + QStringList(roles.values()).join(',');
                     });
    QObject::connect(&dialog, &Material::domainRolesChanged,
                     [&](const QString& fluid, const QString& solid) {
                         events << "roles " + fluid + ' ' + solid;
                     });
    QObject::connect(&dialog, &Material::previewDomainRequested,
                     [&](const QString& domain) { events << "preview " + domain; });

    auto* solid = child<QRadioButton>(dialog, "radioButton_solid");
    EXPECT_TRUE(solid->isEnabled());
    solid->setChecked(true);
    // A was the named fluid domain, so that role passes to B, the remaining fluid one, and A
    // replaces C as the solid domain. Two buttons toggle in the switch, but the exact list demands
    // a single report in this order: map, roles, preview.
    EXPECT_EQ(events, (QStringList{"map solid,fluid,solid", "roles B A", "preview A"}));
    auto* list = child<QComboBox>(dialog, "comboBox_material");
    EXPECT_EQ(comboTexts(list), (QStringList{"Steel", "Aluminum", "Copper", "New ->"}));
    EXPECT_EQ(list->currentText(), "Copper");
    // The stored Copper was opened for C, yet its density is loaded for A, which now holds the
    // solid role.
    EXPECT_EQ(text(dialog, "lineEdit_density"), "8900");
    EXPECT_TRUE(child<QWidget>(dialog, "groupBox_heatSource")->isEnabled());

    // Another domain: one preview request, one reload.
    events.clear();
    // B has its fluid role already, so neither the map nor the roles are reported again, and the
    // list goes back to fluids.
    child<QComboBox>(dialog, "comboBox_domain")->setCurrentText("B");
    EXPECT_EQ(events, QStringList{"preview B"});
    EXPECT_EQ(list->currentText(), "Air");

    // Without a current domain a click changes nothing.
    events.clear();
    dialog.setDomainList({}, "");
    // Solid must be checked at this point, or checking fluid below would be no change and the test
    // would prove nothing.
    ASSERT_TRUE(solid->isChecked());
    child<QRadioButton>(dialog, "radioButton_fluid")->setChecked(true);
    EXPECT_TRUE(events.isEmpty());
}

TEST(MaterialDialogRoles, PhasesAndSpeciesCannotChangeRoles)
{
    Material dialog;
    MaterialOpening opening;
    // Solids are allowed and heat is on, so the component flag alone must be what locks the three
    // widgets.
    opening.component = true;
    opening.solidAllowed = true;
    opening.heat = true;
    opening.applyTo(dialog);
    EXPECT_FALSE(child<QComboBox>(dialog, "comboBox_domain")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(dialog, "radioButton_fluid")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(dialog, "radioButton_solid")->isEnabled());

    // The same dialog is opened again with one condition missing at a time: first solids are not
    // allowed while heat is on, then the reverse. Each case must give its own reason.
    opening.component = false;
    opening.solidAllowed = false;
    opening.applyTo(dialog);
    EXPECT_EQ(child<QRadioButton>(dialog, "radioButton_solid")->toolTip(),
              "Solid domains are available in conjugate heat transfer simulations.");
    opening.solidAllowed = true;
    opening.heat = false;
    opening.applyTo(dialog);
    EXPECT_EQ(child<QRadioButton>(dialog, "radioButton_solid")->toolTip(),
              "Solid domains require heat transfer to be enabled.");
}
