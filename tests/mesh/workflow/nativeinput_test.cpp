// The native mesher's input made from the geometry store: what it refuses with which text, and
// the source text that makes a changed CAD body a different input.
#include "mesh/workflow/nativeinput.h"

#include "geometry/kernel/solid.h"
#include "geometry/model/geostore.h"
#include "geometry/model/shapebuilders.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>

#include <QJsonDocument>
#include <QString>

#include <functional>

namespace g = vrix::geometry;

namespace {

// Uses EXPECT because ASSERT returns without a value, which a function returning a solid cannot
// do.
g::Solid boxSolid(g::Point3 low, g::Point3 high)
{
    g::Solid solid;
    EXPECT_TRUE(g::boxFromCorners(low, high, solid));
    return solid;
}

}  // namespace

TEST(NativeInput, RefusalsNameWhatTheMesherCannotTake)
{
    const QString oneVolume =
        "Native meshing requires one volume without internal interface surfaces.";
    // Each case fills an empty store through its own function, so a new refusal needs just one
    // more row with its cell size and exact message.
    const struct {
        const char* name;
        std::function<void(geoStore&)> build;
        double cellSize;
        QString message;
    } cases[] = {
        {"nothing", [](geoStore&) {}, 0.1, oneVolume},
        {"two bodies",
         [](geoStore& store) {
             // The boxes are a full unit apart in x, from 1 to 2, so they form two separate
             // volumes.
             store.loadSolid("Body1", boxSolid({0, 0, 0}, {1, 1, 1}));
             store.loadSolid("Body2", boxSolid({2, 0, 0}, {3, 1, 1}));
         },
         0.1, oneVolume},
        {"an internal surface",
         [](geoStore& store) {
             store.loadSolid("Body1", boxSolid({0, 0, 0}, {1, 1, 1}));
             g::Point3 low{0.2, 0.2, 0.2}, high{0.8, 0.8, 0.8};
             g::Surface baffle;
             std::string message;
             // The flags select the x intercept alone, which gives the plane x = 0.5. Its limits
             // of 0.2 to 0.8 keep the surface inside the box. A failed ASSERT here leaves the
             // lambda, not the test.
             ASSERT_TRUE(g::planeFromIntercepts({0.5, 0, 0}, {true, false, false}, low, high,
                                                baffle, message));
             baffle.construction = false;
             store.loadSurface("Sur1", baffle);
             // This entry in the internal face map marks the surface as an interface inside the
             // volume. The body count is still one, so the refusal comes from the surface.
             store.setInternalFaceNameMap({{store.faceKey("Sur1", 0), "baffle"}});
         },
         0.1, oneVolume},
        // A curved face tessellated for a cell size far below the body's size needs more
        // segments than the tessellation makes.
        {"a cell size too fine for the curved face",
         [](geoStore& store) {
             g::Solid cylinder;
             ASSERT_TRUE(g::cylinderFromPoints({0, 0, 0}, {1, 0, 0}, {0, 0, 2}, cylinder));
             store.loadSolid("Body1", cylinder);
         },
         0.001, "The simulation surface tolerance exceeds the native tessellation limit."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps the bodies of one case from counting in the next.
        geoStore store;
        c.build(store);
        const NativeInputPreparation prepared = prepareNativeMeshInput(store, c.cellSize);
        EXPECT_FALSE(prepared.ok);
        EXPECT_EQ(prepared.message, c.message);
        // A refused input must not carry a partly built surface that a caller could go on to mesh.
        EXPECT_TRUE(prepared.surface.triangles.empty());
    }
}

TEST(NativeInput, TheSourceTextIsTheNativeSolidsThenTheCadSolid)
{
    geoStore store;
    store.loadSolid("Body1", boxSolid({0, 0, 0}, {1, 1, 1}));
    // Names one of the six box faces. The other five share the patch "wall", which is why two
    // patches are expected below.
    store.setFaceNameMap({{store.faceKey("Body1", 0), "inlet"}});
    NativeInputPreparation native = prepareNativeMeshInput(store, 0.1);
    ASSERT_TRUE(native.ok) << native.message.toStdString();
    EXPECT_FALSE(native.surface.triangles.empty());
    EXPECT_TRUE(bool(native.surface.faceProjector));
    ASSERT_EQ(native.surface.patches.size(), 2u);
    EXPECT_EQ(native.surface.patches[0].name, "inlet");
    EXPECT_EQ(native.surface.patches[1].name, "wall");
    // For a store with native solids alone, the source text is exactly their compact JSON, with no
    // BRep part after it.
    EXPECT_EQ(native.surface.text,
              QJsonDocument(store.solidsToJson()).toJson(QJsonDocument::Compact).toStdString());

    // A CAD solid follows the native solids' JSON (an empty array here) in BRep text, and a
    // changed CAD solid of the same name changes it.
    geoStore cad;
    cad.addGeometry("Body1", BRepPrimAPI_MakeCylinder(1, 2).Shape());
    const NativeInputPreparation first = prepareNativeMeshInput(cad, 0.1);
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    const QString text = QString::fromStdString(first.surface.text);
    EXPECT_TRUE(text.startsWith("[]\nCASCADE Topology V3, ")) << text.left(60).toStdString();
    // A cylinder has three faces, the side and two ends, and each brings one triangulation into
    // the text.
    EXPECT_TRUE(text.contains("\nTriangulations 3\n")) << "with the triangles made here";
    // Preparing the same store again must give identical text, even though the first call has
    // already made triangles. Otherwise unchanged geometry would look like a new input.
    EXPECT_EQ(prepareNativeMeshInput(cad, 0.1).surface.text, first.surface.text);
    // The name stays and the height goes from 2 to 2.5, so a difference in the text can come from
    // the shape alone. The first result holds its own copy of the text and remains comparable.
    cad.addGeometry("Body1", BRepPrimAPI_MakeCylinder(1, 2.5).Shape());
    const NativeInputPreparation second = prepareNativeMeshInput(cad, 0.1);
    ASSERT_TRUE(second.ok) << second.message.toStdString();
    EXPECT_NE(second.surface.text, first.surface.text);
}
