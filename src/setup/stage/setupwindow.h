#pragma once

#include "mesh/meshrecords.h"
#include "platform/gui/renderhold.h"
#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkActor;
class vtkGenericOpenGLRenderWindow;
class vtkOpenFOAMReader;
class vtkPolyData;
class vtkProp;
class vtkRenderer;
class vtkTextActor;

namespace vrix {
class VtkRenderWidget;
}

// The 3-D view of the Setup stage: the Mesh case's boundary as one translucent surface per
// patch, the faint envelope of the closed geometry and the internal interface surfaces. The
// Setup controller colours the patches by boundary kind, highlights domains and patches, and
// lays flow arrows, zone outlines and previews over them. The view only reads the case.
class setupWindow : public QWidget {
    Q_OBJECT
public:
    explicit setupWindow(QWidget* parent = nullptr);
    ~setupWindow() override;

    // Holds back the view's drawing while a caller changes it several times over: the view is
    // drawn once, as the last change left it, when the outermost hold ends. The patch colours
    // asked for meanwhile are set on the patches then, each patch once.
    class RenderHold : public vrix::RenderGate::Hold {
    public:
        explicit RenderHold(setupWindow* view);
        ~RenderHold();
        RenderHold(const RenderHold&) = delete;
        RenderHold& operator=(const RenderHold&) = delete;

    private:
        QPointer<setupWindow> view_;  // a hold may outlive its view
    };

    // A hold for laying on again looks that are most likely there already: when it ends, the
    // view is drawn only if something it shows changed since it was last drawn.
    class RedrawHold {
    public:
        explicit RedrawHold(setupWindow* view);
        RedrawHold(const RedrawHold&) = delete;
        RedrawHold& operator=(const RedrawHold&) = delete;

    private:
        struct OnlyIfChanged {
            explicit OnlyIfChanged(setupWindow* view);
            ~OnlyIfChanged();
            QPointer<setupWindow> view;
        };
        OnlyIfChanged onlyIfChanged_;  // declared first: it still holds when the hold draws
        RenderHold hold_;
    };

    // Removes the ignition or phase preview and shows again what the phase preview hid.
    void clearPreview(bool doRender);
    // The ignition box over the boundary.
    void showIgnitionPreview(const setupIgnition& ignition);
    // The fluid domain (the surface file, else the named patches, else every patch) in the
    // colours of its two phases; false, showing nothing, when that surface is missing, empty or
    // not closed.
    bool previewPhaseDistribution(const setupVofInitialCondition& cfg, const QStringList& patchNames,
                                  const QString& surfaceFile, const QString& phase1Name,
                                  const QString& phase2Name);

    // The fan arrows: all of them removed, or one interface's replaced (neither renders).
    void clearFanArrows();
    void showFanArrows(const strInterface& interface);

    vrix::VtkRenderWidget* renderView() const { return vtkWidget; }
    vtkRenderer* sceneRenderer() const;
    // The shown boundary patches by name.
    QStringList patchNames() const { return patchActors.keys(); }

public slots:
    void clearSetupWindow();
    void setBoundaryView(const QString& dir);
    void setViewSetup(int viewSetup);
    void addInletColor(const QList<strInlet>& inlets);
    void addOutletColor(const QList<strOutlet>& outlets);
    void addWallColor(const QList<strWall>& walls);
    void addSymmetryColor(const QList<strSymmetry>& symmetries);
    void addInterfaceColor(const QList<strInterface>& interfaces);
    void previewFanDirection(const strInterface& fan, bool enabled);
    void highlightInterface(bool on = true);
    void highlightDomain(const QString& domainName, bool includeInterface = true);
    void highlightDomainRole(const QString& fluidRegionName, const QString& solidRegionName,
                             bool fluidRole, bool includeInterface = true);
    void highlightPatches(const QStringList& patchNames, bool includeInterface = true);
    void highlightPorousZone(const mshZone& zone);
    void showRotatingZone(const mshZone& zone, double rpm);
    void clearPorousHighlight(bool doRender = true);
    void clearRotatingArrow(bool doRender = true);
    void resetPatchColors(bool doRender = true);
    void clearPatchColor(const QString& patchName);
    void colorPatch(const QString& patchName, double r, double g, double b, double opacity = 1.0,
                    bool doRender = true);

signals:
    // A left-button release over the view.
    void viewerSelectionCleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct SetupWindowProbe;  // tests read the actors through it
    friend struct EndToEndProbe;     // the end-to-end driver reads the arrows a user sees

    // Resets the clipping range and draws (deferred inside a hold); re-framing resets the
    // camera first.
    void refresh();
    void draw();
    // The newest change of anything the view draws: the window, its renderers, their cameras,
    // lights and props with what each prop draws.
    vtkMTimeType sceneTime() const;
    void reframe();
    // Takes everything off the renderer and forgets every patch and overlay.
    void emptyScene();
    void addPatch(const QString& name, vtkPolyData* surface);
    void addClosedGeometry(const QString& path);
    void addInterfaceSurfaces(const QString& folder);
    void highlightPatch(vtkActor* actor);
    void removeActor(vtkSmartPointer<vtkActor>& actor);
    void removeActors(QMap<QString, vtkSmartPointer<vtkActor>>& actors);
    // Shows the arrow (when there is one) under the name, in place of the one shown there.
    void placeArrow(QMap<QString, vtkSmartPointer<vtkActor>>& arrows, const QString& name,
                    vtkSmartPointer<vtkActor> arrow);
    bool canColor() const;
    // Gives the patch its colour and opacity, at once or, inside a hold, when the hold ends.
    void setPatchLook(vtkActor* actor, double r, double g, double b, double opacity);
    void applyHeldLooks();

    vrix::VtkRenderWidget* vtkWidget = nullptr;
    vtkSmartPointer<vtkRenderer> renderer;
    vtkGenericOpenGLRenderWindow* renderWindow = nullptr;
    vrix::RenderGate renderGate{[this] { draw(); }};
    // While above 0, a drawing of an unchanged scene is dropped; drawnAt is the time of the
    // view's last drawing (0 before the first).
    int unchangedDrawsDropped = 0;
    vtkMTimeType drawnAt = 0;
    // The last colour asked for each patch while holds are open. Recolouring every patch and
    // then setting most of them back (as a reset followed by the kinds' colours does) then leaves
    // those patches' properties untouched, and the renderer keeps their buffers instead of
    // building them again for the next drawing.
    struct HeldLook {
        vtkSmartPointer<vtkActor> actor;
        double rgb[3];
        double opacity;
    };
    QHash<vtkActor*, HeldLook> heldLooks;
    int lookHolds = 0;

    QMap<QString, vtkSmartPointer<vtkActor>> patchActors;
    // Each shown patch's faces as the reader gave them, before its normals were made.
    QMap<QString, vtkSmartPointer<vtkPolyData>> patchFaces;
    QMap<QString, vtkSmartPointer<vtkActor>> inletArrows;
    QMap<QString, vtkSmartPointer<vtkActor>> outletArrows;
    QMap<QString, vtkSmartPointer<vtkActor>> fanArrows;
    QMap<QString, vtkSmartPointer<vtkActor>> swirlArrows;
    QMap<QString, vtkSmartPointer<vtkPolyData>> interfaceSideSurfaces;
    QMap<QString, QString> interfaceMasterPatches;
    vtkSmartPointer<vtkActor> closedGeometryActor;
    vtkSmartPointer<vtkActor> interfaceSurfaceActor;
    vtkSmartPointer<vtkActor> zoneOutlineActor;
    vtkSmartPointer<vtkActor> rotationArrowActor;
    vtkSmartPointer<vtkOpenFOAMReader> boundaryReader;

    vtkSmartPointer<vtkActor> previewBodyActor;
    vtkSmartPointer<vtkActor> previewRegionActor;
    vtkSmartPointer<vtkTextActor> previewLegend;
    QList<QPair<vtkSmartPointer<vtkProp>, int>> hiddenForPreview;
};
