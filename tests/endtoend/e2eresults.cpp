/*
 * Gets the range of speed on a plane of constant z from a solved case, and the text of a PDF from
 * an outside process. Failure comes back as false or an empty string, leaving the test to judge
 * it.
 */
#include "e2eresults.h"

#include <QByteArray>
#include <QProcess>

#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

namespace vrix::e2e {

bool velocityRangeOnPlane(const QString& caseFile, double z0, double range[2])
{
    vtkNew<vtkOpenFOAMReader> reader;
    reader->SetFileName(caseFile.toUtf8().constData());
    reader->SetCreateCellToPoint(1);
    // Fills in the patch names and time values that are asked for below, before any field is
    // loaded.
    reader->UpdateInformation();
    for (int i = 0; i < reader->GetNumberOfPatchArrays(); ++i) {
        const char* name = reader->GetPatchArrayName(i);
        // With only the internal mesh switched on, block 0 of the output is the volume grid.
        reader->SetPatchArrayStatus(name, QByteArray(name) == "internalMesh" ? 1 : 0);
    }
    vtkDoubleArray* times = reader->GetTimeValues();
    if (!times || times->GetNumberOfTuples() == 0)
        return false;
    reader->UpdateTimeStep(times->GetValue(times->GetNumberOfTuples() - 1));
    auto* grid = vtkUnstructuredGrid::SafeDownCast(reader->GetOutput()->GetBlock(0));
    if (!grid)
        return false;
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0, 0, z0);
    plane->SetNormal(0, 0, 1);
    vtkNew<vtkCutter> cutter;
    cutter->SetCutFunction(plane);
    cutter->SetInputData(grid);
    cutter->Update();
    vtkDataArray* u = cutter->GetOutput()->GetPointData()->GetArray("U");
    if (!u || u->GetNumberOfTuples() == 0)
        return false;
    // Component -1 asks VTK for the vector's magnitude: (3, 4, 0) counts as 5.
    u->GetRange(range, -1);
    return true;
}

QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // False both when pdftotext cannot be started and when it is still running after 60 seconds.
    if (!text.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput());
}

}  // namespace vrix::e2e
