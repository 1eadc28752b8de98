/*
 * Reads the text files of an OpenFOAM polyMesh folder by pattern matching and byte scanning,
 * taking what fits the expected layout and passing over the rest. patchAreaNormal joins the
 * readers: the boundary file gives a patch's range of faces, those faces give point labels, and
 * the labels index the points. Faces and points carry no numbers of their own, so their position
 * in the returned lists is their identity. Patch names for the user take a separate path, which
 * can end at the STL files of triSurface when the mesh gives none.
 */
#include "setup/model/meshreaders.h"

#include "base/logger.h"
#include "platform/prompt.h"
#include "setup/model/casetext.h"
#include "setup/model/textscan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace scan = vrix::setup::scan;

namespace {
// What a face's label that is no whole number reads as.
constexpr int32_t kNotALabel = std::numeric_limits<int32_t>::min();

// A face's point label as written; a token that is no whole number reads as kNotALabel.
int32_t tokenToLabel(const char* begin, const char* end)
{
    // std::from_chars takes a minus sign but no plus sign, so a leading '+' is stepped over: "+12"
    // reads as 12.
    if (begin < end && *begin == '+')
        ++begin;
    int32_t value = 0;
    const auto r = std::from_chars(begin, end, value);
    // The whole token must be used up: "1.5" stops at the point and "3000000000" exceeds int32_t,
    // so both give kNotALabel.
    return r.ec == std::errc() && r.ptr == end ? value : kNotALabel;
}

// A coordinate token; false when it is not a number in the type's range.
template <typename Number>
bool tokenToNumber(const char* begin, const char* end, Number* value)
{
    if (begin < end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, *value);
    // A false result can still leave a leading part in *value: "1.2.3" stores 1.2. scanPoints
    // overwrites it for that reason.
    return r.ec == std::errc() && r.ptr == end;
}

// Bounds a coordinate token in scanPoints. Letters other than e and E end the token, so a bracket
// holding "nan" or "inf" is not taken as a point.
bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// After the first run of white space, trimmed, without ';'.
QString valueAfterKeyword(const QString& line)
{
    static const QRegularExpression blank(QStringLiteral(R"(\s+)"));
    const QRegularExpressionMatch m = blank.match(line);
    if (!m.hasMatch())
        return {};
    // "type   wall;" gives "wall"; a line without white space has already given an empty string.
    return line.mid(m.capturedEnd()).trimmed().remove(QLatin1Char(';'));
}

// Derives the name shown to the user and appends it if it is new. The walls "fan_master" and
// "fan_slave" both become "fan", and the second is dropped as a duplicate. The halves of a cyclic
// pair meet in their coupleGroup the same way; a cyclic patch without a group keeps its own name.
void collectUserPatchName(const QString& name, const QString& type, const QString& group,
                          QStringList& names)
{
    static const QRegularExpression half(QStringLiteral("_(master|slave)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression boxPatch(QStringLiteral("^(min|max)[XYZ]$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString candidate = name;
    if (type.compare(QLatin1String("cyclic"), Qt::CaseInsensitive) == 0 && !group.isEmpty())
        candidate = group;
    else if (type.compare(QLatin1String("wall"), Qt::CaseInsensitive) == 0 &&
             half.match(name).hasMatch())
        candidate = name.left(half.match(name).capturedStart());
    candidate = candidate.trimmed();
    // The filters test the derived name, so a wall "minX_master" is left out as "minX". They
    // ignore letter case, but the duplicate test does not: "Fan" and "fan" stay two names.
    if (candidate.isEmpty() || boxPatch.match(candidate).hasMatch() ||
        candidate.startsWith(QLatin1String("ifc_"), Qt::CaseInsensitive) ||
        names.contains(candidate))
        return;
    names << candidate;
}

// Goes line by line with a brace depth: 0 between patches, 1 inside one, more in nested blocks. It
// relies on the name and the braces standing on lines of their own. Nothing counts before a line
// that is just "(", which passes over the file header and the patch count.
QStringList parseBoundaryPatchNames(const QString& text)
{
    static const QRegularExpression trailing(QStringLiteral("[:,}]$"));
    QStringList names;
    bool started = false;
    int depth = 0;
    QString pending, name, type, group;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!started) {
            started = line == QLatin1String("(");
            continue;
        }
        if (depth == 0) {
            if (line == QLatin1String(")"))
                break;
            if (line == QLatin1String("{")) {
                // The last line before the brace is the patch name. Type and group start empty so
                // that a patch without them cannot take over those of the patch before.
                name = pending.trimmed();
                pending.clear();
                type.clear();
                group.clear();
                depth = 1;
            } else {
                pending = line;
                pending.remove(trailing);
            }
            continue;
        }
        if (line == QLatin1String("{")) {
            ++depth;
        } else if (line == QLatin1String("}")) {
            // The patch is handed on when its own closing brace brings the depth from 1 to 0; by
            // then type and group are known, wherever they stand in the block.
            if (--depth == 0) {
                collectUserPatchName(name, type, group, names);
                name.clear();
                type.clear();
                group.clear();
            }
        } else if (line.startsWith(QLatin1String("type"))) {
            type = valueAfterKeyword(line);
        } else if (line.startsWith(QLatin1String("coupleGroup"))) {
            group = valueAfterKeyword(line);
        }
    }
    return names;
}

// The names of the Mesh stage's exported surfaces: its patch names while it has no mesh yet.
QStringList surfaceFallback(const QString& boundaryPath)
{
    if (!boundaryPath.endsWith(QLatin1String("/Mesh/constant/polyMesh/boundary"),
                               Qt::CaseInsensitive))
        return {};
    // For ".../Mesh/constant/polyMesh/boundary" this is the polyMesh folder; one step up is
    // constant, so the surfaces are looked for in ".../Mesh/constant/triSurface".
    QDir folder = QFileInfo(boundaryPath).dir();
    if (folder.dirName().compare(QLatin1String("polyMesh"), Qt::CaseInsensitive) == 0)
        folder.cdUp();
    return triSurfaceStlNames(folder.filePath(QStringLiteral("triSurface")));
}

// The first "names N ( ... )" entry of a zones file, letter case ignored: true with the names
// between the brackets, false when there is none.
bool findNamesEntry(const QByteArray& bytes, QStringList* names)
{
    const char* text = bytes.constData();
    const qsizetype n = bytes.size();
    // The bound keeps the five-letter compare inside the buffer. The OR with 0x20 turns 'N' into
    // 'n', a cheap test that rejects most positions before the compare.
    for (qsizetype at = 0; at + 5 <= n; ++at) {
        if ((text[at] | 0x20) != 'n' || qstrnicmp(text + at, "names", 5) != 0)
            continue;
        qsizetype i = at + 5;
        const qsizetype blanks = i;
        while (i < n && scan::isBlank(text[i]))
            ++i;
        // A blank and then a digit must follow the word: "names 2 (rotor stator)" is accepted,
        // "names (rotor)" is passed over. The number is not compared with how many names follow.
        if (i == blanks || i >= n || text[i] < '0' || text[i] > '9')
            continue;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        while (i < n && scan::isBlank(text[i]))
            ++i;
        if (i >= n || text[i] != '(')
            continue;
        const char* open = text + i + 1;
        const char* close = static_cast<const char*>(memchr(open, ')', text + n - open));
        // Empty brackets do not count as an entry. If no other entry is found, cellZoneNamesOf
        // turns to the zone blocks.
        if (!close || close == open)
            continue;
        *names = QString::fromUtf8(open, close - open)
                     .split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
        return true;
    }
    return false;
}
}  // namespace

QList<PatchFaceRange> readPatchFaceRanges(const QString& boundaryPath)
{
    QString text;
    if (!readCaseText(boundaryPath, &text))
        return {};
    static const QRegularExpression block(
        QStringLiteral(R"((^|\n)\s*([A-Za-z0-9_\\-]+)\s*\n\s*\{([^{}]*)\})"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression faces(QStringLiteral(R"(nFaces\s+([0-9]+)\s*;)"));
    static const QRegularExpression start(QStringLiteral(R"(startFace\s+([0-9]+)\s*;)"));
    QList<PatchFaceRange> ranges;
    for (const QRegularExpressionMatch& m : block.globalMatch(text)) {
        const QString name = m.captured(2).trimmed();
        if (name.isEmpty() || name.compare(QLatin1String("FoamFile"), Qt::CaseInsensitive) == 0)
            continue;
        const QString body = m.captured(3);
        const QRegularExpressionMatch f = faces.match(body);
        const QRegularExpressionMatch s = start.match(body);
        // A block lacking either number is left out. Digits beyond the int range make toInt return
        // 0, and patchAreaNormal gives no normal for a patch of 0 faces.
        if (f.hasMatch() && s.hasMatch())
            ranges.append({name, f.captured(1).toInt(), s.captured(1).toInt()});
    }
    return ranges;
}

QStringList readBoundaryPatchNames(const QString& boundaryPath)
{
    // surfaceFallback compares the end of the path with forward slashes, so Windows separators are
    // converted first.
    const QString path = QDir::fromNativeSeparators(boundaryPath);
    QString text;
    if (!readCaseText(path, &text)) {
        // The exported surfaces are tried before anything is reported, so a Mesh stage that has
        // surfaces but no mesh yet raises no warning.
        const QStringList fallback = surfaceFallback(path);
        if (!fallback.isEmpty())
            return fallback;
        Logger::instance().log(2, QStringLiteral("ERR041"),
                               QStringLiteral("Error opening boundary file."));
        vrix::Prompt::warning(
            nullptr,
            QCoreApplication::translate("Setup", "\u274C Error opening boundary file."),
            QCoreApplication::translate("Setup", "Please check file."));
        return {};
    }
    const QStringList names = parseBoundaryPatchNames(text);
    if (names.isEmpty())
        return surfaceFallback(path);
    return names;
}

QStringList triSurfaceStlNames(const QString& folder)
{
    const QDir dir(folder);
    // QDir takes an empty path as the working directory, so without the first test its STL files
    // would be listed.
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList names;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.stl")},
                                                  QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& file : files) {
        // Cuts at the last dot: "pipe.v2.stl" gives "pipe.v2". The name filter ignores letter case
        // by default, so "a.stl" and "a.STL" can both arrive here, and the duplicate test keeps
        // one.
        const QString base = file.completeBaseName().trimmed();
        if (base.isEmpty() || base.compare(QLatin1String("closed_geometry"), Qt::CaseInsensitive) ==
                                  0 ||
            names.contains(base))
            continue;
        names << base;
    }
    return names;
}

QStringList readCellZoneNames(const QString& projectDir)
{
    const CaseFileView file(projectDir + QStringLiteral("/Mesh/constant/polyMesh/cellZones"));
    return file.isOpen() ? cellZoneNamesOf(file.bytes()) : QStringList();
}

QStringList cellZoneNamesOf(const QByteArray& cellZonesText)
{
    QStringList names;
    if (findNamesEntry(cellZonesText, &names))
        return names;
    // OpenFOAM's own tools write no names list: the zones are the blocks of the list.
    return dictionaryBlockNamesOf(cellZonesText);
}

QMap<QString, QString> readMeshPatchTypes(const QString& projectDir)
{
    return readPatchTypes(projectDir + QStringLiteral("/Mesh/constant/polyMesh/boundary"));
}

QMap<QString, QString> readPatchTypes(const QString& boundaryPath)
{
    QString text;
    if (!readCaseText(boundaryPath, &text))
        return {};
    static const QRegularExpression block(QStringLiteral(R"(([^\s{}()]+)\s*\{([^{}]*)\})"));
    static const QRegularExpression type(QStringLiteral(R"(\btype\s+(\w+)\s*;)"));
    QMap<QString, QString> types;
    for (const QRegularExpressionMatch& m : block.globalMatch(text)) {
        const QRegularExpressionMatch t = type.match(m.captured(2));
        // A block without a type entry, such as the usual FoamFile header, adds nothing. When a
        // name occurs twice, the later type replaces the earlier one.
        if (t.hasMatch())
            types.insert(m.captured(1), t.captured(1));
    }
    return types;
}

// Walks the bytes line by line and reuses one label buffer. `visit` receives a reference to it,
// and it is cleared for the next face, so a visitor that keeps the labels must copy them.
bool forEachPolyMeshFace(const QString& facesPath,
                         const std::function<void(const std::vector<int32_t>&)>& visit)
{
    const CaseFileView file(facesPath);
    if (!file.isOpen())
        return false;
    std::vector<int32_t> face;
    const char* p = file.bytes().constData();
    const char* end = p + file.bytes().size();
    while (p < end) {
        const char* eol = static_cast<const char*>(memchr(p, '\n', end - p));
        const char* lineEnd = eol ? eol : end;
        // A line "N(a b c ...)": the count, then the labels up to the first bracket.
        const char* q = p;
        while (q < lineEnd && scan::isBlank(*q))
            ++q;
        const char* digits = q;
        while (q < lineEnd && *q >= '0' && *q <= '9')
            ++q;
        // Digits directly followed by a bracket mark a face, as in "4(0 1 5 4)". The list's total,
        // alone on its line, and the list's own brackets fail this test. The count is not compared
        // with the labels read.
        if (q > digits && q < lineEnd && *q == '(') {
            const char* open = q + 1;
            const char* close = open;
            while (close < lineEnd && *close != '(' && *close != ')')
                ++close;
            if (close < lineEnd && *close == ')') {
                face.clear();
                const char* t = open;
                while (t < close) {
                    while (t < close && scan::isBlank(*t))
                        ++t;
                    const char* tokenStart = t;
                    while (t < close && !scan::isBlank(*t))
                        ++t;
                    if (t > tokenStart)
                        face.push_back(tokenToLabel(tokenStart, t));
                }
                visit(face);
            }
        }
        p = lineEnd + 1;
    }
    return true;
}

QList<PolyMeshFace> readPolyMeshFaces(const QString& facesPath)
{
    QList<PolyMeshFace> faces;
    forEachPolyMeshFace(facesPath, [&](const std::vector<int32_t>& labels) {
        // patchAreaNormal takes the first point of a face without checking its size and depends on
        // this filter.
        if (labels.size() < 3)
            return;
        PolyMeshFace face;
        face.reserve(qsizetype(labels.size()));
        // An unreadable label becomes 0, so the face keeps its number of corners. Other negative
        // labels pass through unchanged.
        for (int32_t label : labels)
            face.append(label == kNotALabel ? 0 : label);
        faces.append(face);
    });
    return faces;
}

namespace {

// "(x y z)": three number tokens separated by blanks, in brackets; each point found is handed
// to `take`, other text is skipped. A token that does not convert reads as 0, or, when `strict`,
// leaves its point out.
template <typename Number, typename Take>
void scanPoints(const QString& pointsPath, bool strict, Take take)
{
    const CaseFileView file(pointsPath);
    if (!file.isOpen())
        return;
    const char* end = file.bytes().constData() + file.bytes().size();
    const char* p = file.bytes().constData();
    // Each opening bracket is tried as the start of a point. The one that opens the list is
    // followed by a line break instead of a number, so it fails and the search moves on to the
    // first point.
    while ((p = static_cast<const char*>(memchr(p, '(', end - p)))) {
        const char* q = p + 1;
        Number xyz[3];
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            if (i > 0) {
                const char* blanks = q;
                while (q < end && scan::isBlank(*q))
                    ++q;
                ok = q > blanks;
            }
            const char* tokenStart = q;
            while (ok && q < end && isNumberChar(*q))
                ++q;
            ok = ok && q > tokenStart;
            // As a float, "1e-60" is out of range. Without `strict` it becomes 0 and the point
            // stays, so the points after it keep the positions that face labels refer to.
            if (ok && !tokenToNumber(tokenStart, q, &xyz[i])) {
                xyz[i] = 0;
                ok = !strict;
            }
        }
        if (ok && q < end && *q == ')') {
            take(xyz);
            p = q + 1;
        } else {
            ++p;
        }
    }
}

}  // namespace

QList<QVector3D> readPolyMeshPoints(const QString& pointsPath)
{
    QList<QVector3D> points;
    scanPoints<float>(pointsPath, false,
                      [&](const float* xyz) { points.append(QVector3D(xyz[0], xyz[1], xyz[2])); });
    return points;
}

std::vector<std::array<double, 3>> readPolyMeshPointsExact(const QString& pointsPath)
{
    std::vector<std::array<double, 3>> points;
    scanPoints<double>(pointsPath, true, [&](const double* xyz) {
        if (std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]))
            points.push_back({xyz[0], xyz[1], xyz[2]});
    });
    return points;
}

QVector3D patchAreaNormal(const QString& caseDir, const QString& region, const QString& patch)
{
    const QString regionName = region.trimmed();
    const QString patchName = patch.trimmed();
    if (regionName.isEmpty() || patchName.isEmpty())
        return {};
    const QString mesh = caseDir + QStringLiteral("/constant/") + regionName +
                         QStringLiteral("/polyMesh/");
    const QList<PatchFaceRange> ranges = readPatchFaceRanges(mesh + QStringLiteral("boundary"));
    const PatchFaceRange* range = nullptr;
    for (const PatchFaceRange& r : ranges)
        if (r.name.compare(patchName, Qt::CaseInsensitive) == 0) {
            range = &r;
            break;
        }
    if (!range || range->nFaces <= 0)
        return {};
    const QList<QVector3D> points = readPolyMeshPoints(mesh + QStringLiteral("points"));
    const QList<PolyMeshFace> faces = readPolyMeshFaces(mesh + QStringLiteral("faces"));
    // The range must lie within the face list before it is indexed below. Adding as qsizetype, 64
    // bits wide on 64-bit systems, keeps two large int32_t values from overflowing.
    if (points.isEmpty() || faces.isEmpty() || range->startFace < 0 ||
        faces.size() < qsizetype(range->startFace) + range->nFaces)
        return {};
    // A label outside the point list stands for the origin, which avoids an access out of range.
    const auto point = [&](int32_t label) {
        return label >= 0 && label < points.size() ? points.at(label) : QVector3D();
    };
    QVector3D sum;
    for (int32_t f = range->startFace; f < range->startFace + range->nFaces; ++f) {
        const PolyMeshFace& face = faces.at(f);
        const QVector3D p0 = point(face.at(0));
        // Splits the face into a fan of triangles from its first point; half the cross product is
        // a vector as long as the triangle's area. A quad gives triangles 0-1-2 and 0-2-3, so a
        // unit square in the xy plane adds 0.5 twice along z, 1 in all. Larger faces thus weigh
        // more by themselves, and the order of the points decides the side.
        for (qsizetype i = 2; i < face.size(); ++i)
            sum += 0.5f * QVector3D::crossProduct(point(face.at(i - 1)) - p0,
                                                  point(face.at(i)) - p0);
    }
    // Faces that look in opposite directions cancel, as on a closed surface, and leave no
    // direction to return. The limit is on the square, so it means a length of 1e-10.
    if (sum.lengthSquared() <= 1e-20f)
        return {};
    const float length = std::hypot(sum.x(), sum.y(), sum.z());
    if (std::abs(length - 1.0f) <= 1e-5f || length <= 1e-5f)
        return sum;
    return sum / length;
}
