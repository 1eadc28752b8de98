// The bar dialog's settings applied to a plot, and the image saved with every plot.
#include "post/view/postwindow.h"

#include "base/units.h"
#include "platform/gui/vtkrenderwidget.h"

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>

#include <utility>
#include <vector>

namespace {

// Hides the listed props for its lifetime and then gives each its visibility back.
class PropVisibilityGuard {
public:
    explicit PropVisibilityGuard(std::vector<vtkProp*> props) : props_(std::move(props))
    {
        for (vtkProp* prop : props_) {
            shown_.push_back(prop ? prop->GetVisibility() : -1);
            if (prop)
                prop->SetVisibility(false);
        }
    }
    ~PropVisibilityGuard()
    {
        for (std::size_t i = 0; i < props_.size(); ++i)
            if (props_[i] && shown_[i] >= 0)
                props_[i]->SetVisibility(shown_[i]);
    }
    PropVisibilityGuard(const PropVisibilityGuard&) = delete;
    PropVisibilityGuard& operator=(const PropVisibilityGuard&) = delete;

private:
    std::vector<vtkProp*> props_;
    std::vector<int> shown_;
};

template <class Map>
void collectOthers(const Map& map, const QString& key, std::vector<vtkProp*>& out)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key() != key)
            out.push_back(it.value());
}

}  // namespace

bool postWindow::savePlotImage(const QString& key, const QString& fileName)
{
    // A name taken from a hand-edited variable may hold a path separator; such an image would
    // land outside the Result folder, so none is written.
    if (fileName.mid(1).contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return false;
    // The report is in SI, pictures included: while the image is drawn the bars read SI and
    // stand where the view puts them for their SI titles; the view's units come back after.
    const bool otherUnits = unitSystem() == 1;
    {
        const ScopedUnitSystem si(0);
        if (otherUnits)
            refreshBarUnits();
        std::vector<vtkProp*> hidden = {meshSurfaceActor, meshEdgeActor};
        for (const auto* map : {&pointActors, &lineActors, &planeActors})
            for (const auto& actor : *map)
                hidden.push_back(actor);
        collectOthers(contourActors, key, hidden);
        collectOthers(contourMeshActors, key, hidden);
        collectOthers(vectorActors, key, hidden);
        collectOthers(contourBars, key, hidden);
        collectOthers(vectorBars, key, hidden);
        PropVisibilityGuard guard(std::move(hidden));
        // The image is rendered at its own size. The view is not rendered at its size here: a
        // render at another size leaves the widget's frame stale, and the widget draws the
        // scene afresh at its next paint, once the hidden props are back. Each render of a
        // large scene costs as much as the whole image; a caller drawing several plots in a
        // row pays for one.
        writeRenderWindowImage(renderWindow, resultDir + fileName, 800, 500, true, nullptr);
    }
    if (otherUnits)
        refreshBarUnits();
    if (vtkScalarBarActor* bar = contourBars.value(key, vectorBars.value(key)))
        bar->Modified();
    return true;
}

namespace {

// The bar dialog's values over the settings a plot was drawn with; false for a manual range
// that is empty.
bool takeBarValues(postBarSettings& settings, bool autoRange, double min, double max, int ticks)
{
    settings.autoRange = autoRange;
    if (autoRange) {
        settings.ticks = 5;
        return true;
    }
    if (min >= max)
        return false;
    settings.min = min;
    settings.max = max;
    if (ticks > 0)
        settings.ticks = ticks;
    return true;
}

}  // namespace

void postWindow::applyBarSettings(bool autoRange, double min, double max, int ticks)
{
    if (activeBarKey.isEmpty())
        return;
    const QStringList parts = activeBarKey.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return;
    // The dialog shows the range in the unit the bar reads in; the plot keeps SI.
    if (const ResultFieldUnit* unit = barUnit(activeBarKey, activeBarIsContour)) {
        min = unit->fromDisplayed(min);
        max = unit->fromDisplayed(max);
    }
    if (!activeBarIsContour) {
        applyVectorBarSettings(parts, autoRange, min, max, ticks);
        render();
        return;
    }
    const QString& key = activeBarKey;
    if (!appliedContourSettings.contains(key) || !contourBars.value(key)
        || !contourTables.value(key) || !contourMappers.value(key))
        return;
    postBarSettings settings = appliedContourSettings.value(key);
    if (!takeBarValues(settings, autoRange, min, max, ticks))
        return;
    appliedContourSettings.insert(key, settings);
    const QString kind = parts[0];
    const QString var = parts[2];
    if (kind == QLatin1String("stream")) {
        applyStreamBarSettings(settings);
        return;
    }
    if (kind == QLatin1String("contour")) {
        bool isNumber = false;
        const int planeId = parts[1].toInt(&isNumber);
        if (!isNumber)
            return;
        if (const postPlane* plane = planeById(planeId))
            drawContourOnPlane(planeId, var, QVector3D(plane->ox, plane->oy, plane->oz),
                               QVector3D(plane->nx, plane->ny, plane->nz));
        const postBarSettings now = appliedContourSettings.value(key, postBarSettings{});
        emit planeContourBarSettingsChanged(planeId, var, now.autoRange, now.min, now.max,
                                            now.ticks);
    } else if (kind == QLatin1String("patchContour")) {
        const QString patch = parts[1];
        drawContourOnPatch(patch, var, var);
        const postBarSettings now = appliedContourSettings.value(key, postBarSettings{});
        emit patchContourBarSettingsChanged(patch, var, now.autoRange, now.min, now.max, now.ticks);
    }
    render();
}

void postWindow::applyVectorBarSettings(const QStringList& parts, bool autoRange, double min,
                                        double max, int ticks)
{
    const QString key = activeBarKey;
    if (!appliedVectorSettings.contains(key) || !vectorBars.value(key) || !vectorTables.value(key)
        || !vectorMappers.value(key))
        return;
    postBarSettings settings = appliedVectorSettings.value(key);
    if (!takeBarValues(settings, autoRange, min, max, ticks))
        return;
    appliedVectorSettings.insert(key, settings);
    if (parts[0] == QLatin1String("vector")) {
        bool isNumber = false;
        const int planeId = parts[1].toInt(&isNumber);
        if (!isNumber)
            return;
        if (const postPlane* plane = planeById(planeId))
            drawVectorOnPlane(planeId, QVector3D(plane->ox, plane->oy, plane->oz),
                              QVector3D(plane->nx, plane->ny, plane->nz));
        const postBarSettings now = appliedVectorSettings.value(key, postBarSettings{});
        emit planeVectorBarSettingsChanged(planeId, now.autoRange, now.min, now.max, now.ticks);
    } else if (parts[0] == QLatin1String("patchVector")) {
        drawVectorOnPatch(parts[1]);
        const postBarSettings now = appliedVectorSettings.value(key, postBarSettings{});
        emit patchVectorBarSettingsChanged(parts[1], now.autoRange, now.min, now.max, now.ticks);
    }
}

const postPlane* postWindow::planeById(int id) const
{
    for (const postPlane& plane : planes)
        if (plane.id == id)
            return &plane;
    return nullptr;
}
