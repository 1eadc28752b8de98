#include "project/fileread.h"
#include "project/projectfiles.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// Walks the top level of a JSON object as its bytes arrive, pulling more from the file only
// when the walk needs them. It recognises just enough of the grammar to step over a member's
// value; whatever it cannot follow is left to the full parser.
class StatusScanner {
public:
    explicit StatusScanner(QFile& file) : file_(file), remaining_(file.size()) {}

    // The raw bytes of the top-level member "00", when the walk reaches it.
    bool findStatus(QByteArray& value)
    {
        skipBom();
        if (!skipSpace() || at() != '{')
            return false;
        ++pos_;
        for (;;) {
            if (!skipSpace() || at() != '"')
                return false;
            const qsizetype keyStart = pos_ + 1;
            if (!skipString())
                return false;
            const bool isStatus = pos_ - keyStart == 3 && buffer_.at(keyStart) == '0' &&
                                  buffer_.at(keyStart + 1) == '0';
            if (!skipSpace() || at() != ':')
                return false;
            ++pos_;
            if (!skipSpace())
                return false;
            const qsizetype valueStart = pos_;
            if (!skipValue())
                return false;
            if (isStatus) {
                value = buffer_.mid(valueStart, pos_ - valueStart);
                return true;
            }
            if (!skipSpace() || at() != ',')
                return false;
            ++pos_;
        }
    }

    // Everything that the file holds, for the full parser.
    QByteArray wholeFile()
    {
        while (more()) {
        }
        return buffer_;
    }

private:
    char at() const { return buffer_.at(pos_); }

    bool more()
    {
        if (remaining_ <= 0)
            return false;
        const qint64 chunk = std::min<qint64>(remaining_, buffer_.isEmpty() ? 4096 : 65536);
        const QByteArray bytes = file_.read(chunk);
        if (bytes.isEmpty()) {
            remaining_ = 0;
            return false;
        }
        remaining_ -= bytes.size();
        buffer_.append(bytes);
        return true;
    }

    // True when the byte at pos_ is there.
    bool have()
    {
        while (pos_ >= buffer_.size())
            if (!more())
                return false;
        return true;
    }

    void skipBom()
    {
        while (buffer_.size() < 3 && more()) {
        }
        if (buffer_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
    }

    bool skipSpace()
    {
        for (;;) {
            if (!have())
                return false;
            const char c = at();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return true;
            ++pos_;
        }
    }

    // From the opening quote to just past the closing one.
    bool skipString()
    {
        ++pos_;
        for (;;) {
            if (!have())
                return false;
            const char c = at();
            ++pos_;
            if (c == '"')
                return true;
            if (c == '\\')
                ++pos_;
        }
    }

    bool skipValue()
    {
        const char first = at();
        if (first == '"')
            return skipString();
        if (first == '{' || first == '[') {
            int depth = 0;
            for (;;) {
                if (!have())
                    return false;
                const char c = at();
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++pos_;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
        }
        // A number or a literal runs to the next separator.
        for (;;) {
            if (!have())
                return false;
            const char c = at();
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                return true;
            ++pos_;
        }
    }

    QFile& file_;
    qint64 remaining_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
};
}  // namespace

bool readProjectStatus(const QString& path, QJsonObject& status, QString* error)
{
    QFile file;
    if (!openRegularFile(path, projectFileLimit(), file, error))
        return false;
    StatusScanner scanner(file);
    QByteArray value;
    QJsonParseError parseError{};
    if (scanner.findStatus(value)) {
        const QJsonDocument doc =
            QJsonDocument::fromJson(QByteArray("{\"00\":") + value + '}', &parseError);
        if (doc.isObject()) {
            status = doc.object().value(QStringLiteral("00")).toObject();
            return true;
        }
    } else {
        // No plain "00" at the top: only the whole document can tell what the file is.
        const QJsonDocument doc = QJsonDocument::fromJson(scanner.wholeFile(), &parseError);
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
