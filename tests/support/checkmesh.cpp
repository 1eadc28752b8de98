/*
 * Runs checkMesh as a child process and picks its verdict and figures out of the printed text with
 * regular expressions. A run that does not start or times out returns early with ran still false.
 * Figures missing from the text keep the report's defaults.
 */
#include "support/checkmesh.h"

#include "platform/openfoam.h"

#include <QProcess>
#include <QRegularExpression>

namespace vrix::test {

namespace {

// The first number after `pattern` (full floating-point syntax: checkMesh prints exponents).
bool numberAfter(const QString& text, const QString& pattern, double& value)
{
    // The pattern is itself a regular expression and must hold no capturing group, because the
    // number is read from group 1. "Max aspect ratio = 1.2e+01" gives 12. Without a match the
    // value is left untouched.
    const QRegularExpression re(pattern +
                                QStringLiteral(R"(\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?))"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    value = m.captured(1).toDouble(&ok);
    return ok;
}

}  // namespace

bool checkMeshAvailable()
{
    const platform::OpenFoamInstall install = platform::openFoamInstall();
    return install.isValid() && install.hasExecutable(QStringLiteral("checkMesh"));
}

CheckMeshReport runCheckMesh(const QString& caseDir, int timeoutMs)
{
    CheckMeshReport report;
    const platform::OpenFoamInstall install = platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(caseDir);
    process.start(install.executable(QStringLiteral("checkMesh")),
                  {QStringLiteral("-case"), caseDir});
    if (!process.waitForStarted(30000))
        return report;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        // What was printed before the timeout is kept, so a failing test can show how far the tool
        // got.
        report.output = QString::fromLocal8Bit(process.readAll());
        return report;
    }
    report.output = QString::fromLocal8Bit(process.readAll());
    report.ran = process.exitStatus() == QProcess::NormalExit;
    report.exitCode = process.exitCode();
    // The leading line break ties the verdict to the start of a line.
    report.meshOk = report.output.contains(QRegularExpression(QStringLiteral(R"(\nMesh OK\.)")));
    double cells = -1;
    // The count is parsed as a double, so it is converted here; without a match it stays at -1.
    if (numberAfter(report.output, QStringLiteral(R"(\n\s*cells:)"), cells))
        report.cells = qint64(cells);
    numberAfter(report.output, QStringLiteral(R"(Total volume =)"), report.totalVolume);
    numberAfter(report.output, QStringLiteral(R"(Max aspect ratio =)"), report.maxAspectRatio);
    numberAfter(report.output, QStringLiteral(R"(Mesh non-orthogonality Max:)"),
                report.maxNonOrthogonality);
    numberAfter(report.output, QStringLiteral(R"(Max skewness =)"), report.maxSkewness);
    return report;
}

}  // namespace vrix::test
