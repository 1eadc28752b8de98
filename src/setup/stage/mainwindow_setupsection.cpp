// The project file's setup section, gathered from the Setup stage's state in the window and in
// the case model. Both the stage's completion and a save of the project write it.
#include "app/mainwindow.h"
#include "setup/model/setup.h"
#include "setup/model/setupsection.h"
#include "ui_MainWindow.h"

QJsonObject MainWindow::setupSectionObject(bool withDomainRoles) const
{
    SetupSectionState s;
    s.config = readSetupConfigFromUi();
    // The run settings as the physics state holds them, not as the fields spell them now.
    s.config.steady = steadyFlow;
    s.config.iteration_number = iterationCount;
    s.config.time_step = timeStep;
    s.config.total_step = totalTime;
    s.config.write_interval = writeInterval;
    s.config.num_core = coreCount;
    s.fluidMaterial = fluidMaterial;
    s.solidMaterial = solidMaterial;
    s.solidHeatSource = solidHeatSource;
    s.porousCoefficients = porousCoefficients;
    s.porousLengths = porousLengths;
    s.porousResistances = porousResistances;
    if (setupModel) {
        // The case model holds what the Zone dialog last applied for each zone.
        for (auto it = setupModel->porousLengths.cbegin(); it != setupModel->porousLengths.cend();
             ++it)
            s.porousLengths.insert(it.key(), it.value());
        for (auto it = setupModel->porousResistances.cbegin();
             it != setupModel->porousResistances.cend(); ++it)
            s.porousResistances.insert(it.key(), it.value());
        s.rotatingAxes = setupModel->rotatingAxes;
        s.rotatingRpm = setupModel->rotatingRpm;
    }
    s.fluidDomain = fluidDomainName;
    s.solidDomain = solidDomainName;
    s.domainRoles = domainRoles;
    return setupSectionJson(s, withDomainRoles);
}
