/*
 * Validates and classifies boundary names with plain ASCII range tests, so the answers do not
 * depend on the locale; the two public functions are independent and keep no state.
 */
#include "meshing/native/records.h"

namespace vrix::meshing {

namespace {
bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

bool isFoamIdentifier(const std::string& name)
{
    // The empty test comes first, so name[0] is read only when it exists.
    if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_'))
        return false;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

std::string patchTypeForName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    for (const char* prefix : {"inlet", "outlet", "sym", "free"}) {
        // Searching from position 0 can match only at the start: "Symmetry" gives "patch", but
        // "myInlet" falls through to "wall".
        if (lower.rfind(prefix, 0) == 0)
            return "patch";
    }
    return "wall";
}

}  // namespace vrix::meshing
