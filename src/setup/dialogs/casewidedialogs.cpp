#include "setup/dialogs/casewidedialogs.h"

#include "platform/prompt.h"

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
