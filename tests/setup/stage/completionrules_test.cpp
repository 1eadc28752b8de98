// The rules of To Solution and of the interface defaults, without the window.
#include "setup/stage/completionrules.h"
#include "setup/stage/interfacedefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(RunSettingsField, WholeAndFiniteNumbers)
{
    // The flag selects both the way of reading and the message. "1e3" passes as a decimal but not
    // as a whole number, and zero fails either way because the value must be positive. Spaces
    // around the number are accepted.
    const struct {
        const char* text;
        bool whole;
        bool passes;
    } cases[] = {
        {"3", true, true},      {" 12 ", true, true}, {"0", true, false},   {"-3", true, false},
        {"1.5", true, false},   {"abc", true, false}, {"", true, false},    {"0.01", false, true},
        {"1e-3", false, true},  {"inf", false, false}, {"nan", false, false}, {"0", false, false},
        {"-1", false, false},   {"x", false, false},
        // Read whole or not at all: an exponent is a decimal's, a number no case file holds is
        // none, a decimal comma is no separator.
        {"1e3", false, true},   {"1e3", true, false}, {"1e400", true, false}, {"1e400", false, false},
        {"1e301", false, false}, {"1,5", false, false},
    };
    for (const auto& c : cases) {
        // An empty message means the text was accepted; otherwise the label passed in opens the
        // message.
        const QString message = positiveFieldMessage(c.text, "Pseudo steps", c.whole);
        EXPECT_EQ(message.isEmpty(), c.passes) << c.text << " whole " << c.whole;
        if (!c.passes) {
            EXPECT_EQ(message, c.whole ? "Pseudo steps must be a positive whole number."
                                       : "Pseudo steps must be a finite number greater than zero.")
                << c.text;
        }
    }
}

TEST(CoreCountRule, MachineAndMeshSize)
{
    // One thread is kept free but at least one core is given: 16 requested on 8 threads becomes 7,
    // and 4 on a single thread becomes 1. The suggestions fit one core per 100000 cells, with at
    // least 1: 250000 cells give 2, and 5000 give 1. With 0 cells there is no suggestion and
    // nothing is excessive.
    const struct {
        int threads, requested;
        long long cells;
        int cores, suggested;
        bool excessive;
    } cases[] = {
        {8, 16, 250000, 7, 2, true}, {4, 8, 0, 3, 0, false},    {2, 8, 0, 1, 0, false},
        {1, 4, 0, 1, 0, false},      {8, 2, 100000, 2, 1, true}, {8, 0, 0, 1, 0, false},
        {0, 1, 5000, 1, 1, false},
    };
    for (const auto& c : cases) {
        const CoreCountDecision d = decideCoreCount(c.threads, c.requested, c.cells);
        EXPECT_EQ(d.cores, c.cores) << c.threads << " " << c.requested << " " << c.cells;
        EXPECT_EQ(d.suggestedMax, c.suggested) << c.cells;
        EXPECT_EQ(d.excessive, c.excessive) << c.requested << " " << c.cells;
        // Even the row that requests 0 must come back with a request of at least 1.
        EXPECT_GE(d.requested, 1);
    }
}

TEST(InterfaceRules, PatchNamesThatMakeAnInterface)
{
    EXPECT_TRUE(boundaryHasInterfacePatches({" Interior "}));
    // The master suffix is accepted in capitals, but as the next line shows, its partner must be
    // spelled with a small "_slave".
    EXPECT_TRUE(boundaryHasInterfacePatches({"a_MASTER", "a_slave"}));
    EXPECT_FALSE(boundaryHasInterfacePatches({"a_master", "a_SLAVE"}));
    EXPECT_FALSE(boundaryHasInterfacePatches({"", "  ", "wall"}));
}

TEST(InterfaceRules, PairSurfacesReplaceTheGenericRecordAndKeepItsSettings)
{
    strInterface generic;
    generic.geometryName = " INTERFACE ";
    generic.thermalType = "Resistance";
    strInterface kept;
    kept.geometryName = "Heater";
    // The generic record disappears, but its thermal type passes to "fin", which has no record
    // yet. "heater" finds the stored "Heater" despite the letter case, and that record keeps its
    // own spelling.
    const DefaultInterfaces pairs =
        chtDefaultInterfaces({generic, kept}, {"heater", "fin"}, true);
    EXPECT_EQ(pairs.change, DefaultInterfaceChange::FromPairs);
    ASSERT_EQ(pairs.interfaces.size(), 2);
    EXPECT_EQ(pairs.interfaces[0].geometryName, "Heater");
    EXPECT_EQ(pairs.interfaces[1].geometryName, "fin");
    EXPECT_EQ(pairs.interfaces[1].thermalType, "Resistance");
    EXPECT_EQ(pairs.interfaces[1].patchSlave, "fin_slave");

    // With the last argument false nothing is proposed. With it true and no pairs, an existing
    // generic record is left alone, and one is created only when the list is empty.
    EXPECT_EQ(chtDefaultInterfaces({}, {}, false).change, DefaultInterfaceChange::None);
    EXPECT_EQ(chtDefaultInterfaces({generic}, {}, true).change, DefaultInterfaceChange::None);
    const DefaultInterfaces fresh = chtDefaultInterfaces({}, {}, true);
    EXPECT_EQ(fresh.change, DefaultInterfaceChange::FromGeneric);
    ASSERT_EQ(fresh.interfaces.size(), 1);
    EXPECT_EQ(fresh.interfaces[0].interfaceType, "Wall");
    EXPECT_EQ(fresh.interfaces[0].patchMaster, "interface_master");
}

TEST(CaseFolderCopy, CopiesTheTreeOverWhatIsThereAndFailsWithoutASource)
{
    QTemporaryDir dir;
    const QString from = dir.path() + "/Setup";
    const QString to = dir.path() + "/Solution";
    // Creates the parent folders first, because opening a QFile for writing does not. The file is
    // closed when the lambda returns, so the copy sees all of its bytes.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The marker keeps a file that cannot be opened apart from one that is empty.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    ASSERT_TRUE(write(from + "/system/controlDict", "application simpleFoam;\n"));
    ASSERT_TRUE(write(from + "/constant/polyMesh/owner", QByteArray(200000, 'o')));
    // An empty folder: a copy that visited only files would lose it.
    ASSERT_TRUE(QDir().mkpath(from + "/0"));
    // A longer file of the same name in the target is replaced, not appended to or kept.
    ASSERT_TRUE(write(to + "/system/controlDict", QByteArray(1000, 'x')));

    EXPECT_TRUE(copyFolderTree(from, to));
    EXPECT_EQ(read(to + "/system/controlDict"), "application simpleFoam;\n");
    EXPECT_EQ(read(to + "/constant/polyMesh/owner"), QByteArray(200000, 'o'));
    EXPECT_TRUE(QFileInfo(to + "/0").isDir());

    EXPECT_FALSE(copyFolderTree(dir.path() + "/missing", to));
    // A source that exists but is a file must fail just as a missing one does.
    ASSERT_TRUE(write(dir.path() + "/plain", "not a folder"));
    EXPECT_FALSE(copyFolderTree(dir.path() + "/plain", to));
}
