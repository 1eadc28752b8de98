#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Small helpers shared by the Setup dialogs.
namespace casewide {

// The trimmed text read as a number with a decimal point and an optional exponent, whatever the
// user's locale; digit grouping is refused, so "1,5" is no number. False leaves *value alone.
bool readNumber(const QString& text, double* value);
// The same, with 0 for a text that is no number.
double numberOrZero(const QString& text);
// Reads a field that has no check of its own into *value, in SI units (toSI converts from the
// display unit; none for a number without unit): a text that is no number counts as 0. A number
// that no case file can hold (infinite, not a number, or beyond 1e300 once converted) is
// refused instead: a warning over the dialog, titled after it, names the quantity, the field
// takes the focus with its text selected, *value stays and the result is false.
bool readTypedNumber(QWidget* dialog, QLineEdit* field, const QString& quantity,
                     double (*toSI)(double), double* value);
// Up to `digits` significant digits in the shorter of fixed or exponent notation.
QString generalNumber(double value, int digits = 12);
// One warning box with an OK button over the dialog.
void warn(QWidget* dialog, const QString& title, const QString& text);
// Puts the keyboard focus on the field and selects its whole text, so a refused value can be
// retyped at once.
void focusAndSelect(QLineEdit* field);

}  // namespace casewide
