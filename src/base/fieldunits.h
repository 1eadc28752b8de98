#pragma once

#include <QString>

// The unit an OpenFOAM field is shown in, for every figure of a solved case: the Solution
// stage's monitors, the Result stage's panel values, scalar bars and charts, and the report.
struct ResultFieldUnit {
    const char* si;        // the SI unit's text ("m/s")
    const char* imperial;  // the imperial unit's text ("ft/s")
    // SI value to the display unit of the chosen system (none: shown as it is in both)
    double (*toDisplay)(double);
    // and back
    double (*fromDisplay)(double);

    // The unit's text in the chosen system.
    QString label() const;
    // A value converted to the chosen system (as it is without a conversion).
    double display(double si) const { return toDisplay ? toDisplay(si) : si; }
    double fromDisplayed(double shown) const { return fromDisplay ? fromDisplay(shown) : shown; }
};

// The unit of a result field by its name, ignoring case ("Umag", "pGauge", "T"); null for a
// field without one (a volume fraction, y+, the kinematic pressure "p").
const ResultFieldUnit* resultFieldUnit(const QString& field);
// The unit of a temperature difference (an RMS fluctuation of T): K or °F, without the offset.
const ResultFieldUnit* temperatureDifferenceUnit();
