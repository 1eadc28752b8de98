#pragma once

#include "setup/model/caserecords.h"

#include <QDialog>

namespace Ui {
class Environment;
}

// The operating conditions: the reference pressure and, when the physics has heat transfer or
// the two-phase model, buoyancy (gravity under VOF) with the reference temperature and the
// gravity vector, shown in the chosen unit system and kept in SI. Apply builds one record and
// hands it and its parts on. A field that is no number is refused with its name. While buoyancy
// is off, the reference temperature and gravity are not the user's to edit: Apply keeps them as
// they were loaded.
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
    // The record last loaded, whose hidden values Apply keeps.
    setupEnvironment loaded;
    bool heatEnabled = false;
    bool vofEnabled = false;
};
