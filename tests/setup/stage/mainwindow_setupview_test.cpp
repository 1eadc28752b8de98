// The Setup view in the main window: the Mesh stage's Next shows the snappyHexMesh case, Fit
// re-frames it and a project reset empties it.
#include "app/mainwindow.h"
#include "mesh/workflow/fixtures/meshcases.h"
#include "setup/stage/setupwindow.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <vtkCamera.h>
#include <vtkRenderer.h>

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QFile::remove(target);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

}  // namespace

TEST(MainWindowSetupView, NextShowsTheMeshBoundaryFitReframesAndResetEmpties)
{
    const QString meshCase = vrix::test::boxInBoxCase();
    if (meshCase.isEmpty())
        GTEST_SKIP() << "OpenFOAM tools not installed";
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);  // the first turn of the event loop makes a project
    ASSERT_FALSE(w.projectFolder().isEmpty());
    ASSERT_TRUE(copyFolder(meshCase, w.projectFolder() + "/Mesh"));

    auto* view = w.findChild<setupWindow*>("setupViewer");
    ASSERT_TRUE(view);
    auto* tabs = w.findChild<QTabWidget*>("tabWidget");
    tabs->setTabEnabled(1, true);
    tabs->setCurrentIndex(1);
    auto* next = w.findChild<QPushButton*>("pushButton_mshNext");
    ASSERT_TRUE(next);
    // The counts a finished mesh generation reports: Next takes only a mesh that was made.
    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "updateMeshStat", Q_ARG(int, 100), Q_ARG(int, 100),
                                          Q_ARG(int, 100), Q_ARG(int, 100)));
    prompt->messages.clear();
    next->click();
    for (const auto& m : prompt->messages)
        ADD_FAILURE() << m.title.toStdString() << ": " << m.text.toStdString();
    const QStringList shown = view->patchNames();
    for (const char* name : {"inlet", "outlet", "wall"})
        EXPECT_TRUE(shown.contains(name)) << name << " in " << shown.join(' ').toStdString();
    EXPECT_EQ(tabs->currentIndex(), 2);

    // Fit brings the whole case back into view after the camera moved away.
    vtkRenderer* renderer = view->sceneRenderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(10, 10, 10);
    camera->SetPosition(20, 20, 20);
    w.findChild<QPushButton*>("pushButton_setFit")->click();
    double bounds[6], focal[3];
    renderer->ComputeVisiblePropBounds(bounds);
    camera->GetFocalPoint(focal);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(focal[axis], (bounds[2 * axis] + bounds[2 * axis + 1]) / 2, 1e-9) << axis;

    ASSERT_TRUE(QMetaObject::invokeMethod(&w, "cleanAll"));
    EXPECT_TRUE(view->patchNames().isEmpty());
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 0);
}
