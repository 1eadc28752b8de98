/*
 * Takes one meshing attempt through its stages in order, with a single AttemptState carrying the
 * prepared boundary from one to the next.
 */
#include "meshing/native/driver.h"

#include "meshing/native/stages.h"

namespace vrix::meshing {

void runAttempt(AttemptContext& attempt, const Surface& surface, bool surfaceOnly,
                bool measurePrepared)
{
    attempt.reportProgress(1);
    AttemptState state(attempt, surface);
    // The argument matters only when the options skip surface preparation.
    state.measurePrepared = measurePrepared || !attempt.options.skipSurfacePreparation;
    state.boundary = prepareInputBoundary(attempt, surface);
    runSurfaceStage(state);
    if (surfaceOnly)
        return;
    recoverBoundary(state);
    runVolumeStage(state);
}

}  // namespace vrix::meshing
