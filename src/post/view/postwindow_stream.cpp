// Streamlines of the velocity from an inlet or outlet patch, coloured by speed.
#include "post/view/postwindow.h"

#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkScalarBarActor.h>

#include <algorithm>
#include <cmath>

namespace {

const QString streamKey = QStringLiteral("stream|0|U");

// A range that is a single value is opened a little so the colours still spread.
void widenEmptyRange(double range[2])
{
    if (range[0] >= range[1])
        range[1] = range[0] + std::max(std::abs(range[0]) * 1e-6, 1e-6);
}

}  // namespace

void postWindow::applyStreamBarSettings(const postBarSettings& applied)
{
    postBarSettings settings = applied;
    vtkPolyDataMapper* mapper = contourMappers.value(streamKey);
    double range[2] = {settings.min, settings.max};
    if (settings.autoRange) {
        auto* lines = vtkPolyData::SafeDownCast(mapper->GetInput());
        vtkDataArray* speed = lines ? lines->GetPointData()->GetArray("Umag") : nullptr;
        if (!speed)
            return;
        speed->GetRange(range, 0);
        widenEmptyRange(range);
        settings.min = range[0];
        settings.max = range[1];
        appliedContourSettings.insert(streamKey, settings);
    }
    contourTables.value(streamKey)->SetTableRange(range);
    mapper->SetScalarRange(range);
    contourBars.value(streamKey)->SetNumberOfLabels(settings.ticks);
    render();
}
