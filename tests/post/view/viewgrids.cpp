/*
 * Builds small VTK data sets whose fields are known formulas of position, so that tests can work
 * out expected values by hand. Grids and patches first get their points and cells; then a list of
 * fields is evaluated on them and stored under the same names as point and cell data. Setting a
 * velocity goes through the same step and replaces an existing U. Finished data sets can then be
 * wrapped as the named blocks of a multiblock set.
 */
#include "viewgrids.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

namespace vrix::test {

namespace {

struct Field {
    QString name;
    int components;
    // Reads the three coordinates in at and writes as many numbers to out as there are components.
    std::function<void(const double* at, double* out)> value;
};

// An empty only keeps all the default fields; otherwise it keeps just those named.
QList<Field> fieldsOf(const QList<ExtraField>& extra, const QStringList& only)
{
    // Over the unit box p runs from 0 to 100 and T from 300 to 310, while U turns about the axis x
    // = y = 0.5 and reaches sqrt(0.5) at the corners.
    QList<Field> fields = {
        {QStringLiteral("p"), 1, [](const double* at, double* out) { out[0] = 100.0 * at[0]; }},
        {QStringLiteral("U"), 3,
         [](const double* at, double* out) {
             out[0] = -(at[1] - 0.5);
             out[1] = at[0] - 0.5;
             out[2] = 0.0;
         }},
        {QStringLiteral("T"), 1,
         [](const double* at, double* out) { out[0] = 300.0 + 10.0 * at[2]; }},
    };
    if (!only.isEmpty())
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [&](const Field& f) { return !only.contains(f.name); }),
                     fields.end());
    // Extra fields are added after the filter, so they are kept even when only does not name them.
    for (const ExtraField& e : extra) {
        // The function is copied into the lambda because e refers to the caller's list, which may
        // be gone when the field is evaluated.
        auto fn = e.value;
        fields.append({e.name, 1, [fn](const double* at, double* out) {
                           out[0] = fn(at[0], at[1], at[2]);
                       }});
    }
    return fields;
}

// Point arrays at the points, cell arrays at the cell centres.
void addFields(vtkDataSet* data, const QList<Field>& fields)
{
    for (const Field& f : fields) {
        for (bool cells : {false, true}) {
            const vtkIdType n = cells ? data->GetNumberOfCells() : data->GetNumberOfPoints();
            vtkNew<vtkDoubleArray> array;
            array->SetName(f.name.toUtf8().constData());
            array->SetNumberOfComponents(f.components);
            array->SetNumberOfTuples(n);
            for (vtkIdType i = 0; i < n; ++i) {
                double at[3];
                if (cells) {
                    // The middle of the bounds is the true centre for the axis-aligned cells built
                    // here; on a flat patch both bounds along its axis are equal, so the centre
                    // stays in the plane.
                    double bounds[6];
                    data->GetCellBounds(i, bounds);
                    at[0] = 0.5 * (bounds[0] + bounds[1]);
                    at[1] = 0.5 * (bounds[2] + bounds[3]);
                    at[2] = 0.5 * (bounds[4] + bounds[5]);
                } else {
                    data->GetPoint(i, at);
                }
                // There is room for three components; SetTuple reads only as many as the array
                // has.
                double out[3] = {0.0, 0.0, 0.0};
                f.value(at, out);
                array->SetTuple(i, out);
            }
            // AddArray replaces an array of the same name, so setting a field twice leaves one
            // copy.
            if (cells)
                data->GetCellData()->AddArray(array);
            else
                data->GetPointData()->AddArray(array);
        }
    }
}

}  // namespace

vtkSmartPointer<vtkUnstructuredGrid> hexBox(int n, const QList<ExtraField>& extra,
                                            const QStringList& only)
{
    vtkNew<vtkPoints> points;
    // There are n + 1 points along each edge, with x running fastest: for n = 2, id(1, 2, 1) = 1 +
    // 3 * (2 + 3 * 1) = 16. The point loops must keep this order, and n must be at least 1 as the
    // coordinates are divided by it.
    const auto id = [n](int i, int j, int k) { return vtkIdType(i + (n + 1) * (j + (n + 1) * k)); };
    for (int k = 0; k <= n; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points->InsertNextPoint(double(i) / n, double(j) / n, double(k) / n);
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(points);
    grid->Allocate(n * n * n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // VTK wants the four corners of the lower face in a ring, then the four above them
                // in the same order.
                const vtkIdType hex[8] = {id(i, j, k),         id(i + 1, j, k),
                                          id(i + 1, j + 1, k), id(i, j + 1, k),
                                          id(i, j, k + 1),     id(i + 1, j, k + 1),
                                          id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                grid->InsertNextCell(VTK_HEXAHEDRON, 8, hex);
            }
    addFields(grid, fieldsOf(extra, only));
    return grid;
}

void setVelocity(vtkDataSet* data, const Velocity& velocity)
{
    addFields(data, {{QStringLiteral("U"), 3, [velocity](const double* at, double* out) {
                          const std::array<double, 3> u = velocity(at[0], at[1], at[2]);
                          std::copy(u.begin(), u.end(), out);
                      }}});
}

vtkSmartPointer<vtkPolyData> squarePatch(int axis, double position)
{
    vtkNew<vtkPoints> points;
    for (int b = 0; b <= 2; ++b)
        for (int a = 0; a <= 2; ++a) {
            // The other two axes follow cyclically: for axis 1, a runs along z and b along x. The
            // axis must be 0, 1 or 2.
            double at[3];
            at[axis] = position;
            at[(axis + 1) % 3] = a / 2.0;
            at[(axis + 2) % 3] = b / 2.0;
            points->InsertNextPoint(at);
        }
    vtkNew<vtkCellArray> quads;
    for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a) {
            // Rows hold three points, so the quad at a = 1, b = 1 joins points 4, 5, 8 and 7.
            const vtkIdType quad[4] = {a + 3 * b, a + 1 + 3 * b, a + 1 + 3 * (b + 1),
                                       a + 3 * (b + 1)};
            quads->InsertNextCell(4, quad);
        }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(quads);
    // The patch is left without U, so a velocity on it has to come from elsewhere.
    addFields(patch, fieldsOf({}, {QStringLiteral("p"), QStringLiteral("T")}));
    return patch;
}

vtkSmartPointer<vtkMultiBlockDataSet> namedBlocks(const QStringList& names,
                                                  const QList<vtkSmartPointer<vtkDataObject>>& leaves)
{
    auto blocks = vtkSmartPointer<vtkMultiBlockDataSet>::New();
    blocks->SetNumberOfBlocks(static_cast<unsigned>(leaves.size()));
    // Names are matched to leaves by position, so there must be at least one name for each leaf.
    for (int i = 0; i < leaves.size(); ++i) {
        blocks->SetBlock(static_cast<unsigned>(i), leaves[i]);
        blocks->GetMetaData(static_cast<unsigned>(i))
            ->Set(vtkCompositeDataSet::NAME(), names[i].toUtf8().constData());
    }
    return blocks;
}

}  // namespace vrix::test
