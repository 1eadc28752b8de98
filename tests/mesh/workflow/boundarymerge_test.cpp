// The closed_geometry patch folded into the wall patch before it.
#include "mesh/workflow/boundarymerge.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The three patches cover the faces without a gap: 0 to 99, 100 to 149 and 150 to 169. Only the
// type of the middle patch varies; its name stays wall.
QString boundary(const char* lastType)
{
    return QString(
               "FoamFile\n{\n    class       polyBoundaryMesh;\n}\n\n3\n(\n"
               "    inlet\n    {\n        type            patch;\n        nFaces          100;\n"
               "        startFace       0;\n    }\n"
               "    wall\n    {\n        type            %1;\n"
               "        inGroups        List<word> 1(wall);\n        nFaces          50;\n"
               "        startFace       100;\n    }\n"
               "    closed_geometry\n    {\n        type            wall;\n"
               "        nFaces          20;\n        startFace       150;\n    }\n)\n")
        .arg(lastType);
}

// Writes the text, merges and returns what the file then holds. The name is passed with blanks
// around it, which the merge must ignore. The expected result is 1 for a merge, 0 when there is no
// such patch and 2 when nothing could be merged.
QByteArray roundTrip(const QString& path, const QString& text, int expected)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    // Closing flushes the text to disk before the merge opens the file by its path.
    file.close();
    EXPECT_EQ(mergeClosedGeometryIntoWall(path, " closed_geometry ", {"wall-out", "wall"}),
              expected);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

}  // namespace

TEST(BoundaryMerge, ClosedGeometryJoinsTheWallBeforeIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/boundary";
    // The wall keeps its start at 100 and grows to 50 + 20 = 70 faces, which is right only because
    // the merged faces follow it directly. The patch count drops from 3 to 2.
    EXPECT_EQ(roundTrip(path, boundary("wall"), 1),
              "FoamFile\n{\n    class       polyBoundaryMesh;\n}\n\n2\n(\n"
              "    inlet\n    {\n        type            patch;\n        nFaces          100;\n"
              "        startFace       0;\n    }\n"
              "    wall\n    {\n        type            wall;\n"
              "        inGroups        List<word> 1(wall);\n        nFaces          70;\n"
              "        startFace       100;\n    }\n)");

    // Before an outlet (no wall), nothing is merged and the file stays.
    const QString outlet = boundary("patch");
    // The middle patch is still called wall, so it is the type that prevents the merge.
    EXPECT_EQ(roundTrip(path, outlet, 2), outlet.toUtf8());
    // No such patch.
    QString plain = boundary("wall");
    plain.replace("closed_geometry", "cylinder");
    EXPECT_EQ(roundTrip(path, plain, 0), plain.toUtf8());
    // A file that cannot be read gives the same result as a patch that cannot be merged.
    EXPECT_EQ(mergeClosedGeometryIntoWall(dir.path() + "/none", "closed_geometry", {}), 2);
}
