// Enclosure: the fluid region around solid bodies. One modeless dialog at a time offers a box,
// a sphere or a cylinder around the chosen bodies, previews it in the view, and on Apply
// subtracts the bodies from it, names the fluid bodies, carries the boundary names over, hides
// the enclosed bodies and records one undo step.
#include "base/units.h"
#include "app/mainwindow.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/failure.h"
#include "geometry/stage/busycursor.h"
#include "geometry/stage/enclosureform.h"
#include "geometry/stage/facerenames.h"
#include "geometry/stage/geometryselection.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "ui_EnclosureDialog.h"
#include "ui_MainWindow.h"

#include <QDialog>
#include <QPointer>
#include <QSignalBlocker>

#include <exception>
#include <memory>

using namespace vrix::geostage;
namespace g = vrix::geometry;

// What the dialog's handlers share, alive as long as the dialog. Only lastEditedClearance and
// applying change once the dialog is open.
struct EnclosureDialogState {
    enum class Shape { Box, Sphere, Cylinder };

    // The dialog is a child of this window, so the pointer stays valid for as long as the handlers
    // can run.
    MainWindow* mainWindow = nullptr;
    // Turns null when Qt destroys the dialog, which is why handlers test it before calling reject,
    // accept or adjustSize.
    QPointer<QDialog> dialog;
    std::unique_ptr<EnclosureForm> form;
    // sourceNames, sources, sourceFaceKeys and namedFaceIndices run in parallel: entry i of each
    // describes the same body. After a load error the last three stop short, and loadError then
    // keeps them from being used for a preview or an enclosure.
    QStringList sourceNames;
    g::EnclosureSources sources;
    QList<QStringList> sourceFaceKeys;
    g::EnclosureAssignments namedFaceIndices;
    // The box around all sources at zero clearance, with origin as its low corner and dimensions
    // as its extents. Meaningful only while loadError is empty.
    g::Solid sourceBounds;
    double defaultClearance = 0.01;
    // Set while the sources are read and not cleared afterwards. A non-empty text keeps the Apply
    // button disabled and makes apply return early.
    QString loadError;
    g::BooleanOptions booleanOptions;
    // The field whose text is copied to the others in uniform mode. It must be set before wire,
    // since the spreading dereferences it without a check.
    QLineEdit* lastEditedClearance = nullptr;
    // True while apply edits the store, so that the dialog does not take its own edits for an
    // outside change and close itself.
    bool applying = false;

    Ui::enclosure& ui() const { return form->ui(); }
    // Box is the fallback when neither of the other two buttons is checked.
    Shape shape() const
    {
        if (ui().radioButton_sphere->isChecked())
            return Shape::Sphere;
        return ui().radioButton_cylinder->isChecked() ? Shape::Cylinder : Shape::Box;
    }

    void collectSources();
    void fillFields();
    void wire(const std::shared_ptr<EnclosureDialogState>& self);
    void refresh();
    void apply();
    void refitCylinder();
    void spreadUniformClearance();
};

// The setup order matters: the Boolean options come before fillFields, which reads bodies with
// their surface tolerance, and wire comes after it, so that filling the fields does not trigger
// refreshes on half-filled input. One explicit refresh then sets the first preview and status. The
// handlers share ownership of the state, and their connections end with the dialog, which releases
// it.
void MainWindow::on_pushButton_enclosure_clicked()
{
    if (sketchModeOn())
        return;
    if (activeGeometryTool == ToolFill)
        button_geoUI(0);
    // A closed dialog can remain a child until its deferred deletion runs, so only a visible one
    // counts as already open.
    for (QDialog* open : findChildren<QDialog*>(QStringLiteral("enclosure")))
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }

    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    auto state = std::make_shared<EnclosureDialogState>();
    state->mainWindow = this;
    state->dialog = dialog;
    state->form = std::make_unique<EnclosureForm>(
        dialog, enclosureUnit(unitSystem(), ui->pushButton_mm->isChecked()));
    state->collectSources();
    geo->cancelAllCreation();
    geoView->clearSelection();
    state->booleanOptions = booleanOptionsFromSettings();
    state->fillFields();
    state->lastEditedClearance = state->ui().lineEdit_x_plus;
    state->wire(state);
    state->refresh();
    dialog->move(geoView->mapToGlobal(QPoint(12, 12)));
    dialog->show();
}

// The selected visible solids, or every visible solid when the selection holds none.
void EnclosureDialogState::collectSources()
{
    MainWindow& w = *mainWindow;
    for (QTreeWidgetItem* item : w.ui->treeWidget_geo->selectedItems()) {
        const QString name = item->data(0, Qt::UserRole).toString();
        if (isVisibleSolidBody(*w.store, name) && !sourceNames.contains(name))
            sourceNames.append(name);
    }
    if (sourceNames.isEmpty())
        for (const QString& name : w.store->allNames())
            if (isVisibleSolidBody(*w.store, name) && !sourceNames.contains(name))
                sourceNames.append(name);
    // The order becomes independent of how the bodies were selected. It is fixed here, before
    // fillFields builds the parallel lists from it.
    sourceNames.sort(Qt::CaseSensitive);
}

void EnclosureDialogState::fillFields()
{
    geoStore& store = *mainWindow->store;
    const QMap<QString, QString>& names = store.faceNameMap();
    const QMap<QString, QString>& internalNames = store.internalFaceNameMap();
    // Without any boundary names there is nothing to carry over, so a mismatch between faces and
    // keys is then tolerated.
    const bool named = !names.isEmpty() || !internalNames.isEmpty();
    for (const QString& name : sourceNames) {
        g::Solid solid;
        if (!store.nativeSolid(name, solid, booleanOptions.surfaceTolerance)) {
            loadError = MainWindow::tr("A selected body could not be read as a closed native "
                                       "solid.");
            break;
        }
        const QStringList keys = store.faceKeys(name);
        // Names are matched to faces by position in the key list, so there must be exactly one key
        // per face: a body with six faces and five keys is refused.
        if (named && g::faceCount(solid) != keys.size()) {
            loadError = MainWindow::tr("The source face assignments could not be resolved.");
            break;
        }
        // An unnamed model still gets an empty entry per body, which keeps this list aligned with
        // sources.
        namedFaceIndices.push_back(named ? vrix::geostage::namedFaceIndices(keys, names,
                                                                            internalNames)
                                         : std::vector<int>());
        sources.push_back(std::move(solid));
        sourceFaceKeys.append(keys);
    }
    if (loadError.isEmpty()) {
        std::string message;
        // Zero clearance on all six sides yields the bare bounds, from which refresh later grows
        // the box preview without going through the sources again.
        if (!sources.boxEnclosure({0, 0, 0, 0, 0, 0}, sourceBounds, message))
            loadError = QString::fromStdString(message);
    }

    // The defaults are computed even after a load error, with null in place of the bounds, so the
    // fields still receive texts while the status shows the error.
    const double metresPerUnit = form->unit().metresPerUnit;
    const EnclosureDefaults defaults =
        enclosureDefaults(sources, loadError.isEmpty() ? &sourceBounds : nullptr, metresPerUnit);
    defaultClearance = defaults.clearance;
    for (QLineEdit* field : form->clearanceFields())
        field->setText(defaults.clearanceText);
    ui().lineEdit_x->setText(defaults.centreTexts[0]);
    ui().lineEdit_y->setText(defaults.centreTexts[1]);
    ui().lineEdit_z->setText(defaults.centreTexts[2]);
    ui().lineEdit_sphere_radius->setText(defaults.sphereRadiusText);
    refitCylinder();
}

// Connects the controls to the shared state. Nearly every connection has the dialog as context and
// so ends with it; the clean-up on finished has the view as context instead.
void EnclosureDialogState::wire(const std::shared_ptr<EnclosureDialogState>& self)
{
    Ui::enclosure& f = ui();
    QDialog* d = dialog;
    // Switching radio buttons emits toggled twice, once for the button going off and once for the
    // one coming on. Acting only on the latter gives one update per switch.
    const auto whenChecked = [d](QRadioButton* button, auto action) {
        QObject::connect(button, &QRadioButton::toggled, d, [action](bool checked) {
            if (checked)
                action();
        });
    };
    for (QRadioButton* button : {f.radioButton_box, f.radioButton_sphere, f.radioButton_cylinder,
                                 f.radioButton_non_uniform})
        whenChecked(button, [self] { self->refresh(); });
    // The spreading comes first because refresh reads every clearance field.
    whenChecked(f.radioButton_uniform, [self] {
        self->spreadUniformClearance();
        self->refresh();
    });
    // The edited field is recorded before spreading, since its text is the one to copy. It is
    // recorded in non-uniform mode too, so a later switch to uniform starts from the last edit.
    for (QLineEdit* field : form->clearanceFields())
        QObject::connect(field, &QLineEdit::textChanged, d, [self, field] {
            self->lastEditedClearance = field;
            if (self->ui().radioButton_uniform->isChecked())
                self->spreadUniformClearance();
            self->refresh();
        });
    for (QLineEdit* field : {f.lineEdit_x, f.lineEdit_y, f.lineEdit_z, f.lineEdit_sphere_radius,
                             f.lineEdit_cylinder_radius, f.lineEdit_cylinder_length})
        QObject::connect(field, &QLineEdit::textChanged, d, [self] { self->refresh(); });
    for (QRadioButton* button : {f.radioButton_axis_x, f.radioButton_axis_y, f.radioButton_axis_z})
        whenChecked(button, [self] {
            self->refitCylinder();
            self->refresh();
        });
    // Normalizing waits for editingFinished, so the text is not rewritten while the user is still
    // typing.
    for (QLineEdit* field : form->lineEdits())
        QObject::connect(field, &QLineEdit::editingFinished, d,
                         [field] { EnclosureForm::normalizeLengthField(field); });
    QObject::connect(f.pushButton, &QPushButton::clicked, d, [self] { self->apply(); });

    // The sources, their face keys and bounds go stale with any change of the model.
    MainWindow& w = *mainWindow;
    QObject::connect(w.store, &geoStore::geometryMutated, d, [self] {
        if (!self->applying && self->dialog)
            self->dialog->reject();
    });
    // Unlike the handler above, a reset closes the dialog even while applying is set.
    QObject::connect(w.store, &geoStore::geometryReset, d, &QDialog::reject);
    // Sketch mode and this dialog exclude each other: the click handler refuses to open it there,
    // and entering the mode closes it.
    QObject::connect(w.ui->pushButton_sketch, &QPushButton::toggled, d, [d](bool checked) {
        if (checked)
            d->reject();
    });
    geoWindow* view = w.geoView;
    // finished follows both accept and reject, so the preview is removed either way, while the
    // camera moves only when an enclosure was made.
    QObject::connect(d, &QDialog::finished, view, [view](int result) {
        view->setEnclosurePreview(nullptr);
        if (result == QDialog::Accepted)
            view->focusOnAllGeometry(false);
    });
}

// Runs after each input change. Every branch either builds the preview and sets ok or leaves a
// message saying why not; status text, button and preview are then set together from that one
// outcome, so Apply is enabled only while a preview exists.
void EnclosureDialogState::refresh()
{
    Ui::enclosure& f = ui();
    const Shape chosen = shape();
    f.groupBox_box->setVisible(chosen == Shape::Box);
    f.groupBox->setVisible(chosen == Shape::Sphere);
    f.groupBox_2->setVisible(chosen == Shape::Cylinder);

    g::Solid preview;
    bool ok = false;
    QString message;
    std::string builderMessage;
    if (!loadError.isEmpty()) {
        message = loadError;
    } else if (chosen == Shape::Box) {
        g::EnclosureClearances clearances{};
        if (!form->readEnclosureClearances(clearances)) {
            message = MainWindow::tr("Enter a finite, nonnegative clearance for every active "
                                     "field.");
        } else {
            // Clearances 0 to 2 push the low corner outwards in x, y and z, and 3 to 5 the high
            // corner. Bounds from (0, 0, 0) with dimensions (2, 1, 1) and 0.5 everywhere give a
            // box from (-0.5, -0.5, -0.5) to (2.5, 1.5, 1.5).
            const g::Point3 low = sourceBounds.origin;
            const g::Point3 high = g::add(low, sourceBounds.dimensions);
            ok = g::boxFromCorners(g::subtract(low, {clearances[0], clearances[1], clearances[2]}),
                                   g::add(high, {clearances[3], clearances[4], clearances[5]}),
                                   preview);
            if (!ok)
                message = MainWindow::tr("The enclosure dimensions are invalid or too small.");
        }
    } else if (chosen == Shape::Sphere) {
        g::EnclosureSphere sphere;
        if (!form->readSphereEnclosureSettings(sphere)) {
            message = MainWindow::tr("Enter finite centre coordinates and a positive radius.");
        } else {
            // The fit is checked by the sources themselves; on failure their message becomes the
            // status text.
            ok = sources.sphereEnclosure(sphere, preview, builderMessage);
            message = QString::fromStdString(builderMessage);
        }
    } else {
        g::EnclosureCylinder cylinder;
        if (!form->readCylinderEnclosureSettings(cylinder)) {
            message = MainWindow::tr("Enter a positive, finite radius and length.");
        } else {
            ok = sources.cylinderEnclosure(cylinder, preview, builderMessage);
            message = QString::fromStdString(builderMessage);
        }
    }
    if (ok)
        message = MainWindow::tr("Enclose %1 body/bodies. Originals will be retained and hidden.")
                      .arg(sources.size());

    f.label_status->setText(message);
    f.pushButton->setEnabled(ok);
    mainWindow->geoView->setEnclosurePreview(ok ? &preview : nullptr);
    // The three shapes show group boxes of different sizes, so the dialog is fitted again after
    // each switch.
    if (dialog)
        dialog->adjustSize();
}

// Recomputes radius and length for the chosen axis, replacing whatever was typed there. It uses
// the default clearance, not the one in the clearance fields.
void EnclosureDialogState::refitCylinder()
{
    const std::array<QString, 2> texts =
        fittedCylinderTexts(sources, loadError.isEmpty(), form->cylinderAxis(), defaultClearance,
                            form->unit().metresPerUnit);
    // Without the blockers the first setText would refresh with the new radius and the old length.
    // Callers refresh once themselves after both are set.
    const QSignalBlocker quietRadius(ui().lineEdit_cylinder_radius);
    const QSignalBlocker quietLength(ui().lineEdit_cylinder_length);
    ui().lineEdit_cylinder_radius->setText(texts[0]);
    ui().lineEdit_cylinder_length->setText(texts[1]);
}

// Copies the text as it stands, valid or not, so a half-typed number appears in all fields and
// refresh reports it once.
void EnclosureDialogState::spreadUniformClearance()
{
    const QString text = lastEditedClearance->text();
    for (QLineEdit* field : form->clearanceFields())
        if (field != lastEditedClearance) {
            // An unblocked setText would re-enter the textChanged handler, make the copy the last
            // edited field and start the spreading again from there.
            const QSignalBlocker quiet(field);
            field->setText(text);
        }
}

// Everything that can be refused is settled before the store is touched: bad input returns
// quietly, and a failed Boolean leaves its message in the still open dialog. Only a finished
// result goes on to load bodies, rename faces, hide the sources and record the undo step.
void EnclosureDialogState::apply()
{
    // Normalizing may rewrite the texts, so it precedes reading them. Clicking is not the only way
    // focus leaves a field, hence the explicit pass.
    for (QLineEdit* field : form->lineEdits())
        EnclosureForm::normalizeLengthField(field);
    if (!loadError.isEmpty())
        return;
    const Shape chosen = shape();
    g::EnclosureClearances clearances{};
    g::EnclosureSphere sphere;
    g::EnclosureCylinder cylinder;
    const bool read = chosen == Shape::Box      ? form->readEnclosureClearances(clearances)
                      : chosen == Shape::Sphere ? form->readSphereEnclosureSettings(sphere)
                                                : form->readCylinderEnclosureSettings(cylinder);
    if (!read)
        return;

    g::BooleanResult result;
    // Exceptions from the geometry code are turned into a status text here instead of escaping
    // into Qt's event loop. The busy cursor lasts only for this block.
    try {
        const BusyCursorScope busy(Qt::WaitCursor);
        result = chosen == Shape::Box
                     ? g::createBoxEnclosure(sources, clearances, namedFaceIndices,
                                             booleanOptions)
                 : chosen == Shape::Sphere
                     ? g::createSphereEnclosure(sources, sphere, namedFaceIndices, booleanOptions)
                     : g::createCylinderEnclosure(sources, cylinder, namedFaceIndices,
                                                  booleanOptions);
    } catch (...) {
        ui().label_status->setText(
            QString::fromStdString(g::failureMessage(std::current_exception())));
        return;
    }
    if (result.status != 0) {
        ui().label_status->setText(QString::fromStdString(result.message));
        return;
    }

    MainWindow& w = *mainWindow;
    geoStore& store = *w.store;
    // From here on the store changes, and geometryMutated must not reject the dialog halfway
    // through.
    const bool wasApplying = applying;
    applying = true;

    GeometryHistoryStep step;
    step.transformed = true;
    step.enclosureOperation = true;
    // Taken before the new bodies are loaded, because these maps serve both as the undo state and
    // as the source for the renaming below.
    step.namesBefore = store.faceNameMap();
    step.internalNamesBefore = store.internalFaceNameMap();
    w.geo->syncNameCounters(store.allNames());

    QStringList given;
    for (const g::Solid& body : result.solids) {
        // The new bodies are not in the store yet, so a name must also differ from those handed
        // out earlier in this loop.
        QString name;
        do
            name = w.geo->makeName(QStringLiteral("Body"));
        while (store.hasName(name) || given.contains(name));
        // given keeps the order of result.solids, which the face renaming indexes by;
        // createdSolids is keyed by name and need not iterate in that order.
        given.append(name);
        step.createdSolids.insert(name, body);
    }

    // The previous value is put back afterwards rather than false, so an enclosing update stays
    // marked as in progress.
    const bool wasUpdating = w.geometryUpdateInProgress;
    w.geometryUpdateInProgress = true;
    for (auto it = step.createdSolids.cbegin(); it != step.createdSolids.cend(); ++it)
        store.loadSolid(it.key(), it.value());
    // A new body's face keys are those the store now holds for it: computed once, they stay in
    // its cache for the pruning below (on a large body they cost as much as the Boolean).
    FaceRenames keyMap;
    for (std::size_t i = 0; i < result.solids.size() && i < result.faceSources.size(); ++i)
        appendFaceRenames(keyMap, result.faceSources[i], store.faceKeys(given.at(qsizetype(i))),
                          [this](const g::FaceSource& source) {
                              // Source n counts from 1; 0 is the enclosure's own face.
                              if (source.operand < 1 || source.operand > sourceFaceKeys.size())
                                  return QString();
                              // For operand 2 and face 3 this reads entry 1 of sourceFaceKeys and
                              // its key at index 3. A face index out of range yields an empty
                              // string, the same answer as for the enclosure's own faces.
                              return sourceFaceKeys.at(source.operand - 1).value(source.face);
                          });
    for (const QString& source : sourceNames) {
        // The visibility is noted before the body is hidden, since undo restores it from the step.
        step.inputVisibility.insert(source, store.isGeometryVisible(source));
        store.setGeometryVisible(source, false);
    }
    // Both maps are derived from the snapshots taken before loading, not from the store's present
    // maps, and need the complete keyMap of all new bodies.
    store.replaceFaceNames(g::remapFaceNames(step.namesBefore, keyMap, true),
                           g::remapFaceNames(step.internalNamesBefore, keyMap, true));
    w.geometryUpdateInProgress = wasUpdating;

    // Read back after the replacement, so redo gets what the store really holds, and before step
    // is moved into the history.
    step.namesAfter = store.faceNameMap();
    step.internalNamesAfter = store.internalFaceNameMap();
    const QString label = chosen == Shape::Box      ? MainWindow::tr("Box enclosure")
                          : chosen == Shape::Sphere ? MainWindow::tr("Sphere enclosure")
                                                    : MainWindow::tr("Cylinder enclosure");
    w.pushGeometryHistoryStep(std::move(step), label);
    w.rebuildNamedFaceItems();
    w.updateEditActionVisibility();
    w.updateStatusBar();
    const QString kind = chosen == Shape::Box      ? MainWindow::tr("Box")
                         : chosen == Shape::Sphere ? MainWindow::tr("Sphere")
                                                   : MainWindow::tr("Cylinder");
    w.ui->statusBar->showMessage(MainWindow::tr("%1 enclosure created: %2 fluid body/bodies. "
                                                "Undo restores the original visibility.")
                                     .arg(kind)
                                     .arg(result.solids.size()));
    // The flag is restored before accept, whose finished signal clears the preview and brings the
    // new geometry into view.
    applying = wasApplying;
    if (dialog)
        dialog->accept();
}
