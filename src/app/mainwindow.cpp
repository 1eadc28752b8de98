#include "app/mainwindow.h"

#include "widgets/appearance.h"
#include "base/logger.h"
#include "base/units.h"
#include "widgets/logwindow.h"
#include "mesh/workflow/geometrymeasures.h"
#include "post/model/post.h"
#include "post/view/postwindow.h"
#include "platform/settings.h"
#include "project/projectmanager.h"
#include "setup/dialogs/environmentdialog.h"
#include "solver/solver.h"
#include "ui_MainWindow.h"

#include <QActionGroup>
#include <QDateTime>
#include <QFontDatabase>
#include <QLabel>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , stageSectionKeys{QStringLiteral("00_Status"),   QStringLiteral("01_Geometry"),
                       QStringLiteral("02_Mesh"),     QStringLiteral("03_Setup"),
                       QStringLiteral("04_Solution"), QStringLiteral("05_Result")}
    , fieldsUnitSystem(unitSystem())
{
    // The window's own sheet goes on before the form builds its children: set afterwards, it
    // would restyle every widget of every stage page once more.
    Appearance::styleDialog(this);
    ui->setupUi(this);
    fitToScreen();
    setSmallLengthUnits(ui->pushButton_mm->isChecked());
    appVersion_ = QStringLiteral("1.0.0");
    initAppShell();

    connectUpdateLabel();
    const QUrl updateRecord = updateRecordUrl();
    if (updateRecord.isEmpty())
        showNoUpdateCheck(updateLabel);
    else
        updateChecker->checkForUpdates(appVersion_, updateRecord);

    connect(ui->actionSI, &QAction::triggered, this, [this] { switchUnitSystem(0); });
    connect(ui->actionImperial, &QAction::triggered, this, [this] { switchUnitSystem(1); });

    init();

    if (auto* help = findChild<QAction*>(QStringLiteral("actHelpShortcut")))
        connect(help, &QAction::triggered, this, &MainWindow::showContextHelp);

    initGeometry();
    // The later stages' initialisers run here, before the connections between the stages.
    initMesh();
    initSetup();
    initSolution();
    initResult();
    connect(this, &MainWindow::materialToPost, post, &Post::setMaterial);
    if (!fluidMaterial.name.isEmpty())
        emit materialToPost(fluidMaterial);
    initValidation();
    connect(this, &MainWindow::clearPostWindow, postView, &postWindow::clearPostWindow);
    connectGeometryStage();
    connectMeshStage();
    connectSetupView();
    connectSetupStage();
    connectSolutionStage();
    connectResultStage();
    connectBoundaryStage();

    // The unit system the user chose last, with every field and label in it.
    const int units =
        vrix::platform::setting(QLatin1String(vrix::platform::kUnitSystemKey), 0).toInt() == 1 ? 1
                                                                                                : 0;
    (units == 1 ? ui->actionImperial : ui->actionSI)->setChecked(true);
    if (units != 0 || unitSystem() != 0)
        switchUnitSystem(units);

    // On the first turn of the event loop, after the window is shown: a start without a
    // project makes one.
    QTimer::singleShot(0, this, [this] {
        if (projectDir.isEmpty())
            on_action_New_triggered();
    });
}

MainWindow::~MainWindow()
{
    // The children outlive the form record: they are deleted by the base destructor. Cut every
    // signal they could still send into this window (a tab widget reports tab changes while it
    // is taken apart), and take the log window down first, so that nothing logged while the
    // stage objects go reaches it half destroyed.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // The solver's output thread may still log: it ends with the run, before the log window.
    if (solver)
        solver->stopHard();
    delete logWindow_.data();
    delete ui;
    ui = nullptr;
}

LogWindow* MainWindow::logWindow() const
{
    return logWindow_;
}

void MainWindow::initAppShell()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const QString& family : QFontDatabase::families())
        if (family.compare(QLatin1String("Consolas"), Qt::CaseInsensitive) == 0) {
            font.setFamily(QStringLiteral("Consolas"));
            break;
        }
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    ui->textOutput_data->setFont(font);
    ui->textOutput_data->setStyleSheet(
        QStringLiteral("QTextBrowser#textOutput_data { font-family: '%1'; }").arg(font.family()));
    ui->textOutput_data->document()->setDefaultFont(font);
    ui->textOutput_data->setLineWrapMode(QTextEdit::NoWrap);

    Appearance::setupActions(ui->actionClassic, ui->actionModern, ui->actionTranslucent);
    QTreeWidget* domains = ui->treeWidget_domain;
    Appearance::installObserver(domains, [domains] { Appearance::domainTreeColors(domains); });
    // The charts exist before any look is applied to them; the first one is applied here.
    Appearance::applyChartTheme(Appearance::palette(Appearance::current()));

    updateEditActionVisibility();

    // F1 anywhere in the window asks for context help.
    if (!findChild<QAction*>(QStringLiteral("actHelpShortcut"))) {
        auto* help = new QAction(this);
        help->setObjectName(QStringLiteral("actHelpShortcut"));
        help->setShortcut(Qt::Key_F1);
        addAction(help);
    }

    logWindow_ = new LogWindow(this);
    const QString started =
        QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss dd-MM-yyyy"));
    Logger::instance().setLogWindow(logWindow_);
    Logger::instance().log(0, QString(),
                           QStringLiteral("✅ Vrix (%1) started at: %2").arg(appVersion_, started));

    baseTitle = windowTitle();
    updateWindowTitle();

    extentLabel = new QLabel(this);
    ui->statusBar->addPermanentWidget(extentLabel, 0);
    extentLabel->setStyleSheet(QStringLiteral("padding-right: 10px;"));
    updateLabel = new QLabel(tr("Up to date"), this);
    updateLabel->setStyleSheet(QStringLiteral("color: green;"));
    ui->statusBar->addPermanentWidget(updateLabel, 0);
    connect(ui->statusBar, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            statusMessageTab = ui->tabWidget->currentIndex();
    });

    updateChecker = new UpdateChecker(this);

    auto* units = new QActionGroup(this);
    units->addAction(ui->actionSI);
    units->addAction(ui->actionImperial);
    units->setExclusive(true);
    ui->actionSI->setCheckable(true);
    ui->actionImperial->setCheckable(true);
    ui->actionSI->setChecked(true);

    Logger::instance().log(0, QString(), QStringLiteral("✅ All modules are initialized."));
    environmentDialog = new Environment(this);
    projectMgr = new projectManager(this);
    projectMgr->regionLocator = [](const QString& folder, float x, float y, float z) {
        return regionContainingPoint(folder, x, y, z);
    };

    workIcon = QIcon(QStringLiteral(":/icons/work.png"));
    doneIcon = QIcon(QStringLiteral(":/icons/done.png"));
    pendingIcon = QIcon(QStringLiteral(":/icons/pending.png"));
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        ui->tabWidget->setTabIcon(i, workIcon);
        ui->tabWidget->setTabEnabled(i, i == 0);
    }
}

void MainWindow::connectUpdateLabel()
{
    connect(updateLabel, &QLabel::linkActivated, this, [this] {
        if (!latestUpdate.version.isEmpty())
            showUpdateDialog(latestUpdate);
    });
    connect(updateChecker, &UpdateChecker::updateAvailable, this, [this](const updateInfo& info) {
        latestUpdate = info;
        showUpdateOffer(updateLabel, info);
    });
    connect(updateChecker, &UpdateChecker::noUpdate, this, [this] { showUpToDate(updateLabel); });
    connect(updateChecker, &UpdateChecker::checkFailed, this,
            [this](const QString& error) { showUpdateCheckFailed(updateLabel, error); });
}

void MainWindow::showUpdateDialog(const updateInfo& info)
{
    if (askToRunUpdater(this, appVersion_, info))
        QCoreApplication::quit();
}

// Exit takes the same path as closing the window.
void MainWindow::on_action_Exit_triggered()
{
    close();
}
