// The result view's test fixture: a shown view with a Result folder, and a probe that reads
// the view's actors and maps.
#pragma once

#include "viewgrids.h"

#include "post/view/postwindow.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkUnstructuredGrid.h>

#include <array>

// Opens the view's inner state to the tests. The maps come back by reference, so a change made
// through them, such as removing a bar's applied settings, changes the view itself. Plain pointers
// are not owned by the caller and may dangle once the view replaces the object. The probe holds a
// reference, so the view must outlive it.
struct PostWindowProbe {
    postWindow& v;
    vtkRenderer* renderer() { return v.renderer; }
    vtkActor* meshSurface() { return v.meshSurfaceActor; }
    vtkActor* meshEdges() { return v.meshEdgeActor; }
    vtkUnstructuredGrid* volumeGrid() { return v.volumeGrid; }
    vtkActor* interface() { return v.interfaceActor; }
    QMap<QString, vtkSmartPointer<vtkActor>>& contours() { return v.contourActors; }
    QMap<QString, vtkSmartPointer<vtkScalarBarActor>>& bars() { return v.contourBars; }
    QMap<QString, vtkSmartPointer<vtkLookupTable>>& tables() { return v.contourTables; }
    QMap<QString, postBarSettings>& applied() { return v.appliedContourSettings; }
    QMap<int, vtkSmartPointer<vtkActor>>& pointActors() { return v.pointActors; }
    double pRef() { return v.pRef; }
    double density() { return v.density; }
    // Replaces the list only; this call draws nothing.
    void planes(const QList<postPlane>& planes) { v.planes = planes; }
    // The key and the flag are set together because the flag tells whether the key belongs to the
    // contour bars or the vector bars.
    void activeBar(const QString& key)
    {
        v.activeBarKey = key;
        v.activeBarIsContour = true;
    }
    void layout() { v.layoutScalarBars(); }
    QMap<QString, vtkSmartPointer<vtkActor>>& vectors() { return v.vectorActors; }
    QMap<QString, vtkSmartPointer<vtkScalarBarActor>>& vectorBars() { return v.vectorBars; }
    QMap<QString, vtkSmartPointer<vtkLookupTable>>& vectorTables() { return v.vectorTables; }
    QMap<QString, vtkSmartPointer<vtkMapper>>& vectorMappers() { return v.vectorMappers; }
    QMap<QString, postBarSettings>& appliedVectors() { return v.appliedVectorSettings; }
    QMap<int, vtkSmartPointer<vtkActor>>& lineActors() { return v.lineActors; }
    QMap<int, vtkSmartPointer<vtkActor>>& planeActors() { return v.planeActors; }
    QString activeBarKey() { return v.activeBarKey; }
    bool activeBarIsContour() { return v.activeBarIsContour; }
    void activeVectorBar(const QString& key)
    {
        v.activeBarKey = key;
        v.activeBarIsContour = false;
    }
    int seedCount() { return v.streamSeedCount; }
    bool streamOutlet() { return v.streamOutlet; }
    vtkActor* streamActor() { return v.streamActor; }
    vtkActor* ballActor() { return v.ballActor; }
    QTimer* ballTimer() { return v.ballTimer; }
    void startBalls(vtkPolyData* lines) { v.startBallAnimation(lines); }
    // Returns a copy, so a test can keep it while the balls are started again. The index is not
    // checked and must be below trackCount().
    std::vector<double> trackLengths(std::size_t i) { return v.ballTracks[i].lengths; }
    std::size_t trackCount() { return v.ballTracks.size(); }
    // back() needs a track with at least one entry, and so do front() and back() on the points
    // below.
    double trackLength(std::size_t i) { return v.ballTracks[i].lengths.back(); }
    std::array<double, 3> trackStart(std::size_t i) { return v.ballTracks[i].points.front(); }
    std::array<double, 3> trackEnd(std::size_t i) { return v.ballTracks[i].points.back(); }
    // Sets the balls' clock to the given milliseconds and moves them there.
    void ballsAt(qint64 ms)
    {
        // The time is captured by value, so the clock stands still at ms until the next call
        // replaces it. Calling stepBalls directly spares the test from waiting for the timer.
        v.ballClockOverride = [ms] { return ms; };
        v.stepBalls();
    }
    std::array<double, 3> ball(vtkIdType i)
    {
        std::array<double, 3> at{};
        v.ballPoints->GetPoint(i, at.data());
        return at;
    }
    vtkActor* isoActor() { return v.isoActor; }
    vtkUnstructuredGrid* qGrid() { return v.qCriterionGrid; }
    // The key must be in the map: value() gives a null pointer for an unknown key, and it is used
    // unchecked. The two numbers are copied, so a range read earlier can be compared after the
    // table changes.
    std::array<double, 2> range(const QString& key)
    {
        const double* r = v.contourTables.value(key)->GetTableRange();
        return {r[0], r[1]};
    }
};

class PostView : public ::testing::Test {
protected:
    // The order matters: members are built from top to bottom, and the probe takes a reference to
    // the view.
    postWindow view;
    PostWindowProbe p{view};
    vrix::test::ScopedPrompt prompt;
    QTemporaryDir project;
    QString result;

    void SetUp() override
    {
        ASSERT_TRUE(project.isValid());
        // The Result folder is only named here, not created; a test that needs it on disk has to
        // make it.
        result = project.path() + QStringLiteral("/Result");
        view.resize(900, 600);
        view.show();
        // The window must be on screen before a test begins, since sizes and mouse positions are
        // taken from the laid out view. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setResultDir(result);
    }

    QSize imageSize(const QString& name)
    {
        // A file that is missing or unreadable gives a null image, whose size is 0 x 0, so a
        // comparison with the expected size fails without a separate check.
        const QImage image(result + QLatin1Char('/') + name);
        return image.size();
    }

    void showBox(const QList<vrix::test::ExtraField>& extra = {})
    {
        view.setVolumeGrid(vrix::test::hexBox(4, extra));
    }

    void showBoundaries()
    {
        // The fourth and fifth patches are built from the same arguments, so they lie on each
        // other.
        const auto patch = vrix::test::squarePatch;
        view.setBoundaryMB(vrix::test::namedBlocks(
            {"inlet", "outlet", "inlet-1 (main)", "A_1", "A_2", "baffle"},
            {patch(0, 0.0), patch(0, 1.0), patch(1, 0.0), patch(2, 0.5), patch(2, 0.5),
             patch(1, 0.5)}));
    }

    // The place 12 pixels in from the right edge, as a fraction of the renderer's width: for 900
    // pixels, 1 - 12 / 900 = 0.9867. The renderer needs a width above 0.
    double barRightEdgeSlot() { return 1.0 - 12.0 / p.renderer()->GetSize()[0]; }
};
