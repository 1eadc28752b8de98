/*
 * Exercises the text-level readers of OpenFOAM dictionaries: blanking comments and strings,
 * finding entries and blocks, and pulling patch types, scalars and boundary entries out of case
 * files. Most of them work on positions in the text, so the tests cut the original string at the
 * returned offsets and compare the pieces. Readers that take a path are run on files in a
 * temporary folder, including missing ones, which must give empty results. One test covers
 * writing, where the file's modification time matters as much as its content.
 */
#include "setup/model/foamcases.h"
#include "solver/casereaders.h"
#include "solver/dicttext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

using namespace vrix::test;

// Blanks replace characters one for one, so an offset found in a blanked copy is valid in the
// original text. Dropping characters instead would shift every later position.
TEST(DictionaryText, BlankedCopiesKeepEveryPosition)
{
    // The quotes are blanked together with the string, and an escaped quote does not end it. Line
    // feeds survive inside a comment in both copies; the carriage return survives only in the
    // comments-only copy. That copy pays no heed to quotes, so comment marks inside a string are
    // blanked as well.
    const struct {
        const char* text;
        const char* commentsAndStrings;
        const char* commentsOnly;
    } cases[] = {
        {"libs (\"libA.so\"); // note\nx 1;", "libs (         );        \nx 1;",
         "libs (\"libA.so\");        \nx 1;"},
        {"a \"/* not */\" b;", "a             b;", "a \"         \" b;"},
        {"a /* one\r\ntwo */ b;", "a        \n       b;", "a       \r\n       b;"},
        {"s \"q\\\"x\" t;", "s        t;", "s \"q\\\"x\" t;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(blankCommentsAndStrings(c.text), QString(c.commentsAndStrings));
        EXPECT_EQ(blankComments(c.text), QString(c.commentsOnly));
    }
}

// A key matches only as a whole word outside any braces and in the same case: neither `sub`'s
// deltaT nor maxDeltaT may answer for deltaT.
TEST(DictionaryText, TopLevelEntriesAndNamedBlocks)
{
    const QString text = "sub { deltaT 9; }\nmaxDeltaT 1;\ndeltaT  0.5 ;\n";
    const QRegularExpressionMatch m = findTopLevelEntry(text, "deltaT");
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1).trimmed(), "0.5");
    EXPECT_FALSE(findTopLevelEntry(text, "DeltaT").hasMatch());
    // An entry on the very first line, with no line break before it, must be found too.
    EXPECT_EQ(findTopLevelEntry("deltaT 2;", "deltaT").captured(1), "2");

    const QString blocks = "fieldsX { a 1; }\nfields\n{\n p 0.3; inner { q 1; }\n}\nopen { x 1;";
    int start = 0, close = 0;
    ASSERT_TRUE(findNamedBlock(blocks, "fields", 0, int(blocks.size()), &start, &close));
    // `start` lies just behind the opening brace and `close` on its matching one, so the
    // difference is the body's length. The nested block's brace must not end the search, and
    // `fieldsX` must not pass for `fields`.
    EXPECT_EQ(blocks.mid(start, close - start), "\n p 0.3; inner { q 1; }\n");
    // A block that is never closed counts as not found.
    EXPECT_FALSE(findNamedBlock(blocks, "open", 0, int(blocks.size()), &start, &close));
    // The limit of 20 falls inside the name, which begins at 17, so nothing beyond the given range
    // may be used.
    EXPECT_FALSE(findNamedBlock(blocks, "fields", 0, 20, &start, &close));
}

// The scan lists one level only: `c` and the entries within `e` and `f` are left to a further
// scan, and the #include line yields no entry. A semicolon inside quotes does not end a value.
TEST(DictionaryText, EntryScanAndResidualValues)
{
    const QString text = "a 1;\nb { c 2; }\n#include \"x\"\nd \"x;y\" z;\ne { relTol 0; }\n"
                         "f { tolerance 1e-4; relTol 0.1; }\n";
    const QList<DictionaryEntry> entries = scanDictionaryEntries(text, 0, int(text.size()));
    QStringList names;
    for (const DictionaryEntry& e : entries)
        names << e.name;
    EXPECT_EQ(names, QStringList({"a", "b", "d", "e", "f"}));
    // Must be an ASSERT, as the indexing below would run past the list if entries were missing.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(text.mid(entries[1].start, entries[1].end - entries[1].start), " c 2; ");
    EXPECT_TRUE(entries[1].isBlock);
    EXPECT_EQ(text.mid(entries[2].start, entries[2].end - entries[2].start), "\"x;y\" z");

    // A plain entry is its own residual value, while a block stands for its `tolerance`; a block
    // with only relTol gives an entry with an empty name. The offsets returned still refer to the
    // whole text, not to the block.
    EXPECT_EQ(residualValueEntry(text, entries[0]).name, "a");
    EXPECT_TRUE(residualValueEntry(text, entries[3]).name.isEmpty());
    const DictionaryEntry tolerance = residualValueEntry(text, entries[4]);
    EXPECT_EQ(tolerance.name, "tolerance");
    EXPECT_EQ(text.mid(tolerance.start, tolerance.end - tolerance.start), "1e-4");
}

// The patch list is read tolerantly: the FoamFile header is no patch, the bracketed inGroups list
// must not end the walls entry, and `TYPE empty` counts despite its capitals and absent semicolon.
TEST(DictionaryText, BoundaryPatchTypesAndApplication)
{
    QTemporaryDir dir;
    const QString boundary = dir.path() + "/boundary";
    ASSERT_TRUE(writeCaseFile(boundary, "FoamFile\n{\n    class polyBoundaryMesh;\n}\n3\n(\n"
                                        "    inlet\n    {\n        type            patch;\n"
                                        "        nFaces 4;\n    }\n"
                                        "    walls\n    {\n        type            wall;\n"
                                        "        inGroups        List<word>\n        1\n"
                                        "        (\n            wall\n        );\n    }\n"
                                        "    sides\n    {\n        TYPE empty\n    }\n)\n"));
    const QList<QPair<QString, QString>> expected = {
        {"inlet", "patch"}, {"walls", "wall"}, {"sides", "empty"}};
    EXPECT_EQ(readBoundaryPatchTypes(boundary), expected);
    EXPECT_TRUE(readBoundaryPatchTypes(dir.path() + "/missing").isEmpty());

    // The first match counts, also in a comment.
    ASSERT_TRUE(writeCaseFile(dir.path() + "/system/controlDict",
                              "// application interFoam;\napplication     simpleFoam;\n"));
    EXPECT_EQ(applicationFromControlDict(dir.path()), "interFoam");
    ASSERT_TRUE(writeCaseFile(dir.path() + "/system/controlDict", "startTime 0;\n"));
    EXPECT_EQ(applicationFromControlDict(dir.path()), "");
    EXPECT_EQ(applicationFromControlDict(dir.path() + "/none"), "");
}

// OpenFOAM re-reads a changed file during a run only if its time is newer by more than
// fileModificationSkew, 10 s by default. The saved file is therefore dated ahead, and at least 11
// whole seconds are required.
TEST(DictionaryText, SaveAndTouchMovesTheTimePastTheRereadSkew)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/controlDict";
    ASSERT_TRUE(writeCaseFile(path, "old"));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(saveAndTouch(path, "stopAt writeNow;\n"));
    EXPECT_EQ(fileBytes(path), "stopAt writeNow;\n");
    EXPECT_GE(before.secsTo(QFileInfo(path).lastModified().toUTC()), 11);
    // A folder in place of the file is refused and left alone.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/folder"));
    EXPECT_FALSE(saveAndTouch(dir.path() + "/folder", "x"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/folder").isDir());
}

// A number is taken only from the exact key: `rhoRef` does not answer for `rho`. A dimension set
// before the value is skipped, and a macro such as $T0 or a number too large for a double gives
// NaN.
TEST(CaseReaders, ScalarsCommentsAndBoundaryEntries)
{
    const struct {
        const char* text;
        const char* key;
        double value;  // NaN: none
    } scalars[] = {
        {"Prt 0.85; TRef 293.15;", "TRef", 293.15},
        {"TRef $T0;", "TRef", std::nan("")},
        {"rho [1 -3 0 0 0 0 0] 1.2;", "rho", 1.2},
        {"rhoRef 1.2;", "rho", std::nan("")},
        {"TRef 1e999;", "TRef", std::nan("")},
    };
    for (const auto& c : scalars) {
        SCOPED_TRACE(c.text);
        const double v = readDictScalar(c.text, c.key);
        // NaN never equals itself, so the rows without a value need their own check.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << v;
        else
            EXPECT_DOUBLE_EQ(v, c.value);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(writeCaseFile(dir.path() + "/comments", "/* a\nb */\n// c\n"));
    // Trimmed because white space may remain where the comments stood.
    EXPECT_TRUE(readFileWithoutComments(dir.path() + "/comments").trimmed().isEmpty());
    EXPECT_EQ(readFileWithoutComments(dir.path() + "/missing"), "");

    const QString field = "dimensions [0 0 0 1 0 0 0];\nboundaryField\n{\n    inlet\n    {\n"
                          "        type fixedValue;\n        value uniform 300;\n    }\n"
                          "    outlet\n    {\n        type inletOutlet;\n        sub\n        {\n"
                          "            x 1;\n        }\n    }\n    walls\n    {\n"
                          "        type zeroGradient;\n    }\n}\n";
    const QMap<QString, QString> entries = boundaryFieldEntries(field);
    // QMap returns its keys sorted, so this compares the names and not their order in the file.
    EXPECT_EQ(entries.keys(), QStringList({"inlet", "outlet", "walls"}));
    // Each value runs from the patch name to its closing brace with the inner indentation kept.
    // For `outlet` the brace of `sub` must not cut it short.
    EXPECT_EQ(entries.value("inlet"),
              "inlet\n    {\n        type fixedValue;\n        value uniform 300;\n    }");
    EXPECT_TRUE(entries.value("outlet").contains("            x 1;\n        }\n    }"));
    EXPECT_TRUE(boundaryFieldEntries("internalField uniform 0;\n").isEmpty());
}
