#include "setup/dialogs/casewidedialogs.h"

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
    const double converted = toSI ? toSI(typed) : typed;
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
