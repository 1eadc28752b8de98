#include "widgets/numberfield.h"

#include "base/numbertext.h"

#include <QLineEdit>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace numberfield {

namespace {
// The dynamic properties in which a field keeps the number it was shown.
constexpr char kShownText[] = "shownNumberText";
constexpr char kShownValue[] = "shownNumberValue";

// A long number is read from its first digits: the field shows the start of its text, where the
// cursor stands, not the end.
void showFromStart(QLineEdit* field, const QString& text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

void remember(QLineEdit* field, double value, const QString& text)
{
    field->setProperty(kShownText, text);
    field->setProperty(kShownValue, value);
    showFromStart(field, text);
}

// The text of a value shown in display units: exact when a short text is, else nine digits.
QString displayText(double value, const std::function<double(double)>& toDisplay,
                    const std::function<double(double)>& fromDisplay, bool exactWhenAsStored)
{
    const double shown = toDisplay ? toDisplay(value) : value;
    // A value shown as it is stored (SI, or a number without unit) keeps its own shortest
    // digits: it is the number the user typed or the file holds.
    if (!std::isfinite(shown) || (exactWhenAsStored && shown == value))
        return exactNumberText(shown);
    if (!fromDisplay)
        return fieldNumberText(shown);
    for (int digits = 1; digits <= 9; ++digits) {
        const QString text = fieldNumberText(shown, digits);
        if (fromDisplay(QLocale::c().toDouble(text)) == value)
            return text;
    }
    return fieldNumberText(shown);
}
}  // namespace

bool readNumber(const QString& text, double* value)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    if (ok)
        *value = v;
    return ok;
}

void showNumber(QLineEdit* field, double value, double (*toDisplay)(double),
                double (*fromDisplay)(double))
{
    std::function<double(double)> to, from;
    if (toDisplay)
        to = toDisplay;
    if (fromDisplay)
        from = fromDisplay;
    else if (!toDisplay)
        from = [](double x) { return x; };
    remember(field, value, displayText(value, to, from, true));
}

void showScaled(QLineEdit* field, double value, double siPerUnit)
{
    remember(field, value,
             displayText(value, [siPerUnit](double x) { return x / siPerUnit; },
                         [siPerUnit](double x) { return siPerUnit * x; }, false));
}

void showNumber(QLineEdit* field, float value)
{
    remember(field, double(value), exactNumberText(value));
}

void showText(QLineEdit* field, const QString& text)
{
    field->setProperty(kShownText, QVariant());
    field->setProperty(kShownValue, QVariant());
    field->setText(text);
}

std::optional<double> shownNumber(const QLineEdit* field)
{
    return shownNumber(field, field->text());
}

std::optional<double> shownNumber(const QLineEdit* field, const QString& text)
{
    const QVariant shown = field->property(kShownText);
    if (!shown.isValid() || shown.toString() != text)
        return std::nullopt;
    return field->property(kShownValue).toDouble();
}

std::optional<double> fieldNumber(const QLineEdit* field, double (*fromDisplay)(double))
{
    if (fromDisplay)
        return fieldNumber(field, std::function<double(double)>(fromDisplay));
    return fieldNumber(field, std::function<double(double)>());
}

std::optional<double> fieldNumber(const QLineEdit* field,
                                  const std::function<double(double)>& fromDisplay)
{
    if (const std::optional<double> shown = shownNumber(field))
        return shown;
    double typed = 0.0;
    if (!readNumber(field->text(), &typed))
        return std::nullopt;
    return fromDisplay ? fromDisplay(typed) : typed;
}

std::optional<double> scaledNumber(const QLineEdit* field, double siPerUnit)
{
    return fieldNumber(field, [siPerUnit](double x) { return siPerUnit * x; });
}

void showInNewUnit(QLineEdit* field, const std::function<double(double)>& fromOldDisplay,
                   double (*toDisplay)(double), double (*fromDisplay)(double))
{
    const std::optional<double> value = fieldNumber(field, fromOldDisplay);
    if (value && std::isfinite(*value))
        showNumber(field, *value, toDisplay, fromDisplay);
}

void rescale(QLineEdit* field, double oldSiPerUnit, double newSiPerUnit)
{
    const std::optional<double> value = scaledNumber(field, oldSiPerUnit);
    if (value && std::isfinite(*value))
        showScaled(field, *value, newSiPerUnit);
}

}  // namespace numberfield
