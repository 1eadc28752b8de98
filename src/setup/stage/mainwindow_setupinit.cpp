// The Setup stage's set-up: its objects and dialogs, the start materials and domain roles, the
// input validators of the numeric fields, the Operating Conditions command and the stage's
// connections.
#include "app/mainwindow.h"
#include "mesh/workflow/geometrymeasures.h"
#include "setup/dialogs/environmentdialog.h"
#include "setup/dialogs/zonedialog.h"
#include "setup/model/setup.h"
#include "setup/writers/zonecells.h"
#include "ui_MainWindow.h"

#include <QDoubleValidator>
#include <QIntValidator>

void MainWindow::initSetup()
{
    setupModel = new Setup(this);
    setupView = ui->setupViewer;
    setupModel->setRegionLocator([](const QString& folder, float x, float y, float z) {
        return regionContainingPoint(folder, x, y, z);
    });
    zoneDialog = new Zone(this);
    zoneDialog->setSpeedCheck([this](const QString& zone, const QString& axis, double rpm) {
        return rotatingSpeedRefusal(projectDir, zone, axis, rpm);
    });

    ui->lineEdit_cpumesh->setEnabled(true);
    ui->lineEdit_cpumesh->setText(QString::number(requestedMeshCores));
    ui->lineEdit_numCore->setEnabled(true);
    ui->lineEdit_numCore->setText(QString::number(coreCount));

    connect(this, &MainWindow::materialToSetup, setupModel, &Setup::setMaterial);
    loadMaterialDatabase();
    fluidMaterial =
        libraryFluidMaterials.isEmpty() ? setupMaterial() : libraryFluidMaterials.first();
    solidMaterial = setupMaterial();

    const QStringList domains = meshDomainNames();
    fluidDomainName = domains.isEmpty() ? QStringLiteral("Fluid") : domains.first();
    solidDomainName = domains.size() >= 2 ? domains.at(1) : QStringLiteral("Solid");
    domainRoles.clear();
    for (qsizetype i = 0; i < domains.size(); ++i)
        domainRoles.insert(domains.at(i),
                           i == 0 ? QStringLiteral("fluid") : QStringLiteral("solid"));

    populateMaterialTree();
    setSolidMaterial();
    ui->treeWidget_domain->expandAll();
    if (!fluidMaterial.name.isEmpty())
        emit materialToSetup(fluidMaterial);
    setupModel->setSolidMaterial(solidMaterial);
    setupModel->setDomainRoles(domainRoles);
    ui->treeWidget_Boundary->setContextMenuPolicy(Qt::CustomContextMenu);
    updatePhysicsSummary();
}

void MainWindow::initValidation()
{
    // Decimal fields take a point whatever the system's locale, and no exponent. They take
    // every digit typed: a length typed in inches or feet to nine decimals is the length meant,
    // and cutting it at a few decimals would change the mesh and the points it places.
    const auto decimal = [this](QLineEdit* field) {
        auto* validator = new QDoubleValidator(-1e300, 1e300, 1000, this);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        field->setValidator(validator);
    };
    const auto cores = [](QLineEdit* field) {
        auto* validator = new QIntValidator(field);
        validator->setBottom(1);
        field->setValidator(validator);
    };
    // The Geometry stage's coordinate fields keep free typing: they also take the active tool's
    // distance, angle or radius, and the Geometry stage checks and reports what they hold itself.
    // So do the run settings (iterations, time step, total time, save interval, cores): a
    // validator would drop what it cannot take as it is typed ("1e400" would become 1400 cores,
    // a time step of 1e-6 would lose its last digit); To Solution refuses the text it cannot
    // read whole instead, naming the field.
    decimal(ui->lineEdit_cellSize);
    cores(ui->lineEdit_cpumesh);
    for (QLineEdit* field : {ui->lineEdit_x_sol, ui->lineEdit_y_sol, ui->lineEdit_z_sol})
        decimal(field);
    for (QLineEdit* field : {ui->lineEdit_x_res, ui->lineEdit_y_res, ui->lineEdit_z_res})
        decimal(field);
}

void MainWindow::on_actionEnvironment_triggered()
{
    if (!environmentDialog)
        environmentDialog = new Environment(this);
    environmentDialog->setVofEnabled(vofEnabled);
    environmentDialog->setHeatEnabled(heatTransfer);
    if (setupModel)
        environmentDialog->loadEnvironmentToUi(setupModel->environment);
    environmentDialog->exec();
}

void MainWindow::connectSetupStage()
{
    connect(this, &MainWindow::projectDirTo, setupModel, &Setup::setPath);
    connect(ui->checkBox_adaptive, &QAbstractButton::toggled, this, [this] {
        updatePseudoTransientControls(false);
        manageTabs(QStringLiteral("setup"));
    });
    connect(environmentDialog, &Environment::envPToSetup, setupModel, &Setup::setPref);

    connect(zoneDialog, &Zone::porousToSetup, setupModel, &Setup::setPorous);
    connect(zoneDialog, &Zone::porousToSetup, this,
            [this](const QString& zone, double ksiX, double ksiY, double ksiZ, double length) {
                const QString name = zone.trimmed();
                if (name.isEmpty())
                    return;
                const QStringList valid = meshPorousZoneNames();
                porousCoefficients.removeIf([&](auto it) { return !valid.contains(it.key()); });
                porousLengths.removeIf([&](auto it) { return !valid.contains(it.key()); });
                porousCoefficients.insert(name, QVector3D(float(ksiX), float(ksiY), float(ksiZ)));
                porousLengths.insert(name, length);
            });
    connect(zoneDialog, &Zone::porousResistanceToSetup, setupModel, &Setup::setPorousResistance);
    connect(zoneDialog, &Zone::porousResistanceToSetup, this,
            [this](const QString& zone, const setupPorousZoneResistance& resistance) {
                const QStringList valid = meshPorousZoneNames();
                porousResistances.removeIf([&](auto it) { return !valid.contains(it.key()); });
                porousResistances.insert(zone.trimmed(), resistance);
            });
    connect(zoneDialog, &Zone::rotatingToSetup, setupModel, &Setup::setRotating);
    connect(zoneDialog, &Zone::rotatingToSetup, this,
            [this](const QString& zone, const QString&, double rpm) {
                showRotatingZoneNamed(zone, rpm);
            });
    connect(this, &MainWindow::heatToEnvironment, environmentDialog, &Environment::setHeatEnabled);
    connect(environmentDialog, &Environment::envToSetup, setupModel, &Setup::setEnvironment);
    connect(environmentDialog, &Environment::envToMainWin, this, &MainWindow::setBuoyancy);
}
