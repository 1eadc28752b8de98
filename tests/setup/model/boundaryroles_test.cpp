/*
 * Checks the code that gives mesh patches the type required by their assigned boundary role. The
 * tokenizer records where each word lies in the text, which lets the rewrite replace the type word
 * alone and keep comments, quotes and spacing. rewriteBoundaryRoles takes one file and a map from
 * patch to type, while assignBoundaryRoles starts from the setup's lists and finds the boundary
 * files under a case directory. Refusals must report a precise message and leave the file
 * untouched. The last test covers a mesh split into regions.
 */
#include "setup/model/boundaryroles.h"
#include "setup/model/foamcases.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vrix::test;

namespace {
// Collects what a simple line scan would trip over: a comment banner, a header on one line, a
// quoted name with a space, comments behind the count and the type, and a nested dictionary. The
// type inside "sub" must not count as a second type of "fan".
const char* const kCommented = R"(/*--------------------------------*- C++ -*----------------------------------*\
  banner
\*---------------------------------------------------------------------------*/
FoamFile { version 2.0; class polyBoundaryMesh; object boundary; }
// * * * //
3 // patches
(
    "in let" // quoted
    {
        type            wall; /* was patch */
        inGroups        List<word> 1(wall);
        nFaces          2;
        startFace       10;
    }
    side
    {
        type            symmetryPlane;
        inGroups        List<word> 1(symmetryPlane);
        nFaces          2;
        startFace       12;
    }
    fan
    {
        type            cyclic;
        neighbourPatch  fan;
        nFaces          2;
        startFace       14;
        sub { type patch; }
    }
)
)";

// These helpers set nothing but the name; the list in which a form is passed decides its role.
strInlet inlet(const QString& name)
{
    strInlet r;
    r.geometryName = name;
    return r;
}
strOutlet outlet(const QString& name)
{
    strOutlet r;
    r.geometryName = name;
    return r;
}
strWall wall(const QString& name)
{
    strWall r;
    r.geometryName = name;
    return r;
}
strSymmetry symmetry(const QString& name)
{
    return strSymmetry{name};
}
}  // namespace

TEST(BoundaryRoles, TokensKeepTheirOffsets)
{
    QList<BoundaryToken> tokens;
    QString error;
    ASSERT_TRUE(tokenizeBoundary("inGroups 1(wall);//x\n\"a\\\"b\" List<word>/*c*/2.0",
                                 tokens, error));
    QStringList texts;
    for (const BoundaryToken& t : tokens)
        texts << t.text;
    EXPECT_EQ(texts, QStringList({"inGroups", "1", "(", "wall", ")", ";", "a\"b", "List<word>",
                                  "2.0"}));
    // The quoted name starts at offset 21, after the line break, and ends at 27. The span covers
    // all six source characters, quotes and backslash included, while the token text is just the
    // three characters a"b.
    EXPECT_EQ(tokens[6].begin, 21);
    EXPECT_EQ(tokens[6].end, 27);
    EXPECT_FALSE(tokenizeBoundary("a /* b", tokens, error));
    EXPECT_EQ(error, "Unclosed boundary comment.");
    EXPECT_FALSE(tokenizeBoundary("\"a", tokens, error));
    EXPECT_EQ(error, "Unclosed quoted boundary name.");
}

TEST(BoundaryRoles, OnlyTheTypeValuesChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("constant/polyMesh/boundary");
    ASSERT_TRUE(writeCaseFile(path, kCommented));
    // Starts with old text to show that success clears the error string.
    QString error = "stale";
    ASSERT_TRUE(assignBoundaryRoles(dir.path(), {inlet(" in let ")}, {}, {},
                                    {symmetry("side")}, &error));
    EXPECT_TRUE(error.isEmpty());
    QString expected = kCommented;
    // Only the type word changes here: the wall group line of "in let" stays, and so do the quotes
    // and both comments around it.
    expected.replace("type            wall; /* was", "type            patch; /* was");
    expected.replace("type            symmetryPlane;", "type            symmetry;");
    EXPECT_EQ(fileBytes(path), expected.toUtf8());

    // Already in agreement: the file is not written again.
    const QDateTime written = QFileInfo(path).lastModified();
    EXPECT_TRUE(rewriteBoundaryRoles(path, {{"in let", "patch"}, {"side", "symmetry"}}, &error));
    // An unchanged modification time shows that the file was not even rewritten with equal
    // content.
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

TEST(BoundaryRoles, RefusalsLeaveTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("constant/polyMesh/boundary");
    ASSERT_TRUE(writeCaseFile(path, kCommented));
    QString error;
    // Names are compared after trimming, so all three mean "p". The two inlets agree with each
    // other, and the wall causes the conflict. No patch "p" exists in this mesh, and the message
    // carries no path, so the lists alone are enough to detect it.
    EXPECT_FALSE(assignBoundaryRoles(dir.path(), {inlet("p"), inlet("p ")}, {}, {wall(" p")},
                                     {}, &error));
    EXPECT_EQ(error, "Conflicting boundary assignments for 'p'.");
    EXPECT_FALSE(assignBoundaryRoles(dir.path(), {}, {outlet("fan")}, {}, {}, &error));
    EXPECT_EQ(error, "Cannot replace coupled or dimensional patch 'fan' of type 'cyclic' with a "
                     "physical BC.\n" +
                         path);
    EXPECT_EQ(fileBytes(path), QByteArray(kCommented));

    const QString bad = dir.filePath("bad");
    // Each file is paired with the first line of its message. Where several problems meet, the
    // pairs fix which is reported: a missing semicolon after the type makes the entry malformed,
    // and two empty "p" entries fail as incomplete before the duplicate name matters.
    const QList<QPair<QString, QString>> cases{
        {"3\n(\np\n{\ntype patch;\nnFaces 1;\nstartFace 0;\n}\n)", "Boundary patch count does "
                                                                   "not match its list."},
        {"1\n(\np\n{\ntype patch;\nnFaces 1;\nstartFace 0;\n}\n", "Boundary patch count does not "
                                                                  "match its list."},
        {"1\n(\np\n{\ntype patch;\nnFaces 1;\n}\n)", "Incomplete boundary patch: p"},
        {"1\n(\np\n{\ntype patch;\nnFaces abc;\nstartFace 0;\n}\n)",
         "Invalid boundary face addressing in p"},
        {"1\n(\np\n{\ntype wall\nnFaces 1;\nstartFace 0;\n}\n)", "Malformed boundary entry in p"},
        {"1\n(\np\n{\ntype wall;\ntype wall;\n}\n)", "Duplicate boundary type in p"},
        {"2\n(\np\n{\n}\np\n{\n}\n)", "Incomplete boundary patch: p"},
        {"1\n(\np\n{\ntype wall;\nnFaces 1;\nstartFace 0;\n}\np\n{\n}\n)",
         "Invalid or duplicate boundary patch: p"},
        {"x\n(\n)", "Invalid boundary patch count."},
        {"(\n)", "Missing mesh boundary list."},
        {"}\n1\n(\n)", "Invalid boundary header."},
        {"1 ( /* open", "Unclosed boundary comment."}};
    for (const auto& [text, message] : cases) {
        ASSERT_TRUE(writeCaseFile(bad, text));
        // "symmetry" differs from the types in these files, so unchanged bytes show that the
        // refusal came before any writing.
        EXPECT_FALSE(rewriteBoundaryRoles(bad, {{"p", "symmetry"}}, &error));
        EXPECT_EQ(error, message + "\n" + bad);
        EXPECT_EQ(fileBytes(bad), text.toUtf8());
    }
    // A role must be one of the types the rewriter supports; "cyclic" is refused as a target just
    // as it is refused above as a type to replace.
    EXPECT_FALSE(rewriteBoundaryRoles(path, {{"p", "cyclic"}}, &error));
    EXPECT_EQ(error, "Unsupported assigned boundary role: cyclic\n" + path);
    EXPECT_FALSE(assignBoundaryRoles(dir.filePath("empty"), {}, {}, {}, {}, &error));
    EXPECT_EQ(error, "No mesh boundary found in " + dir.filePath("empty"));
}

TEST(BoundaryRoles, EveryRegionOfASplitMeshAgreesAndStaysValid)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    // The two boxes meet at x = 0.4, which divides the channel's cells between two zones that then
    // become separate regions.
    ASSERT_TRUE(addCellZones(mesh, {{"left", {-1, -1, -1}, {0.4f, 1, 1}},
                                    {"right", {0.4f, -1, -1}, {1, 1, 1}}}));
    ASSERT_TRUE(splitRegions(mesh));
    // With the top-level file gone, the assignment can succeed only by finding the boundary file
    // of each region.
    ASSERT_TRUE(QFile::remove(mesh + "/constant/polyMesh/boundary"));
    QString error;
    ASSERT_TRUE(assignBoundaryRoles(mesh, {inlet("inlet")}, {outlet("outlet")}, {wall("front")},
                                    {symmetry("back")}, &error))
        << error.toStdString();
    for (const char* region : {"left", "right"}) {
        const QString boundary = mesh + "/constant/" + region + "/polyMesh/boundary";
        const QString text = QString::fromUtf8(fileBytes(boundary));
        // The pattern allows any white space between the words, so the check depends on the type
        // and not on the layout written by OpenFOAM.
        EXPECT_TRUE(text.contains(QRegularExpression(R"(front\s*\{\s*type\s+wall;)")));
        EXPECT_TRUE(text.contains(QRegularExpression(R"(back\s*\{\s*type\s+symmetry;)")));
        QString log;
        EXPECT_TRUE(runFoamTool(mesh, "checkMesh", {"-region", region}, &log));
        // checkMesh prints this line only when none of its checks fail, so the text is tested as
        // well as the result of the run.
        EXPECT_TRUE(log.contains("Mesh OK.")) << region << log.toStdString();
    }
}
