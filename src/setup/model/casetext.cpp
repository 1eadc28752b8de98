/*
 * Loads OpenFOAM case files and answers questions about their text. The probes for combustion,
 * mixture and turbulence strip comments before matching patterns, so a commented-out entry does
 * not count, while the block searches work on the text as read. No file content is kept between
 * calls; only some compiled patterns are.
 */
#include "setup/model/casetext.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
// Compares characters directly, since isspace() is undefined for the negative char values that
// non-ASCII bytes can have.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isBlockNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '\\' || c == '-';
}

bool containsMatch(const QString& text, const char* pattern)
{
    return QRegularExpression(QLatin1String(pattern)).match(text).hasMatch();
}

// An unreadable file and an empty one both give empty text, so callers must look at `ok`, which
// may not be null.
QString strippedFile(const QString& path, bool* ok)
{
    QString text;
    *ok = readCaseText(path, &text);
    return stripDictionaryComments(text);
}
}  // namespace

// An empty file counts as success with empty content; when opening fails, `content` keeps its old
// value.
bool readCaseFile(const QString& path, QByteArray* content)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return true;
}

CaseFileView::CaseFileView(const QString& path) : file_(path)
{
    if (path.isEmpty() || !file_.open(QIODevice::ReadOnly))
        return;
    open_ = true;
    const qint64 size = file_.size();
    // An empty file is not mapped. It takes the readAll() path below, as does a file for which
    // map() returns null.
    if (size > 0)
        mapped_ = file_.map(0, size);
    // fromRawData() wraps the mapping without copying or adding a terminating zero, so the bytes
    // must be walked by size. A QByteArray copied from this one shares the same memory and must
    // not outlive the view.
    if (mapped_)
        bytes_ = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped_), size);
    else
        bytes_ = file_.readAll();
}

CaseFileView::~CaseFileView()
{
    // The array lets go of the mapped memory before it is unmapped, so it never refers to released
    // pages.
    bytes_.clear();
    if (mapped_)
        file_.unmap(mapped_);
}

bool readCaseText(const QString& path, QString* text)
{
    QByteArray bytes;
    if (!readCaseFile(path, &bytes))
        return false;
    *text = QString::fromUtf8(bytes);
    return true;
}

QString stripDictionaryComments(const QString& text)
{
    static const QRegularExpression comments(QStringLiteral(R"(/\*[\s\S]*?\*/|//[^\n]*)"));
    QString out = text;
    return out.remove(comments);
}

QString readFileWithoutComments(const QString& path)
{
    QByteArray bytes;
    if (!readCaseFile(path, &bytes))
        return {};
    return stripDictionaryComments(QString::fromUtf8(bytes));
}

bool dictionaryHasBlock(const QString& path, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (path.isEmpty() || trimmed.isEmpty())
        return false;
    QString text;
    if (!readCaseText(path, &text))
        return false;
    // Escaping makes the name literal, so "fluid.1" does not match "fluidx1".
    const QRegularExpression block(QStringLiteral(R"((^|\n)\s*%1\s*\n\s*\{)")
                                       .arg(QRegularExpression::escape(trimmed)),
                                   QRegularExpression::MultilineOption);
    return block.match(text).hasMatch();
}

QStringList dictionaryBlockNames(const QString& path)
{
    QByteArray text;
    if (!readCaseFile(path, &text))
        return {};
    return dictionaryBlockNamesOf(text);
}

// A block name stands at the start of a line (after blanks, blank lines included), is made of
// letters, digits, '_', '\' and '-', and is followed by blanks holding a line break and then
// '{'. Scanned by hand: a mesh's cellZones file can hold millions of lines.
QStringList dictionaryBlockNamesOf(const QByteArray& bytes)
{
    QStringList names;
    const char* text = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype lineStart = 0;
    while (lineStart < n) {
        qsizetype i = lineStart;
        while (i < n && isBlank(text[i]) && text[i] != '\n')
            ++i;
        const qsizetype nameStart = i;
        while (i < n && isBlockNameChar(text[i]))
            ++i;
        const qsizetype nameEnd = i;
        if (nameEnd > nameStart) {
            // The blanks after the name must hold a line break: "inlet", a break and "{" give a
            // block, while "inlet {" does not, and "type patch;" stops at the "p".
            bool newline = false;
            while (i < n && isBlank(text[i])) {
                newline = newline || text[i] == '\n';
                ++i;
            }
            if (newline && i < n && text[i] == '{') {
                const QString name =
                    QString::fromLatin1(text + nameStart, nameEnd - nameStart);
                if (name.compare(QLatin1String("FoamFile"), Qt::CaseInsensitive) != 0 &&
                    !names.contains(name))
                    names << name;
            }
        }
        // The search resumes at the end of the name, not at `i`, which may already stand on a
        // later line. With "a", "b" and "{" on three lines, `i` has reached "b", and searching
        // from there would skip the line that names the block.
        const char* next = static_cast<const char*>(memchr(text + nameEnd, '\n', n - nameEnd));
        if (!next)
            break;
        lineStart = next - text + 1;
    }
    return names;
}

bool isCombustionActive(const QString& caseDir)
{
    bool ok = false;
    const QString text = strippedFile(caseDir + QStringLiteral("/constant/combustionProperties"), &ok);
    // An explicit off value decides before the model is looked at; without an `active` entry the
    // model name alone decides.
    if (!ok || containsMatch(text, R"(\bactive\s+(?:off|false|no|0)\s*;)"))
        return false;
    static const QRegularExpression model(QStringLiteral(R"(\bcombustionModel\s+([^;\s]+)\s*;)"));
    const QRegularExpressionMatch m = model.match(text);
    if (!m.hasMatch())
        return false;
    const QString name = m.captured(1);
    return name != QLatin1String("none") && name != QLatin1String("noCombustion");
}

bool isReactingMixtureCase(const QString& caseDir)
{
    bool ok = false;
    const QString text =
        strippedFile(caseDir + QStringLiteral("/constant/thermophysicalProperties"), &ok);
    return ok && containsMatch(text, R"(\bmixture\s+(?:reactingMixture|singleStepReactingMixture|)"
                                     R"(multiComponentMixture)\s*;)");
}

bool usesKOmegaSSTSAS(const QString& caseDir)
{
    const QString constant = caseDir + QStringLiteral("/constant");
    // Every folder under constant is tried as a region; one without the file fails to read and is
    // passed over.
    QStringList candidates{constant + QStringLiteral("/turbulenceProperties")};
    // Region folders of a conjugate-heat-transfer case carry their own dictionaries.
    for (const QString& region :
         QDir(constant).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        candidates << constant + QLatin1Char('/') + region + QStringLiteral("/turbulenceProperties");
    for (const QString& path : candidates) {
        bool ok = false;
        const QString text = strippedFile(path, &ok);
        // Both entries must stand in the same file, so a RASModel left in a dictionary whose
        // simulationType is not RAS does not count.
        if (ok && containsMatch(text, R"(\bsimulationType\s+RAS\s*;)") &&
            containsMatch(text, R"(\bRASModel\s+kOmegaSSTSAS\s*;)"))
            return true;
    }
    return false;
}
