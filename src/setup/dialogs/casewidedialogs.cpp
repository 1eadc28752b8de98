/*
 * Reads numbers typed into dialog fields and tells the user which ones are refused, with a few
 * small combo box helpers besides. In readTypedNumber a field's text is parsed, converted and held
 * against the range; the outcome is either a value handed to the caller, or a warning followed by
 * focus on the field. The functions around it supply the wording of that warning.
 */
#include "setup/dialogs/casewidedialogs.h"

#include "base/numbertext.h"
#include "platform/prompt.h"
#include "setup/model/recordchecks.h"

#include <QComboBox>
#include <QCoreApplication>

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardItemModel>

namespace casewide {

double numberOrZero(const QString& text)
{
    double v = 0.0;
    return readNumber(text, &v) ? v : 0.0;
}

namespace {
// A range end as the refusal names it: "1e300", "1e-6", "0.5".
QString endText(double value)
{
    // QString::number writes at least two exponent digits and a plus sign, so 1e-6 comes as
    // "1e-06" and 1e300 as "1e+300". The expression drops the plus and the leading zeros but keeps
    // the last digit.
    QString text = QString::number(value, 'g', 12);
    static const QRegularExpression exponent(QStringLiteral("e\\+?(-?)0*(\\d)"));
    return text.replace(exponent, QStringLiteral("e\\1\\2"));
}
}  // namespace

bool tooSmallToHold(const QString& text)
{
    // A number in exponent form whose digits are not all zero but whose value is closer to
    // zero than any double: the C locale's reader gives 0 and refuses it.
    static const QRegularExpression form(
        QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)[eE][+-]?\\d+$"));
    // Looks only before the exponent: "0e-400" is a plain zero, although its exponent has nonzero
    // digits.
    static const QRegularExpression nonzeroDigit(QStringLiteral("^[^eE]*[1-9]"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // "abc" also reads as 0 with ok false, so the form has to match as well.
    return !ok && value == 0.0 && form.match(trimmed).hasMatch() &&
           nonzeroDigit.match(trimmed).hasMatch();
}

QString typedNumberRefusal(const QString& quantity, const NumberRange& range)
{
    // The three texts go in with one arg call, so a percent sign inside the quantity is not taken
    // for a placeholder.
    const QString text =
        range.aboveLo
            ? QCoreApplication::translate("casewide", "Enter a number above %1, up to %2, for the %3.")
            : QCoreApplication::translate("casewide", "Enter a number between %1 and %2 for the %3.");
    return text.arg(endText(range.lo), endText(range.hi), quantity);
}

bool readTypedNumber(QWidget* dialog, QLineEdit* field, const QString& quantity,
                     double (*toSI)(double), double* value, const NumberRange& range)
{
    double typed = 0.0;
    const std::optional<double> shown = shownNumber(field);
    const bool read = shown || readNumber(field->text(), &typed);
    // A shown number is already in SI units and must not be converted again. After a failed read
    // this still yields a number, so the test below needs `read` too.
    const double converted = shown ? *shown : toSI ? toSI(typed) : typed;
    // The range applies to the converted value, not to the typed one. Its upper end is always
    // allowed, its lower end only without aboveLo.
    const bool held = !field->isEnabled() ||
                      ((range.aboveLo ? converted > range.lo : converted >= range.lo) &&
                       converted <= range.hi);
    if (read && isCaseNumber(converted) && held) {
        *value = converted;
        return true;
    }
    // A number in range but too close to zero to hold is told as such, not as out of range.
    warn(dialog, dialog->windowTitle(),
         !read && tooSmallToHold(field->text())
             ? QCoreApplication::translate("casewide",
                                           "%1 is too small a number to hold. Enter 0 or a "
                                           "number farther from zero for the %2.")
                   .arg(field->text().trimmed(), quantity)
             : typedNumberRefusal(quantity, range));
    focusAndSelect(field);
    return false;
}

QString generalNumber(double value, int digits)
{
    return QString::number(value, 'g', digits);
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

void setItemEnabled(QComboBox* box, int row, bool enabled)
{
    // Works on the combo's default model; with another model type, or a row that does not exist,
    // nothing changes.
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model()))
        if (QStandardItem* item = model->item(row))
            item->setEnabled(enabled);
}

void setItemToolTip(QComboBox* box, int row, const QString& text)
{
    box->setItemData(row, text, Qt::ToolTipRole);
}

}  // namespace casewide
