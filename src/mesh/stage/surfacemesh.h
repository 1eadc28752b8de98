#pragma once

#include "mesh/meshrecords.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QStandardItemModel;
namespace Ui {
class SurfaceMesh;
}

// The settings of single surfaces of the exported geometry: local refinement size, thin-wall or
// porous role of an internal surface, boundary layers. One table row per configured surface
// holds its whole record; lengths are shown in the display unit and kept in metres.
class SurfaceMesh : public QDialog {
    Q_OBJECT
public:
    explicit SurfaceMesh(QWidget* parent = nullptr);
    ~SurfaceMesh() override;

    void setSurfaceNames(const QStringList& names);
    void setInternalSurfaceNames(const QStringList& names);
    void setGlobalCellSize(const QString& text);
    void loadSurfaceRefinements(const QList<mshSurface>& refs);
    void updateUnitsUI();

    bool isInternalSurface(const QString& name) const;
    mshSurface normalizeSurface(const mshSurface& surface) const;
    static double totalLayerThickness(int layers, double thickness, double growth);
    // The records of the table, in row order.
    QList<mshSurface> rowRecords() const;
    QStandardItemModel* tableModel() const { return model; }

signals:
    void surfaceRefinementsApplied(const QList<mshSurface>& refs);
    void surfacePreviewRequested(const QString& name, double size);
    void surfacePreviewCleared();

private slots:
    void on_pushButton_add_clicked();
    void on_pushButton_apply_clicked();
    void on_pushButton_preview_clicked();
    void on_checkBox_refinement_toggled(bool checked);
    void on_checkBox_layer_toggled(bool checked);
    void on_checkBox_wall_toggled(bool checked);
    void on_checkBox_porous_toggled(bool checked);
    void on_comboBox_name_currentTextChanged(const QString& text);
    void showTableContextMenu(const QPoint& pos);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    friend struct SurfaceMeshProbe;
    void showSurface(const mshSurface& surface);
    void updateFormState();
    void updateTotalThickness();
    void writeRow(int row, const mshSurface& surface);
    void rowSelected(int row);
    int rowOfName(const QString& name) const;

    Ui::SurfaceMesh* ui;
    QStandardItemModel* model;
    QStringList internalSurfaceNames;
    double globalCellSize = 0.0;
    double unitScale = 1.0;
};
