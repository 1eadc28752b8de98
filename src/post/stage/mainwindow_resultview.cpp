// The result view's drawing of entities, vectors and streamlines, its list synchronisation and
// its screenshot, connected to the result model and the window.
#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include "post/model/post.h"
#include "post/view/postwindow.h"

namespace {

// Connects a signal to a slot of the view that a later version of the view brings; until the
// view has the slot, nothing is connected.
void connectWhenPresent(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    const QByteArray slotSignature = QMetaObject::normalizedSignature(slot + 1);
    if (receiver->metaObject()->indexOfSlot(slotSignature.constData()) >= 0)
        QObject::connect(sender, signal, receiver, slot);
}

}  // namespace

void MainWindow::connectResultViewDrawing()
{
    connectWhenPresent(post, SIGNAL(pointToPostWin(postPoint)), postView, SLOT(drawPoint(postPoint)));
    connectWhenPresent(post, SIGNAL(lineToPostWin(postLine)), postView, SLOT(drawLine(postLine)));
    connectWhenPresent(post, SIGNAL(tempPointToPostWin(QVector3D)), postView,
                       SLOT(drawTempPoint(QVector3D)));
    connectWhenPresent(post, SIGNAL(removeTempPointToPostWin()), postView, SLOT(removeTPoint()));
    connectWhenPresent(post, SIGNAL(planeToPostWin(postPlane)), postView, SLOT(drawPlane(postPlane)));
    connectWhenPresent(post,
                       SIGNAL(postDataToWin(QList<postPoint>,QList<postLine>,QList<postPlane>,QList<postPatch>&)),
                       postView,
                       SLOT(setPostData(QList<postPoint>,QList<postLine>,QList<postPlane>,QList<postPatch>)));
    connect(post, &Post::drawVectorOnPlaneRequested, postView,
            qOverload<int, const QVector3D&, const QVector3D&, const postBarSettings&>(
                &postWindow::drawVectorOnPlane));
    connect(post, &Post::drawVectorOnPatchRequested, postView,
            qOverload<const QString&, const postBarSettings&>(&postWindow::drawVectorOnPatch));
    connectWhenPresent(this, SIGNAL(streamToPostWin(bool)), postView, SLOT(drawStream(bool)));
    connect(this, &MainWindow::imageToPostWin, postView, &postWindow::screenShot);
}

void MainWindow::highlightInResultView(int id, const QString& kind, const QString& label)
{
    if (postView && postView->metaObject()->indexOfMethod("highlightSelection(int,QString,QString)") >= 0)
        QMetaObject::invokeMethod(postView, "highlightSelection", Q_ARG(int, id),
                                  Q_ARG(QString, kind), Q_ARG(QString, label));
}
