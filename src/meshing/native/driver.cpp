#include "meshing/native/driver.h"

#include <stdexcept>

namespace vrix::meshing {

void runAttempt(AttemptContext& attempt, const Surface& surface, bool surfaceOnly)
{
    (void)surface;
    (void)surfaceOnly;
    attempt.reportProgress(1);
    // The input checks, the surface stage and the volume stages come here; until they exist an
    // attempt reports that it cannot mesh instead of returning an empty mesh as a success.
    throw std::runtime_error("Native meshing stages are not available in this build.");
}

}  // namespace vrix::meshing
