/*
 * Reads ASCII STL solids straight from a stream's buffer into a Surface, and holds the text of
 * three small OpenFOAM dictionaries. readStlSolid drives the reading: it gets one patch index for
 * the solid, then checks each facet word by word and appends its points and triangle. expectStlEnd
 * is for after the last solid. The word and number readers share skipSpace and report failure
 * through the stream's state bits, as operator>> would; the functions above them turn that into
 * exceptions.
 */
#include "meshing/native/stlinput.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>

#include <locale.h>

namespace vrix::meshing {

const char* const kNativeControlDict =
    "FoamFile { version 2.0; format ascii; class dictionary; object controlDict; }\n"
    "application checkMesh; startFrom startTime; startTime 0; stopAt endTime; endTime 1; "
    "deltaT 1; writeControl timeStep; writeInterval 1; functions {} libs ();\n";
const char* const kNativeFvSchemes =
    "FoamFile { version 2.0; format ascii; class dictionary; object fvSchemes; }\n"
    "ddtSchemes { default steadyState; } gradSchemes { default Gauss linear; } divSchemes { "
    "default none; } laplacianSchemes { default Gauss linear corrected; } interpolationSchemes { "
    "default linear; } snGradSchemes { default corrected; }\n";
const char* const kNativeFvSolution =
    "FoamFile { version 2.0; format ascii; class dictionary; object fvSolution; }\n"
    "solvers {}\n";

namespace {

// Covers both ends of the input: text that stops where a facet or endsolid must come, and text
// that goes on where expectStlEnd wants none.
const char* const kIncomplete = "Incomplete or trailing data in exported STL patch.";

// White space inside stays: "  inlet wall \r" gives "inlet wall", and a blank string gives an
// empty one.
std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What the stream's sentry does before an extraction (the classic locale's white space):
// false, with the stream failed, when it is not good or only white space is left.
bool skipSpace(std::istream& in, std::streambuf& buffer)
{
    // A token that ran up to the end of the text has set eofbit, so the read after it fails here.
    if (!in.good()) {
        in.setstate(std::ios_base::failbit);
        return false;
    }
    // sgetc looks without consuming and snextc steps first, so the first character that is not
    // white space is still there for the caller.
    int c = buffer.sgetc();
    while (c != std::char_traits<char>::eof() && isSpace(c))
        c = buffer.snextc();
    if (c == std::char_traits<char>::eof()) {
        in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return false;
    }
    return true;
}

// in >> token, read from the stream's buffer directly.
bool readWord(std::istream& in, std::string& token)
{
    std::streambuf& buffer = *in.rdbuf();
    token.clear();
    if (!skipSpace(in, buffer))
        return false;
    int c = buffer.sgetc();
    while (c != std::char_traits<char>::eof() && !isSpace(c)) {
        token.push_back(char(c));
        c = buffer.snextc();
    }
    // eofbit alone: a word that ends with the text still counts as read.
    if (c == std::char_traits<char>::eof())
        in.setstate(std::ios_base::eofbit);
    return true;
}

void readVector(std::istream& in, Point& p, const char* message)
{
    if (!readStlNumber(in, p.x) || !readStlNumber(in, p.y) || !readStlNumber(in, p.z))
        throw std::runtime_error(message);
}

}  // namespace

// Stops at the first character that cannot continue the number and leaves it in the buffer:
// "1.5abc" gives 1.5 with "abc" still to read. On failure x keeps its old value, but the
// characters taken are gone.
bool readStlNumber(std::istream& in, double& x)
{
    std::streambuf& buffer = *in.rdbuf();
    if (!skipSpace(in, buffer))
        return false;
    // The characters the classic locale's num_get gathers for a double: a sign, a mantissa of
    // digits with at most one decimal point (leading zeros kept as one), and after a mantissa
    // digit an exponent mark with an optional sign and digits.
    char small[64];
    std::string large;
    std::size_t length = 0;
    // The array takes at most 63 characters, which leaves room for the terminator; the 64th moves
    // the whole text to the string, and length goes on counting there.
    auto keep = [&](char c) {
        if (length + 1 < sizeof small) {
            small[length++] = c;
            return;
        }
        if (large.empty())
            large.assign(small, length);
        large.push_back(c);
        ++length;
    };
    const int eof = std::char_traits<char>::eof();
    int c = buffer.sgetc();
    if (c == '+' || c == '-') {
        keep(char(c));
        c = buffer.snextc();
    }
    bool mantissa = false, point = false, exponent = false;
    // "0007.5" is kept as "07.5" and "000" as "0".
    while (c == '0') {
        if (!mantissa)
            keep('0');
        mantissa = true;
        c = buffer.snextc();
    }
    while (c != eof) {
        if (c == '.' && !point && !exponent) {
            keep('.');
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            keep('e');
            exponent = true;
            c = buffer.snextc();
            // Without a sign, c already holds the next character to judge, so the loop restarts
            // without the step at its foot, which would skip a digit.
            if (c == '+' || c == '-')
                keep(char(c));
            else
                continue;
        } else if (c >= '0' && c <= '9') {
            keep(char(c));
            mantissa = true;
        } else {
            break;
        }
        c = buffer.snextc();
    }
    if (c == eof)
        in.setstate(std::ios_base::eofbit);
    const char* text = small;
    if (large.empty())
        small[length] = '\0';
    else
        text = large.c_str();
    // num_get takes the text when strtod reads all of it to a finite value. That value is the
    // correctly rounded one, which from_chars gives too (it takes no plus sign); what from_chars
    // does not settle (out of range either way) goes to strtod in the C locale, as num_get
    // sends it.
    const char* first = text[0] == '+' ? text + 1 : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, text + length, value);
    // Requiring the whole text refuses an exponent without digits: for "1e" from_chars stops after
    // the 1, short of the end.
    bool ok = error == std::errc() && end == text + length;
    if (!ok && error == std::errc::result_out_of_range) {
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
        char* rest = nullptr;
        value = strtod_l(text, &rest, classic);
        // "1e400" comes back infinite and fails, while "1e-400" comes back finite and is accepted.
        ok = rest != text && *rest == '\0' && std::isfinite(value);
    }
    if (!ok) {
        in.setstate(std::ios_base::failbit);
        return false;
    }
    x = value;
    return true;
}

void expectStlToken(std::istream& in, const std::string& expected, const std::string& fileName)
{
    std::string token;
    if (!readWord(in, token) || token != expected)
        throw std::runtime_error("Malformed exported STL patch: " + fileName);
}

std::string readStlSolid(std::istream& in, const std::string& fileName, Surface& surface,
                         const std::function<std::int32_t(const std::string& name)>& patchOf,
                         const std::function<bool()>& cancelled)
{
    in.imbue(std::locale::classic());
    std::string token;
    if (!readWord(in, token) || token != "solid")
        throw std::runtime_error("Native meshing expects the ASCII STL patches written by the "
                                 "geometry exporter. Re-export geometry.");
    std::string rest;
    std::getline(in, rest);
    const std::string name = trimmed(rest);
    const std::int32_t patch = patchOf(name);
    // One word is read ahead: each pass of the loop starts with token already holding "facet" or
    // "endsolid".
    if (!readWord(in, token))
        throw std::runtime_error(kIncomplete);
    for (;;) {
        if (cancelled && cancelled())
            throw std::runtime_error("Native meshing cancelled.");
        if (token == "endsolid")
            break;
        if (token != "facet")
            throw std::runtime_error("Malformed exported STL facet.");
        // At the limit the facet's three indices are 2147483644 to 2147483646, which still fit an
        // int32.
        if (surface.points.size() > 2147483644u)
            throw std::runtime_error("Native STL input exceeds 32-bit vertex addressing capacity.");
        expectStlToken(in, "normal", fileName);
        // The normal must parse but is then dropped; orientation rests on the vertex order alone.
        Point normal;
        readVector(in, normal, "Invalid STL normal.");
        expectStlToken(in, "outer", fileName);
        expectStlToken(in, "loop", fileName);
        Triangle triangle;
        for (int k = 0; k < 3; ++k) {
            expectStlToken(in, "vertex", fileName);
            Point p;
            readVector(in, p, "Invalid STL vertex.");
            // The index is taken before the push. Corners are not merged, so each facet has three
            // points of its own.
            triangle.v[std::size_t(k)] = std::int32_t(surface.points.size());
            surface.points.push_back(p);
        }
        expectStlToken(in, "endloop", fileName);
        expectStlToken(in, "endfacet", fileName);
        triangle.patch = patch;
        triangle.face = -1;
        surface.triangles.push_back(triangle);
        if (!readWord(in, token))
            throw std::runtime_error(kIncomplete);
    }
    // Drops the rest of the endsolid line, so a name repeated there is not compared with the
    // first.
    std::getline(in, rest);
    return name;
}

void expectStlEnd(std::istream& in)
{
    std::string token;
    if (in >> token)
        throw std::runtime_error(kIncomplete);
}

}  // namespace vrix::meshing
