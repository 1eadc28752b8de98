// Streamlines of the velocity from an inlet or outlet patch, coloured by speed, and the balls
// that travel along them.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "platform/prompt.h"
#include "post/compute/fieldarrays.h"
#include "post/view/plotsurfaces.h"

#include <QTimer>

#include <vtkActor.h>
#include <vtkBoundingBox.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGlyph3DMapper.h>
#include <vtkLookupTable.h>
#include <vtkMaskPoints.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkSphereSource.h>
#include <vtkStreamTracer.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>

namespace {

// Turns a chosen patch into seed points, traces the velocity from them and animates balls on the
// traced lines. setStreamSource records the choice and removes the old lines; drawStream(true)
// then shows existing lines or has buildStreamlines make them, and drawStream(false) removes them
// altogether. The colour bar, table and mapper are stored under this key in the maps that contours
// use. startBallAnimation converts the lines into tracks of points with running lengths, and a
// timer calls stepBalls, which places the balls by elapsed time until stopBallAnimation clears the
// tracks.
const QString streamKey = QStringLiteral("stream|0|U");
// Successive balls start this fraction of their streamline apart, so they never move in step.
constexpr double ballPhaseStep = 0.61803398875;

// A range that is a single value is opened a little so the colours still spread.
void widenEmptyRange(double range[2])
{
    // 5 to 5 becomes 5 to 5.000005; at 0 the relative part vanishes, so the fixed 1e-6 applies.
    if (range[0] >= range[1])
        range[1] = range[0] + std::max(std::abs(range[0]) * 1e-6, 1e-6);
}

bool finite3(const double p[3])
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

void postWindow::setStreamSource(const QString& patch, bool outlet, int count, bool animate)
{
    // The old lines have to go first: drawStream(true) would otherwise only make them visible
    // again instead of tracing from the new patch.
    drawStream(false);
    streamSources = QStringList{patch};
    streamOutlet = outlet;
    // At least 1, because buildStreamlines divides by this count.
    streamSeedCount = std::clamp(count, 1, 10000);
    streamAnimate = animate;
}

void postWindow::drawStream(bool stream)
{
    if (!stream) {
        stopBallAnimation();
        if (renderer && renderWidget && renderWindow) {
            if (streamActor)
                renderer->RemoveActor(streamActor);
            streamActor = nullptr;
            if (vtkScalarBarActor* bar = contourBars.take(streamKey))
                renderer->RemoveActor2D(bar);
            contourTables.remove(streamKey);
            contourMappers.remove(streamKey);
            appliedContourSettings.remove(streamKey);
            if (activeBarKey == streamKey)
                activeBarKey.clear();
        }
        layoutScalarBars();
        render();
        return;
    }
    if (temporalResultMode(volumeGrid) != 0 || !renderer || !renderWidget || !renderWindow)
        return;
    // Lines that exist are only shown again; nothing is traced anew until they have been removed.
    if (streamActor) {
        streamActor->SetVisibility(true);
        if (vtkScalarBarActor* bar = contourBars.value(streamKey))
            bar->SetVisibility(true);
        layoutScalarBars();
        render();
        return;
    }
    buildStreamlines();
}

// Builds the lines, their bar and, if asked, the balls from the stored source. Each failing check
// warns the user and returns false before anything is added to the scene, so no half-built state
// remains.
bool postWindow::buildStreamlines()
{
    const QString noSurface = tr("No starting surface");
    if (streamSources.isEmpty()) {
        vrix::Prompt::warning(this, noSurface, tr("Please select an inlet or outlet surface."));
        return false;
    }
    vtkSmartPointer<vtkPolyData> seedSurface = patchSurface(streamSources.first());
    if (!seedSurface || seedSurface->GetNumberOfPoints() == 0) {
        vrix::Prompt::warning(
            this, noSurface,
            tr("The selected surface could not be found in the loaded Result view."));
        return false;
    }
    vtkSmartPointer<vtkDataSet> data = plotSourceGrid(QStringLiteral("U"));
    vtkDataArray* velocity =
        data ? findPlotFieldArray(data->GetPointData(), QStringLiteral("U")) : nullptr;
    if (!data || data->GetNumberOfCells() == 0 || !velocity || !velocity->GetName()
        || velocity->GetNumberOfComponents() != 3
        || velocity->GetNumberOfTuples() != data->GetNumberOfPoints()) {
        vrix::Prompt::warning(
            nullptr, tr("No velocity field"),
            tr("The loaded result does not contain a usable U field for streamlines."));
        return false;
    }
    const std::string velocityName = velocity->GetName();

    const vtkIdType available = seedSurface->GetNumberOfPoints();
    vtkNew<vtkMaskPoints> seeds;
    seeds->SetInputData(seedSurface);
    // About one point in this ratio is kept: 1050 points for 100 seeds give 1050 / 100 = 10, so
    // about 105 candidates, and the maximum below holds them to 100.
    seeds->SetOnRatio(streamSeedCount < available ? available / streamSeedCount : 1);
    seeds->SetMaximumNumberOfPoints(streamSeedCount);
    seeds->RandomModeOn();
    seeds->Update();

    vtkNew<vtkStreamTracer> tracer;
    tracer->SetInputData(data);
    tracer->SetSourceConnection(seeds->GetOutputPort());
    // From an outlet the flow has to be followed upstream, as forward tracing would leave the
    // volume at once.
    if (streamOutlet)
        tracer->SetIntegrationDirectionToBackward();
    else
        tracer->SetIntegrationDirectionToForward();
    tracer->SetIntegratorTypeToRungeKutta45();
    tracer->SetMaximumPropagation(1000.0);
    tracer->SetInitialIntegrationStep(0.05);
    tracer->SetTerminalSpeed(1e-12);
    tracer->SetComputeVorticity(false);
    tracer->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS,
                                   velocityName.c_str());
    tracer->Update();
    vtkPolyData* traced = tracer->GetOutput();
    vtkDataArray* tracedVelocity =
        traced ? traced->GetPointData()->GetArray(velocityName.c_str()) : nullptr;
    if (!traced || traced->GetNumberOfLines() == 0 || !tracedVelocity
        || tracedVelocity->GetNumberOfComponents() != 3
        || tracedVelocity->GetNumberOfTuples() != traced->GetNumberOfPoints()) {
        vrix::Prompt::warning(
            this, tr("No streamlines"),
            tr("No usable streamlines were generated from the selected surface velocity field."));
        return false;
    }

    // A shallow copy shares the traced data but has its own list of arrays, so the speed can be
    // added without altering the tracer's output.
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    lines->ShallowCopy(traced);
    vtkNew<vtkDoubleArray> speed;
    speed->SetName("Umag");
    speed->SetNumberOfTuples(traced->GetNumberOfPoints());
    for (vtkIdType i = 0; i < traced->GetNumberOfPoints(); ++i) {
        double u[3];
        tracedVelocity->GetTuple(i, u);
        // A velocity of (3, 4, 0) gives a speed of 5. One non-finite speed would spoil the colour
        // range of all the lines, so the build stops there.
        const double magnitude = std::hypot(u[0], u[1], u[2]);
        if (!std::isfinite(magnitude)) {
            vrix::Prompt::warning(this, tr("Invalid velocity field"),
                                  tr("The streamline velocity field contains non-finite values."));
            return false;
        }
        speed->SetValue(i, magnitude);
    }
    lines->GetPointData()->AddArray(speed);
    double range[2];
    speed->GetRange(range, 0);
    widenEmptyRange(range);

    vtkSmartPointer<vtkLookupTable> table = rainbowTable(range);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(lines);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray("Umag");
    mapper->SetScalarRange(range);
    mapper->SetLookupTable(table);
    // The colours follow the range of the table, so later changes must reach the table and not
    // just the mapper.
    mapper->UseLookupTableScalarRangeOn();
    mapper->ScalarVisibilityOn();
    streamActor = vtkSmartPointer<vtkActor>::New();
    streamActor->SetMapper(mapper);
    streamActor->GetProperty()->SetLineWidth(2.0f);
    streamActor->GetProperty()->SetOpacity(0.8);
    renderer->AddActor(streamActor);

    contourBars.insert(streamKey, addScalarBar(table, QStringLiteral("U |mag|"), 5, QStringLiteral("U")));
    contourTables.insert(streamKey, table);
    contourMappers.insert(streamKey, mapper);
    postBarSettings applied;
    applied.min = range[0];
    applied.max = range[1];
    appliedContourSettings.insert(streamKey, applied);
    layoutScalarBars();
    // The balls come after streamActor is set, since stepBalls does nothing without it.
    if (streamAnimate)
        startBallAnimation(lines);
    render();
    return true;
}

// Applies new limits and a new tick count to the streamline bar. The lines must have been built,
// because mapper, table and bar are fetched by key and used directly. With auto range the passed
// limits are replaced by the lowest and highest speed on the lines and stored, so the recorded
// settings match the display.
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

// Rebuilds the tracks from the line cells and starts the timer. A track holds its points and the
// length run up to each: (0,0,0), (3,4,0), (3,4,0), (3,4,2) gives lengths 0, 5, 7, the repeated
// point being skipped. Lengths therefore rise strictly, which the search and the division in
// stepBalls need.
void postWindow::startBallAnimation(vtkPolyData* lines)
{
    stopBallAnimation();
    if (!renderer || !lines)
        return;
    vtkPoints* points = lines->GetPoints();
    vtkCellArray* cells = lines->GetLines();
    if (!points || !cells)
        return;
    double longest = 0.0;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
        BallTrack track;
        for (vtkIdType i = 0; i < count; ++i) {
            std::array<double, 3> p;
            points->GetPoint(ids[i], p.data());
            if (!finite3(p.data()))
                continue;
            if (track.points.empty()) {
                track.points.push_back(p);
                track.lengths.push_back(0.0);
                continue;
            }
            const std::array<double, 3>& last = track.points.back();
            const double step = std::hypot(p[0] - last[0], p[1] - last[1], p[2] - last[2]);
            const double total = track.lengths.back() + step;
            // Repeated points would give a segment of no length to interpolate on.
            if (!std::isfinite(step) || step <= 0.0 || !std::isfinite(total)
                || total <= track.lengths.back())
                continue;
            track.points.push_back(p);
            track.lengths.push_back(total);
        }
        // A line with fewer than two distinct points has no length to run along and gets no ball.
        if (track.lengths.empty() || track.lengths.back() <= 0.0)
            continue;
        longest = std::max(longest, track.lengths.back());
        ballTracks.push_back(std::move(track));
    }
    if (ballTracks.empty())
        return;
    // The ball on the longest streamline runs along it in 8 seconds.
    ballSpeed = 0.125 * longest;

    // One ball per track in the same order, since stepBalls uses the track's index as the point's
    // index.
    vtkNew<vtkPoints> balls;
    balls->SetDataTypeToDouble();
    for (const BallTrack& track : ballTracks)
        balls->InsertNextPoint(track.points.front().data());
    ballPoints = vtkSmartPointer<vtkPolyData>::New();
    ballPoints->SetPoints(balls);

    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(std::max(1e-9, 0.004 * vtkBoundingBox(lines->GetBounds()).GetDiagonalLength()));
    sphere->SetThetaResolution(10);
    sphere->SetPhiResolution(10);
    vtkNew<vtkGlyph3DMapper> mapper;
    mapper->SetInputData(ballPoints);
    mapper->SetSourceConnection(sphere->GetOutputPort());
    mapper->ScalingOff();
    mapper->OrientOff();
    mapper->ScalarVisibilityOff();
    ballActor = vtkSmartPointer<vtkActor>::New();
    ballActor->SetMapper(mapper);
    ballActor->GetProperty()->SetColor(1.0, 1.0, 1.0);
    ballActor->GetProperty()->SetAmbient(0.35);
    ballActor->GetProperty()->SetDiffuse(0.65);
    renderer->AddActor(ballActor);

    // Created and connected once, as a second connection would run stepBalls twice per tick.
    if (!ballTimer) {
        ballTimer = new QTimer(this);
        ballTimer->setTimerType(Qt::PreciseTimer);
        connect(ballTimer, &QTimer::timeout, this, &postWindow::stepBalls);
    }
    // The clock must run before the first step, which returns at once while it is invalid.
    ballClock.start();
    stepBalls();
    ballTimer->start(33);
}

// Places the balls from the elapsed time rather than from the number of ticks, so a late tick
// makes them jump ahead but not fall behind. ballClockOverride, when set, supplies the
// milliseconds in place of the clock.
void postWindow::stepBalls()
{
    if (!ballPoints || !ballClock.isValid() || !streamActor || !renderWidget || !renderWindow)
        return;
    const qint64 ms = ballClockOverride ? ballClockOverride() : ballClock.elapsed();
    vtkPoints* balls = ballPoints->GetPoints();
    for (std::size_t i = 0; i < ballTracks.size(); ++i) {
        const BallTrack& track = ballTracks[i];
        const double length = track.lengths.back();
        if (length <= 0.0 || track.points.size() < 2)
            continue;
        // The first three balls start at 0, 0.618 and 0.236 of their lines, as 1.236 wraps round
        // to 0.236.
        double phase = std::fmod(static_cast<double>(i) * ballPhaseStep, 1.0);
        const double d = phase * length + static_cast<double>(ms) * 0.001 * ballSpeed;
        if (!std::isfinite(d))
            continue;
        double f = std::fmod(d, length);
        if (f < 0.0)
            f += length;
        // Lines traced backward from an outlet run away from it; the balls run towards it.
        if (streamOutlet)
            f = length - f;
        // Finds the segment holding f. With lengths 0, 5, 7 and f = 6 it gives k = 2 and t = 0.5.
        // For f = 7 the search runs off the end, so k is held at the last segment and t becomes 1.
        const auto above = std::upper_bound(track.lengths.begin(), track.lengths.end(), f);
        std::size_t k = std::min<std::size_t>(above - track.lengths.begin(),
                                              track.lengths.size() - 1);
        k = std::max<std::size_t>(k, 1);
        const double span = track.lengths[k] - track.lengths[k - 1];
        const double t = span > 0.0 ? (f - track.lengths[k - 1]) / span : 0.0;
        const auto& a = track.points[k - 1];
        const auto& b = track.points[k];
        balls->SetPoint(static_cast<vtkIdType>(i), a[0] + t * (b[0] - a[0]),
                        a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]));
    }
    // SetPoint does not mark the data as changed; without these calls the mapper would keep
    // drawing the old positions.
    balls->Modified();
    ballPoints->Modified();
    if (ballActor)
        ballActor->SetVisibility(streamActor->GetVisibility());
    if (isVisible())
        render();
}

// Returns the animation to its empty state, also when none is running. The timer is kept for
// reuse, and the invalid clock keeps stepBalls from acting. Nothing is redrawn here.
void postWindow::stopBallAnimation()
{
    if (ballTimer)
        ballTimer->stop();
    if (ballActor && renderer)
        renderer->RemoveActor(ballActor);
    ballActor = nullptr;
    ballPoints = nullptr;
    ballTracks.clear();
    ballClock.invalidate();
}
