#pragma once

#include <QString>

// `value` fixed-point with `decimals` decimals, as the Result panel and reports print their
// figures; a value that is not zero but would print as zero there (2.54e-4 with three
// decimals) is written with three significant digits instead, as "2.54e-4", so a small flow
// or force never reads as none at all.
QString fixedOrSignificant(double value, int decimals);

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
