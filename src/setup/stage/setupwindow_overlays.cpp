// The Setup view's fan arrows and zone overlays.
#include "setup/stage/setupviewbuilders.h"
#include "setup/stage/setupwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "setup/model/patchnames.h"

#include <vtkActor.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <cmath>

// Both maps are keyed by the trimmed interface name and are emptied together, so no swirl arrow
// stays behind without its direction arrow.
void setupWindow::clearFanArrows()
{
    removeActors(fanArrows);
    removeActors(swirlArrows);
}

// Needs a renderer, which addInterfaceColor and previewFanDirection check through canColor()
// before calling.
void setupWindow::showFanArrows(const strInterface& interface)
{
    const QString key = interface.geometryName.trimmed();
    // The old pair goes first, so an interface for which no direction arrow can be built ends up
    // with none instead of a stale one.
    for (auto* arrows : {&fanArrows, &swirlArrows})
        if (vtkSmartPointer<vtkActor> old = arrows->take(key))
            renderer->RemoveActor(old);
    vtkPolyData* surface = interfaceSideSurfaces.value(interfaceMasterPatch(interface));
    vtkSmartPointer<vtkActor> direction = buildFanDirectionArrow(surface, interface.fanReverse);
    if (!direction)
        return;
    placeArrow(fanArrows, key, direction);
    placeArrow(swirlArrows, key, buildFanSwirlArrow(surface, interface));
}

// With enabled false it only removes this interface's arrows; other interfaces keep theirs.
void setupWindow::previewFanDirection(const strInterface& fan, bool enabled)
{
    if (!canColor())
        return;
    const QString key = fan.geometryName.trimmed();
    if (key.isEmpty())
        return;
    for (auto* arrows : {&fanArrows, &swirlArrows})
        if (vtkSmartPointer<vtkActor> old = arrows->take(key))
            renderer->RemoveActor(old);
    if (enabled) {
        strInterface shown = fan;
        if (shown.patchMaster.trimmed().isEmpty())
            shown.patchMaster = interfaceMasterPatches.value(key, key + QStringLiteral("_master"));
        showFanArrows(shown);
    }
    refresh();
}

// There is one outline for porous and rotating zones alike, so showing either replaces the other.
void setupWindow::highlightPorousZone(const mshZone& zone)
{
    if (!renderer || !vtkWidget)
        return;
    removeActor(zoneOutlineActor);
    zoneOutlineActor = buildZoneOutline(zone);
    if (zoneOutlineActor) {
        renderer->AddActor(zoneOutlineActor);
        refresh();
    }
}

void setupWindow::showRotatingZone(const mshZone& zone, double rpm)
{
    if (!renderer || !vtkWidget)
        return;
    RenderHold hold(this);  // the outline and the arrow draw once
    highlightPorousZone(zone);
    // Removed before the speed is tested, so a change to 0 rpm takes the old arrow away. The sign
    // is ignored only in the test: -300 still gets an arrow, built from -300.
    removeActor(rotationArrowActor);
    if (std::abs(rpm) > 1e-12) {
        rotationArrowActor = buildRotationArrow(zone, rpm);
        if (!rotationArrowActor)
            return;
        renderer->AddActor(rotationArrowActor);
    }
    refresh();
}

// Also removes a rotating zone's outline; its arrow needs clearRotatingArrow.
void setupWindow::clearPorousHighlight(bool doRender)
{
    if (!renderer)
        return;
    removeActor(zoneOutlineActor);
    if (doRender && vtkWidget)
        refresh();
}

void setupWindow::clearRotatingArrow(bool doRender)
{
    if (!renderer)
        return;
    removeActor(rotationArrowActor);
    if (doRender && vtkWidget)
        refresh();
}
