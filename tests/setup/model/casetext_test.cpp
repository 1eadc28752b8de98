/*
 * Checks the text probes that look into a case's dictionaries for block names, combustion, a
 * reacting mixture and a turbulence model. Each test writes small dictionaries into a temporary
 * folder with writeCaseFile, which replaces the file on every call, so one path can serve a series
 * of contents.
 */
#include "setup/model/casetext.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using vrix::test::writeCaseFile;

TEST(CaseText, BlockNamesMustStandOnTheirOwnLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dict");
    // The brace after "inlet" shares its line, so that block must not count; "outlet" is indented
    // and has a blank line before its brace, and does. "outlet" stands twice but is listed once,
    // and the FoamFile header is not listed.
    ASSERT_TRUE(writeCaseFile(path, "FoamFile\n{\n}\ninlet {\n}\n  outlet\n\n  {\n}\n"
                                    "a.b\n{\n}\nx+\n{\n}\nminX\n{\n  nested\n  {\n  }\n}\n"
                                    "outlet\n{\n}\n"));
    // Names are trimmed and matched whole and literally: "a" must not match "a.b", nor "x" match
    // "x+", whose plus sign would be an operator in a pattern. A blank name matches nothing.
    const QList<QPair<QString, bool>> cases{{"inlet", false}, {"outlet", true}, {" outlet ", true},
                                            {"a.b", true},    {"a", false},     {"x+", true},
                                            {"x", false},     {"nested", true}, {"  ", false}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(dictionaryHasBlock(path, name), expected) << name.toStdString();
    EXPECT_FALSE(dictionaryHasBlock(dir.filePath("missing"), "outlet"));
    // Names of letters, digits, '_', '\' and '-' only; "a.b" and "x+" are no block names here.
    EXPECT_EQ(dictionaryBlockNames(path), QStringList({"outlet", "minX", "nested"}));
    EXPECT_TRUE(dictionaryBlockNames(dir.filePath("missing")).isEmpty());
}

TEST(CaseText, CombustionAndMixtureProbesIgnoreComments)
{
    QTemporaryDir dir;
    const QString combustion = dir.filePath("constant/combustionProperties");
    // "active off" wins over a named model, and a setting inside either kind of comment counts as
    // absent.
    const QList<QPair<QString, bool>> cases{
        {"combustionModel EDM;\nactive off;", false},
        {"combustionModel none;", false},
        {"combustionModel noCombustion;", false},
        {"combustionModel EDC;", true},
        {"/* active false; */ combustionModel EDC;", true},
        {"// combustionModel EDC;", false}};
    for (const auto& [text, expected] : cases) {
        ASSERT_TRUE(writeCaseFile(combustion, text));
        EXPECT_EQ(isCombustionActive(dir.path()), expected) << text.toStdString();
    }
    EXPECT_FALSE(isReactingMixtureCase(dir.path()));
    ASSERT_TRUE(writeCaseFile(dir.filePath("constant/thermophysicalProperties"),
                              "thermoType { mixture singleStepReactingMixture; }"));
    EXPECT_TRUE(isReactingMixtureCase(dir.path()));
}

TEST(CaseText, SstSasIsFoundInRegionDictionaries)
{
    QTemporaryDir dir;
    EXPECT_FALSE(usesKOmegaSSTSAS(dir.path()));
    ASSERT_TRUE(writeCaseFile(dir.filePath("constant/fluid/turbulenceProperties"),
                              "simulationType RAS;\nRAS { RASModel kOmegaSSTSAS; }"));
    EXPECT_TRUE(usesKOmegaSSTSAS(dir.path()));
    // The model name is still there, but under LES it must not count, so the simulation type has
    // to be read too.
    ASSERT_TRUE(writeCaseFile(dir.filePath("constant/fluid/turbulenceProperties"),
                              "simulationType LES;\nRASModel kOmegaSSTSAS;"));
    EXPECT_FALSE(usesKOmegaSSTSAS(dir.path()));
}
