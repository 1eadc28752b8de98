#pragma once

#include "setup/dialogs/boundarydialogframe.h"
#include "setup/model/boundaryrecords.h"

#include <memory>

// Internal interfaces: surfaces inside the fluid mesh carried as a pair of patches, name +
// "_master" and name + "_slave". Each becomes a thin wall, a porous baffle or a fan, with a
// thermal contact when heat is on and a contact angle on thin walls of a two-phase case. It
// writes no file; the interface's patches keep their types in the boundary.
class Interface : public BoundaryDialogFrame {
    Q_OBJECT
public:
    explicit Interface(QWidget* parent = nullptr);
    ~Interface() override;

    const QList<strInterface>& interfaceList() const { return interfaces; }

public slots:
    void populateInterface(const QString& projectDirPath);
    void selectPatch(const QString& patchName);
    void setInterfaces(const QList<strInterface>& list);
    void setContext(bool heatEnabled, int simulationType);
    void setVofConfig(bool enabled, const QString& phase1 = QString());

signals:
    void interfaceToSetup(const QList<strInterface>& interfaces);
    void interfaceToSetWin(const QList<strInterface>& interfaces);
    void interfaceToMainWin(const QString& type, const QString& patchName);
    // The fan geometry now typed, and whether a fan arrow is to be shown for it.
    void fanPreviewRequested(const strInterface& fan, bool enabled);

private slots:
    void on_pushButton_clicked();
    void on_comboBox_interfaceType_currentTextChanged(const QString& text);
    void on_comboBox_Interface_currentTextChanged(const QString& text);

private:
    struct Form;

    void buildForm();
    void loadInterfaceToUi(const QString& name);
    void loadFanToUi(const strInterface& record);
    void loadPorousToUi(const strInterface& record);
    void loadVofToUi(const strInterface& record);
    void updateInterfaceUi();
    void emitFanPreview();
    bool conjugate() const { return simulationType == 2; }
    QString typeShown() const;
    const strInterface* storedRecord(const QString& name) const;
    // Apply steps that may refuse; each shows its box and returns false.
    bool readContactAngle(strInterface& record);
    bool readFan(strInterface& record);
    bool readPorous(strInterface& record);
    bool readThermalResistance(strInterface& record);

    std::unique_ptr<Form> ui;
    QList<strInterface> interfaces;
    bool heatEnabled = false;
    int simulationType = 1;
    bool vofEnabled = false;
    bool loadingFan = false;
    bool viscousTextShown = false;
    QString lossCoefficientText = QStringLiteral("0");
    QString inertialText = QStringLiteral("0");
    // The stored inertial resistance and the text it was shown as, which reads back as it.
    QString storedInertialText;
    double storedInertial = 0.0;
};
