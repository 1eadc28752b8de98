#pragma once

#include <QString>

// `value` fixed-point with `decimals` decimals, as the Result panel and reports print their
// figures; a value that is not zero but would print as zero there (2.54e-4 with three
// decimals) is written with three significant digits instead, as "2.54e-4", so a small flow
// or force never reads as none at all.
QString fixedOrSignificant(double value, int decimals);
