/*
 * Reads field values out of a data set with VTK's probe filter, at a single point as text or along
 * a line as numbers. Both paths first have velocity components added where the field asks for
 * them, then probe, then use the valid-point mask to tell hits from misses. The single-point text
 * doubles as the error channel: isFailedProbeText recognises its failure wordings, and
 * probeDisplayText normalises the rest for keeping.
 */
#include "post/compute/probing.h"

#include "base/numbertext.h"
#include "post/compute/fieldarrays.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkLineSource.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProbeFilter.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The comparison is exact and case-sensitive, so "ux" does not count as a component.
bool isVelocityComponent(const QString& field)
{
    return field == QLatin1String("Ux") || field == QLatin1String("Uy") ||
           field == QLatin1String("Uz") || field == QLatin1String("Umag");
}

// Works on the point data of the caller's own data set, not on a copy, so probing a component can
// change its input. It has to run before the field is looked up, or a component not yet derived
// would be taken for missing.
void addComponentsFor(vtkDataSet* data, const QString& field)
{
    if (isVelocityComponent(field) && temporalResultMode(data) == 0)
        addVelocityComponentArrays(data->GetPointData(), data->GetNumberOfPoints());
}

// The probe filter delivers the source's cell values as point data of its output too, so the point
// data is searched first and the cell data is only a fallback.
vtkDataArray* probedArray(vtkDataSet* output, const QString& field)
{
    vtkDataArray* array = findFieldArray(output->GetPointData(), field);
    return array ? array : findFieldArray(output->GetCellData(), field);
}

// A probed value at full precision (the panel and the report give it the digits they show);
// what is left of zero after interpolation (1e-17 for a zero field) reads as 0.
QString fixed(double value)
{
    // An interpolated -3e-17 becomes 0, which also drops its minus sign, while 2e-10 is kept with
    // all its digits.
    return exactNumberText(std::abs(value) < 1e-10 ? 0.0 : value);
}

bool finiteNumber(const QString& text, double& value)
{
    bool number = false;
    value = text.toDouble(&number);
    return number && std::isfinite(value);
}

// The probe's mask, when it fits the output; null means every point counts as valid.
vtkDataArray* validMask(vtkDataSet* output)
{
    vtkDataArray* mask = output->GetPointData()->GetArray("vtkValidPointMask");
    if (!mask || mask->GetNumberOfComponents() != 1 ||
        mask->GetNumberOfTuples() != output->GetNumberOfPoints())
        return nullptr;
    return mask;
}

}  // namespace

QString probeFieldAtPoint(vtkDataSet* data, const QString& field, const QVector3D& point,
                          bool* inside)
{
    // The flag starts as true and only the mask can clear it. The early failures below therefore
    // leave it true, and callers must look at the text as well.
    if (inside)
        *inside = true;
    if (!data)
        return QStringLiteral("volumeGrid not initialised");
    addComponentsFor(data, field);
    if (!findFieldArray(data->GetCellData(), field) && !findFieldArray(data->GetPointData(), field))
        return QStringLiteral("Field '%1' not found").arg(field);
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(point.x(), point.y(), point.z());
    vtkNew<vtkPolyData> input;
    input->SetPoints(points);
    vtkNew<vtkProbeFilter> probe;
    probe->SetInputData(input);
    probe->SetSourceData(data);
    probe->Update();
    vtkDataSet* output = probe->GetOutput();
    if (!output || output->GetNumberOfPoints() == 0)
        return QStringLiteral("Probe failed");
    if (vtkDataArray* mask = validMask(output); mask && inside)
        *inside = mask->GetComponent(0, 0) > 0.5;
    vtkDataArray* array = probedArray(output, field);
    if (!array || array->GetNumberOfTuples() == 0)
        return QStringLiteral("N/A");
    const int components = array->GetNumberOfComponents();
    // A cell of a diverged result holds no number: the probe says so as a failed one does.
    for (int c = 0; c < components; ++c)
        if (!std::isfinite(array->GetComponent(0, c)))
            return QStringLiteral("N/A");
    // Every digit the value has: an absolute pressure of 1e5 Pa cut to six digits would show its
    // gauge pressure in whole pascals.
    if (components == 1)
        return exactNumberText(array->GetComponent(0, 0));
    if (components == 3)
        return QStringLiteral("(%1, %2, %3)")
            .arg(exactNumberText(array->GetComponent(0, 0)),
                 exactNumberText(array->GetComponent(0, 1)),
                 exactNumberText(array->GetComponent(0, 2)));
    // Other component counts are joined without parentheses: a symmetric tensor gives six numbers
    // separated by commas, which probeDisplayText returns unchanged.
    QStringList parts;
    for (int c = 0; c < components; ++c)
        parts << exactNumberText(array->GetComponent(0, c));
    return parts.join(QStringLiteral(", "));
}

// These literals must stay equal to the ones probeFieldAtPoint returns; a wording changed in one
// place only would pass a failure off as a value. The missing-field text holds the field's name,
// so only its start is compared.
bool isFailedProbeText(const QString& text)
{
    return text.startsWith(QLatin1String("Field '")) || text == QLatin1String("N/A") ||
           text == QLatin1String("Probe failed") ||
           text == QLatin1String("volumeGrid not initialised");
}

QString probeDisplayText(const QString& valueText)
{
    // "(1, 2e-12, 3)" is stripped of its parentheses, split into three parts and rebuilt as "(1,
    // 0, 3)". One part that is nan or inf turns the whole vector into "N/A", but a part count
    // other than three leaves the text as it was.
    if (valueText.startsWith(QLatin1Char('(')) && valueText.endsWith(QLatin1Char(')'))) {
        static const QRegularExpression separators(QStringLiteral(R"([,\s]+)"));
        const QStringList parts =
            valueText.mid(1, valueText.size() - 2).split(separators, Qt::SkipEmptyParts);
        if (parts.size() != 3)
            return valueText;
        double xyz[3];
        for (int c = 0; c < 3; ++c)
            if (!finiteNumber(parts[c], xyz[c]))
                return QStringLiteral("N/A");
        return QStringLiteral("(%1, %2, %3)").arg(fixed(xyz[0]), fixed(xyz[1]), fixed(xyz[2]));
    }
    double value = 0.0;
    if (finiteNumber(valueText, value))
        return fixed(value);
    // "nan" and "inf" read as numbers, and are none.
    bool number = false;
    valueText.toDouble(&number);
    return number ? QStringLiteral("N/A") : valueText;
}

QList<std::pair<double, double>> sampleFieldAlongLine(vtkDataSet* data, const QString& field,
                                                       const QVector3D& start,
                                                       const QVector3D& end, int samples)
{
    QList<std::pair<double, double>> values;
    if (!data || samples < 2)
        return values;
    addComponentsFor(data, field);
    vtkNew<vtkLineSource> line;
    line->SetPoint1(start.x(), start.y(), start.z());
    line->SetPoint2(end.x(), end.y(), end.z());
    // The resolution counts segments, not points: 101 samples need 100 segments. This is also why
    // fewer than two samples are refused above.
    line->SetResolution(samples - 1);
    vtkNew<vtkProbeFilter> probe;
    probe->SetInputConnection(line->GetOutputPort());
    probe->SetSourceData(data);
    probe->Update();
    vtkDataSet* output = probe->GetOutput();
    if (!output || output->GetNumberOfPoints() == 0)
        return values;
    vtkDataArray* array = findFieldArray(output->GetPointData(), field);
    if (!array)
        return values;
    vtkDataArray* mask = validMask(output);
    double distance = 0.0;
    double previous[3];
    // Starting from the first point itself makes the first distance 0.
    output->GetPoint(0, previous);
    for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i) {
        double current[3];
        output->GetPoint(i, current);
        // Distances are summed from point to point, also across stretches outside the data, so
        // positions after a gap remain right.
        distance += std::sqrt(vtkMath::Distance2BetweenPoints(previous, current));
        std::copy(current, current + 3, previous);
        // A sample outside the data keeps its place with NaN instead of being left out, so the
        // list has one pair for each point of the line.
        double value = std::numeric_limits<double>::quiet_NaN();
        if (!mask || mask->GetComponent(i, 0) > 0.5) {
            if (array->GetNumberOfComponents() == 1) {
                value = array->GetComponent(i, 0);
            } else {
                // The magnitude takes at most the first three components: (3, 4, 0) gives 5.
                double sum = 0.0;
                for (int c = 0; c < std::min(3, array->GetNumberOfComponents()); ++c)
                    sum += array->GetComponent(i, c) * array->GetComponent(i, c);
                value = std::sqrt(sum);
            }
        }
        values.append({distance, value});
    }
    return values;
}
