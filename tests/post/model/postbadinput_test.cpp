#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vtkCellData.h>
#include <vtkUnstructuredGrid.h>

#include <functional>
#include <vector>

namespace {

using vrix::test::fileBytes;
using vrix::test::writeCaseFile;

bool truncateHalf(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
           file.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
}

QString warningsOf(const QStringList& lines)
{
    return lines.filter("Warning").join('\n');
}

// Each damage is done to a fresh laminar case; the load must give its message, keep going
// where it can, and leave the project file and the report document as they were.
TEST(PostBadInput, DamagedCaseFilesGiveTheirMessages)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    struct Case {
        const char* name;
        std::function<bool(const QString&)> damage;
        std::function<void(const Post&, const QStringList&, const QStringList&)> check;
    };
    const std::vector<Case> cases{
        {"torn U", [](const QString& c) { return truncateHalf(c + "/3/U"); },
         [](const Post& post, const QStringList& log, const QStringList& boxes) {
             ASSERT_NE(post.volumeGrid(), nullptr);
             EXPECT_EQ(post.volumeGrid()->GetCellData()->GetArray("U"), nullptr);
             EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("p"), nullptr);
             // The reader's own text, without VTK's source location and object address.
             EXPECT_TRUE(QRegularExpression("\\[⚠️ Warning\\] Result file could not be read; its "
                                            "field is left out: Error reading line \\d+ of "
                                            "\\S+/Solution/3/U: Unexpected EOF$")
                             .match(warningsOf(log))
                             .hasMatch())
                 << log.join('\n').toStdString();
             EXPECT_TRUE(boxes.isEmpty());
         }},
        {"nan in p",
         [](const QString& c) {
             return writeCaseFile(c + "/3/p",
                                  QString::fromUtf8(fileBytes(c + "/3/p"))
                                      .replace(QRegularExpression("internalField[^;]*;"),
                                               "internalField nonuniform List<scalar> 64{nan};"));
         },
         [](const Post& post, const QStringList& log, const QStringList&) {
             ASSERT_NE(post.volumeGrid(), nullptr);
             EXPECT_EQ(post.volumeGrid()->GetCellData()->GetArray("p"), nullptr);
             EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("U"), nullptr);
             EXPECT_TRUE(warningsOf(log).contains("its field is left out")) << log.join('\n').toStdString();
         }},
        {"torn faces",
         [](const QString& c) { return truncateHalf(c + "/constant/polyMesh/faces"); },
         [](const Post& post, const QStringList& log, const QStringList& boxes) {
             EXPECT_EQ(post.volumeGrid(), nullptr);
             ASSERT_EQ(log.filter("[ERR047]").size(), 1) << log.join('\n').toStdString();
             EXPECT_TRUE(log.filter("[ERR047]")[0].contains("polyMesh/faces"));
             EXPECT_EQ(boxes.size(), 1);
         }},
        {"missing case.foam", [](const QString& c) { return QFile::remove(c + "/case.foam"); },
         [](const Post& post, const QStringList& log, const QStringList& boxes) {
             EXPECT_EQ(post.volumeGrid(), nullptr);
             EXPECT_EQ(log.filter("case.foam not found in Post").size(), 1);
             EXPECT_EQ(boxes, QStringList{"case.foam not found.\nPlease check the case folder."});
         }},
    };
    QTemporaryDir dir;
    const QString project = dir.path() + "/Demo";
    const QString solution = project + "/Solution";
    ASSERT_TRUE(vrix::test::makeLaminarCase(dir.path() + "/pristine"));
    ASSERT_TRUE(writeCaseFile(project + "/demo.vrix", "{\"00\": {\"current\": \"result\"}}\n"));
    ASSERT_TRUE(writeCaseFile(project + "/Result/report.json", "{\"mesh\": {\"cells\": 64}}\n"));
    const QByteArray projectFile = fileBytes(project + "/demo.vrix");
    const QByteArray report = fileBytes(project + "/Result/report.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(solution).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-r", dir.path() + "/pristine", solution}), 0);
        ASSERT_TRUE(c.damage(solution));
        vrix::test::LogCapture log;
        vrix::test::ScopedPrompt prompt;
        Post post;
        post.setPath(project);
        post.loadResults(solution);
        c.check(post, log.lines, prompt->texts());
        EXPECT_EQ(fileBytes(project + "/demo.vrix"), projectFile);
        EXPECT_EQ(fileBytes(project + "/Result/report.json"), report);
    }
}

}  // namespace
