#pragma once

#include "mesh/meshrecords.h"
#include "mesh/stage/meshquality.h"
#include "platform/gui/renderhold.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <array>
#include <future>
#include <memory>

class vtkActor;
class vtkCubeAxesActor;
class vtkDataSet;
class vtkDataSetSurfaceFilter;
class vtkGenericOpenGLRenderWindow;
class vtkHandleWidget;
class vtkOpenFOAMReader;
class vtkPlane;
class vtkPolyData;
class vtkRenderer;
class vtkTableBasedClipDataSet;
class vtkUnstructuredGrid;
class MeshSectionHandleRepresentation;

namespace vrix {
class VtkRenderWidget;
}
namespace vrix::mesh {
struct StlVertexLines;
}

// One region of the shown volume mesh: its cells, their quality and the name the view gives it.
struct MeshRegionEntry {
    vtkSmartPointer<vtkUnstructuredGrid> grid;
    MeshQualityDistribution distribution;
    QString name;
};

// A region's name and a private copy of its cells (geometry only) for a worker thread.
struct MeshRegionSnapshot {
    QString name;
    vtkSmartPointer<vtkUnstructuredGrid> grid;
};

// The 3-D view of the Mesh stage: the exported closed geometry, the native surface preview or
// the volume mesh of the Mesh case folder, with its section, the size and zone previews and the
// highlight of cells by quality band. Every change of content reports the geometry volume, the
// share of sharp edges and the quality distribution.
class meshWindow : public QWidget {
    Q_OBJECT
public:
    explicit meshWindow(QWidget* parent = nullptr);
    ~meshWindow() override;

    // Holds back the view's drawing while a caller changes it several times over: the view is
    // drawn once, as the last change left it, when the outermost hold ends.
    class RenderHold : public vrix::RenderGate::Hold {
    public:
        explicit RenderHold(meshWindow* view) : Hold(view ? &view->renderGate : nullptr) {}
    };

    // Deep copies of the regions that have cells, without their data arrays.
    QList<MeshRegionSnapshot> regionSnapshots() const;
    // Whether a mesh handed to the view while it was hidden is still to be read: it is read
    // when the view is first shown or its cells are first asked for.
    bool meshReadPending() const { return !pendingMeshCase.isEmpty(); }
    // Highlights the listed cells of one region (ids outside it are skipped); without ids and
    // with `zoom`, the whole region.
    void selectRegionCells(int regionIndex, const QList<qint64>& cellIds, bool zoom);

    vrix::VtkRenderWidget* renderView() const { return renderWidget; }
    vtkRenderer* sceneRenderer() const;
    const QList<MeshRegionEntry>& regions() const;
    vtkUnstructuredGrid* shownGrid() const;
    QString surfaceFolder() const { return triSurfaceFolder; }
    int currentSectionAxis() const { return sectionAxis; }
    double currentSectionPercent() const { return sectionPositionPercent; }

    // Does ahead what setGeoView makes of the file alone (its surface with normals, volume and
    // share of sharp edges), for a caller that has time while waiting for something else; kept
    // while the file is unchanged.
    void prepareGeoView(const QString& stlPath);
    // The same made on a worker thread of the vertex lines of a file about to be written, while
    // the caller writes it; taken for the file once these lines are its shared reading.
    void prepareGeoView(std::shared_ptr<const vrix::mesh::StlVertexLines> lines);

public slots:
    void setGeoView(const QString& stlPath);
    void setNativeSurfaceView(const QString& stlPath);
    void setMeshView(const QString& meshDir);
    void clearMeshWindow();
    void setViewMesh(int viewMesh);
    void setWFMesh(bool wireframe);
    void setCubeAxesVisible(bool visible);

    void setSection(int cross);
    void setSectionPosition(double positionPercent);

    void previewGlobalCellSize(double size);
    void clearGlobalCellPreview();
    void previewSurfaceRefinement(const QString& surfaceName, double size);
    void clearSurfacePreview();
    void setRefinementBoxes(const QList<mshZone>& boxes);
    void showRefinementZone(const QString& zoneType, double x1, double y1, double z1, double x2,
                            double y2, double z2, double x3, double y3, double z3);
    void showRefinementCellBox(double x, double y, double z, double size);
    void clearRefinementBox();
    void showQualityCells(bool skewness, int bin);
    void clearQualitySelection();

signals:
    void geometryVolumeChanged(double volume);
    void sharpFractionToMesh(double sharpFraction);
    void meshQualityChanged(const MeshQualityDistribution& distribution);
    void createSurfaceMeshRequested(const QPoint& globalPos);
    void createRefinementRequested(const QPoint& globalPos);
    void sectionChanged(int axis, double positionPercent);
    void qualitySelectionCleared();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend struct MeshWindowProbe;  // tests read the actors through it

    void readMesh(const QString& caseFile);
    // Reads the mesh still pending, if any; const for the accessors that hand out its cells.
    void readPendingMesh() const;

    void initActorsAndPipelines();
    void initSection();
    void commonReset();
    vtkCubeAxesActor* axes();
    // Draws now, or once at the end of the open holds.
    void render();
    void draw();
    void openContextMenu(int x, int y);
    void refreshGlobalCellPreview();
    void highlight(vtkDataSet* cells, bool zoom);
    void buildSectionHandle(int axis);
    void sectionHandleMoved();
    vtkSmartPointer<vtkActor> zoneActor(const mshZone& zone) const;

    // The closed geometry as the view shows it, with the reading it was made from.
    struct ClosedGeometryView {
        QString path;
        std::shared_ptr<const vrix::mesh::StlVertexLines> lines;
        vtkSmartPointer<vtkPolyData> surface;
        double volume = 0.0;
        double sharpFraction = 0.0;
    };
    const ClosedGeometryView& closedGeometryView(const QString& path);
    static ClosedGeometryView
    closedGeometryOf(std::shared_ptr<const vrix::mesh::StlVertexLines> lines, vtkPolyData* read);

    vrix::VtkRenderWidget* renderWidget = nullptr;
    vtkSmartPointer<vtkRenderer> renderer;
    vtkSmartPointer<vtkRenderer> overlayRenderer;
    vtkGenericOpenGLRenderWindow* renderWindow = nullptr;
    vrix::RenderGate renderGate{[this] { draw(); }};
    // The scale axes, built the first time they are needed (none at start: they are hidden until
    // asked for); read through axes().
    vtkSmartPointer<vtkCubeAxesActor> cubeAxes;
    vtkSmartPointer<vtkActor> geometryActor;
    vtkSmartPointer<vtkActor> internalSurfaceActor;
    vtkSmartPointer<vtkActor> meshSurfaceActor;
    vtkSmartPointer<vtkActor> meshEdgeActor;
    vtkSmartPointer<vtkOpenFOAMReader> foamReader;
    vtkSmartPointer<vtkUnstructuredGrid> meshGrid;
    QList<MeshRegionEntry> meshRegions;
    QString pendingMeshCase;
    QString triSurfaceFolder;
    ClosedGeometryView preparedGeometry;
    std::future<ClosedGeometryView> pendingGeometry;

    // Section.
    int sectionAxis = 0;
    double sectionPositionPercent = 50.0;
    vtkSmartPointer<vtkPlane> sectionPlane;
    vtkSmartPointer<vtkTableBasedClipDataSet> sectionClip;
    vtkSmartPointer<vtkDataSetSurfaceFilter> sectionSurface;
    vtkSmartPointer<vtkActor> sectionActor;
    vtkSmartPointer<MeshSectionHandleRepresentation> sectionHandle;
    vtkSmartPointer<vtkHandleWidget> sectionHandleWidget;
    unsigned long renderStartObserver = 0;

    // Previews and highlight.
    vtkSmartPointer<vtkActor> globalCellPreviewActor;
    double globalCellSize = 0.0;
    bool globalCellPreviewOn = false;
    vtkSmartPointer<vtkActor> surfacePreviewActor;
    vtkSmartPointer<vtkActor> localCellPreviewActor;
    QList<vtkSmartPointer<vtkActor>> zoneActors;
    vtkSmartPointer<vtkActor> zonePreviewActor;
    vtkSmartPointer<vtkActor> cellBoxPreviewActor;
    vtkSmartPointer<vtkActor> highlightActor;
    bool qualitySelectionActive = false;
    std::array<bool, 4> savedVisibility{};  // mesh surface, mesh edges, section, internal surfaces
};
