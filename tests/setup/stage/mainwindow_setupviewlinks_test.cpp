// What the Setup view shows for the domain tree and the Setup dialogs, in the real window: the
// boundary kinds' colours come back before each highlight, a domain or zone is highlighted, the
// rotating zone's arrow comes and goes with the zone, and each of these draws the view once.
#include "app/mainwindow.h"
#include "platform/gui/vtkrenderwidget.h"
#include "project/projectfiles.h"
#include "setup/dialogs/materialdialog.h"
#include "setup/dialogs/zonedialog.h"
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"
#include "setupviewfixture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>

namespace {

using vrix::test::Look;
using vrix::test::lookOf;

const Look lit{1, 1, 1, 1};
const Look rest{0, 0, 1, 0.5};
const Look wallKind{150.0 / 255.0, 110.0 / 255.0, 50.0 / 255.0, 0.8};

class SetupViewLinks : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    setupWindow* view = nullptr;
    ::Setup* setup = nullptr;
    QTreeWidget* tree = nullptr;
    int renders = 0;

    void SetUp() override
    {
        const QString boundary = vrix::test::regionNamesCase();
        if (boundary.isEmpty())
            GTEST_SKIP() << "OpenFOAM tools not installed";
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(100);  // the first turn of the event loop makes a project and writes it
        ASSERT_FALSE(w.projectFolder().isEmpty());
        view = w.findChild<setupWindow*>(QStringLiteral("setupViewer"));
        setup = w.findChild<::Setup*>();
        tree = w.findChild<QTreeWidget*>(QStringLiteral("treeWidget_domain"));
        ASSERT_TRUE(view && setup && tree);
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        tabs->setTabEnabled(2, true);
        tabs->setCurrentIndex(2);
        view->setBoundaryView(boundary);
        view->renderView()->grabFrame();
        vtkNew<vtkCallbackCommand> counter;
        counter->SetClientData(&renders);
        counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) {
            ++*static_cast<int*>(count);
        });
        view->sceneRenderer()->AddObserver(vtkCommand::StartEvent, counter);

        // The outer wall is a wall of the case: every highlight starts from the kinds' colours.
        setup->setWalls({vrix::test::named<strWall>("outer_wall")});
    }

    Look patch(const char* name) { return lookOf(SetupWindowProbe{*view}.patch(name)); }
    vtkActor* rotationArrow() { return SetupWindowProbe{*view}.rotationArrow(); }
    vtkActor* zoneOutline() { return SetupWindowProbe{*view}.zoneOutline(); }

    // The mesh zones of the project file: a rotor cylinder and a porous box named "Porous".
    void writeZones()
    {
        const QString file = projectFilePath(w.projectFolder());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
        in.close();
        const QJsonObject rotor{{"name", "rotor"}, {"zone_type", "cylinder"}, {"rotating", true},
                                {"px1", 0.05},     {"py1", 0.05},             {"pz1", 0.0},
                                {"px2", 0.08},     {"py2", 0.05},             {"pz2", 0.0},
                                {"px3", 0.05},     {"py3", 0.05},             {"pz3", 0.1}};
        const QJsonObject porous{{"name", "Porous"}, {"zone_type", "box"}, {"porous", true},
                                 {"px1", 0.02},      {"py1", 0.02},        {"pz1", 0.02},
                                 {"px2", 0.06},      {"py2", 0.06},        {"pz2", 0.06}};
        doc.insert("02_Mesh", QJsonObject{{"zones", QJsonArray{rotor, porous}}});
        ASSERT_TRUE(vrix::test::writeCaseFile(
            file, QString::fromUtf8(QJsonDocument(doc).toJson())));
    }
    QTreeWidgetItem* topItem(const QString& text)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == text)
                return tree->topLevelItem(i);
        return nullptr;
    }
};

}  // namespace

TEST_F(SetupViewLinks, RotatingZoneArrowFollowsTheZoneAndTheMesh)
{
    writeZones();
    auto* zones = w.findChild<Zone*>();
    ASSERT_TRUE(zones);

    // A zone the mesh does not have is stored but turns nothing.
    emit zones->rotatingToSetup(QStringLiteral(" ghost "), QStringLiteral("0 0 1"), 50);
    EXPECT_EQ(setup->rotatingRpm.value("ghost"), 50);
    EXPECT_FALSE(rotationArrow());
    EXPECT_FALSE(zoneOutline());

    renders = 0;
    emit zones->rotatingToSetup(QStringLiteral(" rotor "), QStringLiteral("0 0 1"), 100);
    EXPECT_TRUE(rotationArrow());
    EXPECT_TRUE(zoneOutline());
    EXPECT_EQ(renders, 1);

    // Keeping the same zones keeps the arrow; dropping one clears it.
    const QStringList both{QStringLiteral("ghost"), QStringLiteral("rotor")};
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "synchronizeRotatingZoneAssignments",
                                          Q_ARG(QStringList, both)));
    EXPECT_TRUE(rotationArrow());
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "synchronizeRotatingZoneAssignments",
                                          Q_ARG(QStringList, QStringList{QStringLiteral("rotor")})));
    EXPECT_FALSE(rotationArrow());
    EXPECT_EQ(setup->rotatingRpm.keys(), QStringList{QStringLiteral("rotor")});
}

TEST_F(SetupViewLinks, DomainTreeClicksRecolourAndHighlightInOneDraw)
{
    writeZones();
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "populateMaterialTree"));
    emit w.findChild<Zone*>()->rotatingToSetup(QStringLiteral("rotor"), QStringLiteral("0 0 1"),
                                               100);
    ASSERT_TRUE(rotationArrow());

    // The fluid domain of a fluid case: the open boundaries and the fluid's own patches.
    QTreeWidgetItem* fluid = topItem(QStringLiteral("Fluid"));
    ASSERT_TRUE(fluid);
    renders = 0;
    emit tree->itemClicked(fluid, 0);
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(rotationArrow());  // the kinds' colours came back first
    EXPECT_FALSE(zoneOutline());
    for (const char* name : {"fluid-inlet", "FLUID_wall", "fluidinlet", "air-inlet"})
        EXPECT_EQ(patch(name), lit) << name;
    EXPECT_EQ(patch("outer_wall"), wallKind);
    EXPECT_EQ(patch("block_top"), rest);
    w.findChild<Material*>()->hide();

    // The porous group outlines the zone named like the clicked item.
    QTreeWidgetItem* porous = topItem(QStringLiteral("Porous"));
    ASSERT_TRUE(porous);
    renders = 0;
    emit tree->itemClicked(porous, 0);
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(zoneOutline());
    EXPECT_EQ(patch("fluid-inlet"), rest);
    EXPECT_EQ(patch("outer_wall"), wallKind);

    // A click on a zone itself opens nothing and leaves the view alone.
    renders = 0;
    emit tree->itemClicked(porous->child(0), 0);
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(zoneOutline());

    // The rotating group has no zone of its name: the outline goes with the recolouring.
    QTreeWidgetItem* rotating = topItem(QStringLiteral("Rotating"));
    ASSERT_TRUE(rotating);
    emit tree->itemClicked(rotating, 0);
    EXPECT_FALSE(zoneOutline());
    w.findChild<Zone*>()->hide();
}

TEST_F(SetupViewLinks, DomainPreviewShowsTheAskedOrTheFluidDomain)
{
    ASSERT_TRUE(vrix::test::writeCaseFile(
        w.projectFolder() + "/Mesh/constant/polyMesh/cellZones", "names 2 (fluid air)"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "populateMaterialTree"));
    auto* material = w.ensureMaterialDialog();
    ASSERT_TRUE(material);

    renders = 0;
    emit material->previewDomainRequested(QStringLiteral(" fluid "));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(patch("fluid-inlet"), lit);
    EXPECT_EQ(patch("FLUID_wall"), lit);
    EXPECT_EQ(patch("fluidinlet"), rest);
    EXPECT_EQ(patch("air-inlet"), rest);

    // A blank name only brings the kinds' colours back.
    emit material->previewDomainRequested(QStringLiteral("  "));
    EXPECT_EQ(patch("fluid-inlet"), rest);
    EXPECT_EQ(patch("outer_wall"), wallKind);

    // New domain roles show the fluid domain: the first fluid one by name. The rebuilt tree has
    // no current item to show instead.
    tree->setCurrentItem(topItem(QStringLiteral("fluid")));
    renders = 0;
    emit material->domainRolesChanged(QString(), QString());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(patch("air-inlet"), lit);
    EXPECT_EQ(patch("fluid-inlet"), rest);
}
