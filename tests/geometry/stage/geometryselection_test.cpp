// Body edges matched by shape and the rules of a new entity name.
#include "geometry/model/geostore.h"
#include "geometry/stage/geometryselection.h"

#include <gtest/gtest.h>

using namespace vrix::geostage;
using vrix::geometry::Point3;

// Pins down when two outlines count as the same edge and when a name may be used. Polylines are
// compared by the path they cover, in both argument orders, so direction, start and extra vertices
// make no difference, but length and closedness do. Names are checked against a face map alone and
// then against a store with bodies, a point and a named face, ignoring case and exempting the old
// name.
TEST(GeometrySelection, PolylinesMatchWhateverTheirDirectionAndStart)
{
    const Polyline square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const Polyline restarted{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const Polyline reversedRestarted{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    // Has all the corners of square and lacks only the side from (0,1,0) back to (0,0,0), so a
    // comparison of vertices alone would call the two the same.
    const Polyline openU{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Polyline line{{0, 0, 0}, {2, 0, 0}};
    const Polyline lineBack{{2, 0, 1.5e-7}, {1, 0, 0}, {0, 0, 0}};  // within 2e-7, split
    const Polyline lineOff{{2, 0, 3e-7}, {0, 0, 3e-7}};
    const Polyline shorter{{0, 0, 0}, {1.5, 0, 0}};

    struct Case {
        // References, so the polylines must live as long as the table. The single point in the
        // last row is a temporary that lasts only because brace initialization of an aggregate
        // extends its life; giving Case a constructor would end that.
        const Polyline& a;
        const Polyline& b;
        bool same;
        const char* what;
    };
    const Case cases[] = {
        {square, restarted, true, "closed, other start"},
        {square, reversedRestarted, true, "closed, reversed and restarted"},
        {square, openU, false, "an open and a closed polyline"},
        {line, lineBack, true, "reversed, offset within tolerance, extra vertex"},
        {line, lineOff, false, "offset beyond tolerance"},
        {line, shorter, false, "a part of the other"},
        {line, Polyline{{0, 0, 0}}, false, "a single point"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(samePolyline(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(samePolyline(c.b, c.a), c.same) << c.what << " (swapped)";
    }
    // One way only: the shorter line lies on the longer.
    EXPECT_TRUE(pointsLieOnPolyline(shorter, line));
    // line ends at x = 2, which is 0.5 past the end of shorter at 1.5.
    EXPECT_FALSE(pointsLieOnPolyline(line, shorter));
}

TEST(GeometrySelection, FaceMapNamesAreTakenIgnoringCaseExceptTheOldName)
{
    // The spaces around Inlet are deliberate: a stored name is trimmed before it is compared, so
    // inlet still finds it taken.
    const QMap<QString, QString> names{{"Body1:0", " Inlet "}, {"Body1:1", "wall"}};
    EXPECT_TRUE(nameTakenInFaceMap("inlet", "Body1", names));
    EXPECT_TRUE(nameTakenInFaceMap("WALL", "outlet", names));
    EXPECT_FALSE(nameTakenInFaceMap("INLET", "inlet", names));  // a case change of itself
    EXPECT_FALSE(nameTakenInFaceMap("outlet", "Body1", names));
}

TEST(GeometrySelection, RenameRefusals)
{
    geoStore store;
    vrix::geometry::Solid box;
    ASSERT_TRUE(vrix::geometry::boxFromCorners({0, 0, 0}, {1, 1, 1}, box));
    store.loadSolid("Body1", box);
    store.loadSolid("Body2", box);
    store.loadPoint("Pnt1", {0, 0, 0});
    store.setFaceNameMap({{"Body1:0", "Inlet"}});

    const QString invalid =
        "The name contains characters that cannot be used in geometry files.";
    const QString taken = "An entity with this name already exists.";
    struct Case {
        const char* newName;
        const char* oldName;
        // Empty means the name is allowed; a null and an empty QString compare equal.
        QString refusal;
    };
    // Dots are refused only when the whole name is . or .., so a.b passes. body1 passes for Body1
    // because it differs from its own old name only in case, while BODY1 is taken for Body2.
    const Case cases[] = {
        {"", "Body1", "The name cannot be empty."},
        {"a/b", "Body1", invalid},
        {"a\\b", "Body1", invalid},
        {"a:b", "Body1", invalid},
        {"a\tb", "Body1", invalid},
        {"a|b", "Body1", invalid},
        {".", "Body1", invalid},
        {"..", "Body1", invalid},
        {"BODY1", "Body2", taken},
        {"pnt1", "Body2", taken},
        {"inlet", "Body2", taken},
        {"body1", "Body1", QString()},
        {"Hull", "Body1", QString()},
        {"a.b", "Body1", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renameRefusal(c.newName, c.oldName, store), c.refusal) << c.newName;
}
