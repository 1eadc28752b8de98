/*
 * Edits a table of mesh settings per surface: refinement size, boundary layers, and wall or porous
 * flags. The table model is the store, with the full record in the first cell of each row and
 * display text in the others. Choosing a name or a row loads its record into the form, and the add
 * button normalizes the form and writes it back. Apply emits the normalized list, while preview
 * sends out one name and size. Records hold internal length units, converted at the edit fields
 * and the table text. Signal blockers keep the name box, selection and check boxes from triggering
 * one another in circles.
 */
#include "mesh/stage/surfacemesh.h"

#include "ui_SurfaceMesh.h"

#include "base/units.h"
#include "mesh/workflow/mesh.h"
#include "widgets/appearance.h"
#include "platform/prompt.h"

#include <QDoubleValidator>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>

namespace {

// Reads with the C locale, so the decimal sign is a point whatever the system language. On failure
// the value is 0, which callers that ignore the result rely on: they then reject it as not
// positive.
bool parseNumber(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Uses the same locale as parseNumber; otherwise a field could accept a number that the parser
// then refuses. The parent owns the validator.
QDoubleValidator* cValidator(double bottom, double top, int decimals, QObject* parent)
{
    auto* validator = new QDoubleValidator(bottom, top, decimals, parent);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    return validator;
}

}  // namespace

SurfaceMesh::SurfaceMesh(QWidget* parent) : QDialog(parent), ui(new Ui::SurfaceMesh)
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("surfaceMesh"));
    model = new QStandardItemModel(0, 6, this);
    // The selection model connected below comes into being with this call. Setting another model
    // later would replace it and lose the connection.
    ui->tableWidget->setModel(model);
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(ui->tableWidget, &QWidget::customContextMenuRequested, this,
            &SurfaceMesh::showTableContextMenu);
    connect(ui->tableWidget->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    rowSelected(current.row());
            });
    for (QLineEdit* edit : {ui->lineEdit_thickness, ui->lineEdit_growth, ui->lineEdit_number_layers})
        connect(edit, &QLineEdit::textChanged, this, [this] { updateTotalThickness(); });

    ui->lineEdit_number_layers->setValidator(new QIntValidator(1, 100, this));
    auto* sizeValidator = cValidator(0.0, 1e300, 1000, this);
    // Allows exponents such as 1e-5 besides plain decimals.
    sizeValidator->setNotation(QDoubleValidator::ScientificNotation);
    ui->lineEdit_size->setValidator(sizeValidator);
    auto* thicknessValidator = cValidator(0.0, 1e300, 1000, this);
    thicknessValidator->setNotation(QDoubleValidator::ScientificNotation);
    ui->lineEdit_thickness->setValidator(thicknessValidator);
    ui->lineEdit_growth->setValidator(cValidator(1.0, 10.0, 8, this));
    ui->lineEdit_number_layers->setText(QStringLiteral("3"));
    ui->lineEdit_growth->setText(QStringLiteral("1.2"));

    Appearance::styleDialog(this);
    updateUnitsUI();
    updateFormState();
}

SurfaceMesh::~SurfaceMesh()
{
    delete ui;
}

// Ignores case and outer spaces. An empty name is never internal.
bool SurfaceMesh::isInternalSurface(const QString& name) const
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && internalSurfaceNames.contains(trimmed, Qt::CaseInsensitive);
}

// Returns a copy without contradictory settings. Wall and porous apply to internal surfaces only,
// porous wins over wall, and an internal surface needs the wall flag to have layers. An internal
// surface with wall, porous and layers all set keeps only porous.
mshSurface SurfaceMesh::normalizeSurface(const mshSurface& surface) const
{
    mshSurface out = surface;
    const bool internal = isInternalSurface(out.name);
    if (!internal) {
        out.wall = false;
        out.porous = false;
    }
    if (internal && out.porous) {
        out.wall = false;
        out.layers = false;
    }
    if (internal && !out.wall)
        out.layers = false;
    // A local size that is not finer than the global one refines nothing. With a global size of
    // 0.1, sizes from 0.0999999 upwards drop the flag; the margin absorbs rounding from unit
    // conversion. An unknown global size, stored as 0, skips the test.
    if (out.refinement && globalCellSize > 0 &&
        out.size >= globalCellSize - std::max(globalCellSize * 1e-6, 1e-12))
        out.refinement = false;
    // Tests the incoming flag, not the result: a refinement dropped just above keeps its size
    // until the record is normalized again.
    if (!surface.refinement)
        out.size = 0.0;
    return out;
}

// Sums a geometric series: 3 layers starting at 1 with growth 1.2 give 1 + 1.2 + 1.44 = 3.64.
// Adding term by term also covers growth 1, where the closed formula would divide by zero. Invalid
// input and overflow both return 0, so callers need only test for a positive result.
double SurfaceMesh::totalLayerThickness(int layers, double thickness, double growth)
{
    if (layers < 1 || layers > 100 || !std::isfinite(thickness) || thickness <= 0 ||
        !std::isfinite(growth) || growth < 1)
        return 0.0;
    double total = 0.0, term = thickness;
    for (int i = 0; i < layers; ++i) {
        total += term;
        term *= growth;
    }
    return std::isfinite(total) ? total : 0.0;
}

void SurfaceMesh::showSurface(const mshSurface& s)
{
    {
        // The toggled slots call updateFormState, which could clear boxes while only part of the
        // record has been loaded. It runs once at the end instead.
        const QSignalBlocker b1(ui->checkBox_refinement), b2(ui->checkBox_layer),
            b3(ui->checkBox_wall), b4(ui->checkBox_porous);
        ui->checkBox_refinement->setChecked(s.refinement);
        ui->checkBox_layer->setChecked(s.layers);
        ui->checkBox_wall->setChecked(s.wall);
        ui->checkBox_porous->setChecked(s.porous);
    }
    // A surface without its own size shows the global one as a starting value.
    const double size = s.size > 0 ? s.size : globalCellSize;
    ui->lineEdit_size->setText(size > 0 ? QString::number(lengthToDisplay(size), 'g', 12) : QString());
    ui->lineEdit_number_layers->setText(QString::number(s.layer_count));
    ui->lineEdit_growth->setText(QString::number(s.layer_growth_ratio, 'g', 12));
    double thickness = s.first_layer_thickness;
    // Suggests a first layer so that the outermost layer is half a refined cell, with the
    // refinement rounded up to whole halvings, at most 6. For a global size of 0.1 and a local
    // size of 0.03, log2(3.33) rounds up to 2, so the cell is 0.025. Three layers at growth 1.2
    // then give 0.0125 / 1.44, about 0.00868.
    if (thickness == 0.0 && globalCellSize > 0) {
        int level = 0;
        if (s.refinement && s.size > 0)
            level = std::clamp(static_cast<int>(std::ceil(std::log2(globalCellSize / s.size))), 0, 6);
        thickness = globalCellSize / std::pow(2.0, level) * 0.5 /
                    std::pow(s.layer_growth_ratio, s.layer_count - 1);
    }
    ui->lineEdit_thickness->setText(thickness > 0 ? QString::number(lengthToDisplay(thickness), 'g', 12)
                                                  : QString());
    updateFormState();
}

// Applies the flag rules of normalizeSurface to the check boxes while the user edits. Boxes that
// are not allowed are cleared as well as disabled, so the add button cannot pick up a hidden tick.
void SurfaceMesh::updateFormState()
{
    const bool internal = isInternalSurface(ui->comboBox_name->currentText());
    ui->checkBox_porous->setEnabled(internal);
    auto clear = [](QCheckBox* box) {
        // Without the blocker, unticking would call the toggled slot and enter this method again.
        const QSignalBlocker blocker(box);
        box->setChecked(false);
    };
    if (!internal) {
        clear(ui->checkBox_wall);
        clear(ui->checkBox_porous);
        ui->checkBox_wall->setEnabled(false);
        ui->checkBox_layer->setEnabled(true);
    } else if (ui->checkBox_porous->isChecked()) {
        clear(ui->checkBox_wall);
        ui->checkBox_wall->setEnabled(false);
        clear(ui->checkBox_layer);
        ui->checkBox_layer->setEnabled(false);
    } else {
        ui->checkBox_wall->setEnabled(true);
        if (ui->checkBox_wall->isChecked()) {
            ui->checkBox_layer->setEnabled(true);
        } else {
            clear(ui->checkBox_layer);
            ui->checkBox_layer->setEnabled(false);
        }
    }
    ui->comboBox_name->setToolTip(
        internal ? internalSurfaceFate(ui->comboBox_name->currentText(),
                                       ui->checkBox_wall->isChecked(),
                                       ui->checkBox_porous->isChecked())
                 : QString());
    // Read after the clearing above, so a box that was just unticked also disables its group.
    ui->groupBox_boundary_layers->setEnabled(ui->checkBox_layer->isChecked());
    ui->groupBox->setEnabled(ui->checkBox_refinement->isChecked());
    ui->pushButton_preview->setEnabled(ui->checkBox_refinement->isChecked());
    // The add button overwrites the row of an existing name, and its label says so beforehand.
    if (rowOfName(ui->comboBox_name->currentText()) >= 0) {
        ui->pushButton_add->setText(QStringLiteral("Update"));
        ui->pushButton_add->setToolTip(QStringLiteral("Update the selected surface with the settings above."));
    } else {
        ui->pushButton_add->setText(QStringLiteral("Add"));
        ui->pushButton_add->setToolTip(QStringLiteral("Add these surface settings to the list."));
    }
    const bool anyBox = ui->checkBox_refinement->isChecked() || ui->checkBox_layer->isChecked() ||
                        ui->checkBox_wall->isChecked() || ui->checkBox_porous->isChecked();
    ui->pushButton_add->setEnabled(!ui->comboBox_name->currentText().isEmpty() && anyBox);
    updateTotalThickness();
}

// Works in the displayed unit without conversion, since growth has no unit and the sum keeps the
// unit of the thickness. Fields that cannot be read count as 0, which leads to the hint text.
void SurfaceMesh::updateTotalThickness()
{
    const int layers = ui->lineEdit_number_layers->text().trimmed().toInt();
    double thickness = 0.0, growth = 0.0;
    parseNumber(ui->lineEdit_thickness->text(), thickness);
    parseNumber(ui->lineEdit_growth->text(), growth);
    const double total = totalLayerThickness(layers, thickness, growth);
    ui->label_total_thickness->setText(
        total > 0 ? QStringLiteral("Total thickness: %1 %2").arg(QString::number(total, 'g', 6), lengthUnitLabel())
                  : QStringLiteral("Enter a positive thickness, 1–100 layers, and a growth ratio of at least 1."));
}

// Ignores case, so one surface spelled in two ways keeps a single row when added. Returns -1 if
// there is none.
int SurfaceMesh::rowOfName(const QString& name) const
{
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->item(row, 0) && model->item(row, 0)->text().compare(name, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

// Replaces a row, or appends one when the index is at or past the end; callers pass rowCount() to
// append. The model takes ownership of the new items and deletes those they replace.
void SurfaceMesh::writeRow(int row, const mshSurface& s)
{
    const QSignalBlocker blocker(ui->tableWidget->selectionModel());
    if (row >= model->rowCount())
        model->insertRow(model->rowCount());
    auto* name = new QStandardItem(s.name);
    // The cells show lengths with 6 digits. Reading them back would lose precision, so other
    // methods take the record from here.
    name->setData(QVariant::fromValue(s), Qt::UserRole);
    model->setItem(row, 0, name);
    model->setItem(row, 1, new QStandardItem(yesNo(s.refinement)));
    model->setItem(row, 2, new QStandardItem(yesNo(s.wall)));
    model->setItem(row, 3, new QStandardItem(yesNo(s.porous)));
    auto* size = new QStandardItem(s.size > 0 ? QString::number(lengthToDisplay(s.size), 'g', 6)
                                              : QStringLiteral("—"));
    if (!(s.size > 0))
        size->setToolTip(QStringLiteral("No local refinement size; uses the global mesh size."));
    model->setItem(row, 4, size);
    model->setItem(row, 5, new QStandardItem(yesNo(s.layers)));
}

QList<mshSurface> SurfaceMesh::rowRecords() const
{
    QList<mshSurface> records;
    for (int row = 0; row < model->rowCount(); ++row)
        records.append(model->item(row, 0)->data(Qt::UserRole).value<mshSurface>());
    return records;
}

// Runs when the name changes, and is also called directly to refresh the form after the table or
// the settings change. A name with a row selects it and loads its record. A name without one
// clears the selection but leaves the entered values, which can then be added for the new surface.
void SurfaceMesh::on_comboBox_name_currentTextChanged(const QString& text)
{
    QItemSelectionModel* selection = ui->tableWidget->selectionModel();
    const QSignalBlocker blocker(selection);
    for (int row = 0; row < model->rowCount(); ++row) {
        const mshSurface s = model->item(row, 0)->data(Qt::UserRole).value<mshSurface>();
        if (s.name.compare(text, Qt::CaseInsensitive) == 0) {
            selection->setCurrentIndex(model->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            showSurface(s);
            return;
        }
    }
    selection->clearSelection();
    selection->clearCurrentIndex();
    updateFormState();
}

// The opposite direction of the name slot: the row sets the name box. The box is blocked because
// its slot would select the row and load the record a second time.
void SurfaceMesh::rowSelected(int row)
{
    const mshSurface s = model->item(row, 0)->data(Qt::UserRole).value<mshSurface>();
    {
        const QSignalBlocker blocker(ui->comboBox_name);
        // This match ignores case. A name that is not in the list gives -1, which leaves no entry
        // chosen.
        ui->comboBox_name->setCurrentIndex(ui->comboBox_name->findText(s.name, Qt::MatchFixedString));
    }
    showSurface(s);
}

void SurfaceMesh::on_checkBox_refinement_toggled(bool)
{
    updateFormState();
}

void SurfaceMesh::on_checkBox_layer_toggled(bool)
{
    updateFormState();
}

void SurfaceMesh::on_checkBox_wall_toggled(bool checked)
{
    if (checked) {
        // Wall and porous exclude each other and the latest tick wins. Porous has to be cleared
        // before updateFormState, which would otherwise see it ticked and clear the wall box
        // again.
        const QSignalBlocker blocker(ui->checkBox_porous);
        ui->checkBox_porous->setChecked(false);
    }
    updateFormState();
}

void SurfaceMesh::on_checkBox_porous_toggled(bool checked)
{
    if (checked) {
        const QSignalBlocker blocker(ui->checkBox_wall);
        ui->checkBox_wall->setChecked(false);
    }
    updateFormState();
}

// Checks the form in steps: a missing name or no chosen setting ends quietly, while a bad size or
// bad layer values bring a warning. The table is untouched until all checks have passed.
void SurfaceMesh::on_pushButton_add_clicked()
{
    mshSurface s;
    s.name = ui->comboBox_name->currentText().trimmed();
    s.refinement = ui->checkBox_refinement->isChecked();
    s.layers = ui->checkBox_layer->isChecked();
    s.wall = ui->checkBox_wall->isChecked();
    s.porous = ui->checkBox_porous->isChecked();
    double size = 0.0;
    const bool sizeParsed = parseNumber(ui->lineEdit_size->text(), size);
    s.size = lengthFromDisplay(size);
    s.layer_count = ui->lineEdit_number_layers->text().trimmed().toInt();
    double thickness = 0.0, growth = 0.0;
    parseNumber(ui->lineEdit_thickness->text(), thickness);
    parseNumber(ui->lineEdit_growth->text(), growth);
    s.first_layer_thickness = lengthFromDisplay(thickness);
    s.layer_growth_ratio = growth;
    if (s.name.isEmpty())
        return;
    // The validators catch unfinished or out-of-range text, such as a growth of 0.5. The total
    // catches what they let through, such as a thickness of 0.
    auto layersValid = [&] {
        const bool fieldsOk = ui->lineEdit_number_layers->hasAcceptableInput() &&
                              ui->lineEdit_thickness->hasAcceptableInput() &&
                              ui->lineEdit_growth->hasAcceptableInput();
        if (fieldsOk && totalLayerThickness(s.layer_count, s.first_layer_thickness, s.layer_growth_ratio) > 0)
            return true;
        vrix::Prompt::warning(this, QStringLiteral("Boundary layers"),
                              QStringLiteral("Enter valid layer count, thickness and growth ratio values."));
        return false;
    };
    if (s.refinement) {
        if (!sizeParsed || !std::isfinite(s.size) || s.size <= 0) {
            vrix::Prompt::warning(this, QStringLiteral("Surface mesh"),
                                  QStringLiteral("Enter a positive local size."));
            return;
        }
        if (s.layers && !layersValid())
            return;
    } else if (s.layers) {
        if (!layersValid())
            return;
    } else if (!s.wall && !s.porous) {
        return;
    }
    // Normalizing can remove the last setting. A surface with only a refinement of 0.1 under a
    // global size of 0.1 ends up with nothing to store, so no row is written.
    const mshSurface stored = normalizeSurface(s);
    if (!(stored.refinement || stored.layers || stored.wall || stored.porous))
        return;
    const int row = rowOfName(stored.name);
    writeRow(row >= 0 ? row : model->rowCount(), stored);
    // Called directly because the name itself has not changed. It selects the written row and
    // shows the normalized values in place of those typed.
    on_comboBox_name_currentTextChanged(stored.name);
}

void SurfaceMesh::on_pushButton_apply_clicked()
{
    QList<mshSurface> refs;
    for (const mshSurface& row : rowRecords()) {
        // Normalized again because the global size or the list of internal surfaces may have
        // changed since the row was stored. Rows left without a setting are skipped in the result
        // but stay in the table.
        const mshSurface s = normalizeSurface(row);
        if (!s.name.isEmpty() && (s.refinement || s.layers || s.wall || s.porous))
            refs.append(s);
    }
    emit surfaceRefinementsApplied(refs);
    accept();
}

// Works on the current form without adding it to the table. Input that cannot be used is ignored
// without a message.
void SurfaceMesh::on_pushButton_preview_clicked()
{
    double size = 0.0;
    if (!ui->checkBox_refinement->isChecked() || ui->comboBox_name->currentText().isEmpty() ||
        !parseNumber(ui->lineEdit_size->text(), size) || !std::isfinite(size) || size <= 0)
        return;
    emit surfacePreviewRequested(ui->comboBox_name->currentText(), lengthFromDisplay(size));
}

void SurfaceMesh::showTableContextMenu(const QPoint& pos)
{
    const QModelIndex index = ui->tableWidget->indexAt(pos);
    if (!index.isValid())
        return;
    // Selecting the row first brings its name and record into the form, so the user sees what is
    // about to be deleted.
    ui->tableWidget->selectRow(index.row());
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Delete surface"));
    if (menu.exec(ui->tableWidget->viewport()->mapToGlobal(pos)) == remove) {
        model->removeRow(index.row());
        // The name no longer has a row, so this clears the selection and turns the button back to
        // "Add". The form keeps the deleted values.
        on_comboBox_name_currentTextChanged(ui->comboBox_name->currentText());
    }
}

// Trims the names, drops empty ones and keeps the first spelling of duplicates that differ in
// case: "Inlet" and " inlet " give one entry, "Inlet".
void SurfaceMesh::setSurfaceNames(const QStringList& names)
{
    QStringList unique;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !unique.contains(trimmed, Qt::CaseInsensitive))
            unique.append(trimmed);
    }
    std::sort(unique.begin(), unique.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    const QString previous = ui->comboBox_name->currentText();
    {
        // Clearing and refilling would report passing names as changes. The slot is called once
        // afterwards, when the earlier choice has been restored or, if it is gone, the first name
        // has taken its place.
        const QSignalBlocker blocker(ui->comboBox_name);
        ui->comboBox_name->clear();
        ui->comboBox_name->addItems(unique);
        const int index = ui->comboBox_name->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->comboBox_name->setCurrentIndex(index);
    }
    on_comboBox_name_currentTextChanged(ui->comboBox_name->currentText());
}

void SurfaceMesh::setInternalSurfaceNames(const QStringList& names)
{
    internalSurfaceNames = names;
    // The boxes allowed for the current name depend on this list.
    updateFormState();
}

// Takes the text in the displayed unit. Text that is not a positive finite number sets the size to
// 0, which the other methods read as unknown.
void SurfaceMesh::setGlobalCellSize(const QString& text)
{
    // Comes first so that the fields are already in the current unit. Otherwise a later unit
    // update would rescale the new text as if it were in the old one.
    updateUnitsUI();
    double value = 0.0;
    globalCellSize = parseNumber(text, value) && std::isfinite(value) && value > 0
                         ? lengthFromDisplay(value)
                         : 0.0;
    if (!(globalCellSize > 0))
        globalCellSize = 0.0;
    ui->lineEdit_size->setText(text);
    // Fills an empty field so that the last of 3 layers at growth 1.2 is half a cell: 1.44 is 1.2
    // squared. A global size of 0.1 gives about 0.0347.
    if (ui->lineEdit_thickness->text().isEmpty() && globalCellSize > 0)
        ui->lineEdit_thickness->setText(
            QString::number(lengthToDisplay(globalCellSize * 0.5 / 1.44), 'g', 6));
    on_comboBox_name_currentTextChanged(ui->comboBox_name->currentText());
}

// Replaces the whole table. The records are normalized against the current global size and
// internal names, so those should be set before this call.
void SurfaceMesh::loadSurfaceRefinements(const QList<mshSurface>& refs)
{
    model->removeRows(0, model->rowCount());
    for (const mshSurface& s : refs)
        writeRow(model->rowCount(), normalizeSurface(s));
    on_comboBox_name_currentTextChanged(ui->comboBox_name->currentText());
}

void SurfaceMesh::updateUnitsUI()
{
    const double d = lengthToDisplay(1.0);
    // unitScale is the number of displayed units per internal unit at the last update. Typed
    // lengths go back through the old scale and out through the new one: going from 1 to 1000, a
    // field with 0.005 becomes 5. An unchanged unit leaves the typed text alone.
    if (d != unitScale) {
        for (QLineEdit* edit : {ui->lineEdit_size, ui->lineEdit_thickness}) {
            double value = 0.0;
            if (parseNumber(edit->text(), value))
                edit->setText(QString::number(value / unitScale * d, 'g', 12));
        }
        unitScale = d;
    }
    const QString unit = lengthUnitLabel();
    ui->label_2->setText(QStringLiteral("Local size, %1").arg(unit));
    ui->label_thickness->setText(QStringLiteral("First-layer thickness, %1").arg(unit));
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Refinement"),
                                      QStringLiteral("Thin wall"), QStringLiteral("Porous / Fan"),
                                      QStringLiteral("Size (%1)").arg(unit), QStringLiteral("Layers")});
    // Rewriting the rows shows their sizes in the new unit. The records need no conversion because
    // they hold internal units.
    const QList<mshSurface> records = rowRecords();
    for (int row = 0; row < records.size(); ++row)
        writeRow(row, records[row]);
    updateTotalThickness();
}

// Closing, rejecting and accepting all hide the dialog, so this one place ends the preview for
// each of them.
void SurfaceMesh::hideEvent(QHideEvent* event)
{
    emit surfacePreviewCleared();
    QDialog::hideEvent(event);
}
