// Set-up of the Geometry stage: the creation controller, the store and the view, and the wiring
// of the Geometry page to them. Runs once, from the constructor.
#include "app/mainwindow.h"
#include "widgets/appearance.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytools.h"
#include "geometry/window/geowindow.h"
#include "platform/settings.h"
#include "ui_MainWindow.h"

#include <QButtonGroup>
#include <QDoubleValidator>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace vrix::geostage;

namespace {

// Creates the geometry objects and ties the page's widgets to them. Input flows from widget
// signals to setters of the view, and the view's own signals come back to update the page;
// sketchModeOn() often decides which setting a widget stands for. The objects come first, then the
// connections, then the start state of the buttons, the tool group and the tree. These two keys
// store the visibility of the axes separately for the 3D view and for sketch mode.
const QString kOriginAxesKey = QStringLiteral("geometry/view/originAxesVisible");
const QString kSketchAxesKey = QStringLiteral("geometry/view/sketchAxesVisible");

}  // namespace

// Must run once, since a second run would connect the signals twice. A toggled signal fires on a
// change only, so the present state of the snap, dimension, grid and sketch controls is also
// passed on directly.
void MainWindow::initGeometry()
{
    geo = new Geo(this);
    store = new geoStore(this);
    // A generated name never lands on a stored entity.
    geo->setNameInUse([this](const QString& name) { return store->hasName(name); });
    geoView = new geoWindow(ui->viewportHost);
    // A layout is added only if the form did not supply one, because a widget can hold just one
    // layout.
    if (!ui->viewportHost->layout()) {
        auto* layout = new QVBoxLayout(ui->viewportHost);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ui->viewportHost->layout()->addWidget(geoView);

    geoView->setSketchPointPlacement(true);
    geoView->setSketchSnapEnabled(ui->checkBox_snap->isChecked());
    connect(ui->checkBox_snap, &QCheckBox::toggled, geoView, &geoWindow::setSketchSnapEnabled);
    viewSetPatternInputs();

    connect(ui->lineEdit_x_geo, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The x field is shared by several tools; its text is a radius only while Round is active
        // in sketch mode.
        if (activeGeometryTool != ToolRound || !sketchModeOn())
            return;
        bool ok = false;
        const double radius = text.toDouble(&ok);
        // The view works in metres. With 0.001 metres per unit, a typed 5 becomes 0.005; text that
        // is not a number gives radius 0.
        geoView->setSketchRoundRadius(ok ? radius * fieldMetresPerUnit() : 0.0);
    });
    // A revolution angle reads to a tenth of a degree once typed.
    connect(ui->lineEdit_x_geo, &QLineEdit::editingFinished, this, [this] {
        if (!revolveMode())
            return;
        bool ok = false;
        const double degrees = ui->lineEdit_x_geo->text().toDouble(&ok);
        if (ok && std::isfinite(degrees))
            ui->lineEdit_x_geo->setText(QString::number(degrees, 'f', 1));
    });
    connect(ui->checkBox_geoEdit, &QCheckBox::toggled, this, [this](bool checked) {
        if (sketchModeOn())
            geoView->setSketchEditMode(checked);
    });
    // The view can switch edit mode by itself, so the page follows its signal as well as the check
    // box.
    connect(geoView, &geoWindow::sketchEditModeChanged, this, &MainWindow::applySketchEditModeUi);
    connect(ui->checkBox_dim, &QCheckBox::toggled, geoView,
            &geoWindow::setSketchDimensionsEnabled);
    geoView->setSketchDimensionsEnabled(ui->checkBox_dim->isChecked());

    connect(geoView, &geoWindow::sketchDimensionsChanged, this,
            &MainWindow::onSketchDimensionsChanged);
    connectLaterViewSignals();
    connectModellingCommands();
    setupMirrorConnections();
    setupFillConnections();
    connectSketchEditCommands();

    ui->pushButton_geoBody->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->pushButton_geoBody, &QWidget::customContextMenuRequested, this,
            &MainWindow::choosePolygonSides);

    geoView->setOriginAxesVisible(vrix::platform::setting(kOriginAxesKey, true).toBool());
    geoView->setSketchAxesVisible(vrix::platform::setting(kSketchAxesKey, true).toBool());

    connect(ui->checkBox_axis, &QCheckBox::toggled, this, [this](bool visible) {
        // One check box serves two settings. The mode at the moment of the click selects which
        // axes change and under which key the choice is saved.
        if (sketchModeOn()) {
            geoView->setSketchAxesVisible(visible);
            vrix::platform::setSetting(kSketchAxesKey, visible);
        } else {
            geoView->setOriginAxesVisible(visible);
            vrix::platform::setSetting(kOriginAxesKey, visible);
        }
    });

    // What sketch mode moves and resizes, as the form has it.
    sketchModeHome.combineIconSize = ui->pushButton_geoCombine->iconSize();
    sketchModeHome.extractIconSize = ui->pushButton_geoExtract->iconSize();
    sketchModeHome.sketchText = ui->pushButton_sketch->text();
    // The body button may sit in either of two rows. indexOf returns -1 when it is not in the
    // first, and the second is then taken as its home.
    sketchModeHome.bodyLayout = ui->horizontalLayout_24->indexOf(ui->pushButton_geoBody) >= 0
                                    ? ui->horizontalLayout_24
                                    : ui->horizontalLayout_25;
    // Keeps the index usable for a later insert even if the button is in neither row and indexOf
    // gives -1.
    sketchModeHome.bodyIndex = std::max(0, sketchModeHome.bodyLayout->indexOf(ui->pushButton_geoBody));
    connect(ui->pushButton_sketch, &QPushButton::toggled, this, &MainWindow::applySketchModeUi);
    // Has to follow the lines that fill sketchModeHome: once sketch mode has changed the buttons,
    // their original sizes and places can no longer be read from them.
    applySketchModeUi(ui->pushButton_sketch->isChecked());

    connect(geoView, &geoWindow::sketchPlaneChanged, this, &MainWindow::updateGeoUnitsUI);
    connect(geoView, &geoWindow::sketchPlaneChanged, this, [this] {
        // A pick for Translate or Rotate was made against the previous plane, so it is dropped
        // when the plane changes.
        if (activeGeometryTool == ToolTranslate || activeGeometryTool == ToolRotate) {
            transformEntityName.clear();
            geoView->clearSelection();
        }
    });
    for (QLineEdit* field : {ui->lineEdit_x_geo, ui->lineEdit_y_geo, ui->lineEdit_z_geo})
        connect(field, &QLineEdit::textChanged, this, &MainWindow::updateSketchCoordinateInput);
    connect(ui->comboBox_plane, &QComboBox::currentIndexChanged, geoView,
            &geoWindow::setSketchPlane);
    connect(ui->checkBox_grid, &QCheckBox::toggled, geoView, &geoWindow::setSketchGridVisible);
    geoView->setSketchGridVisible(ui->checkBox_grid->isChecked());

    auto* gridValidator = new QDoubleValidator(0.0, std::numeric_limits<double>::max(), 12,
                                               ui->lineEdit_grid);
    // Lets small spacings be typed in the form 1e-3.
    gridValidator->setNotation(QDoubleValidator::ScientificNotation);
    gridValidator->setLocale(QLocale::c());
    ui->lineEdit_grid->setValidator(gridValidator);
    geoView->setManualSketchGridSpacing(ui->lineEdit_grid->text().toDouble() *
                                        fieldMetresPerUnit());
    updateSketchGridUnits();

    // textEdited reports typing but not setText, so text the program writes into the field is not
    // taken as a new spacing. The flag tells typing in progress from a finished entry.
    connect(ui->lineEdit_grid, &QLineEdit::textEdited, this,
            [this] { applyManualGridSpacing(false); });
    connect(ui->lineEdit_grid, &QLineEdit::editingFinished, this,
            [this] { applyManualGridSpacing(true); });
    connect(ui->pushButton_grid, &QPushButton::toggled, this, [this](bool manual) {
        // The typed spacing is applied before the view switches to manual, so the grid does not
        // first appear with an outdated spacing.
        if (manual)
            applyManualGridSpacing(true);
        geoView->setSketchGridManual(manual);
        ui->lineEdit_grid->setVisible(manual && sketchModeOn());
        if (!manual) {
            updateSketchGridUnits();
            return;
        }
        // A manual spacing has no visible effect on a hidden grid, so the grid is turned on. The
        // text is selected so that typing replaces it.
        ui->checkBox_grid->setChecked(true);
        ui->lineEdit_grid->setFocus(Qt::OtherFocusReason);
        ui->lineEdit_grid->selectAll();
    });
    connect(ui->pushButton_face, &QPushButton::clicked, this, [this] {
        geoView->setSketchFacePicking(true);
        ui->statusBar->showMessage(tr("Select a planar face or construction plane; middle-drag "
                                      "rotates, and RMB/Esc cancels."));
    });
    connect(geoView, &geoWindow::sketchFacePickingChanged, this, [this](bool picking) {
        ui->pushButton_face->setText(picking ? tr("Pick face...") : tr("Select face"));
    });
    connect(geoView, &geoWindow::sketchFacePicked, this, &MainWindow::alignSketchToPickedFace);
    connect(geoView, &geoWindow::sketchViewMessage, this,
            [this](const QString& message) { ui->statusBar->showMessage(message); });
    // Returns the page to its start state when the store is reset. Each setChecked that changes a
    // state also runs the connected handlers, which brings the view along.
    connect(store, &geoStore::geometryReset, this, [this] {
        ui->checkBox_dim->setChecked(false);
        ui->pushButton_sketch->setChecked(false);
        ui->pushButton_grid->setChecked(false);
        ui->comboBox_plane->setCurrentIndex(0);
        // Indexes 0 to 2 are the fixed planes XY, YZ and XZ; index 3 is an extra entry. The first
        // plane is selected beforehand, so the removed entry is not the current one.
        if (ui->comboBox_plane->count() > 3)
            ui->comboBox_plane->removeItem(3);
    });

    const auto tip = [](QWidget* widget, const QString& text) { widget->setToolTip(text); };
    for (QAction* action : {ui->actionGeometry, ui->actionGeometry_export}) {
        const QString text =
            action == ui->actionGeometry
                ? tr("Import STEP geometry or a closed ASCII/binary STL mesh. STL uses the "
                     "native geometry reader.")
                : tr("Export geometry to a STEP file in the project's Geometry folder.");
        action->setToolTip(text);
        action->setStatusTip(text);
    }
    tip(ui->comboBox_plane,
        tr("Sketch plane: XY (X right, Y up), YZ (Y right, Z up), or XZ (X right, Z up)."));
    tip(ui->checkBox_grid, tr("Show or hide the sketch grid. Use the Grid button in View to set "
                              "manual spacing."));
    ui->checkBox_grid->setAccessibleName(tr("Show sketch grid"));
    tip(ui->checkBox_axis, tr("Show or hide the sketch plane axes or the 3D origin axes. Each "
                              "mode remembers its own setting."));
    ui->checkBox_axis->setAccessibleName(tr("Show geometry axes"));
    tip(ui->checkBox_geoEdit,
        tr("Edit sketch handles with a blue + cursor. Creation is disabled while checked. "
           "Ctrl+click also enters Edit; uncheck to resume creation."));
    ui->checkBox_dim->setAccessibleName(tr("Geometry dimensions"));
    tip(ui->checkBox_dim, tr("Select an edge, face, or Ctrl+click a body, select a second item "
                             "for distance, then click to place the measurement."));
    tip(ui->checkBox_snap,
        tr("Snap to nearby edge endpoints first, including Trim endpoints, then to the grid. Arc "
           "endpoints stay on the fixed-radius circle. Exact typed values override snapping."));

    const QList<QPushButton*> creationButtons = {
        ui->pushButton_sketch,       ui->pushButton_plane,      ui->pushButton_geoPoint,
        ui->pushButton_geoLine,      ui->pushButton_geoArc,     ui->pushButton_geoCircle,
        ui->pushButton_geoCurve,     ui->pushButton_geoSurface, ui->pushButton_geoESurface,
        ui->pushButton_geoBox,       ui->pushButton_geoCylinder, ui->pushButton_geoCone,
        ui->pushButton_geoSphere,    ui->pushButton_geoBody};
    // Works as a positive list: a button in the group box that is missing from creationButtons is
    // disabled, including buttons in nested widgets. A new tool has to be added to the list to be
    // usable.
    for (QPushButton* button : ui->groupBox_gCreation->findChildren<QPushButton*>())
        button->setEnabled(creationButtons.contains(button));
    ui->groupBox_geo_operation->setEnabled(true);
    ui->groupBox_geo_operation->setToolTip(QString());
    const QList<QPushButton*> operationButtons = {
        ui->pushButton_geoTranslation, ui->pushButton_geoRotate, ui->pushButton_geoPull,
        ui->pushButton_geoErase,       ui->pushButton_geoCombine, ui->pushButton_geoExtract,
        ui->pushButton_mirror,         ui->pushButton_pattern,   ui->pushButton_enclosure,
        ui->pushButton_fill};
    for (QPushButton* button : ui->groupBox_geo_operation->findChildren<QPushButton*>())
        button->setEnabled(operationButtons.contains(button));
    ui->pushButton_pattern->setEnabled(true);
    // The loop above enabled this button regardless of mode, so the restriction to 3D mode is set
    // after it.
    ui->pushButton_enclosure->setEnabled(!sketchModeOn());
    // An auto-exclusive radio button cannot be unchecked by clicking it again; switched off, it
    // acts as an independent option.
    ui->radioButton_geoKeep->setAutoExclusive(false);

    for (QPushButton* button : {ui->pushButton_geoCombine, ui->pushButton_geoExtract}) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                &MainWindow::editCurvedSurfaceAccuracy);
    }

    ui->radioButton_geoKeep->setEnabled(false);
    // Checked before the group is built, so the exclusive group starts with Point as its tool.
    ui->pushButton_geoPoint->setChecked(true);
    setupExclusiveButtonGroup();

    ui->treeWidget_geo->setColumnCount(1);
    ui->treeWidget_geo->setHeaderHidden(true);
    ui->treeWidget_geo->setIndentation(12);
    ui->treeWidget_geo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->treeWidget_geo->setContextMenuPolicy(Qt::CustomContextMenu);
    resetGeometryTree();

    // The coordinate labels take their colours from the look, now and after every change.
    Appearance::installObserver(this, [this] { updateGeoUnitsUI(); });
}

// Puts the tools of both group boxes into one exclusive group, so choosing an operation releases
// the creation tool and the other way round. The sketch button stays out because it is a mode that
// remains on while tools change.
void MainWindow::setupExclusiveButtonGroup()
{
    geometryToolGroup = new QButtonGroup(this);
    for (QPushButton* button : ui->groupBox_gCreation->findChildren<QPushButton*>())
        if (button->isCheckable() && button != ui->pushButton_sketch)
            geometryToolGroup->addButton(button);
    // Direct children only: buttons inside nested widgets of the operation box are options and not
    // tools, and must not release the active tool.
    for (QPushButton* button : ui->groupBox_geo_operation->findChildren<QPushButton*>(
             QString(), Qt::FindDirectChildrenOnly))
        geometryToolGroup->addButton(button);
    geometryToolGroup->setExclusive(true);
}
