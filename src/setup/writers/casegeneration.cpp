/*
 * Turns a validated setup into an OpenFOAM case folder. generateCase() checks the setup, empties
 * the folder and then takes one of three routes: the two-phase case, the conjugate case with its
 * regions, or a single region through writeSingleRegion(). The last two share the system files
 * written before them and the ignition step after them. A refusal comes back as a CaseGeneration
 * whose `written` is still false.
 */
#include "setup/writers/casegeneration.h"

#include "setup/model/setup.h"

#include <QDir>
#include <QFileInfo>

namespace {

CaseGeneration refused(const QString& title, const QStringList& messages)
{
    CaseGeneration outcome;
    outcome.title = title;
    outcome.messages = messages;
    return outcome;
}

// Removes the folder with everything in it and makes it again, empty.
bool recreateFolder(const QString& path)
{
    QDir folder(path);
    if (folder.exists() && !folder.removeRecursively())
        return false;
    // Success means an existing, empty folder. If a plain file has this name, mkpath fails and so
    // does the call.
    return QDir().mkpath(path) && QFileInfo(path).isDir() && QDir(path).isEmpty();
}

void writeSingleRegion(Setup& s)
{
    const bool mixture = s.mixture;
    // An incompressible single-phase flow with heat gets p_rgh and no p; a mixture gets both, and
    // the remaining cases p alone.
    const bool boussinesq = s.flow_type && !s.mixture && s.heat_transfer;

    s.writeU();
    if (mixture) {
        s.writeP();
        s.writePrgh();
    } else if (boussinesq) {
        s.writePrgh();
    } else {
        s.writeP();
    }

    if (s.flow_mode) {
        s.writeK();
        // Model 1 pairs k with epsilon, models 2 and 3 pair it with omega; another model gets k
        // and nut alone.
        if (s.model == 1)
            s.writeEpsilon();
        else if (s.model == 2 || s.model == 3)
            s.writeOmega();
        s.writeNut();
    }

    if (mixture) {
        s.writeThermophysicalProperties();
        s.writeT();
        s.writeG();
        s.writeMixture();
        if (s.flow_mode)
            s.writeCompAlphaT();
    } else if (s.flow_type) {
        s.writeTransportProperties();
        if (boussinesq) {
            s.writeT();
            s.writeG();
            s.writeIncompAlphaT();
        }
    } else {
        s.writeThermophysicalProperties();
        s.writeT();
        if (s.high_speed)
            s.writeE();
        if (s.flow_mode)
            s.writeCompAlphaT();
    }

    s.writePorousFvOptions();
    s.writeMRFProperties();
    s.writeRadiationProperties();
    s.writeRadiationField();
}

}  // namespace

CaseGeneration generateCase(Setup& setup)
{
    const QString title = Setup::tr("Setup");
    const QString vofTitle = Setup::tr("VOF setup");
    // Checked before the folder is emptied, so a setup with errors leaves the previous case on
    // disk.
    const QStringList errors = setup.validationErrors();
    if (!errors.isEmpty())
        return refused(setup.vof ? vofTitle : title, errors);
    // The empty path has to be caught first: QDir reads it as the current directory, which
    // recreateFolder would then delete.
    if (setup.casePath.isEmpty() || !recreateFolder(setup.casePath))
        return refused(title,
                       {Setup::tr("Could not prepare the Setup folder. Check file access and try "
                                  "again.")});

    if (setup.vof) {
        // The two-phase case is complete in itself: none of the writers below applies.
        QString error;
        if (!setup.writeVofCase(&error))
            return refused(vofTitle, {error});
        CaseGeneration outcome;
        outcome.written = true;
        return outcome;
    }

    setup.writeControlDict();
    setup.writeFvSchemes();
    setup.writeFvSolution();
    setup.writeDecomposeParDict();
    setup.writeTurbulenceProperties();
    if (setup.simulation_type == 2) {
        // The region writers copy the case-level system files and g into the regions.
        setup.writeG();
        setup.writeRegionProperties();
        setup.writeChtSystemFiles();
        setup.writeChtConstantFiles();
        setup.writeChtZeroFiles();
        setup.writeRadiationProperties();
        setup.writeRadiationField();
    } else {
        writeSingleRegion(setup);
    }

    // Runs last. A failure here reports the case as not written, although the files from the steps
    // above are already in the folder.
    if (setup.combustion_model == 1) {
        QString error;
        if (!setup.writeIgnition(&error))
            return refused(Setup::tr("Ignition setup"), {error});
    }
    CaseGeneration outcome;
    outcome.written = true;
    return outcome;
}
