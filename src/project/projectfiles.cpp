/*
 * Holds the common ground of reading and writing project files: the fixed names of sections and
 * stages, the check of file names, and the way from JSON file to object and back. Reading goes
 * through readJsonObjectFile, which loads the bytes within a size limit and passes them to
 * parseJsonObject; a syntax error is then placed by jsonErrorPosition. The helpers for status,
 * header and unknown keys change objects in memory only, so nothing reaches the disk until
 * writeJsonObjectFile is called.
 */
#include "project/projectfiles.h"

#include "base/logger.h"
#include "platform/atomicfile.h"
#include "platform/backgroundwrites.h"
#include "platform/jsonwriter.h"
#include "project/fileread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cstring>

// The section, word and folder lists run in step: index 1 is "02_Mesh", "mesh" and "Mesh". A
// change of order or length in one has to be made in all three.
const QStringList& projectSectionKeys()
{
    static const QStringList keys{QStringLiteral("01_Geometry"), QStringLiteral("02_Mesh"),
                                  QStringLiteral("03_Setup"), QStringLiteral("04_Solution"),
                                  QStringLiteral("05_Result")};
    return keys;
}

const QStringList& projectStageWords()
{
    static const QStringList words{QStringLiteral("geometry"), QStringLiteral("mesh"),
                                   QStringLiteral("setup"), QStringLiteral("solution"),
                                   QStringLiteral("result")};
    return words;
}

const QStringList& projectStageFolders()
{
    static const QStringList folders{QStringLiteral("Geometry"), QStringLiteral("Mesh"),
                                     QStringLiteral("Setup"), QStringLiteral("Solution"),
                                     QStringLiteral("Result")};
    return folders;
}

// Both slashes are refused on every platform. A null character is refused because system calls
// that take C strings would end the name there. Dots within a longer name, as in "a..b", are
// accepted.
bool isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool acceptFileName(const QString& name, const QString& purpose)
{
    if (isSafeFileName(name))
        return true;
    Logger::instance().log(
        1, QString(),
        QStringLiteral("Refused %1 \"%2\": it cannot be a file name inside the project folder.")
            .arg(purpose, name));
    return false;
}

// The empty name is tested first, so leaving the name out logs nothing.
bool acceptOptionalFileName(const QString& name, const QString& purpose)
{
    return name.isEmpty() || acceptFileName(name, purpose);
}

QStringList listFolderFiles(const QString& folder, const QStringList& filters, bool withSymLinks)
{
    const QDir dir(folder);
    // QDir takes an empty path as the current directory, so without this test an empty folder name
    // would list the program's working directory.
    if (folder.isEmpty() || !dir.exists())
        return {};
    QDir::Filters kind = QDir::Files;
    if (!withSymLinks)
        kind |= QDir::NoSymLinks;
    QStringList result;
    // One listing per filter keeps the groups in filter order. With "*.stl" and then "a*", the
    // files a.stl, a.txt and b.stl come out as a.stl, b.stl, a.txt: the second match of a.stl is
    // skipped.
    for (const QString& filter : filters) {
        QStringList names = dir.entryList(QStringList{filter}, kind);
        std::sort(names.begin(), names.end());
        for (const QString& n : names)
            if (!result.contains(n))
                result.append(n);
    }
    return result;
}

QString projectTimestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd, HH:mm:ss"));
}

QJsonObject newProjectDocument(const QString& createdAt)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("00"),
               QJsonObject{{QStringLiteral("current"), QStringLiteral("geometry")},
                           {QStringLiteral("state"), QStringLiteral("idle")},
                           {QStringLiteral("simulation_type"), 1}});
    for (const QString& section : projectSectionKeys())
        doc.insert(section, QJsonObject());
    doc.insert(QStringLiteral("# Created at"), createdAt);
    return doc;
}

QString jsonErrorPosition(const QByteArray& text, qsizetype offset)
{
    // Keeps the byte loop below inside the text when the offset lies past its end.
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    const qsizetype lineStart = text.lastIndexOf('\n', offset - 1) + 1;
    const qsizetype line = text.left(lineStart).count('\n') + 1;
    // Columns count characters, not bytes: UTF-8 continuation bytes are not counted.
    qsizetype column = 1;
    // In UTF-8 "é" is the bytes C3 A9; A9 masked with C0 gives 80 and is skipped, so the letter
    // adds one column.
    for (qsizetype i = lineStart; i < offset; ++i)
        if ((uchar(text.at(i)) & 0xC0) != 0x80)
            ++column;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// `object` is assigned only on success; on false it keeps what it held before.
bool parseJsonObject(const QByteArray& text, const QString& path, QJsonObject& object,
                     QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (!doc.isObject()) {
        if (!error)
            return false;
        // The text is valid JSON but its root is something else, such as an array, so there is no
        // position to report.
        if (parseError.error == QJsonParseError::NoError) {
            *error = QStringLiteral("%1 does not hold a JSON object.").arg(path);
            return false;
        }
        qsizetype at = parseError.offset;
        QString what = parseError.errorString();
        if (parseError.error == QJsonParseError::IllegalNumber) {
            // The parser stops behind a number it cannot hold (1e400 overflows a double): the
            // number is named where it starts.
            const auto inNumber = [](char c) {
                // strchr also finds the null that ends its own word, so a null byte in the text
                // has to be ruled out first.
                return c != '\0' && std::strchr("0123456789+-.eE", c) != nullptr;
            };
            at = std::clamp<qsizetype>(at, 0, text.size());
            while (at > 0 && inNumber(text.at(at - 1)))
                --at;
            qsizetype end = at;
            while (end < text.size() && inNumber(text.at(end)))
                ++end;
            what += QStringLiteral(" %1").arg(QString::fromLatin1(text.mid(at, end - at)));
        }
        *error = QStringLiteral("%1 is not valid JSON: %2 at %3.")
                     .arg(path, what, jsonErrorPosition(text, at));
        return false;
    }
    object = doc.object();
    return true;
}

bool readJsonObjectFile(const QString& path, QJsonObject& object, QString* error)
{
    QByteArray bytes;
    // Parsing starts only after a successful read, so `error` comes from the step that failed.
    return readRegularFile(path, projectFileLimit(), bytes, error) &&
           parseJsonObject(bytes, path, object, error);
}

bool writeJsonObjectFile(const QString& path, const QJsonObject& object,
                         vrix::platform::WriteFailure* failure)
{
    // Waits first, so that this save comes after the writes already handed to the background.
    vrix::platform::waitForBackgroundWrites();
    // Written as it is formatted: a project file runs to tens of megabytes, and a buffer that
    // large would be faulted in page by page on every save.
    return vrix::platform::writeFileAtomically(
        path,
        [&object](const vrix::platform::PieceWriter& write) {
            return writeIndentedJson(object, write);
        },
        nullptr, failure);
}

// Only the top level is merged: a member present in both is taken whole from `written`, nested
// keys included. Stored a, b and c with a written a and b dropped give the new a and the old c. A
// key the writer stops writing comes back unless it is named in `dropped`.
QJsonObject withUnknownKeysOf(const QJsonObject& stored, QJsonObject written,
                              std::initializer_list<const char*> dropped)
{
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (!written.contains(it.key()) && !textIsOneOf(it.key(), dropped))
            written.insert(it.key(), it.value());
    return written;
}

// Returns a copy, so the caller has to insert it under "00" again for the document to change. A
// key that is present keeps its value, whatever that is.
QJsonObject stageStatus(const QJsonObject& document, const QString& defaultState)
{
    QJsonObject status = document.value(QStringLiteral("00")).toObject();
    if (!status.contains(QStringLiteral("current")))
        status.insert(QStringLiteral("current"), QStringLiteral("geometry"));
    if (!status.contains(QStringLiteral("state")))
        status.insert(QStringLiteral("state"), defaultState);
    return status;
}

void setStageStatus(QJsonObject& status, const QString& current, const QString& state)
{
    status.insert(QStringLiteral("current"), current);
    status.insert(QStringLiteral("state"), state);
}

// Both values are replaced on each call; "# Created at" is left alone.
void stampProjectHeader(QJsonObject& document, const QString& folder)
{
    document.insert(QStringLiteral("# Project name"), projectBaseName(folder));
    document.insert(QStringLiteral("# Updated at"), projectTimestamp());
}

// Letter case counts, and an empty list matches nothing, so withUnknownKeysOf drops no key by
// default.
bool textIsOneOf(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text == QLatin1String(w))
            return true;
    return false;
}
