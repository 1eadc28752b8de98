// The result view following the entity lists, under Xvfb.
#include "postviewfixture.h"

#include <QDir>

#include <limits>

namespace {

// Equality of two records and sameness of their drawings are separate questions. Limits stored
// while the range is automatic don't count, which is why the first pair draws the same but
// compares unequal. Under a manual range they do count.
TEST(PlotSettings, TheSameUnlessTheyDrawDifferently)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    postBarSettings automatic;
    postBarSettings otherRange = automatic;
    otherRange.min = 3.0;
    otherRange.max = nan;
    EXPECT_TRUE(samePlotSettings(automatic, otherRange));  // the shown range is the data's
    EXPECT_FALSE(automatic == otherRange);                 // while the records differ

    // The base for the table has a fixed range of 1.0 to 2.0, so a changed limit matters here.
    // Each row alters at most one field of a fresh copy, which lets a failing row name the field
    // that was misjudged.
    postBarSettings manual = automatic;
    manual.autoRange = false;
    manual.min = 1.0;
    manual.max = 2.0;
    struct Case {
        const char* what;
        void (*change)(postBarSettings&);
        bool same;
    };
    const Case cases[] = {
        {"unchanged", [](postBarSettings&) {}, true},
        {"minimum", [](postBarSettings& s) { s.min = 1.5; }, false},
        {"NaN maximum", [](postBarSettings& s) { s.max = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"automatic", [](postBarSettings& s) { s.autoRange = true; }, false},
        {"ticks", [](postBarSettings& s) { s.ticks = 7; }, false},
        {"auto scale", [](postBarSettings& s) { s.autoScale = false; }, false},
        {"scale factor", [](postBarSettings& s) { s.scaleFactor = 2.0; }, false},
        {"density", [](postBarSettings& s) { s.density = 9; }, false},
        {"uniform length", [](postBarSettings& s) { s.uniformLength = true; }, false},
        {"projected", [](postBarSettings& s) { s.projected = true; }, false},
    };
    for (const Case& c : cases) {
        postBarSettings changed = manual;
        c.change(changed);
        EXPECT_EQ(samePlotSettings(manual, changed), c.same) << c.what;
    }
    // NaN is unequal even to itself, so a record with a NaN scale factor differs from itself. The
    // factor is compared in the automatic case too, unlike the limits.
    postBarSettings nanScale = manual;
    nanScale.scaleFactor = nan;
    EXPECT_FALSE(samePlotSettings(nanScale, nanScale));
}

// Holds the entity lists as a caller would: a test edits planes, patches or points and calls
// send(), then compares the actors from before and after to see what was rebuilt.
class PostSync : public PostView {
protected:
    QList<postPlane> planes;
    QList<postPatch> patches;
    QList<postPoint> points;

    void SetUp() override
    {
        PostView::SetUp();
        for (int id : {1, 2}) {
            postPlane plane;
            plane.id = id;
            plane.ox = plane.oy = 0.5f;
            // The two planes lie at different heights, so moving plane 1 from 0.3 leaves the one
            // at 0.7 untouched.
            plane.oz = id == 1 ? 0.3f : 0.7f;
            plane.nz = 1.0f;
            plane.contourVars = {QStringLiteral("p"), QStringLiteral("T")};
            plane.hasVector = true;
            planes.append(plane);
        }
        postPatch inlet;
        inlet.name = QStringLiteral("inlet");
        inlet.contourVars = {QStringLiteral("p")};
        inlet.hasVector = true;
        patches.append(inlet);
        postPoint point;
        point.id = 1;
        points.append(point);
    }

    // The lists go over whole on each call, so an entity missing from them counts as removed. The
    // second list stays empty in these tests.
    void send() { view.setPostData(points, {}, planes, patches); }

    // Every actor of the view by its key, to tell kept actors from new ones (held, so that a
    // new actor cannot take the address of a removed one).
    QMap<QString, vtkSmartPointer<vtkActor>> actors()
    {
        // Contour and vector keys already differ by their prefix. Planes and points are keyed by
        // bare ids, so they get a prefix here; otherwise plane 1 and point 1 would share one
        // entry.
        QMap<QString, vtkSmartPointer<vtkActor>> all;
        for (auto it = p.contours().cbegin(); it != p.contours().cend(); ++it)
            all.insert(it.key(), it.value());
        for (auto it = p.vectors().cbegin(); it != p.vectors().cend(); ++it)
            all.insert(it.key(), it.value());
        for (auto it = p.planeActors().cbegin(); it != p.planeActors().cend(); ++it)
            all.insert(QStringLiteral("plane %1").arg(it.key()), it.value());
        for (auto it = p.pointActors().cbegin(); it != p.pointActors().cend(); ++it)
            all.insert(QStringLiteral("point %1").arg(it.key()), it.value());
        return all;
    }

    QStringList images() { return QDir(result).entryList({QStringLiteral("*.png")}); }
    void removeImages()
    {
        for (const QString& name : images())
            QFile::remove(result + QLatin1Char('/') + name);
    }
};

TEST_F(PostSync, TheSameListsTwiceRedrawNothing)
{
    showBox();
    showBoundaries();
    send();
    const QMap<QString, vtkSmartPointer<vtkActor>> first = actors();
    // Two planes with two contours and vectors each, a patch contour and vectors, the planes
    // and the point.
    EXPECT_EQ(first.size(), 6 + 2 + 2 + 1);
    // One bar for each plot: five contours (two on each of two planes, one on the patch) and three
    // sets of vectors.
    EXPECT_EQ(p.bars().size() + p.vectorBars().size(), 8);
    // With the first images gone, a file found after the second send can only come from a redraw.
    removeImages();
    send();
    // The maps compare keys and pointers, so an actor rebuilt with identical looks would still
    // fail here.
    EXPECT_EQ(actors(), first);
    EXPECT_TRUE(images().isEmpty()) << images().join(QLatin1Char(' ')).toStdString();
}

TEST_F(PostSync, AMovedPlaneRebuildsOnlyItsOwnActors)
{
    showBox();
    showBoundaries();
    send();
    const QMap<QString, vtkSmartPointer<vtkActor>> before = actors();
    planes[0].oz = 0.4f;
    send();
    const QMap<QString, vtkSmartPointer<vtkActor>> after = actors();
    ASSERT_EQ(after.keys(), before.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Plot keys carry the plane id between bars, as in "contour|1|T" or "vector|1|U". The
        // patch keys hold the name "inlet" there and do not match.
        const bool ofPlane1 = it.key() == QLatin1String("plane 1") || it.key().contains(QLatin1String("|1|"));
        // Checks both directions: plane 1's actors must be new, and the others must be the same
        // objects as before.
        EXPECT_EQ(it.value() != before.value(it.key()), ofPlane1) << it.key().toStdString();
    }
}

TEST_F(PostSync, PlotsFollowTheirVariablesAndSettings)
{
    showBox();
    showBoundaries();
    send();
    // A removed variable takes its contour and its bar along.
    planes[1].contourVars = {QStringLiteral("p")};
    patches[0].hasVector = false;
    send();
    EXPECT_FALSE(p.contours().contains(QStringLiteral("contour|2|T")));
    EXPECT_FALSE(p.bars().contains(QStringLiteral("contour|2|T")));
    EXPECT_FALSE(p.vectors().contains(QStringLiteral("patchVector|inlet|U")));
    EXPECT_FALSE(p.vectorBars().contains(QStringLiteral("patchVector|inlet|U")));

    // Under an automatic range a new minimum and maximum change nothing drawn.
    const QMap<QString, vtkSmartPointer<vtkActor>> before = actors();
    // A default record has an automatic range, so only its unused limits are changed here.
    postBarSettings automatic;
    automatic.min = -7.0;
    automatic.max = 99.0;
    planes[0].contourSettings.insert(QStringLiteral("p"), automatic);
    send();
    EXPECT_EQ(actors(), before);

    // A manual range redraws that contour alone, with the range.
    postBarSettings manual;
    manual.autoRange = false;
    manual.min = 20.0;
    manual.max = 40.0;
    planes[0].contourSettings.insert(QStringLiteral("p"), manual);
    // The density belongs to the vectors alone, so this adds "vector|1|U" to the plots that must
    // be redrawn.
    planes[0].vectorSettings.density = 2;
    send();
    const QMap<QString, vtkSmartPointer<vtkActor>> after = actors();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const bool redrawn = it.key() == QLatin1String("contour|1|p")
                             || it.key() == QLatin1String("vector|1|U");
        EXPECT_EQ(it.value() != before.value(it.key()), redrawn) << it.key().toStdString();
    }
    EXPECT_EQ(p.range(QStringLiteral("contour|1|p")), (std::array<double, 2>{20.0, 40.0}));
    EXPECT_EQ(p.appliedVectors().value(QStringLiteral("vector|1|U")).density, 2);

    // A variable the plane holds no settings for keeps its contour whatever was applied.
    p.applied()[QStringLiteral("contour|2|p")].ticks = 9;
    // The applied record now says 9 ticks, while plane 2 has no contour settings to compare it
    // with. The actor has to survive the next send despite that difference.
    const vtkSmartPointer<vtkActor> kept = p.contours().value(QStringLiteral("contour|2|p"));
    send();
    EXPECT_EQ(p.contours().value(QStringLiteral("contour|2|p")), kept);
}

TEST_F(PostSync, WithoutAGridOnlyTheEntitiesAreDrawn)
{
    send();
    EXPECT_EQ(p.pointActors().size(), 1);
    EXPECT_TRUE(p.contours().isEmpty());
    EXPECT_TRUE(p.vectors().isEmpty());
    EXPECT_TRUE(p.planeActors().isEmpty());  // planes need the grid's bounds
    showBox();
    showBoundaries();
    send();
    EXPECT_EQ(p.planeActors().size(), 2);
    // Two contours on each plane plus one on the patch. The lists are the same as in the first
    // send, so plots that could not be drawn then must be made up for once the grid is there.
    EXPECT_EQ(p.contours().size(), 5);
    EXPECT_EQ(p.vectors().size(), 3);

    // A point that moved is drawn anew; one that went is removed.
    const vtkSmartPointer<vtkActor> pointBefore = p.pointActors().value(1);
    // Only the coordinate changes and the id stays 1, so the view has to compare positions and not
    // just ids.
    points[0].x = 0.25;
    send();
    EXPECT_NE(p.pointActors().value(1), pointBefore);
    points.clear();
    send();
    EXPECT_TRUE(p.pointActors().isEmpty());
}

}  // namespace
