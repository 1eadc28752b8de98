#pragma once

#include "geometry/stepio/stepio.h"

#include <QString>

namespace vrix::geometry {

// The STEP module's entry points, loaded on the first call and kept for the rest of the run.
// Null, with the reason in *error, when the module cannot be loaded.
struct StepModule {
    decltype(&vrixStepRead) read = nullptr;
    decltype(&vrixStepWrite) write = nullptr;
};
const StepModule* stepModule(QString* error = nullptr);

}  // namespace vrix::geometry
