#pragma once

#include <QString>

#include <limits>

// When a run saves its fields, as far as a pause has to know it. OpenFOAM counts saves by run
// time (runTime, adjustableRunTime) from the time the run started at, and saves every N fixed
// time steps by the time index, which a resumed run takes over from its saved time: both are a
// grid of saved times, origin + k * interval. A steady run counted in iterations and a run
// saved by CPU or clock time have no grid a pause could wait for.
struct SaveSchedule {
    bool grid = false;
    double origin = 0;
    double interval = 0;
    double endTime = std::numeric_limits<double>::quiet_NaN();
};

// The schedule of the case's system/controlDict for a run that started at `runStart`; a
// controlDict that cannot be read has none (and no end time).
SaveSchedule readSaveSchedule(const QString& caseFolder, double runStart, bool steady);

// The first saved time of the grid after `time` (a time on the grid has been saved already);
// NaN without a grid.
double nextSaveAfter(const SaveSchedule& schedule, double time);

// Whether `time` lies after `reference` by more than rounding of the times explains (in the
// schedule's intervals, or relative to the reference without a grid); false for a NaN.
bool later(const SaveSchedule& schedule, double time, double reference);
