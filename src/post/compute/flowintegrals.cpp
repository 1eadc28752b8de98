#include "post/compute/flowintegrals.h"

#include "post/compute/resultpatchnames.h"
#include "post/compute/wallyplus.h"
#include "setup/model/casetext.h"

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

#include <charconv>
#include <cmath>
#include <functional>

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

// Σ K (U·n) A; K per triangle from `density` (null: 1).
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

// QStringView::toDouble for one list entry, read directly when it is a plain decimal number:
// the locale-aware reader costs more than the rest of the file. Both round correctly, so they
// agree wherever the direct read succeeds; anything else goes to the locale-aware reader.
double parseNumber(QStringView token, bool* ok)
{
    char buffer[64];
    const qsizetype size = token.size();
    if (size > 0 && size < qsizetype(sizeof buffer)) {
        qsizetype n = 0;
        bool plain = true;
        for (qsizetype i = 0; i < size && plain; ++i) {
            const char16_t c = token[i].unicode();
            plain = (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' ||
                    c == u'-' || c == u'+';
            buffer[n++] = char(c);
        }
        // from_chars takes no leading '+'; a sign after it is left to the slow path.
        const char* first = buffer;
        if (plain && n > 1 && buffer[0] == '+' && buffer[1] != '-' && buffer[1] != '+')
            ++first;
        double value = 0.0;
        if (plain) {
            const auto [end, error] = std::from_chars(first, buffer + n, value);
            if (error == std::errc() && end == buffer + n) {
                *ok = true;
                return value;
            }
        }
    }
    return token.toDouble(ok);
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
        const bool finiteU = std::isfinite(u->GetComponent(c, 0)) &&
                             std::isfinite(u->GetComponent(c, 1)) &&
                             std::isfinite(u->GetComponent(c, 2));
        return std::isfinite(*k) && *k > 0.0 && finiteU;
    });
}

FlowValue surfaceVolumetricFlow(vtkPolyData* surface, vtkDataSet* probeSource, bool isPatch,
                                const std::array<float, 3>& planeNormal)
{
    vtkSmartPointer<vtkPolyData> data = flowSurface(surface, probeSource, isPatch, false);
    if (!data)
        return {};
    return integrateFlow(data, isPatch, planeNormal, [](vtkIdType, double* k) {
        *k = 1.0;
        return true;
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
    static const QRegularExpression list(QStringLiteral(
        R"(\bvalue\s+nonuniform\s+List<scalar>\s+(\d+)\s*\(([^)]*)\)\s*;)"));
    for (const char* name : {"phi", "rhoPhi"}) {
        QFile file(caseDir + QLatin1Char('/') + folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString raw = QString::fromUtf8(file.readAll());
        if (!ascii.match(raw.left(4096)).hasMatch())
            continue;
        const QString text = stripDictionaryComments(raw);
        const QRegularExpressionMatch start = boundary.match(text);
        if (!massFlux.match(text).hasMatch() || !start.hasMatch())
            continue;
        const QRegularExpressionMatch patch = entry.match(text, start.capturedEnd());
        if (!patch.hasMatch())
            continue;
        int depth = 1;
        qsizetype end = patch.capturedEnd();
        for (; end < text.size() && depth > 0; ++end)
            depth += text[end] == QLatin1Char('{') ? 1 : text[end] == QLatin1Char('}') ? -1 : 0;
        if (depth != 0)
            continue;
        const QString block = text.mid(patch.capturedEnd(), end - patch.capturedEnd());
        if (const auto u = uniform.match(block); u.hasMatch()) {
            const double value = double(faceCount) * u.captured(1).toDouble();
            if (std::isfinite(value))
                return {value, true};
            continue;
        }
        const auto l = list.match(block);
        if (!l.hasMatch() || l.captured(1).toLongLong() != faceCount)
            continue;
        // The list is split at white space by hand: a regular expression split of 10,000
        // numbers costs more than the rest of the read.
        const QStringView numbers = QStringView(block).mid(l.capturedStart(2), l.capturedLength(2));
        double sum = 0.0;
        bool finite = true;
        long long parts = 0;
        for (qsizetype i = 0; i < numbers.size();) {
            while (i < numbers.size() && numbers[i].isSpace())
                ++i;
            const qsizetype start = i;
            while (i < numbers.size() && !numbers[i].isSpace())
                ++i;
            if (i == start)
                break;
            bool ok = false;
            const double v = parseNumber(numbers.mid(start, i - start), &ok);
            finite = finite && ok && std::isfinite(v);
            sum += v;
            ++parts;
        }
        if (parts != faceCount)
            continue;
        if (finite && std::isfinite(sum))
            return {sum, true};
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
        for (int k = 0; k < 3; ++k)
            force[k] -= pressure->GetComponent(c, 0) * n[k] * sense * t.area;
    }
    return std::array<float, 3>{float(force[0]), float(force[1]), float(force[2])};
}
