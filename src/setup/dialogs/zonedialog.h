#pragma once

#include "setup/model/caserecords.h"

#include <QDialog>
#include <QMap>
#include <QVector3D>

#include <functional>

namespace Ui {
class Zone;
}

// The porous or rotating cell zones of the mesh, one kind at a time. A porous zone takes the
// Simple model (dimensionless loss coefficients along the global axes over a reference length)
// or the Viscous/Inertial model (two resistance coefficients per axis); a rotating zone takes an
// axis and a speed in rpm. The caller fills the per-zone maps before showing it; the zone combo
// switches between zones. What is typed lives only in the working copy of the zone shown until
// an apply stores it and hands it on.
class Zone : public QDialog {
    Q_OBJECT
public:
    explicit Zone(QWidget* parent = nullptr);
    ~Zone() override;

    void setZoneNames(const QStringList& names, const QString& current);
    // 0 porous zones, anything else rotating zones.
    void setZoneKind(int kind);
    void setPorousLossCoefficients(const QMap<QString, QVector3D>& coefficients);
    void setPorousLengths(const QMap<QString, double>& lengths);
    void setPorousResistances(const QMap<QString, setupPorousZoneResistance>& resistances);
    void setRotatingAxes(const QMap<QString, QString>& axes);
    void setRotatingSpeeds(const QMap<QString, double>& speeds);
    // What Apply asks of a rotating speed beyond being a number: the refusal of the speed in rpm
    // for the zone and axis text, empty when it is taken.
    using SpeedCheck = std::function<QString(const QString& zone, const QString& axis, double rpm)>;
    void setSpeedCheck(SpeedCheck check);

signals:
    // The loss coefficients always come before the resistance of the same zone: the receiver
    // keeps a resistance only for a zone whose coefficients it holds.
    void porousToSetup(const QString& zone, double ksiX, double ksiY, double ksiZ, double length);
    void porousResistanceToSetup(const QString& zone, const setupPorousZoneResistance& resistance);
    void rotatingToSetup(const QString& zone, const QString& axis, double rpm);

private slots:
    void on_pushButton_apply_clicked();
    void on_comboBox_zone_currentTextChanged(const QString& text);

private:
    void refreshZoneKind();
    void refreshModelInputs();
    void onModelToggled();
    setupPorousZoneResistance resistanceFromForm() const;
    void showResistance(const setupPorousZoneResistance& resistance);
    void showCurrentZone();
    void applyPorous(const QString& zone);
    void applyRotating(const QString& zone);

    Ui::Zone* ui;
    int zoneKind = 0;
    QMap<QString, QVector3D> lossCoefficients;
    QMap<QString, double> lengths;
    QMap<QString, setupPorousZoneResistance> resistances;
    QMap<QString, QString> rotatingAxes;
    QMap<QString, double> rotatingSpeeds;
    SpeedCheck speedCheck;
    // Working copy of the porous zone shown. The loss coefficients stay in single precision
    // from the form to the signal.
    setupPorousZoneResistance currentResistance;
    QVector3D currentLoss;
    bool viscousInertial = false;
    bool loading = false;
};
