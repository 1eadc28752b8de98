#pragma once

#include "setup/dialogs/boundarydialogframe.h"
#include "setup/model/boundaryrecords.h"

// Declares mesh patches symmetry planes. It has no values: Apply marks the chosen patch
// "symmetry" in the boundary file and adds it to the list, which goes to the case and the view.
class Symmetry : public BoundaryDialogFrame {
    Q_OBJECT
public:
    explicit Symmetry(QWidget* parent = nullptr);

    const QList<strSymmetry>& symmetryList() const { return symmetries; }

public slots:
    void populateSymmetry(const QString& projectDirPath);
    void selectPatch(const QString& patchName);
    // Takes over the case's symmetry patches, so that an apply sends them on with the new one.
    void setSymmetry(const QList<strSymmetry>& symmetryList);

signals:
    void symmetryToSetup(const QList<strSymmetry>& symmetries);
    void symmetryToSetWin(const QList<strSymmetry>& symmetries);
    void symmetryToMainWin(const QString& type, const QString& patchName);

private slots:
    void on_pushButton_apply_clicked();

private:
    QList<strSymmetry> symmetries;
};
