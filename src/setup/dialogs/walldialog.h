#pragma once

#include "setup/dialogs/boundarydialogframe.h"
#include "setup/model/boundaryrecords.h"

#include <QSet>

#include <memory>

class QGroupBox;

// The wall condition of one patch at a time: flow (no-slip, slip, rough), the thermal condition
// with heat on, the emissivity with radiation on and the contact angle of a two-phase case.
// Walls of solid regions in a conjugate-heat-transfer case keep a plain no-slip flow and may
// convect to an ambient instead.
class Wall : public BoundaryDialogFrame {
    Q_OBJECT
public:
    explicit Wall(QWidget* parent = nullptr);
    ~Wall() override;

    const QList<strWall>& wallList() const { return walls; }

public slots:
    void populateWall(const QString& projectDirPath);
    void setWall(const QList<strWall>& wallList);
    void updateUnitsUI();
    void setHeat(bool heat);
    // A high-speed case: the heat flux is offered disabled, with the reason.
    void setHighSpeed(bool highSpeed);
    void setRadiation(bool radiation);
    void setVofConfig(bool enabled, const QString& phase1 = QString());
    void setSolidOwnedPatches(const QStringList& patches);
    void selectPatch(const QString& patchName);

signals:
    void wallToSetup(const QList<strWall>& walls);
    void wallToSetWin(const QList<strWall>& walls);
    void wallToMainWin(const QString& type, const QString& patchName);

private slots:
    void on_pushButton_apply_clicked();
    void on_comboBox_wallTType_currentTextChanged(const QString& arg1);
    void on_comboBox_wallType_currentTextChanged(const QString& arg1);
    void loadWallToUi(const QString& patchName);

private:
    struct Form;

    void showPatch(const QString& patchName) override;
    void buildForm();
    void refreshThermalTypes(const QString& requested);
    void refreshRadiationInputs();
    void refreshRoughnessInputs();
    void refreshAdhesionInputs();
    void fillThermalValue(const QString& text);
    bool isSolidSide(const QString& patchName) const;
    // The thermal part of the apply; false after a refused heat flux.
    bool readThermal(strWall& wall, const strWall* stored);

    std::unique_ptr<Form> ui;
    QList<strWall> walls;
    bool heat = false;
    bool radiation = false;
    bool vof = false;
    bool highSpeed = false;
    bool solidSide = false;
    QSet<QString> solidOwned;
};
