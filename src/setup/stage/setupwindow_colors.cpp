// The Setup view's patch colours by boundary kind, the reset and the highlights.
#include "setup/stage/setupviewbuilders.h"
#include "setup/stage/setupwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"

#include <QSet>

#include <utility>

#include <vtkActor.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

namespace {

constexpr double kWallRgb[3] = {150.0 / 255.0, 110.0 / 255.0, 50.0 / 255.0};

// Ignores case and outer spaces, so " velocity " counts as "Velocity".
bool typeIs(const QString& type, const char* name)
{
    return type.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The midpoint of what the view shows.
QVector3D sceneCentre(vtkRenderer* renderer)
{
    // Hidden props do not count, so the centre moves when the closed geometry is switched off.
    // With x bounds 0 and 4 the centre's x is 2.
    double b[6];
    renderer->ComputeVisiblePropBounds(b);
    return QVector3D(float((b[0] + b[1]) / 2), float((b[2] + b[3]) / 2), float((b[4] + b[5]) / 2));
}

// The lit, slightly translucent look of the interface surfaces when they are not highlighted. It
// sets each value that highlightLook changes, so either look can follow the other with nothing
// left over.
void restLook(vtkProperty* p)
{
    p->SetColor(170.0 / 255.0, 200.0 / 255.0, 200.0 / 255.0);
    p->SetOpacity(0.8);
    p->EdgeVisibilityOff();
    p->LightingOn();
    p->SetAmbient(0.25);
    p->SetDiffuse(0.75);
    p->SetSpecular(0.0);
}

// Flat, opaque white: with lighting off and only the ambient part left, the surface looks equally
// bright from every angle.
void highlightLook(vtkProperty* p)
{
    p->SetColor(1, 1, 1);
    p->SetOpacity(1.0);
    p->EdgeVisibilityOff();
    p->LightingOff();
    p->SetAmbient(1.0);
    p->SetDiffuse(0.0);
    p->SetSpecular(0.0);
}

}  // namespace

setupWindow::RenderHold::RenderHold(setupWindow* view)
    : Hold(view ? &view->renderGate : nullptr), view_(view)
{
    // Counted per view because holds nest: the looks wait until the count is back at 0, so an
    // inner hold that ends early applies nothing.
    if (view)
        ++view->lookHolds;
}

// Runs before the base class's end of the hold, so the drawing sees the colours.
setupWindow::RenderHold::~RenderHold()
{
    // The pointer is null once the view is gone, and then there is no count to lower and no patch
    // to colour.
    if (view_ && --view_->lookHolds == 0)
        view_->applyHeldLooks();
}

// Every patch colour and opacity set in these methods goes through here, so an open hold can
// gather them.
void setupWindow::setPatchLook(vtkActor* actor, double r, double g, double b, double opacity)
{
    if (lookHolds > 0) {
        // Keyed by actor, so a later look replaces an earlier one. If a reset asks for blue at 0.5
        // and the inlet colour then asks for green at 0.8, only the green reaches the property.
        // The entry's smart pointer keeps the actor alive until then, even if it leaves the scene
        // meanwhile.
        heldLooks.insert(actor, HeldLook{actor, {r, g, b}, opacity});
        return;
    }
    // The property notes a change only when a value differs.
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetOpacity(opacity);
}

void setupWindow::applyHeldLooks()
{
    // Empties the member before the looks are applied, so the next hold starts with none. Each
    // actor occurs once, so the order of the loop does not matter.
    const QHash<vtkActor*, HeldLook> looks = std::exchange(heldLooks, {});
    for (const HeldLook& look : looks) {
        look.actor->GetProperty()->SetColor(look.rgb[0], look.rgb[1], look.rgb[2]);
        look.actor->GetProperty()->SetOpacity(look.opacity);
    }
}

// Also asks for the boundary reader, which colorPatch and the highlights do without; the methods
// that colour by boundary kind stop here when it is not set.
bool setupWindow::canColor() const
{
    return renderer && vtkWidget && boundaryReader;
}

// A null arrow leaves the one already shown in place, so a caller that wants it gone must remove
// it first. Taking the old actor out of both map and renderer keeps one arrow per name, even when
// a list names the same patch twice.
void setupWindow::placeArrow(QMap<QString, vtkSmartPointer<vtkActor>>& arrows, const QString& name,
                             vtkSmartPointer<vtkActor> arrow)
{
    if (!arrow)
        return;
    if (vtkSmartPointer<vtkActor> old = arrows.take(name))
        renderer->RemoveActor(old);
    renderer->AddActor(arrow);
    arrows.insert(name, arrow);
}

// Colours the listed patches green and gives each shown one an arrow. Only the arrows are cleared
// first: a patch that has left the list keeps its green until resetPatchColors or another colour
// replaces it.
void setupWindow::addInletColor(const QList<strInlet>& inlets)
{
    if (!canColor())
        return;
    removeActors(inletArrows);
    // Taken once, after the old arrows are gone and before new ones are added, so every arrow is
    // built against the same centre and none shifts it for the next.
    const QVector3D centre = inlets.isEmpty() ? QVector3D() : sceneCentre(renderer);
    for (const strInlet& inlet : inlets) {
        const QString& name = inlet.geometryName;
        colorPatch(name, 0, 1, 0, 0.8, false);
        vtkActor* patch = patchActors.value(name);
        // A name with no shown patch gets neither colour nor arrow, and the remaining inlets are
        // still handled.
        if (!patch)
            continue;
        const bool alongVelocity = typeIs(inlet.inletType, "Velocity") ||
                                   typeIs(inlet.inletType, "Open") ||
                                   typeIs(inlet.inletType, "Freestream");
        // Other inlet types hand the builder a zero vector, whatever velocity their record still
        // holds.
        const QVector3D flow = alongVelocity ? QVector3D(float(inlet.U), float(inlet.V), float(inlet.W))
                                             : QVector3D();
        placeArrow(inletArrows, name,
                   buildInletArrow(patch, centre, flow, typeIs(inlet.inletType, "Freestream"),
                                   patchFaces.value(name)));
    }
    refresh();
}

// Works like addInletColor, in blue, but the arrow is built from the patch and the centre alone,
// with no flow vector.
void setupWindow::addOutletColor(const QList<strOutlet>& outlets)
{
    if (!canColor())
        return;
    removeActors(outletArrows);
    const QVector3D centre = outlets.isEmpty() ? QVector3D() : sceneCentre(renderer);
    for (const strOutlet& outlet : outlets) {
        const QString& name = outlet.geometryName;
        colorPatch(name, 0, 0.4, 1, 0.8, false);
        vtkActor* patch = patchActors.value(name);
        if (!patch)
            continue;
        placeArrow(outletArrows, name, buildOutletArrow(patch, centre));
    }
    refresh();
}

void setupWindow::addWallColor(const QList<strWall>& walls)
{
    if (!canColor())
        return;
    // One wall record can stand for several patches, so its names are expanded first.
    for (const strWall& wall : walls)
        for (const QString& name : wallPatchNames(wall))
            colorPatch(name, kWallRgb[0], kWallRgb[1], kWallRgb[2], 0.8, false);
    refresh();
}

void setupWindow::addSymmetryColor(const QList<strSymmetry>& symmetries)
{
    if (!canColor())
        return;
    for (const strSymmetry& symmetry : symmetries)
        colorPatch(symmetry.geometryName, 1, 1, 0, 0.7, false);
    refresh();
}

// Starts the interfaces afresh: fan arrows and remembered master patches go, and the shared
// interface surface returns to its resting look, hidden. The master patches noted here are what
// previewFanDirection falls back on later.
void setupWindow::addInterfaceColor(const QList<strInterface>& interfaces)
{
    if (!canColor())
        return;
    clearFanArrows();
    interfaceMasterPatches.clear();
    if (interfaceSurfaceActor) {
        restLook(interfaceSurfaceActor->GetProperty());
        interfaceSurfaceActor->SetVisibility(false);
    }
    for (const strInterface& interface : interfaces) {
        interfaceMasterPatches.insert(interface.geometryName.trimmed(), interfaceMasterPatch(interface));
        if (isFanInterface(interface))
            showFanArrows(interface);
        for (const QString& name : interfacePatchNames(interface)) {
            colorPatch(name, 1, 1, 1, 0.9, false);
            if (vtkActor* patch = patchActors.value(name)) {
                // Set directly on the property, so these two take effect at once even inside a
                // hold; a held look carries only colour and opacity.
                patch->GetProperty()->EdgeVisibilityOff();
                patch->GetProperty()->LightingOn();
            }
        }
    }
    refresh();
}

// An unknown patch name is ignored and draws nothing. Callers that colour many patches pass
// doRender as false and refresh once at the end.
void setupWindow::colorPatch(const QString& patchName, double r, double g, double b,
                             double opacity, bool doRender)
{
    if (!renderer || !vtkWidget)
        return;
    vtkActor* actor = patchActors.value(patchName);
    if (!actor)
        return;
    setPatchLook(actor, r, g, b, opacity);
    if (doRender)
        refresh();
}

// Gives back the resting look, the same blue at 0.5 that resetPatchColors sets; the patch stays
// visible.
void setupWindow::clearPatchColor(const QString& patchName)
{
    if (vtkWidget && renderer)
        colorPatch(patchName, 0, 0, 1, 0.5, true);
}

// Returns the patches to their resting blue and drops previews, arrows and zone overlays. The
// highlights only add to what is lit, so a caller switching from one to another resets first. The
// interface surface is not changed in this body; highlightInterface(false) or addInterfaceColor
// hides it.
void setupWindow::resetPatchColors(bool doRender)
{
    clearPreview(false);
    if (!renderer || !vtkWidget)
        return;
    if (closedGeometryActor)
        closedGeometryActor->SetVisibility(true);
    removeActor(zoneOutlineActor);
    removeActor(rotationArrowActor);
    clearFanArrows();
    removeActors(inletArrows);
    removeActors(outletArrows);
    for (const vtkSmartPointer<vtkActor>& actor : std::as_const(patchActors))
        setPatchLook(actor, 0, 0, 1, 0.5);
    if (doRender)
        refresh();
}

void setupWindow::highlightPatch(vtkActor* actor)
{
    setPatchLook(actor, 1, 1, 1, 1.0);
}

// The closed geometry and the interface surface take turns: showing one hides the other.
void setupWindow::highlightInterface(bool on)
{
    if (!vtkWidget || !renderer || !interfaceSurfaceActor || !interfaceSurfaceActor->GetProperty())
        return;
    if (closedGeometryActor)
        closedGeometryActor->SetVisibility(!on);
    interfaceSurfaceActor->SetVisibility(on);
    if (on)
        highlightLook(interfaceSurfaceActor->GetProperty());
    else
        restLook(interfaceSurfaceActor->GetProperty());
    refresh();
}

// Matches the name as a prefix followed by a dash or underscore, ignoring case: "Rotor" lights
// "rotor-wall" and "ROTOR_inlet" but not "rotor2-wall".
void setupWindow::highlightDomain(const QString& domainName, bool includeInterface)
{
    if (!vtkWidget || !renderer)
        return;
    if (closedGeometryActor)
        closedGeometryActor->SetVisibility(false);
    const QString domain = domainName.trimmed().toLower();
    if (domain.isEmpty())
        return;
    RenderHold hold(this);  // the interface highlight and this one draw once
    for (auto it = patchActors.cbegin(); it != patchActors.cend(); ++it) {
        const QString key = it.key().trimmed().toLower();
        if (key.startsWith(domain + QLatin1Char('-')) || key.startsWith(domain + QLatin1Char('_')))
            highlightPatch(it.value());
    }
    if (includeInterface)
        highlightInterface(true);
    refresh();
}

void setupWindow::highlightDomainRole(const QString& fluidRegionName, const QString& solidRegionName,
                                      bool fluidRole, bool includeInterface)
{
    if (!vtkWidget || !renderer)
        return;
    if (closedGeometryActor)
        closedGeometryActor->SetVisibility(false);
    const QString fluid = fluidRegionName.trimmed();
    const QString solid = solidRegionName.trimmed();
    const QString fluidWord = QStringLiteral("fluid");
    const QString solidWord = QStringLiteral("solid");
    // Tells whether any patch name points to a region at all; without one, the roles cannot be
    // told apart by name.
    bool named = false;
    for (auto it = patchActors.cbegin(); it != patchActors.cend() && !named; ++it) {
        const QString key = it.key().trimmed();
        named = !key.isEmpty() && (patchMatchesRegion(key, fluid) || patchMatchesRegion(key, solid) ||
                                   patchMatchesRegion(key, fluidWord) ||
                                   patchMatchesRegion(key, solidWord));
    }
    RenderHold hold(this);
    for (auto it = patchActors.cbegin(); it != patchActors.cend(); ++it) {
        const QString key = it.key().trimmed().toLower();
        if (key.isEmpty())
            continue;
        const bool isSolid = patchMatchesRegion(key, solid) || patchMatchesRegion(key, solidWord);
        const bool isFluid = patchMatchesRegion(key, fluid) || patchMatchesRegion(key, fluidWord);
        const bool open = key.contains(QLatin1String("inlet")) ||
                          key.contains(QLatin1String("outlet")) || key.contains(QLatin1String("sym"));
        const bool wall = key.contains(QLatin1String("wall"));
        // The fluid role takes openings and fluid patches, or every patch not matched as solid
        // when no name points to a region. The solid role takes solid patches, plus walls that
        // match no fluid region when names do tell. An outlet matching the solid region is
        // therefore lit in both roles.
        const bool lit = fluidRole ? (open || isFluid || (!named && !isSolid))
                                   : (isSolid || (named && wall && !isFluid && !open));
        if (lit)
            highlightPatch(it.value());
    }
    if (includeInterface)
        highlightInterface(true);
    refresh();
}

void setupWindow::highlightPatches(const QStringList& patchNames, bool includeInterface)
{
    if (!vtkWidget || !renderer)
        return;
    if (closedGeometryActor)
        closedGeometryActor->SetVisibility(false);
    // Wanted names are trimmed and blanks dropped, then compared with the patch names exactly,
    // including case.
    QSet<QString> wanted;
    for (const QString& name : patchNames)
        if (!name.trimmed().isEmpty())
            wanted.insert(name.trimmed());
    RenderHold hold(this);
    for (auto it = patchActors.cbegin(); it != patchActors.cend(); ++it)
        if (wanted.contains(it.key()))
            highlightPatch(it.value());
    if (includeInterface)
        highlightInterface(true);
    refresh();
}
