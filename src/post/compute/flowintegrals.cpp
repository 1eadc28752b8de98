#include "post/compute/flowintegrals.h"

#include "post/compute/resultpatchnames.h"
#include "post/compute/wallyplus.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointDataToCellData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProbeFilter.h>
#include <vtkTriangleFilter.h>

#include <QFile>
#include <QRegularExpression>
#include <QVector3D>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

struct Triangle {
    double area = 0.0;
    double centre[3]{};
};

Triangle triangleOf(vtkPolyData* data, vtkIdType cell, vtkIdList* ids)
{
    Triangle t;
    data->GetCellPoints(cell, ids);
    if (ids->GetNumberOfIds() != 3)
        return t;
    double a[3], b[3], c[3];
    data->GetPoint(ids->GetId(0), a);
    data->GetPoint(ids->GetId(1), b);
    data->GetPoint(ids->GetId(2), c);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    t.area = 0.5 * std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                              u[0] * v[1] - u[1] * v[0]);
    for (int k = 0; k < 3; ++k)
        t.centre[k] = (a[k] + b[k] + c[k]) / 3.0;
    return t;
}

// The triangulated surface with cell normals (oriented consistently, outwards when closed).
vtkSmartPointer<vtkPolyData> withCellNormals(vtkPolyData* triangles)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(triangles);
    normals->ComputePointNormalsOff();
    normals->ComputeCellNormalsOn();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* data)
{
    vtkNew<vtkTriangleFilter> filter;
    filter->SetInputData(data);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(filter->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> toCells(vtkPolyData* data)
{
    vtkNew<vtkPointDataToCellData> filter;
    filter->SetInputData(data);
    filter->PassPointDataOn();
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(filter->GetOutput());
    return out;
}

// The surface ready for a flow: triangles with cell "U" (and "rho" where there is one) and,
// for a patch, cell normals. Null when not computable.
vtkSmartPointer<vtkPolyData> flowSurface(vtkPolyData* surface, vtkDataSet* source, bool isPatch,
                                         bool withDensity)
{
    if (!surface || surface->GetNumberOfCells() == 0)
        return nullptr;
    vtkSmartPointer<vtkPolyData> data = surface;
    if (!isPatch) {
        // The probe carries only the source's arrays: without a "U" there it cannot give one.
        if (!source || (!source->GetPointData()->GetArray("U") &&
                        !source->GetCellData()->GetArray("U")))
            return nullptr;
        vtkNew<vtkProbeFilter> probe;
        probe->SetInputData(surface);
        probe->SetSourceData(source);
        probe->Update();
        auto* output = vtkPolyData::SafeDownCast(probe->GetOutput());
        if (!output || output->GetNumberOfCells() == 0)
            return nullptr;
        data = vtkSmartPointer<vtkPolyData>::New();
        data->ShallowCopy(output);
    }
    const bool cellU = data->GetCellData()->GetArray("U") != nullptr;
    if (!cellU && !data->GetPointData()->GetArray("U"))
        return nullptr;
    const bool cellsDirect =
        cellU && (!withDensity || data->GetCellData()->GetArray("rho") ||
                  !data->GetPointData()->GetArray("rho"));
    if (!cellsDirect) {
        data = toCells(data);
        if (!data->GetCellData()->GetArray("U"))
            return nullptr;
    }
    if (data->GetCellData()->GetArray("U")->GetNumberOfComponents() < 3)
        return nullptr;
    data = triangulated(data);
    if (data->GetNumberOfCells() == 0)
        return nullptr;
    if (isPatch) {
        data = withCellNormals(data);
        vtkDataArray* normals = data->GetCellData()->GetArray("Normals");
        if (!normals || normals->GetNumberOfComponents() < 3)
            return nullptr;
    }
    return data;
}

// A flow through cells whose velocity is not a finite number has no value: leaving them out
// would understate it without a word.
bool finiteVelocity(vtkDataArray* u, vtkIdType c)
{
    return std::isfinite(u->GetComponent(c, 0)) && std::isfinite(u->GetComponent(c, 1)) &&
           std::isfinite(u->GetComponent(c, 2));
}

// Σ K (U·n) A; K per triangle from `density`, which refuses the whole sum by returning false.
FlowValue integrateFlow(vtkPolyData* data, bool isPatch, const std::array<float, 3>& planeNormal,
                        const std::function<bool(vtkIdType, double*)>& density)
{
    QVector3D plane;
    if (!isPatch) {
        const QVector3D n(planeNormal[0], planeNormal[1], planeNormal[2]);
        if (n.lengthSquared() < 1e-20f)
            return {};
        plane = n.normalized();
    }
    vtkDataArray* u = data->GetCellData()->GetArray("U");
    vtkDataArray* normals = isPatch ? data->GetCellData()->GetArray("Normals") : nullptr;
    vtkNew<vtkIdList> ids;
    double sum = 0.0;
    for (vtkIdType c = 0; c < data->GetNumberOfCells(); ++c) {
        const Triangle t = triangleOf(data, c, ids);
        if (!(t.area > 0.0))
            continue;
        double n[3] = {plane.x(), plane.y(), plane.z()};
        if (normals) {
            normals->GetTuple(c, n);
            const double length = std::hypot(n[0], n[1], n[2]);
            if (length < 1e-20)
                continue;
            for (double& x : n)
                x /= length;
        }
        const double un =
            u->GetComponent(c, 0) * n[0] + u->GetComponent(c, 1) * n[1] + u->GetComponent(c, 2) * n[2];
        double k = 1.0;
        if (!density(c, &k))
            return {};
        sum += k * un * t.area;
    }
    return {sum, true};
}

// The bytes without their // and /* */ comments, as stripDictionaryComments removes them from
// the text (an unclosed /* stays): comment marks are ASCII, so the bytes can be stripped before
// they are decoded, and a file without a slash is taken as it is.
QByteArray withoutComments(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    const char* slash = static_cast<const char*>(std::memchr(data, '/', size_t(size)));
    if (!slash)
        return bytes;
    QByteArray out;
    out.reserve(size);
    qsizetype i = 0;
    while (slash) {
        qsizetype at = slash - data;
        qsizetype resume = at + 1;
        if (at + 1 < size && data[at + 1] == '/') {
            const void* line = std::memchr(data + at + 2, '\n', size_t(size - at - 2));
            resume = line ? static_cast<const char*>(line) - data : size;
        } else if (at + 1 < size && data[at + 1] == '*') {
            const std::string_view rest(data + at + 2, size_t(size - at - 2));
            const size_t close = rest.find("*/");
            if (close != std::string_view::npos)
                resume = at + 2 + qsizetype(close) + 2;
            else
                at = resume;  // an unclosed comment is kept, and so is its slash
        } else {
            at = resume;
        }
        out.append(data + i, at - i);
        i = resume;
        slash = i < size ? static_cast<const char*>(std::memchr(data + i, '/', size_t(size - i)))
                         : nullptr;
    }
    out.append(data + i, size - i);
    return out;
}

// Whether no byte has its high bit set, eight bytes at a time.
bool isAscii(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    const size_t size = size_t(bytes.size());
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        high |= word;
    }
    for (; i < size; ++i)
        high |= uint64_t(static_cast<unsigned char>(data[i]));
    return (high & 0x8080808080808080ull) == 0;
}

// QStringView::toDouble for one list entry, read directly when it is a plain decimal number:
// the locale-aware reader costs more than the rest of the file. Both round correctly, so they
// agree wherever the direct read succeeds; anything else goes to the locale-aware reader.
template <typename Char>
double parseNumber(const Char* token, qsizetype size, bool* ok)
{
    char buffer[64];
    if (size > 0 && size < qsizetype(sizeof buffer)) {
        bool plain = true;
        for (qsizetype i = 0; i < size && plain; ++i) {
            const Char c = token[i];
            plain = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' ||
                    c == '+';
            if constexpr (sizeof(Char) != 1)
                buffer[i] = char(c);
        }
        // Bytes are read where they stand; wider characters from their narrowed copy.
        const char* text = buffer;
        if constexpr (sizeof(Char) == 1)
            text = token;
        // from_chars takes no leading '+'; a sign after it is left to the slow path.
        const char* first = text;
        if (plain && size > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
            ++first;
        double value = 0.0;
        if (plain) {
            const auto [end, error] = std::from_chars(first, text + size, value);
            if (error == std::errc() && end == text + size) {
                *ok = true;
                return value;
            }
        }
    }
    if constexpr (sizeof(Char) == 1)
        return QString::fromLatin1(token, size).toDouble(ok);
    else
        return QStringView(token, size).toDouble(ok);
}

// The sum of a list's entries split at white space, their count, and whether all were finite
// numbers. Split by hand: a regular expression split of 10,000 numbers costs more than the
// rest of the read.
struct ListSum {
    double sum = 0.0;
    long long parts = 0;
    bool finite = true;
};

template <typename Char>
ListSum sumListEntries(const Char* numbers, qsizetype size)
{
    const auto space = [](Char c) {
        return c == ' ' || c == '\n' ||
               (c < 0x80 ? (c >= 9 && c <= 13) : QChar::isSpace(char32_t(c)));
    };
    ListSum list;
    for (qsizetype i = 0; i < size;) {
        while (i < size && space(numbers[i]))
            ++i;
        if constexpr (sizeof(Char) == 1) {
            // A byte entry that converts up to the next white space is taken as it stands.
            double v = 0.0;
            const auto [end, error] = std::from_chars(numbers + i, numbers + size, v);
            if (error == std::errc() && end > numbers + i && (end == numbers + size || space(*end))) {
                list.finite = list.finite && std::isfinite(v);
                list.sum += v;
                ++list.parts;
                i = end - numbers;
                continue;
            }
        }
        const qsizetype start = i;
        while (i < size && !space(numbers[i]))
            ++i;
        if (i == start)
            break;
        bool ok = false;
        const double v = parseNumber(numbers + start, i - start, &ok);
        list.finite = list.finite && ok && std::isfinite(v);
        list.sum += v;
        ++list.parts;
    }
    return list;
}

// The end of the brace block whose opening brace stands just before `from` (one past its
// closing brace), or -1 when it does not close. Bytes are searched brace by brace.
template <typename Char>
qsizetype blockEnd(const Char* text, qsizetype size, qsizetype from)
{
    int depth = 1;
    if constexpr (sizeof(Char) == 1) {
        const auto next = [&](char c, qsizetype at) {
            const void* hit = at < size ? std::memchr(text + at, c, size_t(size - at)) : nullptr;
            return hit ? static_cast<const Char*>(hit) - text : size;
        };
        qsizetype open = next('{', from), close = next('}', from);
        while (close < size) {
            if (open < close) {
                ++depth;
                open = next('{', open + 1);
            } else if (--depth == 0) {
                return close + 1;
            } else {
                close = next('}', close + 1);
            }
        }
        return -1;
    } else {
        for (qsizetype end = from; end < size; ++end) {
            depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
            if (depth == 0)
                return end + 1;
        }
        return -1;
    }
}

}  // namespace

bool solverHasDensityField(const QString& solverName)
{
    const QString name = solverName.trimmed().toLower();
    return name.startsWith(QLatin1String("rho")) || name.startsWith(QLatin1String("sonic")) ||
           name == QLatin1String("reactingfoam") || name == QLatin1String("interfoam") ||
           name.contains(QLatin1String("chtmultiregion"));
}

FlowValue surfaceMassFlow(vtkPolyData* surface, vtkDataSet* probeSource, bool isPatch,
                          const std::array<float, 3>& planeNormal, double fallbackDensity)
{
    vtkSmartPointer<vtkPolyData> data = flowSurface(surface, probeSource, isPatch, true);
    if (!data)
        return {};
    vtkDataArray* rho = data->GetCellData()->GetArray("rho");
    if (rho && rho->GetNumberOfComponents() != 1)
        rho = nullptr;
    vtkDataArray* u = data->GetCellData()->GetArray("U");
    return integrateFlow(data, isPatch, planeNormal, [&](vtkIdType c, double* k) {
        *k = fallbackDensity;
        if (rho && c < rho->GetNumberOfTuples()) {
            const double r = rho->GetComponent(c, 0);
            if (std::isfinite(r) && r > 0.0)
                *k = r;
        }
        return std::isfinite(*k) && *k > 0.0 && finiteVelocity(u, c);
    });
}

FlowValue surfaceVolumetricFlow(vtkPolyData* surface, vtkDataSet* probeSource, bool isPatch,
                                const std::array<float, 3>& planeNormal)
{
    vtkSmartPointer<vtkPolyData> data = flowSurface(surface, probeSource, isPatch, false);
    if (!data)
        return {};
    vtkDataArray* u = data->GetCellData()->GetArray("U");
    return integrateFlow(data, isPatch, planeNormal, [u](vtkIdType c, double* k) {
        *k = 1.0;
        return finiteVelocity(u, c);
    });
}

FlowValue patchMassFlowFromFaceFlux(const QString& caseDir, const QString& timeText,
                                    const QString& patchName, long long faceCount)
{
    if (timeText.isEmpty() || faceCount <= 0)
        return {};
    const QString folder = findTimeFolder(caseDir, timeText);
    if (folder.isEmpty())
        return {};
    const QString escaped = QRegularExpression::escape(interfaceSideFromPatchName(patchName));
    // Compiling an expression costs as much as running it over the whole file: the patch's
    // expression is kept for the next report on the same patch.
    thread_local QString entryName;
    thread_local QRegularExpression entry;
    if (entryName != escaped || !entry.isValid() || entry.pattern().isEmpty()) {
        entryName = escaped;
        entry = QRegularExpression(
            QStringLiteral(R"((?:^|[\s{};])(?:"%1"|%1)\s*\{)").arg(escaped));
    }
    static const QString number = QStringLiteral(R"(([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?))");
    static const QRegularExpression ascii(QStringLiteral(R"(\bformat\s+ascii\s*;)"));
    static const QRegularExpression massFlux(QStringLiteral(
        R"(\bdimensions\s*\[\s*1\s+0\s+-1\s+0\s+0\s+0\s+0\s*\]\s*;)"));
    static const QRegularExpression boundary(QStringLiteral(R"(\bboundaryField\s*\{)"));
    static const QRegularExpression uniform(QStringLiteral(R"(\bvalue\s+uniform\s+%1\s*;)").arg(number));
    static const QRegularExpression listHead(
        QStringLiteral(R"(\bvalue\s+nonuniform\s+List<scalar>\s+(\d+)\s*\()"));
    for (const char* name : {"phi", "rhoPhi"}) {
        QFile file(caseDir + QLatin1Char('/') + folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = file.readAll();
        // The format line stands in the header: only the file's start is decoded for it.
        if (!ascii.match(QString::fromUtf8(raw.left(4096))).hasMatch())
            continue;
        const QByteArray bytes = withoutComments(raw);
        const QString text = QString::fromUtf8(bytes);
        // An ASCII file's characters stand at their byte offsets: its braces and numbers are
        // read from the bytes.
        const bool byteOffsets = isAscii(bytes);
        // Decoded text is valid UTF-16: the check of the whole subject that every match makes
        // by default would cost more than the rest of the read.
        const auto match = [](const QRegularExpression& expression, QStringView subject,
                              qsizetype offset = 0) {
            return expression.match(subject, offset, QRegularExpression::NormalMatch,
                                    QRegularExpression::DontCheckSubjectStringMatchOption);
        };
        const QRegularExpressionMatch start = match(boundary, text);
        if (!match(massFlux, text).hasMatch() || !start.hasMatch())
            continue;
        const QRegularExpressionMatch patch = match(entry, text, start.capturedEnd());
        if (!patch.hasMatch())
            continue;
        const qsizetype from = patch.capturedEnd();
        const qsizetype end =
            byteOffsets ? blockEnd(bytes.constData(), bytes.size(), from)
                  : blockEnd(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), from);
        if (end < 0)
            continue;
        const QStringView block = QStringView(text).mid(from, end - from);
        // The list's numbers: everything from its opening parenthesis to the first closing
        // one, which a semicolon must follow. A uniform entry is looked for outside them
        // only, so that its expression does not scan every number.
        qsizetype numbersStart = -1, numbersEnd = -1, listSize = -1;
        for (qsizetype at = 0;;) {
            const QRegularExpressionMatch head = match(listHead, block, at);
            if (!head.hasMatch())
                break;
            qsizetype close = -1;
            if (byteOffsets) {
                const char* open = bytes.constData() + from + head.capturedEnd();
                const void* hit = std::memchr(open, ')', size_t(block.size() - head.capturedEnd()));
                close = hit ? head.capturedEnd() + (static_cast<const char*>(hit) - open) : -1;
            } else {
                close = block.indexOf(u')', head.capturedEnd());
            }
            if (close < 0)
                break;
            qsizetype k = close + 1;
            while (k < block.size() && block[k].isSpace())
                ++k;
            if (k < block.size() && block[k] == u';') {
                numbersStart = head.capturedEnd();
                numbersEnd = close;
                listSize = head.capturedView(1).toLongLong();
                break;
            }
            at = head.capturedStart() + 1;
        }
        const bool hasList = numbersStart >= 0;
        auto u = match(uniform, hasList ? block.first(numbersStart) : block);
        if (!u.hasMatch() && hasList)
            u = match(uniform, block.sliced(numbersEnd));
        if (u.hasMatch()) {
            const double value = double(faceCount) * u.capturedView(1).toDouble();
            if (std::isfinite(value))
                return {value, true};
            continue;
        }
        if (!hasList || listSize != faceCount)
            continue;
        const ListSum list =
            byteOffsets ? sumListEntries(bytes.constData() + from + numbersStart, numbersEnd - numbersStart)
                  : sumListEntries(block.utf16() + numbersStart, numbersEnd - numbersStart);
        if (list.parts != faceCount)
            continue;
        if (list.finite && std::isfinite(list.sum))
            return {list.sum, true};
    }
    return {};
}

std::optional<std::array<float, 3>> surfacePressureForce(vtkPolyData* patch, const QString& field)
{
    const QString name = field.trimmed();
    if (!patch || patch->GetNumberOfCells() == 0 || name.isEmpty())
        return std::nullopt;
    const QByteArray key = name.toUtf8();
    vtkDataArray* points = patch->GetPointData()->GetArray(key.constData());
    vtkDataArray* cells = patch->GetCellData()->GetArray(key.constData());
    if ((!points && !cells) || (points && points->GetNumberOfComponents() != 1) ||
        (cells && cells->GetNumberOfComponents() != 1))
        return std::nullopt;
    vtkSmartPointer<vtkPolyData> data = patch;
    if (!cells) {
        data = toCells(data);
        if (!data->GetCellData()->GetArray(key.constData()))
            return std::nullopt;
    }
    data = triangulated(data);
    if (data->GetNumberOfCells() == 0 || !data->GetCellData()->GetArray(key.constData()))
        return std::nullopt;
    data = withCellNormals(data);
    vtkDataArray* normals = data->GetCellData()->GetArray("Normals");
    vtkDataArray* pressure = data->GetCellData()->GetArray(key.constData());
    if (!normals || normals->GetNumberOfComponents() < 3 || !pressure)
        return std::nullopt;
    float centroid[3] = {0.0f, 0.0f, 0.0f};
    for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
        const double* p = data->GetPoint(i);
        for (int k = 0; k < 3; ++k)
            centroid[k] += float(p[k]);
    }
    for (float& c : centroid)
        c /= float(std::max<vtkIdType>(1, data->GetNumberOfPoints()));
    double force[3] = {0.0, 0.0, 0.0};
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < data->GetNumberOfCells(); ++c) {
        const Triangle t = triangleOf(data, c, ids);
        if (!(t.area > 0.0))
            continue;
        double n[3];
        normals->GetTuple(c, n);
        const double length = std::hypot(n[0], n[1], n[2]);
        if (length < 1e-20)
            continue;
        const float d[3] = {float(t.centre[0]) - centroid[0], float(t.centre[1]) - centroid[1],
                            float(t.centre[2]) - centroid[2]};
        double sense = 1.0 / length;
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > 1e-20f &&
            d[0] * n[0] + d[1] * n[1] + d[2] * n[2] < 0.0)
            sense = -sense;
        // As with flows, a pressure that is not a finite number leaves the force without value.
        const double p = pressure->GetComponent(c, 0);
        if (!std::isfinite(p))
            return std::nullopt;
        for (int k = 0; k < 3; ++k)
            force[k] -= p * n[k] * sense * t.area;
    }
    return std::array<float, 3>{float(force[0]), float(force[1]), float(force[2])};
}
