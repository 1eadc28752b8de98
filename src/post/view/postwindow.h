#pragma once

#include "post/postrecords.h"
#include "platform/gui/renderhold.h"
#include "platform/gui/vtkrenderwidget.h"
#include "base/fieldunits.h"
#include "post/view/plotrules.h"
#include "setup/model/material.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector3D>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class BarDialog;
class QImage;
class QTimer;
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

// The quad drawn for a plane: the rectangle in the plane's own axes that covers the projection
// of the bounds, 10 % larger; corners in drawing order. A zero normal stands for (1, 0, 0).
std::array<QVector3D, 4> planeQuad(const QVector3D& origin, const QVector3D& normal,
                                   const double bounds[6]);

// Two plots' settings draw the same: min and max count only under a manual range, and NaN
// equals nothing. (The records' own equality compares every field.)
bool samePlotSettings(const postBarSettings& a, const postBarSettings& b);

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

    // Holds back the view's drawing while a caller changes it several times over (showing or
    // hiding each plot of the tree, say): the view is drawn once, as the last change left it,
    // when the outermost hold ends.
    // Holds the view's drawings back, the paints the window gives it among them: the view is
    // drawn once, as the last change left it, when the outermost hold ends.
    class RenderHold : public vrix::RenderGate::Hold {
    public:
        explicit RenderHold(postWindow* view);
        ~RenderHold();
        RenderHold(const RenderHold&) = delete;
        RenderHold& operator=(const RenderHold&) = delete;

    private:
        QPointer<vrix::VtkRenderWidget> widget_;
    };

    bool meshVisible() const { return meshVisible_; }
    bool contourMeshVisible() const { return contourMeshVisible_; }

    // The data set a field is plotted from: the volume blocks that carry it, merged, or the
    // volume grid; derived arrays added with the view's settings. Null without a volume grid.
    vtkSmartPointer<vtkDataSet> buildSourceGridForField(const QString& field);
    // The field's source grid, or the volume grid when there is none of its own.
    vtkSmartPointer<vtkDataSet> plotSourceGrid(const QString& field);
    void ensureDerivedPressureFields(vtkDataSet* ds);
    void ensureDerivedMachField(vtkDataSet* ds);
    // The field's title on its scalar bar, with its unit or its phase name.
    QString scalarBarTitle(const QString& field) const;

    // The surface of a patch by its shown name: the baffle's STL of the Mesh case, else the
    // boundary block. Null when neither exists.
    vtkSmartPointer<vtkPolyData> patchSurface(const QString& name);

public slots:
    void clearPostWindow();
    // Makes the lists the view's and redraws only the entities and plots that changed.
    void setPostData(const QList<postPoint>& pts, const QList<postLine>& lns,
                     const QList<postPlane>& pls, const QList<postPatch>& pas);
    void drawPoint(const postPoint& pntIn);
    void drawLine(const postLine& ln);
    void drawPlane(const postPlane& pl);
    void drawTempPoint(const QVector3D& p);
    void removeTPoint();
    void highlightSelection(int id, const QString& kind, const QString& label);
    void clearSelectionHighlight();
    void setEnvironment(double pRef);
    void setMaterial(const setupMaterial& mat);
    void setVofPhaseNames(const QString& phase1, const QString& phase2);
    // The bars' labels and titles in the unit system chosen now.
    void refreshUnits();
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
    // Streamlines of "U" from the first source patch, traced backward from an outlet.
    void setStreamSource(const QString& patch, bool outlet, int count, bool animate = false);
    void drawStream(bool stream);
    bool hasStreamlines() const { return streamActor != nullptr; }
    // One isosurface at a time; "QCriterion" is computed by the view from the velocity.
    bool isoFieldRange(const QString& field, double& minimum, double& maximum);
    bool drawIsosurface(const QString& field, double value, double opacity);
    void clearIsosurface();
    void setResultDir(const QString& dir);

    // The view's current frame (rendered now, so it is current even while the view's updates
    // are off) scaled to 1920 x 1080: null when there is nothing to grab; saved, false without
    // a name or when nothing could be saved.
    QImage viewImage();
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
    // Moves every ball along its streamline to where the elapsed time puts it.
    void stepBalls();

private:
    friend struct PostWindowProbe;  // tests read the actors through it
    friend struct EndToEndProbe;    // the end-to-end driver finds the colour bars to click

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens the bar dialog for the visible scalar bar under the position; false when none is.
    bool openBarDialogAt(const QPointF& position, const QPoint& globalPosition);
    // Draws now, or at the end of the outermost hold.
    void render();
    void draw();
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
    void removeUnwantedPlots();
    void redrawChangedPlots(const QSet<int>& moved);
    void restoreEntityLooks();
    void highlightPatch(const QString& name);
    void removeVectorFor(int planeId, const QString& var);
    void removePatchVector(const QString& patch);
    void removeVectorKey(const QString& key);
    // The arrows of a surface that carries the vector arrays, stored under the key.
    void drawVectorGlyphs(const QString& key, vtkPolyData* surface);
    const postPlane* planeById(int id) const;
    void startBallAnimation(vtkPolyData* lines);
    void stopBallAnimation();
    bool buildStreamlines();
    bool buildIsosurface(const QString& field, double value, double opacity, bool showMessages);
    void dropIsosurfaceGrids();
    void applyStreamBarSettings(const postBarSettings& settings);
    void applyVectorBarSettings(const QStringList& parts, bool autoRange, double min, double max,
                                int ticks);
    void prepareVelocity(vtkDataSet* surface);
    postBarSettings contourRange(const QString& key, const QString& field, vtkDataArray* colours,
                                 double range[2]);
    // A scalar bar of `field` coloured by `table`: its labels and title in the chosen unit
    // system, its own table following every change of `table`'s range.
    vtkSmartPointer<vtkScalarBarActor> addScalarBar(vtkLookupTable* table, const QString& title,
                                                    int ticks, const QString& field);
    // Every bar's range and title again in the unit system chosen now, laid out for them.
    void refreshBarUnits();
    // The unit of the field a bar's key names (a vector's or a streamline's is the velocity's).
    static const ResultFieldUnit* barUnit(const QString& key, bool contour);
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
    // Renders the scene for the image and after it; false, without rendering, when the name is
    // refused. The image is for the report: its bar reads SI whatever the view shows.
    bool savePlotImage(const QString& key, const QString& fileName);

    vtkSmartPointer<vtkRenderer> renderer;
    vrix::VtkRenderWidget* renderWidget = nullptr;
    vtkGenericOpenGLRenderWindow* renderWindow = nullptr;
    vrix::RenderGate renderGate{[this] { draw(); }};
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
    vtkSmartPointer<vtkActor> tempPointActor;
    vtkSmartPointer<vtkActor> highlightActor;

    QMap<QString, vtkSmartPointer<vtkActor>> contourActors;
    QMap<QString, vtkSmartPointer<vtkActor>> contourMeshActors;
    QMap<QString, vtkSmartPointer<vtkScalarBarActor>> contourBars;
    QMap<QString, vtkSmartPointer<vtkActor>> vectorActors;
    QMap<QString, vtkSmartPointer<vtkScalarBarActor>> vectorBars;
    QMap<QString, vtkSmartPointer<vtkLookupTable>> contourTables;
    QMap<QString, vtkSmartPointer<vtkPolyDataMapper>> contourMappers;
    QMap<QString, vtkSmartPointer<vtkLookupTable>> vectorTables;
    QMap<QString, vtkSmartPointer<vtkMapper>> vectorMappers;
    // Each bar's title without its unit and its field, for a change of units.
    QHash<vtkScalarBarActor*, std::pair<QString, QString>> barTitles;
    QMap<QString, postBarSettings> appliedContourSettings;
    QMap<QString, postBarSettings> appliedVectorSettings;
    QString activeBarKey;
    bool activeBarIsContour = false;
    QStringList streamSources;
    bool streamOutlet = false;
    int streamSeedCount = 100;
    bool streamAnimate = false;
    vtkSmartPointer<vtkActor> streamActor;
    vtkSmartPointer<vtkActor> ballActor;
    vtkSmartPointer<vtkPolyData> ballPoints;
    struct BallTrack {
        std::vector<std::array<double, 3>> points;
        std::vector<double> lengths;  // arc length at each point, the first 0
    };
    std::vector<BallTrack> ballTracks;
    double ballSpeed = 0.0;  // length per second
    QTimer* ballTimer = nullptr;
    QElapsedTimer ballClock;
    // Milliseconds since the balls started; the elapsed timer unless a test sets a clock.
    std::function<qint64()> ballClockOverride;

    QString isoField;
    double isoValue = 0.0;
    double isoOpacity = 0.5;
    vtkSmartPointer<vtkActor> isoActor;
    vtkSmartPointer<vtkUnstructuredGrid> isoPreparedGrid;
    QString isoPreparedField;
    vtkSmartPointer<vtkUnstructuredGrid> qCriterionGrid;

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
