#pragma once

// The turbulence an inlet or a backflow brings, from its speed, its turbulence intensity and its
// length scale: k = 3/2 (U I)^2, epsilon = Cmu^(3/4) k^(3/2) / L and omega = epsilon / (Cmu k),
// the three consistent with one another for the standard Cmu = 0.09.
struct TurbulenceScales {
    double k = 0, epsilon = 0, omega = 0;
};

// `intensity` as a fraction (0.05 for 5 %); `length` in metres.
TurbulenceScales turbulenceFromIntensity(double speed, double intensity, double length);
