// Unite and Subtract / Cut: two picks in the view or the tree; the second runs the operation on
// the triangulated bodies, names the results, carries the boundary names over, replaces or keeps
// the inputs and records one undo step.
#include "base/logger.h"
#include "app/mainwindow.h"
#include "geometry/kernel/occtbridge.h"
#include "geometry/model/facekeys.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/ops/planecut.h"
#include "geometry/stage/busycursor.h"
#include "geometry/stage/facerenames.h"
#include "geometry/stage/geometryselection.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "platform/prompt.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>

#include <algorithm>

using namespace vrix::geostage;

namespace {

bool isVisibleConstructionPlane(const geoStore& store, const QString& name)
{
    return store.isGeometryVisible(name) && store.surfaceMap().value(name).construction;
}

}  // namespace

// Works in two calls. The first accepted pick is stored in `firstBooleanPick` and the method
// returns; the second accepted pick runs the operation. A refused second pick leaves the first one
// stored, so the user repeats just the second click. The operands, the snapshots and the result
// are gathered in local variables, and the store's geometry is changed only after the operation
// has reported success.
void MainWindow::selectBooleanBody(const QString& name)
{
    const int tool = activeGeometryTool;
    if ((tool != ToolUnite && tool != ToolSubtract) || !store)
        return;
    const bool unite = tool == ToolUnite;
    // A construction plane is accepted for Subtract alone, where it turns the operation into a
    // cut. The same test is used again for the stored first pick.
    const auto acceptable = [&](const QString& pick) {
        return isVisibleSolidBody(*store, pick) ||
               (!unite && isVisibleConstructionPlane(*store, pick));
    };
    if (!acceptable(name)) {
        ui->statusBar->showMessage(unite ? tr("Select a visible solid body.")
                                         : tr("Select a visible solid body or construction "
                                              "plane."));
        return;
    }
    if (firstBooleanPick.isEmpty()) {
        firstBooleanPick = name;
        geoView->highlightGeometry(name);
        ui->statusBar->showMessage(
            unite ? tr("Select the second body to unite.")
            : isVisibleConstructionPlane(*store, name)
                ? tr("Select the body to cut with this plane.")
                : tr("Select a construction plane to cut, or a second body to subtract."));
        return;
    }

    QString first = firstBooleanPick;
    QString second = name;
    if (first == second) {
        ui->statusBar->showMessage(tr("Select a different second body."));
        return;
    }
    // Can be true for Subtract alone, because Unite has already refused planes above.
    if (isVisibleConstructionPlane(*store, first) && isVisibleConstructionPlane(*store, second)) {
        ui->statusBar->showMessage(tr("Select a solid body; two construction planes cannot be "
                                      "cut."));
        return;
    }
    // Cleared before the work starts, so after any later failure the next click counts as a first
    // pick again.
    firstBooleanPick.clear();
    geoView->highlightGeometry(QString());
    // The first pick was tested when it was clicked, but it may have been hidden or removed since
    // then.
    if (!acceptable(first)) {
        ui->statusBar->showMessage(tr("Select the first body or construction plane again."));
        return;
    }
    enum class Operation { Unite, Subtract, Cut } operation = Operation::Unite;
    if (!unite) {
        operation = Operation::Subtract;
        // After this block `first` is the body and `second` the plane, whichever was clicked
        // first: picking Plane1 and then Body1 gives first = Body1, second = Plane1 and Cut. With
        // two bodies the order of the clicks stays, and the second is taken out of the first.
        if (isVisibleConstructionPlane(*store, first)) {
            std::swap(first, second);
            operation = Operation::Cut;
        } else if (isVisibleConstructionPlane(*store, second)) {
            operation = Operation::Cut;
        }
    }
    const QString label = operation == Operation::Cut        ? tr("Cut by plane")
                          : operation == Operation::Subtract ? tr("Subtract")
                                                             : tr("Unite");
    // The plane is left out of the operands, so the loops below neither convert it, record it as
    // an input nor discard it.
    const QStringList operands =
        operation == Operation::Cut ? QStringList{first} : QStringList{first, second};

    // The name maps are copied before the store changes; both the remapping and the undo step
    // start from this state.
    GeometryHistoryStep step;
    step.booleanOperation = true;
    step.namesBefore = store->faceNameMap();
    step.internalNamesBefore = store->internalFaceNameMap();
    // With no boundary names at all, the face keys are not gathered and a count mismatch cannot
    // stop the operation.
    const bool names = !step.namesBefore.isEmpty() || !step.internalNamesBefore.isEmpty();
    const vrix::geometry::BooleanOptions options = booleanOptionsFromSettings();

    std::vector<vrix::geometry::Solid> solids;
    QMap<QString, TopoDS_Shape> cadOperands;
    QList<QStringList> operandKeys;
    std::vector<std::vector<int>> namedFaces;
    for (const QString& operand : operands) {
        step.inputVisibility.insert(operand, store->isGeometryVisible(operand));
        vrix::geometry::Solid solid;
        // A native solid is used as it is. Anything else that passed the pick test is a CAD solid
        // and has to be triangulated first; its shape is kept in `cadOperands` for the undo step.
        if (const auto native = store->solidMap().constFind(operand);
            native != store->solidMap().cend()) {
            solid = *native;
            step.nativeInputs.insert(operand, solid);
        } else {
            const TopoDS_Shape shape = store->shapeMap().value(operand);
            cadOperands.insert(operand, shape);
            if (!vrix::geometry::meshFromOcctShape(shape, solid, options.surfaceTolerance, 0.05)) {
                ui->statusBar->showMessage(tr("This imported body could not be converted to a "
                                              "closed surface. The input bodies were retained."));
                return;
            }
        }
        QStringList keys;
        std::vector<int> named;
        if (names) {
            keys = store->faceKeys(operand);
            // Keys and faces are paired by position, so the counts must agree. Six keys for seven
            // faces would put boundary names on the wrong faces, and the operation stops instead.
            if (keys.size() != vrix::geometry::faceCount(solid)) {
                ui->statusBar->showMessage(tr("Face assignments could not be mapped. The input "
                                              "bodies were retained."));
                return;
            }
            named = namedFaceIndices(keys, step.namesBefore, step.internalNamesBefore);
        }
        // The three lists grow together, with empty entries when there are no names, so index 0 is
        // the first operand in each and index 1 the second.
        solids.push_back(std::move(solid));
        operandKeys.append(keys);
        namedFaces.push_back(std::move(named));
    }

    vrix::geometry::BooleanResult result;
    {
        // The inner block ends the life of the cursor object before the warning box below can
        // open.
        const BusyCursorScope busy(Qt::WaitCursor);
        if (operation == Operation::Cut)
            result = vrix::geometry::cutByPlane(solids[0], store->surfaceMap().value(second),
                                                options);
        else
            result = vrix::geometry::triangulatedBoolean(solids[0], solids[1],
                                                         operation == Operation::Subtract,
                                                         namedFaces[0], namedFaces[1], options);
    }
    // Any status other than 0 is a failure. The store still holds the inputs, so reporting the
    // message is enough and there is nothing to roll back.
    if (result.status != 0) {
        const QString message = QString::fromStdString(result.message);
        ui->statusBar->showMessage(message);
        Logger::instance().log(1, QString(), message);
        vrix::Prompt::Message box;
        box.icon = vrix::Prompt::Icon::Warning;
        box.title = label;
        box.text = operation == Operation::Cut        ? tr("The body could not be cut by this plane.")
                   : operation == Operation::Subtract ? tr("The bodies could not be subtracted.")
                                                      : tr("The bodies could not be united.");
        box.informativeText = message;
        box.buttons = vrix::Prompt::Ok;
        vrix::Prompt::current().message(this, box);
        return;
    }

    geo->cancelAllCreation();
    // The counters receive the names in the store before makeName is asked for the names of the
    // results.
    geo->syncNameCounters(store->allNames());
    FaceRenames renames;
    const QStringList firstKeys = operandKeys.value(0);
    const QStringList secondKeys = operation == Operation::Cut ? QStringList() : operandKeys.value(1);
    for (std::size_t i = 0; i < result.solids.size(); ++i) {
        const QString body = geo->makeName(QStringLiteral("Body"));
        step.nativeResults.insert(body, result.solids[i]);
        // A result without a list of face sources is still recorded as a body; it just contributes
        // no renames.
        if (!names || i >= result.faceSources.size())
            continue;
        // The renames link the keys of the new body's faces to the operand faces they came from,
        // which the callback finds in the key lists of the two operands. For a cut the second list
        // is empty.
        appendFaceRenames(renames, result.faceSources[i],
                          vrix::geometry::nativeSolidFaceKeys(body, result.solids[i]),
                          [&](const vrix::geometry::FaceSource& source) {
                              return twoOperandFaceKey(firstKeys, secondKeys, source);
                          });
    }
    // `keep` is read once and governs both the remapping of the names and the removal of the
    // inputs, so the two cannot disagree.
    const bool keep = ui->radioButton_geoKeep->isChecked();
    const QMap<QString, QString> newNames =
        vrix::geometry::remapFaceNames(step.namesBefore, renames, keep);
    const QMap<QString, QString> newInternalNames =
        vrix::geometry::remapFaceNames(step.internalNamesBefore, renames, keep);

    // The earlier value is put back afterwards instead of false, so an update already in progress
    // around this call stays marked.
    const bool wasUpdating = geometryUpdateInProgress;
    geometryUpdateInProgress = true;
    if (!keep)
        for (const QString& operand : operands) {
            // A native operand gets a null shape here; its solid is already in `nativeInputs`. The
            // shape is recorded before the operand is discarded.
            step.removedInputs.insert(operand, cadOperands.value(operand));
            store->discardGeometry(operand);
        }
    for (auto it = step.nativeResults.cbegin(); it != step.nativeResults.cend(); ++it)
        store->loadSolid(it.key(), it.value());
    // Comes after discarding and loading, so the maps worked out from the snapshot are the ones
    // that remain.
    store->replaceFaceNames(newNames, newInternalNames);
    geometryUpdateInProgress = wasUpdating;

    // Read back from the store, so the step records what the store holds and not what was passed
    // to it.
    step.namesAfter = store->faceNameMap();
    step.internalNamesAfter = store->internalFaceNameMap();
    const QStringList results = step.nativeResults.keys();
    // The plane of a cut is named among the inputs here although it is not an operand. Passing the
    // names in one arg call matters: a body name that contains "%2" is not taken for a
    // placeholder.
    step.description = label + tr("\nInputs: %1, %2\nResults: %3")
                                   .arg(first, second, results.join(QStringLiteral(", ")));
    // The largest deflection among the results is reported. It stays 0 when no result has a mesh
    // body, and the message then leaves the tolerance out.
    double tolerance = 0.0;
    for (const vrix::geometry::Solid& solid : result.solids)
        if (solid.mesh_body)
            tolerance = std::max(tolerance, solid.mesh_body->deflection);
    // The step is moved away here, so the code below uses `results` and `label`, which were taken
    // earlier.
    pushGeometryHistoryStep(std::move(step), label);

    geoView->focusOnAllGeometry(false);
    clearGeometryTreeSelection();
    rebuildNamedFaceItems();
    updateEditActionVisibility();
    updateStatusBar();

    const int count = int(result.solids.size());
    QString message;
    // An empty result is a success, not an error: by now the inputs are gone unless they were
    // kept, and the undo step has been pushed.
    if (count == 0)
        message = tr("The subtraction result is empty.");
    else if (operation == Operation::Cut)
        message = tr("Plane cut created %1 body/bodies; the construction plane was retained.")
                      .arg(count);
    else if (operation == Operation::Subtract)
        message = tr("Subtraction created %1 body/bodies.").arg(count);
    else
        message = tr("Unite created %1 body/bodies.").arg(count);
    if (count > 0 && tolerance > 0)
        message += tr(" Surface tessellation tolerance: %1 m.").arg(QString::number(tolerance, 'g', 5));
    ui->statusBar->showMessage(message);

    // The log keeps what was done to which body, long after the status bar has moved on.
    const QString inputs = operation == Operation::Cut ? tr("%1 cut by %2").arg(first, second)
                           : operation == Operation::Subtract
                               ? tr("%1 taken out of %2").arg(second, first)
                               : tr("%1 and %2 united").arg(first, second);
    const QString outcome = results.isEmpty() ? tr("nothing is left")
                                              : tr("result %1").arg(results.join(QStringLiteral(", ")));
    Logger::instance().log(0, QString(),
                           tr("%1: %2, %3; %4.")
                               .arg(label, inputs, outcome,
                                    operation == Operation::Cut
                                        ? (keep ? tr("the body was kept")
                                                : tr("the body was replaced"))
                                        : (keep ? tr("the inputs were kept")
                                                : tr("the inputs were replaced"))));
}
