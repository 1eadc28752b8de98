/*
 * Keeps a JSON document of named sections up to date by reading it whole, replacing one key and
 * writing it whole again. Both public functions go through writeSection and differ in one flag,
 * which decides whether an absent section is added.
 */
#include "base/reportdocument.h"

#include "platform/atomicfile.h"

#include <QFile>
#include <QJsonDocument>

namespace {

void writeSection(const QString& projectFolder, const QString& section, const QJsonObject& content,
                  bool onlyReplace)
{
    const QString path = projectFolder + QStringLiteral("/Result/report.json");
    QJsonObject document;
    QFile file(path);
    // Text that does not parse gives an empty object. A merge then writes a document with this
    // section alone, and a refresh finds no section to replace and returns.
    if (file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text))
        document = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // A section the document already holds as it is stays untouched, file and all.
    if (document.value(section) == QJsonValue(content) ||
        (onlyReplace && !document.contains(section)))
        return;
    document.insert(section, content);
    vrix::platform::writeFileAtomically(path, QJsonDocument(document).toJson(QJsonDocument::Indented));
}

}  // namespace

void mergeReportSection(const QString& projectFolder, const QString& section,
                        const QJsonObject& content)
{
    writeSection(projectFolder, section, content, false);
}

void refreshReportSection(const QString& projectFolder, const QString& section,
                          const QJsonObject& content)
{
    writeSection(projectFolder, section, content, true);
}
