/*
 * Turns the shared faces reported by forEachSharedFace into a symmetric table, each slot holding
 * its partner's number.
 */
#include "meshing/native/facepairs.h"

#include "meshing/native/sharedfaces.h"

#include <algorithm>
#include <stdexcept>

namespace vrix::meshing {

LargeVector<std::int32_t> matchFaceSlots(const std::vector<Cell>& cells, const char* nonManifold)
{
    // Slot numbers must fit std::int32_t: 2^29 cells would make 2^31 slots, the last numbered 2^31
    // - 1, so the bound stops just short.
    if (cells.size() >= (std::size_t(1) << 29))
        throw std::runtime_error("Native face addressing capacity exceeded.");
    LargeVector<std::int32_t> partner(cells.size() * 4, -1);
    forEachSharedFace(cells, nonManifold, [&](std::int32_t lower, std::int32_t upper) {
        partner[std::size_t(lower)] = upper;
        partner[std::size_t(upper)] = lower;
    });
    return partner;
}

}  // namespace vrix::meshing
