#pragma once

#include "post/postrecords.h"
#include "post/view/plotrules.h"
#include "setup/model/material.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector3D>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>

class BarDialog;
class vtkActor;
class vtkDataArray;
class vtkDataSet;
class vtkFieldData;
class vtkGenericOpenGLRenderWindow;
class vtkLookupTable;
class vtkMapper;
class vtkMultiBlockDataSet;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkRenderWindow;
class vtkScalarBarActor;
class vtkTextActor;
class vtkUnstructuredGrid;

namespace vrix {
class VtkRenderWidget;
}

// The camera of the view, saved and given back around an animation.
struct CameraState {
    std::array<double, 3> position{0.0, 0.0, 1.0};
    std::array<double, 3> focalPoint{0.0, 0.0, 0.0};
    std::array<double, 3> viewUp{0.0, 1.0, 0.0};
    double parallelScale = 1.0;
    double viewAngle = 30.0;  // degrees
    bool parallelProjection = false;
};
Q_DECLARE_METATYPE(CameraState)

// The 3-D view of the Result stage: the mesh of the loaded result, the grey interface and
// baffle surfaces, and the field plots on planes and boundary patches with their scalar bars.
// Every plot is saved as an image into the Result folder as soon as it is drawn. The view keeps
// shallow copies of the grids it is given and takes its plot data from them.
class postWindow : public QWidget {
    Q_OBJECT
public:
    explicit postWindow(QWidget* parent = nullptr);
    ~postWindow() override;

    bool meshVisible() const { return meshVisible_; }
    bool contourMeshVisible() const { return contourMeshVisible_; }

    // The data set a field is plotted from: the volume blocks that carry it, merged, or the
    // volume grid; derived arrays added with the view's settings. Null without a volume grid.
    vtkSmartPointer<vtkDataSet> buildSourceGridForField(const QString& field);
    void ensureDerivedPressureFields(vtkDataSet* ds);
    void ensureDerivedMachField(vtkDataSet* ds);
    // The field's title on its scalar bar, with its unit or its phase name.
    QString scalarBarTitle(const QString& field) const;

    // The surface of a patch by its shown name: the baffle's STL of the Mesh case, else the
    // boundary block. Null when neither exists.
    vtkSmartPointer<vtkPolyData> patchSurface(const QString& name);

public slots:
    void clearPostWindow();
    void setEnvironment(double pRef);
    void setMaterial(const setupMaterial& mat);
    void setVofPhaseNames(const QString& phase1, const QString& phase2);
    void setSolverName(const QString& solverName);
    void setVolumeGrid(vtkUnstructuredGrid* grid);
    void setVolumeMB(vtkMultiBlockDataSet* mb);
    void setTransientResultSummary(const QString& summary);
    void setBoundaryMB(vtkMultiBlockDataSet* mb);
    void handleVisibility(int id, const QString& kind, const QString& var, bool visible,
                          const QString& label);
    void setMeshVisible(bool visible);
    void setContourMeshVisible(bool visible);
    void setAllEntitiesVisible(bool visible);
    void drawContourOnPlane(int planeId, const QString& field, const QVector3D& origin,
                            const QVector3D& normal);
    void drawContourOnPatch(const QString& patchName, const QString& oldVar, const QString& newVar);
    void applyBarSettings(bool autoRange, double min, double max, int ticks);
    // Velocity arrows on a plane or a patch, with the settings last applied to the plot or
    // with new ones.
    void drawVectorOnPlane(int planeId, const QVector3D& origin, const QVector3D& normal);
    void drawVectorOnPlane(int planeId, const QVector3D& origin, const QVector3D& normal,
                           const postBarSettings& settings);
    void drawVectorOnPatch(const QString& patchName);
    void drawVectorOnPatch(const QString& patchName, const postBarSettings& settings);
    void setMeshTransparency(int sliderValue);
    void setWFPost(bool wireframe);
    void setViewPost(int viewPost);
    void getInlet(const QStringList& inlets);
    void setResultDir(const QString& dir);

    // The view's current frame (rendered now, so it is current even while the view's updates
    // are off) scaled to 1920 x 1080; false without a name or when nothing could be saved.
    bool saveViewImage(const QString& outputFile);
    void screenShot(bool shot);
    void setPreserveCamera(bool preserve);
    CameraState captureCameraState() const;
    void applyCameraState(const CameraState& state);

signals:
    void meshVisibleChanged(bool visible);
    void contourMeshVisibleChanged(bool visible);
    void viewerSelectionCleared();
    void planeContourBarSettingsChanged(int planeId, const QString& var, bool autoRange,
                                        double minValue, double maxValue, int ticks);
    void planeVectorBarSettingsChanged(int planeId, bool autoRange, double minValue,
                                       double maxValue, int ticks);
    void patchContourBarSettingsChanged(const QString& patchName, const QString& var,
                                        bool autoRange, double minValue, double maxValue,
                                        int ticks);
    void patchVectorBarSettingsChanged(const QString& patchName, bool autoRange, double minValue,
                                       double maxValue, int ticks);
    void setResultValue(const QString& value);
    void pointValueComputed(const QString& label, const QString& variable, const QString& value);
    void planeToPost(const QString& label, const QString& field, bool contour);

private slots:
    void layoutScalarBars();

private:
    friend struct PostWindowProbe;  // tests read the actors through it

    bool eventFilter(QObject* watched, QEvent* event) override;
    void render();
    void removeFieldPlots();
    void rebuildMeshActors();
    void rebuildInterfaceActor();
    void updateInterfaceActorVisibility();
    void refreshMeshActors();
    vtkSmartPointer<vtkPolyData> internalBaffleSurface(const QString& key);
    vtkSmartPointer<vtkPolyData> boundaryPatchSurface(const QString& name);
    setupMaterial derivedMaterial() const;
    void removeContourFor(int planeId, const QString& var);
    void removePatchContour(const QString& patch, const QString& var);
    void removeContourKey(const QString& key);
    void removeVectorFor(int planeId, const QString& var);
    void removePatchVector(const QString& patch);
    void removeVectorKey(const QString& key);
    // The arrows of a surface that carries the vector arrays, stored under the key.
    void drawVectorGlyphs(const QString& key, vtkPolyData* surface);
    const postPlane* planeById(int id) const;
    void applyStreamBarSettings(const postBarSettings& settings);
    void applyVectorBarSettings(const QStringList& parts, bool autoRange, double min, double max,
                                int ticks);
    void prepareVelocity(vtkDataSet* surface);
    postBarSettings contourRange(const QString& key, const QString& field, vtkDataArray* colours,
                                 double range[2]);
    vtkSmartPointer<vtkScalarBarActor> addScalarBar(vtkLookupTable* table, const QString& title,
                                                    int ticks);
    // The lookup table, mapper, title and ticks of a contour coloured by `found` (a vector by
    // its magnitude), its range recorded under the key; false when there is nothing to colour.
    struct ContourColouring {
        vtkSmartPointer<vtkLookupTable> table;
        vtkSmartPointer<vtkPolyDataMapper> mapper;
        QString title;
        int ticks = 5;
    };
    bool colourContour(const QString& key, const QString& var, vtkPolyData* surface,
                       vtkDataArray* found, bool cellData, const postBarSettings& previous,
                       ContourColouring& out);
    void storeContour(const QString& key, vtkActor* actor, vtkScalarBarActor* bar,
                      vtkLookupTable* table, vtkPolyDataMapper* mapper);
    void savePlotImage(const QString& key, const QString& fileName);

    vtkSmartPointer<vtkRenderer> renderer;
    vrix::VtkRenderWidget* renderWidget = nullptr;
    vtkGenericOpenGLRenderWindow* renderWindow = nullptr;
    BarDialog* barDialog = nullptr;

    vtkSmartPointer<vtkUnstructuredGrid> volumeGrid;
    vtkSmartPointer<vtkMultiBlockDataSet> volumeMB;
    vtkSmartPointer<vtkMultiBlockDataSet> boundaryMB;
    vtkSmartPointer<vtkPolyData> meshSurface;
    double gridDiagonal = 0.0;

    vtkSmartPointer<vtkActor> meshSurfaceActor;
    vtkSmartPointer<vtkActor> meshEdgeActor;
    vtkSmartPointer<vtkActor> interfaceActor;
    bool meshVisible_ = true;
    bool contourMeshVisible_ = false;
    bool preserveCamera = false;

    QList<postPoint> points;
    QList<postLine> lines;
    QList<postPlane> planes;
    QList<postPatch> patches;
    QMap<int, vtkSmartPointer<vtkActor>> pointActors;
    QMap<int, vtkSmartPointer<vtkActor>> lineActors;
    QMap<int, vtkSmartPointer<vtkActor>> planeActors;

    QMap<QString, vtkSmartPointer<vtkActor>> contourActors;
    QMap<QString, vtkSmartPointer<vtkActor>> contourMeshActors;
    QMap<QString, vtkSmartPointer<vtkScalarBarActor>> contourBars;
    QMap<QString, vtkSmartPointer<vtkActor>> vectorActors;
    QMap<QString, vtkSmartPointer<vtkScalarBarActor>> vectorBars;
    QMap<QString, vtkSmartPointer<vtkLookupTable>> contourTables;
    QMap<QString, vtkSmartPointer<vtkPolyDataMapper>> contourMappers;
    QMap<QString, vtkSmartPointer<vtkLookupTable>> vectorTables;
    QMap<QString, vtkSmartPointer<vtkMapper>> vectorMappers;
    QMap<QString, postBarSettings> appliedContourSettings;
    QMap<QString, postBarSettings> appliedVectorSettings;
    QString activeBarKey;
    bool activeBarIsContour = false;
    QStringList streamSources;

    double pRef = 101325.0;
    double density = 1.0;
    double specificHeat = 1006.43;
    double molecularWeight = 28.966;
    QString solverName;
    QString phase1Name;
    QString phase2Name;

    QString resultDir;
    QString projectDir;

    QString transientSummary;
    vtkSmartPointer<vtkTextActor> summaryActor;

    QMap<QString, vtkSmartPointer<vtkPolyData>> baffleSurfaces;
    QMap<QString, vtkSmartPointer<vtkPolyData>> boundarySurfaces;
};
