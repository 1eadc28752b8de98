#pragma once

#include "setup/dialogs/outletdialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// The widgets of the Outlet dialog, by their object names.
struct Outlet::Form {
    QComboBox* comboBox_Outlet;
    QComboBox* comboBox_outletType;
    QLabel* label_type;
    QLineEdit* lineEdit_type;
    QLabel* label_ux;
    QLabel* label_uy;
    QLabel* label_uz;
    QLineEdit* lineEdit_ux;
    QLineEdit* lineEdit_uy;
    QLineEdit* lineEdit_uz;
    QGroupBox* groupBox_2;
    QLabel* label_temperature;
    QLineEdit* lineEdit_temperature;
    QGroupBox* groupBox_radiation;
    QLabel* label_radTemperature;
    QLineEdit* lineEdit_radTemperature;
    QGroupBox* groupBox_turbulence;
    QLabel* label_intensity;
    QLineEdit* lineEdit_intensity;
    QLabel* label_length;
    QLineEdit* lineEdit_length;
    QGroupBox* groupBox_vof;
    QLabel* label_vofPhase1;
    QLineEdit* lineEdit_fraction;
    QGroupBox* groupBox_3;
};
