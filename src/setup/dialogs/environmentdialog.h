#pragma once

#include "setup/model/caserecords.h"

#include <QDialog>

namespace Ui {
class Environment;
}

// The operating conditions: the reference pressure and, when the physics has heat transfer or
// the two-phase model, buoyancy (gravity under VOF) with the reference temperature and the
// gravity vector. Always in SI units. Apply builds one record and hands it and its parts on;
// the dialog keeps no copy and checks nothing: a field that is no number counts as 0.
class Environment : public QDialog {
    Q_OBJECT
public:
    explicit Environment(QWidget* parent = nullptr);
    ~Environment() override;

    void setHeatEnabled(bool enabled);
    void setVofEnabled(bool enabled);
    void loadEnvironmentToUi(const setupEnvironment& environment);

signals:
    void envToPost(double pRef);
    void envToMainWin(bool buoyancy);
    void envToSetup(const setupEnvironment& environment);
    void envPToSetup(double pRef);

private slots:
    void on_pushButton_clicked();
    void updateBuoyancyUi();

private:
    void refreshBuoyancyBox();

    Ui::Environment* ui;
    bool heatEnabled = false;
    bool vofEnabled = false;
};
