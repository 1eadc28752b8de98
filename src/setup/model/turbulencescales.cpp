#include "setup/model/turbulencescales.h"

#include <cmath>

TurbulenceScales turbulenceFromIntensity(double speed, double intensity, double length)
{
    constexpr double cmu = 0.09;
    TurbulenceScales s;
    s.k = 1.5 * std::pow(speed * intensity, 2);
    s.epsilon = std::pow(cmu, 0.75) * std::pow(s.k, 1.5) / length;
    // omega = epsilon / (Cmu k) = sqrt(k) / (Cmu^(1/4) L); sqrt(k) / (Cmu L) would be six times
    // the dissipation the same inlet gives a k-epsilon case.
    s.omega = std::sqrt(s.k) / (std::pow(cmu, 0.25) * length);
    return s;
}
