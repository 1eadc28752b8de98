#include "setup/model/meshreaders.h"
#include "setup/writers/decomposition.h"
#include "solver/dicttext.h"
#include "solver/regionprep.h"
#include "solver/solver.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// The cyclic patches of a boundary file, in file order.
QStringList cyclicPatches(const QString& boundaryPath)
{
    QStringList names;
    for (const auto& [name, type] : readBoundaryPatchTypes(boundaryPath))
        if (type == QLatin1String("cyclic"))
            names << name;
    return names;
}

// The cyclic pairs of the mesh (the fan and porous interfaces) kept whole on one rank each:
// where the split runs between the two halves of a face, decomposePar makes that face a
// processorCyclic one, which keeps no jump, and the fan's pressure rise, its swirl or the
// baffle's resistance would be lost there without a word.
void setCyclicConstraint(QString& text, const QStringList& cyclics)
{
    const QString blanked = blankCommentsAndStrings(text);
    int start = 0, close = 0;
    const QString block = cyclics.isEmpty()
                              ? QString()
                              : QStringLiteral("\n    vrixCyclicPairs\n    {\n        type    "
                                               "preservePatches;\n        patches (") +
                                    cyclics.join(QLatin1Char(' ')) + QStringLiteral(");\n    }\n");
    if (findNamedBlock(blanked, QStringLiteral("constraints"), 0, int(blanked.size()), &start,
                       &close))
        text.replace(start, close - start, block);
    else if (!cyclics.isEmpty())
        text += QStringLiteral("\nconstraints\n{") + block + QStringLiteral("}\n");
}

// One decomposeParDict: the count, and the hierarchical split of the mesh along its extents
// (the graph-based methods of this OpenFOAM build are stubs, and a dictionary naming one would
// let the run fall back to one process without a word), with the cyclic pairs kept whole.
bool rewriteDecomposeParDict(const QString& path, int cores, const QString& pointsPath)
{
    QString text;
    if (QFile::exists(path)) {
        if (!readUtf8File(path, &text))
            return false;
    } else {
        text = QStringLiteral("FoamFile\n{\n    version 2.0;\n    format ascii;\n    class dictionary;\n"
                              "    object decomposeParDict;\n}\nmethod scotch;\n");
    }
    const QString count = QStringLiteral("numberOfSubdomains %1;").arg(cores);
    static const QRegularExpression countEntry(
        QStringLiteral("(^|\\n)[ \\t]*numberOfSubdomains\\s+\\d+\\s*;"));
    QRegularExpressionMatch m = countEntry.match(text);
    if (m.hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + count);
    else
        text += QLatin1Char('\n') + count + QLatin1Char('\n');

    static const QRegularExpression methodEntry(QStringLiteral("(^|\\n)[ \\t]*method\\s+[^;]+;"));
    m = methodEntry.match(blankCommentsAndStrings(text));
    const QString method = QStringLiteral("method hierarchical;");
    if (m.hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + method);
    else
        text += method + QLatin1Char('\n');

    const auto n = hierarchicalFactors(cores, pointsExtent(readPolyMeshPoints(pointsPath)));
    const QString split = QStringLiteral("n (%1 %2 %3);").arg(n[0]).arg(n[1]).arg(n[2]);
    const QString blanked = blankCommentsAndStrings(text);
    int start = 0, close = 0;
    if (findNamedBlock(blanked, QStringLiteral("hierarchicalCoeffs"), 0, int(blanked.size()), &start,
                       &close)) {
        static const QRegularExpression splitEntry(QStringLiteral("\\bn\\s*\\([^)]*\\)\\s*;"));
        const QRegularExpressionMatch s = splitEntry.match(blanked.mid(start, close - start));
        if (s.hasMatch())
            text.replace(start + int(s.capturedStart()), int(s.capturedLength()), split);
        else
            text.insert(start, QStringLiteral("\n    ") + split);
    } else {
        text += QStringLiteral("hierarchicalCoeffs\n{\n    ") + split + QStringLiteral("\n}\n");
    }
    setCyclicConstraint(
        text, cyclicPatches(QFileInfo(pointsPath).absolutePath() + QStringLiteral("/boundary")));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

bool updateDecomposeParDict(const QString& casePath, int cores)
{
    if (cores < 1)
        return false;
    if (!rewriteDecomposeParDict(casePath + QStringLiteral("/system/decomposeParDict"), cores,
                                 casePath + QStringLiteral("/constant/polyMesh/points")))
        return false;
    // Region folders hold their own schemes; other folders of system (function objects) do not.
    for (const QString& region : regionSubfolders(casePath + QStringLiteral("/system")))
        if (QFile::exists(casePath + QStringLiteral("/system/") + region + QStringLiteral("/fvSchemes")) &&
            !rewriteDecomposeParDict(
                casePath + QStringLiteral("/system/") + region + QStringLiteral("/decomposeParDict"),
                cores, casePath + QStringLiteral("/constant/") + region + QStringLiteral("/polyMesh/points")))
            return false;
    return true;
}
