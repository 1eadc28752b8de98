/*
 * Builds throwaway projects for the boundary dialog tests and drives the dialogs' widgets by
 * object name. A test writes or links a mesh under the project folder, lets a dialog work on it,
 * and then reads back a patch's block or the recorded prompt messages.
 */
#include "setup/dialogs/boundaryfixture.h"

#include "setup/model/foamcases.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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
    // Each patch has 4 faces, so the start faces run on without gaps: 100 for the first patch, 104
    // for the second.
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
    // QFile::link does not replace an existing entry, so this returns false once the project has a
    // Mesh folder, for example after writeBoundary.
    return QFile::link(caseDir, meshDir());
}

QString BoundaryProject::patchBlock(const QString& patch) const
{
    const QString text = QString::fromUtf8(fileBytes(boundary()));
    // Group 2 leaves out the newline before the name line. The block ends at the first closing
    // brace, so it must not contain nested braces. An unknown patch gives an empty string.
    const QRegularExpression block(QStringLiteral(R"((^|\n)([ \t]*%1[ \t]*\n[ \t]*\{[^}]*\}))")
                                       .arg(QRegularExpression::escape(patch)));
    return block.match(text).captured(2);
}

QLineEdit* FormDriver::edit(const char* name) const
{
    return child<QLineEdit>(name);
}

QComboBox* FormDriver::combo(const char* name) const
{
    return child<QComboBox>(name);
}

void FormDriver::type(const char* name, const QString& text) const
{
    // Key clicks pass through the input's validator, which setText would bypass. The named input
    // must exist in the form.
    edit(name)->clear();
    QTest::keyClicks(edit(name), text);
}

void FormDriver::click(const char* button) const
{
    child<QPushButton>(button)->click();
}

QStringList FormDriver::items(const char* name) const
{
    QStringList texts;
    for (int i = 0; i < combo(name)->count(); ++i)
        texts << combo(name)->itemText(i);
    return texts;
}

void expectOneWarning(const ScriptedPrompt& prompt, const QString& title, const QString& text)
{
    // Guards the indexing below. A fatal failure leaves only this function, and the calling test
    // runs on.
    ASSERT_EQ(prompt.messages.size(), 1) << prompt.texts().join('|').toStdString();
    EXPECT_EQ(prompt.messages[0].icon, Prompt::Icon::Warning);
    EXPECT_EQ(prompt.messages[0].title, title);
    EXPECT_EQ(prompt.messages[0].text, text);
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
