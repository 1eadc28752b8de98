/*
 * Dialog for defining box and cylinder zones that refine the mesh or are marked porous or
 * rotating. Form input is read by readInput, checked, and appended as a table row; the preview
 * sends the same input out as signals without touching the table. The table's texts and item data
 * are the store: readZoneRow turns a row back into an mshZone, and the set button emits the whole
 * list. Form and table texts are in the display unit, while signals and records carry metres.
 * Those texts belong to the unit recorded in unitScale, so updateUnitsUI must run after a unit
 * change before they are read or written.
 */
#include "mesh/stage/volumemesh.h"

#include "ui_VolumeMesh.h"

#include "base/units.h"
#include "platform/prompt.h"

#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A finite number only: "inf" and "nan" read as numbers in the C locale, and no zone can be
// made of them.
bool parseNumber(const QString& text, double& value)
{
    // The C locale fixes the decimal point whatever the user's system uses, which also leaves the
    // comma free to separate the coordinates of a point text.
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

// A zone's points are kept in single precision, in metres: a coordinate beyond what a float
// holds would become infinite on the way to the mesh.
bool coordinateInRange(double displayValue)
{
    // The limit applies to the value in metres, not to the typed one, so the largest number
    // accepted depends on the display unit.
    return std::abs(lengthFromDisplay(displayValue)) <= double(FLT_MAX);
}

// Twelve significant digits are more than a float holds, so single precision noise becomes
// visible: a stored 0.1f converted to double is written as 0.10000000149.
QString number(double value)
{
    return QString::number(value, 'g', 12);
}

// Two coordinates equal under the relative test: a non-zero value never equals zero.
bool sameCoordinate(double a, double b)
{
    // For 1 and 1 + 1e-13 the scaled difference is about 0.1, which is below 1, so they count as
    // equal. For 0 and 1e-20 the right side is 0 and the test fails. Two zeros give 0 <= 0 and are
    // equal.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Both lengths are in whatever unit the points were given in; the perpendicular flag does not
// depend on the unit.
struct CylinderGeometry {
    float radius, height;
    bool perpendicular;
};

// Expects three points in a row: the centre at p[0..2], a point at the radius at p[3..5] and a
// point at the height at p[6..8]. Both arms are measured from the centre.
CylinderGeometry cylinderGeometry(const float p[9])
{
    const float r[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const float h[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    const float R = std::hypot(r[0], r[1], r[2]);
    const float H = std::hypot(h[0], h[1], h[2]);
    // The absolute value lets the height point lie on either side of the radius arm. With arms (1,
    // 0, 0) and (0.05, 0, 2) the cosine is about 0.025, which is over the 0.01 limit, so they are
    // not perpendicular.
    const float cosine = std::abs(r[0] * h[0] + r[1] * h[1] + r[2] * h[2]) / (H * R);
    // An arm of zero length makes the cosine NaN, the comparison false and the flag true. Callers
    // therefore have to test radius and height before they look at perpendicular.
    return {R, H, !(cosine > 0.01f)};
}

}  // namespace

// Sets up the form and an empty table. The third point row starts hidden and is shown by
// applyShape when the shape is a cylinder.
VolumeMesh::VolumeMesh(QWidget* parent) : QDialog(parent), ui(new Ui::VolumeMesh)
{
    // Code generated by uic ends setupUi with connectSlotsByName, which links the
    // on_<widget>_<signal> slots. Renaming such a slot drops its connection without a compile
    // error.
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VolumeMesh"));
    // Column order is relied on throughout: 0 name, which also carries the flags, 1 type, 2 to 4
    // points, 5 size. The columns must exist before updateUnitsUI sets the header labels, since
    // labels for absent columns are ignored.
    ui->tableWidget->setColumnCount(6);
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(ui->tableWidget, &QWidget::customContextMenuRequested, this,
            &VolumeMesh::showTableContextMenu);
    for (QWidget* w : {static_cast<QWidget*>(ui->label_3), static_cast<QWidget*>(ui->lineEdit_x3),
                       static_cast<QWidget*>(ui->lineEdit_y3), static_cast<QWidget*>(ui->lineEdit_z3)})
        w->hide();
    updateUnitsUI();
}

VolumeMesh::~VolumeMesh()
{
    delete ui;
}

// Takes metres and writes display units. parsePointText does not undo that conversion, so whoever
// reads the text back has to scale it.
QString VolumeMesh::formatPointText(double x, double y, double z)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(number(lengthToDisplay(x)), number(lengthToDisplay(y)), number(lengthToDisplay(z)));
}

// Returns the numbers as written, still in the display unit and rounded to float. The brackets are
// optional. Empty parts are dropped before the count, so "(1, 2, 3,)" still gives a point, while
// an empty text, as in the third point of a box, gives nullopt.
std::optional<std::array<float, 3>> VolumeMesh::parsePointText(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')))
        t = t.mid(1, t.size() - 2);
    const QStringList parts = t.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) {
        double v = 0.0;
        if (!parseNumber(parts[i], v))
            return std::nullopt;
        out[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return out;
}

// Takes the highest number in use plus one, ignoring case, and does not refill gaps: with rows
// "box1", "Box7" and "boxy" the next name is "box8". A suffix that is not an integer is skipped,
// and a table without a match starts at 1.
QString VolumeMesh::nextZoneName(const QString& prefix) const
{
    const QString lower = prefix.toLower();
    int largest = 0;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->tableWidget->item(row, 0);
        const QString name = item ? item->text().trimmed().toLower() : QString();
        if (!name.startsWith(lower))
            continue;
        bool ok = false;
        const int n = name.mid(lower.size()).toInt(&ok);
        if (ok && n > largest)
            largest = n;
    }
    return prefix + QString::number(largest + 1);
}

// Builds texts such as "Cylinder (Refine + Rotating)". readZoneRow recognises the shape by the
// leading "cyl", so that beginning must stay; the words in brackets are for display, as the flags
// are read from item data.
QString VolumeMesh::zoneTypeText(bool cylinder, bool refinement, bool porous, bool rotating)
{
    QString text = cylinder ? QStringLiteral("Cylinder") : QStringLiteral("Box");
    QStringList words;
    if (refinement)
        words << QStringLiteral("Refine");
    if (porous)
        words << QStringLiteral("Porous");
    if (rotating)
        words << QStringLiteral("Rotating");
    if (!words.isEmpty())
        text += QStringLiteral(" (") + words.join(QStringLiteral(" + ")) + QLatin1Char(')');
    return text;
}

// Keeps the flags as user data on the name cell. That item is used without a null check, so it
// must already be in the row.
void VolumeMesh::setZoneFlags(int row, bool refinement, bool porous, bool rotating)
{
    QTableWidgetItem* item = ui->tableWidget->item(row, 0);
    item->setData(Qt::UserRole + 1, refinement);
    item->setData(Qt::UserRole + 2, porous);
    item->setData(Qt::UserRole + 3, rotating);
}

// The argument is the role offset used by setZoneFlags: 1 refinement, 2 porous, 3 rotating. A row
// without stored flags counts as refinement only.
bool VolumeMesh::zoneFlag(int row, int which) const
{
    const QTableWidgetItem* item = ui->tableWidget->item(row, 0);
    const QVariant value = item ? item->data(Qt::UserRole + which) : QVariant();
    if (!value.isValid())
        return which == 1;
    return value.toBool();
}

// Expects point and size texts already in the display unit and does no checking of its own. The
// table takes ownership of the new items, and the flags come last because they are stored on the
// item of column 0.
void VolumeMesh::appendRow(const QString& name, bool refinement, bool porous, bool rotating,
                           bool cylinder, const QString& p1, const QString& p2, const QString& p3,
                           const QString& size)
{
    const int row = ui->tableWidget->rowCount();
    ui->tableWidget->insertRow(row);
    const QStringList texts{name, zoneTypeText(cylinder, refinement, porous, rotating), p1, p2, p3, size};
    for (int column = 0; column < 6; ++column)
        ui->tableWidget->setItem(row, column, new QTableWidgetItem(texts[column]));
    setZoneFlags(row, refinement, porous, rotating);
}

QString VolumeMesh::coordinateRefusal(const QString& field)
{
    // The limit is the largest float converted to the display unit, which reads 3.4e+38 when
    // metres are shown. Passing all three values to one arg call keeps a percent sign in the field
    // name from being taken as a placeholder.
    return QStringLiteral("Please enter valid coordinates: %1 must be a finite number within "
                          "\u00B1%2 %3.")
        .arg(field, QString::number(lengthToDisplay(double(FLT_MAX)), 'g', 3), lengthUnitLabel());
}

// Returns void, so a slot can show the message and leave in a single return statement.
void VolumeMesh::refuse(const QString& title, const QString& text)
{
    vrix::Prompt::warning(this, title, text);
}

// Collects the form without showing messages, so that add and preview can each word their own
// refusals. Coordinates and size stay in the display unit.
VolumeMesh::Input VolumeMesh::readInput() const
{
    Input in;
    in.refinement = ui->checkBox_refinement->isChecked();
    in.porous = ui->checkBox_porous->isChecked();
    in.rotating = ui->checkBox_rotating->isChecked();
    // The order matters: index / 3 selects the point label and index % 3 the axis label when a bad
    // field is named.
    const QLineEdit* fields[9] = {ui->lineEdit_x1, ui->lineEdit_y1, ui->lineEdit_z1,
                                  ui->lineEdit_x2, ui->lineEdit_y2, ui->lineEdit_z2,
                                  ui->lineEdit_x3, ui->lineEdit_y3, ui->lineEdit_z3};
    const QLabel* rows[3] = {ui->label, ui->label_2, ui->label_3};
    const QLabel* axes[3] = {ui->label_x, ui->label_y, ui->label_z};
    // A box reads six fields, so leftover text in the hidden third point cannot block it.
    const int used = shapeMode == Shape::Cylinder ? 9 : 6;
    for (int i = 0; i < used; ++i) {
        double& value = in.point[static_cast<size_t>(i)];
        if (parseNumber(fields[i]->text(), value) && coordinateInRange(value))
            continue;
        // Only the first bad field is named. Index 4 gives row 1 and axis 1, and since the axis
        // label reads "Y, unit", cutting at the comma leaves a name such as "End Y".
        if (in.pointsOk)
            in.badField = rows[i / 3]->text().trimmed() + QLatin1Char(' ') +
                          axes[i % 3]->text().section(QLatin1Char(','), 0, 0).trimmed();
        in.pointsOk = false;
    }
    // Parsed whether or not refinement is on; callers look at the result only when it is.
    in.localSizeOk = parseNumber(ui->lineEdit_local_size->text(), in.localSize);
    return in;
}

// Checks the form and appends one row; nothing is sent to the mesh until the set button is
// pressed. The order of checks decides which message appears when several inputs are wrong.
void VolumeMesh::on_pushButton_add_clicked()
{
    const QString title = QStringLiteral("Refinement region");
    const Input in = readInput();
    if (!in.pointsOk)
        return refuse(title, coordinateRefusal(in.badField));
    if (in.refinement) {
        if (!in.localSizeOk || !(in.localSize > 0))
            return refuse(title, QStringLiteral("Local cell size must be greater than zero."));
    } else if (!in.porous && !in.rotating) {
        return refuse(title, QStringLiteral("Please enable Refinement, Porous and/or Rotating for the zone."));
    }
    const auto& p = in.point;
    auto metres = [](double v) { return lengthFromDisplay(v); };
    // Formats the point starting at index 0, 3 or 6. The values go to metres first because
    // formatPointText expects metres and converts back.
    auto text = [&](int first) {
        return formatPointText(metres(p[first]), metres(p[first + 1]), metres(p[first + 2]));
    };
    const QString size = in.refinement ? number(lengthToDisplay(metres(in.localSize))) : QString();
    if (shapeMode == Shape::Box) {
        // One matching axis is enough to refuse, since a box from (0, 0, 0) to (1, 1, 0) is flat
        // and has no volume.
        if (sameCoordinate(p[0], p[3]) || sameCoordinate(p[1], p[4]) || sameCoordinate(p[2], p[5]))
            return refuse(title, QStringLiteral("The two points must define a non-zero box volume."));
        appendRow(nextZoneName(QStringLiteral("box")), in.refinement, in.porous, in.rotating, false,
                  text(0), text(3), QString(), size);
        return;
    }
    float fp[9];
    for (int i = 0; i < 9; ++i)
        fp[i] = static_cast<float>(p[static_cast<size_t>(i)]);
    const CylinderGeometry g = cylinderGeometry(fp);
    if (g.radius < 1e-6f)
        return refuse(title, QStringLiteral("Center and radius point must not be identical."));
    if (g.height < 1e-6f)
        return refuse(title, QStringLiteral("Center and height point must not be identical."));
    if (!g.perpendicular)
        return refuse(title, QStringLiteral("Radius and height must be perpendicular."));
    appendRow(nextZoneName(QStringLiteral("cyl")), in.refinement, in.porous, in.rotating, true,
              text(0), text(3), text(6), size);
}

// Applies checks like those for adding, then emits the shape in metres. A refinement zone also
// gets a sample cell of the local size.
void VolumeMesh::on_pushButton_preview_clicked()
{
    const QString title = QStringLiteral("Refinement preview");
    const Input in = readInput();
    if (!in.pointsOk)
        return refuse(title, coordinateRefusal(in.badField));
    if (in.refinement && (!in.localSizeOk || !(in.localSize > 0)))
        return refuse(title, QStringLiteral("Please enter a valid local cell size."));
    std::array<double, 9> m{};
    for (size_t i = 0; i < 9; ++i)
        m[i] = lengthFromDisplay(in.point[i]);
    const double size = lengthFromDisplay(in.localSize);
    if (shapeMode == Shape::Box) {
        const auto& p = in.point;
        if (sameCoordinate(p[0], p[3]) || sameCoordinate(p[1], p[4]) || sameCoordinate(p[2], p[5]))
            return refuse(title, QStringLiteral("The two points must define a non-zero box volume."));
        // A box has no third point, so its three places in the signal are filled with zeros.
        emit refinementPreviewChanged(QStringLiteral("box"), m[0], m[1], m[2], m[3], m[4], m[5], 0, 0, 0);
        // The sample cell sits in the middle of the box: corners at 0 and 2 give a centre of 1 on
        // that axis.
        if (in.refinement)
            emit refinementPreviewCellBox((m[0] + m[3]) / 2, (m[1] + m[4]) / 2, (m[2] + m[5]) / 2, size);
        return;
    }
    float fp[9];
    for (int i = 0; i < 9; ++i)
        fp[i] = static_cast<float>(in.point[static_cast<size_t>(i)]);
    const CylinderGeometry g = cylinderGeometry(fp);
    if (g.radius < 1e-6f || g.height < 1e-6f)
        return refuse(title, QStringLiteral("Radius and height must be non-zero."));
    // Each length can pass its own limit while the product is still tiny, as with 0.0005 and
    // 0.001, which give 5e-7. Such a cylinder gets neither a preview nor a message.
    if (g.radius * g.height < 1e-6f)
        return;
    if (!g.perpendicular)
        return refuse(title, QStringLiteral("Radius and height must be perpendicular."));
    emit refinementPreviewChanged(QStringLiteral("cylinder"), m[0], m[1], m[2], m[3], m[4], m[5],
                                  m[6], m[7], m[8]);
    // For a cylinder the sample cell is placed at the centre point, not halfway up the height.
    if (in.refinement)
        emit refinementPreviewCellBox(m[0], m[1], m[2], size);
}

// Rebuilds one record from the table, with lengths in metres. On false, message holds the reason
// and zone may be partly filled, so the caller must not use it.
bool VolumeMesh::readZoneRow(int row, mshZone& zone, QString& message) const
{
    auto text = [&](int column) {
        const QTableWidgetItem* item = ui->tableWidget->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    zone = mshZone{};
    zone.name = text(0);
    const QString& name = zone.name;
    zone.zone_type = text(1).toLower().startsWith(QLatin1String("cyl")) ? QStringLiteral("cylinder")
                                                                        : QStringLiteral("box");
    zone.refinement = zoneFlag(row, 1);
    zone.porous = zoneFlag(row, 2);
    zone.rotating = zoneFlag(row, 3);
    if (!zone.refinement && !zone.porous && !zone.rotating) {
        message = QStringLiteral("Zone %1 must be marked as refinement, porous and/or rotating.").arg(name);
        return false;
    }
    const bool cylinder = zone.zone_type == QLatin1String("cylinder");
    // Needed although the rotating check box forces a cylinder, because loadZones adds rows
    // without checking the combination.
    if (zone.rotating && !cylinder) {
        message = QStringLiteral("Rotating zone %1 must use cylinder shape.").arg(name);
        return false;
    }
    const auto p1 = parsePointText(text(2));
    if (!p1) {
        message = QStringLiteral("Invalid Point 1 for %1.").arg(name);
        return false;
    }
    const auto p2 = parsePointText(text(3));
    if (!p2) {
        message = QStringLiteral("Invalid Point 2 for %1.").arg(name);
        return false;
    }
    // The size cell is blank for a zone without refinement, so it is read only here; otherwise
    // target_cell_size keeps its default.
    if (zone.refinement) {
        double size = 0.0;
        if (!parseNumber(text(5), size) || !(size > 0)) {
            message = QStringLiteral("Invalid size for %1.").arg(name);
            return false;
        }
        zone.target_cell_size = lengthFromDisplay(size);
    }
    // Uses the factor of the current unit, so the table texts must already be in that unit. With a
    // factor of 0.001, a coordinate of 250 becomes 0.25 m.
    const auto f = static_cast<float>(metresPerLengthUnit());
    zone.px1 = (*p1)[0] * f, zone.py1 = (*p1)[1] * f, zone.pz1 = (*p1)[2] * f;
    zone.px2 = (*p2)[0] * f, zone.py2 = (*p2)[1] * f, zone.pz2 = (*p2)[2] * f;
    // The two points may be any pair of opposite corners, so the bounds are sorted per axis. For a
    // cylinder they span just the centre and the radius point.
    zone.xmin = std::min(zone.px1, zone.px2), zone.xmax = std::max(zone.px1, zone.px2);
    zone.ymin = std::min(zone.py1, zone.py2), zone.ymax = std::max(zone.py1, zone.py2);
    zone.zmin = std::min(zone.pz1, zone.pz2), zone.zmax = std::max(zone.pz1, zone.pz2);
    if (cylinder) {
        const auto p3 = parsePointText(text(4));
        if (!p3) {
            message = QStringLiteral("Invalid Point 3 for %1.").arg(name);
            return false;
        }
        zone.px3 = (*p3)[0] * f, zone.py3 = (*p3)[1] * f, zone.pz3 = (*p3)[2] * f;
        const float fp[9] = {zone.px1, zone.py1, zone.pz1, zone.px2, zone.py2,
                             zone.pz2, zone.px3, zone.py3, zone.pz3};
        // Measured again in metres, because loaded rows have not been through the checks of the
        // add button.
        const CylinderGeometry g = cylinderGeometry(fp);
        if (g.radius < 1e-6f || g.height < 1e-6f) {
            message = QStringLiteral("Radius and height must be non-zero for %1.").arg(name);
            return false;
        }
        if (!g.perpendicular) {
            message = QStringLiteral("Radius and height must be perpendicular for %1.").arg(name);
            return false;
        }
    } else if (zone.xmin == zone.xmax && zone.ymin == zone.ymax && zone.zmin == zone.zmax) {
        message = QStringLiteral("The two points must define a non-zero box volume for %1.").arg(name);
        return false;
    }
    return true;
}

// All or nothing: the first row that fails stops the loop, nothing is emitted and the dialog stays
// open. An empty table is valid and sends an empty list.
void VolumeMesh::on_pushButton_set_clicked()
{
    QList<mshZone> zones;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        mshZone zone;
        QString message;
        if (!readZoneRow(row, zone, message))
            return refuse(QStringLiteral("Refinement region"), message);
        zones.append(zone);
    }
    emit refinementZonesToMesh(zones);
    emit refinementPreviewClosed();
    accept();
}

// Sets shapeMode, which readInput, add and preview go by instead of the radio buttons. The buttons
// are not changed here, and text in the third point's fields is kept while they are hidden.
void VolumeMesh::applyShape(Shape shape)
{
    shapeMode = shape;
    const bool cylinder = shape == Shape::Cylinder;
    ui->groupBox->setTitle(cylinder ? QStringLiteral("Input for cylinder (center/radius/height points")
                                    : QStringLiteral("Input for box (diagonal corner points"));
    ui->label->setText(cylinder ? QStringLiteral("Center") : QStringLiteral("Start"));
    ui->label_2->setText(cylinder ? QStringLiteral("Radius") : QStringLiteral("End"));
    if (cylinder)
        ui->label_3->setText(QStringLiteral("Heigth"));
    for (QWidget* w : {static_cast<QWidget*>(ui->label_3), static_cast<QWidget*>(ui->lineEdit_x3),
                       static_cast<QWidget*>(ui->lineEdit_y3), static_cast<QWidget*>(ui->lineEdit_z3)})
        w->setVisible(cylinder);
}

void VolumeMesh::on_radioButton_box_clicked()
{
    applyShape(Shape::Box);
}

void VolumeMesh::on_radioButton_cyl_clicked()
{
    applyShape(Shape::Cylinder);
}

// Keeps at least one role checked. Clearing the last one checks the box again, which runs this
// slot a second time with checked true and so leaves the size field enabled.
void VolumeMesh::on_checkBox_refinement_toggled(bool checked)
{
    if (checked || ui->checkBox_porous->isChecked() || ui->checkBox_rotating->isChecked())
        ui->lineEdit_local_size->setEnabled(checked);
    else
        ui->checkBox_refinement->setChecked(true);
}

// Same rule as for refinement: the last remaining role cannot be cleared.
void VolumeMesh::on_checkBox_porous_toggled(bool checked)
{
    if (!checked && !ui->checkBox_refinement->isChecked() && !ui->checkBox_rotating->isChecked())
        ui->checkBox_porous->setChecked(true);
}

// A rotating zone has to be a cylinder, so the box choice is locked while this is checked.
void VolumeMesh::on_checkBox_rotating_toggled(bool checked)
{
    if (checked) {
        ui->radioButton_box->setEnabled(false);
        ui->radioButton_cyl->setEnabled(true);
        ui->radioButton_cyl->setChecked(true);
        // Called directly because setChecked does not emit clicked, so the radio button's own slot
        // will not run.
        applyShape(Shape::Cylinder);
        return;
    }
    if (!ui->checkBox_refinement->isChecked() && !ui->checkBox_porous->isChecked()) {
        // This enters the slot again through the checked branch, which keeps the cylinder lock;
        // the return stops the outer call from lifting it.
        ui->checkBox_rotating->setChecked(true);
        return;
    }
    ui->radioButton_box->setEnabled(true);
    ui->radioButton_cyl->setEnabled(true);
    // The radio button is normally still on cylinder after the lock, so the shape stays until the
    // user picks box.
    applyShape(ui->radioButton_cyl->isChecked() ? Shape::Cylinder : Shape::Box);
}

void VolumeMesh::showTableContextMenu(const QPoint& pos)
{
    const QModelIndex index = ui->tableWidget->indexAt(pos);
    // A click on the empty area below the rows gives an invalid index and opens no menu.
    if (!index.isValid() || index.row() >= ui->tableWidget->rowCount())
        return;
    // Selecting the row shows which zone the menu will act on.
    ui->tableWidget->selectRow(index.row());
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Delete zone"));
    // The position is in viewport coordinates, hence the mapping through the viewport. Dismissing
    // the menu returns null, which does not match the action, so the row stays.
    if (menu.exec(ui->tableWidget->viewport()->mapToGlobal(pos)) == remove)
        ui->tableWidget->removeRow(index.row());
}

void VolumeMesh::setGlobalCellSize(const QString& text)
{
    // Comes first so that the new text is taken in the current unit; otherwise a later unit update
    // would rescale it as if it were in the old one.
    updateUnitsUI();
    ui->lineEdit_local_size->setText(text.trimmed());
}

// Replaces the table with the given records and puts the last one into the form. Units are brought
// up to date first, since the texts written below are in the current unit.
void VolumeMesh::loadZones(const QList<mshZone>& zones)
{
    updateUnitsUI();
    ui->tableWidget->setRowCount(0);
    QLineEdit* fields[10] = {ui->lineEdit_x1, ui->lineEdit_y1, ui->lineEdit_z1, ui->lineEdit_x2,
                             ui->lineEdit_y2, ui->lineEdit_z2, ui->lineEdit_x3, ui->lineEdit_y3,
                             ui->lineEdit_z3, ui->lineEdit_local_size};
    // An empty list clears the fields but leaves the shape and the check boxes as they were.
    if (zones.isEmpty()) {
        for (QLineEdit* field : fields)
            field->clear();
        return;
    }
    auto isCylinder = [](const mshZone& z) {
        return z.zone_type.compare(QLatin1String("cylinder"), Qt::CaseInsensitive) == 0 ||
               z.zone_type.compare(QLatin1String("cyl"), Qt::CaseInsensitive) == 0;
    };
    for (const mshZone& z : zones) {
        const bool cylinder = isCylinder(z);
        QString name = z.name.trimmed();
        // Numbers an unnamed zone from the rows added so far; the old rows are already gone and do
        // not count.
        if (name.isEmpty())
            name = nextZoneName(cylinder ? QStringLiteral("cyl") : QStringLiteral("box"));
        appendRow(name, z.refinement, z.porous, z.rotating, cylinder,
                  formatPointText(z.px1, z.py1, z.pz1), formatPointText(z.px2, z.py2, z.pz2),
                  cylinder ? formatPointText(z.px3, z.py3, z.pz3) : QString(),
                  z.refinement ? number(lengthToDisplay(z.target_cell_size)) : QString());
    }
    const mshZone& last = zones.last();
    applyShape(isCylinder(last) ? Shape::Cylinder : Shape::Box);
    const float values[9] = {last.px1, last.py1, last.pz1, last.px2, last.py2,
                             last.pz2, last.px3, last.py3, last.pz3};
    for (int i = 0; i < 9; ++i)
        fields[i]->setText(number(lengthToDisplay(values[i])));
    ui->lineEdit_local_size->setText(last.refinement ? number(lengthToDisplay(last.target_cell_size))
                                                     : QString());
    ui->checkBox_refinement->setChecked(last.refinement);
    ui->checkBox_porous->setChecked(last.porous);
    ui->checkBox_rotating->setChecked(last.rotating);
}

// Rewrites form and table when the unit has changed, then refreshes the labels. unitScale is the
// metres per unit of the existing texts: going from 0.001 to 1, "250" becomes 0.25 m and is shown
// as "0.25". Calling it again with the same unit leaves the numbers alone.
void VolumeMesh::updateUnitsUI()
{
    const double f = metresPerLengthUnit();
    if (f != unitScale) {
        for (QLineEdit* field : {ui->lineEdit_x1, ui->lineEdit_y1, ui->lineEdit_z1, ui->lineEdit_x2,
                                 ui->lineEdit_y2, ui->lineEdit_z2, ui->lineEdit_x3, ui->lineEdit_y3,
                                 ui->lineEdit_z3, ui->lineEdit_local_size}) {
            double value = 0.0;
            // Blank or unreadable text is left as it is, so a half-typed entry survives a unit
            // change.
            if (parseNumber(field->text(), value))
                field->setText(number(lengthToDisplay(value * unitScale)));
        }
        for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
            for (int column = 2; column <= 4; ++column) {
                QTableWidgetItem* item = ui->tableWidget->item(row, column);
                if (!item)
                    continue;
                // Points pass through floats here, so a unit change rounds them to single
                // precision; sizes are converted as doubles. The blank third point of a box does
                // not parse and stays blank.
                if (const auto p = parsePointText(item->text()))
                    item->setText(formatPointText((*p)[0] * unitScale, (*p)[1] * unitScale,
                                                  (*p)[2] * unitScale));
            }
            if (QTableWidgetItem* item = ui->tableWidget->item(row, 5)) {
                double value = 0.0;
                if (parseNumber(item->text(), value))
                    item->setText(number(lengthToDisplay(value * unitScale)));
            }
        }
        // Updated only after all texts are converted, because each conversion above needs the old
        // factor.
        unitScale = f;
    }
    const QString unit = lengthUnitLabel();
    // The comma is relied on by readInput, which cuts the axis name out of this label.
    ui->label_x->setText(QStringLiteral("X, %1").arg(unit));
    ui->label_y->setText(QStringLiteral("Y, %1").arg(unit));
    ui->label_z->setText(QStringLiteral("Z, %1").arg(unit));
    ui->label_size->setText(QStringLiteral("Local cell size, %1").arg(unit));
    ui->tableWidget->setHorizontalHeaderLabels(
        {QStringLiteral("Zone"), QStringLiteral("Type"), QStringLiteral("Point 1 (%1)").arg(unit),
         QStringLiteral("Point 2 (%1)").arg(unit), QStringLiteral("Point 3 (%1)").arg(unit),
         QStringLiteral("Size (%1)").arg(unit)});
}
