#pragma once

#include "setup/model/caserecords.h"

#include <QDialog>

class QLineEdit;

namespace Ui {
class ignition;
}

// The ignition region of a reacting case: a box and the temperature patched into it once
// before a fresh run. Temperatures in display units, lengths in metres or feet. The caller
// reads ignition() after the dialog was accepted; every edit makes a shown preview stale.
class IgnitionDialog : public QDialog {
    Q_OBJECT
public:
    explicit IgnitionDialog(QWidget* parent = nullptr);
    ~IgnitionDialog() override;

    void setIgnition(const setupIgnition& ignition);
    const setupIgnition& ignition() const { return ignitionRecord; }

signals:
    void previewRequested(const setupIgnition& ignition);
    void previewCleared();

private:
    bool readIgnitionFromUi(setupIgnition* ignition);
    void preview();
    void applyAndClose();

    Ui::ignition* ui;
    setupIgnition ignitionRecord;
};
