#include "base/reportdocument.h"

#include "platform/atomicfile.h"

#include <QFile>
#include <QJsonDocument>

void mergeReportSection(const QString& projectFolder, const QString& section,
                        const QJsonObject& content)
{
    const QString path = projectFolder + QStringLiteral("/Result/report.json");
    QJsonObject document;
    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text))
        document = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    document.insert(section, content);
    vrix::platform::writeFileAtomically(path, QJsonDocument(document).toJson(QJsonDocument::Indented));
}
