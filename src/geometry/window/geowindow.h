#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/mesh.h"
#include "geometry/window/patternoptionstype.h"
#include "geometry/window/sketchconstruction.h"
#include "geometry/window/sketchplane.h"
#include "geometry/window/sketchvalue.h"
#include "geometry/window/viewcamera.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QColor;
class QCursor;
class QAbstractButton;
class QFrame;
class QMenu;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class vtkActor;
class vtkActor2D;
class vtkCamera;
class vtkCellPicker;
class vtkCubeAxesActor;
class vtkPointPicker;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkPolyDataMapper2D;
class vtkProp;
class vtkRenderer;
class vtkTextActor;
class DimensionOverlay;
class SketchHandleEditor;
class SketchPattern;
class SketchRotation;
class SketchTranslation;
class GeometryMouseStyle;
namespace vrix {
class VtkRenderWidget;
}
namespace vrix::geometry {
struct Solid;
struct Surface;
}

// A 24 x 24 cross cursor in the given colour over a darker, wider cross, hot spot in the middle.
QCursor makeCrosshairCursor(const QColor& colour);

// The 3-D view and sketch editor of the Geometry stage. It draws what the stage shows (named
// points, curves, surfaces and bodies), the sketch plane with its grid and axes and the tools'
// previews, and reports what the user picks or asks for through its signals. It never builds
// geometry. All changes are drawn by one deferred render per turn of the event loop.
//
// The implementation is split by concern: construction and rendering (geowindow.cpp,
// geowindow_build.cpp), selection and camera fits (geowindow_selection.cpp), modes and
// settings (geowindow_modes.cpp), the named scene (geowindow_scene.cpp), grid and overlays
// (geowindow_overlays.cpp), visibility and display overlays (geowindow_visibility.cpp), picking
// and snapping (geowindow_picking.cpp), hover (geowindow_hover.cpp), input
// (geowindow_events.cpp), the creation tools and their preview (geowindow_creation.cpp), the
// value panel (geowindow_valuepanel.cpp), handle editing (geowindow_handles.cpp), the round
// and trim tools (geowindow_roundtrim.cpp), the pattern tool (geowindow_pattern.cpp), the
// rotation and translation tools (geowindow_transform.cpp), the loop and revolve-axis picks
// (geowindow_pickedges.cpp), the operation previews (geowindow_previews.cpp), the sketch and
// spatial mirror tools (geowindow_mirror.cpp) and the measure tool (geowindow_measure.cpp).
class geoWindow : public QWidget {
    Q_OBJECT
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;
    using FaceSets = QMap<QString, QSet<int>>;
    using SketchPlane = vrix::geoview::SketchPlane;

    // Which entities a click takes (setSketchActiveTool).
    enum SelectionMode : int {
        AnyEntity = 0,
        PointMultiPick = 1,
        EdgeMultiPick = 2,
        FacePick = 3,
        PullFacePick = 4,
        BodyPick = 5,
        BodyOrPlanePick = 6
    };

    // A shape under the cursor with the face index of the cell hit (-1 when not asked for).
    struct ShapePick {
        QString name;
        int face = -1;
    };

    explicit geoWindow(QWidget* parent = nullptr);
    ~geoWindow() override;

    vrix::VtkRenderWidget* renderWidget() const { return vtkWidget; }
    vtkRenderer* viewRenderer() const;

    // Modes and settings the Geometry stage reads.
    bool sketchModeEnabled() const { return sketchMode; }
    bool sketchEditModeEnabled() const { return editMode; }
    bool originAxesShown() const { return originAxesVisible; }
    bool sketchAxesShown() const { return sketchAxesVisible; }
    double manualSketchGridSpacing() const { return manualGridSpacing; }
    int polygonSides() const { return polygonSideCount; }

    // Sketch plane: normal U x V, the dominant axis of the normal (-1 outside sketch mode), and
    // points and offsets moved onto the plane along that axis.
    Point3 sketchPlaneNormal() const { return plane.normal(); }
    int sketchNormalAxis() const;
    Point3 snapPointToSketchPlane(Point3 p) const;
    Point3 snapVectorToSketchPlane(Point3 v) const;
    bool isOnSketchPlane(Point3 p) const { return plane.contains(p); }

    // Whether the entity is drawn: visible, and in sketch mode on the sketch plane (bodies, and
    // construction planes while a face is picked, stay).
    bool isEntityShown(const QString& name) const;
    // A visible sketch point or curve lying on the sketch plane (false outside sketch mode).
    bool isSketchEntityOnPlane(const QString& name) const;
    // Union of the visible geometry's bounds, widened for flat scenes; false when nothing shows.
    bool visibleGeometryBounds(vrix::geoview::Bounds& bounds) const;
    // A visible point as one-vertex poly data, else the drawn data of a visible curve or shape.
    vtkSmartPointer<vtkPolyData> entityPolyData(const QString& name) const;

    // Widget position (logical pixels) to the sketch plane, optionally on the grid.
    bool displayToSketchPlane(QPointF pos, bool snapToGrid, Point3& out) const;
    // The creation tools' plane point with grid and end-point snapping as the user set them.
    bool snappedSketchPoint(QPointF pos, Point3& out, QString& edgeName) const;
    // The nearest open curve end within 8 pixels on the plane, honouring the arc and ellipse
    // constraints of a construction in progress.
    bool snapToEdgeEndpoint(QPointF pos, const QSet<QString>& excluded, Point3& out,
                            QString& edgeName) const;
    // The cursor point of the multi-click creation tools: a sketch point under the cursor, else
    // the snapped plane point, held on the arc's circle or the ellipse's minor axis.
    bool constrainedSketchPoint(QPointF pos, Point3& out, QString& pointName,
                                QString& edgeName) const;
    Point3 ellipseMinorDirection() const;
    // Target of the translation, rotation and handle drags.
    bool snappedDragPoint(QPointF pos, bool keepMovedEntities, Point3& out) const;

    // Pickers (empty name or -1 when nothing qualifies).
    QString pickSketchPoint(QPointF pos, bool force) const;
    QString pickGeometryEdge(QPointF pos, bool force) const;
    ShapePick pickShape(QPointF pos, bool faceIndexWanted, bool namingPick) const;
    QString pickAnyEntity(QPointF pos) const;

    // Previews of the modelling operations and the picks they offer (geowindow_pickedges.cpp,
    // geowindow_previews.cpp, geowindow_mirror.cpp). The stage hands over what to draw; the
    // view computes none of the operations itself.
    // The enclosure's wireframe; null (or an invalid solid) hides it.
    void setEnclosurePreview(const vrix::geometry::Solid* solid);
    // The loops Edge surface and Fill offer (one pickable line each, numbered in order; an empty
    // list ends the pick; with pass-through, clicks off the loops and keys other than Esc go on
    // to the other tools), which of them are chosen and the caps that would fill them.
    void setLoopPreview(const std::vector<std::vector<vrix::geometry::Point3>>& loops,
                        bool passThrough);
    void setPickEdges(const QSet<int>& selected,
                      const std::vector<vrix::geometry::Surface>& caps);
    // The pull arrow from the face centre `base` towards `farPoint` (the face normal at preview
    // length), the signed distance it shows, and the revolve arrow about an axis through a
    // profile point, the angle in degrees.
    void setPullFace(Point3 base, Point3 farPoint, bool show, bool revolve);
    void setPullDistance(double metres);
    void setRevolvePreview(Point3 axisOrigin, Point3 axisDirection, Point3 profilePoint,
                           double degrees);
    // The origin axes are offered as the revolve axis.
    void setPullMode(bool revolveAxisPick);
    void highlightOriginAxis(int axis);
    // The offered loop under the cursor, -1 when none or when a body hides it.
    int pickFillLoopEdge(QPointF pos) const;
    // The origin axis (0 X, 1 Y, 2 Z) under the cursor while the revolve axis is picked; -1 near
    // the origin, behind geometry or when none.
    int pickOriginAxis(QPointF pos) const;
    // The sketch and spatial mirror tools: an entity chosen elsewhere, and what lies under the
    // cursor for them (a sketch entity; the sketch axis 0 U, 1 V; the plane widget 0 XY, 1 YZ,
    // 2 XZ; empty or -1 when none).
    void selectSketchMirrorEntity(const QString& name);
    void selectSpatialMirrorEntity(const QString& name);
    QString pickMirrorEntity(QPointF pos) const;
    int pickSketchAxis(QPointF pos) const;
    int pickMirrorPlaneWidget(QPointF pos) const;

    // Tool predicates: which tool takes the mouse now.
    bool isMultiClickToolArmed() const;
    bool isDimensionToolActive() const;
    bool isEditModeActive() const;
    bool isMirrorToolActive() const;
    bool isPatternToolActive() const;
    bool isRoundToolActive() const;
    bool isTrimToolActive() const;
    bool isSpatialMirrorToolActive() const;
    bool sketchCreationReady() const;
    bool sketchConstructionInProgress() const { return construction.inProgress(); }
    // The round tool holds two straight sketch edges on the plane and takes the mouse.
    bool sketchRoundReady() const;
    // Sketch mode with the rotation or translation tool on, outside edit mode and every other
    // mode; and the entities the tools carry.
    bool sketchRotationActive() const;
    bool sketchTranslationActive() const;
    QString sketchRotationEntity() const;
    QString sketchTranslationEntity() const;
    // The visible sketch edge nearest the cursor within 8 pixels (straight ones only for the
    // round tool) while the trim or round tool takes the mouse.
    QString pickNearestSketchEdge(QPointF pos) const;

    // The placed measurements for the project file (those whose items still qualify).
    QJsonArray measurementsToJson() const;

public slots:
    // Scene.
    void clearGeometry();
    void setPoint(const QString& name, double x, double y, double z);
    void removePoint(const QString& name);
    void renamePoint(const QString& oldName, const QString& newName);
    void setPointVisible(const QString& name, bool visible);
    void showEdgePolyline(const QString& name, const QList<vrix::geometry::Point3>& points);
    void setNativeEdge(const QString& name, const vrix::geometry::Edge& edge);
    // `edgeLines`, when given, are the body's edge lines as its model knows them (the same
    // lines bodyEdgeLines finds): the overlay draws them while none of the body's faces is
    // hidden, rather than finding them again in the triangulation.
    void showShape(const QString& name, vtkPolyData* triangulation, bool isBody,
                   bool isConstruction, vtkPolyData* edgeLines = nullptr);
    void setGeometryVisibility(const QString& name, bool visible);
    // Faces drawn hidden, per shape.
    void setFaceNames(const QMap<QString, QSet<int>>& hiddenFaces);
    void renameShape(const QString& oldName, const QString& newName);
    void forgetGeometry(const QString& name);
    void setDimensionEdges(const QString& name, const std::vector<vrix::geometry::Edge>& edges);
    void setDimensionSurface(const QString& name, vrix::geometry::SolidMesh mesh,
                             bool closedSolid);
    void setDimensionBody(const QString& name, std::vector<double> faceAreas,
                          std::vector<vrix::geometry::Point3> faceCentres, double volume,
                          vrix::geometry::Point3 centroid);

    // Selection, highlighting and camera fits.
    void clearSelection();
    void clearPreview();
    void clearSpatialMirrorReference();
    void highlightGeometry(const QString& name);
    void highlightGeometryFaces(const QMap<QString, QSet<int>>& faces, const QString& body);
    void highlightBodyEdge(const QString& body, const std::vector<vrix::geometry::Point3>& points);
    void highlightPoint(const QString& name);
    void focusOnAllGeometry(bool explicitFit = false);
    void focusOnGeometry(const QStringList& names, int faceIndex = -1,
                         const std::vector<vrix::geometry::Point3>& edge = {});
    void restyleActors();
    void rebuildPointActor(bool refit);
    void requestRender();

    // Tool arming: each flag is independent; the stage keeps at most one on.
    void setSketchPointPlacement(bool enabled);
    void setSketchLinePlacement(bool enabled);
    void setSketchArcPlacement(bool enabled);
    void setSketchCirclePlacement(bool enabled);
    void setSketchEllipsePlacement(bool enabled);
    void setSketchCurvePlacement(bool enabled);
    void setSketchRectanglePlacement(bool enabled);
    void setSketchPolygonPlacement(bool enabled);
    void setSketchTrimPlacement(bool enabled);
    void setSketchRoundPlacement(bool enabled);
    void setSketchMirrorPlacement(bool enabled);
    void setSketchPatternPlacement(bool enabled);
    void setSpatialMirrorPlacement(bool enabled);

    // Modes and settings.
    void setSketchActiveTool(int mode);
    void setSketchMode(bool enabled);
    void setSketchEditMode(bool enabled);
    void setSketchFacePicking(bool picking);
    void setSketchPlane(int plane);
    bool setSketchPlaneFromFace(const QString& name, int faceIndex);
    void setSketchDimensionsEnabled(bool enabled);
    void setSketchGridVisible(bool visible);
    void setSketchGridManual(bool manual);
    bool setManualSketchGridSpacing(double spacing);
    void setSketchGridUnits(double metersPerUnit, const QString& unit);
    void setSketchSnapEnabled(bool enabled);
    void setOriginAxesVisible(bool visible);
    void setSketchAxesVisible(bool visible);
    bool setSketchPolygonSides(int polygonSides);
    void setSketchRoundRadius(double radius);
    // A polygon point typed elsewhere, taken as if clicked.
    void placeSketchPolygonPoint(double x, double y, double z);
    void applySketchRound();
    // The pattern tool: its input form inside the stage's panel, the stage's linear and
    // circular buttons, and an entity chosen elsewhere (toggle: a chosen entity is dropped).
    void setSketchPatternInputs(QWidget* container);
    void setSketchPatternTypeButtons(QAbstractButton* linear, QAbstractButton* circular);
    void selectSketchPatternEntity(const QString& name, bool toggle);
    // The in-view rotation and translation tools: arming (switching off resets a tool), the
    // entity each carries, a pivot, angle or offset typed in the stage's own fields, whether a
    // shown tool can apply, and starting their pointer drags.
    void setSketchRotationMode(bool enabled);
    void setSketchTranslationMode(bool enabled);
    void setSketchRotationEntity(const QString& name);
    void setSketchRotationCenter(vrix::geometry::Point3 pivot);
    void setSketchRotationAngle(double degrees, bool valid);
    void setSketchTranslationEntity(const QString& name);
    void setSketchTranslationDelta(vrix::geometry::Point3 delta, bool valid);
    bool validSketchRotationInput() const;
    bool validSketchTranslationInput() const;
    void applySketchRotation();
    void beginSketchRotation();
    void beginSketchTranslation();
    // Takes a shown sketch point or edge on the plane for handle editing (switching edit mode
    // on when it can); false when it cannot be edited there.
    bool selectSketchEntity(const QString& name);
    bool setSpatialMirrorPlane(std::array<double, 3> origin, std::array<double, 3> normal,
                               const QString& source, int faceIndex);
    // Replaces the placed measurements by the readable records of a project file's array.
    void loadMeasurementsJson(const QJsonArray& measurements);
    void setView(int view);
    void setTrans(double value);
    void setWframe(bool on);

signals:
    void sketchViewMessage(const QString& message);
    void pointSelected(const QString& name);
    void edgeSelected(const QString& name);
    void surfaceSelected(const QString& name);
    void faceSelected(const QString& name, int faceIndex);
    void faceNameRequested(const QString& name, int faceIndex);
    void facesNameRequested(const QMap<QString, QSet<int>>& faces);
    void bodyNameRequested(const QString& name);
    void pointSelectionCleared();
    void deleteRequested();
    void sketchDimensionsChanged();
    void sketchPlaneChanged();
    void sketchFacePicked(const QString& name, int faceIndex);
    void sketchFacePickingChanged(bool picking);
    void sketchEditModeChanged(bool enabled);
    void spatialMirrorCleared();

    // Complete sketch entities, world coordinates in metres.
    void sketchPointRequested(double x, double y, double z);
    void sketchLineRequested(double x1, double y1, double z1, double x2, double y2, double z2);
    void sketchArcRequested(double cx, double cy, double cz, double sx, double sy, double sz,
                            double ex, double ey, double ez);
    void sketchCircleRequested(double cx, double cy, double cz, double px, double py, double pz,
                               double nx, double ny, double nz);
    void sketchEllipseRequested(double cx, double cy, double cz, double ax, double ay, double az,
                                double bx, double by, double bz, double nx, double ny,
                                double nz);
    void sketchCurveRequested(double sx, double sy, double sz, double mx, double my, double mz,
                              double ex, double ey, double ez);
    void sketchRectangleRequested(double x1, double y1, double z1, double x2, double y2,
                                  double z2, double rx, double ry, double rz, double ux,
                                  double uy, double uz);
    void sketchPolygonRequested(double cx, double cy, double cz, double px, double py, double pz,
                                double nx, double ny, double nz, int sides);
    // Typed pull distance (metres) or revolve angle (degrees).
    void pullDistanceRequested(double metres);
    void pullAngleRequested(double degrees);
    void sketchRoundRadiusEdited(double radius);
    void fillEdgeSelected(int index);
    void fillRequested();
    void fillCancelled();
    void revolveAxisRequested(int axis);
    // A primitive to reflect across the chosen line (origin, direction) or plane (origin,
    // normal), and a face that should become the mirror plane.
    void sketchMirrorRequested(const QString& name, double ox, double oy, double oz, double dx,
                               double dy, double dz);
    void spatialMirrorRequested(const QString& name, double ox, double oy, double oz, double nx,
                                double ny, double nz);
    void spatialMirrorFaceRequested(const QString& name, int face);
    void sketchRoundRequested(const QString& first, const QString& second, double radius);
    void sketchTrimRequested(const QString& name, double first, double last);
    void sketchHandleSelected(const QString& name);
    // The rotation tool's angle (degrees) as it changes, and the rotation to apply about a
    // pivot; the translation tool's offset (metres) likewise.
    void sketchPatternRequested(const QStringList& names,
                                const vrix::geometry::SketchPatternOptions& options);
    void sketchRotationEdited(double degrees);
    void sketchRotationRequested(double degrees, double x, double y, double z);
    void sketchTranslationEdited(double x, double y, double z);
    void sketchTranslationRequested(double x, double y, double z);
    // A handle edit: the edited entity and every point and edge that changed with it.
    void sketchGeometryEdited(const QString& name,
                              const QMap<QString, vrix::geometry::Point3>& points,
                              const QMap<QString, vrix::geometry::Edge>& edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend struct GeoWindowProbe;  // tests reach the window's state through it

    struct CurveEntry {
        QList<Point3> points;
        vtkSmartPointer<vtkActor> actor;
    };

    // Construction (geowindow_build.cpp).
    void buildPreviewActors();
    void buildSketchValuePanel();
    void installMouseStyle();
    void buildSceneActors();
    void buildGridLabel();
    // The view's background, overlay texts and scale axes follow the chosen look.
    void followViewColours();
    void installRenderObservers();
    void addActor(vtkProp* prop);

    // Rendering (geowindow.cpp).
    void runDeferredRender();
    void refreshOverlays();
    vrix::geoview::ViewSizes viewSizes() const;
    bool worldToWidget(Point3 world, QPointF& widget) const;
    bool displayRay(QPointF pos, Point3& nearPoint, Point3& farPoint) const;
    void applyCameraPose(const vrix::geoview::CameraPose& pose, bool parallel);
    GeometryMouseStyle* geometryStyle() const;
    void setRotationLocked(bool locked);
    void resetTrimHighlight();
    void resetSketchMirrorPreview();
    void clearSketchMirrorReference();

    // Overlays (geowindow_overlays.cpp).
    void updateSketchGrid();
    void updateSketchAxesOverlay();
    void resizeOriginAxes();
    void alignCameraToSketchPlane();

    // Scene (geowindow_scene.cpp): a point and every selection of it take the new name.
    void movePoint(const QString& oldName, const QString& newName);
    // A curve or shape just drawn: visibility, axes, and a fit when it is new.
    void finishShowing(const QString& name, bool isNew);

    // Visibility and display overlays (geowindow_visibility.cpp).
    void applyEntityVisibility(const QString& name);
    void refreshAllVisibility();
    void applyShapeFaceFilter(const QString& name);
    void updateBodyEdgeOverlay(const QString& name);
    void updateViewCursor();
    void dropFromSelection(const QString& name);

    // Modes (geowindow_modes.cpp).
    void setPlacement(bool& flag, bool enabled);
    void leaveNamingPicks();
    void setWholeShapeFaceMode(bool on);
    void setFaceSelectionMode(bool on);

    // Tool reset and cancel (geowindow_events.cpp).
    void resetSketchConstruction();
    void cancelSketchInteraction();
    void flushFacesNameRequest();

    // Creation tools (geowindow_creation.cpp). A cursor point of a creation tool with the
    // sketch point it landed on or the curve whose end it snapped to.
    struct CursorPoint {
        Point3 point;
        QString pointName;
        QString edgeName;
    };
    vrix::geoview::CreationTool armedCreationTool() const;
    bool creationCursorPoint(QPointF pos, CursorPoint& out) const;
    void advanceSketch(Point3 point);
    void advanceSketchLine(Point3 point);
    void advanceSketchArc(Point3 point);
    void advanceSketchCircle(Point3 point);
    void advanceSketchEllipse(Point3 point);
    void advanceSketchCurve(Point3 point);
    void advanceSketchRectangle(Point3 point);
    void advanceSketchPolygon(Point3 point);
    void finishConstruction();
    bool creationClick(QPointF pos);
    bool placeSketchPointAt(QPointF pos);
    // Cross, placed-point markers, rubber band and the passive panel; `known` spares the
    // hover router's pick being made twice.
    void updateSketchPreview(const CursorPoint* known = nullptr);
    void updatePlacedPointMarkers();
    // Camera parallel scale over the widget height (at least 1): world length per pixel.
    double worldPerPixel() const;

    // The value panel (geowindow_valuepanel.cpp).
    vrix::geoview::ValueContext valueContext() const;
    void fillValuePanel(int kind, const QString& caption, const QString& value,
                        const QString& units, const QString& accessibleName,
                        const QString& toolTip);
    void showSketchCreationValue(Point3 point, bool typing);
    void showPullValue(bool typing);
    void showRoundValue(bool typing);
    void showPassiveValue(const QString& hint, Point3 anchor);
    void placeSketchValuePanel(Point3 anchor);
    bool openSketchValueInput(const QString& firstText);
    void closeSketchValueInput();
    void previewSketchValueInput();
    void applySketchValueInput();
    bool pullValueInputAvailable() const;
    void showPullValueHint();
    void markValueEditorInvalid();
    bool typedInputAvailable() const;

    // Handle editing (geowindow_handles.cpp).
    bool handleEditorHasEntity() const;
    bool handleDragActive() const;
    void resetHandleEditor();
    // Esc or a right click while editing handles; false when no entity is being edited.
    bool cancelHandleEdit();
    // Ctrl+click selection, handle press, move and release; true when consumed.
    bool handleEditorEvent(QEvent* event);
    // The handle under the pointer, or the drag following it; false when no entity is edited.
    bool hoverHandles(QPointF pos);
    void clearHandleHover();
    bool handleValueInputAvailable() const;
    bool openHandleValueInput();
    void previewHandleValueInput();
    void commitSketchHandleEdit();
    bool startSketchHandleDrag(int index);
    // The active handle to the cursor: onto a sketch point the drag does not move, else (with
    // snapping) onto a curve end within 8 pixels.
    void dragEditHandle(QPointF pos);
    // A drag carrying the named point or edge along ends when the stage changes that entity.
    void cancelHandleEditIfReferenced(const QString& name);
    // The stage changed, renamed, hid or removed an entity: the handles start again from the
    // stored entity or let go of it.
    void handleEntityChanged(const QString& name);
    void releaseHandleEntity(const QString& name);
    bool edgeOnSketchPlane(const Edge& edge) const;
    void showSketchHandleValue(bool typing);
    bool parseSketchHandleInput(Point3& out, QString& message) const;

    // Round and trim (geowindow_roundtrim.cpp).
    bool roundCornerEdges(Edge& first, Edge& second) const;
    void handleRoundClick(QPointF pos);
    bool beginSketchRoundDrag(QPointF pos);
    bool dragRoundRadius(QPointF pos);
    void clearSketchRoundPreview();
    void updateRoundPreview();
    void handleTrimClick(QPointF pos);
    void updateTrimPreview();

    // Loop pick and revolve-axis pick (geowindow_pickedges.cpp), pull and revolve arrows
    // (geowindow_previews.cpp), sketch and spatial mirror tools (geowindow_mirror.cpp).
    void recolourPickEdges();
    bool loopPickEvent(QEvent* event);
    bool hoverPickEdges(QPointF pos);
    bool hoverOriginAxes(QPointF pos);
    void updatePullArrow();
    void updateRevolveArrow();
    void replacePullData(vtkPolyData* data);
    // Half the view height in world units at the focal point.
    double halfViewHeight() const;
    void updateMirrorPreview();
    void updateMirrorPlaneWidgets();
    void updateSpatialMirrorPreview();
    // The mirror tools' left click and hover; true when the tool took it.
    bool mirrorToolClick(QPointF pos);
    bool hoverMirrorTools(QPointF pos);
    void handleSketchMirrorClick(QPointF pos);
    void handleSpatialMirrorClick(QPointF pos);
    void requestSpatialMirror(const QString& name);

    // Pattern tool (geowindow_pattern.cpp).
    void buildPatternTool();
    void refreshPatternTool();
    void resetPatternTool();
    void syncPatternSelection();
    void closePatternLoopMenu();
    void openPatternLoopMenu(const std::vector<QStringList>& loops, bool toggle);
    // A closed loop (or one edge) of sketch edges on the plane, added or toggled as one group.
    void applyPatternLoop(const QStringList& names, bool toggle);
    // The world point under the cursor for the pattern: on the sketch plane, else on the plane
    // through the pattern's anchor facing the camera.
    bool patternPointerPoint(QPointF pos, Point3& out) const;
    void pickPatternAt(QPointF pos, Qt::KeyboardModifiers modifiers);
    bool hoverPatternTool(QPointF pos);
    bool patternToolEvent(QEvent* event);

    // Rotation and translation tools (geowindow_transform.cpp).
    void buildTransformTools();
    void refreshTransformTools();
    void resetTransformTools();
    void releaseTransformEntity(const QString& name);
    // The sketch plane point under a widget position.
    bool lastPointerPick(QPointF pos, Point3& out, bool snap) const;
    void dragRotation(QPointF pos);
    void dragTranslation(QPointF pos);
    // Selects what is under the cursor; whether the armed tool now shows its preview.
    bool pickAndSelectAt(QPointF pos);
    // The entities a running transform drag moves.
    QSet<QString> draggedEntities() const;
    // The hover router's step for the tools; true when a tool holds the pointer.
    bool hoverTransformTools(QPointF pos);
    // Presses, drags, releases and keys of the armed tool; true when consumed.
    bool transformToolEvent(QEvent* event);

    // Measure tool (geowindow_measure.cpp). The overlay gets the view's frame, mode and size
    // (sync) and redraws (update); the pointer's unsnapped sketch-plane point; the hover and
    // click of the tool (true when it took the event); a double click on a placed label.
    void syncDimensionView();
    void updateDimensionFrame();
    std::optional<Point3> measuringPlanePoint(QPointF pos) const;
    bool hoverMeasuring(QPointF pos);
    bool measuringClick(QPointF pos, Qt::KeyboardModifiers modifiers);
    void editSketchDimensionAt(QPointF pos);

    // Hover (geowindow_hover.cpp).
    void updateHover(QPointF pos);
    void clearSketchHover(bool keepAxisHover);
    bool setHover(const QString& point, const QString& curve, const QString& shape, int face);
    void hoverCreationTool(QPointF pos);
    void updateEditHandlesOverlay();
    // The view takes the keyboard unless a line edit or an input-method widget of this window
    // (or any widget of another window) holds it.
    void takeFocusFromPointer();

    // Input (geowindow_events.cpp).
    bool movedBeyondClickThreshold(QPointF press, QPointF pos) const;
    bool valuePanelEvent(QObject* watched, QEvent* event);
    bool renderWidgetEvent(QEvent* event);
    bool keyPress(QKeyEvent* event);
    bool mouseMove(QMouseEvent* event);
    bool mousePress(QMouseEvent* event);
    bool mouseRelease(QMouseEvent* event);
    bool leftClick(QMouseEvent* event);
    bool selectAtPlainClick(QPointF pos);
    void runMiddleClick(QPointF pos);
    void runRightClickNaming(QPointF pos, Qt::KeyboardModifiers modifiers);

    // Widgets and VTK objects.
    vrix::VtkRenderWidget* vtkWidget = nullptr;
    QFrame* valuePanel = nullptr;
    QLabel* valueCaption = nullptr;
    QLineEdit* valueEditor = nullptr;
    QLabel* valueUnits = nullptr;
    QLabel* valueHint = nullptr;
    vtkSmartPointer<vtkRenderer> renderer;
    vtkSmartPointer<GeometryMouseStyle> mouseStyle;
    std::unique_ptr<DimensionOverlay> dimensionOverlay;
    std::unique_ptr<SketchHandleEditor> handleEditor;
    SketchPattern* sketchPattern = nullptr;          // children of the render widget, deleted
    QPointer<QMenu> patternLoopMenu;                 // by the destructor
    SketchRotation* sketchRotation = nullptr;        // children of the render widget, deleted
    SketchTranslation* sketchTranslation = nullptr;  // by the destructor

    // Overlay actors, made once by the constructor.
    vtkSmartPointer<vtkActor> enclosurePreviewActor;
    vtkSmartPointer<vtkActor> loopLinesActor;
    vtkSmartPointer<vtkActor> loopFillActor;
    vtkSmartPointer<vtkActor> mainGeometryActor;
    vtkSmartPointer<vtkPolyDataMapper> mainGeometryMapper;
    vtkSmartPointer<vtkActor> pointActor;
    vtkSmartPointer<vtkPolyDataMapper> pointMapper;
    vtkSmartPointer<vtkActor> originAxesActor;
    vtkSmartPointer<vtkPolyData> originAxesData;
    vtkSmartPointer<vtkCubeAxesActor> cubeAxes;
    vtkSmartPointer<vtkActor> pullDirectionActor;
    vtkSmartPointer<vtkActor2D> pullArrowActor;
    vtkSmartPointer<vtkActor> gridActor;
    vtkSmartPointer<vtkActor2D> axesLinesActor;
    vtkSmartPointer<vtkActor2D> axesHaloActor;
    vtkSmartPointer<vtkPolyDataMapper2D> axesMapper;
    std::array<vtkSmartPointer<vtkTextActor>, 2> axisLabels;
    vtkSmartPointer<vtkActor> cursorMarkerActor;
    vtkSmartPointer<vtkActor> constructionPointsActor;
    vtkSmartPointer<vtkActor> constructionPreviewActor;
    vtkSmartPointer<vtkActor> trimHighlightActor;
    vtkSmartPointer<vtkActor> roundPreviewActor;
    vtkSmartPointer<vtkActor> mirrorLineActor;
    vtkSmartPointer<vtkActor> mirrorPreviewActor;
    vtkSmartPointer<vtkActor> spatialMirrorPlaneActor;
    vtkSmartPointer<vtkActor> spatialMirrorReferenceActor;
    std::array<vtkSmartPointer<vtkActor>, 3> sketchPlaneActors;
    std::array<vtkSmartPointer<vtkTextActor>, 3> sketchPlaneLabels;
    vtkSmartPointer<vtkTextActor> gridLabel;
    vtkSmartPointer<vtkActor> selectedEdgeActor;  // made on first use
    unsigned long cameraObserverTag = 0;
    unsigned long renderObserverTag = 0;

    // Pickers, kept to spare their set-up on every mouse move.
    vtkSmartPointer<vtkCellPicker> shapePicker;
    vtkSmartPointer<vtkCellPicker> curvePicker;
    vtkSmartPointer<vtkPointPicker> pointPicker;

    // Scene by entity name.
    QMap<QString, Point3> points;
    QHash<QString, bool> pointVisibility;
    QStringList pointNames;  // order of the point glyphs
    QMap<QString, CurveEntry> curves;
    QMap<QString, Edge> nativeEdges;
    QMap<QString, vtkSmartPointer<vtkActor>> shapes;
    QMap<QString, vtkSmartPointer<vtkPolyData>> shapeTriangulations;
    QMap<QString, vtkSmartPointer<vtkActor>> bodyEdgeActors;
    QMap<QString, vtkSmartPointer<vtkPolyData>> bodyEdgeSources;  // showShape's edgeLines
    QHash<QString, bool> visibility;
    FaceSets hiddenFaces;
    QSet<QString> bodyNames;
    QSet<QString> constructionPlanes;

    // Selection, hover and face state.
    QString highlightedPoint;
    QString selectedCurve;
    QString selectedShape;
    QSet<QString> selectedNames;
    FaceSets selectedFaces;
    FaceSets highlightedFaces;
    QString highlightedFacesBody;
    QString hoveredPoint;
    QString hoveredCurve;
    QString hoveredShape;
    int hoveredFace = -1;
    QString pickFaceShape;
    int pickFace = -1;
    FaceSets pickedFaces;
    bool faceSelectionMode = false;   // the face-naming pick
    bool wholeShapeFaceMode = false;  // the body-naming pick
    int activeToolId = AnyEntity;
    QString selectedEdgeName;

    // View modes and settings.
    double viewOpacity = 0.5;
    bool wireframe = false;
    bool sketchMode = false;
    bool editMode = false;
    bool dimensionsMode = false;
    bool facePicking = false;
    bool originAxesVisible = true;
    bool sketchAxesVisible = true;
    bool gridVisible = true;
    bool gridManual = false;
    double manualGridSpacing = 1.0;
    double gridSpacing = 1.0;  // what grid snapping rounds to
    double gridMetresPerUnit = 1.0;
    QString gridUnitLabel = QStringLiteral("m");
    bool snapEnabled = true;
    int polygonSideCount = 6;
    SketchPlane plane;
    SketchPlane facePlane;
    bool facePlaneAvailable = false;
    bool facePlaneCurrent = false;
    vtkSmartPointer<vtkCamera> sketchModeCamera;
    vtkSmartPointer<vtkCamera> facePickingCamera;

    // Tool arming.
    bool pointPlacement = false;
    bool linePlacement = false;
    bool arcPlacement = false;
    bool circlePlacement = false;
    bool ellipsePlacement = false;
    bool curvePlacement = false;
    bool rectanglePlacement = false;
    bool polygonPlacement = false;
    bool trimPlacement = false;
    bool roundPlacement = false;
    bool mirrorPlacement = false;
    bool patternPlacement = false;
    bool spatialMirrorPlacement = false;
    bool rotationMode = false;
    bool translationMode = false;

    // Transient tool state.
    SketchConstruction construction;
    QPointF lastCursorPosition;
    bool lastCursorValid = false;
    // Round tool: the picked edges in pick order, the radius (metres), whether the radius
    // follows the mouse (the drag reference is valid) and whether a left press drags it, and
    // the reference: press point, unit bisector from the corner, radius at the press, ratio of
    // the arc midpoint's distance from the corner to the radius, and the largest radius.
    QStringList roundEdges;
    double roundRadius = 0.0;
    bool roundDragValid = false;
    bool roundDragging = false;
    Point3 roundPressPoint;
    Point3 roundBisector;
    double roundPressRadius = 0.0;
    double roundRatio = 1.0;
    double roundMaxRadius = 0.0;
    // Handle editing: the handle under the pointer (-1 none), a left press on a handle that
    // has not been released, whether it moved beyond the click threshold, and where it was.
    int hoveredHandle = -1;
    bool handlePressed = false;
    bool handleDragMoved = false;
    QPointF handlePressPosition;
    // Trim tool: the chosen edge and the parameter interval a second click removes.
    QString trimEdgeName;
    double trimFirst = 0.0;
    double trimLast = 1.0;
    bool trimHover = false;
    QString mirrorLineName;  // the chosen sketch mirror reference line
    QString mirrorHoverName;
    int mirrorHoverAxis = -1;
    bool mirrorHover = false;
    Point3 spatialMirrorOrigin;
    Point3 spatialMirrorNormal;
    QString spatialMirrorSource;
    int spatialMirrorFaceIndex = -1;
    bool spatialMirrorPlaneChosen = false;
    QString spatialMirrorHoverName;
    int spatialMirrorHoverWidget = -1;
    bool pullPreviewActive = false;
    bool revolveMode = false;
    bool pullDragging = false;
    double pullValue = 0.0;  // metres, or degrees in revolve mode

    // Value panel: what it edits (-1 when it shows nothing), whether the user types, the last
    // valid typed creation point, and what the typed text is read against.
    int valuePanelKind = -1;
    bool valueTyping = false;
    bool typedValueValid = false;
    Point3 typedPoint;
    Point3 panelCursorPoint;
    Point3 panelDirection{1.0, 0.0, 0.0};
    std::array<double, 2> rectangleQuadrant{1.0, 1.0};
    double panelUnitFactor = 1.0;
    double arcSweepSign = 1.0;

    // Render bookkeeping. The shown extent changes with what is drawn and its visibility; the
    // glyph rebuild then resizes the origin axes and resets the clipping range.
    bool shownExtentChanged = true;
    std::vector<Point3> shownPointPositions;
    bool renderScheduled = false;
    bool renderPending = false;
    bool gridOutOfDate = false;
    bool overlaysRefreshing = false;

    // Rotation and translation drags: a left press held on the armed tool, whether it moved
    // beyond the drag threshold, whether the press only selected or started following, and
    // where the last press on a tool was.
    bool rotationPressed = false;
    bool translationPressed = false;
    bool transformMoved = false;
    bool transformPressWasPick = false;
    bool transformPressKnown = false;
    QPointF transformPressPosition;

    // Operation previews. Loop pick: on while loops are offered; pass-through; the loop under
    // the cursor and the chosen ones (shared with the stage). Revolve-axis pick and the
    // highlighted origin axis. Pull arrow: face centre, far point and tip; revolve arrow: axis
    // origin, unit direction and profile point. Sketch mirror reference (a line or an axis):
    // its origin and direction.
    bool loopPickMode = false;
    bool loopPickShared = false;
    int hoveredLoop = -1;
    QSet<int> selectedLoops;
    bool revolveAxisPicking = false;
    int highlightedOriginAxis = -1;
    Point3 pullBase;
    Point3 pullFar;
    Point3 pullTip;
    bool revolvePreviewOn = false;
    Point3 revolveAxisOrigin;
    Point3 revolveAxisDirection{0.0, 0.0, 1.0};
    Point3 revolveProfilePoint;
    bool mirrorReferenceChosen = false;
    Point3 mirrorOrigin;
    Point3 mirrorDirection;

    // Input state.
    QPoint leftPressPosition;
    bool leftDragged = false;
    QPoint rightPressPosition;
    bool rightDragged = false;
    QPointF middlePressPosition;
    bool middleDragged = false;
    bool swallowNextRelease = false;
    bool swallowSelectionRelease = false;
    bool panelRightPressed = false;
    bool pendingFacesRequest = false;
    bool emittingPickSignal = false;
};
