#pragma once

#include "setup/model/boundaryrecords.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QTableWidget;

// The species mass-fraction editor of the Inlet and Outlet dialogs: a preset choice ("Custom",
// "Air", "Fuel"), a table of the mechanism's species with their mass fractions, edited in place,
// and a total line that shows the sum and whether the composition is valid. A typed fraction is
// kept as typed; one that is no number from 0 to 1 is told at once, and the dialog's apply
// refuses invalid content with the messages.
class SpeciesTable : public QObject {
    Q_OBJECT
public:
    // Object names of the editor's widgets in the dialog's form.
    struct Names {
        const char* presetLabel;
        const char* preset;
        const char* table;
        const char* total;
    };

    // Builds the editor into the group. `active` tells whether the dialog's composition section
    // is in use; the preset and cell handlers do nothing while it is not.
    SpeciesTable(QGroupBox* group, const Names& names, std::function<bool()> active);

    QComboBox* presetCombo() const { return preset_; }
    QTableWidget* table() const { return table_; }
    QLabel* totalLabel() const { return total_; }

    void setMechanism(const QString& mechanism);
    const QString& mechanism() const { return mechanism_; }
    const QStringList& species() const { return species_; }

    // Shows the fractions: the mechanism's species, then any other key of the map. The preset
    // shown is "custom" when `storedCustom` says the record chose it, else the preset whose
    // values the fractions match, else "custom".
    void fill(const setupMassFractions& fractions, bool storedCustom);
    // The table's content; a cell that is missing or holds no number gives NaN.
    setupMassFractions fractions() const;
    // The item data of the preset shown ("air", "fuel" or "custom").
    QString preset() const;
    // Recomputes the total line and the marking of the cells; returns the messages.
    QStringList updateTotal();
    // Takes the text of an open cell editor into its cell, so that a value still being typed
    // counts; with `massFractionColumnOnly` only an editor of the mass-fraction column. Nothing
    // is told: the caller checks the table next.
    void commitOpenEditor(bool massFractionColumnOnly);

private:
    void applyPreset();
    void cellChanged(int row, int column);
    // A typed fraction that is no number from 0 to 1 is told at once, naming the species; the
    // cell keeps what was typed.
    void refuseTypedFraction(int row);
    void showCustomPreset();

    QComboBox* preset_;
    QTableWidget* table_;
    QLabel* total_;
    std::function<bool()> active_;
    QString mechanism_;
    QStringList species_;
};

// Whether the fractions shown equal a preset's within 1e-9 (an empty preset matches nothing).
bool sameSpeciesFractions(const setupMassFractions& shown, const setupMassFractions& preset);
