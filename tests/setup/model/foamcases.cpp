/*
 * Builds small OpenFOAM cases for the tests and reads results back from their text files. Case
 * files are written with writeCaseFile, mostly wrapped by foamDictionary, and the OpenFOAM tools
 * are run on them through runFoamTool, which reports success as a bool. A mesh has to be made
 * first, by makeChannelMesh or makeBlockMesh; addCellZones, addBaffle and splitRegions then change
 * the mesh on disk, so their order matters. The readers return an empty list or zero, not an
 * error, when the wanted text is not found.
 */
#include "setup/model/foamcases.h"

#include "platform/openfoam.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace vrix::test {
namespace {
// Twelve significant digits hide binary rounding noise: 0.39990000000000003 is written as 0.3999.
// The decimal sign is a point in every locale, as OpenFOAM needs.
QString number(double v)
{
    return QString::number(v, 'g', 12);
}

// The components are floats, so their rounding shows within twelve digits: 0.1 comes out as
// 0.10000000149. Box limits placed exactly on a cell centre are therefore not dependable.
QString vectorText(const QVector3D& v)
{
    return QStringLiteral("(%1 %2 %3)").arg(number(v.x()), number(v.y()), number(v.z()));
}

// Five steps of 1 with a write interval of 5 give a single write, at time 5. Ascii format without
// compression is required, because patchValues and internalValues search the files as plain text.
const char* const kControlDict = R"foam(application     simpleFoam;
startFrom       startTime;
startTime       0;
stopAt          endTime;
endTime         5;
deltaT          1;
writeControl    timeStep;
writeInterval   5;
purgeWrite      0;
writeFormat     ascii;
writePrecision  6;
writeCompression off;
timeFormat      general;
timePrecision   6;
runTimeModifiable false;
)foam";

// With the divergence default at none, a solver stops on any convection term not listed here, so a
// new transported field needs its own line.
const char* const kFvSchemes = R"foam(ddtSchemes { default steadyState; }
gradSchemes { default Gauss linear; }
divSchemes
{
    default         none;
    div(phi,U)      bounded Gauss linearUpwind grad(U);
    div(phi,k)      bounded Gauss upwind;
    div(phi,omega)  bounded Gauss upwind;
    div((nuEff*dev2(T(grad(U))))) Gauss linear;
}
laplacianSchemes { default Gauss linear corrected; }
interpolationSchemes { default linear; }
snGradSchemes { default corrected; }
wallDist { method meshWave; }
)foam";

// The quoted names are patterns, so one entry serves U, k and omega. The reference cell and value
// fix the pressure level when no patch does.
const char* const kFvSolution = R"foam(solvers
{
    p { solver GAMG; smoother GaussSeidel; tolerance 1e-6; relTol 0.1; }
    "(U|k|omega)" { solver smoothSolver; smoother symGaussSeidel; tolerance 1e-6; relTol 0.1; }
}
SIMPLE { nNonOrthogonalCorrectors 0; consistent yes; pRefCell 0; pRefValue 0; }
relaxationFactors { equations { U 0.9; ".*" 0.9; } }
)foam";
}  // namespace

bool openFoamAvailable()
{
    const platform::OpenFoamInstall install = platform::openFoamInstall();
    return install.isValid() && install.hasExecutable(QStringLiteral("blockMesh"));
}

// Runs one tool on the case and waits for it. The case folder is passed with -case after the given
// arguments. Output and errors are merged, saved as log.<tool> in the case folder and handed to
// the caller even when the run fails; a second run of the same tool replaces its log.
bool runFoamTool(const QString& caseDir, const QString& tool, const QStringList& arguments,
                 QString* output)
{
    const platform::OpenFoamInstall install = platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setWorkingDirectory(caseDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(install.executable(tool), QStringList(arguments) << QStringLiteral("-case")
                                                                   << caseDir);
    // Waits at most 300000 ms, five minutes. A tool that does not start or does not end in time
    // counts as failed.
    const bool finished = process.waitForFinished(300000);
    const QByteArray log = process.readAll();
    QFile logFile(caseDir + QStringLiteral("/log.") + tool);
    if (logFile.open(QIODevice::WriteOnly))
        logFile.write(log);
    if (output)
        *output = QString::fromUtf8(log);
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // first.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool meshChecksOk(const QString& caseDir, QString* output)
{
    QString log;
    const bool ran = runFoamTool(caseDir, QStringLiteral("checkMesh"), {}, &log);
    if (output)
        *output = log;
    // checkMesh can exit normally after finding bad cells, so its closing verdict in the log is
    // needed as well.
    return ran && log.contains(QLatin1String("Mesh OK."));
}

bool writeCaseFile(const QString& path, const QString& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // The count is compared with the UTF-8 size, not the string length, since a letter such as é
    // is one character but two bytes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

// Copies the files with their relative paths; empty subfolders are not recreated. QFile::copy does
// not overwrite, so a file already in the target makes the copy fail, and the files copied before
// it stay.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// An unreadable file gives the same empty result as an empty one, which the readers below then
// treat as nothing found.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All three texts go in through one arg call, so a "%1" that happens to be in the body is left as
// it is; chained calls would replace it.
QString foamDictionary(const QString& object, const QString& body, const QString& foamClass)
{
    return QStringLiteral("FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                          "    class       %1;\n    object      %2;\n}\n\n%3")
        .arg(foamClass, object, body);
}

namespace {

// The scalars of the first "<key> uniform X;" (X repeated `count` times) or
// "<key> nonuniform List<scalar> N (...)" in the text; empty when there is none, or when
// a list does not hold N numbers.
QList<double> scalarsOf(const QString& text, const QString& key, int count)
{
    // The key goes into the pattern unescaped, so it must be a plain word. A vector such as
    // "uniform (0 0 1)" does not match, since the value may hold no spaces.
    const QRegularExpression uniform(QStringLiteral("\\b%1\\s+uniform\\s+([^;\\s]+)\\s*;").arg(key));
    const QRegularExpression list(
        QStringLiteral("\\b%1\\s+nonuniform\\s+List<scalar>\\s*(\\d+)\\s*\\(([^)]*)\\)").arg(key));
    QList<double> values;
    if (const QRegularExpressionMatch u = uniform.match(text); u.hasMatch()) {
        // Expanding the single value lets callers compare face by face, whichever form was
        // written: "uniform 3" with a count of 4 gives 3, 3, 3, 3.
        for (int i = 0; i < count; ++i)
            values << u.captured(1).toDouble();
        return values;
    }
    const QRegularExpressionMatch l = list.match(text);
    if (!l.hasMatch())
        return {};
    for (const QString& number :
         l.captured(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        values << number.toDouble();
    // The stated length guards against a list that was cut short: "3 (1 2 3)" gives three values,
    // "3 (1 2)" gives none.
    return values.size() == l.captured(1).toInt() ? values : QList<double>();
}

}  // namespace

QList<double> patchValues(const QString& file, const QString& patch, int faces)
{
    const QString text = QString::fromUtf8(fileBytes(file));
    // The search starts at boundaryField, so that nothing before it can pass for the patch.
    // Without that word the result is empty.
    const qsizetype boundary = text.indexOf(QStringLiteral("boundaryField"));
    const QRegularExpression head(
        QStringLiteral("\\n\\s*%1\\s*\\n\\s*\\{").arg(QRegularExpression::escape(patch)));
    const QRegularExpressionMatch block = head.match(text, boundary);
    if (boundary < 0 || !block.hasMatch())
        return {};
    // The patch's own closing brace is known by its indent of four spaces, as OpenFOAM writes it;
    // braces nested deeper do not end the block.
    const qsizetype end = text.indexOf(QStringLiteral("\n    }"), block.capturedEnd());
    return scalarsOf(text.mid(block.capturedEnd(), end - block.capturedEnd()),
                     QStringLiteral("value"), faces);
}

QList<double> internalValues(const QString& file, int cells)
{
    return scalarsOf(QString::fromUtf8(fileBytes(file)), QStringLiteral("internalField"), cells);
}

// The pattern may not cross a closing brace, so the nFaces of the next patch is never taken. Zero
// means an empty patch as well as a missing patch or file.
int patchFaces(const QString& boundaryFile, const QString& patch)
{
    const QRegularExpression block(QStringLiteral("\\n\\s*%1\\s*\\n\\s*\\{[^}]*\\bnFaces\\s+(\\d+)")
                                       .arg(QRegularExpression::escape(patch)));
    const QRegularExpressionMatch m = block.match(QString::fromUtf8(fileBytes(boundaryFile)));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Makes a box from the origin to (length, height, depth) as a single block. Vertices 0 to 3 lie at
// z = 0 and 4 to 7 above them at z = depth, so nx, ny and nz count cells along x, y and z. Inlet
// and outlet are the two x ends, walls the two y sides, front and back the two z sides.
bool makeChannelMesh(const QString& caseDir, const ChannelLayout& s)
{
    const QString l = number(s.length), h = number(s.height), d = number(s.depth);
    const auto patch = [](const ChannelPatch& p, const char* faces) {
        return QStringLiteral("    %1 { type %2; faces (%3); }\n").arg(p.name, p.type,
                                                                       QLatin1String(faces));
    };
    QString blockMesh =
        QStringLiteral("convertToMeters 1;\nvertices\n(\n    (0 0 0) (%1 0 0) (%1 %2 0) (0 %2 0)\n"
                       "    (0 0 %3) (%1 0 %3) (%1 %2 %3) (0 %2 %3)\n);\n"
                       "blocks ( hex (0 1 2 3 4 5 6 7) (%4 %5 %6) simpleGrading (1 1 1) );\n"
                       "edges ();\nboundary\n(\n")
            .arg(l, h, d)
            .arg(s.nx)
            .arg(s.ny)
            .arg(s.nz);
    // Patches of the same name are merged: one patch can cover several sides.
    QList<QPair<ChannelPatch, QStringList>> sides{{s.inlet, {"(0 4 7 3)"}},
                                                 {s.outlet, {"(1 2 6 5)"}},
                                                 {s.walls, {"(0 1 5 4)", "(3 7 6 2)"}},
                                                 {s.front, {"(0 3 2 1)"}},
                                                 {s.back, {"(4 5 6 7)"}}};
    // If front and back share a name, the result is one patch with the faces (0 3 2 1) and (4 5 6
    // 7). The type of the first side is kept, so sides of one name should agree on it.
    QList<QPair<ChannelPatch, QStringList>> merged;
    for (const auto& side : sides) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const auto& m) { return m.first.name == side.first.name; });
        if (it == merged.end())
            merged.append(side);
        else
            it->second += side.second;
    }
    // The Latin-1 bytes live only until the end of this statement; patch has copied them into its
    // string by then.
    for (const auto& m : merged)
        blockMesh += patch(m.first, m.second.join(QLatin1Char(' ')).toLatin1().constData());
    blockMesh += QStringLiteral(");\nmergePatchPairs ();\n");
    return makeBlockMesh(caseDir, blockMesh);
}

// Writes the control, scheme and solution dictionaries before blockMesh runs, as OpenFOAM tools
// read controlDict on starting. The chain stops at the first failure. The tools run later on the
// same case use these files again.
bool makeBlockMesh(const QString& caseDir, const QString& blockMeshBody)
{
    const QString system = caseDir + QStringLiteral("/system/");
    return writeCaseFile(system + QStringLiteral("controlDict"),
                         foamDictionary(QStringLiteral("controlDict"),
                                        QString::fromLatin1(kControlDict))) &&
           writeCaseFile(system + QStringLiteral("fvSchemes"),
                         foamDictionary(QStringLiteral("fvSchemes"),
                                        QString::fromLatin1(kFvSchemes))) &&
           writeCaseFile(system + QStringLiteral("fvSolution"),
                         foamDictionary(QStringLiteral("fvSolution"),
                                        QString::fromLatin1(kFvSolution))) &&
           writeCaseFile(system + QStringLiteral("blockMeshDict"),
                         foamDictionary(QStringLiteral("blockMeshDict"), blockMeshBody)) &&
           runFoamTool(caseDir, QStringLiteral("blockMesh"));
}

// Makes one cell zone for each box. A cell belongs to a box when its centre lies inside, so the
// box need not follow the cell faces.
bool addCellZones(const QString& caseDir, const QList<BoxZone>& zones)
{
    QString actions = QStringLiteral("actions\n(\n");
    for (const BoxZone& z : zones)
        actions += QStringLiteral("    { name %1; type cellZoneSet; action new; source boxToCell; "
                                  "sourceInfo { box %2 %3; } }\n")
                       .arg(z.name, vectorText(z.min), vectorText(z.max));
    actions += QStringLiteral(");\n");
    return writeCaseFile(caseDir + QStringLiteral("/system/topoSetDict"),
                         foamDictionary(QStringLiteral("topoSetDict"), actions)) &&
           runFoamTool(caseDir, QStringLiteral("topoSet"));
}

// Turns the internal mesh faces in the plane at x into a pair of patches of the given type. Faces
// are chosen by their centres within 1e-4 of x, for 0.4 from 0.3999 to 0.4001, so x must fall on a
// plane of cell faces. The other two directions reach 1000 either way, which covers the whole
// section of a small channel.
bool addBaffle(const QString& caseDir, const QString& name, double x, const QString& patchType)
{
    const QString zone = name + QStringLiteral("Faces");
    const QString topo =
        QStringLiteral("actions\n(\n"
                       "    { name %1; type faceSet; action new; source boxToFace; "
                       "sourceInfo { box (%2 -1e3 -1e3) (%3 1e3 1e3); } }\n"
                       "    { name %1; type faceZoneSet; action new; source setToFaceZone; "
                       "sourceInfo { faceSet %1; } }\n);\n")
            .arg(zone, number(x - 1e-4), number(x + 1e-4));
    // createBaffles takes its faces from a face zone, which is why topoSet first collects a face
    // set and then converts it. For "screen" the zone is "screenFaces".
    const QString baffles = QStringLiteral("internalFacesOnly true;\n\nbaffles\n{\n    %1\n    {\n"
                                           "        type     faceZone;\n"
                                           "        zoneName %2;\n"
                                           "        patchPairs { type %3; }\n    }\n}\n")
                                .arg(name, zone, patchType);
    // The topoSetDict of an earlier call is replaced, which does no harm because its zones are
    // already stored with the mesh. With -overwrite the changed mesh stays in constant/polyMesh
    // instead of going to a new time folder.
    return writeCaseFile(caseDir + QStringLiteral("/system/topoSetDict"),
                         foamDictionary(QStringLiteral("topoSetDict"), topo)) &&
           runFoamTool(caseDir, QStringLiteral("topoSet")) &&
           writeCaseFile(caseDir + QStringLiteral("/system/createBafflesDict"),
                         foamDictionary(QStringLiteral("createBafflesDict"), baffles)) &&
           runFoamTool(caseDir, QStringLiteral("createBaffles"), {QStringLiteral("-overwrite")});
}

// Splits by cell zones alone, so the zones must exist already, for example from addCellZones.
bool splitRegions(const QString& caseDir)
{
    return runFoamTool(caseDir, QStringLiteral("splitMeshRegions"),
                       {QStringLiteral("-cellZonesOnly"), QStringLiteral("-overwrite")});
}

}  // namespace vrix::test
