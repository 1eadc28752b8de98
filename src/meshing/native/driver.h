#pragma once

// The stages of one meshing attempt, in their fixed order.

#include "meshing/native/attempt.h"

namespace vrix::meshing {

// Runs the stages of an attempt into the context's Result; throws the failure text of the stage
// that fails. measurePrepared as for generateAttempt.
void runAttempt(AttemptContext& attempt, const Surface& surface, bool surfaceOnly,
                bool measurePrepared = true);

}  // namespace vrix::meshing
