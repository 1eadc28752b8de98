// Mesh (native) in the window, with the real mesher: the mesher's input prepared from the
// Geometry stage's body (drawn in the window or imported from STEP), the refusals in the window,
// and the reuse of the inspected surface.
#include "endtoend/e2edriver.h"
#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "meshstageprobe.h"
#include "meshwindowprobe.h"
#include "mesh/stage/meshwindow.h"
#include "mesh/workflow/mesh.h"
#include "mesh/workflow/nativeinput.h"
#include "platform/backgroundwrites.h"
#include "project/projectfiles.h"
#include "support/testenv.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Writer.hxx>
#include <gp_Ax2.hxx>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextStream>

#include <vtkActor.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

using vrix::e2e::Point;
using vrix::e2e::WindowDriver;
using Vertex = std::array<double, 3>;

// The cylinder of every case: axis z through the origin, from z = 0 to kHeight.
constexpr double kRadius = 0.05;
constexpr double kHeight = 0.1;
constexpr double kCellSize = kRadius / 5;

// A STEP file of a cylinder, written as another CAD program would (metres).
QString writeCylinderStep(const QString& name, double radius)
{
    const TopoDS_Shape cylinder =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), radius, kHeight)
            .Shape();
    STEPControl_Writer writer;
    Interface_Static::SetCVal("xstep.cascade.unit", "M");
    writer.Transfer(cylinder, STEPControl_AsIs);
    const QString path = QDir(vrix::test::tempHome()).filePath(name);
    EXPECT_EQ(writer.Write(path.toUtf8().constData()), IFSelect_RetDone);
    return path;
}

// The facets of an ASCII STL file, three vertices each.
std::vector<std::array<Vertex, 3>> readFacets(const QString& path)
{
    std::vector<std::array<Vertex, 3>> facets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return facets;
    }
    QTextStream in(&file);
    std::array<Vertex, 3> facet{};
    int corner = 0;
    QString word;
    while (!in.atEnd()) {
        in >> word;
        if (word != QLatin1String("vertex"))
            continue;
        in >> facet[corner][0] >> facet[corner][1] >> facet[corner][2];
        if (++corner == 3) {
            facets.push_back(facet);
            corner = 0;
        }
    }
    return facets;
}

double axisDistance(const Vertex& p)
{
    return std::hypot(p[0], p[1]);
}

// The largest distance from the exact cylinder of a point of the curved face: every point off
// the two end planes.
double largestCurvedFaceDeviation(const QString& stl, double radius)
{
    double largest = 0.0;
    std::size_t points = 0;
    for (const auto& facet : readFacets(stl))
        for (const Vertex& p : facet)
            if (p[2] > 1e-9 * kHeight && p[2] < kHeight * (1 - 1e-9)) {
                largest = std::max(largest, std::abs(axisDistance(p) - radius));
                ++points;
            }
    EXPECT_GT(points, 100u) << stl.toStdString();
    return largest;
}

// How far the exported triangles of the curved face stand off the cylinder: the largest sag of
// an edge between two of its points on the cylinder (end-plane triangles, flat in z, left out).
double chordError(const QString& stl, double radius)
{
    double largest = 0.0;
    for (const auto& facet : readFacets(stl)) {
        if (facet[0][2] == facet[1][2] && facet[1][2] == facet[2][2])
            continue;
        for (int k = 0; k < 3; ++k) {
            const Vertex& a = facet[k];
            const Vertex& b = facet[(k + 1) % 3];
            if (std::abs(axisDistance(a) - radius) > 1e-7 * radius ||
                std::abs(axisDistance(b) - radius) > 1e-7 * radius)
                continue;
            const Vertex mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
            largest = std::max(largest, radius - axisDistance(mid));
        }
    }
    return largest;
}

QByteArray readAll(const QString& path)
{
    vrix::platform::waitForBackgroundWrites();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NativeMeshTest : public ::testing::Test {
protected:
    WindowDriver driver;
    MeshStageProbe p{driver.window()};
    Ui::MainWindow& ui = driver.ui();

    QString preview() const { return driver.meshFolder() + "/nativeSurface.stl"; }
    QString jobLog() const { return driver.meshFolder() + "/log.nativeMesh"; }

    // The surface run the way the hidden button starts it; false when it did not end well.
    // `preparation` is the time until the job was handed its input, `run` the job's own.
    bool nativeRun(qint64* preparation = nullptr, qint64* run = nullptr)
    {
        QSignalSpy finished(p.mesh(), &Mesh::meshFinished);
        QElapsedTimer clock;
        clock.start();
        p.startNative();
        const qint64 prepared = clock.elapsed();
        const QStringList boxes = driver.takeBoxes();
        if (!boxes.isEmpty()) {
            ADD_FAILURE() << boxes.join(" | ").toStdString();
            return false;
        }
        if (!WindowDriver::waitFor([&] { return finished.count() > 0; }, 240000)) {
            ADD_FAILURE() << "the native run did not end";
            return false;
        }
        if (preparation)
            *preparation = prepared;
        if (run)
            *run = clock.elapsed() - prepared;
        WindowDriver::settle(50);
        EXPECT_TRUE(driver.takeBoxes().isEmpty());
        return finished.at(0).at(0).toBool();
    }

    // The same job on the exported STL triangles (the input it takes when none is handed over).
    bool stlRun()
    {
        QSignalSpy finished(p.mesh(), &Mesh::meshFinished);
        emit driver.window().nativeMeshSetToMesh(kCellSize);
        return WindowDriver::waitFor([&] { return finished.count() > 0; }, 240000) &&
               finished.at(0).at(0).toBool();
    }

    // The preview's curved-face points against the exact cylinder, on the prepared input and on
    // the exported STL, at the same cell size.
    void measureCylinder(const char* source)
    {
        ASSERT_TRUE(driver.geometryNext());
        ASSERT_TRUE(driver.setCellSize(kCellSize));
        const QString exported = driver.meshFolder() + "/constant/triSurface/wall.stl";
        const double chord = chordError(exported, kRadius);
        ASSERT_GT(chord, 0.0);

        ASSERT_TRUE(stlRun());
        const double onStl = largestCurvedFaceDeviation(preview(), kRadius);

        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(prepareNativeMeshInput(p.store(), kCellSize).ok);
        const qint64 inputOnly = clock.elapsed();
        qint64 preparation = 0, run = 0;
        ASSERT_TRUE(nativeRun(&preparation, &run));
        EXPECT_TRUE(readAll(jobLog()).contains("\nGenerated fresh native surface.\n"));
        const double prepared = largestCurvedFaceDeviation(preview(), kRadius);

        std::cout << source << " cylinder, R " << kRadius << " m, cell size R/5: exported STL "
                  << "chord error " << chord / kRadius << " R; largest curved-face deviation "
                  << onStl / kRadius << " R on the STL input, " << prepared / kRadius
                  << " R on the prepared input; input preparation " << inputOnly
                  << " ms (the controller until the job starts " << preparation
                  << " ms), native surface run " << run << " ms\n";
        EXPECT_LT(prepared, 0.1 * chord);
        EXPECT_LT(prepared, onStl);
    }

    // A request the window refuses: the "Native geometry" box and nothing else. The stage, its
    // tabs and buttons, the view and the project file's stage stay as they were, and no job
    // starts.
    void expectRefusalChangesNothing()
    {
        MeshWindowProbe view{*p.view()};
        ASSERT_TRUE(view.geometry()->GetVisibility());
        ASSERT_TRUE(view.globalCell()->GetVisibility());
        const auto tabs = [this] {
            QStringList states;
            for (int i = 0; i < ui.tabWidget->count(); ++i)
                states << QString("%1 %2 %3")
                              .arg(ui.tabWidget->isTabEnabled(i))
                              .arg(ui.tabWidget->tabIcon(i).cacheKey())
                              .arg(i == ui.tabWidget->currentIndex());
            return states;
        };
        const QStringList tabsBefore = tabs();
        // The project file's status: its stage and that stage's state. (Generate stores the
        // automatic refinement fields before anything else, as ever.)
        const auto projectStatus = [this] {
            return QJsonDocument::fromJson(readAll(driver.projectFile())).object().value("00");
        };
        const QJsonValue statusBefore = projectStatus();
        ASSERT_TRUE(statusBefore.isObject());
        QSignalSpy native(&driver.window(), &MainWindow::nativeMeshSetToMesh);
        QSignalSpy sections(&driver.window(), &MainWindow::sectionToMeshWin);
        driver.takeBoxes();

        p.startNative();
        WindowDriver::settle(200);
        EXPECT_EQ(driver.takeBoxes(),
                  QStringList{"Native geometry: Native meshing requires one volume without "
                              "internal interface surfaces."});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(native.count(), 0);
        EXPECT_EQ(sections.count(), 0);
        EXPECT_FALSE(p.running());
        EXPECT_FALSE(p.mesh()->isRunning());
        EXPECT_EQ(ui.pushButton_mshGenerate->text(), "Generate");
        EXPECT_EQ(ui.pushButton_mesh_native->text(), "Mesh (native)");
        EXPECT_EQ(tabs(), tabsBefore);
        EXPECT_TRUE(view.geometry()->GetVisibility());
        EXPECT_TRUE(view.globalCell()->GetVisibility());
        EXPECT_FALSE(QFile::exists(jobLog()));
        EXPECT_FALSE(QFile::exists(preview()));
        EXPECT_EQ(projectStatus(), statusBefore);
    }
};

}  // namespace

TEST_F(NativeMeshTest, ACylinderDrawnInTheWindowIsMeshedOnItsExactFace)
{
    ASSERT_FALSE(driver.addCylinder({0, 0, 0}, {kRadius, 0, 0}, {0, 0, kHeight}).isEmpty());
    measureCylinder("drawn");
}

TEST_F(NativeMeshTest, ACylinderImportedFromStepIsMeshedOnItsCadFace)
{
    const QString body = driver.importStep(writeCylinderStep("cylinder.step", kRadius));
    ASSERT_FALSE(body.isEmpty());
    ASSERT_EQ(p.store().shapeMap().value(body).ShapeType(), TopAbs_SOLID);
    measureCylinder("STEP");
}

// The same body and cell size take the inspected surface again; a changed CAD body is prepared
// afresh, though nothing was exported since.
TEST_F(NativeMeshTest, TheInspectedSurfaceServesUntilTheCadBodyChanges)
{
    const QString body = driver.importStep(writeCylinderStep("cylinder.step", kRadius));
    ASSERT_FALSE(body.isEmpty());
    ASSERT_TRUE(driver.geometryNext());
    ASSERT_TRUE(driver.setCellSize(kCellSize));
    ASSERT_TRUE(nativeRun());
    EXPECT_TRUE(readAll(jobLog()).contains("\nGenerated fresh native surface.\n"));
    ASSERT_TRUE(nativeRun());
    EXPECT_TRUE(readAll(jobLog()).contains(
        "\nReused inspected native surface; geometry, patches and cell size match.\n"));

    const double wider = 1.2 * kRadius;
    p.store().addGeometry(
        body,
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), wider, kHeight).Shape());
    ASSERT_TRUE(nativeRun());
    EXPECT_TRUE(readAll(jobLog()).contains("\nGenerated fresh native surface.\n"));
    EXPECT_LT(largestCurvedFaceDeviation(preview(), wider), 1e-6 * wider);
}

TEST_F(NativeMeshTest, TwoTouchingVolumesAreRefusedInTheWindowAndNothingChanges)
{
    // Two regions with their interface: the Geometry stage passes them as a conjugate case.
    ASSERT_FALSE(driver.addBox({0, 0, 0}, {0.02, 0.02, 0.02}).isEmpty());
    ASSERT_FALSE(driver.addBox({0.02, 0, 0}, {0.04, 0.02, 0.02}).isEmpty());
    ASSERT_TRUE(driver.chooseSimulationType("Conjugate heat transfer"));
    ASSERT_TRUE(driver.geometryNext());
    expectRefusalChangesNothing();
}

TEST_F(NativeMeshTest, TwoSeparateVolumesAreRefusedInTheWindowAndNothingChanges)
{
    // The Geometry stage hands over no separate volumes (a fluid case takes one, a conjugate
    // case needs an interface): the second box comes after the first one's hand-over.
    ASSERT_FALSE(driver.addBox({0, 0, 0}, {0.02, 0.02, 0.02}).isEmpty());
    ASSERT_TRUE(driver.geometryNext());
    vrix::geometry::Solid apart;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0.05, 0, 0}, {0.07, 0.02, 0.02}, apart));
    p.store().loadSolid("Apart", apart);
    expectRefusalChangesNothing();
}
