// The output parser fed mutated real solver logs in random blocks: whatever a solver prints,
// no signal carries a value that is no finite number, and no row of residuals.csv holds one.
#include "mesh/workflow/fixtures/meshfixtures.h"
#include "solver/solver.h"
#include "solvercase.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <random>

using namespace vrix::test;

namespace {

// Excerpts of the logs v1912 printed for the channel case as the Solution stage runs it: the
// time loop's first times and the end. Steady SST with monitors and flux objects, transient
// PIMPLE with the same, a laminar Boussinesq run with the heat-balance objects, a two-phase run
// with its mass-flow objects and a conjugate run of a fluid and a solid region.
const char kSteadyLog[] = R"LOG(Starting time loop

surfaceFieldValue faceAvg_inlet:
    operation     = areaAverage

surfaceFieldValue faceAvg_outlet:
    operation     = areaAverage

surfaceFieldValue inletFlux_inlet:
    operation     = sum

surfaceFieldValue outletFlux_outlet:
    operation     = sum

Time = 1

DILUPBiCGStab:  Solving for Ux, Initial residual = 1, Final residual = 0.0360639, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0, Final residual = 0, No Iterations 0
DILUPBiCGStab:  Solving for Uz, Initial residual = 0, Final residual = 0, No Iterations 0
GAMG:  Solving for p, Initial residual = 1, Final residual = 0.00754766, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000136049, Final residual = 8.1537e-07, No Iterations 7
time step continuity errors : sum local = 5.65433e-05, global = -5.65433e-05, cumulative = -5.65433e-05
DILUPBiCGStab:  Solving for omega, Initial residual = 0.0306646, Final residual = 0.00088404, No Iterations 1
DILUPBiCGStab:  Solving for k, Initial residual = 1, Final residual = 0.0366426, No Iterations 1
ExecutionTime = 0.14 s  ClockTime = 0 s

surfaceFieldValue faceAvg_inlet write:
    total faces   = 18
    total area    = 0.08

    areaAverage(inlet) of p = 688.791

surfaceFieldValue faceAvg_outlet write:
    total faces   = 18
    total area    = 0.08

    areaAverage(outlet) of U = (0.216197 -4.10512e-09 -3.86494e-09)

surfaceFieldValue inletFlux_inlet write:
    total faces   = 18
    total area    = 0.08

    sum(inlet) of phi = -0.08

surfaceFieldValue outletFlux_outlet write:
    total faces   = 18
    total area    = 0.08

    sum(outlet) of phi = 0.0799964

Time = 2

DILUPBiCGStab:  Solving for Ux, Initial residual = 0.99242, Final residual = 0.0242311, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.865159, Final residual = 0.0238857, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.805506, Final residual = 0.0160893, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.0361662, Final residual = 0.000219934, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000441319, Final residual = 2.55087e-06, No Iterations 7
time step continuity errors : sum local = 0.000289253, global = 0.000289253, cumulative = 0.000232709
DILUPBiCGStab:  Solving for omega, Initial residual = 0.0244021, Final residual = 0.00121292, No Iterations 1
DILUPBiCGStab:  Solving for k, Initial residual = 0.797877, Final residual = 0.0461025, No Iterations 1
ExecutionTime = 0.14 s  ClockTime = 0 s

surfaceFieldValue faceAvg_inlet write:
    areaAverage(inlet) of p = 487.438

surfaceFieldValue faceAvg_outlet write:
    areaAverage(outlet) of U = (5.23595 -8.46026e-05 8.55584e-06)

surfaceFieldValue inletFlux_inlet write:
    sum(inlet) of phi = -0.08

surfaceFieldValue outletFlux_outlet write:
    sum(outlet) of phi = 0.0800185

End
)LOG";

// Each time holds two PIMPLE iterations, so one time prints Ux twice and p eight times, and all
// but the first solve of each are repeats to the parser. Times are fractions here, unlike the
// whole iterations of the steady log, and a Courant line stands before each Time line.
const char kTransientLog[] = R"LOG(Starting time loop

surfaceFieldValue faceAvg_inlet:
    operation     = areaAverage

surfaceFieldValue faceAvg_outlet:
    operation     = areaAverage

surfaceFieldValue inletFlux_inlet:
    operation     = sum

surfaceFieldValue outletFlux_outlet:
    operation     = sum

Courant Number mean: 0.000625 max: 0.0125
Time = 0.001

PIMPLE: iteration 1
DILUPBiCGStab:  Solving for Ux, Initial residual = 1, Final residual = 1.17126e-11, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0, Final residual = 0, No Iterations 0
DILUPBiCGStab:  Solving for Uz, Initial residual = 0, Final residual = 0, No Iterations 0
GAMG:  Solving for p, Initial residual = 1, Final residual = 0.00765997, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000183461, Final residual = 1.11594e-06, No Iterations 7
time step continuity errors : sum local = 5.82418e-08, global = -5.82418e-08, cumulative = -5.82418e-08
GAMG:  Solving for p, Initial residual = 0.0869572, Final residual = 0.000666087, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000146595, Final residual = 8.91697e-07, No Iterations 7
time step continuity errors : sum local = 4.65936e-08, global = -4.65936e-08, cumulative = -1.04835e-07
PIMPLE: iteration 2
DILUPBiCGStab:  Solving for Ux, Initial residual = 0.957215, Final residual = 4.52267e-08, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.338777, Final residual = 3.31785e-08, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.416362, Final residual = 3.99286e-08, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.0355566, Final residual = 0.000270467, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.000110927, Final residual = 6.75085e-07, No Iterations 7
time step continuity errors : sum local = 3.49773e-08, global = -3.49773e-08, cumulative = -1.39813e-07
GAMG:  Solving for p, Initial residual = 0.000353319, Final residual = 2.66455e-06, No Iterations 7
GAMG:  Solving for p, Initial residual = 2.70255e-06, Final residual = 6.31587e-07, No Iterations 2
time step continuity errors : sum local = 3.23736e-08, global = 3.23736e-08, cumulative = -1.07439e-07
PIMPLE: not converged within 2 iterations
ExecutionTime = 0.16 s  ClockTime = 1 s

surfaceFieldValue faceAvg_inlet write:
    total faces   = 18
    total area    = 0.08

    areaAverage(inlet) of p = 780.504

surfaceFieldValue faceAvg_outlet write:
    total faces   = 18
    total area    = 0.08

    areaAverage(outlet) of U = (1.00003 9.55841e-09 9.92987e-09)

surfaceFieldValue inletFlux_inlet write:
    total faces   = 18
    total area    = 0.08

    sum(inlet) of phi = -0.08

surfaceFieldValue outletFlux_outlet write:
    total faces   = 18
    total area    = 0.08

    sum(outlet) of phi = 0.0800021

Courant Number mean: 0.0250004 max: 0.0250007
Time = 0.002

PIMPLE: iteration 1
DILUPBiCGStab:  Solving for Ux, Initial residual = 0.876598, Final residual = 1.02432e-08, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.210474, Final residual = 5.33299e-09, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.285295, Final residual = 5.99813e-09, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.0243713, Final residual = 0.000185645, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.00528118, Final residual = 3.21302e-05, No Iterations 7
time step continuity errors : sum local = 2.86909e-08, global = 2.86909e-08, cumulative = -7.87482e-08
GAMG:  Solving for p, Initial residual = 0.0241853, Final residual = 0.000184144, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.00435963, Final residual = 6.87162e-07, No Iterations 12
time step continuity errors : sum local = 5.9287e-10, global = 5.9287e-10, cumulative = -7.81553e-08
PIMPLE: iteration 2
DILUPBiCGStab:  Solving for Ux, Initial residual = 0.787579, Final residual = 3.73874e-08, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.170529, Final residual = 1.83012e-08, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.13092, Final residual = 1.13691e-08, No Iterations 1
GAMG:  Solving for p, Initial residual = 0.0247781, Final residual = 0.00018982, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.00728983, Final residual = 4.43651e-05, No Iterations 7
time step continuity errors : sum local = 4.65151e-08, global = 4.65151e-08, cumulative = -3.16402e-08
GAMG:  Solving for p, Initial residual = 0.0189926, Final residual = 0.00014352, No Iterations 7
GAMG:  Solving for p, Initial residual = 0.00055216, Final residual = 7.79046e-07, No Iterations 9
time step continuity errors : sum local = 2.59907e-10, global = -2.59907e-10, cumulative = -3.19001e-08
PIMPLE: not converged within 2 iterations
ExecutionTime = 0.17 s  ClockTime = 1 s

surfaceFieldValue faceAvg_inlet write:
    areaAverage(inlet) of p = 2.81285

surfaceFieldValue faceAvg_outlet write:
    areaAverage(outlet) of U = (1 4.77071e-10 1.19714e-09)

surfaceFieldValue inletFlux_inlet write:
    sum(inlet) of phi = -0.08

surfaceFieldValue outletFlux_outlet write:
    sum(outlet) of phi = 0.08

End
)LOG";

// The object numbers 0, 1 and 2 stand for inlet, outlet and walls, as the names in parentheses
// show; the symmetry sides have no objects. Each time gives a conduction and an advection value
// per patch, six in all, printed after the ExecutionTime line. A dropped or repeated line
// therefore leaves an incomplete or doubled set for the balance. The pressure is called p_rgh
// here.
const char kHeatLog[] = R"LOG(Starting time loop

reference vrixBalanceReferenceTemperature
    field: T

surfaceFieldValue vrixBalanceConduction_0:
    operation     = areaNormalIntegrate

surfaceFieldValue vrixBalanceAdvection_0:
    operation     = weightedSum
    weight field  = phi

surfaceFieldValue vrixBalanceConduction_1:
    operation     = areaNormalIntegrate

surfaceFieldValue vrixBalanceAdvection_1:
    operation     = weightedSum
    weight field  = phi

surfaceFieldValue vrixBalanceConduction_2:
    operation     = areaNormalIntegrate

surfaceFieldValue vrixBalanceAdvection_2:
    operation     = weightedSum
    weight field  = phi

Time = 1

DILUPBiCGStab:  Solving for Ux, Initial residual = 1, Final residual = 9.90809e-07, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.104317, Final residual = 5.47717e-08, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.095742, Final residual = 5.54376e-08, No Iterations 1
DILUPBiCGStab:  Solving for T, Initial residual = 1, Final residual = 0.00589931, No Iterations 1
GAMG:  Solving for p_rgh, Initial residual = 1, Final residual = 0.0073457, No Iterations 7
GAMG:  Solving for p_rgh, Initial residual = 0.000134461, Final residual = 7.81202e-07, No Iterations 7
time step continuity errors : sum local = 5.33469e-05, global = -5.33469e-05, cumulative = -5.33469e-05
ExecutionTime = 0.21 s  ClockTime = 0 s

reference vrixBalanceReferenceTemperature output:

surfaceFieldValue vrixBalanceConduction_0 write:
    total faces   = 18
    total area    = 0.08

    areaNormalIntegrate(inlet) of vrixBalanceGradT = -0.00496476

surfaceFieldValue vrixBalanceAdvection_0 write:
    total faces   = 18
    total area    = 0.08

    weightedSum(inlet) of vrixBalanceTemperature = -23.052

surfaceFieldValue vrixBalanceConduction_1 write:
    total faces   = 18
    total area    = 0.08

    areaNormalIntegrate(outlet) of vrixBalanceGradT = 0

surfaceFieldValue vrixBalanceAdvection_1 write:
    total faces   = 18
    total area    = 0.08

    weightedSum(outlet) of vrixBalanceTemperature = 23.1345

surfaceFieldValue vrixBalanceConduction_2 write:
    total faces   = 120
    total area    = 0.32

    areaNormalIntegrate(walls) of vrixBalanceGradT = 283.145

surfaceFieldValue vrixBalanceAdvection_2 write:
    total faces   = 120
    total area    = 0.32

    weightedSum(walls) of vrixBalanceTemperature = 0

Time = 2

DILUPBiCGStab:  Solving for Ux, Initial residual = 0.281982, Final residual = 0.000192733, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.175455, Final residual = 0.000197931, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.234715, Final residual = 0.00026315, No Iterations 1
DILUPBiCGStab:  Solving for T, Initial residual = 0.0112265, Final residual = 1.86616e-05, No Iterations 1
GAMG:  Solving for p_rgh, Initial residual = 0.993426, Final residual = 0.0074596, No Iterations 7
GAMG:  Solving for p_rgh, Initial residual = 0.000182087, Final residual = 1.10206e-06, No Iterations 7
time step continuity errors : sum local = 5.16322e-05, global = -5.16322e-05, cumulative = -0.000104979
ExecutionTime = 0.21 s  ClockTime = 0 s

reference vrixBalanceReferenceTemperature output:

surfaceFieldValue vrixBalanceConduction_0 write:
    areaNormalIntegrate(inlet) of vrixBalanceGradT = -0.00829161

surfaceFieldValue vrixBalanceAdvection_0 write:
    weightedSum(inlet) of vrixBalanceTemperature = -23.052

surfaceFieldValue vrixBalanceConduction_1 write:
    areaNormalIntegrate(outlet) of vrixBalanceGradT = 0

surfaceFieldValue vrixBalanceAdvection_1 write:
    weightedSum(outlet) of vrixBalanceTemperature = 23.1393

surfaceFieldValue vrixBalanceConduction_2 write:
    areaNormalIntegrate(walls) of vrixBalanceGradT = 283.707

surfaceFieldValue vrixBalanceAdvection_2 write:
    weightedSum(walls) of vrixBalanceTemperature = 0

End
)LOG";

// One time with the mass flow of all five patches, matching the objects that scenarios() writes
// into controlDict. No velocity is solved, and the field name alpha.phase1 ends in a digit. The
// number pattern in mutated() finds that digit as well, so a mutation can change a variable's name
// and not just its value.
const char kTwoPhaseLog[] = R"LOG(Starting time loop

surfaceFieldValue vrixVofMassFlow_inlet:
    operation     = sum

surfaceFieldValue vrixVofMassFlow_outlet:
    operation     = sum

surfaceFieldValue vrixVofMassFlow_walls:
    operation     = sum

surfaceFieldValue vrixVofMassFlow_front:
    operation     = sum

surfaceFieldValue vrixVofMassFlow_back:
    operation     = sum

Courant Number mean: 0.02500000001 max: 0.02500000002
Interface Courant Number mean: 0 max: 0
Time = 0.001

PIMPLE: iteration 1
smoothSolver:  Solving for alpha.phase1, Initial residual = 1, Final residual = 1.332039053e-05, No Iterations 1000
Phase-1 volume fraction = 1  Min(alpha.phase1) = 1  Max(alpha.phase1) = 1
MULES: Correcting alpha.phase1
MULES: Correcting alpha.phase1
Phase-1 volume fraction = 1  Min(alpha.phase1) = 1  Max(alpha.phase1) = 1
smoothSolver:  Solving for alpha.phase1, Initial residual = 0.3314351242, Final residual = 4.289225039e-06, No Iterations 1000
Phase-1 volume fraction = 1  Min(alpha.phase1) = 0.9999999999  Max(alpha.phase1) = 1
MULES: Correcting alpha.phase1
MULES: Correcting alpha.phase1
Phase-1 volume fraction = 1  Min(alpha.phase1) = 0.9999999999  Max(alpha.phase1) = 1
GAMG:  Solving for p_rgh, Initial residual = 1, Final residual = 0.009396908395, No Iterations 7
GAMG:  Solving for p_rgh, Initial residual = 0.000238766744, Final residual = 1.69784284e-06, No Iterations 7
time step continuity errors : sum local = 8.854099911e-08, global = -8.059256616e-08, cumulative = -8.059276342e-08
GAMG:  Solving for p_rgh, Initial residual = 0.0005836125625, Final residual = 5.686526982e-06, No Iterations 7
GAMG:  Solving for p_rgh, Initial residual = 5.821261938e-06, Final residual = 4.137437019e-08, No Iterations 7
time step continuity errors : sum local = 2.122373456e-09, global = 1.931860667e-09, cumulative = -7.866090275e-08
GAMG:  Solving for p_rgh, Initial residual = 3.830552553e-06, Final residual = 2.616048404e-08, No Iterations 3
GAMG:  Solving for p_rgh, Initial residual = 2.616046544e-08, Final residual = 5.657613938e-09, No Iterations 2
time step continuity errors : sum local = 2.901652204e-10, global = 2.645120832e-10, cumulative = -7.839639067e-08
ExecutionTime = 0.22 s  ClockTime = 1 s

surfaceFieldValue vrixVofMassFlow_inlet write:
    total faces   = 18
    total area    = 0.08

    sum(inlet) of rhoPhi = -79.856

surfaceFieldValue vrixVofMassFlow_outlet write:
    total faces   = 18
    total area    = 0.08

    sum(outlet) of rhoPhi = 79.85599999

surfaceFieldValue vrixVofMassFlow_walls write:
    total faces   = 120
    total area    = 0.32

    sum(walls) of rhoPhi = 0

surfaceFieldValue vrixVofMassFlow_front write:
    total faces   = 120
    total area    = 0.32

    sum(front) of rhoPhi = 0

surfaceFieldValue vrixVofMassFlow_back write:
    total faces   = 120
    total area    = 0.32

    sum(back) of rhoPhi = 0

End
)LOG";

// Both regions solve a variable called h, so only the region line above a solve tells them apart.
// That line also contains "Solving for", like a residual line, but has no residual in it. The
// solid solves h twice per time. The log starts straight at a Time line, with no list of function
// objects before it.
const char kConjugateLog[] = R"LOG(Time = 1

Solving for fluid region air
DILUPBiCGStab:  Solving for Ux, Initial residual = 1, Final residual = 2.56475e-07, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.0780889, Final residual = 7.74834e-09, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.137052, Final residual = 1.43026e-08, No Iterations 1
DILUPBiCGStab:  Solving for h, Initial residual = 1, Final residual = 3.41972e-08, No Iterations 2
Min/max T:288.15 320
FDICPBiCGStab:  Solving for p_rgh, Initial residual = 1, Final residual = 3.2918e-08, No Iterations 12
time step continuity errors : sum local = 1.65284e-07, global = -3.36804e-08, cumulative = -3.36804e-08
Min/max rho:1.225 1.225

Solving for solid region steel
DICPCG:  Solving for h, Initial residual = 1, Final residual = 5.96616e-09, No Iterations 12
DICPCG:  Solving for h, Initial residual = 0.339512, Final residual = 7.9227e-09, No Iterations 11
Min/max T:288.15 288.15
ExecutionTime = 0.1 s  ClockTime = 0 s

Time = 2

Solving for fluid region air
DILUPBiCGStab:  Solving for Ux, Initial residual = 0.260442, Final residual = 1.72097e-05, No Iterations 1
DILUPBiCGStab:  Solving for Uy, Initial residual = 0.138774, Final residual = 6.41333e-05, No Iterations 1
DILUPBiCGStab:  Solving for Uz, Initial residual = 0.138743, Final residual = 6.43345e-05, No Iterations 1
DILUPBiCGStab:  Solving for h, Initial residual = 0.01716, Final residual = 1.26331e-09, No Iterations 1
Min/max T:288.15 320
FDICPBiCGStab:  Solving for p_rgh, Initial residual = 0.975154, Final residual = 2.81626e-09, No Iterations 13
time step continuity errors : sum local = 3.2583e-09, global = -1.58626e-09, cumulative = -3.52667e-08
Min/max rho:1.225 1.225

Solving for solid region steel
DICPCG:  Solving for h, Initial residual = 0.256733, Final residual = 5.31243e-09, No Iterations 11
DICPCG:  Solving for h, Initial residual = 0.23951, Final residual = 2.83855e-09, No Iterations 11
Min/max T:288.15 288.15
ExecutionTime = 0.11 s  ClockTime = 0 s

End
)LOG";

// The monitor files of the steady run: two probed points, averages over inlet and outlet.
const char kProbesU[] = R"LOG(# Probe 0 (0.4 0.2 0.1)
# Probe 1 (0.2 0.1 0.05)
#       Probe             0             1
#        Time
            1             (0.210324 -2.00242e-05 -8.83586e-08)             (0.184687 -0.000555786 5.28072e-05)
            2             (0.987836 -0.000101514 2.39015e-06)             (2.78788 -0.0176711 0.0013142)
            3             (2.94697 -0.00116148 6.28129e-05)             (6.31634 -0.174515 0.00374898)
            4             (0.491535 -0.0315472 -9.40176e-05)             (5.66429 -0.207908 0.012696)
)LOG";
// The columns follow the probe numbers of the header, with the time first. The project's Pnt2
// watches p at (0.2 0.1 0.05), which is probe 1, so its value at time 1 is 549.773 from the last
// column. In the U file a value is a vector with spaces inside its parentheses, so columns cannot
// be told apart by spaces alone.
const char kProbesP[] = R"LOG(# Probe 0 (0.4 0.2 0.1)
# Probe 1 (0.2 0.1 0.05)
#       Probe             0             1
#        Time
            1       368.902       549.773
            2       257.498       384.168
            3       113.366       170.056
            4      -162.527      -238.482
)LOG";
// The value at time 1 is the 688.791 that the steady log prints for the same average. The file
// goes on to time 4 while that log ends at time 2, so it holds rows for times the log never
// reaches. Columns are parted by a tab, after padding spaces.
const char kInletAverage[] = R"LOG(# Region type : patch inlet
# Faces       : 18
# Area        : 8.000000e-02
# Scale factor: 1.000000e+00
# Time        	areaAverage(p)
1             	6.887910e+02
2             	4.874377e+02
3             	2.270315e+02
4             	-2.413761e+02
)LOG";
// Here the averaged field is a vector, so each row has one time and then three numbers in
// parentheses. A mutation can hit any of the three, or a parenthesis.
const char kOutletAverage[] = R"LOG(# Region type : patch outlet
# Faces       : 18
# Area        : 8.000000e-02
# Scale factor: 1.000000e+00
# Time        	areaAverage(U)
1             	(2.161969e-01 -4.105119e-09 -3.864944e-09)
2             	(5.235954e+00 -8.460263e-05 8.555838e-06)
3             	(6.426032e+00 1.471861e-04 7.910551e-05)
4             	(6.559243e+00 -4.543911e-04 -5.978619e-05)
)LOG";

// Text that a diverged solver, a cut-off write or a garbled pipe may leave where a number was.
const char* const kOddNumbers[] = {"1e308",      "-1e308",      "1.7976931348623157e308",
                                   "1e999",      "-1e999",      "nan",
                                   "-nan",       "inf",         "-inf",
                                   "2147483648", "-2147483649", "9e18",
                                   "1e200",      "1e-999",      "4.9e-324",
                                   "0",          "-0",          "e",
                                   ".",          "-",           ""};
// Bytes that turn up in a pipe that is not plain text.
const std::string_view kOddBytes[] = {
    "\r", std::string_view("\0", 1), "\xff", "\xc3", "\xe2\x80", " ", ",", "(", ")", "=", "\t",
    "\n"};

// The array size N is deduced, so a new entry in a table is picked up without further change. The
// argument must be a real array, not a pointer, and the result refers to the table's own element.
template <typename T, size_t N> const T& pick(const T (&items)[N], std::mt19937& random)
{
    // A plain remainder is used here and in below(). The sequence of std::mt19937 is fixed by the
    // C++ standard, while the results of the standard distributions may differ between libraries,
    // so the same seed gives the same draws everywhere. The slight bias of a remainder does not
    // matter for tables this small.
    return items[random() % N];
}

// Gives an index from 0 to n - 1. n must be above zero, because a remainder by zero is undefined,
// and must fit 32 bits. Where a position after the last byte is also wanted, callers pass size +
// 1, which also makes an empty line valid: below(1) is 0.
qsizetype below(qsizetype n, std::mt19937& random)
{
    return qsizetype(random() % quint32(n));
}

// One log changed in a few places: numbers replaced by odd ones, lines dropped, repeated, cut
// short, sprinkled with odd bytes, or taken from another solver's log.
QByteArray mutated(const QByteArray& log, const QList<QByteArray>& donorLines, std::mt19937& random)
{
    // Built once and kept, since it is used for each line on each number edit. It takes sign,
    // fraction and exponent as one match, so -5.65433e-05 is replaced whole. It does not ask what
    // stands before a number, so digits inside names match too.
    static const QRegularExpression number(
        QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    // Splitting keeps empty lines and the empty piece after the last newline, so joining the
    // pieces again without an edit would give back the same bytes.
    QList<QByteArray> lines = log.split('\n');
    const int edits = 1 + int(random() % 16);
    // There are 1 to 16 edits, each working on the result of those before it. The loop also ends
    // when removals have left no lines, because below() cannot take zero.
    for (int e = 0; e < edits && !lines.isEmpty(); ++e) {
        // The line is drawn before the kind of edit and also for number edits, which do not use
        // it. Moving or skipping this draw would shift all later draws, and with them all rounds
        // that follow from the fixed seed.
        const qsizetype i = below(lines.size(), random);
        // Three of the eight values go to numbers, so those are changed three times as often as
        // any other kind of edit happens.
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            // Any number of the log, whatever line it is on.
            QList<std::pair<qsizetype, QRegularExpressionMatch>> found;
            // The scan is repeated for each number edit, since earlier edits may have moved,
            // removed or added numbers. All numbers are gathered before one is drawn, so each has
            // the same chance, however many share its line. Latin-1 turns each byte into exactly
            // one character, which makes the positions of a match valid as byte positions in the
            // line, even after odd bytes were put in.
            for (qsizetype l = 0; l < lines.size(); ++l)
                for (auto it = number.globalMatch(QString::fromLatin1(lines[l])); it.hasNext();)
                    found.append({l, it.next()});
            // Earlier edits may have taken out the last number, in which case this edit does
            // nothing.
            if (!found.isEmpty()) {
                // For example, "Time = 2" can become "Time = 1e999", "Time = -" or, with the empty
                // entry, "Time = " with nothing after it.
                const auto& [l, m] = found[below(found.size(), random)];
                lines[l].replace(m.capturedStart(), m.capturedLength(), pick(kOddNumbers, random));
            }
            break;
        }
        // If the line taken out is a Time line, the solves after it fall under the time before.
        case 3: lines.removeAt(i); break;
        // The line is copied before the insert, because the list may move its elements while
        // making room for it.
        case 4: lines.insert(i, QByteArray(lines[i])); break;
        // The new length runs from 0 to the full length, so a cut can empty a line or leave it as
        // it was. Cut at 7, "Time = 12" ends just before its number, and at 8 it reads as time 1.
        case 5: lines[i].truncate(below(lines[i].size() + 1, random)); break;
        case 6: {
            // The views carry their length, so the entry that is a single zero byte is really
            // inserted; as a plain C string it would be empty. A newline put in here splits the
            // line in the joined output, but the list still holds one element, so a later edit of
            // the same call can drop or repeat both halves together.
            const std::string_view bytes = pick(kOddBytes, random);
            lines[i].insert(below(lines[i].size() + 1, random),
                            QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            break;
        }
        // The donor lines come from the logs of all scenarios, this one included. A steady run can
        // so meet a region line, a two-phase flux or a fractional time.
        default: lines.insert(i, donorLines[below(donorLines.size(), random)]); break;
        }
    }
    return lines.join('\n');
}

// A solver prepared for one kind of run by a run of a stand-in that prints nothing: the
// application, the project's settings, the heat balance and the monitors as a real run has them.
struct Scenario {
    // Goes into the name of each round. It must not contain a colon followed by a space, because
    // Findings::check() splits its messages at the first one.
    const char* name;
    const char* application;
    // Points to one of the arrays above, which live as long as the program, so a Scenario can be
    // copied freely.
    const char* log;
    // Content by path within the case. The test mutates those files whose paths are also keys of
    // kMonitorFiles and leaves the others as they are.
    QMap<QString, QString> files;
    QString project;
    QStringList helpers;  // tools the run looks for before the solver
};

// The single placeholder takes "true" or "false" for steady. The names and places here belong to
// the data above: the boundaries to the sum(inlet) and sum(outlet) lines, the points to the probe
// headers, the faces to the faceAvg_inlet and faceAvg_outlet folders. A name changed on one side
// alone would leave its values without an owner.
const QString kMonitoredProject = R"({"03_Setup": {"setup_set": {"steady": %1},
    "boundary_cond": {"inlets": [{"geometryName": "inlet"}], "outlets": [{"geometryName": "outlet"}]}},
    "04_Solution": {"monitoringPoints": [{"name": "Pnt1", "coords": [0.4, 0.2, 0.1], "variable": "Umag"},
                                         {"name": "Pnt2", "coords": [0.2, 0.1, 0.05], "variable": "p"}],
                    "monitoringFaces": [{"name": "inlet", "variable": "p"}, {"name": "outlet", "variable": "U"}]}})";

// These paths serve twice: scenarios() puts the files into the two monitored cases, and the test
// uses the same keys to find which files to change in each round.
const QMap<QString, QString> kMonitorFiles = {
    {"postProcessing/myProbes/0/U", kProbesU},
    {"postProcessing/myProbes/0/p", kProbesP},
    {"postProcessing/faceAvg_inlet/0/surfaceFieldValue.dat", kInletAverage},
    {"postProcessing/faceAvg_outlet/0/surfaceFieldValue.dat", kOutletAverage}};

QList<Scenario> scenarios()
{
    QString patches;
    // The first entry is written as a std::pair, which fixes the element type for the braces after
    // it. The boundary text built here begins with a count of 5, which has to follow any change to
    // this list. The first three patches are, in order, those numbered 0 to 2 in the heat log.
    for (const auto& [name, type] : {std::pair{"inlet", "patch"},
                                     {"outlet", "patch"},
                                     {"walls", "wall"},
                                     {"front", "symmetry"},
                                     {"back", "symmetry"}})
        patches += QString("    %1\n    {\n        type %2;\n    }\n").arg(name, type);
    QMap<QString, QString> heat = {
        {"system/controlDict", "application buoyantBoussinesqSimpleFoam;\n"},
        {"system/fvSchemes", "ddtSchemes { default steadyState; }\n"},
        {"constant/transportProperties", "nu 1.46e-05; rho 1.225; Cp 1006.43; k 0.0242; TRef "
                                         "288.15; beta 0.00347; Pr 0.7438; Prt 0.85;\n"},
        {"constant/turbulenceProperties", "simulationType laminar;\n"},
        {"constant/polyMesh/boundary", "5\n(\n" + patches + ")\n"}};
    // One object per patch, named as in the two-phase log. The net flow is a sum over the patches
    // listed in controlDict, so with a flux line dropped by a mutation the time stays incomplete.
    QString vofObjects;
    for (const char* patch : {"inlet", "outlet", "walls", "front", "back"})
        vofObjects += QString("vrixVofMassFlow_%1 { type surfaceFieldValue; }\n").arg(patch);
    // Both maps start as copies and become separate when changed, so kMonitorFiles keeps just the
    // monitor files.
    QMap<QString, QString> steady = kMonitorFiles, transient = kMonitorFiles;
    steady.insert("system/controlDict", "application simpleFoam;\n");
    transient.insert("system/controlDict", "application pimpleFoam;\n");
    return {
        {"steady", "simpleFoam", kSteadyLog, steady, kMonitoredProject.arg("true"), {}},
        {"transient", "pimpleFoam", kTransientLog, transient, kMonitoredProject.arg("false"), {}},
        {"heat balance",
         "buoyantBoussinesqSimpleFoam",
         kHeatLog,
         heat,
         R"({"03_Setup": {"setup_set": {"steady": true, "heat_transfer": true}}})",
         {}},
        {"two-phase",
         "interFoam",
         kTwoPhaseLog,
         {{"system/controlDict", "application interFoam;\nfunctions\n{\n" + vofObjects + "}\n"}},
         setupProjectJson(false),
         {"setFields"}},
        {"conjugate",
         "chtMultiRegionSimpleFoam",
         kConjugateLog,
         {{"system/controlDict", "application chtMultiRegionSimpleFoam;\n"},
          {"constant/regionProperties", "regions (fluid (air) solid (steel));\n"},
          {"constant/polyMesh/cellZones",
           "1\n(\nair\n{\n    type cellZone;\n    cellLabels List<label> 1(0);\n}\n)\n"}},
         setupProjectJson(true),
         {"splitMeshRegions"}},
    };
}

// What the fuzzing saw, and every value that is no finite number where one belongs.
struct Findings {
    // The key is the first word after the round's name: "steady round 3: residual p 1 at time nan"
    // counts under "residual", and a mass flow under "mass".
    QMap<QString, int> counts;  // values checked, by where they went
    int faultCount = 0;         // values that are no finite number where one belongs
    QStringList faults;         // the first of them

    void check(bool finite, const QString& what)
    {
        ++counts[what.section(": ", 1).section(' ', 0, 0)];
        // The number of faults is raised for each one, but just the first 20 texts are kept, which
        // bounds the message when one error repeats through many rounds.
        if (!finite && ++faultCount <= 20)
            faults << what;
    }
    // Connects all value signals of the solver to check(). The round's name is held by reference,
    // so a message shows the round in which the signal came, not the one at the time of
    // connecting; the string must therefore stay alive while signals can arrive. The connections
    // last as long as the solver, so one call per solver is enough, and a second would count each
    // value twice.
    void watch(Solver& solver, const QString& round)
    {
        QObject::connect(
            &solver, &Solver::residualsToMainWin,
            [this, &round](int, double residual, const QString& name, double time) {
                // No time is NaN: a steady run's residuals carry none.
                check(std::isfinite(residual) && !std::isinf(time),
                      round +
                          QString(": residual %1 %2 at time %3").arg(name).arg(residual).arg(time));
            });
        // The name and the variable are filled in by one call, so a percent sign in either is not
        // taken for a placeholder; the two numbers then fill what is left. The round is added
        // outside these calls and is not touched by them.
        QObject::connect(
            &solver, &Solver::monitorValueToMainWin,
            [this, &round](double x, double value, const QString& name, const QString& variable) {
                check(std::isfinite(x) && std::isfinite(value),
                      round + QString(": monitor %1 [%2] %3 at %4")
                                  .arg(name, variable)
                                  .arg(value)
                                  .arg(x));
            });
        QObject::connect(&solver, &Solver::massFlowToMainWin,
                         [this, &round](double in, double out) {
                             // One bad side is enough for a fault, and the message shows both.
                             check(std::isfinite(in) && std::isfinite(out),
                                   round + QString(": mass flow %1 %2").arg(in).arg(out));
                         });
        // NaN is a fault here, though a fresh two-phase run announces itself with one. That one
        // comes during the preparing run, before the test connects these checks.
        QObject::connect(&solver, &Solver::netMassFlowToMainWin, [this, &round](double flow) {
            check(std::isfinite(flow), round + QString(": net mass flow %1").arg(flow));
        });
        QObject::connect(&solver, &Solver::heatBalanceToMainWin,
                         [this, &round](double in, double out, double storage, double time) {
                             // The time is checked as strictly as the three heat flows; a NaN
                             // time, allowed with a steady residual, is a fault here.
                             check(std::isfinite(in) && std::isfinite(out) &&
                                       std::isfinite(storage) && std::isfinite(time),
                                   round + QString(": heat balance %1 %2 %3 at %4")
                                               .arg(in)
                                               .arg(out)
                                               .arg(storage)
                                               .arg(time));
                         });
    }
    // Every row of residuals.csv: an iteration, a name and a finite residual.
    void checkRows(const QByteArray& csv, const QString& round)
    {
        // A file that ends in a newline gives an empty last piece, and an absent or empty file may
        // give nothing else. Neither is a row, so empty pieces are passed over.
        for (const QByteArray& row : csv.split('\n')) {
            if (row.isEmpty())
                continue;
            const QList<QByteArray> parts = row.split(',');
            // Both start as false, so a row with more or fewer than three columns is a fault
            // without being read further. A variable name with a comma in it would show up this
            // way.
            bool iteration = false, number = false;
            double residual = 0;
            if (parts.size() == 3) {
                // The iteration must fit an int: 2147483648 fails this conversion and makes the
                // row a fault.
                parts[0].toInt(&iteration);
                // The texts "nan" and "inf" convert successfully, which is why the check below
                // asks for a finite value as well as a successful conversion.
                residual = parts[2].toDouble(&number);
            }
            check(iteration && number && std::isfinite(residual),
                  round + ": residuals.csv row " + row);
        }
    }
};

}  // namespace

// Real logs of every kind of run, each changed at random in a few places and handed over in
// blocks of random size, as a pipe delivers them. The seed is fixed: a failure names its round.
TEST(ParserFuzz, MutatedRealLogsInRandomBlocks)
{
    // With five scenarios this makes 500 rounds.
    constexpr int kRounds = 100;  // per kind of run
    // One generator serves all scenarios in turn, so a round depends on all draws made before it.
    // To see a failing round again, the test must run from its start with unchanged logs, tables
    // and scenarios; a change to any of them gives later rounds other contents.
    std::mt19937 random(20240613);
    const QList<Scenario> all = scenarios();
    // Gathered before the first round, since each mutation may draw from the lines of any log.
    QList<QByteArray> donorLines;
    for (const Scenario& s : all)
        donorLines += QByteArray(s.log).split('\n');
    Findings findings;
    int rounds = 0;
    qint64 blocks = 0, bytes = 0;
    for (const Scenario& s : all) {
        SCOPED_TRACE(s.name);
        ScopedPrompt prompt;
        // A new tool folder for each scenario, destroyed at the end of the loop body, so two of
        // them never exist together.
        FakeFoamBin bin;
        bin.addTool(s.application, "exit 0");
        for (const QString& tool : s.helpers)
            bin.addTool(tool, "exit 0");
        // Declared before the solver, so the folder is still there when the solver is destroyed.
        SolverCase c(s.files, s.project);
        Solver solver;
        QSignalSpy finished(&solver, &Solver::simFinishedToMainWin);
        solver.run(c.solution, 1, false);
        // The preparing run has to be over before output is handed in directly, or its own end
        // could fall into the first round. The signal may have come during run(), so the spy is
        // looked at before waiting.
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(10000));
        QString round;
        // Connected after the preparing run, so what that run reports is not counted.
        findings.watch(solver, round);
        for (int r = 0; r < kRounds; ++r, ++rounds) {
            // Assigning to the same string renames the round for the connected checks. The reset
            // below is called by its name as text: a renamed method or a changed argument still
            // compiles and fails only when the test runs.
            round = QString("%1 round %2").arg(s.name).arg(r);
            // A fresh parser and empty output files, as at the start of a run; the monitor
            // files changed like the log.
            QMetaObject::invokeMethod(&solver, "resetOutputParser", Q_ARG(bool, false));
            // Residual rows are added to an existing file, so without the removal checkRows()
            // would count the rows of earlier rounds again and blame this round for them.
            QFile::remove(c.path("residuals.csv"));
            QFile::remove(c.path(QString("log.") + s.application));
            for (auto it = kMonitorFiles.cbegin(); it != kMonitorFiles.cend(); ++it)
                if (s.files.contains(it.key()))
                    writeFile(c.path(it.key()), mutated(it.value().toUtf8(), donorLines, random));
            // The log array is read up to its ending zero, but the result is a byte array with a
            // length of its own, so zero bytes put in by a mutation reach the parser.
            const QByteArray output = mutated(s.log, donorLines, random);
            // The loop header counts the blocks, while the position moves on in the body by the
            // size drawn there.
            for (qsizetype at = 0; at < output.size(); ++blocks) {
                // The scale is a power of two from 2^0 to 2^12, each equally likely, so very short
                // blocks come as often as long ones. A drawn 3 gives a scale of 8 and a block of 1
                // to 8 bytes. Blocks may thus end within a line, a number or a line ending.
                const qsizetype scale = qsizetype(1) << (random() % 13);  // 1 byte to 4 KiB
                // A block has at least one byte, so the loop always moves forward.
                const qsizetype block = 1 + below(scale, random);
                // mid() stops at the end of the data. With 10 bytes, position 8 and a block of 5,
                // it hands over the last 2, and the position becomes 13, which ends the loop.
                solver.consumeOutput(output.mid(at, block));
                at += block;
            }
            bytes += output.size();
            // Read at the end of each round, while the file holds this round's rows and the name
            // still fits them.
            findings.checkRows(c.bytes("residuals.csv"), round);
        }
    }
    QStringList counts;
    for (auto it = findings.counts.cbegin(); it != findings.counts.cend(); ++it)
        counts << QString("%1 %2").arg(it.value()).arg(it.key());
    // A passing test says only that no bad value was seen. These counts show how many values of
    // each kind were checked, and a kind that never arrived is missing from the list.
    std::printf("%d rounds, %lld blocks, %lld bytes; values checked: %s\n", rounds, blocks, bytes,
                qPrintable(counts.join(", ")));
    // The count is compared, not the length of the list, which stops at 20.
    EXPECT_EQ(findings.faultCount, 0) << findings.faults.join('\n').toStdString();
}
