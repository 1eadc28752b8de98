#pragma once

#include <string>

// "%.17g" of a double, the same characters as printf's in the C locale, without the C library's
// locale: files with millions of coordinates are written through this, so the common magnitudes
// take an exact integer path instead of the general conversion.
namespace vrix::geometry {

// Appends "%.17g" of the value.
void appendG17(std::string& out, double value);
// Writes "%.17g" of the value at `first` (room for 32 characters) and returns the end.
char* formatG17(char* first, double value);

}  // namespace vrix::geometry
