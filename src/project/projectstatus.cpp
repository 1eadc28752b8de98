/*
 * Reads the "00" member of a project file while parsing as little of it as it can. The scanner
 * steps through the top-level members until it meets that key, and only the value found goes to
 * the JSON parser. When the scan ends without it, the whole text is parsed instead, which also
 * supplies the error message.
 */
#include "project/fileread.h"
#include "project/jsonscan.h"
#include "project/projectfiles.h"

#include <QJsonDocument>
#include <QJsonParseError>

bool readProjectStatus(const QString& path, QJsonObject& status, QString* error)
{
    QFile file;
    if (!openRegularFile(path, projectFileLimit(), file, error))
        return false;
    JsonScanner scanner(file);
    QJsonParseError parseError{};
    JsonScanner::Member member;
    bool found = false;
    if (scanner.enterRoot())
        while (!found && scanner.nextMember(member))
            found = member.key == "00";
    if (found) {
        const QByteArray value =
            scanner.text().mid(member.valueStart, member.valueEnd - member.valueStart);
        // The value is wrapped in an object because fromJson takes no bare string or number. One
        // that is valid JSON but no object gives an empty status and still true.
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray("{\"00\":") + value + '}', &parseError);
        if (doc.isObject()) {
            status = doc.object().value(QStringLiteral("00")).toObject();
            return true;
        }
    } else {
        // No plain "00" at the top: only the whole document can tell what the file is.
        const QJsonDocument doc = QJsonDocument::fromJson(scanner.readAll(), &parseError);
        if (doc.isObject()) {
            status = doc.object().value(QStringLiteral("00")).toObject();
            return true;
        }
        if (parseError.error == QJsonParseError::NoError) {
            if (error)
                *error = QStringLiteral("%1 does not hold a JSON object.").arg(path);
            return false;
        }
    }
    if (error)
        *error = QStringLiteral("%1 is not valid JSON: %2.").arg(path, parseError.errorString());
    return false;
}
