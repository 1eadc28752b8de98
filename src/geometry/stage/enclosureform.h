#pragma once

// The form of the Enclosure dialog, set up for one display unit: labels carrying the unit,
// validators on every field, and the readers that mark the fields they reject. What the
// dialog does with the values is the Geometry stage's (mainwindow_geoenclosure.cpp).

#include "geometry/ops/enclosure.h"
#include "geometry/stage/enclosurefields.h"

#include <QList>

#include <array>
#include <memory>

class QDialog;
class QLineEdit;
namespace Ui {
class enclosure;
}

namespace vrix::geostage {

class EnclosureForm {
public:
    // Builds the form into the dialog, whose object name becomes "enclosure".
    EnclosureForm(QDialog* dialog, const EnclosureUnit& unit);
    ~EnclosureForm();
    EnclosureForm(const EnclosureForm&) = delete;
    EnclosureForm& operator=(const EnclosureForm&) = delete;

    Ui::enclosure& ui() const { return *ui_; }
    const EnclosureUnit& unit() const { return unit_; }

    // X+, X-, Y+, Y-, Z+, Z- as they stand in the form.
    std::array<QLineEdit*, 6> clearanceFields() const;
    QList<QLineEdit*> lineEdits() const;
    // 0 X, 1 Y, 2 Z after the axis buttons.
    int cylinderAxis() const;

    // Rewrites a field's number with one decimal when it is a number the field accepts.
    static void normalizeLengthField(QLineEdit* field);

    bool readEnclosureClearances(vrix::geometry::EnclosureClearances& out) const;
    bool readSphereEnclosureSettings(vrix::geometry::EnclosureSphere& out) const;
    bool readCylinderEnclosureSettings(vrix::geometry::EnclosureCylinder& out) const;

private:
    std::unique_ptr<Ui::enclosure> ui_;
    EnclosureUnit unit_;
};

// The style sheet of a field whose value was refused.
extern const char* const invalidFieldStyle;

}  // namespace vrix::geostage
