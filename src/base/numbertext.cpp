#include "base/numbertext.h"

#include <QRegularExpression>

#include <cmath>

QString fixedOrSignificant(double value, int decimals)
{
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    const QString fixed = QString::number(value, 'f', decimals);
    if (value == 0.0 || !std::isfinite(value) || fixed.contains(nonZeroDigit))
        return fixed;
    // "2.54e-04" becomes "2.54e-4": the exponent without its padding zeros.
    static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
    return QString::number(value, 'e', 2).replace(exponent, QStringLiteral("e\\1\\2"));
}
