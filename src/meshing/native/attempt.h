#pragma once

// The public entry points of the native mesher and the context every meshing attempt gives its
// passes: the cancel and time-limit poll, the progress report and the log line writer. An
// attempt runs synchronously on the calling thread; no exception leaves it: every failure ends
// up as the message of its Result.

#include "meshing/native/records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vrix::meshing {

using CancelFunction = std::function<bool()>;
using ProgressFunction = std::function<void(int)>;

class AttemptContext {
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = Clock::time_point (*)();

    // Copies the options with the point budget clamped, and reads the clock once: the start of
    // the attempt. `now` replaces the steady clock (tests).
    AttemptContext(const Options& options, const CancelFunction& cancel,
                   const ProgressFunction& progress, Result& result, NowFunction now = &Clock::now);

    // Throws "Native meshing cancelled." when the cancel function returns true, otherwise
    // "Native meshing reached the time limit." once the time limit has passed.
    void checkCancelled() const;
    // The cancel poll, then the caller's progress function.
    void reportProgress(int percent) const;
    // "<seconds since the start, 3 decimals> s: <message>\n" to the Result's log and to the
    // caller's log function.
    void appendLogLine(const std::string& message);
    // Diagnostic text straight into the Result's log (no time prefix, not passed on).
    void appendLogText(const std::string& text);

    // The same as function objects, for the passes.
    std::function<void()> cancelPoll() const;
    std::function<void(const std::string&)> logSink();

    double elapsedSeconds() const;

    Options options;                  // the caller's, with the point budget clamped
    std::uint64_t callerPointBudget;  // the caller's point budget before the clamp
    const CancelFunction& cancel;
    const ProgressFunction& progress;
    Result& result;
    Clock::time_point start;

private:
    NowFunction now;
};

// One log line as the attempt writes it.
std::string formatLogLine(double seconds, const std::string& message);

// One meshing attempt: the input checks, the surface stage and, unless surfaceOnly, the volume
// stages. Without measurePrepared, a surface stage that skips the preparation does not measure
// the surface's deviation from itself (nor build the constraint it would measure it with).
// Never throws.
Result generateAttempt(const Surface& surface, const Options& options, const CancelFunction& cancel,
                       const ProgressFunction& progress, bool surfaceOnly,
                       bool measurePrepared = true);

// A volume mesh of a prepared surface (no surface constraint, no surface preparation).
Result generateMesh(const Surface& surface, const Options& options, const CancelFunction& cancel,
                    const ProgressFunction& progress);

// A volume mesh of a surface that generateSurface prepared: the mesh and the log of generateMesh
// on prepared.surface, without measuring that surface against itself again. The surface counts,
// deviation, tolerance and volumes of the Result are those of `prepared`.
Result generateMesh(const SurfaceResult& prepared, const Options& options,
                    const CancelFunction& cancel, const ProgressFunction& progress);

// The prepared surface alone, with its smallest angle and largest aspect.
SurfaceResult generateSurface(const Surface& surface, const Options& options,
                              const CancelFunction& cancel, const ProgressFunction& progress);

// Smallest corner angle (degrees, starting from 180) and largest aspect (longest squared edge
// over twice the area) of a surface's triangles, lowering and raising the values passed in.
void surfaceAngleStatistics(const Surface& surface, double& minimumAngle, double& maximumAspect);

}  // namespace vrix::meshing
