#pragma once

#include "setup/dialogs/boundarydialogframe.h"
#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"

#include <memory>

class SpeciesTable;

// The outlet condition of one patch at a time: a pressure, open or mass-flow outlet, and what
// flows back in when the flow reverses (velocity, temperature, turbulence, radiation
// temperature, species composition, phase fraction). Which outlet kinds are offered follows the
// inlets already defined.
class Outlet : public BoundaryDialogFrame {
    Q_OBJECT
public:
    explicit Outlet(QWidget* parent = nullptr);
    ~Outlet() override;

    const QList<strOutlet>& outletList() const { return outlets; }

public slots:
    void populateOutlet(const QString& projectDirPath);
    void setOutlet(const QList<strOutlet>& outletList);
    void setExistingInlets(const QList<strInlet>& inletList);
    void updateUnitsUI();
    void setConfig(bool turbulent, bool incompress, bool heat);
    void setRadiation(bool radiation);
    void setEnvironment(const setupEnvironment& environment);
    void setCombustionConfig(bool enabled, const QString& mechanism);
    void setVofConfig(bool enabled, const QString& phase1, const QString& phase2);
    void selectPatch(const QString& patchName);

signals:
    void outletToSetWin(const QList<strOutlet>& outlets);
    void outletToSetup(const QList<strOutlet>& outlets);
    void outletToMainWin(const QString& type, const QString& patchName);

private slots:
    void on_pushButton_apply_clicked();
    void loadOutletToUi(const QString& patchName);
    void on_comboBox_outletType_currentTextChanged(const QString& text);

private:
    struct Form;

    void buildForm();
    void showPatch(const QString& patchName) override;
    void rebuildOutletTypes(const QString& keepType);
    void refreshSections();
    bool compositionActive() const { return combustionEnabled && !vofEnabled; }
    // Apply steps that may refuse; each shows its box and returns false.
    bool readRadiationTemperature(strOutlet& outlet, const strOutlet* stored);
    bool readComposition(strOutlet& outlet);
    bool readPhaseFraction(strOutlet& outlet, const strOutlet* stored);
    bool readFlowAndTurbulence(strOutlet& outlet);

    std::unique_ptr<Form> ui;
    SpeciesTable* species = nullptr;
    QList<strOutlet> outlets;
    QList<strInlet> existingInlets;
    bool turbulent = true;
    bool heat = false;
    bool radiation = false;
    bool vofEnabled = false;
    bool combustionEnabled = false;
    double defaultRadiationTemperature = 288.15;
};
