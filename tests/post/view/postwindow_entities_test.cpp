// The entities of the result view, their highlight and the clicks on the view, under Xvfb.
#include "postviewfixture.h"

#include "platform/gui/vtkrenderwidget.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <vtkMapper.h>
#include <vtkProperty.h>

namespace {

QVector3D along(const std::array<QVector3D, 4>& quad)
{
    return (quad[0] - quad[1]).normalized();
}

TEST(PlaneQuad, CoversTheBoundsInThePlanesOwnAxes)
{
    const double box[6] = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    const QVector3D centre(0.5f, 0.5f, 0.5f);
    // Normal (1, 0, 0) takes the reference axis (0, 1, 0): u = (0, 0, 1), v = (0, -1, 0).
    const auto x = planeQuad(centre, QVector3D(1, 0, 0), box);
    EXPECT_TRUE(qFuzzyCompare(x[0], QVector3D(0.5f, -0.05f, 1.05f))) << x[0].y() << x[0].z();
    // A zero normal is drawn as (1, 0, 0).
    EXPECT_EQ(planeQuad(centre, QVector3D(0, 0, 0), box), x);
    // Any other normal takes (1, 0, 0): u runs along n x (1, 0, 0).
    const QVector3D n = QVector3D(0.5f, 0.5f, 0.707f).normalized();
    const QVector3D u = QVector3D::crossProduct(n, QVector3D(1, 0, 0)).normalized();
    const auto tilted = planeQuad(centre, QVector3D(0.5f, 0.5f, 0.707f), box);
    EXPECT_NEAR(QVector3D::dotProduct(along(tilted), u), 1.0f, 1e-5f);
    for (const QVector3D& corner : tilted)
        EXPECT_NEAR(QVector3D::dotProduct(corner - centre, n), 0.0f, 1e-5f);
    // A plane off-centre covers the whole box, 10 % larger.
    const auto low = planeQuad(QVector3D(0.1f, 0.1f, 0.1f), QVector3D(0, 0, 1), box);
    EXPECT_NEAR((low[0] - low[1]).length(), 1.1f, 1e-5f);
    EXPECT_NEAR(low[0].z(), 0.1f, 1e-6f);
}

void expectColour(vtkActor* actor, double r, double g, double b)
{
    const double* c = actor->GetProperty()->GetColor();
    EXPECT_EQ(c[0], r);
    EXPECT_EQ(c[1], g);
    EXPECT_EQ(c[2], b);
}

TEST_F(PostView, EntitiesAreDrawnOnceAndPlanesNeedAGrid)
{
    postPoint point;
    point.id = 1;
    point.x = 0.2;
    view.drawPoint(point);
    postPoint unnumbered;
    view.drawPoint(unnumbered);
    ASSERT_EQ(p.pointActors().size(), 1);
    vtkActor* first = p.pointActors().value(1);
    point.x = 0.9;
    view.drawPoint(point);  // the same id again is ignored
    EXPECT_EQ(p.pointActors().value(1).Get(), first);
    EXPECT_EQ(first->GetProperty()->GetPointSize(), 6.0f);

    postLine line;
    line.id = 2;
    line.x2 = 1.0;
    view.drawLine(line);
    ASSERT_TRUE(p.lineActors().contains(2));
    EXPECT_EQ(p.lineActors().value(2)->GetProperty()->GetLineWidth(), 2.5f);

    postPlane plane;
    plane.id = 3;
    plane.ox = plane.oy = plane.oz = 0.5f;
    plane.nz = 1.0f;
    view.drawPlane(plane);
    EXPECT_TRUE(p.planeActors().isEmpty());
    showBox();
    view.drawPlane(plane);
    ASSERT_TRUE(p.planeActors().contains(3));
    vtkActor* planeActor = p.planeActors().value(3);
    EXPECT_EQ(planeActor->GetProperty()->GetOpacity(), 0.25);

    // Moving a highlighted plane replaces its quad only: the actor and its look stay.
    view.highlightSelection(3, QStringLiteral("plane"), QString());
    const vtkSmartPointer<vtkMapper> before = planeActor->GetMapper();
    plane.oz = 0.2f;
    view.drawPlane(plane);
    EXPECT_EQ(p.planeActors().value(3).Get(), planeActor);
    EXPECT_NE(planeActor->GetMapper(), before.Get());
    EXPECT_EQ(planeActor->GetProperty()->GetOpacity(), 0.45);
    EXPECT_NEAR(planeActor->GetMapper()->GetInput()->GetBounds()[4], 0.2, 1e-6);

    view.drawTempPoint(QVector3D(0.1f, 0.1f, 0.1f));
    const int props = p.renderer()->GetActors()->GetNumberOfItems();
    view.drawTempPoint(QVector3D(0.3f, 0.1f, 0.1f));
    EXPECT_EQ(p.renderer()->GetActors()->GetNumberOfItems(), props);
    view.removeTPoint();
    EXPECT_EQ(p.renderer()->GetActors()->GetNumberOfItems(), props - 1);
}

TEST_F(PostView, HighlightShowsTheSelectedEntityOnly)
{
    showBox();
    showBoundaries();
    postPoint point;
    point.id = 1;
    view.drawPoint(point);
    postPlane plane;
    plane.id = 4;
    plane.ox = plane.oy = plane.oz = 0.5f;
    plane.nx = 1.0f;
    view.drawPlane(plane);
    vtkActor* pointActor = p.pointActors().value(1);
    vtkActor* planeActor = p.planeActors().value(4);
    const int props = p.renderer()->GetActors()->GetNumberOfItems();

    view.highlightSelection(1, QStringLiteral("point"), QString());
    expectColour(pointActor, 1, 1, 1);
    EXPECT_EQ(pointActor->GetProperty()->GetPointSize(), 10.0f);

    // A contour's entry highlights its plane; the point goes back to its own look.
    view.highlightSelection(4, QStringLiteral(" contour "), QStringLiteral("p"));
    expectColour(pointActor, 1, 0, 0);
    expectColour(planeActor, 1, 1, 1);
    EXPECT_EQ(planeActor->GetProperty()->GetLineWidth(), 2.0f);

    // A patch is outlined by an actor of its own, replaced by the next highlight.
    view.highlightSelection(0, QStringLiteral("patchContour"), QStringLiteral("inlet"));
    expectColour(planeActor, 0, 0, 1);
    EXPECT_EQ(p.renderer()->GetActors()->GetNumberOfItems(), props + 1);
    view.highlightSelection(0, QStringLiteral("patch"), QStringLiteral("outlet"));
    EXPECT_EQ(p.renderer()->GetActors()->GetNumberOfItems(), props + 1);
    view.highlightSelection(0, QStringLiteral("patch"), QStringLiteral("nowhere"));
    EXPECT_EQ(p.renderer()->GetActors()->GetNumberOfItems(), props);

    view.highlightSelection(4, QStringLiteral("vector"), QString());
    view.clearSelectionHighlight();
    expectColour(planeActor, 0, 0, 1);
    EXPECT_EQ(planeActor->GetProperty()->GetOpacity(), 0.25);
}

// Answers the bar dialog when it opens: records what it shows and closes it.
struct BarDialogAnswer {
    bool opened = false;
    bool autoOn = false;
    QString min, max, ticks;

    void arm()
    {
        QTimer::singleShot(0, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            opened = true;
            autoOn = modal->findChild<QRadioButton*>(QStringLiteral("radioButton_auto"))->isChecked();
            min = modal->findChild<QLineEdit*>(QStringLiteral("lineEdit_min"))->text();
            max = modal->findChild<QLineEdit*>(QStringLiteral("lineEdit_max"))->text();
            ticks = modal->findChild<QLineEdit*>(QStringLiteral("lineEdit_ticks"))->text();
            qobject_cast<QDialog*>(modal)->reject();
        });
    }
};

void press(QWidget* widget, QPointF at, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(PostView, APressOnABarOpensItsDialogAndElsewhereClearsTheSelection)
{
    showBox();
    view.drawContourOnPlane(1, QStringLiteral("p"), QVector3D(0.5f, 0.5f, 0.5f),
                            QVector3D(0, 0, 1));
    view.drawVectorOnPlane(1, QVector3D(0.5f, 0.5f, 0.5f), QVector3D(0, 0, 1), postBarSettings{});
    auto* widget = view.findChild<vrix::VtkRenderWidget*>();
    QApplication::processEvents();
    const double w = widget->width();
    const double h = widget->height();
    // Put the contour bar where its corner falls exactly on a pixel.
    vtkScalarBarActor* bar = p.bars().value(QStringLiteral("contour|1|p"));
    bar->SetPosition(0.5, 0.25);
    bar->SetWidth(0.1);
    bar->SetHeight(0.5);
    QSignalSpy cleared(&view, &postWindow::viewerSelectionCleared);

    // A bar that was drawn with no settings of its own opens with Auto, 0, 0 and 5 ticks.
    p.applied().remove(QStringLiteral("contour|1|p"));
    BarDialogAnswer answer;
    answer.arm();
    press(widget, QPointF(0.5 * w, 0.75 * h), Qt::LeftButton);  // the bar's lower left corner
    EXPECT_TRUE(answer.opened);
    EXPECT_TRUE(answer.autoOn);
    EXPECT_EQ(answer.min, QStringLiteral("0"));
    EXPECT_EQ(answer.max, QStringLiteral("0"));
    EXPECT_EQ(answer.ticks, QStringLiteral("5"));
    EXPECT_EQ(p.activeBarKey(), QStringLiteral("contour|1|p"));
    EXPECT_TRUE(p.activeBarIsContour());
    EXPECT_EQ(cleared.size(), 0);

    // A right press on the vector bar opens it with the range it was drawn with.
    vtkScalarBarActor* arrows = p.vectorBars().value(QStringLiteral("vector|1|U"));
    arrows->SetPosition(0.8, 0.1);
    BarDialogAnswer vectorAnswer;
    vectorAnswer.arm();
    press(widget, QPointF(0.85 * w, 0.5 * h), Qt::RightButton);
    EXPECT_TRUE(vectorAnswer.opened);
    EXPECT_EQ(p.activeBarKey(), QStringLiteral("vector|1|U"));
    EXPECT_FALSE(p.activeBarIsContour());
    EXPECT_EQ(vectorAnswer.max.toDouble(), QString::number(std::sqrt(0.5), 'g', 5).toDouble());

    // Elsewhere a left press clears the selection and a right press says nothing; a hidden
    // bar is no target.
    bar->SetVisibility(false);
    BarDialogAnswer none;
    none.arm();
    press(widget, QPointF(0.52 * w, 0.5 * h), Qt::RightButton);
    EXPECT_EQ(cleared.size(), 0);
    press(widget, QPointF(0.52 * w, 0.5 * h), Qt::LeftButton);
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_FALSE(none.opened);
}

}  // namespace
