#pragma once

// The solver log the benchmarks stream: one iteration of the channel's run at a time.

#include <QByteArray>

namespace vrix::bench {

// One iteration of the channel's steady SST run as simpleFoam printed it, at time `t`.
inline QByteArray iterationText(int t)
{
    return "Time = " + QByteArray::number(t) +
           "\n\n"
           "DILUPBiCGStab:  Solving for Ux, Initial residual = 0.99242, Final residual = 0.0242311, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for Uy, Initial residual = 0.865159, Final residual = 0.0238857, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for Uz, Initial residual = 0.805506, Final residual = 0.0160893, No Iterations 1\n"
           "GAMG:  Solving for p, Initial residual = 0.0361662, Final residual = 0.000219934, No Iterations 7\n"
           "GAMG:  Solving for p, Initial residual = 0.000441319, Final residual = 2.55087e-06, No Iterations 7\n"
           "time step continuity errors : sum local = 0.000289253, global = 0.000289253, cumulative = 0.000232709\n"
           "DILUPBiCGStab:  Solving for omega, Initial residual = 0.0244021, Final residual = 0.00121292, No Iterations 1\n"
           "DILUPBiCGStab:  Solving for k, Initial residual = 0.797877, Final residual = 0.0461025, No Iterations 1\n"
           "ExecutionTime = 0.11 s  ClockTime = 0 s\n\n";
}

}  // namespace vrix::bench
