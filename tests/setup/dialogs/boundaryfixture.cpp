#include "setup/dialogs/boundaryfixture.h"

#include "setup/model/foamcases.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vrix::test {

BoundaryProject::BoundaryProject() = default;

QString BoundaryProject::boundary() const
{
    return meshDir() + QStringLiteral("/constant/polyMesh/boundary");
}

bool BoundaryProject::writeBoundary(const QList<QPair<QString, QString>>& patches) const
{
    QString body = QString::number(patches.size()) + QStringLiteral("\n(\n");
    int start = 100;
    for (const auto& [name, type] : patches) {
        body += QStringLiteral("    %1\n    {\n        type            %2;\n"
                               "        inGroups        1(%2);\n"
                               "        nFaces          4;\n        startFace       %3;\n    }\n")
                    .arg(name, type)
                    .arg(start);
        start += 4;
    }
    body += QStringLiteral(")\n");
    return writeCaseFile(boundary(), foamDictionary(QStringLiteral("boundary"), body,
                                                    QStringLiteral("polyBoundaryMesh")));
}

bool BoundaryProject::linkMesh(const QString& caseDir) const
{
    return QFile::link(caseDir, meshDir());
}

QString BoundaryProject::patchBlock(const QString& patch) const
{
    const QString text = QString::fromUtf8(fileBytes(boundary()));
    const QRegularExpression block(QStringLiteral(R"((^|\n)([ \t]*%1[ \t]*\n[ \t]*\{[^}]*\}))")
                                       .arg(QRegularExpression::escape(patch)));
    return block.match(text).captured(2);
}

QString exampleCase(const QString& relative)
{
    const QString root = openfoamExamplesDir();
    if (root.isEmpty())
        return {};
    const QString dir = root + QLatin1Char('/') + relative;
    return QFile::exists(dir + QStringLiteral("/constant/polyMesh/boundary")) ? dir : QString();
}

}  // namespace vrix::test
