/*
 * Drives Post's bookkeeping of points, lines, planes and patches without loading a result. Tests
 * seed entities with loadPostData or setGeoPost, whose last argument picks a point (1), a line end
 * (2) or a plane (3), then read back the entity lists, the emitted signals and the messages that
 * ScopedPrompt records. The numbering test also sends entities through JSON reading and writing
 * before Post deletes them by number. A Post is never shared between tests, so numbers and pending
 * line ends do not carry over.
 */
#include "post/model/post.h"
#include "project/projectparser.h"
#include "project/resultsection.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using vrix::test::ScopedPrompt;

TEST(PostEntities, PointsTakeTheNextIdAndRefuseDuplicates)
{
    ScopedPrompt prompt;
    vrix::test::LogCapture log;
    Post post;
    postPoint one;
    one.id = 1;
    one.label = "Pnt1";
    postPoint three;
    three.id = 3;
    three.label = "Pnt3";
    // Keeps Pnt3 away from both positions tried below, so that only Pnt1 can cause the refusal.
    three.x = 5.0;
    post.loadPostData({one, three}, {}, {}, {});
    QSignalSpy added(&post, &Post::pointToPostWin);
    // Half a millionth from Pnt1 counts as the same place, while 2e-6 further down counts as a new
    // one. The two calls pin the duplicate tolerance between these distances.
    post.setGeoPost(0.5e-6, 0.0, 0.0, 1);
    EXPECT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "Duplicate point");
    EXPECT_EQ(prompt->messages[0].text, "Point Pnt1 already exists.\nCreation canceled.");
    post.setGeoPost(2e-6, 0.0, 0.0, 1);
    ASSERT_EQ(added.size(), 1);
    // The new id is the highest one plus one, 3 + 1 = 4. The unused 2 is not filled in, so the
    // number of a deleted point is not handed out again while a higher one exists.
    EXPECT_EQ(post.points().last().id, 4);
    EXPECT_EQ(post.points().last().label, "Pnt4");
    EXPECT_TRUE(log.lines.contains("[ℹ️ Info] Point added: Pnt4"));
}

// A project file may number an entity with the largest int: the next one takes the smallest
// number no entity has, instead of overflowing past it.
TEST(PostEntities, AfterTheLargestNumberTheSmallestFreeOneIsTaken)
{
    ScopedPrompt prompt;
    Post post;
    postPoint one, last;
    one.id = 1;
    one.label = "Pnt1";
    last.id = std::numeric_limits<int>::max();
    last.label = "Pnt2147483647";
    last.x = 5.0;
    post.loadPostData({one, last}, {}, {}, {});
    post.setGeoPost(2.0, 0.0, 0.0, 1);
    ASSERT_EQ(post.points().size(), 3);
    // Number 1 is held by Pnt1, so the search for a free one ends at 2. The label is built from
    // the same number and must follow it.
    EXPECT_EQ(post.points().last().id, 2);
    EXPECT_EQ(post.points().last().label, "Pnt2");
}

TEST(PostEntities, LinesNeedTwoDistinctEndsAndAreUniqueEitherWay)
{
    ScopedPrompt prompt;
    Post post;
    QSignalSpy temp(&post, &Post::tempPointToPostWin);
    QSignalSpy removed(&post, &Post::removeTempPointToPostWin);
    QSignalSpy lines(&post, &Post::lineToPostWin);
    // A line takes two calls of kind 2: the first leaves a pending start, the second completes or
    // refuses the line. Making both calls here means that no attempt begins with a start left over
    // from the one before.
    const auto line = [&post](double x1, double x2) {
        post.setGeoPost(x1, 0.0, 0.0, 2);
        post.setGeoPost(x2, 0.0, 0.0, 2);
    };
    line(0.0, 1.0);
    // The same segment drawn backwards has to be recognised as Ln1, so the comparison must not
    // depend on the order of the ends.
    line(1.0, 0.0);
    line(2.0, 2.0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(post.lines()[0].label, "Ln1");
    // Three attempts give three temporary markers and three removals. The marker of the first end
    // must also go when the line is refused, or it would stay in the view.
    EXPECT_EQ(temp.size(), 3);
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(prompt->texts(),
              (QStringList{"Line Ln1 already exists.\nCreation canceled.",
                           "Line start and end points are the same.\nCreation canceled."}));
}

// A non-zero value is where the plane cuts that axis, and zero means that the axis is not used.
// The origin is the mean of the cut points and the normal comes from the reciprocals: for (1, 2,
// 0) the points (1, 0, 0) and (0, 2, 0) average to (0.5, 1, 0), and the normal is (1, 1/2, 0)
// normalized.
TEST(PostEntities, PlanesFromAxisIntercepts)
{
    struct Case {
        float a, b, c;
        QVector3D origin;
        QVector3D normal;
    };
    const float third = 1.0f / 3.0f, root = 1.0f / std::sqrt(3.0f);
    // Two rows stand apart. With no intercept at all the plane faces z and sits 1e-5 above the
    // origin, and with -3 on z the normal still points to +z, although the reciprocal is negative.
    const std::vector<Case> cases{
        {0, 0, 0, {0, 0, 1e-5f}, {0, 0, 1}},
        {2, 0, 0, {2, 0, 0}, {1, 0, 0}},
        {1, 1, 1, {third, third, third}, {root, root, root}},
        {0, 0, -3, {0, 0, -3}, {0, 0, 1}},
        {1, 2, 0, {0.5f, 1, 0}, QVector3D(1, 0.5f, 0).normalized()},
        {0, 4, 2, {0, 2, 1}, QVector3D(0, 0.25f, 0.5f).normalized()},
    };
    for (const Case& c : cases) {
        ScopedPrompt prompt;
        Post post;
        post.setGeoPost(c.a, c.b, c.c, 3);
        ASSERT_EQ(post.planes().size(), 1);
        const postPlane& p = post.planes()[0];
        // The length of the difference checks all three components at once. The tolerance is ten
        // times smaller than the 1e-5 offset of the first row, so a plane placed exactly at z = 0
        // would fail.
        EXPECT_NEAR((QVector3D(p.ox, p.oy, p.oz) - c.origin).length(), 0.0, 1e-6)
            << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR((QVector3D(p.nx, p.ny, p.nz) - c.normal).length(), 0.0, 1e-6)
            << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(p.label, "Pln1");
    }
}

TEST(PostEntities, SamePlaneIsRefused)
{
    ScopedPrompt prompt;
    Post post;
    post.setGeoPost(2, 0, 0, 3);
    post.setGeoPost(2, 0, 0, 3);
    EXPECT_EQ(post.planes().size(), 1);
    // The list holds a single text, which also shows that the first call raised no message.
    EXPECT_EQ(prompt->texts(), QStringList{"Plane Pln1 already exists.\nCreation canceled."});
}

TEST(PostEntities, DeletingEntitiesAndPlots)
{
    Post post;
    postPlane plane;
    plane.id = 2;
    plane.label = "Pln2";
    plane.contourVars = {"P", "T"};
    plane.hasVector = true;
    postPatch patch;
    patch.name = "inlet";
    patch.contourVars = {"U"};
    post.loadPostData({}, {}, {plane}, {patch});
    int data = 0;
    // Counts how often the data is sent to the window. Four calls below change something (contour
    // p, patch contour u, the vector plot and the plane itself) and each sends once; calls that
    // remove nothing must stay silent.
    QObject::connect(&post, &Post::postDataToWin,
                     [&data](QList<postPoint>, QList<postLine>, QList<postPlane>,
                             QList<postPatch>&) { ++data; });
    // The variable is trimmed and compared without regard to case, so " p " removes the stored "P"
    // and leaves "T".
    post.deletePostEntity(2, "contour", " p ");
    EXPECT_EQ(post.planes()[0].contourVars, QStringList{"T"});
    post.deletePostEntity(2, "contour", "p");        // nothing left to remove
    // Zero reaches the patch here, whereas for a plane an id below 1 is refused, as the later call
    // shows.
    post.deletePostEntity(0, "patchContour", "u");
    EXPECT_TRUE(post.patches()[0].contourVars.isEmpty());
    post.deletePostEntity(2, "vector", "");
    EXPECT_FALSE(post.planes()[0].hasVector);
    post.deletePostEntity(0, "plane", "");             // id below 1
    post.deletePostEntity(2, "Plane", "");             // kinds compare exactly
    EXPECT_EQ(post.planes().size(), 1);
    post.deletePostEntity(2, "plane", "");
    EXPECT_TRUE(post.planes().isEmpty());
    EXPECT_EQ(data, 4);
}

// A point, line or plane whose number is 0, missing, refused or held by another entity of its
// kind gets a number no other entity of its kind holds, also none that a later one holds; saved
// and opened again the numbers stay, and deleting each entity by its number removes that
// entity alone.
TEST(PostEntities, EveryOpenedEntityHasANumberOfItsOwn)
{
    // The list is the key of the JSON array and the kind is the word deletePostEntity expects; the
    // two must stay paired.
    const struct {
        const char* list;
        const char* kind;
    } kinds[] = {{"points", "point"}, {"lines", "line"}, {"planes", "plane"}};
    // These ids go to the middle one of three entities whose neighbours ask for 1 and 2. So "held
    // before" collides with an entity already read, and "held after" with one that is still to
    // come.
    const struct {
        const char* name;
        QJsonValue id;
    } ids[] = {{"zero", 0},   {"missing", QJsonValue::Undefined}, {"refused", -3},
               {"half", 1.5}, {"held before", 1},                {"held after", 2}};
    // The position index sets both the label and the x coordinate, so the three entities stay
    // distinguishable even when their numbers collide.
    const auto entity = [](const char* list, const QJsonValue& id, int at) {
        const QJsonArray here{at, 0, 0};
        QJsonObject o{{"label", QStringLiteral("E%1").arg(at)}};
        const QLatin1String kind(list);
        if (kind == QLatin1String("points")) {
            o.insert("coords", here);
        } else if (kind == QLatin1String("lines")) {
            o.insert("start", here);
            // The end lies one unit away in y, which keeps the line from having two equal ends.
            o.insert("end", QJsonArray{at, 1, 0});
        } else {
            o.insert("origin", here);
            o.insert("normal", QJsonArray{1, 0, 0});
        }
        // Leaving the key out altogether is what produces the "missing" case.
        if (!id.isUndefined())
            o.insert("id", id);
        return o;
    };
    for (const auto& k : kinds)
        for (const auto& c : ids) {
            SCOPED_TRACE(std::string(k.list) + ", " + c.name);
            const QJsonObject section{
                {k.list, QJsonArray{entity(k.list, 1, 1), entity(k.list, c.id, 2),
                                    entity(k.list, 2, 3)}}};
            QList<postPoint> points;
            QList<postLine> lines;
            QList<postPlane> planes;
            QList<postPatch> patches;
            readResultEntities(section, points, lines, planes, patches);
            // Saved and opened again.
            readResultEntities(resultEntitiesToJson(points, lines, planes, patches), points,
                               lines, planes, patches);
            // Puts the three kinds into one list of number and label pairs. Just one kind is
            // filled per round, so the order is that of the section, and a comparison shows which
            // entity holds which number.
            const auto held = [](const QList<postPoint>& p, const QList<postLine>& l,
                                 const QList<postPlane>& pl) {
                QList<QPair<int, QString>> all;
                for (const postPoint& e : p)
                    all.append({e.id, e.label});
                for (const postLine& e : l)
                    all.append({e.id, e.label});
                for (const postPlane& e : pl)
                    all.append({e.id, e.label});
                return all;
            };
            const QList<QPair<int, QString>> opened = held(points, lines, planes);
            ASSERT_EQ(opened.size(), 3);
            // The first entity keeps its valid 1 even when the second one asks for 1 as well.
            EXPECT_EQ(opened[0].first, 1);
            const QSet<int> distinct{opened[0].first, opened[1].first, opened[2].first};
            EXPECT_EQ(distinct.size(), 3);
            // Every deletion starts from a fresh Post with all three entities. A number held twice
            // would remove too many or the wrong one, and the remaining pairs would differ from
            // the expected list.
            for (qsizetype i = 0; i < opened.size(); ++i) {
                Post post;
                post.loadPostData(points, lines, planes, patches);
                post.deletePostEntity(opened[i].first, k.kind, QString());
                QList<QPair<int, QString>> expected = opened;
                expected.removeAt(i);
                EXPECT_EQ(held(post.points(), post.lines(), post.planes()), expected)
                    << "deleting " << opened[i].second.toStdString();
            }
        }
}

TEST(PostEntities, SavedPatchesFollowTheResultsPatchNames)
{
    // Without a loaded result every saved patch is kept.
    Post post;
    postPatch a;
    a.name = "A";
    a.contourVars = {"T"};
    postPatch master;
    master.name = "A_master";
    master.hasVector = true;
    postPatch unknown;
    unknown.name = "gone";
    post.loadPostData({}, {}, {}, {a, master, unknown});
    ASSERT_EQ(post.patches().size(), 3);
    // The old suffix "_master" is turned into "_2" on loading even though there are no result
    // names to compare with, and the order of the patches is kept.
    EXPECT_EQ(post.patches()[1].name, "A_2");
}

TEST(PostEntities, BarAndVectorSettingsAreStored)
{
    Post post;
    postPlane plane;
    plane.id = 1;
    plane.label = "Pln1";
    post.loadPostData({}, {}, {plane}, {});
    // The variable is trimmed before it becomes the key, which is why the settings are found under
    // "T" below.
    post.onPlaneContourBarSettingsChanged(1, " T ", false, 280.0, 320.0, 7);
    post.onPlaneVectorSettingsChanged(1, false, 2.5, 9, true);
    // No patch has been loaded, so storing the settings creates an entry, under "wall_2" instead
    // of "wall_master". Storing them must not switch the vector plot on.
    post.onPatchVectorBarSettingsChanged("wall_master", false, 0.0, 3.0, 4);
    post.onPlaneContourBarSettingsChanged(0, "T", false, 1.0, 2.0, 3);  // no plane 0
    const postBarSettings& t = post.planes()[0].contourSettings.value("T");
    EXPECT_FALSE(t.autoRange);
    EXPECT_EQ(t.max, 320.0);
    EXPECT_EQ(t.ticks, 7);
    EXPECT_EQ(post.planes()[0].vectorSettings.density, 9);
    EXPECT_FALSE(post.planes()[0].vectorSettings.projected);
    ASSERT_EQ(post.patches().size(), 1);
    EXPECT_EQ(post.patches()[0].name, "wall_2");
    EXPECT_EQ(post.patches()[0].vectorSettings.max, 3.0);
    EXPECT_FALSE(post.patches()[0].hasVector);
}

TEST(PostEntities, PlotsChosenForPlanesAndPatches)
{
    ScopedPrompt prompt;
    Post post;
    post.setGeoPost(0, 0, 1, 3);
    QSignalSpy contour(&post, &Post::drawContourOnPlaneRequested);
    post.onPostPlaneSelected(1, "", "", "T", true);
    post.onPostPlaneSelected(1, "", "", "U", true);
    // The third argument names the plot to replace: "p" takes the place of "T" at the front,
    // giving p, U rather than U, p. The new label is trimmed to "Mid".
    post.onPostPlaneSelected(1, " Mid ", "T", "p", true);
    // Wall yPlus is refused on a plane, so neither the list nor the count of three draw requests
    // grows.
    post.onPostPlaneSelected(1, "", "", "yPlus", true);
    EXPECT_EQ(post.planes()[0].contourVars, (QStringList{"p", "U"}));
    EXPECT_EQ(post.planes()[0].label, "Mid");
    EXPECT_EQ(contour.size(), 3);

    QSignalSpy patchContour(&post, &Post::drawContourOnPatchRequested);
    QSignalSpy patchVector(&post, &Post::drawVectorOnPatchRequested);
    post.onPostPatchSelected("inlet", "", "yPlus", true);  // no turbulent wall
    post.onPostPatchSelected("inlet", "", "p", true);
    post.onPostPatchSelected("inlet", "", "", false);
    // The vector plot is refused for this patch: it gets an entry in the list, but no draw request
    // is sent and hasVector stays false.
    post.onPostPatchSelected("hotWall", "", "", false);
    EXPECT_EQ(patchContour.size(), 1);
    ASSERT_EQ(patchVector.size(), 1);
    EXPECT_EQ(patchVector[0][0].toString(), "inlet");
    ASSERT_EQ(post.patches().size(), 2);
    EXPECT_TRUE(post.patches()[0].hasVector);
    EXPECT_FALSE(post.patches()[1].hasVector);
}

TEST(PostEntities, MissingLineIsReported)
{
    ScopedPrompt prompt;
    Post post;
    QSignalSpy chart(&post, &Post::setChart);
    // The line has to be looked up before anything is sampled; an unknown label ends in a message
    // and no chart.
    post.onPostLineSelected("U", "Ln9");
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].title, "❌ Missing line");
    EXPECT_EQ(prompt->messages[0].text, "Line not found: Ln9");
    EXPECT_EQ(chart.size(), 0);
}

}  // namespace
