#pragma once

#include "setup/model/material.h"

#include <QDialog>
#include <QPointF>
#include <QString>

#include <memory>

class QLabel;

namespace Ui {
class Dialog_preview;
}

// A chart of one property of a material against temperature: density (constant or ideal gas
// at the reference pressure), dynamic and kinematic viscosity (constant or Sutherland),
// specific heat (constant or JANAF) and thermal conductivity (constant or the modified Eucken
// value of Sutherland transport). It works on its own copy of the material and changes nothing.
class PropertyPreviewDialog : public QDialog {
    Q_OBJECT

public:
    PropertyPreviewDialog(const setupMaterial& material, bool fluid, bool idealGas,
                          double referencePressurePa, QWidget* parent = nullptr);
    ~PropertyPreviewDialog() override;

    // Re-plots for the chosen property and the typed temperature.
    void updatePreview();
    // SI value of the property ("rho", "mu", "nu", "Cp", any other key "k") at T in K.
    double propertyAt(const QString& key, double temperature) const;
    double toDisplayUnits(const QString& key, double value) const;
    QString propertyAxisTitle(const QString& key) const;
    // Shows the point's values at the cursor while it is hovered, hides them after.
    void showPointToolTip(const QPointF& point, bool state);

private:
    void showProblem(const QString& message);

    std::unique_ptr<Ui::Dialog_preview> ui;
    QLabel* label_value;
    setupMaterial material;
    bool fluid;
    bool idealGas;
    double referencePressure;
    double temperature = 293.15;
    QString chartKey;  // the property of the chart on show
};
