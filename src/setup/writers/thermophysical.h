#pragma once

#include "setup/model/material.h"

#include <QString>

#include <array>

class Setup;

// The material texts of the thermophysical dictionaries, shared by the single-region writer
// (Setup::writeThermophysicalProperties) and the fluid regions of a conjugate case.

// "(" + the seven numbers (16 digits) separated by blanks + ")".
QString formatNumberList(const std::array<double, 7>& values);

// The entries of a thermodynamics sub-dictionary, each line indented by eight blanks. JANAF
// materials (or any material when forceJanaf is set) get polynomials whose enthalpy at
// 298.15 K is the material's formation enthalpy; the others Cp and Hf.
QString thermodynamicsEntryText(const setupMaterial& material, bool forceJanaf);

// The two entries of a transport sub-dictionary: As and Ts of the Sutherland law, else mu and Pr.
QString transportEntryText(const setupMaterial& material);

// One species' specie, thermodynamics and transport sub-dictionaries for the gas mixture's
// thermo file; empty when the species has no material.
QString gasThermoEntryText(const Setup& setup, const QString& gas, bool janaf);
