/*
 * Declares the widget pointers that buildForm fills for the Interface dialog, and the conversions
 * between stored porous resistances and the numbers shown. The Qt classes are only forward
 * declared, so a source file that calls their methods has to include their headers itself.
 */
#pragma once

#include "setup/dialogs/interfacedialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The porous resistances in the units the fields show: viscous per length, inertial per length
// squared.
double porousLinearToDisplay(double x);
double porousLinearFromDisplay(double x);
double porousQuadraticToDisplay(double x);
double porousQuadraticFromDisplay(double x);

// The widgets of the Interface dialog, by their object names.
struct Interface::Form {
    // These are plain pointers without initial values: they hold nothing usable until buildForm
    // has run, and the widgets belong to their Qt parents, not to Form.
    QComboBox* comboBox_Interface;
    QLabel* label_type;
    QComboBox* comboBox_interfaceType;
    QGroupBox* groupBox_flow;
    QComboBox* comboBox_wallType;
    QGroupBox* groupBox_porous;
    QRadioButton* radioButton_simple;
    QRadioButton* radioButton_extended;
    QLabel* label_linear;
    QLineEdit* lineEdit_linear;
    QLabel* label_quadratic;
    QLineEdit* lineEdit_quadratic;
    QGroupBox* groupBox_2;
    QLabel* label_pressureRise;
    QLineEdit* lineEdit_pressureRise;
    QComboBox* comboBox_direction;
    QLabel* label_swirlAngle;
    QLineEdit* lineEdit_swirlAngle;
    QLabel* label_x;
    QLineEdit* lineEdit_x;
    QLabel* label_y;
    QLineEdit* lineEdit_y;
    QLabel* label_4;
    QLineEdit* lineEdit_z;
    QLabel* label_hub;
    QLineEdit* lineEdit_hub;
    QLabel* label_tip;
    QLineEdit* lineEdit_tip;
    QGroupBox* groupBox_thermal;
    // Thermal contact type; label_3 and lineEdit are its resistance row.
    QComboBox* comboBox;
    QLabel* label_3;
    QLineEdit* lineEdit;
    QGroupBox* groupBox_3;
    QLabel* label_contact;
    QLineEdit* lineEdit_angle;
    QComboBox* comboBox_contact;
};
