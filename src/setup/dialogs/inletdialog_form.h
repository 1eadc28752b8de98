/*
 * Defines the struct through which the Inlet dialog's code reaches its widgets, kept out of the
 * class header so that only sources including this one depend on its layout.
 */
#pragma once

#include "setup/dialogs/inletdialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The widgets of the Inlet dialog, by their object names.
struct Inlet::Form {
    // Plain pointers that own nothing: the widgets belong to their Qt parents, and buildForm()
    // sets each pointer.
    QComboBox* comboBox_Inlet;
    QComboBox* comboBox_inletType;
    QGroupBox* groupBox_4;
    QLabel* label_type1;
    QLabel* label_type2;
    QLabel* label_type3;
    QLineEdit* lineEdit_type1;
    QLineEdit* lineEdit_type2;
    QLineEdit* lineEdit_type3;
    QLabel* label_pressure;
    QLineEdit* lineEdit_pressure;
    QGroupBox* groupBox_5;
    QLabel* label_temperature;
    QLineEdit* lineEdit_temperature;
    QGroupBox* groupBox_radiation;
    QLabel* label_radTemperature;
    QLineEdit* lineEdit_radTemperature;
    // The turbulence group; groupBox_4 is flow, groupBox_5 thermal and groupBox_3 combustion.
    QGroupBox* groupBox;
    QLabel* label_intensity;
    QLineEdit* lineEdit_intensity;
    QLabel* label_length;
    QLineEdit* lineEdit_length;
    QGroupBox* groupBox_mixture;
    QLabel* label_gas1;
    QLineEdit* lineEdit_gas1;
    QLabel* label_gas2;
    QLineEdit* lineEdit_gas2;
    QGroupBox* groupBox_vof;
    QLabel* label_vofPhase1;
    QLineEdit* lineEdit_fraction;
    QGroupBox* groupBox_3;
};
