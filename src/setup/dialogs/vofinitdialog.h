#pragma once

#include "setup/model/caserecords.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace Ui {
class vofInit;
}

// How the two phases of a two-phase case fill its one fluid domain at the start: one phase
// everywhere, or a fill phase below a level along an axis or inside a box with the background
// phase elsewhere. Lengths are shown in metres or feet. Every edit makes a shown preview stale.
class VofInitDialog : public QDialog {
    Q_OBJECT
public:
    explicit VofInitDialog(QWidget* parent = nullptr);
    ~VofInitDialog() override;

    // The dialog edits a domain only when it is the one fluid domain of the list.
    void loadConfiguration(const QString& phase1, const QString& phase2,
                           const QStringList& fluidDomains,
                           const setupVofInitialConditions& conditions);
    // Rewrites the shown lengths and group titles in the unit system now current.
    void updateUnitsUI();

signals:
    void previewRequested(const QString& domain, const setupVofInitialCondition& condition);
    void configurationApplied(const setupVofInitialConditions& conditions);
    void previewCleared();

private:
    void updateDistributionControls();
    void loadConditionToUi();
    bool readCoordinate(QLineEdit* field, double* value);
    bool readConditionFromUi(setupVofInitialCondition* condition);
    void selectOtherPhase(int index, QComboBox* other);
    void preview();
    void applyAndClose();

    Ui::vofInit* ui;
    setupVofInitialConditions conditions;
    QString targetDomain;
    int shownUnitSystem;  // the unit system the length fields were last written in
};
