#pragma once

#include "base/numberfields.h"

#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

// Small helpers shared by the Setup dialogs.
namespace casewide {

// The trimmed text read as a number with a decimal point and an optional exponent, whatever the
// user's locale; digit grouping is refused, so "1,5" is no number. False leaves *value alone.
bool readNumber(const QString& text, double* value);
// The same, with 0 for a text that is no number.
double numberOrZero(const QString& text);
// Reads a typed field into *value, in SI units (toSI converts from the display unit; none for a
// number without unit). While the field still shows a stored number (showNumber), it gives that
// number itself. Its text must be a number: text the program cannot read ("abc", a decimal
// comma, "0x10", an empty field, "1e400") is refused like a number that no case file can hold
// (infinite, or beyond 1e300 once converted) and, in a field the user can edit, like a number
// outside `range`: a warning over the dialog, titled after it, names the quantity and the
// numbers it takes, the field takes the focus with its text selected, *value stays and the
// result is false. A disabled field is not the user's to mend: it is held only to case numbers.
bool readTypedNumber(QWidget* dialog, QLineEdit* field, const QString& quantity,
                     double (*toSI)(double), double* value,
                     const NumberRange& range = numberRanges::caseNumber);
// Whether the text is a number in exponent form that is not zero but lies closer to zero than
// any number the program holds ("1e-400"): readTypedNumber tells it as too small to hold.
bool tooSmallToHold(const QString& text);
// The refusal readTypedNumber shows for the quantity and range.
QString typedNumberRefusal(const QString& quantity,
                           const NumberRange& range = numberRanges::caseNumber);
// Up to `digits` significant digits in the shorter of fixed or exponent notation.
QString generalNumber(double value, int digits = 12);
// Shows a stored number in the field: `value` is in SI units and is shown in display units
// (toDisplay and fromDisplay convert; none for a number without unit) in the shortest text that
// reads back to it. The field remembers the value: read with fieldNumber or readTypedNumber
// while it still shows that text, it gives the value itself, also where no text in display
// units converts back to it exactly. So a dialog opened and applied without an edit stores
// what was stored.
void showNumber(QLineEdit* field, double value, double (*toDisplay)(double) = nullptr,
                double (*fromDisplay)(double) = nullptr);
// A number kept in single precision, in the shortest text that narrows back to it.
void showNumber(QLineEdit* field, float value);
// Puts a text in the field that stands for no stored number: the field forgets what it was
// shown as.
void showText(QLineEdit* field, const QString& text);
// The value showNumber gave the field, while the field still shows its text.
std::optional<double> shownNumber(const QLineEdit* field);
// The same for a text of the field set aside while the field shows something else: the value
// showNumber gave it when `text` is the text it was shown as.
std::optional<double> shownNumber(const QLineEdit* field, const QString& text);
// The field's number in SI units: shownNumber when there is one, else its text read
// (readNumber) and converted with fromDisplay; nothing for a text that is no number.
std::optional<double> fieldNumber(const QLineEdit* field, double (*fromDisplay)(double) = nullptr);
// One warning box with an OK button over the dialog.
void warn(QWidget* dialog, const QString& title, const QString& text);
// Puts the keyboard focus on the field and selects its whole text, so a refused value can be
// retyped at once.
void focusAndSelect(QLineEdit* field);

// A row of a combo box that is offered or not (shown greyed out, not chosen by the user), and
// the tool tip that says why.
void setItemEnabled(QComboBox* box, int row, bool enabled);
void setItemToolTip(QComboBox* box, int row, const QString& text);

}  // namespace casewide
