// The Material dialog's Apply: checks, conversions, signals and the user's library file.
#include "setup/dialogs/casewidetesting.h"
#include "setup/dialogs/materialdialogtesting.h"

#include "base/units.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

using namespace materialtest;
using vrix::test::fileBytes;
using vrix::test::writeCaseFile;

namespace {
// Opens the text of a refused Apply; the individual complaints follow it, separated by line
// breaks.
const QString kRefused = "Correct the highlighted fields before applying:\n\n";

// A dialog opened for one domain, recording what it emits.
class MaterialApplyTest : public ::testing::Test {
protected:
    // May be called repeatedly in one test: the previous dialog is destroyed, but applied, domains
    // and the prompt's messages carry on. Later checks must therefore index past earlier results
    // or clear them first. The signals are connected after the opening is applied, so anything
    // emitted while the dialog fills is not recorded.
    void open(const MaterialOpening& opening)
    {
        dialog = std::make_unique<Material>();
        opening.applyTo(*dialog);
        QObject::connect(dialog.get(), &Material::matData,
                         [this](const QList<setupMaterial>& list) { applied += list; });
        // Comparing with the tail of applied fixes two rules at once: matData must be emitted
        // before matDataForDomain, and both must carry the same single material.
        QObject::connect(dialog.get(), &Material::matDataForDomain,
                         [this](const QString& domain, const QList<setupMaterial>& list) {
                             domains << domain;
                             EXPECT_EQ(list, applied.mid(applied.size() - 1));
                         });
    }
    // click() does nothing on a disabled button, so this reaches the dialog's checks only while
    // Apply is enabled.
    void apply() { child<QPushButton>(*dialog, "pushButton")->click(); }
    // A new liquid with every required input filled.
    void newLiquid(const QString& name)
    {
        // The entry for a new material is chosen first and the fields are filled afterwards, so
        // that the typed values belong to the new material. State index 1 is stored as "Liquid".
        chooseMaterial(*dialog, "New ->");
        setText(*dialog, "lineEdit_material", name);
        setText(*dialog, "lineEdit_density", "999");
        setText(*dialog, "lineEdit_viscosity", "1e-6");
        child<QComboBox>(*dialog, "comboBox_state")->setCurrentIndex(1);
    }
    // Reads the file from disk and not the dialog's memory. A missing or malformed file gives an
    // empty array; the open is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QJsonArray userFluids() const
    {
        QFile file(UserLibraryGuard::path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object()["Fluid"].toArray();
    }

    // Declared ahead of the dialog, so the guard exists before the dialog is built and outlives
    // it.
    UserLibraryGuard guard;
    vrix::test::ScopedPrompt prompt;
    vrix::test::LogCapture log;
    std::unique_ptr<Material> dialog;
    QList<setupMaterial> applied;
    QStringList domains;
};

// Puts a plain file where the user's Library folder belongs, so the library cannot be read or
// written; returns the folder's path.
QString blockLibraryFolder()
{
    // The parent is created but not the Library folder itself; an empty file then takes its name,
    // so no folder can be made there and no path below it can be opened. Call this before open()
    // if the dialog is to find the library unreadable when it is built.
    const QString library = QFileInfo(UserLibraryGuard::path()).absolutePath();
    QDir().mkpath(QFileInfo(library).absolutePath());
    QFile blocker(library);
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    return library;
}

// Counts exact, case-sensitive matches. Expecting 1 proves that an entry is present and also that
// it was not written twice.
int countNamed(const QJsonArray& entries, const QString& name)
{
    int n = 0;
    for (const QJsonValue& v : entries)
        n += v.toObject()["name"].toString() == name;
    return n;
}
}  // namespace

TEST_F(MaterialApplyTest, NewMaterialNamesMustBeGivenAndNotReserved)
{
    open(MaterialOpening());
    struct Case {
        QString name;
        QString message;
    };
    // The blanks show that names are trimmed before the check: two spaces count as no name, and "
    // none " as the reserved "none".
    for (const Case& c : {Case{"  ", "Enter a material name."},
                          Case{"New ->", "This name is reserved. Enter another material name."},
                          Case{" none ", "This name is reserved. Enter another material name."}}) {
        // The same dialog serves all three cases, because a refusal leaves it usable. The messages
        // pile up, which is why the last one is examined.
        newLiquid(c.name);
        apply();
        ASSERT_FALSE(prompt->messages.isEmpty());
        EXPECT_EQ(prompt->messages.last().title, "Domain properties");
        EXPECT_EQ(prompt->messages.last().text, kRefused + c.message) << qPrintable(c.name);
        // The refused input is marked through a dynamic property, which the tests read in place of
        // its appearance.
        EXPECT_TRUE(child(*dialog, "lineEdit_material")->property("materialInputError").toBool());
    }
    // A refused name must reach neither the signals nor the user's library file.
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(QFile::exists(UserLibraryGuard::path()));
}

TEST_F(MaterialApplyTest, GasSpecificHeatMustExceedTheGasConstant)
{
    MaterialOpening opening;
    opening.incompressible = false;
    open(opening);
    setText(*dialog, "lineEdit_mol_weight", "28.966");
    // R is 8314.46261815324 / 28.966, about 287.042 J/(kg·K). Seventeen significant digits let the
    // double survive the trip through text, so Cp equals R exactly and tests the strict limit: Cp
    // - R would be zero, and with it the heat capacity at constant volume.
    setText(*dialog, "lineEdit_specific_heat",
            QString::number(8314.46261815324 / 28.966, 'g', 17));
    apply();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text,
              kRefused + "Specific heat Cp must exceed the gas constant (R = 8314.462618 / "
                         "molecular weight, in SI units). Check Cp and molecular weight.");
    EXPECT_TRUE(applied.isEmpty());

    // Just above it the gas is accepted, with the library's reference density.
    setText(*dialog, "lineEdit_specific_heat", "288");
    apply();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].name, "Air");
    // No density was typed; for this compressible gas it comes from the library entry.
    EXPECT_EQ(applied[0].density, 1.225);
    EXPECT_EQ(applied[0].specificHeat, 288.0);
    EXPECT_EQ(domains, QStringList{"fluid"});
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(MaterialApplyTest, PowerLawLimitsAreCheckedTogether)
{
    open(MaterialOpening());
    dialog->show();
    // Index 1 selects the power law, stored as "powerLaw".
    child<QComboBox>(*dialog, "comboBox")->setCurrentIndex(1);
    setText(*dialog, "lineEdit_viscosity", "1");
    // A maximum of 0.5 lies below the minimum of 1. Two checks notice it, one on the form's fields
    // and one on the assembled material, and both lines must arrive in a single prompt.
    setText(*dialog, "lineEdit_2", "0.5");
    apply();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text,
              kRefused +
                  "Maximum viscosity must be at least the minimum viscosity.\n"
                  "Material 'Air': viscosity limits must be finite, positive and minimum must "
                  "not exceed maximum.");
    // The first marked input takes the focus with its text selected.
    EXPECT_EQ(dialog->focusWidget(), child(*dialog, "lineEdit_2"));
    EXPECT_EQ(child(*dialog, "lineEdit_2")->selectedText(), "0.5");
    EXPECT_TRUE(child(*dialog, "lineEdit_2")->property("materialInputError").toBool());
    // The model box is marked as well as the field, since the second complaint concerns the
    // material's viscosity model as a whole.
    EXPECT_TRUE(child<QComboBox>(*dialog, "comboBox")->property("materialInputError").toBool());
}

TEST_F(MaterialApplyTest, ImperialInputsAreStoredInSI)
{
    // Set before the dialog opens, so its texts are filled in imperial units, and reset before the
    // first ASSERT, which would otherwise leave the global setting changed on failure.
    setUnitSystem(1);
    open(MaterialOpening());
    child<QComboBox>(*dialog, "comboBox")->setCurrentIndex(1);
    setText(*dialog, "lineEdit_m", "1");
    setText(*dialog, "lineEdit", "0.7");
    apply();
    setUnitSystem(0);
    ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
    EXPECT_EQ(applied[0].viscosityModel, "powerLaw");
    // The consistency is converted with the pressure factor alone, 1 becoming 6894.757; the
    // exponent has no unit and passes unchanged.
    EXPECT_EQ(applied[0].powerLawM, 6894.757);
    EXPECT_EQ(applied[0].powerLawN, 0.7);
    // The kinematic viscosity comes back from the Newtonian text (12 digits in ft²/s).
    EXPECT_NEAR(applied[0].viscosity, 1.46e-5, 1e-15);
}

// In imperial units a solid's heat source is typed in BTU/(h·ft³) and the P1 coefficients in
// 1/ft, each stored in SI; coefficients applied as shown keep every digit and their reference,
// which names its state in °F and psi.
TEST_F(MaterialApplyTest, ImperialHeatSourceAndRadiationAreShownAndStoredInSI)
{
    casewidetest::ImperialUnits imperial;
    MaterialOpening solid;
    solid.heat = true;
    solid.fluid = false;
    open(solid);
    chooseMaterial(*dialog, "Copper");
    EXPECT_EQ(child<QLabel>(*dialog, "label_heatSource")->text(),
              "Volumetric heat source, <i>BTU/(h·ft³)</i>");
    setText(*dialog, "lineEdit_heatSource", "1000");
    apply();
    ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
    // 1 BTU/(h·ft³) is about 10.3497 W/m³, so the typed 1000 is stored as about 10349.7.
    EXPECT_NEAR(applied[0].heatSource, 1000 * 10.349707168842022, 1e-8);

    MaterialOpening gas;
    gas.species = true;
    gas.component = true;
    gas.requiredState = "Gas";
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would not let the loop's list type be deduced. A null text stands for leaving the
    // coefficient as shown.
    for (const char* typed : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(typed ? typed : "as shown");
        open(gas);
        chooseMaterial(*dialog, "CH4");
        EXPECT_EQ(child<QLabel>(*dialog, "label_absorption")->text(),
                  "Absorption coefficient, ft<sup>-1</sup>");
        EXPECT_TRUE(child(*dialog, "lineEdit_absorption")->toolTip().contains("in 1/ft."));
        // A coefficient per length shrinks when the length unit does: 3.311034 per metre times
        // 0.3048 is about 1.009203 per foot.
        EXPECT_NEAR(text(*dialog, "lineEdit_absorption").toDouble(), 3.311034 * 0.3048, 1e-12);
        // 1000 K is (1000 - 273.15) × 1.8 + 32 = 1340.33 °F, and 14.695949 psi is one standard
        // atmosphere.
        EXPECT_EQ(child<QLabel>(*dialog, "label_radiationReference")->text(),
                  "Constant reference: 1340.33 °F, 14.695949 psi (pure gas)");
        if (typed)
            setText(*dialog, "lineEdit_absorption", typed);
        // open() does not empty the record, so the result of the previous pass, or of the solid
        // above, is removed here.
        applied.clear();
        apply();
        ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
        // The emission field is untouched in both passes and must keep its stored value exactly,
        // even when the absorption next to it is edited.
        EXPECT_EQ(applied[0].radiation_emission, 3.311034);
        if (typed) {
            // 1 per foot is stored as 1 / 0.3048, about 3.28084 per metre. The reference describes
            // the library's pair of coefficients, so changing one of them is enough to drop it.
            EXPECT_NEAR(applied[0].radiation_absorption, 1 / 0.3048, 1e-12);
            EXPECT_TRUE(applied[0].radiation_reference.isEmpty());
        } else {
            EXPECT_EQ(applied[0].radiation_absorption, 3.311034);
            EXPECT_EQ(applied[0].radiation_reference["temperature_K"].toDouble(), 1000.0);
        }
    }
}

TEST_F(MaterialApplyTest, UnchangedFormationEnthalpyKeepsItsStoredValue)
{
    MaterialOpening opening;
    opening.species = true;
    opening.component = true;
    opening.requiredState = "Gas";
    open(opening);
    chooseMaterial(*dialog, "CH4");
    // An ASSERT, because the exact comparison after Apply only means something if the field
    // started from the full stored value.
    ASSERT_EQ(text(*dialog, "lineEdit_formationEnthalpy"), "-4667019.884061584");
    apply();
    ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
    EXPECT_EQ(applied[0].formationEnthalpy, -4667019.884061584);
    EXPECT_EQ(applied[0].state, "Gas");
    EXPECT_EQ(applied[0].radiation_reference["temperature_K"].toDouble(), 1000.0);

    // A new dialog, but the same record: its result lands at index 1.
    open(opening);
    chooseMaterial(*dialog, "CH4");
    setText(*dialog, "lineEdit_formationEnthalpy", "-4.5e6");
    setText(*dialog, "lineEdit_absorption", "1");
    apply();
    ASSERT_EQ(applied.size(), 2);
    EXPECT_EQ(applied[1].formationEnthalpy, -4.5e6);
    // Coefficients other than the stored ones drop the reference.
    EXPECT_EQ(applied[1].radiation_absorption, 1.0);
    EXPECT_TRUE(applied[1].radiation_reference.isEmpty());
}

// Follows two materials from the form to the file and back, reusing one dialog after it has been
// accepted.
TEST_F(MaterialApplyTest, NewMaterialsGoToTheUsersLibraryAndReplaceSameNamedEntries)
{
    open(MaterialOpening());
    newLiquid("Water");
    apply();
    ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    QJsonArray fluids = userFluids();
    // Exactly one "Water" may remain, and the values below show that it is the newly typed one.
    ASSERT_EQ(countNamed(fluids, "Water"), 1);
    for (const QJsonValue& v : fluids)
        if (v.toObject()["name"] == "Water") {
            EXPECT_EQ(v.toObject()["density"].toDouble(), 999.0);
            EXPECT_EQ(v.toObject()["state"].toString(), "Liquid");
        }

    newLiquid("Glycerol");
    apply();
    fluids = userFluids();
    // A name the library does not yet hold is appended at the end of the fluids.
    EXPECT_EQ(fluids.last().toObject()["name"].toString(), "Glycerol");
    // Listed from the next list on, and read back by a new dialog.
    MaterialOpening().applyTo(*dialog);
    EXPECT_GE(child<QComboBox>(*dialog, "comboBox_material")->findText("Glycerol"), 0);
    // A separate dialog has only the file to learn from, so finding 999 here proves that the entry
    // was saved and can be read back.
    Material reopened;
    MaterialOpening().applyTo(reopened);
    chooseMaterial(reopened, "Water");
    EXPECT_EQ(text(reopened, "lineEdit_density"), "999");
}

// Covers two ways the write can fail: the folder cannot be used, and the existing file cannot be
// parsed. In both the dialog must stay visible so that the input is not lost.
TEST_F(MaterialApplyTest, FailedLibraryWritesKeepTheDialogOpenAndTheFile)
{
    // The user's Library folder is a regular file.
    const QString library = blockLibraryFolder();
    open(MaterialOpening());
    dialog->show();
    newLiquid("Brine");
    apply();
    EXPECT_EQ(applied.size(), 1);  // handed on before the library is written
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "❌ Failed to write materials.json");
    EXPECT_EQ(prompt->messages[0].text,
              "Please check write permissions.\n\n" + UserLibraryGuard::path());
    // The error must be the second line; one other line is logged before it.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines[1].startsWith("[❌ Error][ERR030] Failed to write materials.json: "))
        << qPrintable(log.lines[1]);
    // Removes the blocking file so that a real folder can be made under the same name.
    UserLibraryGuard::clear();

    // A user file that is not a JSON object is never replaced.
    QDir().mkpath(library);
    // Cut off before the closing brackets, so it is not valid JSON, yet it still holds an entry
    // the user would lose if the file were overwritten.
    const QByteArray broken = "{\"Fluid\": [ {\"name\": \"Mine\"} ";
    {
        // The enclosing block closes the file, so the bytes are on disk before Apply reads them.
        QFile file(UserLibraryGuard::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    newLiquid("Brine2");
    apply();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(log.lines.last().contains("is not valid JSON")) << qPrintable(log.lines.last());
    QFile file(UserLibraryGuard::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
}

// The dialog reads the user's library when it is built; a library that could not be read then
// must not be replaced by what the dialog holds when it becomes readable later.
TEST_F(MaterialApplyTest, NewMaterialsKeepTheUsersEntriesTheDialogCouldNotRead)
{
    const QString library = blockLibraryFolder();
    open(MaterialOpening());
    // Confirms that the dialog does not know the user's entries. If they are in the file after
    // Apply, they can only have been read again at the time of writing.
    ASSERT_EQ(child<QComboBox>(*dialog, "comboBox_material")->findText("Mine1"), -1);

    UserLibraryGuard::clear();
    ASSERT_TRUE(QDir().mkpath(library));
    // Three entries with different densities, so that a lost, doubled or mixed-up one shows up in
    // the checks below.
    const QJsonArray mine{QJsonObject{{"name", "Mine1"}, {"density", 1.5}, {"state", "Liquid"}},
                          QJsonObject{{"name", "Mine2"}, {"density", 2.5}, {"state", "Liquid"}},
                          QJsonObject{{"name", "Mine3"}, {"density", 3.5}, {"state", "Gas"}}};
    {
        QFile file(UserLibraryGuard::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"Fluid", mine}}).toJson());
    }
    newLiquid("Brine");
    apply();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << qPrintable(prompt->texts().join('|'));
    const QJsonArray fluids = userFluids();
    for (const QJsonValue& entry : mine) {
        const QString name = entry.toObject()["name"].toString();
        ASSERT_EQ(countNamed(fluids, name), 1) << qPrintable(name);
        for (const QJsonValue& v : fluids) {
            if (v.toObject()["name"] == name) {
                // Compared as JSON values, so the density must come through the rewrite unchanged.
                EXPECT_EQ(v.toObject()["density"], entry.toObject()["density"]);
            }
        }
    }
    EXPECT_EQ(countNamed(fluids, "Brine"), 1);
    EXPECT_EQ(countNamed(fluids, "Air"), 1);  // the presets are written with them, as before
}

// When the user's file cannot be read at the moment of the write, nothing is written.
TEST_F(MaterialApplyTest, AnUnreadableUserLibraryIsNeverReplaced)
{
    // Opened while the path is still free: the obstacle appears afterwards, so only the write
    // during Apply runs into it.
    open(MaterialOpening());
    dialog->show();
    // The file's place is taken by a folder holding the user's own files.
    ASSERT_TRUE(QDir().mkpath(UserLibraryGuard::path()));
    // The file inside shows whether a failed write has touched or replaced the folder's contents.
    ASSERT_TRUE(writeCaseFile(UserLibraryGuard::path() + "/notes.txt", "mine"));
    newLiquid("Brine");
    apply();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "❌ Failed to write materials.json");
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines.last().startsWith("[❌ Error][ERR030] Failed to write materials.json: "))
        << qPrintable(log.lines.last());
    // The path must still be a folder: the write may not clear it away to make room for a file.
    EXPECT_TRUE(QFileInfo(UserLibraryGuard::path()).isDir());
    EXPECT_EQ(fileBytes(UserLibraryGuard::path() + "/notes.txt"), "mine");
}

TEST_F(MaterialApplyTest, SolidsTakeTheirHeatSourceAndFluidsTheirRadiation)
{
    // A solid domain of a case with heat transfer; the same opening is turned into a fluid one
    // further down.
    MaterialOpening opening;
    opening.heat = true;
    opening.fluid = false;
    open(opening);
    chooseMaterial(*dialog, "Copper");
    setText(*dialog, "lineEdit_heatSource", "2.5e5");
    apply();
    ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
    EXPECT_EQ(applied[0].heatSource, 2.5e5);
    // A solid carries neither a fluid state nor a formation enthalpy.
    EXPECT_TRUE(applied[0].state.isEmpty());
    EXPECT_FALSE(applied[0].formationEnthalpy);

    // With the P1 inputs shown, an empty coefficient is refused.
    opening.fluid = true;
    opening.p1 = true;
    open(opening);
    // Emptying the text must count as invalid and not be read as zero, which would be an allowed
    // coefficient.
    setText(*dialog, "lineEdit_emission", "");
    apply();
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text,
              kRefused + "Emission coefficient must be a finite, nonnegative number.");
}

// A heat source no real device produces (1e300 W/m3 would pass as a finite number and make the
// run diverge) is refused at Apply with the field and the bound named; the bound itself is taken.
TEST_F(MaterialApplyTest, HeatSourceBeyondAnyRealDeviceIsRefused)
{
    MaterialOpening opening;
    opening.heat = true;
    opening.fluid = false;
    const struct {
        const char* text;
        bool taken;
    } cases[] = {{"1e300", false}, {"-2e12", false}, {"1e12", true}, {"-1e12", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        open(opening);
        chooseMaterial(*dialog, "Steel");
        setText(*dialog, "lineEdit_heatSource", c.text);
        // Record and messages are emptied on each pass, because open() replaces only the dialog
        // and the counts below are meant for one case.
        applied.clear();
        prompt->messages.clear();
        apply();
        if (c.taken) {
            ASSERT_EQ(applied.size(), 1) << qPrintable(prompt->texts().join('|'));
            EXPECT_EQ(applied[0].heatSource, QString(c.text).toDouble());
            continue;
        }
        EXPECT_TRUE(applied.isEmpty());
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].text,
                  kRefused + "Volumetric heat source must lie within ±1e+12 W/m³: no real device "
                             "produces more.");
    }
}

TEST_F(MaterialApplyTest, TemperatureModelsNeedAnExistingLibraryGas)
{
    MaterialOpening opening;
    opening.incompressible = false;
    opening.requiredState = "Gas";
    open(opening);
    chooseMaterial(*dialog, "New ->");
    setText(*dialog, "lineEdit_material", "Mix");
    // With a molecular weight of 20, R is about 415.7 J/(kg·K), well below the Cp of 1000 typed
    // below. The gas constant check therefore passes, and only the JANAF complaints are left in
    // the message.
    setText(*dialog, "lineEdit_mol_weight", "20");
    setText(*dialog, "lineEdit_viscosity", "1e-5");
    setText(*dialog, "lineEdit_specific_heat", "1000");
    setText(*dialog, "lineEdit_conductivity", "0.02");
    // The rules disable the JANAF entry and Apply for a new material; the Apply's own checks
    // refuse a forced choice too.
    child<QComboBox>(*dialog, "comboBox_Cp")->setCurrentIndex(1);
    EXPECT_FALSE(child<QPushButton>(*dialog, "pushButton")->isEnabled());
    // A click on the disabled button would be ignored, so the slot is invoked by name to reach the
    // checks behind it. This relies on the slot keeping exactly this name.
    QMetaObject::invokeMethod(dialog.get(), "on_pushButton_clicked");
    // One prompt carries both complaints: first the one about the material's missing JANAF data,
    // then the one about the choice made in the form.
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].text,
              kRefused +
                  "Material 'Mix': JANAF requires a Newtonian gas with Sutherland transport and "
                  "valid library coefficients and temperature limits.\n"
                  "JANAF is available only for existing library gases in compressible flow.");
    EXPECT_TRUE(child<QComboBox>(*dialog, "comboBox_Cp")->property("materialInputError").toBool());
    EXPECT_TRUE(applied.isEmpty());
}
