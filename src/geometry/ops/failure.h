#pragma once

#include <exception>
#include <string>

namespace vrix::geometry {

// The user message of a failure caught at an operation's boundary: the text that the failing
// check raised, or a plain sentence when memory ran out or the failure carried no text.
std::string failureMessage(std::exception_ptr failure);

}  // namespace vrix::geometry
