#pragma once

#include "setup/model/caserecords.h"
#include "setup/model/material.h"

#include <QMetaType>
#include <QString>

// The physics configuration of a case as one value. Member names are the project file's
// "setup_set" keys where one exists.
struct setupConfig {
    int simulation_type = 1;  // 1 fluid, 2 conjugate heat transfer
    bool steady = true;
    bool adaptive = false;
    int iteration_number = 100;
    double time_step = 0.1;   // s
    double total_step = 1.0;  // total time, s
    int write_interval = 5;   // at least 1
    int model = 2;            // turbulence: 1 k-epsilon, 2 k-omega SST, 3 SST-SAS
    bool flow_type = true;    // incompressible
    bool high_speed = false;
    bool flow_mode = true;  // turbulent
    bool heat_transfer = false;
    int radiation_model = 0;  // 0 off, 1 surface-to-surface, 2 P1
    int acoustic_model = 0;   // 0 off, 1 Proudman
    double acoustic_sound_speed = 343.0;
    bool mixture = false;
    int combustion_model = 0;  // 0 off, 1 species transport with combustion
    QString reaction_mechanism = QStringLiteral("methane-air");
    setupSpeciesMaterials combustion_materials;
    setupIgnition ignition;
    bool vof = false;
    double surface_tension = 0.07;  // N/m
    setupVofInitialConditions vof_initial_conditions;
    setupMaterial phase1_properties;
    setupMaterial phase2_properties;
    QString mixture_gas1;
    QString mixture_gas2;
    int num_core = 1;
    setupMaterial mixture1_properties;
    setupMaterial mixture2_properties;

    friend bool operator==(const setupConfig&, const setupConfig&) = default;
};

Q_DECLARE_METATYPE(setupConfig)

// Registers the setup records and the boundary lists by name for queued signals. Safe to call
// more than once.
void registerSetupRecordTypes();
