#pragma once

// The cells a pass over a mesh left as they were, found by walking the list before and after it.

#include "meshing/native/records.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vrix::meshing {

// For each cell of `after`, the index in `before` of the cell with the same vertex list, or -1.
// The passes that run between two looks remove cells, replace them in place and append new ones,
// so the cells that stay keep their relative order: one walk through both lists finds them,
// looking a bounded distance ahead for each. A cell that moved out of that order is reported as
// new, which costs a measurement and changes nothing else.
std::vector<std::int32_t> matchKeptCells(std::span<const Cell> before,
                                         std::span<const Cell> after);

}  // namespace vrix::meshing
