// The Setup panel of the main window under Xvfb.
#include "app/mainwindow.h"
#include "project/projectfiles.h"
#include "setup/dialogs/environmentdialog.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/physicsdialog.h"
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "support/scriptedprompt.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Holds a reference to the window, so the window must outlive the probe. Accessors that return a
// plain reference change the window's state without the signals a user's action would send; after
// such a write a test has to call the matching update itself, such as updateRunControls or
// populate.
struct SetupStageProbe {
    MainWindow& w;
    Ui::MainWindow& ui() { return *w.ui; }
    QString& projectDir() { return w.projectDir; }
    Setup& setup() { return *w.setupModel; }
    Environment& environment() { return *w.environmentDialog; }
    Material& material() { return *w.ensureMaterialDialog(); }
    const setupMaterial& solidMaterial() const { return w.solidMaterial; }
    const setupMaterial& fluidMaterial() const { return w.fluidMaterial; }
    bool& steady() { return w.steadyFlow; }
    bool& gasMixture() { return w.gasMixture; }
    bool& highSpeed() { return w.highSpeedFlow; }
    bool& vof() { return w.vofEnabled; }
    bool buoyancy() const { return w.buoyancy; }
    int& simulationType() { return w.simulationType; }
    int requestedCores() const { return w.requestedCoreCount; }
    int writeInterval() const { return w.writeInterval; }
    const QString& fluidDomain() const { return w.fluidDomainName; }
    const QString& solidDomain() const { return w.solidDomainName; }
    const QMap<QString, QString>& roles() const { return w.domainRoles; }
    void updateRunControls(bool defaults) { w.updatePseudoTransientControls(defaults); }
    void restorePhysics(const setupConfig& stored) { w.restoreSetupPhysics(stored); }
    setupConfig typedConfig() const { return w.readSetupConfigFromUi(); }
    void populate()
    {
        w.populateMaterialTree();
        w.setSolidMaterial();
    }
    void writeBCs() { w.writeBCs(); }
    // Calls the slot itself, without a mouse event, so a disabled item reaches the handler's own
    // checks too.
    void clickDomain(QTreeWidgetItem* item) { w.on_treeWidget_domain_itemClicked(item, 0); }
    // Runs the Physics command; `answer` edits the dialog's configuration, or rejects it when
    // it returns false.
    void editPhysics(const std::function<bool(setupConfig&)>& answer)
    {
        // Queued before the command runs, because the command stays inside the modal dialog until
        // it is closed. The dialog's event loop fires the timer, and the callback finds the dialog
        // as the active modal widget. Set after the command, the timer would come too late.
        QTimer::singleShot(0, [answer] {
            auto* dialog = qobject_cast<Physics*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Starts from what the dialog shows, so an answer that edits one field leaves the
            // others as they were, and one that edits nothing amounts to pressing OK at once.
            setupConfig config = dialog->config();
            if (!answer(config)) {
                dialog->reject();
                return;
            }
            // The edited values have to be in the dialog before it is accepted, since acceptance
            // is what lets the command take them over.
            dialog->setConfig(config);
            dialog->accept();
        });
        // Returns once the dialog is closed, which is why the tests can check the window straight
        // after editPhysics.
        w.on_pushButton_physics_clicked();
    }
};

namespace {

using vrix::test::writeCaseFile;

// The member order matters. The prompt is in place before the window is built and outlives it, and
// the probe and the ui reference are made from the window, so they come after it.
class SetupPanel : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    SetupStageProbe p{w};
    Ui::MainWindow& ui = p.ui();

    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        // Tab 2 becomes enabled when a change to the setup makes the later stages pending. It is
        // switched off after the project is made, so that in a test an enabled tab comes from the
        // test's own action.
        ui.tabWidget->setTabEnabled(2, false);
    }
    bool setupPending() const { return ui.tabWidget->isTabEnabled(2); }
    QStringList topLevelTexts() const
    {
        QStringList texts;
        for (int i = 0; i < ui.treeWidget_domain->topLevelItemCount(); ++i)
            texts.append(ui.treeWidget_domain->topLevelItem(i)->text(0));
        return texts;
    }
};

}  // namespace

// The window is neither shown nor given a turn of the event loop, so no project is made and the
// checks see the state the constructor leaves.
TEST(SetupStart, WithoutAProjectTheDomainsAreFluidAndSolid)
{
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    SetupStageProbe p{w};
    EXPECT_EQ(p.fluidDomain(), "Fluid");
    EXPECT_EQ(p.solidDomain(), "Solid");
    // The solid domain has its default name but no entry among the roles.
    EXPECT_EQ(p.roles(), (QMap<QString, QString>{{"Fluid", "fluid"}}));
    EXPECT_EQ(p.ui().label_flowSummary->text(), "Incomp, SST");
    EXPECT_EQ(p.ui().label_heatSummary->text(), "Off");
    EXPECT_EQ(p.ui().label_maxiterations->text(), "Iterations");
    EXPECT_FALSE(p.ui().lineEdit_timestep->isEnabled());

    // The run settings hold what is typed, every character of it: To Solution reads each whole
    // or refuses it with the field named.
    for (QLineEdit* edit : {p.ui().lineEdit_maxIterations, p.ui().lineEdit_timestep,
                            p.ui().lineEdit_totaltime, p.ui().lineEdit_numCore}) {
        EXPECT_EQ(edit->validator(), nullptr) << edit->objectName().toStdString();
        // Compared as text, not as numbers: "1e3" must not turn into "1000", nor "2.5" into "2".
        for (const char* text : {"1e3", "2.5", "0", "1e-05"}) {
            edit->setText(text);
            EXPECT_EQ(edit->text().toStdString(), text);
        }
    }
}

TEST_F(SetupPanel, PhysicsDialogUnchangedOrRejectedChangesNothing)
{
    // Kept to show that neither an unchanged acceptance nor a rejected edit stores the run fields,
    // which may differ from the stored count.
    const int storedIterations = p.setup().iteration_number;
    p.editPhysics([](setupConfig&) { return true; });
    p.editPhysics([](setupConfig& c) {
        c.acoustic_sound_speed = 100;
        return false;
    });
    EXPECT_FALSE(setupPending());
    EXPECT_EQ(p.setup().iteration_number, storedIterations);

    p.editPhysics([](setupConfig& c) {
        c.acoustic_sound_speed = 340;
        return true;
    });
    EXPECT_TRUE(setupPending());
    EXPECT_EQ(p.setup().acoustic_sound_speed, 340);
    // A real change stores the run fields along with the physics, so the count is now the 1000
    // that the field shows.
    EXPECT_EQ(p.setup().iteration_number, 1000);
}

TEST_F(SetupPanel, PhysicsChoicesSwitchTheRunSettings)
{
    // Model 3 is SST-SAS, which has no steady form: the run is moved to transient and the Steady
    // button is locked, with the reason as its tooltip.
    p.editPhysics([](setupConfig& c) {
        c.model = 3;
        return true;
    });
    EXPECT_FALSE(p.steady());
    EXPECT_TRUE(ui.radioButton_setTransient->isChecked());
    EXPECT_FALSE(ui.radioButton_setSteady->isEnabled());
    EXPECT_EQ(ui.radioButton_setSteady->toolTip(), "SST-SAS requires physical transient flow.");
    EXPECT_EQ(ui.label_flowSummary->text(), "Incomp, SAS");

    // Going back to model 2 has to unlock Steady again. A click on a disabled button does nothing,
    // so the assertion below would stop the test here.
    p.editPhysics([](setupConfig& c) {
        c.model = 2;
        return true;
    });
    ui.radioButton_setSteady->click();
    ASSERT_TRUE(p.steady());
    // Sets a known count, so the 20000 below can be told from a value that was merely left
    // standing.
    ui.lineEdit_maxIterations->setText("1000");
    // A false flow_type means compressible. A steady high-speed run marches in pseudo time, so the
    // count becomes 20000 pseudo steps of 1e-05, and the store gets the same count as the field.
    p.editPhysics([](setupConfig& c) {
        c.flow_type = false;
        c.high_speed = true;
        c.heat_transfer = true;
        return true;
    });
    EXPECT_EQ(ui.lineEdit_maxIterations->text(), "20000");
    EXPECT_EQ(ui.lineEdit_timestep->text(), "1e-05");
    EXPECT_EQ(ui.label_maxiterations->text(), "Pseudo steps");
    EXPECT_EQ(p.setup().iteration_number, 20000);
    EXPECT_EQ(ui.label_flowSummary->text(), "Comp Hi, SST");
    EXPECT_EQ(ui.label_heatSummary->text(), "On");

    // The 20000 pseudo steps must not carry over as iterations per physical step; the transient
    // run gets its own default of 10.
    ui.radioButton_setTransient->click();
    EXPECT_EQ(ui.lineEdit_maxIterations->text(), "10");
}

TEST_F(SetupPanel, VofTurnsGravityOn)
{
    ASSERT_FALSE(p.buoyancy());
    p.editPhysics([](setupConfig& c) {
        c.vof = true;
        return true;
    });
    // Gravity is kept in three places, the window's flag, the stored environment and the dialog's
    // check box, and the switch to VOF has to reach them all.
    EXPECT_TRUE(p.buoyancy());
    EXPECT_TRUE(p.setup().environment.buoyancy);
    auto* box = p.environment().findChild<QCheckBox*>("checkBox_buoyancy");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Gravity");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(ui.label_phaseSummary->text(), "VOF");
    EXPECT_EQ(ui.label_timestep->text(), "Max time step, s");  // the run became transient
    // A steady two-phase run uses local time stepping, so the time step field keeps a meaning and
    // just its label and the interval's tooltip change.
    ui.radioButton_setSteady->click();
    EXPECT_EQ(ui.label_timestep->text(), "Max local step, s");
    EXPECT_EQ(ui.lineEdit_interval->toolTip(), "Save results every N LTS iterations.");
    ASSERT_GE(ui.treeWidget_domain->topLevelItemCount(), 1);
    EXPECT_TRUE(ui.treeWidget_domain->topLevelItem(0)->child(0)->text(0).startsWith("Phase 1: "));

    // Gravity came on with VOF here, as the first assertion shows, and it goes off with it.
    p.editPhysics([](setupConfig& c) {
        c.vof = false;
        return true;
    });
    EXPECT_FALSE(p.buoyancy());
}

// A two-phase run that becomes transient, by the Physics dialog or by the Transient button,
// steps adaptively from a small first step with one outer corrector per step, as interFoam's
// cases run: the single-phase defaults (a fixed 0.1 s step, 1000 or 10 iterations per step)
// carry the interface across many cells in one step.
TEST_F(SetupPanel, ATwoPhaseTransientRunStepsAdaptively)
{
    // Checks the widgets and also the configuration read back from them, so a default that is
    // displayed but not read would fail. Used for both ways into the transient run, with `how`
    // naming the way in a failure.
    const auto expectTwoPhaseTransient = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(ui.radioButton_setTransient->isChecked());
        EXPECT_TRUE(ui.checkBox_adaptive->isEnabled());
        EXPECT_TRUE(ui.checkBox_adaptive->isChecked());
        EXPECT_EQ(ui.label_timestep->text(), "Max time step, s");
        EXPECT_EQ(ui.lineEdit_timestep->toolTip(),
                  "Maximum physical time step. The run starts with a step of 0.0001 s (or this "
                  "maximum when it is smaller) and adjusts each step to the flow and interface "
                  "Courant limits set by Stability control.");
        EXPECT_EQ(ui.label_maxiterations->text(), "Iter. per step");
        EXPECT_EQ(ui.lineEdit_maxIterations->text(), "1");
        const setupConfig typed = p.typedConfig();
        EXPECT_FALSE(typed.steady);
        EXPECT_TRUE(typed.adaptive);
        EXPECT_EQ(typed.iteration_number, 1);
    };
    // Fixes the starting point: from 1000 and no tick, the 1 and the tick seen afterwards can come
    // from the switch alone.
    ASSERT_EQ(ui.lineEdit_maxIterations->text(), "1000");
    ASSERT_FALSE(ui.checkBox_adaptive->isChecked());
    p.editPhysics([](setupConfig& c) {
        c.vof = true;
        return true;
    });
    expectTwoPhaseTransient("VOF switched on");
    // The Physics dialog stores its result at once, so the new defaults must be in the setup as
    // well as in the fields.
    EXPECT_EQ(p.setup().iteration_number, 1);
    EXPECT_TRUE(p.setup().adaptive);

    // Steady (local time stepping) and back: the steady run has its count again, and going
    // transient once more brings the adaptive steps back.
    ui.radioButton_setSteady->click();
    ASSERT_TRUE(p.steady());
    EXPECT_EQ(ui.lineEdit_maxIterations->text(), "1000");
    // Unticked while the run is steady, so a tick after the click on Transient proves that the
    // switch sets it again and that it is not a leftover.
    ui.checkBox_adaptive->setChecked(false);
    ui.radioButton_setTransient->click();
    expectTwoPhaseTransient("Transient clicked");

    // What the user types afterwards is theirs.
    ui.checkBox_adaptive->setChecked(false);
    // With the adaptive steps off the step is fixed, so the label loses its "Max", and the typed 3
    // is read back in place of the default 1.
    ui.lineEdit_maxIterations->setText("3");
    EXPECT_EQ(ui.label_timestep->text(), "Time step, s");
    EXPECT_EQ(p.typedConfig().iteration_number, 3);
}

TEST_F(SetupPanel, RunFieldsStoreWhatTheyCan)
{
    // Written straight into the window, which no signal reports, so the controls have to be
    // updated by hand. Passing true asks for the defaults of the new kind of run: 1000 pseudo
    // steps of 0.01 s.
    p.gasMixture() = true;
    p.updateRunControls(true);
    EXPECT_EQ(ui.label_maxiterations->text(), "Pseudo steps");
    EXPECT_EQ(ui.label_timestep->text(), "Pseudo step, s");
    EXPECT_EQ(ui.lineEdit_timestep->text(), "0.01");
    EXPECT_EQ(ui.lineEdit_maxIterations->text(), "1000");

    // The two fields are stored as they are typed. A fractional core count is cut, not rounded, so
    // 2.9 gives 2, and an interval below the minimum is raised to 1.
    ui.lineEdit_numCore->setText("2.9");
    EXPECT_EQ(p.requestedCores(), 2);
    ui.lineEdit_interval->setText("-4");
    EXPECT_EQ(p.writeInterval(), 1);
    EXPECT_TRUE(setupPending());
}

// Back from a transient run, the steady run has its own length again: what was typed as the
// transient run's count (which no case file of a transient run uses) is not kept.
TEST_F(SetupPanel, ATransientRunsIterationCountNeverBecomesTheSteadyLength)
{
    // In the first row a steady count of 1000 is followed by 5 iterations per step, and Steady
    // must show 1000 again. The 1500 row shows that the run's own count returns and not a fixed
    // default, and the 250 row that equal counts cause no mix-up. The last row has no steady count
    // to return to, so the default of 10000 appears.
    const struct {
        const char* steady;  // the steady run's count before, none for a transient project
        const char* transient;
        const char* backToSteady;
    } cases[] = {{"1000", "5", "1000"},
                 {"1500", "10", "1500"},
                 {"250", "250", "250"},
                 {nullptr, "5", "10000"}};
    ui.lineEdit_interval->setText("2");  // a change to the setup puts the panel in reach
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1, then %2")
                         .arg(c.steady ? c.steady : "transient", c.transient)
                         .toStdString());
        if (c.steady) {
            // After the first row the panel is still in the steady run that the row before ended
            // in, so this text replaces the 77 typed there and becomes the steady count to
            // remember.
            ui.lineEdit_maxIterations->setText(c.steady);
            ui.radioButton_setSteady->click();
            ASSERT_TRUE(p.steady());
            ui.radioButton_setTransient->click();
            ASSERT_FALSE(p.steady());
        } else {
            // Restoring a transient project must also forget the steady count of the row before,
            // or Steady would bring that back in place of 10000.
            setupConfig saved;
            saved.steady = false;
            saved.iteration_number = QString(c.transient).toInt();
            // As opening a project does.
            p.restorePhysics(saved);
            // Passing false refreshes the labels and states but leaves the restored values in the
            // fields.
            p.updateRunControls(false);
        }
        ui.lineEdit_maxIterations->setText(c.transient);
        ASSERT_EQ(ui.label_maxiterations->text(), "Iter. per step");
        ui.radioButton_setSteady->click();
        EXPECT_EQ(ui.lineEdit_maxIterations->text(), c.backToSteady);
        EXPECT_EQ(p.typedConfig().iteration_number, QString(c.backToSteady).toInt());
        // A click on Steady in a steady run keeps what the field holds.
        ui.lineEdit_maxIterations->setText("77");
        ui.radioButton_setSteady->click();
        EXPECT_EQ(ui.lineEdit_maxIterations->text(), "77");
    }
}

// The run lengths of an opened project are shown as stored, so the case written from the fields
// is the case of the stored run.
TEST_F(SetupPanel, RestoredRunLengthsReadBackAsStored)
{
    setupConfig saved;
    saved.steady = false;
    // Eight significant digits, more than the six of a default number format, so a field filled
    // that way would read back as another value. The checks compare the doubles exactly for that
    // reason.
    saved.time_step = 1.2345678e-3;
    saved.total_step = 0.123456789;
    p.restorePhysics(saved);
    EXPECT_EQ(ui.lineEdit_timestep->text(), "0.0012345678");
    EXPECT_EQ(p.typedConfig().time_step, saved.time_step);
    EXPECT_EQ(p.typedConfig().total_step, saved.total_step);
    // A small value is shown with an exponent, and it too has to survive the way through the text.
    saved.time_step = 2.45e-5;
    p.restorePhysics(saved);
    EXPECT_EQ(ui.lineEdit_timestep->text(), "2.45e-5");
    EXPECT_EQ(p.typedConfig().time_step, saved.time_step);
}

TEST_F(SetupPanel, DomainTreeOfAConjugateMesh)
{
    const QString dir = p.projectDir();
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(
        writeCaseFile(dir + "/Mesh/constant/polyMesh/cellZones", "names 3 (fluid solid1 solid2)"));
    // Type 2 makes the case conjugate. It is set behind the window's back, so the tree has to be
    // populated again before the roles follow.
    p.simulationType() = 2;
    p.populate();
    EXPECT_EQ(topLevelTexts(), QStringList({"fluid", "solid1", "solid2"}));
    EXPECT_EQ(p.roles(), (QMap<QString, QString>{
                             {"fluid", "fluid"}, {"solid1", "solid"}, {"solid2", "solid"}}));
    // With two solid domains, the first one in the mesh's order is the current solid domain.
    EXPECT_EQ(p.solidDomain(), "solid1");
    EXPECT_EQ(p.setup().domain_roles, p.roles());
    EXPECT_FALSE(ui.treeWidget_domain->topLevelItem(1)->isDisabled());

    // The answer goes by the domain the dialog names, whatever item was clicked.
    p.clickDomain(ui.treeWidget_domain->topLevelItem(0));
    EXPECT_TRUE(p.material().isVisible());
    const QString fluidBefore = p.fluidMaterial().name;
    setupMaterial copper;
    copper.name = "Copper";
    // The dialog was opened from the fluid item, yet the answer names solid1. The solid material
    // and the tree line below solid1 must change, and the fluid's material must keep its name.
    emit p.material().matDataForDomain("solid1", {copper});
    EXPECT_EQ(p.solidMaterial().name, "Copper");
    EXPECT_EQ(p.fluidMaterial().name, fluidBefore);
    EXPECT_EQ(ui.treeWidget_domain->topLevelItem(1)->child(0)->text(0), "Copper");
    p.material().hide();

    // The same mesh in a fluid case: the solid domains are shown but open nothing.
    p.simulationType() = 1;
    p.populate();
    QTreeWidgetItem* solid = ui.treeWidget_domain->topLevelItem(1);
    EXPECT_TRUE(solid->isDisabled());
    EXPECT_TRUE(solid->child(0)->isDisabled());
    // topLevelWidgets counts hidden windows too, so an equal number after the clicks means that no
    // new window was made.
    const int windows = int(QApplication::topLevelWidgets().size());
    p.clickDomain(solid);
    p.clickDomain(solid->child(0));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
}

TEST_F(SetupPanel, WriteBCsKeepsTheRestOfTheSetupSection)
{
    const QString file = projectFilePath(p.projectDir());
    // Lets queued work run before the file is read and changed here.
    QTest::qWait(100);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    QJsonObject setup = doc.value("03_Setup").toObject();
    // Puts a section into the file that the window knows nothing of. It survives only if writeBCs
    // reads the file and replaces its own parts, not if it writes the whole section from memory.
    setup.insert("setup_set", QJsonObject{{"steady", true}});
    doc.insert("03_Setup", setup);
    ASSERT_TRUE(writeCaseFile(file, QString::fromUtf8(QJsonDocument(doc).toJson())));

    strWall wall;
    wall.geometryName = "hull";
    p.setup().walls = {wall};
    p.writeBCs();
    EXPECT_TRUE(setupPending());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    setup = QJsonDocument::fromJson(in.readAll()).object().value("03_Setup").toObject();
    // The same QFile is opened again further down, and opening one that is still open fails.
    in.close();
    EXPECT_TRUE(setup.contains("setup_set"));
    EXPECT_EQ(setup.value("boundary_cond").toObject().value("walls").toArray().size(), 1);
    EXPECT_TRUE(setup.contains("environment"));

    // An invalid file stays byte for byte; the later stages still become pending.
    ASSERT_TRUE(writeCaseFile(file, "{ not json"));
    // The first writeBCs left the tab enabled, so it is reset to let the second call prove itself.
    ui.tabWidget->setTabEnabled(2, false);
    p.writeBCs();
    EXPECT_TRUE(setupPending());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "{ not json");
}
