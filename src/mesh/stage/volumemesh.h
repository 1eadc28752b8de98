#pragma once

#include "mesh/meshrecords.h"

#include <QDialog>
#include <QList>

#include <array>
#include <optional>

namespace Ui {
class VolumeMesh;
}

// The volume zones of the mesh: boxes by two diagonal corners, cylinders by base centre, rim
// point and height point; each refines, is porous, rotates or any mix (rotating zones are
// cylinders). Rows hold the zones as text in the display unit with the flags on the first cell.
class VolumeMesh : public QDialog {
    Q_OBJECT
public:
    enum class Shape { Box, Cylinder };

    explicit VolumeMesh(QWidget* parent = nullptr);
    ~VolumeMesh() override;

    void setGlobalCellSize(const QString& text);
    void loadZones(const QList<mshZone>& zones);
    void updateUnitsUI();

    // "(x, y, z)" of a point in metres, in the display unit.
    static QString formatPointText(double x, double y, double z);
    // Three display-unit values of a point text, or nothing.
    static std::optional<std::array<float, 3>> parsePointText(const QString& text);
    QString nextZoneName(const QString& prefix) const;
    static QString zoneTypeText(bool cylinder, bool refinement, bool porous, bool rotating);
    // A zone from a table row, or the refusal message.
    bool readZoneRow(int row, mshZone& zone, QString& message) const;
    Shape shape() const { return shapeMode; }

signals:
    void refinementZonesToMesh(const QList<mshZone>& boxes);
    void refinementPreviewChanged(const QString& zoneType, double x1, double y1, double z1,
                                  double x2, double y2, double z2, double x3, double y3, double z3);
    void refinementPreviewCellBox(double x, double y, double z, double size);
    void refinementPreviewClosed();

private slots:
    void on_pushButton_set_clicked();
    void on_pushButton_preview_clicked();
    void on_pushButton_add_clicked();
    void on_radioButton_box_clicked();
    void on_radioButton_cyl_clicked();
    void on_checkBox_refinement_toggled(bool checked);
    void on_checkBox_porous_toggled(bool checked);
    void on_checkBox_rotating_toggled(bool checked);
    void showTableContextMenu(const QPoint& pos);

private:
    friend struct VolumeMeshProbe;
    struct Input {
        bool refinement = true, porous = false, rotating = false;
        std::array<double, 9> point{};  // display unit
        bool pointsOk = true;
        QString badField;  // the first coordinate that failed, as the form names it ("End X")
        double localSize = 0.0;          // display unit
        bool localSizeOk = false;
    };
    Input readInput() const;
    // The refusal of a coordinate that is no finite number a zone point can hold.
    static QString coordinateRefusal(const QString& field);
    void applyShape(Shape shape);
    void setZoneFlags(int row, bool refinement, bool porous, bool rotating);
    bool zoneFlag(int row, int which) const;
    void appendRow(const QString& name, bool refinement, bool porous, bool rotating, bool cylinder,
                   const QString& p1, const QString& p2, const QString& p3, const QString& size);
    void refuse(const QString& title, const QString& text);

    Ui::VolumeMesh* ui;
    Shape shapeMode = Shape::Box;
    double unitScale = 1.0;
};
