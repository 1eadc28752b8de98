#pragma once

#include "geometry/kernel/point3.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;
class vtkPolyData;
class vtkRenderer;

// The arithmetic of the in-view rotation and translation tools, kept free of widgets.
namespace vrix::geoview {

using geometry::Point3;

// Top-left corner of a tool panel beside its anchor: the anchor's display position (pixels of
// a render window of the given size, origin bottom left) scaled to the widget, 16 pixels right
// and 17 above, kept 8 pixels inside the widget. A render window without size gives false.
bool toolPanelPosition(QPointF display, QSize renderWindow, QSize widget, QSize panel,
                       QPoint& out);

// Signed angle in degrees (-180 to 180) that turns `from` onto `to` about `normal`.
double signedTurnDegrees(Point3 from, Point3 to, Point3 normal);

// The point moved along the normal into the plane through `origin`.
Point3 projectOntoPlane(Point3 p, Point3 origin, Point3 normal);

// An angle as the rotation panel writes it: one decimal while it follows the pointer, else up
// to 12 significant digits.
QString rotationAngleText(double degrees, bool followsPointer);
// An offset component in display units: one decimal only while following the pointer in
// millimetres, else up to 12 significant digits.
QString translationOffsetText(double value, bool followsPointer, bool millimetres);

}  // namespace vrix::geoview

// The in-view rotation tool: the angle panel beside the entity, the rotated copy, the pivot
// marker and the two rays from the pivot. The angle is typed or follows the pointer; the tool
// never changes geometry, it only reports the angle and pivot to apply.
class SketchRotation : public QObject {
    Q_OBJECT
public:
    using Point3 = vrix::geometry::Point3;

    SketchRotation(QWidget* parentWidget, vtkRenderer* renderer);
    ~SketchRotation() override;

    // The sketch context, refreshed before every render.
    void setContext(bool active, Point3 origin, Point3 u, Point3 v);
    // Takes a copy of the entity's drawn data; an empty name or empty data resets the tool.
    void setEntity(const QString& name, vtkPolyData* data);
    // A pivot typed by the stage; ignored unless finite.
    bool setPivot(Point3 pivot);
    // An angle typed in the stage's own field.
    void setTypedAngle(double degrees, bool valid);
    void reset();

    bool shows() const;
    bool hasPreview() const { return shows(); }
    bool followsPointer() const { return shows() && following && !typing; }
    bool canApply() const;
    bool isTyping() const { return typing; }
    bool isActive() const { return active; }
    const QString& entity() const { return entityName; }
    double angle() const { return angleDegrees; }
    bool angleValid() const { return valid; }
    Point3 pivot() const { return pivotPoint; }
    Point3 pointerPoint() const { return pointer; }
    Point3 planeNormal() const { return normal; }

    void beginTyping(const QString& firstText);
    // Starts following the pointer at a world point without turning.
    void trackPointer(Point3 world);
    // One pointer step: adds the turn from the last pointer direction to this one.
    void dragTo(Point3 world);
    Point3 projectToPlane(Point3 p) const;
    Point3 pointerDirection() const;
    void refreshPreview();
    void refreshPanel();

    QFrame* panelWidget() const { return panel; }
    QLineEdit* angleEditor() const { return editor; }
    QString hintText() const;
    vtkActor* rotatedActor() const { return rotatedPreview; }
    vtkActor* pivotActor() const { return pivotMarker; }
    vtkActor* raysActor() const { return directionRays; }

public slots:
    void onAngleEdited();
    void apply();

signals:
    void edited(double degrees);
    void accepted(double degrees, double x, double y, double z);
    void canceled();
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double parallelScale() const;
    void placePanel();

    QWidget* host = nullptr;
    vtkRenderer* renderer = nullptr;
    QFrame* panel = nullptr;
    QLineEdit* editor = nullptr;
    QLabel* hint = nullptr;
    vtkSmartPointer<vtkActor> rotatedPreview;
    vtkSmartPointer<vtkActor> pivotMarker;
    vtkSmartPointer<vtkActor> directionRays;
    vtkSmartPointer<vtkPolyData> previewData;
    Point3 origin;
    Point3 u{1.0, 0.0, 0.0};
    Point3 v{0.0, 1.0, 0.0};
    Point3 normal{0.0, 0.0, 1.0};
    Point3 pivotPoint;
    Point3 anchor;
    Point3 pointer;
    Point3 direction;
    QString entityName;
    double angleDegrees = 0.0;
    bool active = false;
    bool valid = true;
    bool typing = false;
    bool following = false;
};

// The in-view translation tool: two offset editors for the in-plane world axes and the entity
// drawn at its moved place. The third component is derived so that the offset stays parallel
// to the sketch plane.
class SketchTranslation : public QObject {
    Q_OBJECT
public:
    using Point3 = vrix::geometry::Point3;

    SketchTranslation(QWidget* parentWidget, vtkRenderer* renderer);
    ~SketchTranslation() override;

    // The sketch context; the panel texts are rewritten when the axis or the unit changed.
    void setContext(bool active, Point3 normal, int normalAxis, double metresPerUnit,
                    const QString& unit);
    // Takes a copy of the entity's drawn data; an empty name or empty data forgets it.
    void setEntity(const QString& name, vtkPolyData* data);
    // An offset typed in the stage's own fields, made parallel to the plane.
    void setTypedOffset(Point3 offset, bool valid);
    void reset();

    bool shows() const;
    bool hasPreview() const { return shows(); }
    bool followsPointer() const { return shows() && following && !typing; }
    bool canApply() const;
    bool isTyping() const { return typing; }
    bool isActive() const { return active; }
    const QString& entity() const { return entityName; }
    Point3 offset() const { return offsetValue; }
    bool offsetValid() const { return valid; }
    Point3 anchorPoint() const { return anchor; }
    std::array<int, 2> editorAxes() const { return axes; }

    bool readTypedOffset(Point3& out) const;
    bool beginTyping(const QString& firstText);
    void startDrag(Point3 world);
    void trackPointer(Point3 world);
    void refreshPreview();
    void refreshPanel();

    QFrame* panelWidget() const { return panel; }
    QLineEdit* offsetEditor(int i) const { return editors[std::size_t(i)]; }
    QString hintText() const;
    vtkActor* previewActor() const { return preview; }

public slots:
    void onOffsetEdited();
    void apply();

signals:
    void offsetEdited(double x, double y, double z);
    void accepted(double x, double y, double z);
    void canceled();
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Point3 inPlane(Point3 offset) const;
    void markInvalid();
    void placePanel();

    QWidget* host = nullptr;
    vtkRenderer* renderer = nullptr;
    QFrame* panel = nullptr;
    std::array<QLineEdit*, 2> editors{};
    std::array<QLabel*, 2> axisLabels{};
    QLabel* unitLabel = nullptr;
    QLabel* hint = nullptr;
    vtkSmartPointer<vtkActor> preview;
    vtkSmartPointer<vtkPolyData> previewData;
    QString entityName;
    QString unit;
    Point3 normal{0.0, 0.0, 1.0};
    Point3 offsetValue;
    Point3 anchor;
    Point3 dragStartPoint;
    Point3 dragStartOffset;
    std::array<int, 2> axes{0, 1};
    int normalAxis = 2;
    double metresPerUnit = 1.0;
    bool active = false;
    bool valid = true;
    bool following = false;
    bool typing = false;
};
