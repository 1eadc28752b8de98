// The result view on a case solved by OpenFOAM, fed by the result model as the Result stage
// wires them.
#include "post/model/post.h"
#include "post/resultcases.h"
#include "post/view/postwindow.h"
#include "setup/model/foamcases.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkScalarBarActor.h>

namespace {

TEST(SolvedResultView, DrawsPlaneAndPatchContoursOfALoadedCase)
{
    // The case is produced by a real solver run, so without OpenFOAM the test is skipped rather
    // than failed.
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/Demo");
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/Result")));
    ASSERT_TRUE(vrix::test::makeLaminarCase(project + QStringLiteral("/Solution")));
    // Messages raised during the load are collected here and checked after it. Being declared
    // before the view and the model, it outlives both.
    vrix::test::ScopedPrompt prompt;

    postWindow view;
    view.resize(700, 450);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    Post post;
    // The connections must be in place before loadResults, since a signal emitted with no receiver
    // is lost. All objects live in one thread, so the slots run inside the emitting call.
    QObject::connect(&post, &Post::resultDirChanged, &view, &postWindow::setResultDir);
    QObject::connect(&post, &Post::boundaryMBToPostWin, &view, &postWindow::setBoundaryMB);
    QObject::connect(&post, &Post::volumeMBToPostWin, &view, &postWindow::setVolumeMB);
    QObject::connect(&post, &Post::volumeGridToPostWin, &view, &postWindow::setVolumeGrid);
    post.loadResults(project + QStringLiteral("/Solution"));
    ASSERT_TRUE(prompt->messages.isEmpty()) << prompt->texts().join('\n').toStdString();
    // This comes after the load because resultDirChanged is wired to the same slot and could
    // otherwise replace the folder in which the images are looked for.
    view.setResultDir(project + QStringLiteral("/Result"));

    // The channel runs 0.8 along x; a plane across it and the inlet patch.
    view.drawContourOnPlane(1, QStringLiteral("p"), QVector3D(0.4f, 0.05f, 0.05f),
                            QVector3D(1, 0, 0));
    view.drawContourOnPlane(2, QStringLiteral("Umag"), QVector3D(0.4f, 0.05f, 0.05f),
                            QVector3D(0, 0, 1));
    // The image of a patch contour is named after the patch, that of a patch vector plot also
    // starts with Pch_, and plane images carry the plane's number.
    view.drawContourOnPatch(QStringLiteral("inlet"), QString(), QStringLiteral("pGauge"));
    // A plot of the velocity itself shows its magnitude.
    view.drawContourOnPlane(3, QStringLiteral("U"), QVector3D(0.4f, 0.05f, 0.05f),
                            QVector3D(0, 0, 1));
    view.drawVectorOnPlane(4, QVector3D(0.4f, 0.05f, 0.05f), QVector3D(0, 0, 1),
                           postBarSettings{});
    view.drawVectorOnPatch(QStringLiteral("inlet"), postBarSettings{});
    for (const char* name : {"Pln1_p_contour.png", "Pln2_Umag_contour.png", "inlet_pGauge_contour.png",
                             "Pln3_U_contour.png", "Pln4_U_vector.png", "Pch_inlet_U_vector.png"}) {
        const QImage image(project + QStringLiteral("/Result/") + QString::fromLatin1(name));
        // A missing or unreadable file gives a null image of size 0 x 0, so this check also covers
        // existence. It does not stop the loop, so each bad image is reported by name.
        EXPECT_EQ(image.size(), QSize(800, 500)) << name;
        // More than the background: the plot and its bar draw several colours.
        QSet<QRgb> colours;
        // Every tenth pixel each way gives 80 x 50 = 4000 samples of a full image.
        for (int y = 0; y < image.height(); y += 10)
            for (int x = 0; x < image.width(); x += 10)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << name;
    }
}

}  // namespace
