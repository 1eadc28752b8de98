#pragma once

#include <QDialog>

namespace Ui {
class vof;
}

// The property of the phase pair of a two-phase case: the surface tension between the two
// phases, kept in N/m (0 neglects it) and shown in the chosen unit system.
class VofDialog : public QDialog {
    Q_OBJECT
public:
    explicit VofDialog(QWidget* parent = nullptr);
    ~VofDialog() override;

    void setPhases(const QString& phase1, const QString& phase2, double surfaceTension);

signals:
    void surfaceTensionApplied(double surfaceTension);

private:
    void apply();
    // The field's label and tool tip in the chosen unit system.
    void showUnit();

    Ui::vof* ui;
};
