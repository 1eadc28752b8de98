#pragma once

#include "setup/model/setupconfig.h"

#include <QDialog>

namespace Ui {
class Physics;
}

// The physics of a case: compressibility, flow mode and turbulence model, heat transfer and
// radiation, the two-phase model, gas mixture and combustion, and acoustics. It edits the
// physics fields of one configuration and hands the whole record back through config(); every
// other field passes through unchanged. Run once with exec(); it refuses nothing: options that
// the other choices exclude are forced or flagged by updateAvailability().
class Physics : public QDialog {
    Q_OBJECT
public:
    explicit Physics(QWidget* parent = nullptr);
    ~Physics() override;

    void setConfig(const setupConfig& config);
    setupConfig config() const;

    // Makes the form consistent: enables what may be combined, forces what another choice
    // implies and writes the reasons into tool tips and the page hints. Running it twice in a
    // row changes nothing the second time.
    void updateAvailability();

private:
    void onMixtureOrCombustionChanged(int index);
    void onHeatOnToggled(bool on);
    void switchVofOff();

    Ui::Physics* ui;
    setupConfig storedConfig;
    // The sound speed as the spin box showed it, rounded to its decimals.
    double shownSoundSpeed = 0.0;
    bool heatChoice = false;  // the user's own heat choice, shown again when no rule forces it
};
