#pragma once

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

// Number fields that keep the value behind their text. Every physical value is held in SI; a
// field shows it in the display unit. A field given a value (showNumber) remembers it with the
// text it wrote, so reading the field back while it still shows that text gives the value itself,
// not the rounded text converted back, and a change of unit shows the same value again in the
// new unit without drifting. A text the user typed is read whole, with every digit typed, and
// converted at full precision.
namespace numberfield {

// The trimmed text read as a number with a decimal point and an optional exponent, whatever the
// user's locale; digit grouping is refused, so "1,5" is no number. False leaves *value alone.
bool readNumber(const QString& text, double* value);

// Shows a stored number in the field: `value` is in SI units and is shown in display units
// (toDisplay and fromDisplay convert; none for a number without unit). A value shown as it is
// (SI, no unit) is written in its shortest exact digits; a converted one in the shortest text
// that converts back to it exactly when that needs at most nine significant digits, else to nine
// significant digits ("0.032808399" ft for 0.01 m). Either way the field keeps the value itself.
void showNumber(QLineEdit* field, double value, double (*toDisplay)(double) = nullptr,
                double (*fromDisplay)(double) = nullptr);
// The same with the conversion given as metres (or SI units) per display unit, for the main
// window's length fields: at most nine significant digits in every unit, so a length typed in
// feet reads "0.01" in metres, not "0.010000000015200001".
void showScaled(QLineEdit* field, double value, double siPerUnit);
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
std::optional<double> fieldNumber(const QLineEdit* field,
                                  const std::function<double(double)>& fromDisplay);
// The field's number in SI units with the display unit given as SI units per unit.
std::optional<double> scaledNumber(const QLineEdit* field, double siPerUnit);

// After a change of unit: the field's number, read in the unit it was shown or typed in
// (`fromOldDisplay`), shown again in the current one. A field holding no number keeps its text.
void showInNewUnit(QLineEdit* field, const std::function<double(double)>& fromOldDisplay,
                   double (*toDisplay)(double), double (*fromDisplay)(double));
// The same for a field whose unit is SI units per display unit, old and new.
void rescale(QLineEdit* field, double oldSiPerUnit, double newSiPerUnit);

}  // namespace numberfield
