#pragma once

#include "setup/dialogs/casewidedialogs.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the five boundary-condition dialogs share: a patch chooser filled from the project's mesh
// boundary, selection of a patch from outside, a preview request whenever the chosen patch
// changes, and the tail of an apply (mark the patch type, log, close).

// The mesh boundary file of a project.
QString meshBoundaryFile(const QString& projectDir);

// Whether the boundary holds both sides of a two-sided wall, name + "_master" and
// name + "_slave", as blocks of their own (at any indentation, as the mesh tools write them).
bool boundaryHasMasterSlavePair(const QString& boundaryPath, const QString& name);

// The first record of the patch (exact name), or null.
template <class Record>
const Record* findBoundaryRecord(const QList<Record>& records, const QString& name)
{
    for (const Record& r : records)
        if (r.geometryName == name)
            return &r;
    return nullptr;
}

// Replaces the first record of the same patch name (exact) by the new one, or appends it.
template <class Record>
void storeBoundaryRecord(QList<Record>& records, const Record& record)
{
    for (Record& r : records) {
        if (r.geometryName == record.geometryName) {
            r = record;
            return;
        }
    }
    records.append(record);
}

// Typed numbers as casewide::readNumber reads them; nothing when the text is no number.
std::optional<double> readNumber(const QString& text);
// A field's temperature (casewide::fieldNumber) in kelvin; nothing unless it is a finite number
// above 0 K.
std::optional<double> positiveTemperature(const QLineEdit* field);

// Form parts, named so that the dialogs' slots connect by name.
QLabel* formLabel(QWidget* parent, const char* name, const QString& text);
QLineEdit* formLineEdit(QWidget* parent, const char* name, const QString& text,
                        const QString& toolTip = QString());
QGroupBox* formGroup(QWidget* parent, const char* name, const QString& title);
QComboBox* formCombo(QWidget* parent, const char* name, const QStringList& items);
// C-locale number validators: a range with 6 decimals in standard notation, and any number in
// scientific notation.
void setRangeValidator(QLineEdit* edit, double bottom, double top);
void setScientificValidator(QLineEdit* edit);
// A label and an input in one row of a grid.
void addFormRow(QGridLayout* grid, int row, QWidget* label, QWidget* input);
// The centred Apply button row at the bottom of a dialog.
QPushButton* addApplyRow(QBoxLayout* layout, QWidget* parent, const char* name);

class BoundaryDialogFrame : public QDialog {
    Q_OBJECT
public:
    // The folder last given to the populate slot.
    QString projectDirectory() const { return projectDir; }

signals:
    void previewPatchRequested(const QString& type, const QString& patchName);

protected:
    // How a refill treats the chooser: Plain starts again at row 0 and tells the form and the
    // view of each entry it passes through, as if its signals were on while it was filled item
    // by item; KeepChoice keeps the patch shown when it is still listed, then shows the chosen
    // patch and asks for its preview once.
    enum class Refill { Plain, KeepChoice };

    // `kind` is the text the signals carry ("Inlet", "Outlet", ...).
    BoundaryDialogFrame(const QString& kind, QWidget* parent);

    // After the form is built: connects its slots by name and applies the look's
    // disabled-controls style.
    void finishForm();
    // Adopts the chooser: each change of its text asks for a preview of the trimmed text.
    void setPatchCombo(QComboBox* combo);
    // Stores the folder and lists the boundary's patches, those holding the key (any letter
    // case) first, in reverse file order, the others after them in file order.
    void refillPatches(const QString& projectDirPath, const QString& key, Refill mode);
    // The chooser's rows, in order.
    QStringList listedPatches() const;
    // Widens the chooser and its drop-down list to its longest row, after its rows change.
    void fitPopupToPatches();
    // What a change of the chooser's entry does: the form shows the text, the view previews it.
    void announcePatchEntry(const QString& text);
    // Chooses the row whose text equals the name (trimmed first when asked), quietly, then
    // shows it (showPatch) and asks for its preview. A name that is not listed does nothing.
    void selectPatchRow(const QString& patchName, bool trimName);
    // Shows the patch's values in the form; the dialogs with values override it.
    virtual void showPatch(const QString& patchName);
    // When the chooser shows no patch: the first record's patch, else the first row, when it is
    // listed, becomes current quietly.
    void chooseFirstPatch(const QString& firstRecordName);
    // The chooser's current text, trimmed.
    QString currentPatch() const;

    // The boundary file's type of the patch, unless the name is empty. The rewriter reports its
    // own failures; the apply goes on either way.
    void markPatchType(const QString& patchName, const QString& type) const;
    // Logs the success line and closes the dialog.
    void finishApply(const QString& logLine);
    // A typed field read into value (casewide::readTypedNumber): false after the warning about
    // text that is no number, or a number outside the field's range.
    bool readTypedField(QLineEdit* field, const QString& quantity, double (*toSI)(double),
                        double& value, const NumberRange& range = numberRanges::caseNumber);

    QString kind;
    QString projectDir;
    QComboBox* patchCombo = nullptr;
    // The chooser's own minimum width, below which fitting it to its rows never goes.
    int patchComboMinimumWidth = 0;
};
