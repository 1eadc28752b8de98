#pragma once

#include "geometry/kernel/g17text.h"

#include <QString>

#include <string>

// Number texts of the meshing dictionaries and surfaces, independent of the C library's locale:
// the same characters as printf's "%.17g", "%.16g", "%.10g", "%g" and "%.17e".
namespace vrix::mesh {

using geometry::appendG17;
using geometry::formatG17;

// "%.<precision>g" of the value.
QString textG(double value, int precision = 6);
// "%.17e" of the value.
QString textE17(double value);

}  // namespace vrix::mesh
