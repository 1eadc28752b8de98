#pragma once

#include "setup/dialogs/boundarydialogframe.h"
#include "setup/model/boundaryrecords.h"
#include "setup/model/caserecords.h"

#include <memory>

class SpeciesTable;

// The inlet condition of one patch at a time: the kind of inlet and its flow values, the gauge
// pressure, the temperatures with the energy equation on, the turbulence intensity and length
// scale, and by the physics either a two-gas mixture, a species composition or a phase fraction.
// The apply derives k, epsilon and omega and warns when the inflow is fast for an
// incompressible model.
class Inlet : public BoundaryDialogFrame {
    Q_OBJECT
public:
    explicit Inlet(QWidget* parent = nullptr);
    ~Inlet() override;

    const QList<strInlet>& inletList() const { return inlets; }

public slots:
    void populateInlet(const QString& projectDirPath);
    void setInlet(const QList<strInlet>& inletList);
    void setExistingOutlets(const QList<strOutlet>& outletList);
    void updateUnitsUI();
    void setConfig(bool turbulent, bool incompress, bool heat, bool highSpeed = false);
    void setRadiation(bool radiation);
    void setEnvironment(const setupEnvironment& environment);
    void setMixtureConfig(bool enabled, const QString& gas1Name, const QString& gas2Name);
    void setCombustionConfig(bool enabled, const QString& mechanism);
    void setVofConfig(bool enabled, const QString& phase1, const QString& phase2);
    void selectPatch(const QString& patchName);

signals:
    void inletToSetWin(const QList<strInlet>& inlets);
    void inletToSetup(const QList<strInlet>& inlets);
    void inletToMainWin(const QString& type, const QString& patchName);

private slots:
    void on_pushButton_apply_clicked();
    void on_comboBox_inletType_currentTextChanged(const QString& text);
    void loadInletToUi(const QString& patchName);

private:
    struct Form;

    void buildForm();
    void showPatch(const QString& patchName) override;
    void rebuildInletTypes(const QString& keepType);
    void updateSectionVisibility();
    void refreshTemperatureInputs();
    void fillSpeciesTable(const strInlet* record);
    bool compositionActive() const { return combustion && !vof; }
    // Apply steps that may refuse; each shows its box and returns false.
    bool readRadiationTemperature(strInlet& inlet);
    bool readComposition(strInlet& inlet);
    bool readPhaseFraction(strInlet& inlet);
    bool readFlow(strInlet& inlet);
    void deriveTurbulence(strInlet& inlet);

    std::unique_ptr<Form> ui;
    SpeciesTable* species = nullptr;
    QList<strInlet> inlets;
    QList<strOutlet> existingOutlets;
    bool turbulent = true;
    bool incompressible = true;
    bool heat = false;
    bool highSpeed = false;
    bool radiation = false;
    bool mixture = false;
    bool combustion = false;
    bool vof = false;
    bool temperatureActive = false;
    double defaultTemperature = 288.15;
    // Whether the first flow input holds a mass flow rather than a velocity.
    bool massFlowShown = false;
    QString gas1Name;
    QString gas2Name;
};
