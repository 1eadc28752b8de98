#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector3D>

// Small OpenFOAM cases made by the real tools, for tests of code that reads, rewrites or writes
// case files. Every tool runs with the platform's OpenFOAM environment; tests skip when the tools
// are not installed (openFoamAvailable). Cases stay tiny: the suite runs on two cores.
namespace vrix::test {

// Whether blockMesh and its siblings can run here.
bool openFoamAvailable();

// Runs one tool in the case folder (also passed as "-case"); its output goes to
// "log.<tool>" in the case and, when given, to *output. True when it exited normally with 0.
bool runFoamTool(const QString& caseDir, const QString& tool, const QStringList& arguments = {},
                 QString* output = nullptr);
// checkMesh, judged by its text ("Mesh OK."), since it exits with 0 after failed checks too.
bool meshChecksOk(const QString& caseDir, QString* output = nullptr);

// Writes a text file, creating its folders; false when it cannot.
bool writeCaseFile(const QString& path, const QString& text);
// Copies the files under `from` into `to`, keeping their relative paths and creating folders;
// false when a file could not be copied (one already there is never overwritten).
bool copyFolder(const QString& from, const QString& to);
// The file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// A FoamFile header of the given class and object, then the body.
QString foamDictionary(const QString& object, const QString& body,
                       const QString& foamClass = QStringLiteral("dictionary"));
// The face values of one patch in a written field file: a uniform value repeated `faces`
// times, or the nonuniform list; empty when the patch or its value is missing.
QList<double> patchValues(const QString& file, const QString& patch, int faces);
// The cell values of a written scalar field file (its internalField): a uniform value repeated
// `cells` times, or the nonuniform list; empty when neither is there.
QList<double> internalValues(const QString& file, int cells);
// The number of faces of a patch in a (region's) boundary file; 0 when it is missing.
int patchFaces(const QString& boundaryFile, const QString& patch);

struct ChannelPatch {
    QString name;
    QString type;
};

// A box channel along x: inlet at x = 0, outlet at x = length, walls at y = 0 and y = height,
// front at z = 0 and back at z = depth.
struct ChannelLayout {
    int nx = 8;
    int ny = 4;
    int nz = 2;
    double length = 0.8;
    double height = 0.4;
    double depth = 0.2;
    ChannelPatch inlet{QStringLiteral("inlet"), QStringLiteral("patch")};
    ChannelPatch outlet{QStringLiteral("outlet"), QStringLiteral("patch")};
    ChannelPatch walls{QStringLiteral("walls"), QStringLiteral("wall")};
    ChannelPatch front{QStringLiteral("front"), QStringLiteral("symmetryPlane")};
    ChannelPatch back{QStringLiteral("back"), QStringLiteral("symmetryPlane")};
};

// Writes system/controlDict, fvSchemes, fvSolution and blockMeshDict into the case folder and
// runs blockMesh.
bool makeChannelMesh(const QString& caseDir, const ChannelLayout& layout = {});
// The same system files with the given blockMeshDict body (the text after its header), then
// blockMesh.
bool makeBlockMesh(const QString& caseDir, const QString& blockMeshBody);

struct BoxZone {
    QString name;
    QVector3D min;
    QVector3D max;
};
// Cell zones of the cells whose centres lie in each box (topoSet, cellZoneSet).
bool addCellZones(const QString& caseDir, const QList<BoxZone>& zones);

// A baffle across the channel on the mesh plane x: topoSet collects the faces into the zone
// name + "Faces", createBaffles splits them into name + "_master" and name + "_slave" of the
// patch type ("wall" or "cyclic"; a cyclic pair gets the couple group name), as the Mesh stage
// builds interfaces.
bool addBaffle(const QString& caseDir, const QString& name, double x, const QString& patchType);

// One mesh per cell zone under constant/<zone>/polyMesh (splitMeshRegions -cellZonesOnly).
bool splitRegions(const QString& caseDir);

}  // namespace vrix::test
