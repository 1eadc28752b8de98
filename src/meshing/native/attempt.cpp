/*
 * Carries out a single meshing attempt and turns whatever way it ends into a Result. The attempt's
 * context reads the clock once, then serves the passes with a poll that stops them by throwing, a
 * progress report and a log. Those exceptions travel up to generateAttempt, which converts them
 * into the message of the Result, where an empty message means success. The entry points differ
 * only in the options and flags they force before calling it and in the fields they copy
 * afterwards.
 */
#include "meshing/native/attempt.h"

#include "meshing/native/driver.h"
#include "meshing/native/normalization.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <new>
#include <sstream>
#include <stdexcept>

namespace vrix::meshing {

// The start time comes from the parameter now_, because the member `now` is declared last and is
// not yet set when `start` is initialised. The cancel and progress functions and the Result are
// held by reference, so all three must outlive the context.
AttemptContext::AttemptContext(const Options& options_, const CancelFunction& cancel_,
                               const ProgressFunction& progress_, Result& result_, NowFunction now_)
    : options(options_)
    , callerPointBudget(options_.pointBudget)
    , cancel(cancel_)
    , progress(progress_)
    , result(result_)
    , start(now_())
    , now(now_)
{
    options.pointBudget = clampPointBudget(options_.pointBudget);
}

double AttemptContext::elapsedSeconds() const
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start).count();
    return double(ns) / 1e9;
}

void AttemptContext::checkCancelled() const
{
    // An empty cancel function means the attempt cannot be cancelled, and a time limit of zero or
    // less means there is none. Cancelling is tested first, so it gives the message when both
    // apply.
    if (cancel && cancel())
        throw std::runtime_error("Native meshing cancelled.");
    if (options.timeLimit > 0.0 && elapsedSeconds() > options.timeLimit)
        throw std::runtime_error("Native meshing reached the time limit.");
}

void AttemptContext::reportProgress(int percent) const
{
    // The poll comes first and may throw, so a cancelled or overdue attempt reports no further
    // progress.
    checkCancelled();
    if (progress)
        progress(percent);
}

std::string formatLogLine(double seconds, const std::string& message)
{
    std::ostringstream line;
    // The classic locale keeps the decimal point a dot whatever the program's global locale is:
    // 1.5 seconds and the message "x" give "1.500 s: x".
    line.imbue(std::locale::classic());
    line << std::fixed << std::setprecision(3) << seconds << " s: " << message << '\n';
    return line.str();
}

void AttemptContext::appendLogLine(const std::string& message)
{
    // The line is formatted once, so the Result's log and the caller's log function get the same
    // time.
    const std::string line = formatLogLine(elapsedSeconds(), message);
    result.log += line;
    if (options.log)
        options.log(line);
}

void AttemptContext::appendLogText(const std::string& text)
{
    result.log += text;
}

std::function<void()> AttemptContext::cancelPoll() const
{
    // The function object keeps a bare pointer to this context and must not be called after the
    // context is gone. What checkCancelled throws passes through the pass that polls.
    return [this] {
        checkCancelled();
    };
}

std::function<void(const std::string&)> AttemptContext::logSink()
{
    return [this](const std::string& message) {
        appendLogLine(message);
    };
}

namespace {

// A failed attempt keeps its log and statistics, but neither a mesh nor a prepared surface.
void fail(Result& result, std::string message)
{
    // Anything a caller could take for a usable mesh or surface is emptied here; fields not named,
    // such as the log and the flip and collapse counts, keep what the attempt had written.
    result.points.clear();
    result.cells.clear();
    result.faces.clear();
    result.patches.clear();
    result.internalFaceCount = 0;
    result.surface = Surface{};
    result.message = std::move(message);
}

}  // namespace

Result generateAttempt(const Surface& surface, const Options& options, const CancelFunction& cancel,
                       const ProgressFunction& progress, bool surfaceOnly, bool measurePrepared)
{
    // The Result is declared outside the try block because the context writes into it by
    // reference: the log lines written before an exception are still there for fail to keep.
    Result result;
    try {
        AttemptContext attempt(options, cancel, progress, result);
        // The return value is not needed: a stage reports failure by throwing. The handler for
        // std::bad_alloc has to stand before the one for std::exception, its base class, or it
        // would never be reached.
        runAttempt(attempt, surface, surfaceOnly, measurePrepared);
    } catch (const std::bad_alloc&) {
        fail(result, "Native meshing ran out of available memory.");
    } catch (const std::exception& e) {
        // An exception without a text must not pass for success (an empty message).
        const std::string text = e.what();
        fail(result, text.empty() ? "Native meshing failed with an internal error." : text);
    } catch (...) {
        // Foreign exceptions (OpenCASCADE's among them) end the attempt the same way instead of
        // leaving the worker thread.
        fail(result, "Native meshing failed with an internal error.");
    }
    return result;
}

Result generateMesh(const Surface& surface, const Options& options, const CancelFunction& cancel,
                    const ProgressFunction& progress)
{
    // The caller's options stay untouched; only the copy has the constraint and the preparation
    // switched off. The measuring of the surface is left at its default, which is on, unlike in
    // the overload for a SurfaceResult.
    Options copy = options;
    copy.useSurfaceConstraint = false;
    copy.skipSurfacePreparation = true;
    return generateAttempt(surface, copy, cancel, progress, false);
}

Result generateMesh(const SurfaceResult& prepared, const Options& options,
                    const CancelFunction& cancel, const ProgressFunction& progress)
{
    Options copy = options;
    copy.useSurfaceConstraint = false;
    copy.skipSurfacePreparation = true;
    Result result = generateAttempt(prepared.surface, copy, cancel, progress, false, false);
    // The attempt skipped the preparation, so these figures are taken from the run that did it.
    // They are overwritten whether or not the volume attempt succeeded.
    result.surfaceFlips = prepared.surfaceFlips;
    result.surfaceCollapses = prepared.surfaceCollapses;
    result.projectedSurfaceMoves = prepared.projectedSurfaceMoves;
    result.featureVerticesCollapsed = prepared.featureVerticesCollapsed;
    result.planarPatchesRebuilt = prepared.planarPatchesRebuilt;
    result.sampledDeviation = prepared.sampledDeviation;
    result.deviationTolerance = prepared.deviationTolerance;
    result.inputVolume = prepared.inputVolume;
    result.preparedVolume = prepared.preparedVolume;
    return result;
}

// Works corner by corner from the two edges leaving each corner. For a triangle with sides 3, 4
// and 5 the smallest angle is about 36.87 degrees, and the aspect is 25 / 12, about 2.08.
void surfaceAngleStatistics(const Surface& surface, double& minimumAngle, double& maximumAspect)
{
    const double pi = std::acos(-1.0);
    for (const Triangle& t : surface.triangles) {
        const Point p[3] = {surface.points[std::size_t(t.v[0])],
                            surface.points[std::size_t(t.v[1])],
                            surface.points[std::size_t(t.v[2])]};
        double longest2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            const Point a = geometry::subtract(p[(i + 1) % 3], p[i]);
            const Point b = geometry::subtract(p[(i + 2) % 3], p[i]);
            const double a2 = a.x * a.x + a.y * a.y + a.z * a.z;
            const double b2 = b.x * b.x + b.y * b.y + b.z * b.z;
            // Rounding can push the cosine of nearly parallel edges just past 1, where acos would
            // give NaN, hence the clamp.
            const double c = std::clamp(
                (a.x * b.x + a.y * b.y + a.z * b.z) / (std::sqrt(a2) * std::sqrt(b2)), -1.0, 1.0);
            minimumAngle = std::min(minimumAngle, std::acos(c) * 180.0 / pi);
            // Over the three corners, edge a runs through all three sides, so b2 need not be
            // compared as well.
            longest2 = std::max(longest2, a2);
        }
        const Point n =
            geometry::cross(geometry::subtract(p[1], p[0]), geometry::subtract(p[2], p[0]));
        const double twiceArea = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        maximumAspect = std::max(maximumAspect, longest2 / twiceArea);
    }
}

SurfaceResult generateSurface(const Surface& surface, const Options& options,
                              const CancelFunction& cancel, const ProgressFunction& progress)
{
    // The preparation is forced on here, even if the caller's options skip it, since the prepared
    // surface is the whole purpose of this call.
    Options copy = options;
    copy.skipSurfacePreparation = false;
    Result attempt = generateAttempt(surface, copy, cancel, progress, true);
    SurfaceResult out;
    out.surface = std::move(attempt.surface);
    out.message = attempt.message;
    out.log = attempt.log;
    out.surfaceFlips = attempt.surfaceFlips;
    out.surfaceCollapses = attempt.surfaceCollapses;
    out.projectedSurfaceMoves = attempt.projectedSurfaceMoves;
    out.featureVerticesCollapsed = attempt.featureVerticesCollapsed;
    out.planarPatchesRebuilt = attempt.planarPatchesRebuilt;
    out.sampledDeviation = attempt.sampledDeviation;
    out.deviationTolerance = attempt.deviationTolerance;
    out.inputVolume = attempt.inputVolume;
    out.preparedVolume = attempt.preparedVolume;
    // A failed attempt has an empty surface, so its angle and aspect are not computed. The angle
    // has to start at 180 because surfaceAngleStatistics only lowers the value it is given.
    if (out.message.empty()) {
        out.minimumAngle = 180.0;
        surfaceAngleStatistics(out.surface, out.minimumAngle, out.maximumAspect);
    }
    return out;
}

}  // namespace vrix::meshing
