#pragma once

#include <QString>

#include <deque>

// Whether a run conserved mass, judged from the global continuity error the solver logs at every
// time step ("time step continuity errors : sum local = ..., global = ..."). That error is the
// time step times the mesh-averaged divergence of the fluxes: the net volume the cells gained or
// lost, per unit of mesh volume. A run that holds mass brings it down to round-off; one whose
// inflow has no way out (a closed pocket behind a wall) or whose mass-flow boundaries do not
// balance keeps it at a sizeable part of the inflow however long it runs.
//
// Fed by the output parser, read when the run ends. Only the solvers whose fluxes are volume
// fluxes are judged (incompressible and Boussinesq runs): their error compares with the inflow
// in m3/s.
class ContinuityWatch {
public:
    // How many of the last time steps must all be over the limit, and the limit: the share of
    // the inflow the cells may gain or lose. The first iterations of a sound steady run stay
    // below 1 %; a closed pocket loses all of it.
    static constexpr int kSteps = 10;
    static constexpr double kLimit = 0.05;

    // A new run of the solver `application`: forgets what an earlier run gave.
    void start(const QString& application);
    // A new time step of the solver's output ("Time = t").
    void time(double t);
    // The global continuity error logged in the current time step (the last one counts).
    void globalError(double value);
    // The volume the inlets bring in per second at the latest time, m3/s.
    void inflow(double rate);

    // The warning the end of the run gives when the error stayed over the limit at each of the
    // last kSteps time steps, as a share of the inflow (over the mesh volume, m3) or, without
    // an inflow, of the mesh's flow-through rate (1 / flowThroughTime, s); empty when the run
    // held mass or cannot be judged (a short run, a solver of mass fluxes, no flow scale).
    QString endWarning(double meshVolume, double flowThroughTime) const;

private:
    struct Step {
        double deltaT = 0;
        double error = 0;
        bool logged = false;
    };
    bool volumetric_ = false;
    double lastTime_ = 0;
    bool timed_ = false;
    double inflow_ = 0;
    std::deque<Step> steps_;
};
