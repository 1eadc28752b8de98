// The Mesh stage's refinement dialogs are built the first time they are opened. One built then,
// after what a user may have done before (units switched, a project restored, New, another
// look), shows what one built with the window shows after the same steps.
#include "app/mainwindow.h"
#include "base/units.h"
#include "meshstageprobe.h"
#include "mesh/stage/surfacemesh.h"
#include "mesh/stage/volumemesh.h"
#include "support/dialogsnapshot.h"
#include "support/scriptedprompt.h"
#include "widgets/appearance.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>

namespace {

mshZone zone(const char* name, const char* type, std::array<float, 9> p, double size)
{
    mshZone z;
    z.name = QLatin1String(name);
    z.zone_type = QLatin1String(type);
    z.px1 = p[0], z.py1 = p[1], z.pz1 = p[2];
    z.px2 = p[3], z.py2 = p[4], z.pz2 = p[5];
    z.px3 = p[6], z.py3 = p[7], z.pz3 = p[8];
    z.refinement = size > 0;
    z.target_cell_size = size;
    return z;
}

// A project's Mesh section with a box and a rotating porous cylinder, a refined surface with
// layers and one without.
projectContents savedMeshSettings()
{
    projectMeshSettings s;
    s.meshSize = 0.02;
    s.zones = {zone("box1", "box", {0, 0, 0, 0.1f, 0.05f, 0.05f, 0, 0, 0}, 0.005),
               zone("cyl1", "cylinder", {0, 0, 0, 0.02f, 0, 0, 0, 0, 0.1f}, 0.0)};
    s.zones[1].porous = true;
    s.zones[1].rotating = true;
    mshSurface inlet;
    inlet.name = QStringLiteral("inlet");
    inlet.size = 0.004;
    inlet.layers = true;
    inlet.layer_count = 4;
    inlet.first_layer_thickness = 0.0005;
    inlet.layer_growth_ratio = 1.3;
    mshSurface outlet;
    outlet.name = QStringLiteral("outlet");
    outlet.refinement = false;
    s.surfaces = {inlet, outlet};
    projectContents contents;
    contents.meshSettings = s;
    return contents;
}

struct Shown {
    QString surface, volume;
};

// Both dialogs as a window shows them when opened by their buttons after `steps`, built with
// the window or on that first opening.
Shown openAfter(bool builtWithWindow, const std::function<void(MeshStageProbe&)>& steps)
{
    vrix::test::ScopedPrompt prompt;
    const int look = Appearance::current();
    Shown shown;
    {
        MainWindow w;
        MeshStageProbe p{w};
        if (builtWithWindow) {
            w.ensureSurfaceMeshDialog();
            w.ensureVolumeMeshDialog();
        }
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        if (!builtWithWindow) {
            EXPECT_FALSE(w.findChild<SurfaceMesh*>()) << "built at start";
            EXPECT_FALSE(w.findChild<VolumeMesh*>()) << "built at start";
        }
        steps(p);
        // The Mesh page, as the stage opens it (New closes it).
        p.ui().tabWidget->setTabEnabled(1, true);
        p.ui().tabWidget->setCurrentIndex(1);
        p.ui().pushButton_surfacemesh->click();
        p.ui().pushButton_volumemesh->click();
        auto* surface = w.findChild<SurfaceMesh*>();
        auto* volume = w.findChild<VolumeMesh*>();
        EXPECT_TRUE(surface && surface->isVisible() && volume && volume->isVisible());
        if (surface && volume)
            shown = {vrix::test::dialogSnapshot(*surface).join(QLatin1Char('\n')),
                     vrix::test::dialogSnapshot(*volume).join(QLatin1Char('\n'))};
    }
    // The next window starts in SI again: the unit the user chose is kept for the next start.
    setUnitSystem(0);
    vrix::platform::setSetting(QLatin1String(vrix::platform::kUnitSystemKey), 0);
    setSmallLengthUnits(true);
    if (Appearance::current() != look)
        Appearance::apply(look, false);
    return shown;
}

}  // namespace

TEST(MeshDialogsBuiltOnFirstUse, ShowWhatDialogsBuiltWithTheWindowShow)
{
    using Steps = std::function<void(MeshStageProbe&)>;
    const auto restore = [](MeshStageProbe& p) { p.restore(savedMeshSettings()); };
    const struct {
        const char* name;
        Steps steps;
        // Texts the dialogs must show (or not), so that each case shows what it is about.
        const char* volumeHas;
        const char* surfaceHas;
        const char* volumeHasNot;
    } cases[] = {
        {"as started", [](MeshStageProbe&) {}, "Point 1 (mm)", "Size (mm)", "box1"},
        {"feet",
         [](MeshStageProbe& p) {
             p.switchUnits(1);
             p.ui().pushButton_mm->click();
         },
         "Point 1 (ft)", "Size (ft)", "box1"},
        {"restored project", restore, "cyl1", "inlet", "(ft)"},
        {"restored project, then inches",
         [&](MeshStageProbe& p) {
             restore(p);
             p.switchUnits(1);
         },
         "Point 1 (in)", "outlet", "(mm)"},
        {"restored project, then New",
         [&](MeshStageProbe& p) {
             restore(p);
             p.ui().action_New->trigger();
         },
         "Point 1 (mm)", "Size (mm)", "box1"},
        {"classic look",
         [](MeshStageProbe&) { Appearance::apply(Appearance::Classic, false); }, "Point 1 (mm)",
         "Size (mm)", "box1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown withWindow = openAfter(true, c.steps);
        const Shown late = openAfter(false, c.steps);
        EXPECT_TRUE(late.volume.contains(QLatin1String(c.volumeHas))) << late.volume.toStdString();
        EXPECT_TRUE(late.surface.contains(QLatin1String(c.surfaceHas)))
            << late.surface.toStdString();
        EXPECT_FALSE(late.volume.contains(QLatin1String(c.volumeHasNot)))
            << late.volume.toStdString();
        EXPECT_EQ(late.volume.toStdString(), withWindow.volume.toStdString());
        EXPECT_EQ(late.surface.toStdString(), withWindow.surface.toStdString());
    }
}
