/*
 * Loads small OpenFOAM cases with damaged files into Post and checks what the user gets: log
 * warnings, message boxes, the fields left in the volume grid and the values in the report panel.
 * The helpers at the top rewrite field files on disk, and the damage is always done before the
 * load. The first test goes through a table of damages, each with its own check, on copies of one
 * good case. The second puts infinite values into known cells and follows them through planes, a
 * line, surface integrals and a probe point up to the saved report.
 */
#include "post/model/post.h"
#include "post/resultcases.h"
#include "setup/model/foamcases.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkUnstructuredGrid.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using vrix::test::fileBytes;
using vrix::test::writeCaseFile;

// The bytes are read before the file is opened, because WriteOnly empties it. A missing or empty
// file gives false, so a case cannot pass without its damage; 101 bytes leave 50.
bool truncateHalf(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) &&
           file.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
}

// Joins the warnings into one text. A check that compares the whole text, or anchors it at both
// ends, thus also fails when an extra warning turns up.
QString warningsOf(const QStringList& lines)
{
    return lines.filter("Warning").join('\n');
}

// The internal list of an ASCII field file, one entry per line, with entries replaced.
bool replaceListEntries(const QString& path, const QMap<int, QString>& entries)
{
    QStringList lines = QString::fromUtf8(fileBytes(path)).split('\n');
    int first = -1;
    // The list starts on the line after the one that holds just an opening bracket. Without such a
    // line indexOf gives -1 and first becomes 0, which ends the loop and is refused below, as is a
    // file without internalField.
    for (int i = 0; i < lines.size() && first < 0; ++i)
        if (lines[i].startsWith("internalField"))
            first = int(lines.indexOf("(", i)) + 1;
    if (first <= 0)
        return false;
    // The keys are cell numbers counted from zero, so key 3 replaces the fourth entry. They must
    // lie inside the list, as nothing checks them against its end.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        lines[first + it.key()] = it.value();
    return writeCaseFile(path, lines.join('\n'));
}

// The scalar field file with its internal list written in binary, as a run with writeFormat
// binary leaves it; the given entries become NaN.
bool writeBinaryWithNaN(const QString& path, const QList<int>& nanEntries)
{
    // Splits the file at internalField and at the brackets of its list. This works for scalars
    // only, since the entries of a vector list have brackets of their own and the first closing
    // one would end the search too early.
    const QByteArray text = fileBytes(path);
    const qsizetype at = text.indexOf("internalField");
    const qsizetype open = text.indexOf('(', at), close = text.indexOf(')', open);
    if (at < 0 || open < 0 || close < 0)
        return false;
    QList<double> values;
    for (const QByteArray& entry : text.mid(open + 1, close - open - 1).simplified().split(' '))
        values << entry.toDouble();
    for (int i : nanEntries)
        values[i] = std::numeric_limits<double>::quiet_NaN();
    // The header has to announce binary, or the reader would take the raw bytes for text. The
    // replacement depends on the exact spacing of the format line.
    QByteArray out = text.left(at).replace("format      ascii;", "format      binary;");
    out += "internalField   nonuniform List<scalar> " + QByteArray::number(values.size()) + "(";
    // The values go in as they lie in memory, eight bytes each with no separators, so 64 cells
    // take 512 bytes.
    out.append(reinterpret_cast<const char*>(values.constData()),
               values.size() * qsizetype(sizeof(double)));
    // Goes on from the closing bracket, which ends the binary list and keeps the rest of the file
    // as it was.
    out += text.mid(close);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// A field file that the reader passes over: the load names it in the log and goes on without
// its field.
auto leftOutP(const char* why)
{
    // The reason is placed in a regular expression, so it must hold no special characters. The
    // pattern is anchored at both ends and its path part cannot cross a line break, so this has to
    // be the only warning. U must still be there, which shows that one bad file costs only its own
    // field.
    return [why](const Post& post, const QStringList& log, const QStringList& boxes) {
        ASSERT_NE(post.volumeGrid(), nullptr);
        EXPECT_EQ(post.volumeGrid()->GetCellData()->GetArray("p"), nullptr);
        EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("U"), nullptr);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[⚠️ Warning\\] Result "
                                                      "file could not be read; its field is left "
                                                      "out: \\S+/Solution/3/p %1$")
                                           .arg(QLatin1String(why)))
                        .match(warningsOf(log))
                        .hasMatch())
            << log.join('\n').toStdString();
        EXPECT_TRUE(boxes.isEmpty());
    };
}

// Each damage is done to a fresh laminar case; the load must give its message, keep going
// where it can, and leave the project file and the report document as they were.
TEST(PostBadInput, DamagedCaseFilesGiveTheirMessages)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    // The damage gets the folder of the copied case and returns false if it could not be done,
    // which fails the test before any load. The check gets the loaded Post, the captured log lines
    // and the texts of the message boxes.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> damage;
        std::function<void(const Post&, const QStringList&, const QStringList&)> check;
    };
    const std::vector<Case> cases{
        {"torn U", [](const QString& c) { return truncateHalf(c + "/3/U"); },
         [](const Post& post, const QStringList& log, const QStringList& boxes) {
             // The grid is asserted first because the next lines go through its pointer; a torn
             // field must not cost the mesh.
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
             // The pattern takes everything up to the first semicolon, so the whole list is
             // swapped for the short form that repeats one value for all 64 cells. In a text file
             // the reader refuses nan, and p is left out.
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
        {"empty p", [](const QString& c) { return writeCaseFile(c + "/3/p", ""); },
         leftOutP("is empty")},
        {"garbage p",
         [](const QString& c) { return writeCaseFile(c + "/3/p", "\x01\x7f}{ 4.5 (("); },
         leftOutP("has no OpenFOAM file header")},
        {"p as a folder",
         [](const QString& c) { return QFile::remove(c + "/3/p") && QDir().mkpath(c + "/3/p"); },
         leftOutP("is a folder")},
        // Binary files carry NaN as it is; the reader takes it.
        {"binary NaN in p",
         [](const QString& c) {
             return writeBinaryWithNaN(c + "/3/p", {5, 9});
         },
         [](const Post& post, const QStringList& log, const QStringList&) {
             ASSERT_NE(post.volumeGrid(), nullptr);
             vtkDataArray* p = post.volumeGrid()->GetCellData()->GetArray("p");
             ASSERT_NE(p, nullptr);
             // The NaN stays in the array. The warning only promises to leave it out of ranges and
             // averages, not to replace it.
             EXPECT_TRUE(std::isnan(p->GetComponent(5, 0)));
             // The wall and symmetry faces of those cells take the cells' values.
             EXPECT_EQ(warningsOf(log).toStdString(),
                       "[⚠️ Warning] Result field 'p' at time 3 holds values that "
                       "are not finite numbers in 2 cells and 3 boundary faces; they are left "
                       "out of ranges and averages.");
         }},
        {"inf on the outlet",
         [](const QString& c) {
             QString text = QString::fromUtf8(fileBytes(c + "/3/p"));
             const qsizetype outlet = text.indexOf("outlet");
             const qsizetype value = text.indexOf("value", outlet);
             // The search for value starts at the outlet entry, so patches listed before it keep
             // theirs. The text is replaced up to, but not including, the semicolon that ends the
             // entry.
             return outlet > 0 && value > 0 &&
                    writeCaseFile(c + "/3/p", text.replace(value, text.indexOf(';', value) - value,
                                                           "value uniform -1e999"));
         },
         [](const Post&, const QStringList& log, const QStringList&) {
             EXPECT_EQ(warningsOf(log).toStdString(),
                       "[⚠️ Warning] Result field 'p' at time 3 holds values that "
                       "are not finite numbers in 8 boundary faces; they are left out of ranges "
                       "and averages.");
         }},
        // A full disk leaves time folders with only "uniform" or with empty files.
        {"newest times without fields",
         [](const QString& c) {
             return writeCaseFile(c + "/4/uniform/time", "FoamFile {}\n") &&
                    writeCaseFile(c + "/5/p", "") && writeCaseFile(c + "/5/U", "");
         },
         [](const Post& post, const QStringList& log, const QStringList&) {
             // All three times stay in the list that can be chosen from; only the time shown falls
             // back to 3. The warning names the skipped times from the newest down.
             EXPECT_EQ(post.savedTimes(), QStringList({"3", "4", "5"}));
             EXPECT_EQ(post.currentTime(), "3");
             ASSERT_NE(post.volumeGrid(), nullptr);
             EXPECT_NE(post.volumeGrid()->GetCellData()->GetArray("p"), nullptr);
             EXPECT_EQ(warningsOf(log).toStdString(),
                       "[⚠️ Warning] Result times 5, 4 hold no fields and are "
                       "skipped; the newest time with fields, 3, is shown.");
         }},
        {"newest time empty", [](const QString& c) { return QDir().mkpath(c + "/4"); },
         [](const Post& post, const QStringList& log, const QStringList&) {
             EXPECT_EQ(post.currentTime(), "3");
             // One skipped time is worded in the singular, unlike the two times in the case above.
             EXPECT_TRUE(warningsOf(log).endsWith(
                 "Result time 4 holds no fields and is skipped; the newest time with fields, 3, "
                 "is shown."))
                 << log.join('\n').toStdString();
         }},
        {"torn faces",
         [](const QString& c) { return truncateHalf(c + "/constant/polyMesh/faces"); },
         [](const Post& post, const QStringList& log, const QStringList& boxes) {
             // Without faces there is no mesh to show, so unlike a bad field this stops the load,
             // with one error in the log and one message box.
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
    // Both files are kept as bytes, so even a rewrite with the same content in another layout
    // would show up after a load.
    const QByteArray projectFile = fileBytes(project + "/demo.vrix");
    const QByteArray report = fileBytes(project + "/Result/report.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old copy has to go first: cp -r into an existing folder would put the new copy
        // inside it, and the load would see the damage of the case before.
        QDir(solution).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", {"-r", dir.path() + "/pristine", solution}), 0);
        ASSERT_TRUE(c.damage(solution));
        // The log capture and the prompt stand before Post, so they catch what the load reports
        // and, being destroyed in reverse order, outlive it.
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

// A finite number in the panel's text, of a size this small case's fields can have: an
// infinite cell value must not come back as a finite 1e38.
bool finiteText(const QString& text)
{
    // Takes the number before the first space and drops the unit. N/A does not parse and so gives
    // false, and the bound of 1e30 catches an infinity that was clamped to the largest single
    // precision value.
    bool ok = false;
    const double value = text.section(' ', 0, 0).toDouble(&ok);
    return ok && std::isfinite(value) && std::abs(value) < 1e30;
}

// 1e999 is beyond any number and 1e308 beyond the single precision the reader keeps: both load
// as inf. Each field is named once per time, and the panel's ranges, averages and flows leave
// the cells out or say that they cannot be computed.
TEST(PostBadInput, NonFiniteCellsAreNamedOnceAndKeptOutOfReports)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString project = dir.path() + "/Demo";
    const QString solution = project + "/Solution";
    ASSERT_TRUE(vrix::test::makeLaminarCase(solution));
    // Cells 3 and 11 lie at 0.3 < x < 0.4, cell 0 at the inlet.
    ASSERT_TRUE(replaceListEntries(solution + "/3/p", {{3, "1e999"}, {11, "-1e999"}}));
    ASSERT_TRUE(replaceListEntries(solution + "/3/U", {{0, "(1e308 0 0)"}}));
    vrix::test::LogCapture log;
    vrix::test::ScopedPrompt prompt;
    Post post;
    post.setPath(project);
    post.loadResults(solution);
    ASSERT_NE(post.volumeGrid(), nullptr);
    // The lists are compared whole, so the order counts as well: U comes before p, each exactly
    // once.
    const QStringList expected{
        "[⚠️ Warning] Result field 'U' at time 3 holds values that are not finite numbers in 1 "
        "cell and 1 boundary face; they are left out of ranges and averages.",
        "[⚠️ Warning] Result field 'p' at time 3 holds values that are not finite numbers in 2 "
        "cells and 3 boundary faces; they are left out of ranges and averages."};
    EXPECT_EQ(log.lines.filter("Warning"), expected) << log.lines.join('\n').toStdString();
    // Choosing the time that is already shown must not repeat the warnings.
    post.setResultTime("3");
    EXPECT_EQ(log.lines.filter("Warning"), expected) << log.lines.join('\n').toStdString();

    // The last argument picks the kind: 3 adds a plane, 2 one end of a line and 1, further down, a
    // probe point. Planes are numbered in the order they are added, and the reports below ask for
    // them by that number.
    post.setGeoPost(0.35, 0, 0, 3);  // plane 1 through the cells of p
    post.setGeoPost(0.05, 0, 0, 3);  // plane 2 through the cell of U
    post.setGeoPost(0.0, 0.05, 0.05, 2);
    // The line runs from x = 0 to 0.8 through cells 0 and 3, so it meets both the bad velocity and
    // one of the bad pressures.
    post.setGeoPost(0.8, 0.05, 0.05, 2);  // Ln1 along the lowest cells
    const struct {
        // Plane 1 cuts the bad cells of p and plane 2 the bad cell of U. pTotAbs is asked for on
        // both, since it has to stay finite whichever of the two fields is broken.
        int plane;
        const char* field;
    } planes[] = {{1, "p"}, {1, "pAbs"}, {1, "pTotAbs"}, {2, "Umag"}, {2, "Ux"}, {2, "pTotAbs"}};
    QSignalSpy scalar(&post, &Post::setScalarReportValue);
    QSignalSpy line(&post, &Post::setResultValue);
    for (const auto& row : planes)
        for (const char* type : {"area average", "min", "max"}) {
            post.onSurfaceReportRequest(false, "", row.plane, row.field, type);
            post.onLineReportRequest("Ln1", row.field, type);
            // Guards last(), which must not be called on an empty list. The spies keep collecting
            // over all rounds, so the newest entry is the answer to the request just made.
            ASSERT_FALSE(scalar.isEmpty());
            ASSERT_FALSE(line.isEmpty());
            EXPECT_TRUE(finiteText(scalar.last()[0].toString()))
                << row.field << " " << type << ": " << scalar.last()[0].toString().toStdString();
            EXPECT_TRUE(finiteText(line.last()[0].toString()))
                << row.field << " " << type << ": " << line.last()[0].toString().toStdString();
        }
    // A flow or force through such cells has no value.
    QSignalSpy integral(&post, &Post::setIntegralReportValue);
    // A sum cannot leave a cell out as an average can, because the total would be wrong without
    // notice. Plane 2 meets the infinite velocity and the walls carry infinite pressure, so both
    // give N/A; plane 1 has bad pressure only, and its flow stays finite.
    post.onSurfaceReportRequest(false, "", 2, "", "volumetric flow");
    post.onSurfaceReportRequest(true, "walls", 0, "p", "pressure force");
    post.onSurfaceReportRequest(false, "", 1, "", "volumetric flow");
    // One answer for each request, so the index below is the order of the requests.
    ASSERT_EQ(integral.size(), 3);
    EXPECT_EQ(integral[0][0].toString(), "N/A");
    EXPECT_EQ(integral[1][0].toString(), "N/A");
    EXPECT_TRUE(finiteText(integral[2][0].toString())) << integral[2][0].toString().toStdString();

    // A probe point in such a cell: N/A in the panel, the point and the report, as a flow.
    ASSERT_TRUE(QDir().mkpath(project + "/Result"));
    // The point lies in cell 3, whose pressure is infinite. Its label is then read back from Post,
    // which assigns it.
    post.setGeoPost(0.35, 0.05, 0.05, 1);
    const QString label = post.points().last().label;
    // A new spy, so that the count starts at zero; the one above already holds the answers for the
    // line.
    QSignalSpy probed(&post, &Post::setResultValue);
    post.onPostPointSelected("p", label, true);
    ASSERT_EQ(probed.size(), 1);
    EXPECT_EQ(probed[0][0].toString(), "N/A");
    EXPECT_EQ(post.points().last().value, "N/A");
    // The report file must hold the same text as the panel, as a string under result and points.
    const QJsonArray saved = QJsonDocument::fromJson(fileBytes(project + "/Result/report.json"))
                                 .object()["result"]
                                 .toObject()["points"]
                                 .toArray();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.last().toObject()["value"].toString(), "N/A");
}

}  // namespace
