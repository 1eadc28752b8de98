#include "base/numbertext.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// "2.54e-04" becomes "2.54e-4": the exponent without its padding zeros.
QString unpaddedExponent(QString text)
{
    static const QRegularExpression exponent(QStringLiteral("e([+-])0*(\\d)"));
    return text.replace(exponent, QStringLiteral("e\\1\\2"));
}

double readBack(const QString& text)
{
    return QLocale::c().toDouble(text);
}

}  // namespace

QString fixedOrSignificant(double value, int decimals)
{
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    const QString fixed = QString::number(value, 'f', decimals);
    if (value == 0.0 || !std::isfinite(value) || fixed.contains(nonZeroDigit))
        return fixed;
    return unpaddedExponent(QString::number(value, 'e', 2));
}

QString exactNumberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const double magnitude = std::abs(value);
    if (value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15))
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return unpaddedExponent(QString::number(value, 'e', QLocale::FloatingPointShortest));
}

double shortestSingleDigits(float value)
{
    if (!std::isfinite(value))
        return double(value);
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
    *end = '\0';
    return std::strtod(digits, nullptr);
}

QString exactNumberText(float value)
{
    return exactNumberText(shortestSingleDigits(value));
}

QString exactDisplayText(double value, double (*toDisplay)(double), double (*fromDisplay)(double))
{
    if (!toDisplay || !fromDisplay || !std::isfinite(value))
        return exactNumberText(toDisplay ? toDisplay(value) : value);
    const double shown = toDisplay(value);
    if (!std::isfinite(shown))
        return exactNumberText(shown);
    for (int digits = 1; digits <= 17; ++digits) {
        const double candidate = readBack(QString::number(shown, 'e', digits - 1));
        if (fromDisplay(candidate) == value)
            return exactNumberText(candidate);
    }
    return exactNumberText(shown);
}
