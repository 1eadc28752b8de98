#pragma once

#include "base/numberfields.h"
#include "widgets/numberfield.h"

#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

// Small helpers shared by the Setup dialogs.
namespace casewide {

// The number fields' own helpers (widgets/numberfield.h), by the names the dialogs use.
using numberfield::fieldNumber;
using numberfield::readNumber;
using numberfield::showNumber;
using numberfield::shownNumber;
using numberfield::showText;

// readNumber, with 0 for a text that is no number.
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
