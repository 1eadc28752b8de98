#pragma once

#include <QString>

#include <string>

// Number texts of the meshing dictionaries and surfaces, independent of the C library's locale:
// the same characters as printf's "%.17g", "%.16g", "%.10g", "%g" and "%.17e".
namespace vrix::mesh {

// Appends "%.17g" of the value. Surfaces with millions of coordinates are written through this,
// so the common magnitudes take an exact integer path instead of the general conversion.
void appendG17(std::string& out, double value);
// Writes "%.17g" of the value at `first` (room for 32 characters) and returns the end.
char* formatG17(char* first, double value);

// "%.<precision>g" of the value.
QString textG(double value, int precision = 6);
// "%.17e" of the value.
QString textE17(double value);

}  // namespace vrix::mesh
