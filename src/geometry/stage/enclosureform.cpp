/*
 * Connects the Enclosure dialog's widgets with the widget-free functions of enclosurefields. The
 * constructor builds the form and gives each line edit a validator, whose lower bound
 * normalizeLengthField later reads back. Each of the three readers lines up its fields in the
 * order the matching text reader expects, passes on their texts and marks the fields by the
 * returned flags, so the field array and the flag array share one index.
 */
#include "geometry/stage/enclosureform.h"

#include "ui_EnclosureDialog.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QLocale>

namespace vrix::geostage {

const char* const invalidFieldStyle = "QLineEdit { border: 1px solid #cf5050; }";

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The empty sheet removes the mark of an earlier reading, so a corrected field loses its border at
// the next one.
void mark(QLineEdit* field, bool valid)
{
    field->setStyleSheet(valid ? QString() : QString::fromLatin1(invalidFieldStyle));
}

template <std::size_t N>
std::array<QString, N> texts(const std::array<QLineEdit*, N>& fields)
{
    std::array<QString, N> out;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = fields[i]->text();
    return out;
}

template <std::size_t N>
void markAll(const std::array<QLineEdit*, N>& fields, const std::array<bool, N>& valid)
{
    for (std::size_t i = 0; i < N; ++i)
        mark(fields[i], valid[i]);
}

}  // namespace

EnclosureForm::EnclosureForm(QDialog* dialog, const EnclosureUnit& unit)
    : ui_(std::make_unique<Ui::enclosure>()), unit_(unit)
{
    // Must come first: it creates the widgets that the rest of the constructor sets up.
    ui_->setupUi(dialog);
    Ui::enclosure& f = *ui_;
    const QString side = QStringLiteral("%1, %2");
    f.label_x_minus->setText(side.arg(QStringLiteral("X-"), unit.label));
    f.label_x_plus->setText(side.arg(QStringLiteral("X+"), unit.label));
    f.label_y_minus->setText(side.arg(QStringLiteral("Y-"), unit.label));
    f.label_y_plus->setText(side.arg(QStringLiteral("Y+"), unit.label));
    f.label_z_minus->setText(side.arg(QStringLiteral("Z-"), unit.label));
    f.label_z_plus->setText(side.arg(QStringLiteral("Z+"), unit.label));
    f.label_x->setText(side.arg(QStringLiteral("X"), unit.label));
    f.label_y->setText(side.arg(QStringLiteral("Y"), unit.label));
    f.label_z->setText(side.arg(QStringLiteral("Z"), unit.label));
    f.label_sphere_radius->setText(tr("Radius, %1").arg(unit.label));
    f.label_cylinder_radius->setText(tr("Radius, %1").arg(unit.label));
    f.label_cylinder_length->setText(tr("Length, %1").arg(unit.label));
    f.groupBox_2->setToolTip(
        tr("Centred on the selected bodies. Changing the axis refits the radius and length."));

    const QList<QLineEdit*> centre = {f.lineEdit_x, f.lineEdit_y, f.lineEdit_z};
    for (QLineEdit* field : lineEdits()) {
        // Only the centre coordinates may be negative. For the other fields the bound of 0 also
        // makes normalizeLengthField keep a small positive number that would otherwise be
        // rewritten to "0.0".
        const double bottom = centre.contains(field) ? -1e12 : 0.0;
        // The field is the validator's parent and deletes it.
        auto* validator = new QDoubleValidator(bottom, 1e12, 9, field);
        validator->setLocale(QLocale::c());
        field->setValidator(validator);
        field->setAlignment(Qt::AlignCenter);
    }
    f.pushButton->setDefault(true);
}

// Defined here because the header only declares Ui::enclosure, and unique_ptr needs the complete
// type to delete it.
EnclosureForm::~EnclosureForm() = default;

std::array<QLineEdit*, 6> EnclosureForm::clearanceFields() const
{
    const Ui::enclosure& f = *ui_;
    return {f.lineEdit_x_plus, f.lineEdit_x_minus, f.lineEdit_y_plus,
            f.lineEdit_y_minus, f.lineEdit_z_plus, f.lineEdit_z_minus};
}

QList<QLineEdit*> EnclosureForm::lineEdits() const
{
    const Ui::enclosure& f = *ui_;
    return {f.lineEdit_x_plus, f.lineEdit_x_minus, f.lineEdit_y_plus, f.lineEdit_y_minus,
            f.lineEdit_z_plus, f.lineEdit_z_minus, f.lineEdit_x, f.lineEdit_y,
            f.lineEdit_z, f.lineEdit_sphere_radius, f.lineEdit_cylinder_radius,
            f.lineEdit_cylinder_length};
}

int EnclosureForm::cylinderAxis() const
{
    // With neither Y nor Z checked the axis is X, also when no button is checked.
    if (ui_->radioButton_axis_y->isChecked())
        return 1;
    return ui_->radioButton_axis_z->isChecked() ? 2 : 0;
}

void EnclosureForm::normalizeLengthField(QLineEdit* field)
{
    const auto* validator = qobject_cast<const QDoubleValidator*>(field->validator());
    const double bottom = validator ? validator->bottom() : -1e12;
    if (const std::optional<QString> text = normalizedLengthText(field->text(), bottom))
        field->setText(*text);
}

bool EnclosureForm::readEnclosureClearances(vrix::geometry::EnclosureClearances& out) const
{
    const Ui::enclosure& f = *ui_;
    // Minus comes before plus here, the reverse of clearanceFields, because readClearanceTexts
    // goes by position. Swapped fields would still be accepted, with the clearances on the wrong
    // sides.
    const std::array<QLineEdit*, 6> fields = {f.lineEdit_x_minus, f.lineEdit_x_plus,
                                              f.lineEdit_y_minus, f.lineEdit_y_plus,
                                              f.lineEdit_z_minus, f.lineEdit_z_plus};
    std::array<bool, 6> valid{};
    const bool ok = readClearanceTexts(texts(fields), unit_.metresPerUnit, out, valid);
    markAll(fields, valid);
    return ok;
}

bool EnclosureForm::readSphereEnclosureSettings(vrix::geometry::EnclosureSphere& out) const
{
    const Ui::enclosure& f = *ui_;
    const std::array<QLineEdit*, 4> fields = {f.lineEdit_x, f.lineEdit_y, f.lineEdit_z,
                                              f.lineEdit_sphere_radius};
    std::array<bool, 4> valid{};
    const bool ok = readSphereTexts(texts(fields), unit_.metresPerUnit, out, valid);
    markAll(fields, valid);
    return ok;
}

bool EnclosureForm::readCylinderEnclosureSettings(vrix::geometry::EnclosureCylinder& out) const
{
    const Ui::enclosure& f = *ui_;
    const std::array<QLineEdit*, 2> fields = {f.lineEdit_cylinder_radius,
                                              f.lineEdit_cylinder_length};
    std::array<bool, 2> valid{};
    // The axis is taken from the buttons at this moment and cannot be rejected; only the two
    // lengths can.
    const bool ok = readCylinderTexts(texts(fields), cylinderAxis(), unit_.metresPerUnit, out,
                                      valid);
    markAll(fields, valid);
    return ok;
}

}  // namespace vrix::geostage
