#pragma once

#include "geometry/ops/records.h"

#include <exception>
#include <string>

namespace vrix::geometry {

// The user message of a failure caught at an operation's boundary: the text that the failing
// check raised, or a plain sentence when memory ran out or the failure carried no text.
std::string failureMessage(std::exception_ptr failure);

// Turns a result into the failed result of that failure: status 3, its message, no solids and
// no face sources.
void setFailed(BooleanResult& result, std::exception_ptr failure);

}  // namespace vrix::geometry
