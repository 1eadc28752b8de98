/*
 * Turns a caught exception into the text and the failed result that an operation hands back.
 */
#include "geometry/ops/failure.h"

#include <new>

namespace vrix::geometry {

std::string failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // This handler comes before the general one because bad_alloc is itself a std::exception
        // and would otherwise report its own text.
        return "Not enough memory to complete the operation. The original bodies were retained.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "The operation failed unexpectedly. The original bodies were retained.";
}

void setFailed(BooleanResult& result, std::exception_ptr failure)
{
    result.solids.clear();
    result.faceSources.clear();
    result.status = 3;
    result.message = failureMessage(failure);
}

}  // namespace vrix::geometry
