/*
 * Formats doubles with std::to_chars into a stack buffer, which ignores the locale.
 */
#include "mesh/workflow/numbertext.h"

#include <charconv>

namespace vrix::mesh {

QString textG(double value, int precision)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString textE17(double value)
{
    // The longest finite text, such as -1.79769313486231571e+308, takes 25 characters; no
    // terminator is written.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

}  // namespace vrix::mesh
