#pragma once

#include "setup/stage/setupwindow.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

#include <vtkActor.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>

// The view's members, for the tests.
struct SetupWindowProbe {
    setupWindow& v;
    vtkActor* patch(const QString& name) { return v.patchActors.value(name); }
    QStringList sideSurfaces() { return v.interfaceSideSurfaces.keys(); }
    vtkActor* closedGeometry() { return v.closedGeometryActor; }
    vtkActor* interfaceSurface() { return v.interfaceSurfaceActor; }
    vtkActor* inletArrow(const QString& name) { return v.inletArrows.value(name); }
    vtkActor* outletArrow(const QString& name) { return v.outletArrows.value(name); }
    vtkActor* fanArrow(const QString& name) { return v.fanArrows.value(name); }
    vtkActor* swirlArrow(const QString& name) { return v.swirlArrows.value(name); }
    vtkActor* zoneOutline() { return v.zoneOutlineActor; }
    vtkActor* rotationArrow() { return v.rotationArrowActor; }
    vtkActor* previewBody() { return v.previewBodyActor; }
    vtkActor* previewRegion() { return v.previewRegionActor; }
    vtkTextActor* legend() { return v.previewLegend; }
    vtkOpenFOAMReader* reader() { return v.boundaryReader; }
    int hiddenCount() { return v.hiddenForPreview.size(); }
};

namespace vrix::test {

// A blockMesh case of three blocks along x (0.3 × 0.1 × 0.1 m) whose boundary faces make the
// patches inlet (x = 0), outlet (x = 0.3), walls, minX, MAXz, maxy, minXY, IFC_wall,
// fan1_MASTER and Closed_Geometry, with constant/triSurface/closed_geometry.stl (the domain's
// box) and two internal surfaces; empty when OpenFOAM is missing. Made once per process.
QString setupViewCase();
// One block (0.1 m cube) whose six faces are fluid-inlet, FLUID_wall, fluidinlet, air-inlet,
// outer_wall and block_top.
QString regionNamesCase();

// A view shown on the display, whose renders are counted.
class SetupView : public ::testing::Test {
protected:
    setupWindow view;
    SetupWindowProbe p{view};
    int renders = 0;

    void SetUp() override;
    vtkRenderer* renderer() { return view.sceneRenderer(); }
    int propCount();
};

// Shows the case in the fixture's view; skips the test when there is no case (no OpenFOAM).
#define LOAD_CASE_OR_SKIP(caseDir)                                      \
    do {                                                                \
        const QString folder_ = (caseDir);                              \
        if (folder_.isEmpty())                                          \
            GTEST_SKIP() << "OpenFOAM tools not installed";             \
        view.setBoundaryView(folder_);                                  \
    } while (false)

// A boundary record of the given patch name, everything else at its default.
template <class Record>
Record named(const char* patch)
{
    Record record;
    record.geometryName = QString::fromLatin1(patch);
    return record;
}

// Colour and opacity of an actor.
// vtkProperty gives back its colour as a blend of its ambient, diffuse and specular colours,
// which may differ from the colour set in the last bits: looks compare to 1e-9.
struct Look {
    double r, g, b, opacity;
    bool operator==(const Look& o) const
    {
        return std::abs(r - o.r) < 1e-9 && std::abs(g - o.g) < 1e-9 && std::abs(b - o.b) < 1e-9 &&
               std::abs(opacity - o.opacity) < 1e-9;
    }
};
Look lookOf(vtkActor* actor);
void PrintTo(const Look& look, std::ostream* os);

}  // namespace vrix::test
