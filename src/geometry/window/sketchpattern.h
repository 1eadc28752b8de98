#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/window/patternoptionstype.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class vtkActor2D;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkTextActor;

namespace vrix::geoview {

// The pure side of the pattern tool: the request built from its values, and the limit on what
// one request may copy.
struct PatternValues {
    bool circular = false;
    int count = 3;
    double spacing = 0.01;  // metres, signed
    double directionDegrees = 0.0;
    geometry::Point3 center;
    int pickedAxis = -1;  // world-axis mode: 0 X, 1 Y, 2 Z
    bool worldAxisMode = false;
    geometry::Point3 origin;
    geometry::Point3 u{1.0, 0.0, 0.0};
    geometry::Point3 v{0.0, 1.0, 0.0};
};

geometry::SketchPatternOptions patternOptions(const PatternValues& values);
// The centre as two numbers in metres: the two world coordinates other than the picked axis, or
// the in-plane coordinates from the plane origin.
std::array<double, 2> centerPlaneCoordinates(const PatternValues& values);
// At most 2000 copied primitives: selected primitives times (count - 1).
bool patternSizeAllowed(int primitives, int count);

}  // namespace vrix::geoview

// The pattern tool of the geometry view: the selection to copy, the linear or circular values,
// the overlay panel beside the preview, the input form in the stage's tool panel, the preview
// and gizmo actors and, outside sketch mode, the world-axis guides to pick an axis from. It
// never changes geometry; `requested` carries the pattern to the stage.
class SketchPattern : public QObject {
    Q_OBJECT
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;
    using EdgeGroup = QMap<QString, Edge>;

    SketchPattern(QWidget* viewWidget, vtkRenderer* renderer);
    ~SketchPattern() override;

    // The view's context before each render; a change of world-axis mode empties the selection.
    void configure(bool active, Point3 origin, Point3 u, Point3 v, double metresPerUnit,
                   const QString& unit, bool worldAxisMode);
    void setInputsPanel(QWidget* host);
    void setTypeButtons(QAbstractButton* linear, QAbstractButton* circular);

    // Selection.
    bool hasSelection() const;
    QStringList selectionNames() const;
    bool togglePoint(const QString& name, Point3 position);
    bool toggleBody(const QString& name, vtkPolyData* data);
    void toggleEdgeGroup(const EdgeGroup& group, bool toggle);
    bool holds(const QString& name) const;
    void removeEntity(const QString& name);
    void renameEntity(const QString& oldName, const QString& newName);
    const QList<EdgeGroup>& edgeGroupList() const { return edgeGroups; }

    // Pointer, clicks and axes.
    void trackPointer(Point3 world);
    // A click placing the pattern: the circular centre, or the linear step, then the request.
    // False when the click only placed the centre.
    bool placeAt(Point3 world);
    int axisAtPosition(QPointF widgetPosition) const;
    void pickAxis(int axis);
    void setHoveredAxis(int axis);
    int hoveredAxisIndex() const { return hoveredAxis; }
    Point3 selectionCenter() const;
    // The anchor of the pointer plane outside sketch mode.
    Point3 pointerAnchor() const;

    // Values and state, for the view and tests.
    bool isActive() const { return active; }
    bool isWorldAxisMode() const { return values.worldAxisMode; }
    bool isCircular() const { return values.circular; }
    bool centerIsPlaced() const { return centerPlaced; }
    bool isValid() const { return valid; }
    int count() const { return values.count; }
    double spacing() const { return values.spacing; }
    double directionDegrees() const { return values.directionDegrees; }
    int pickedAxis() const { return values.pickedAxis; }
    vrix::geometry::SketchPatternOptions options() const;
    QString hintText() const;
    // Whether the keyboard focus is in one of the tool's fields.
    bool fieldHasFocus() const;
    // Focuses the first field of the overlay (Tab or a digit typed in the view).
    void focusInput(const QString& firstText);

    QFrame* overlayPanel() const { return overlay; }
    QWidget* inputsPanel() const { return form; }
    vtkActor* previewActor() const { return preview; }
    // The actors that draw the selected bodies' copies, in body and copy order; spare ones
    // beyond the current pattern stay hidden.
    const std::vector<vtkSmartPointer<vtkActor>>& bodyCopyActors() const { return bodyCopies; }
    vtkActor* gizmoActor() const { return gizmo; }

public slots:
    void setCircular(bool circular);
    void requestPattern();
    void resetPattern();
    void refreshPreview();
    void updateAxisGuides();

signals:
    void changed();
    void requested(const QStringList& names, const vrix::geometry::SketchPatternOptions& options);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The two input sets share their layout: count, spacing, direction, centre U, centre V.
    struct InputSet {
        QLineEdit* count = nullptr;
        QLineEdit* spacing = nullptr;
        QLineEdit* direction = nullptr;
        std::array<QLineEdit*, 2> centre{};
        QLabel* spacingCaption = nullptr;
        QLabel* directionCaption = nullptr;
        std::array<QLabel*, 2> centreCaptions{};
    };

    QLineEdit* createPanelEdit(const QString& objectName, int width);
    QLineEdit* createInputEdit(const QString& objectName);
    void inputEdited(bool overlayPanel, QLineEdit* edited);
    void syncInputs();
    void syncSet(InputSet& set, bool setValid);
    void rebuildEdgeMap();
    void selectionChanged();
    bool dryRun(QString& message) const;
    void buildPreviewGeometry();
    // The body copies: actors sharing one mapper per body, placed by their matrices.
    void placeBodyCopies(const vrix::geometry::SketchPatternOptions& opts);
    void showPreview(bool visible);
    void updateGizmo();
    void placeOverlay(Point3 anchor);
    std::array<QString, 2> centreAxisNames() const;
    QList<QLineEdit*> activeOverlayFields() const;
    bool isSet(QLineEdit* edit, const InputSet& set) const;

    QWidget* view = nullptr;
    vtkRenderer* renderer = nullptr;

    // Selection.
    QMap<QString, Point3> points;
    QList<EdgeGroup> edgeGroups;
    QMap<QString, Edge> edges;
    QMap<QString, vtkSmartPointer<vtkPolyData>> bodies;

    vrix::geoview::PatternValues values;
    Point3 hoverPoint;
    int hoveredAxis = -1;
    double metresPerUnit = 0.001;
    QString unitLabel = QStringLiteral("mm");
    bool active = false;
    bool centerPlaced = false;
    bool typed = false;
    bool syncing = false;
    bool panelValid = true;
    bool inputsValid = true;
    bool valid = false;

    // Widgets.
    QFrame* overlay = nullptr;
    InputSet overlaySet;
    QLabel* countCaption = nullptr;
    QLabel* hint = nullptr;
    QPointer<QWidget> host;
    QPointer<QWidget> form;
    InputSet formSet;
    QPushButton* createButton = nullptr;
    QList<QPointer<QWidget>> hostChildren;
    QPointer<QAbstractButton> linearButton;
    QPointer<QAbstractButton> circularButton;
    QButtonGroup* typeGroup = nullptr;

    // Scene.
    vtkSmartPointer<vtkActor> preview;
    QHash<vtkPolyData*, vtkSmartPointer<vtkPolyDataMapper>> bodyMappers;
    std::vector<vtkSmartPointer<vtkActor>> bodyCopies;
    std::size_t shownBodyCopies = 0;
    vtkSmartPointer<vtkActor> gizmo;
    vtkSmartPointer<vtkActor2D> guides;
    std::array<vtkSmartPointer<vtkTextActor>, 3> axisLabels;
    std::array<std::array<double, 4>, 3> guideSegments{};
    std::array<bool, 3> guideDrawn{};
};
