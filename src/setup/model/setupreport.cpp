#include "base/reportdocument.h"
#include "setup/model/boundaryjson.h"
#include "setup/model/casejson.h"
#include "setup/model/setup.h"

void Setup::emitSetupReport()
{
    QJsonObject section;
    QJsonObject material{{QStringLiteral("Name"), fluidMaterial.name},
                         {QStringLiteral("rho"), fluidMaterial.density},
                         {QStringLiteral("nu"), fluidMaterial.viscosity},
                         {QStringLiteral("Cp"), fluidMaterial.specificHeat},
                         {QStringLiteral("k"), fluidMaterial.thermalConductivity}};
    // A compressible gas has no one density: the case's is p / (R T), given here at the
    // reference pressure and the initial temperature.
    if (!flow_type && !vof) {
        const double molarMass =
            fluidMaterial.molecularWeight > 0 ? fluidMaterial.molecularWeight : 28.966;
        const double temperature = initialTemperature();
        material.insert(QStringLiteral("pRef"), pRef);
        material.insert(QStringLiteral("TRef"), temperature);
        material.insert(QStringLiteral("rhoRef"),
                        pRef * molarMass / (8314.46261815324 * temperature));
    }
    section.insert(QStringLiteral("material"), material);
    section.insert(QStringLiteral("run"),
                   QJsonObject{{QStringLiteral("steady"), steady},
                               {QStringLiteral("adaptive"), !steady && adaptive},
                               {QStringLiteral("maxIter"), iteration_number},
                               {QStringLiteral("dt"), time_step},
                               {QStringLiteral("totalTime"), total_step},
                               {QStringLiteral("writeInterval"), write_interval}});
    section.insert(QStringLiteral("physics"),
                   QJsonObject{{QStringLiteral("incompress"), flow_type},
                               {QStringLiteral("highSpeed"), high_speed},
                               {QStringLiteral("heat"), heat_transfer},
                               {QStringLiteral("turbulent"), flow_mode},
                               {QStringLiteral("model"), turbulenceModelName},
                               {QStringLiteral("acousticModel"), acoustic_model},
                               {QStringLiteral("acousticSoundSpeed"), acoustic_sound_speed},
                               {QStringLiteral("vof"), vof}});
    if (combustion_model != 0)
        section.insert(
            QStringLiteral("combustion"),
            QJsonObject{
                {QStringLiteral("model"), combustion_model},
                {QStringLiteral("closure"),
                 flow_mode ? QStringLiteral("EDM") : QStringLiteral("laminar")},
                {QStringLiteral("mechanism"), reaction_mechanism},
                {QStringLiteral("materials"), speciesMaterialsToJson(combustion_materials)},
                // What the case got: no writer patches an ignition region into it
                // (the case only clears a stale setFieldsDict), whatever the kept
                // record holds.
                {QStringLiteral("ignition"), QJsonObject{{QStringLiteral("enabled"), false}}}});
    if (vof)
        section.insert(QStringLiteral("vof"),
                       QJsonObject{{QStringLiteral("phase1"), setupMaterialToJson(phase1_properties)},
                                   {QStringLiteral("phase2"), setupMaterialToJson(phase2_properties)},
                                   {QStringLiteral("surfaceTension"), surface_tension},
                                   {QStringLiteral("initialConditions"),
                                    vofInitialConditionToJson(vof_initial_conditions)}});
    section.insert(QStringLiteral("numCore"), num_core);
    section.insert(QStringLiteral("boundaries"),
                   QJsonObject{{QStringLiteral("inlet"), inletToReportJson(inlets)},
                               {QStringLiteral("outlet"), outletToReportJson(outlets)},
                               {QStringLiteral("walls"), wallToReportJson(walls)},
                               {QStringLiteral("symmetry"), symmetryToReportJson(symmetries)},
                               {QStringLiteral("interface"), interfaceToReportJson(interfaces)}});
    mergeReportSection(projectPath, QStringLiteral("setup"), section);
}
