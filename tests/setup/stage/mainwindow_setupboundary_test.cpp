// The boundary tree, its menu, the interface defaults and availability, and the initial
// conditions commands in the main window.
#include "setup/stage/setupstagetesting.h"

#include "setup/dialogs/vofinitdialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/stage/setupwindow.h"
#include "platform/locations.h"
#include "project/projectfiles.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

#include <vtkCallbackCommand.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

using namespace vrix::test;

namespace {

// Reads the project file anew at each call, so the tests see what is on disk and not what the
// window holds. A file that does not open, broken JSON or a missing key all come out as an empty
// object.
QJsonObject boundaryConditions(const SetupWindow& s)
{
    QFile file(s.projectFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()["03_Setup"]
        .toObject()["boundary_cond"]
        .toObject();
}

// A record without the key adds an empty string, so the list is as long as the array and a
// comparison also checks the number of records.
QStringList namesIn(const QJsonArray& records)
{
    QStringList names;
    for (const QJsonValue& record : records)
        names << record.toObject().value("geometryName").toString();
    return names;
}

// A null item gives an empty list, so the result of a tree lookup can be passed in unchecked.
QStringList childTexts(QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// A mesh boundary of the given patches, all of type patch.
bool writeMeshBoundary(const QString& project, const QStringList& patches)
{
    // An OpenFOAM list has its size in front of the bracket. Each patch gets one face and the
    // start faces count up from 0, so {"inlet", "paint"} takes faces 0 and 1.
    QString body = QString::number(patches.size()) + "\n(\n";
    int start = 0;
    for (const QString& name : patches)
        body += QString("    %1\n    {\n        type            patch;\n        nFaces          1;\n"
                        "        startFace       %2;\n    }\n")
                    .arg(name)
                    .arg(start++);
    body += ")\n";
    return writeCaseFile(project + "/Mesh/constant/polyMesh/boundary",
                         foamDictionary("boundary", body, "polyBoundaryMesh"));
}

// Watches for the next pop-up menu for a few seconds and chooses its entry (an empty text
// closes it). `shown` tells whether one came; `stop` ends the watch early.
struct MenuAnswer {
    // Shared with the timer's callback, which can still run once after this object is gone.
    std::shared_ptr<bool> shown = std::make_shared<bool>(false);
    std::shared_ptr<bool> stop = std::make_shared<bool>(false);

    explicit MenuAnswer(const QString& entry)
    {
        // The answer has to be made before the menu opens, since the menu runs its own event loop
        // and the call that opens it returns after it closes. The timer has no parent and deletes
        // itself when the watch ends.
        auto* timer = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, entry, tries, shown = shown,
                                                   stop = stop] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // At one tick every 20 ms, 150 tries come to about three seconds. A visible menu also
            // ends the watch, so one object answers one menu.
            if (*stop || ++*tries > 150 || (menu && menu->isVisible())) {
                timer->stop();
                timer->deleteLater();
            }
            if (*stop || !menu || !menu->isVisible())
                return;
            *shown = true;
            // The text has to match exactly. The entry is made active and confirmed with Return,
            // as a user would do by keyboard, and the callback then leaves before the Escape
            // below.
            for (QAction* action : menu->actions())
                if (action->text() == entry) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            // Reached when no entry has the text, which includes the empty text. Without it the
            // menu would stay open and the test would hang in its event loop.
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        timer->start(20);
    }
    // Sets the flag and leaves the stopping to the next tick, so an unused answer cannot pick an
    // entry in the menu of a later block.
    ~MenuAnswer() { *stop = true; }
};

}  // namespace

TEST(BoundaryTree, AnInletAppliedForAWallPatchMovesIt)
{
    SetupWindow s;
    if (!s.meshBoxInBox())
        GTEST_SKIP() << "OpenFOAM tools not installed";
    // Makes the patch a wall first, so that the inlet below has a record and a tree item to take
    // away.
    s.applyWall("inlet");
    ASSERT_TRUE(s.patch("Wall", "inlet"));
    EXPECT_EQ(namesIn(boundaryConditions(s)["walls"].toArray()), QStringList{"inlet"});

    // Applied twice on purpose: the second time must add neither a second item to the tree nor a
    // second record to the file.
    s.applyInlet("inlet");
    s.applyInlet("inlet");
    EXPECT_FALSE(s.patch("Wall", "inlet"));
    EXPECT_EQ(childTexts(s.kind("Inlet")), QStringList{"inlet"});
    QTreeWidgetItem* inlet = s.patch("Inlet", "inlet");
    EXPECT_EQ(inlet->foreground(0).color(), QColor::fromRgbF(0, 1, 0));
    // The item carries its kind with "Patch" added in the first user role and the bare patch name
    // in the next.
    EXPECT_EQ(inlet->data(0, Qt::UserRole).toString(), "InletPatch");
    EXPECT_EQ(inlet->data(0, Qt::UserRole + 1).toString(), "inlet");
    // The move has to show in the tree, in the setup's lists and in the project file alike. A wall
    // left in one of them would give the patch two conditions.
    EXPECT_TRUE(s.p.setup().walls.isEmpty());
    const QJsonObject bc = boundaryConditions(s);
    EXPECT_EQ(namesIn(bc["inlets"].toArray()), QStringList{"inlet"});
    EXPECT_TRUE(bc["walls"].toArray().isEmpty());
    EXPECT_TRUE(s.ui.tabWidget->isTabEnabled(2));
}

TEST(BoundaryTree, EmptyOrUnknownReportsAreIgnoredAndNamesTrimmed)
{
    SetupWindow s;
    // An empty kind, an unknown kind and a blank patch name. invokeMethod returns true when the
    // slot was found and called, so the assertion tells that the report arrived, and the loop
    // below that it changed nothing.
    for (const auto& [type, patch] : {std::pair{"", "x"}, {"Bogus", "x"}, {"Inlet", " "}})
        ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "boundaryTreeUpdate", Q_ARG(QString, type),
                                              Q_ARG(QString, patch)));
    for (const char* kind : {"Inlet", "Outlet", "Wall", "Interface", "Symmetry"})
        EXPECT_EQ(s.kind(kind)->childCount(), 0) << kind;
    // Both strings come with blanks around them. They are trimmed before the kind is looked up and
    // before the item is named.
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "boundaryTreeUpdate", Q_ARG(QString, " Outlet "),
                                          Q_ARG(QString, "  out1 ")));
    EXPECT_EQ(childTexts(s.kind("Outlet")), QStringList{"out1"});
    EXPECT_EQ(s.kind("Outlet")->child(0)->foreground(0).color(), QColor::fromRgbF(0, 0.4f, 1));

    // A project reset empties every kind.
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "cleanAll"));
    EXPECT_EQ(s.kind("Outlet")->childCount(), 0);
}

TEST(BoundaryTree, DeleteFromTheMenuTypesThePatchPlainAndForgetsIt)
{
    SetupWindow s;
    if (!s.meshBoxInBox())
        GTEST_SKIP() << "OpenFOAM tools not installed";
    const QString boundary = s.w.projectFolder() + "/Mesh/constant/polyMesh/boundary";
    s.applyWall("wall");
    ASSERT_TRUE(s.patch("Wall", "wall"));
    QTreeWidget* tree = s.ui.treeWidget_Boundary;

    // A kind node has no menu.
    {
        // The watch runs while the handler does and for 100 ms after it, about five ticks, so a
        // menu that opened late would be noticed too.
        MenuAnswer none("");
        s.p.contextMenu(tree->visualItemRect(s.kind("Wall")).center());
        QTest::qWait(100);
        EXPECT_FALSE(*none.shown);
    }
    // Closing the menu without a choice changes nothing.
    {
        // The handler returns after the menu has closed, so `shown` can be read straight away.
        MenuAnswer close("");
        s.p.contextMenu(tree->visualItemRect(s.patch("Wall", "wall")).center());
        EXPECT_TRUE(*close.shown);
        EXPECT_TRUE(s.patch("Wall", "wall"));
    }
    {
        MenuAnswer remove("Delete");
        s.p.contextMenu(tree->visualItemRect(s.patch("Wall", "wall")).center());
        EXPECT_TRUE(*remove.shown);
    }
    // Deleting takes the patch out of the tree, the setup and the project file, and in the mesh's
    // boundary file its type goes back to plain patch.
    EXPECT_FALSE(s.patch("Wall", "wall"));
    EXPECT_TRUE(s.p.setup().walls.isEmpty());
    EXPECT_TRUE(boundaryConditions(s)["walls"].toArray().isEmpty());
    const QString text = QString::fromUtf8(fileBytes(boundary));
    // The word boundary keeps the search from matching the end of a longer name. The 120
    // characters from there cover the head of the block, where the type stands.
    const qsizetype at = text.indexOf(QRegularExpression("\\bwall\\s*\\{"));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(text.mid(at, 120).contains(QRegularExpression("type\\s+patch;")))
        << text.mid(at, 120).toStdString();

    // A patch the mesh does not have: the record goes, the boundary file stays byte for byte.
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "boundaryTreeUpdate", Q_ARG(QString, "Wall"),
                                          Q_ARG(QString, "ghost")));
    // Taken after the report of the ghost patch, so the comparison covers the deletion alone.
    const QByteArray before = fileBytes(boundary);
    {
        MenuAnswer remove("Delete");
        s.p.contextMenu(tree->visualItemRect(s.patch("Wall", "ghost")).center());
    }
    EXPECT_FALSE(s.patch("Wall", "ghost"));
    EXPECT_EQ(fileBytes(boundary), before);
}

// With its dialog open, a click on a patch draws the view once (laying the highlight on again
// finds it drawn), and the dialog lists the mesh's patches as they are at that click.
TEST(BoundaryTree, AClickDrawsOnceAndTheDialogListsTheMeshAsItIsNow)
{
    SetupWindow s;
    if (!s.meshBoxInBox())
        GTEST_SKIP() << "OpenFOAM tools not installed";
    s.applyWall("wall");
    s.applyWall("inlet");
    auto* view = s.w.findChild<setupWindow*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->patchNames().contains("wall"));
    // The renderer sends StartEvent at the start of a render, so the counter tells how often the
    // view was drawn, whoever asked for it.
    int renders = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) {
        ++*static_cast<int*>(count);
    });
    view->sceneRenderer()->AddObserver(vtkCommand::StartEvent, counter);
    auto* wall = s.p.dialog<Wall>();
    ASSERT_TRUE(wall);
    auto* chooser = wall->findChild<QComboBox*>("comboBox_Wall");
    // The first click opens the dialog over the window, which is then painted again as well.
    s.click(s.patch("Wall", "wall"));
    // Lets the repaints caused by the opening dialog finish, so that they are not counted for the
    // first click below.
    QTest::qWait(50);
    // The click before was on "wall", and each name here differs from the one before it, so the
    // highlight really moves every time.
    for (const char* patch : {"inlet", "wall", "inlet"}) {
        renders = 0;
        s.click(s.patch("Wall", patch));
        QTest::qWait(50);
        EXPECT_EQ(renders, 1) << patch;
        EXPECT_EQ(chooser->currentText(), patch);
    }

    const QString boundary = s.w.projectFolder() + "/Mesh/constant/polyMesh/boundary";
    QString text = QString::fromUtf8(fileBytes(boundary));
    // Renames the patch in the file on disk, behind the window's back. The captured part puts the
    // blanks and the brace back as they were, so the rest of the block stays as it is.
    const QRegularExpression wallBlock("\\bwall(\\s*\\{)");
    ASSERT_TRUE(text.contains(wallBlock));
    text.replace(wallBlock, "shell\\1");
    ASSERT_TRUE(writeCaseFile(boundary, text));
    // A click on the kind node, not on a patch, is enough to fill the dialog's list anew from the
    // mesh.
    s.click(s.kind("Wall"));
    QStringList rows;
    for (int i = 0; i < chooser->count(); ++i)
        rows << chooser->itemText(i);
    EXPECT_TRUE(rows.contains("shell"));
    EXPECT_FALSE(rows.contains("wall"));
}

TEST(Interfaces, ConjugateCaseGetsARecordPerPairSurface)
{
    SetupWindow s;
    const QString project = s.w.projectFolder();
    const QString internal = project + "/Mesh/constant/triSurface/internal/";
    // Both surfaces lie in the folder, but interface.stl is the generic one. Once a named pair
    // such as heater exists, the generic surface gets no record of its own.
    ASSERT_TRUE(writeCaseFile(internal + "interface.stl", "solid x\nendsolid x\n"));
    ASSERT_TRUE(writeCaseFile(internal + "heater.stl", "solid h\nendsolid h\n"));
    s.p.simulationType() = 2;
    // The settings of the generic record must not get lost: the heater record that takes its place
    // carries over the thermal type and the resistance of 0.004.
    strInterface generic;
    generic.geometryName = "Interface";
    generic.interfaceType = "Wall";
    generic.thermalType = "Resistance";
    generic.thermalResistance = 0.004;
    s.p.setup().setInterfaces({generic});

    // The second pass starts from the heater record that the first one made. It must end with the
    // same single record and the same settings, and it logs its line again, which is why the log
    // is cleared in each pass.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        s.log.lines.clear();
        s.p.ensureDefaultInterface();
        const QList<strInterface> records = s.p.setup().interfaces;
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].geometryName, "heater");
        EXPECT_EQ(records[0].patchMaster, "heater_master");
        EXPECT_EQ(records[0].patchSlave, "heater_slave");
        EXPECT_EQ(records[0].thermalType, "Resistance");
        EXPECT_DOUBLE_EQ(records[0].thermalResistance, 0.004);
        EXPECT_EQ(childTexts(s.kind("Interface")), QStringList{"heater"});
        EXPECT_EQ(s.logLines("CHT interfaces added from pair STLs: heater.").size(), 1);
    }
}

TEST(Interfaces, OnlyTheGeneratedSurfaceGivesOneInterfaceRecordOnce)
{
    SetupWindow s;
    const QString internal = s.w.projectFolder() + "/Mesh/constant/triSurface/internal/";
    // With no named pair beside it, the generic surface does get a record, built from the
    // defaults: a no-slip wall in perfect contact.
    ASSERT_TRUE(writeCaseFile(internal + "interface.stl", "solid x\nendsolid x\n"));
    s.p.simulationType() = 2;
    s.p.ensureDefaultInterface();
    ASSERT_EQ(s.p.setup().interfaces.size(), 1);
    const strInterface record = s.p.setup().interfaces[0];
    EXPECT_EQ(record.geometryName, "interface");
    EXPECT_EQ(record.patchMaster, "interface_master");
    EXPECT_EQ(record.patchSlave, "interface_slave");
    EXPECT_EQ(record.interfaceType, "Wall");
    EXPECT_EQ(record.flowType, "noSlip");
    EXPECT_EQ(record.thermalType, "Perfect contact");
    EXPECT_EQ(s.logLines("Default CHT interface added from generated interface STL.").size(), 1);
    // The record exists now, so the second call adds nothing and, unlike the case with pair
    // surfaces, logs nothing either.
    s.p.ensureDefaultInterface();
    EXPECT_EQ(s.p.setup().interfaces.size(), 1);
    EXPECT_EQ(s.logLines("Default CHT interface added").size(), 1);

    // A fluid case is left alone.
    SetupWindow fluid;
    ASSERT_TRUE(writeCaseFile(fluid.w.projectFolder() + "/Mesh/constant/triSurface/internal/"
                                                        "interface.stl",
                              "solid x\nendsolid x\n"));
    fluid.p.ensureDefaultInterface();
    EXPECT_TRUE(fluid.p.setup().interfaces.isEmpty());
}

TEST(Interfaces, TheInterfaceNodeIsUsableOnlyWithInterfacePatches)
{
    SetupWindow s;
    const QString project = s.w.projectFolder();
    const QString reason = "No internal interface/baffle patches were found in the mesh.";
    // A patch named "paint" is enough by itself. A master counts with a slave of the same stem, so
    // mid_master with other_slave fails, and so does a pair whose stem is empty. The last row
    // repeats the patches of the first with type 2: a conjugate case has the node usable whatever
    // the patches.
    const struct {
        QStringList patches;
        int simulationType;
        bool available;
    } cases[] = {
        {{"inlet", "outlet", "walls"}, 1, false}, {{"inlet", "paint"}, 1, true},
        {{"mid_master", "mid_slave"}, 1, true},   {{"mid_master", "other_slave"}, 1, false},
        {{"_master", "_slave"}, 1, false},        {{"inlet", "outlet", "walls"}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patches.join(' ').toStdString());
        ASSERT_TRUE(writeMeshBoundary(project, c.patches));
        s.p.simulationType() = c.simulationType;
        s.p.updateAvailability();
        EXPECT_EQ(s.kind("Interface")->isDisabled(), !c.available);
        // The tooltip gives the reason while the node is disabled and has to be cleared when it
        // becomes usable.
        EXPECT_EQ(s.kind("Interface")->toolTip(0), c.available ? QString() : reason);
    }
    // Without interface patches a click on the node opens nothing; a stored record makes the
    // node usable again.
    ASSERT_TRUE(writeMeshBoundary(project, {"inlet", "outlet"}));
    s.p.simulationType() = 1;
    s.p.updateAvailability();
    // Calls the slot by name, so the disabled state of the node does not keep the click from its
    // handler.
    ASSERT_TRUE(QMetaObject::invokeMethod(&s.w, "on_treeWidget_Boundary_itemClicked",
                                          Q_ARG(QTreeWidgetItem*, s.kind("Interface")),
                                          Q_ARG(int, 0)));
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->inherits("Interface") && widget->isVisible());
    strInterface record;
    // No patch of the mesh is called "baffle". The stored record alone keeps the node usable, so
    // that the user can still reach it.
    record.geometryName = "baffle";
    s.p.setup().setInterfaces({record});
    s.p.updateAvailability();
    EXPECT_FALSE(s.kind("Interface")->isDisabled());
}

// Opening a saved project rebuilds the interface records from the pair surfaces and decides
// the Interface node from the mesh, as the hand-over from the Mesh stage does.
TEST(Interfaces, AReopenedProjectGetsItsDefaultInterfaceAndAvailability)
{
    SetupWindow s;
    const QString reason = "No internal interface/baffle patches were found in the mesh.";
    // Writes the least a project file needs to open in the Setup stage. Heat transfer goes with
    // type 2, the conjugate case.
    const auto writeProject = [](const QString& folder, int simulationType,
                                 const QJsonArray& interfaces) {
        const QJsonObject setupSet{{"steady", true}, {"flow_type", true},
                                   {"heat_transfer", simulationType == 2},
                                   {"iteration_number", 3}};
        const QJsonObject document{
            {"00", QJsonObject{{"current", "setup"}, {"state", "pending"},
                               {"simulation_type", simulationType}}},
            {"03_Setup", QJsonObject{{"setup_set", setupSet},
                                     {"boundary_cond", QJsonObject{{"interfaces", interfaces}}}}}};
        return writeCaseFile(projectFilePath(folder),
                             QString::fromUtf8(QJsonDocument(document).toJson()));
    };

    // A conjugate project saved with the generic record, before the fin and heater surfaces
    // were made; its mesh has their baffle pairs.
    const QString conjugate = vrix::platform::projectsRoot() + "/ReopenedConjugate";
    const QString internal = conjugate + "/Mesh/constant/triSurface/internal/";
    for (const char* surface : {"interface", "heater", "fin"})
        ASSERT_TRUE(writeCaseFile(internal + surface + ".stl", "solid x\nendsolid x\n"));
    ASSERT_TRUE(writeMeshBoundary(conjugate, {"inlet", "outlet", "walls", "fin_master",
                                              "fin_slave", "heater_master", "heater_slave"}));
    // Holds settings that differ from the defaults, so the records made on opening can be seen to
    // take them over.
    const QJsonObject generic{{"geometryName", "interface"}, {"interfaceType", "Wall"},
                              {"thermalType", "Resistance"}, {"thermalResistance", 0.004}};
    ASSERT_TRUE(writeProject(conjugate, 2, QJsonArray{generic}));
    s.log.lines.clear();
    // Opening alone has to do the work here; the test calls neither ensureDefaultInterface nor
    // updateAvailability.
    s.p.open(projectFilePath(conjugate));
    const QList<strInterface> records = s.p.setup().interfaces;
    ASSERT_EQ(records.size(), 2);
    // The records come in the order of their names, fin before heater, although the heater surface
    // was written first. Both take over the resistance of the one generic record.
    for (int i = 0; i < 2; ++i) {
        const QString name = i == 0 ? "fin" : "heater";
        EXPECT_EQ(records[i].geometryName, name);
        EXPECT_EQ(records[i].patchMaster, name + "_master");
        EXPECT_EQ(records[i].patchSlave, name + "_slave");
        EXPECT_EQ(records[i].thermalType, "Resistance");
        EXPECT_DOUBLE_EQ(records[i].thermalResistance, 0.004);
    }
    EXPECT_EQ(childTexts(s.kind("Interface")), (QStringList{"fin", "heater"}));
    EXPECT_EQ(s.logLines("CHT interfaces added from pair STLs: fin, heater.").size(), 1);
    EXPECT_FALSE(s.kind("Interface")->isDisabled());

    // Fluid projects opened after it, in the same window: the node follows each mesh.
    const struct {
        const char* name;
        QStringList patches;
        QJsonArray interfaces;
        bool available;
    } cases[] = {
        {"ReopenedPlain", {"inlet", "outlet", "walls"}, {}, false},
        {"ReopenedPaint", {"inlet", "paint"}, {}, true},
        {"ReopenedBaffle", {"inlet", "outlet"}, QJsonArray{QJsonObject{{"geometryName", "baffle"}}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = vrix::platform::projectsRoot() + "/" + c.name;
        ASSERT_TRUE(writeMeshBoundary(folder, c.patches));
        ASSERT_TRUE(writeProject(folder, 1, c.interfaces));
        s.p.open(projectFilePath(folder));
        // Checked before the node, because a type still at 2 would make it usable for the wrong
        // reason.
        ASSERT_EQ(s.p.simulationType(), 1);
        EXPECT_EQ(s.kind("Interface")->isDisabled(), !c.available);
        EXPECT_EQ(s.kind("Interface")->toolTip(0), c.available ? QString() : reason);
    }
}

TEST(InitialConditions, PhaseDistributionNeedsOneFluidDomainAndVof)
{
    SetupWindow s;
    const QString zones = s.w.projectFolder() + "/Mesh/constant/polyMesh/cellZones";
    // Two zones without cells are enough, since the domain names come from the headings of the
    // blocks.
    ASSERT_TRUE(writeCaseFile(
        zones, foamDictionary("cellZones",
                              "2\n(\ntankA\n{\n    type cellZone;\n    cellLabels List<label> "
                              "0();\n}\ntankB\n{\n    type cellZone;\n    cellLabels "
                              "List<label> 0();\n}\n)\n",
                              "regIOobject")));
    // VOF off: nothing happens at all.
    s.p.phase();
    EXPECT_TRUE(s.prompt->messages.isEmpty());
    EXPECT_FALSE(s.p.dialog<VofInitDialog>());

    // Set directly, without the Physics dialog, so nothing else about the run changes.
    s.p.vof() = true;
    // With two fluid domains the command stops at a message and does not even create the dialog.
    s.p.roles() = {{"tankA", "fluid"}, {"tankB", "fluid"}};
    s.p.phase();
    ASSERT_EQ(s.prompt->messages.size(), 1);
    EXPECT_EQ(s.prompt->messages[0].title, "VOF initial conditions");
    EXPECT_EQ(s.prompt->messages[0].text, "VOF currently supports one fluid domain.");
    EXPECT_FALSE(s.p.dialog<VofInitDialog>());

    // A domain without a role counts as fluid; the solid one does not.
    s.p.roles() = {{"tankB", "solid"}};
    s.prompt->messages.clear();
    s.p.phase();
    EXPECT_TRUE(s.prompt->messages.isEmpty());
    auto* dialog = s.p.dialog<VofInitDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());

    // Conditions that arrive after VOF was switched off are dropped.
    setupVofInitialConditions conditions;
    // The index operator creates the entry for tankA, so the conditions are not empty and a
    // dropped set can be told from a stored one.
    conditions["tankA"].distribution = 1;
    s.p.vof() = false;
    // The dialog is still open while VOF goes off, so its answer can arrive late. The same signal
    // is sent again with VOF on, which shows that the flag decides and not the content.
    emit dialog->configurationApplied(conditions);
    EXPECT_TRUE(s.p.vofConditions().isEmpty());
    s.p.vof() = true;
    emit dialog->configurationApplied(conditions);
    EXPECT_EQ(s.p.vofConditions(), conditions);
}
