/*
 * Tests the species table that the inlet and outlet dialogs show for combustion cases, from stored
 * fractions to what Apply hands on. Stored values fill the table and choose a preset, edits update
 * the total and its marking, and Apply either emits the composition or shows one warning and emits
 * nothing. The fixture sets up a ready inlet dialog with a signal spy, and ScopedPrompt records
 * message boxes so that they can be counted. Cell edits go through the real editor, because its
 * commit timing is part of what is tested.
 */
#include "setup/dialogs/boundaryfixture.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/compositiontable.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace vrix::test;

namespace {

// An inlet dialog of a combustion case on the patch "inlet1".
struct CombustionInlet {
    BoundaryProject project;
    Inlet dialog;
    // Takes the dialog's address, so it has to stay declared after the dialog. It listens before
    // the constructor body runs, which means a signal sent during setup would count too.
    QSignalSpy setup{&dialog, &Inlet::inletToSetup};
    QTableWidget* table = nullptr;
    QComboBox* preset = nullptr;
    QLabel* total = nullptr;

    explicit CombustionInlet(const QList<strInlet>& stored = {})
    {
        // The mesh boundary has to exist before the dialog is given the project path, and the
        // mechanism is set before the stored inlets whose fractions are shown against its species.
        project.writeBoundary({{"inlet1", "patch"}});
        dialog.populateInlet(project.path());
        dialog.setConfig(true, true, true);
        dialog.setCombustionConfig(true, "methane-air");
        dialog.setInlet(stored);
        table = dialog.findChild<QTableWidget*>("tableWidget");
        preset = dialog.findChild<QComboBox*>("comboBox");
        total = dialog.findChild<QLabel*>("label_2");
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->item(row, c)->text();
        return texts;
    }
    // Types the value into the mass-fraction cell through its editor, and leaves the editor open.
    QLineEdit* typeInto(int row, const QString& text)
    {
        // focusWidget returns null while the application has no active window, so the dialog is
        // shown and activated before the cell editor opens.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        table->setCurrentCell(row, 1);
        table->editItem(table->item(row, 1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // A line edit elsewhere in the dialog could hold the focus, so the editor must lie inside
        // the table. Otherwise the failure names the focused widget and the caller gets null,
        // which it has to check.
        if (!editor || !table->isAncestorOf(editor)) {
            ADD_FAILURE() << "focus: "
                          << (QApplication::focusWidget()
                                  ? QApplication::focusWidget()->objectName().toStdString()
                                  : std::string("none"));
            return nullptr;
        }
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }
    void apply() { dialog.findChild<QPushButton*>("pushButton_apply")->click(); }
};

strInlet storedInlet(const setupMassFractions& fractions, const QString& preset)
{
    strInlet i;
    // Must match the patch name that CombustionInlet writes to the boundary.
    i.geometryName = "inlet1";
    i.inletType = "Velocity";
    i.speciesMassFractions = fractions;
    i.compositionPreset = preset;
    return i;
}

}  // namespace

TEST(SpeciesTable, ANewInletShowsAirAsAValidComposition)
{
    CombustionInlet f;
    EXPECT_EQ(f.column(0), (QStringList{"CH4", "O2", "CO2", "H2O", "N2"}));
    EXPECT_EQ(f.column(1), (QStringList{"0", "0.233", "0", "0", "0.767"}));
    EXPECT_EQ(f.preset->currentText(), "Air");
    EXPECT_EQ(f.total->text(), "Total: 1");
    EXPECT_EQ(f.total->styleSheet(), "color: #257a3e;");
    // The flags lack ItemIsEditable: species names can be selected but not changed.
    EXPECT_EQ(f.table->item(0, 0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    f.preset->setCurrentText("Fuel");
    EXPECT_EQ(f.column(1), (QStringList{"1", "0", "0", "0", "0"}));
    // Choosing Custom keeps the fractions already in the table, here those of Fuel.
    f.preset->setCurrentText("Custom");
    EXPECT_EQ(f.column(1), (QStringList{"1", "0", "0", "0", "0"}));
}

TEST(SpeciesTable, ChoosesThePresetThatTheStoredFractionsMatch)
{
    const setupMassFractions air{{"CH4", 0}, {"O2", 0.233}, {"CO2", 0}, {"H2O", 0}, {"N2", 0.767}};
    setupMassFractions nearAir = air;
    // Oxygen becomes 0.2330000005, close enough to count as Air even though the stored preset says
    // "fuel". The second case shows the exception: a stored "custom" stays Custom although its
    // fractions are exactly those of Air.
    nearAir["O2"] += 5e-10;
    struct Case {
        strInlet stored;
        QString preset;
    };
    const QList<Case> cases{
        {storedInlet(nearAir, "fuel"), "Air"},
        {storedInlet(air, "custom"), "Custom"},
    };
    for (const Case& c : cases) {
        CombustionInlet f({c.stored});
        EXPECT_EQ(f.preset->currentText(), c.preset);
    }
    // A two-gas mixture stored before combustion was on fills the table from its gases.
    strInlet mixture = storedInlet({}, "air");
    // The species fractions are empty, so the gases decide. Methane gets 0.1, and the 0.9 of AIR
    // is split into oxygen and nitrogen: 0.9 × 0.767 = 0.6903 for N2.
    mixture.mixtureEnabled = true;
    mixture.mixtureGas1 = "CH4";
    mixture.mixtureFraction1 = 0.1;
    mixture.mixtureGas2 = "AIR";
    mixture.mixtureFraction2 = 0.9;
    CombustionInlet f({mixture});
    // 0.9 × 0.233 in double precision, shown as it is.
    EXPECT_EQ(f.column(1), (QStringList{"0.1", "0.20970000000000003", "0", "0", "0.6903"}));
    EXPECT_EQ(f.preset->currentText(), "Custom");
}

TEST(SpeciesTable, MarksWhatTheChecksRefuse)
{
    struct Case {
        setupMassFractions fractions;
        QString total;
        QString message;
        int markedRow;
    };
    // The first two cases lie on either side of the tolerance on the sum: 5e-7 below 1 passes,
    // 2e-6 below is refused. AR is not one of the five methane-air species, so it gets a row of
    // its own after them, row 5, and is refused although the sum is 1. An error in the sum belongs
    // to no single row, hence -1.
    const QList<Case> cases{
        {{{"CH4", 0.2}, {"N2", 0.7999995}}, "Total: 0.9999995", QString(), -1},
        {{{"CH4", 0.2}, {"N2", 0.799998}}, "Total: 0.999998 (invalid)",
         "Species mass fractions must sum to 1.", -1},
        {{{"N2", 0.5}, {"AR", 0.5}}, "Total: 1 (invalid)",
         "Species 'AR' is not part of the selected reaction mechanism.", 5},
        {{{"N2", 1.5}}, "Total: 1.5 (invalid)",
         "N2: mass fraction must be a finite number between 0 and 1.", 4},
    };
    for (const Case& c : cases) {
        CombustionInlet f({storedInlet(c.fractions, "custom")});
        EXPECT_EQ(f.total->text(), c.total);
        EXPECT_EQ(f.total->styleSheet(),
                  c.message.isEmpty() ? "color: #257a3e;" : "color: #b00020;");
        // An empty message is contained in every string, so this line tests only the refused
        // cases.
        EXPECT_TRUE(f.total->toolTip().contains(c.message));
        for (int row = 0; row < f.table->rowCount(); ++row) {
            const bool marked = f.table->item(row, 1)->background().color() == QColor(255, 220, 220);
            // With a marked row of -1 the comparison is false for each row, so no cell may be
            // coloured.
            EXPECT_EQ(marked, row == c.markedRow) << row;
        }
        if (c.markedRow >= 0) {
            EXPECT_TRUE(f.table->item(c.markedRow, 1)->toolTip().contains(c.message));
        }
        ScopedPrompt prompt;
        f.apply();
        if (c.message.isEmpty()) {
            EXPECT_EQ(f.setup.size(), 1);
            continue;
        }
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Inlet composition");
        EXPECT_TRUE(prompt->messages[0].text.contains(c.message));
        // A refused composition must not reach Setup, not even in part.
        EXPECT_TRUE(f.setup.isEmpty());
    }
}

TEST(SpeciesTable, AValueStillBeingTypedCountsAtApply)
{
    CombustionInlet f;
    // Fuel, then 0.6 methane and 0.4 nitrogen typed by hand; the last one is still in its editor.
    f.preset->setCurrentText("Fuel");
    QLineEdit* first = f.typeInto(0, "0.6");
    ASSERT_NE(first, nullptr) << "no cell editor got the focus";
    EXPECT_EQ(first->text(), "0.6");
    QTest::keyClick(first, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits a returned value queued
    EXPECT_EQ(f.table->item(0, 1)->text(), "0.6");
    EXPECT_EQ(f.preset->currentText(), "Custom");
    // No Return follows this value, so Apply itself has to commit the open editor. If it did not,
    // nitrogen would still be 0, the sum would be 0.6 and the composition would be refused.
    ASSERT_NE(f.typeInto(4, "0.4"), nullptr);
    f.apply();
    ASSERT_EQ(f.setup.size(), 1);
    // The signal's first argument is the list of inlets; the fixture's only patch gives its first
    // entry.
    const strInlet i = f.setup[0][0].value<QList<strInlet>>().first();
    EXPECT_EQ(i.compositionPreset, "custom");
    EXPECT_EQ(i.speciesMassFractions,
              (setupMassFractions{{"CH4", 0.6}, {"O2", 0}, {"CO2", 0}, {"H2O", 0}, {"N2", 0.4}}));
}

TEST(SpeciesTable, AnInletCompositionNeedsAPatchAndAKnownMechanism)
{
    ScopedPrompt prompt;
    BoundaryProject project;
    // With no patches there is nothing to select. The mechanism is unsupported as well, yet only
    // the missing boundary is reported, so that check comes first and ends Apply.
    project.writeBoundary({});
    Inlet dialog;
    QSignalSpy setup(&dialog, &Inlet::inletToSetup);
    dialog.populateInlet(project.path());
    dialog.setCombustionConfig(true, "hydrogen-air");
    dialog.findChild<QPushButton*>("pushButton_apply")->click();
    expectOneWarning(*prompt, "Inlet composition",
                     "Select an inlet boundary before applying its composition.");

    CombustionInlet f;
    // The mechanism changes after the dialog was filled. Its composition group is then disabled,
    // but Apply still refuses, with both problems in one box.
    f.dialog.setCombustionConfig(true, "hydrogen-air");
    EXPECT_FALSE(f.dialog.findChild<QGroupBox*>("groupBox_3")->isEnabled());
    // expectOneWarning counts all recorded messages, so the earlier one has to go first.
    prompt->messages.clear();
    f.apply();
    expectOneWarning(*prompt, "Inlet composition",
                     "Select a supported reaction mechanism in Physics.\n"
                     "Species mass fractions must sum to 1.");
    EXPECT_TRUE(setup.isEmpty());
    EXPECT_TRUE(f.setup.isEmpty());
}

TEST(SpeciesTable, TheOutletChecksItsBackflowTemperatureWithTheComposition)
{
    BoundaryProject project;
    project.writeBoundary({{"outlet", "patch"}});
    Outlet dialog;
    QSignalSpy setup(&dialog, &Outlet::outletToSetup);
    dialog.populateOutlet(project.path());
    dialog.setConfig(true, true, false);
    dialog.setCombustionConfig(true, "methane-air");
    dialog.setOutlet({});
    auto* table = dialog.findChild<QTableWidget*>("tableWidget_species");
    EXPECT_EQ(dialog.findChild<QLabel*>("label_total")->text(), "Total: 1");
    // Air plus 0.5 methane sums to 1.5. Setting the cell from code switches the preset to Custom
    // just as typing does.
    table->item(0, 1)->setText("0.5");
    EXPECT_EQ(dialog.findChild<QComboBox*>("comboBox_preset")->currentText(), "Custom");
    dialog.findChild<QLineEdit*>("lineEdit_temperature")->setText("-3");
    ScopedPrompt prompt;
    dialog.findChild<QPushButton*>("pushButton_apply")->click();
    expectOneWarning(*prompt, "Backflow composition", "Species mass fractions must sum to 1.\nBackflow temperature must be above 0 K.");
    EXPECT_TRUE(setup.isEmpty());
}

// A fraction typed outside 0..1, or no number at all, stays in its cell as typed and is told at
// once, naming the species; Apply then refuses the composition and stores nothing.
TEST(SpeciesTable, AFractionOutsideZeroToOneIsToldAtOnceAndKeptAsTyped)
{
    // These fractions sum to 1, so each later refusal comes from the typed value alone: -0.1 in
    // place of 0.1 makes the sum 0.8, and 1.5 makes it 2.4.
    const setupMassFractions stored{{"CH4", 0.1}, {"O2", 0.5}, {"CO2", 0}, {"H2O", 0}, {"N2", 0.4}};
    for (const QString typed : {"-0.1", "1.5", "abc"}) {
        SCOPED_TRACE(typed.toStdString());
        CombustionInlet f({storedInlet(stored, "custom")});
        ScopedPrompt prompt;
        QLineEdit* editor = f.typeInto(0, typed);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // The first pass delivers the value that the delegate commits queued; the second runs
        // whatever that commit queued in turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.table->item(0, 1)->text(), typed);
        expectOneWarning(*prompt, "Species mass fraction",
                         "Enter a number between 0 and 1 for the mass fraction of CH4.");
        EXPECT_TRUE(f.total->text().endsWith("(invalid)")) << f.total->text().toStdString();

        // The warning shown on leaving the cell is dropped, so that the next check sees only the
        // box from Apply.
        prompt->messages.clear();
        f.apply();
        expectOneWarning(*prompt, "Inlet composition",
                         "CH4: mass fraction must be a finite number between 0 and 1.\n"
                         "Species mass fractions must sum to 1.");
        EXPECT_TRUE(f.setup.isEmpty());
    }

    // Still in its editor at Apply: taken as typed and refused once, by Apply.
    CombustionInlet f({storedInlet(stored, "custom")});
    ScopedPrompt prompt;
    ASSERT_NE(f.typeInto(0, "1.5"), nullptr);
    f.apply();
    // Gives a late warning about the cell the chance to appear. It would be a second box and fail
    // the check that Apply alone reports the value.
    QCoreApplication::processEvents();
    expectOneWarning(*prompt, "Inlet composition",
                     "CH4: mass fraction must be a finite number between 0 and 1.\n"
                     "Species mass fractions must sum to 1.");
    EXPECT_EQ(f.table->item(0, 1)->text(), "1.5");
    EXPECT_TRUE(f.setup.isEmpty());
}
