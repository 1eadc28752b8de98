#include "setup/dialogs/casewidedialogs.h"

#include "base/numbertext.h"
#include "platform/prompt.h"
#include "setup/model/recordchecks.h"

#include <QCoreApplication>

#include <QLineEdit>
#include <QLocale>

namespace casewide {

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

double numberOrZero(const QString& text)
{
    double v = 0.0;
    return readNumber(text, &v) ? v : 0.0;
}

bool readTypedNumber(QWidget* dialog, QLineEdit* field, const QString& quantity,
                     double (*toSI)(double), double* value)
{
    const double typed = numberOrZero(field->text());
    const std::optional<double> shown = shownNumber(field);
    const double converted = shown ? *shown : toSI ? toSI(typed) : typed;
    if (isCaseNumber(converted)) {
        *value = converted;
        return true;
    }
    warn(dialog, dialog->windowTitle(),
         QCoreApplication::translate("casewide",
                                     "Enter a number between -1e300 and 1e300 for the %1.")
             .arg(quantity));
    focusAndSelect(field);
    return false;
}

QString generalNumber(double value, int digits)
{
    return QString::number(value, 'g', digits);
}

namespace {
// The dynamic properties in which a field keeps the number it was shown.
constexpr char kShownText[] = "shownNumberText";
constexpr char kShownValue[] = "shownNumberValue";
}  // namespace

void showNumber(QLineEdit* field, double value, double (*toDisplay)(double),
                double (*fromDisplay)(double))
{
    const QString text = exactDisplayText(value, toDisplay, fromDisplay);
    field->setProperty(kShownText, text);
    field->setProperty(kShownValue, value);
    field->setText(text);
}

void showNumber(QLineEdit* field, float value)
{
    const QString text = exactNumberText(value);
    field->setProperty(kShownText, text);
    field->setProperty(kShownValue, double(value));
    field->setText(text);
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
    if (const std::optional<double> shown = shownNumber(field))
        return shown;
    double typed = 0.0;
    if (!readNumber(field->text(), &typed))
        return std::nullopt;
    return fromDisplay ? fromDisplay(typed) : typed;
}

void warn(QWidget* dialog, const QString& title, const QString& text)
{
    vrix::Prompt::warning(dialog, title, text, vrix::Prompt::Ok);
}

void focusAndSelect(QLineEdit* field)
{
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

}  // namespace casewide
