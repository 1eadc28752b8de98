// The measure tool in the view with real picks and renders: placing dimensions by clicks, the
// label hit test, the project-file hand-over and the double click that edits a dimension.
#include "windowfixture.h"

#include "geometry/model/shapebuilders.h"
#include "geometry/window/dimensionoverlay.h"
#include "platform/gui/vtkrenderwidget.h"
#include "support/scriptedprompt.h"

#include <QJsonObject>
#include <QTest>

using namespace vrix::geoview::test;
using vrix::geometry::Edge;
using vrix::geometry::Point3;

namespace {

using EdgeMap = QMap<QString, Edge>;

// Drives the measure tool in sketch mode through mouse events at projected world points, then
// reads the result from the overlay. A length takes two clicks, the edge and then the label's
// place; an angle takes three, as both edges come first.
class GeoWindowMeasure : public GeoWindowSketchTest {
protected:
    void SetUp() override
    {
        GeoWindowSketchTest::SetUp();
        // Snapping could move a click away from the world point that a test names, so it is off
        // for the whole fixture.
        window.setSketchSnapEnabled(false);
        // The spy needs a window that the base SetUp has prepared, so it is created here and held
        // by pointer.
        changed = std::make_unique<QSignalSpy>(&window, &geoWindow::sketchDimensionsChanged);
    }

    // A sketch line: its native edge only when it is a sketch edge, a curve actor and its
    // measurable edge.
    void showLine(const QString& name, Point3 a, Point3 b, bool sketchEdge = true)
    {
        Edge line;
        // An ASSERT in a helper returns from the helper alone. After a failure here the calling
        // test still runs on, without the line.
        ASSERT_TRUE(vrix::geometry::lineEdge(a, b, line));
        if (sketchEdge)
            window.setNativeEdge(name, line);
        window.showEdgePolyline(name, {a, b});
        // The overlay measures these edges, while the native edge above is what makes the line an
        // editable sketch edge. With sketchEdge false the line can be measured but its length
        // cannot be edited.
        window.setDimensionEdges(name, {line});
        settle();
    }
    void startMeasuring()
    {
        window.setSketchDimensionsEnabled(true);
        settle();
    }
    void hoverAt(QPointF pos)
    {
        // Settling after the move lets the window finish its hover work before a click follows at
        // the same place.
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        settle();
    }
    // Hover then click, as the pointer gets there.
    void clickAt(Point3 world)
    {
        const QPointF pos = probe.widgetPoint(world);
        hoverAt(pos);
        click(Qt::LeftButton, pos);
    }
    DimensionOverlay& overlay() { return probe.dimensions(); }
    // Where a label shows in the widget (logical pixels).
    QPointF labelPosition(const QString& text)
    {
        for (const DimensionOverlay::Label& label : overlay().labels())
            if (label.text == text) {
                // Labels are kept in device pixels counted from the bottom, while Qt events use
                // logical pixels counted from the top. With a ratio of 2 and a height of 400, a
                // label at (300, 100) maps to x = 150 and y = 400 - 1 - 50 = 349.
                const double ratio = window.renderWidget()->devicePixelRatioF();
                const double height = window.renderWidget()->height();
                return {label.x / ratio, height - 1 - label.y / ratio};
            }
        // This failure does not stop the test. The caller goes on with the point (0, 0), so later
        // failures may only be consequences of this one.
        ADD_FAILURE() << "no label " << text.toStdString();
        return {};
    }
    QStringList labelTexts()
    {
        QStringList texts;
        for (const DimensionOverlay::Label& label : overlay().labels())
            texts << label.text;
        return texts;
    }
    void doubleClick(QPointF pos)
    {
        // Follows the order in which Qt delivers a double click: the second press arrives as
        // MouseButtonDblClick, not as another MouseButtonPress. The last argument is the button
        // state after the event, hence NoButton on each release.
        mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    // Counts changes to the list of dimensions. Tests clear it just before the step they count, so
    // that signals from the preparation do not add up.
    std::unique_ptr<QSignalSpy> changed;
};

}  // namespace

TEST_F(GeoWindowMeasure, ALineDimensionIsPlacedLabelledInUnitsAndSaved)
{
    // One displayed unit is 0.001 m, so the 0.2 m line must read 0.2 / 0.001 = 200.0 mm.
    window.setSketchGridUnits(0.001, "mm");
    showLine("Lin1", {-0.1, 0, 0}, {0.1, 0, 0});
    startMeasuring();
    changed->clear();

    // The first click picks the edge and leaves a pending measurement, with the list still empty.
    // The second, off the line, places the label and moves the measurement into the list, which
    // signals one change.
    clickAt({0.05, 0, 0});
    ASSERT_TRUE(overlay().pendingMeasurement());
    EXPECT_TRUE(overlay().measurements().empty());
    clickAt({0.0, 0.1, 0});
    ASSERT_EQ(overlay().measurements().size(), 1u);
    EXPECT_FALSE(overlay().pendingMeasurement());
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(lastMessage(), "Measurement placed; select another edge or face, or Ctrl+click a "
                             "body for volume.");
    settle();
    EXPECT_TRUE(labelTexts().contains("L: 200.0 mm")) << labelTexts().join(", ").toStdString();

    // The label is found under the pointer, and nowhere else; a click on it places nothing.
    const QPointF label = labelPosition("L: 200.0 mm");
    const auto hit = overlay().labelAt(label);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->source, "Lin1");
    EXPECT_EQ(hit->caption, "Length");
    // The stored value stays in metres, whatever unit the label text uses.
    EXPECT_NEAR(hit->value, 0.2, 1e-12);
    EXPECT_FALSE(overlay().labelAt(label + QPointF(0, 60)));
    // Without the label's priority this click could begin another measurement, so nothing may be
    // pending afterwards.
    click(Qt::LeftButton, label);
    EXPECT_FALSE(overlay().pendingMeasurement());

    const QJsonArray saved = window.measurementsToJson();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject().value("source").toString(), "Lin1");
    // A plain length is saved without a kind. The loading step of the next test relies on this
    // form.
    EXPECT_FALSE(saved[0].toObject().contains("kind"));
}

TEST_F(GeoWindowMeasure, TwoCrossingLinesGiveAnAngleAndTheSamePairTwiceReplacesIt)
{
    showLine("Lin1", {-0.2, 0, 0}, {0.2, 0, 0});
    showLine("Lin2", {0, -0.2, 0}, {0, 0.2, 0});
    startMeasuring();

    // Both passes pick the same two lines and differ only in where the label goes, so the second
    // must replace the first and leave one measurement.
    for (double labelX : {0.1, 0.15}) {
        // The picks lie 0.15 from the crossing at the origin, so each one meets a single line. The
        // third click, at y = 0.1 and x of at least 0.1, is off both lines and places the label.
        clickAt({0.15, 0, 0});
        clickAt({0, 0.15, 0});
        ASSERT_TRUE(overlay().pendingMeasurement());
        EXPECT_EQ(overlay().pendingMeasurement()->kind, vrix::geoview::MeasurementKind::EdgePair);
        clickAt({labelX, 0.1, 0});
    }
    ASSERT_EQ(overlay().measurements().size(), 1u);
    settle();
    EXPECT_TRUE(labelTexts().contains(QString::fromUtf8("\u03b1 90.0\u00b0")))
        << labelTexts().join(", ").toStdString();
    // Angle labels are not edited.
    EXPECT_FALSE(overlay().labelAt(labelPosition(QString::fromUtf8("\u03b1 90.0\u00b0"))));

    // Escape drops a measurement being built; loading replaces the list and drops one too.
    clickAt({0.15, 0, 0});
    ASSERT_TRUE(overlay().pendingMeasurement());
    QTest::keyClick(window.renderWidget(), Qt::Key_Escape);
    EXPECT_FALSE(overlay().pendingMeasurement());
    // Starts another measurement so that loading has something pending to drop.
    clickAt({0.15, 0, 0});
    changed->clear();
    QJsonArray records = window.measurementsToJson();
    QJsonObject single = records[0].toObject();
    // Without its kind the copied angle record reads as a single-edge measurement. It therefore
    // counts beside the pair instead of replacing it, giving two entries.
    single.remove("kind");
    records.append(single);
    window.loadMeasurementsJson(records);
    EXPECT_FALSE(overlay().pendingMeasurement());
    EXPECT_EQ(overlay().measurements().size(), 2u);
    // Loading two records reports one change, not one for each record.
    EXPECT_EQ(changed->count(), 1);
}

TEST_F(GeoWindowMeasure, DoubleClickingALengthLabelEditsTheSketchLine)
{
    showLine("Lin1", {-0.1, 0, 0}, {0.1, 0, 0});
    startMeasuring();
    clickAt({0.05, 0, 0});
    clickAt({0.0, 0.1, 0});
    settle();
    const QPointF label = labelPosition("L: 0.2 m");

    vrix::test::ScopedPrompt prompt;
    // The prompt takes its answers from this queue, so the test can double click without a person
    // at a dialog. The value is in metres here, as the label "L: 0.2 m" shows.
    prompt->inputAnswers.enqueue(0.3);
    QSignalSpy edits(&window, &geoWindow::sketchGeometryEdited);
    doubleClick(label);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toString(), "Lin1");
    // The signal carries the edited name first and, as its third argument, a map from names to new
    // edges.
    const Edge edited = edits[0][2].value<EdgeMap>().value("Lin1");
    // The start point stays and the end moves along the line: -0.1 + 0.3 = 0.2.
    EXPECT_NEAR(edited.a.x, -0.1, 1e-12);
    EXPECT_NEAR(edited.b.x, 0.2, 1e-9);
    EXPECT_TRUE(overlay().measurements().size() == 1 && !overlay().pendingMeasurement());

    // Cancelled, or the same length again: nothing is edited.
    doubleClick(label);
    // The queue was empty for the double click above, which counts as cancelling. The edit was
    // only announced by signal and nobody applied it here, so the line is still 0.2 long and this
    // answer changes nothing.
    prompt->inputAnswers.enqueue(0.2);
    doubleClick(label);
    EXPECT_EQ(edits.count(), 1);
}

TEST_F(GeoWindowMeasure, DoubleClickingASurfaceBoundaryLabelExplainsItIsAReference)
{
    // The last argument leaves out the native edge, so the line is measurable but is not a sketch
    // edge.
    showLine("Edge1", {-0.1, 0, 0}, {0.1, 0, 0}, false);
    startMeasuring();
    clickAt({0.05, 0, 0});
    clickAt({0.0, 0.1, 0});
    settle();
    const QPointF label = labelPosition("L: 0.2 m");

    vrix::test::ScopedPrompt prompt;
    prompt->inputAnswers.enqueue(0.3);
    QSignalSpy edits(&window, &geoWindow::sketchGeometryEdited);
    doubleClick(label);
    EXPECT_EQ(lastMessage(), "Edit the dimension on a sketch edge. Surface boundary dimensions "
                             "are reference measurements.");
    EXPECT_EQ(edits.count(), 0);
    // The queued answer is still there, which shows that the refusal came before any prompt was
    // opened.
    EXPECT_EQ(prompt->inputAnswers.size(), 1);
}

namespace {

// The 3-D view with boxes registered for measuring as the Geometry stage does it.
class GeoWindowMeasure3D : public GeoWindowTest {
protected:
    // Shows a box and registers the same solid for measuring, both with 32 as the tessellation
    // argument. All of it goes under one name, which ties a picked face to its measuring data.
    void showBox(const QString& name, Point3 p, Point3 q)
    {
        vrix::geometry::Solid box;
        ASSERT_TRUE(vrix::geometry::boxFromCorners(p, q, box));
        window.showShape(name, solidPolyData(box, 32), true, false);
        std::vector<double> areas;
        std::vector<Point3> centres;
        // Areas and centres are filled in face-number order, so entry n of both lists describes
        // face n. Changing the order of one list alone would pair an area with the wrong centre.
        for (int n = 0; n < vrix::geometry::faceCount(box); ++n) {
            areas.push_back(vrix::geometry::faceArea(box, n));
            centres.push_back(vrix::geometry::faceCenter(box, n));
        }
        window.setDimensionBody(name, areas, centres, vrix::geometry::volume(box),
                                vrix::geometry::solidCentroid(box));
        window.setDimensionSurface(name, vrix::geometry::tessellateSolid(box, 32), true);
        settle();
    }
    void clickAt(QPointF pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The move carries the same modifiers as the click, so hover and pick agree on whether a
        // face or a whole body is meant.
        mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, modifiers);
        settle();
        click(Qt::LeftButton, pos, modifiers);
    }
    QStringList labelTexts()
    {
        QStringList texts;
        for (const DimensionOverlay::Label& label : probe.dimensions().labels())
            texts << label.text;
        return texts;
    }
};

}  // namespace

TEST_F(GeoWindowMeasure3D, FaceAreaAndTheDistanceFromABodyToAFace)
{
    window.setSketchGridUnits(0.001, "mm");
    // Two cubes with 10 mm sides stand 10 mm apart along x, from 0.01 to 0.02. The expected area
    // and distance follow from these numbers.
    showBox("Box1", {0, 0, 0}, {0.01, 0.01, 0.01});
    showBox("Box2", {0.02, 0, 0}, {0.03, 0.01, 0.01});
    // The camera must be fitted before any widget point is computed, because the projected
    // positions change with it.
    window.focusOnAllGeometry(true);
    window.setSketchDimensionsEnabled(true);
    settle();
    DimensionOverlay& overlay = probe.dimensions();
    // A widget position near the corner, clear of both boxes after the fit. Clicking there places
    // a pending measurement instead of picking more geometry.
    const QPointF empty(20, 20);

    // The top face of the first box, then empty space.
    clickAt(probe.widgetPoint({0.005, 0.005, 0.01}));
    ASSERT_TRUE(overlay.pendingMeasurement());
    EXPECT_EQ(overlay.pendingMeasurement()->kind, vrix::geoview::MeasurementKind::FaceArea);
    clickAt(empty);
    ASSERT_EQ(overlay.measurements().size(), 1u);
    settle();
    // Areas scale with the square of the unit: 0.01 x 0.01 = 0.0001 square metres, divided by
    // 0.001 squared, gives 100.0.
    EXPECT_TRUE(labelTexts().contains(QString::fromUtf8("A: 100.0 mm\u00b2")))
        << labelTexts().join(", ").toStdString();

    // Ctrl+click takes the first body whole; a face of the second makes the pair.
    clickAt(probe.widgetPoint({0.005, 0.005, 0.01}), Qt::ControlModifier);
    ASSERT_TRUE(overlay.pendingMeasurement());
    EXPECT_EQ(overlay.pendingMeasurement()->kind, vrix::geoview::MeasurementKind::BodyVolume);
    clickAt(probe.widgetPoint({0.025, 0.005, 0.01}));
    // The second pick turns the pending body volume into a pair. It still needs a click in empty
    // space before it joins the list.
    ASSERT_TRUE(overlay.pendingMeasurement());
    EXPECT_EQ(overlay.pendingMeasurement()->kind, vrix::geoview::MeasurementKind::ShapePair);
    clickAt(empty);
    ASSERT_EQ(overlay.measurements().size(), 2u);
    settle();
    // The distance is the smallest gap, not the one between centres: the top face of the second
    // box starts at x = 0.02 and the first box ends at 0.01, which leaves 0.01 m.
    EXPECT_TRUE(labelTexts().contains("D: 10.0 mm")) << labelTexts().join(", ").toStdString();
    const QJsonArray saved = window.measurementsToJson();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].toObject().value("kind").toString(), "shape_pair");
    // A pair of shapes has no edge index, and -1 records that.
    EXPECT_EQ(saved[1].toObject().value("edge").toInt(), -1);
    // No label of a 3-D measurement is edited.
    EXPECT_FALSE(overlay.labelAt(empty));
}
