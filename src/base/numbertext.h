#pragma once

#include <QString>

// `value` fixed-point with `decimals` decimals, as the Result panel and reports print their
// figures; a value that is not zero but would print as zero there (2.54e-4 with three
// decimals) is written with three significant digits instead, as "2.54e-4", so a small flow
// or force never reads as none at all.
QString fixedOrSignificant(double value, int decimals);

// A result figure. `si` is the full-precision value in SI units; the text shows it converted
// with `toDisplay` (none: SI as it is) with as many significant digits as its SI text fixed-point
// with `decimals` decimals has, but never fewer than three. So a pressure of 101325 Pa reads
// "101325.00" in SI and "14.695949" in psi, and a gauge pressure of 0.012563 Pa "0.0126" in SI
// and "1.82e-6" in psi: the same digits in either system, each from the unrounded value.
// Magnitudes below 1e-3 or from 1e15 up are written with an exponent ("1.82e-6").
QString figureText(double si, double (*toDisplay)(double), int decimals);
// The same for a figure that is already in the unit it is shown in.
QString figureText(double value, int decimals);
// The significant digits figureText shows for an SI value with `decimals` decimals.
int figureDigits(double si, int decimals);
// `value` with `digits` significant digits, fixed-point from 1e-3 up to below 1e15 and with an
// unpadded exponent outside ("1.82e-6"); trailing zeros are kept (they are digits shown).
QString significantText(double value, int digits);
// A number a field shows for a stored value: at most `digits` significant digits, trailing
// zeros dropped, fixed from 1e-4 up to below 1e15 ("0.157480315", "0.032808399", "1e-7").
QString fieldNumberText(double value, int digits = 9);

// The shortest text that reads back to exactly `value`, for a field that shows a stored number:
// fixed notation from 1e-4 up to below 1e15 ("0.0001", "0.0126", "123456.789"), scientific
// outside with the exponent unpadded as the Result panel writes it ("2.45e-5", "1e-7").
QString exactNumberText(double value);
// The same for a number kept in single precision: the shortest text whose value, read and
// narrowed to float, is `value` again.
QString exactNumberText(float value);
// A float's shortest digits (those that read back to it) as a double: 0.1f gives 0.1.
double shortestSingleDigits(float value);
// The shortest text of a value shown in display units whose number, converted back with
// `fromDisplay`, is `value` itself; where no text converts back that exactly, the shortest
// text of the displayed number.
QString exactDisplayText(double value, double (*toDisplay)(double), double (*fromDisplay)(double));
