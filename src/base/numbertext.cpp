/*
 * Turns numbers into the text shown for them and settles how many digits that text has. Result
 * figures count the digits of the SI value and give the converted value as many, while field
 * numbers drop trailing zeros or take the shortest digits that read back to the stored value.
 * Several functions write a number, read it back and go on from the rounded result, so they work
 * from the digits a reader would see. Returned texts with an exponent have passed through
 * unpaddedExponent.
 */
#include "base/numbertext.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// "2.54e-04" becomes "2.54e-4": the exponent without its padding zeros.
QString unpaddedExponent(QString text)
{
    // The last digit is captured apart from the zeros, so an exponent of zeros alone keeps one:
    // "e+00" becomes "e+0", and "e-10" stays as it is.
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

int figureDigits(double si, int decimals)
{
    if (si == 0.0 || !std::isfinite(si))
        return 3;
    // The digits of the fixed text: 9.9996 with two decimals is "10.00", four of them.
    const double fixed = std::abs(readBack(QString::number(si, 'f', std::clamp(decimals, 0, 17))));
    // A value that rounds to zero at these decimals has no logarithm there, so its own magnitude
    // stands in.
    const double magnitude = fixed > 0.0 ? fixed : std::abs(si);
    // 101325 with two decimals has six whole digits and gives 8. 0.012563 reads back as 0.01, so
    // whole is -1, the sum is 1 and the clamp lifts it to 3.
    const int whole = int(std::floor(std::log10(magnitude))) + 1;
    return std::clamp(whole + decimals, 3, 17);
}

QString significantText(double value, int digits)
{
    if (!std::isfinite(value))
        return QString::number(value);
    digits = std::clamp(digits, 1, 17);
    if (value == 0.0)
        return QString::number(0.0, 'f', digits - 1);
    const double magnitude = std::abs(value);
    // The digits decide the exponent: 9.9996 with four digits is "10.00", not "9.9996".
    const QString scientific = QString::number(value, 'e', digits - 1);
    const int exponent = scientific.mid(scientific.indexOf(QLatin1Char('e')) + 1).toInt();
    if (magnitude < 1e-3 || exponent >= 15)
        return unpaddedExponent(scientific);
    // 9.9996 with four digits has exponent 1 and gets 4 - 1 - 1 = 2 decimals. 101325 with three
    // digits would get -3, so it is written with none and keeps its whole digits.
    return QString::number(value, 'f', std::max(0, digits - 1 - exponent));
}

QString figureText(double si, double (*toDisplay)(double), int decimals)
{
    const double shown = toDisplay ? toDisplay(si) : si;
    if (shown == 0.0)
        return QString::number(0.0, 'f', decimals);
    return significantText(shown, figureDigits(si, decimals));
}

QString figureText(double value, int decimals)
{
    return figureText(value, nullptr, decimals);
}

QString fieldNumberText(double value, int digits)
{
    // The inner test turns a negative zero into a plain one, so no "-0" is shown.
    if (!std::isfinite(value) || value == 0.0)
        return exactNumberText(value == 0.0 ? 0.0 : value);
    const double rounded = readBack(QString::number(value, 'e', std::clamp(digits, 1, 17) - 1));
    return exactNumberText(rounded);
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
    // to_chars writes no terminator, so one place is held back for the zero that strtod needs.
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
    // Counting up from one digit finds the shortest text first; 17 significant digits already tell
    // a double from its neighbours.
    for (int digits = 1; digits <= 17; ++digits) {
        const double candidate = readBack(QString::number(shown, 'e', digits - 1));
        if (fromDisplay(candidate) == value)
            return exactNumberText(candidate);
    }
    return exactNumberText(shown);
}
