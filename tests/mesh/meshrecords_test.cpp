/*
 * Checks how mesh records pass through QVariant and Qt's type registry: a round trip keeps them
 * equal, a variant of another type yields defaults, and type names resolve after registration.
 */
#include "mesh/meshrecords.h"

#include <gtest/gtest.h>

#include <QVariant>

TEST(MeshRecords, VariantsOfAnotherTypeReadAsTheDefaultRecord)
{
    mshSurface surface;
    surface.name = "inlet";
    surface.layers = true;
    mshZone zone;
    zone.zone_type = "cylinder";
    zone.xmax = 2.0f;
    EXPECT_EQ(QVariant::fromValue(surface).value<mshSurface>(), surface);
    EXPECT_EQ(QVariant::fromValue(zone).value<mshZone>(), zone);

    // Neither an empty variant nor a string converts to a record, so value() falls back to a
    // default-constructed one.
    for (const QVariant& other : {QVariant(), QVariant(QStringLiteral("zone"))}) {
        const mshSurface s = other.value<mshSurface>();
        EXPECT_TRUE(s.name.isEmpty());
        EXPECT_TRUE(s.refinement);
        EXPECT_EQ(s.size, 0.0);
        EXPECT_EQ(s.layer_count, 3);
        EXPECT_EQ(s.layer_growth_ratio, 1.2);
        const mshZone z = other.value<mshZone>();
        EXPECT_TRUE(z.refinement);
        EXPECT_EQ(z.zone_type, "box");
        EXPECT_EQ(z, mshZone());
    }
}

TEST(MeshRecords, RecordsAndListsAreKnownByName)
{
    // Has to come before the lookups: fromName finds only types the registry knows.
    registerMeshRecordTypes();
    for (const char* name : {"mshSurface", "mshZone", "QList<mshSurface>", "QList<mshZone>"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    EXPECT_EQ(QMetaType::fromName("QList<mshZone>"), QMetaType::fromType<QList<mshZone>>());
}
