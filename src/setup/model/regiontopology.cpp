#include "setup/model/regiontopology.h"

#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/textscan.h"

#include <QByteArrayView>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <vector>

namespace scan = vrix::setup::scan;

namespace {
// Whether "\b<name>\s*\{" matches at `at` (the name's bytes are already known to be there).
bool zoneBlockStartsAt(const char* text, qsizetype n, qsizetype at, const QByteArray& name,
                       qsizetype* brace)
{
    const bool firstIsWord = scan::isWordChar(static_cast<unsigned char>(name.front()));
    const bool previousIsWord =
        at > 0 && scan::isWordChar(static_cast<unsigned char>(text[at - 1]));
    if (firstIsWord == previousIsWord)
        return false;
    qsizetype i = at + name.size();
    while (i < n && scan::isBlank(text[i]))
        ++i;
    if (i >= n || text[i] != '{')
        return false;
    *brace = i;
    return true;
}

// The index just behind the '}' that closes the '{' at `open`, or -1 when it never closes.
qsizetype blockEnd(const char* text, qsizetype n, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < n; ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i + 1;
    }
    return -1;
}

// The label text of "cellLabels\s+(List<label>\s+)?[0-9]+\s*\((.*?)\)" in the body, if it
// matches.
bool cellLabelsOf(const char* begin, const char* end, const char** listBegin,
                  const char** listEnd)
{
    static const char kKey[] = "cellLabels";
    static const char kType[] = "List<label>";
    const qsizetype keyLen = sizeof(kKey) - 1;
    const qsizetype typeLen = sizeof(kType) - 1;
    const QByteArrayView body(begin, end - begin);
    for (qsizetype at = body.indexOf(QByteArrayView(kKey, keyLen)); at >= 0;
         at = body.indexOf(QByteArrayView(kKey, keyLen), at + 1)) {
        const char* q = begin + at + keyLen;
        const auto skipBlanks = [&](bool required) {
            const char* s = q;
            while (q < end && scan::isBlank(*q))
                ++q;
            return !required || q > s;
        };
        if (!skipBlanks(true))
            continue;
        // topoSet writes an empty zone's list without its type: "cellLabels 0();".
        if (end - q >= typeLen && memcmp(q, kType, typeLen) == 0) {
            q += typeLen;
            if (!skipBlanks(true))
                continue;
        }
        const char* digits = q;
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
        if (q == digits)
            continue;
        skipBlanks(false);
        if (q >= end || *q != '(')
            continue;
        const char* close = static_cast<const char*>(memchr(q + 1, ')', end - q - 1));
        if (!close)
            continue;
        *listBegin = q + 1;
        *listEnd = close;
        return true;
    }
    return false;
}

// The labels of the first block of the zone that carries a cell list.
bool zoneLabels(const QByteArray& bytes, const QByteArray& name, QList<int32_t>* labels)
{
    const char* text = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
        qsizetype open = 0;
        if (!zoneBlockStartsAt(text, n, at, name, &open))
            continue;
        const qsizetype close = blockEnd(text, n, open);
        if (close < 0)
            continue;
        const char* body = text + open + 1;
        const char* bodyEnd = text + close - 1;
        const char* listBegin = nullptr;
        const char* listEnd = nullptr;
        // The list pattern itself names "cellLabels", so it also answers whether the body
        // mentions cell labels at all.
        if (!cellLabelsOf(body, bodyEnd, &listBegin, &listEnd))
            continue;
        scan::appendLabels(listBegin, listEnd, *labels);
        return true;
    }
    return false;
}
}  // namespace

QList<ZoneCells> readCellZoneCells(const QString& projectDir)
{
    const CaseFileView file(projectDir + QStringLiteral("/Mesh/constant/polyMesh/cellZones"));
    if (!file.isOpen())
        return {};
    QList<ZoneCells> zones;
    for (const QString& raw : cellZoneNamesOf(file.bytes())) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        ZoneCells zone{name, {}};
        if (zoneLabels(file.bytes(), name.toUtf8(), &zone.cellLabels))
            zones.append(std::move(zone));
    }
    return zones;
}

namespace {
// The labels of a label-list file one at a time, without holding them: the whole numbers
// between its first '(' and its last ')'.
class LabelStream {
public:
    explicit LabelStream(const QString& path) : file_(path)
    {
        const QByteArray& bytes = file_.bytes();
        const qsizetype open = bytes.indexOf('(');
        const qsizetype close = bytes.lastIndexOf(')');
        if (open >= 0 && close >= 0 && open < close) {
            at_ = bytes.constData() + open + 1;
            end_ = bytes.constData() + close;
        }
    }

    // Upper bound of the labels left: each takes a digit and a separator.
    qsizetype capacityHint() const { return (end_ - at_) / 2 + 1; }

    bool next(int32_t* label) { return at_ && scan::nextLabel(at_, end_, label); }

private:
    CaseFileView file_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
};
}  // namespace

QList<int32_t> readLabelList(const QString& path)
{
    LabelStream stream(path);
    QList<int32_t> labels;
    labels.reserve(stream.capacityHint());
    int32_t label = 0;
    while (stream.next(&label))
        labels.append(label);
    return labels;
}

QStringList touchingSameRoleRegionPairs(const QString& projectDir,
                                        const QMap<QString, QString>& roles)
{
    QList<ZoneCells> zones = readCellZoneCells(projectDir);
    if (zones.size() < 2 || roles.isEmpty())
        return {};
    std::stable_sort(zones.begin(), zones.end(), [](const ZoneCells& a, const ZoneCells& b) {
        return a.cellLabels.size() < b.cellLabels.size();
    });
    int32_t maxLabel = -1;
    for (const ZoneCells& zone : zones)
        for (int32_t label : zone.cellLabels)
            maxLabel = std::max(maxLabel, label);
    if (maxLabel < 0)
        return {};
    // Zone position per cell; the smallest zone claims a cell first.
    std::vector<int32_t> zoneOf(size_t(maxLabel) + 1, -1);
    for (qsizetype z = 0; z < zones.size(); ++z)
        for (int32_t label : zones.at(z).cellLabels)
            if (label >= 0 && zoneOf[size_t(label)] < 0)
                zoneOf[size_t(label)] = int32_t(z);

    // Owner and neighbour are walked together: the internal faces are those both list.
    const QString mesh = projectDir + QStringLiteral("/Mesh/constant/polyMesh/");
    LabelStream owner(mesh + QStringLiteral("owner"));
    LabelStream neighbour(mesh + QStringLiteral("neighbour"));
    const auto zoneAt = [&](int32_t cell) {
        return cell >= 0 && cell <= maxLabel ? zoneOf[size_t(cell)] : -1;
    };
    const auto roleOf = [&](const QString& zone) { return roles.value(zone).trimmed(); };

    QStringList lines;
    QSet<QString> seen;
    // Pairs already decided, by zone positions: most shared faces repeat a known pair. Kept for
    // a usual number of zones only; the name key below decides in any case.
    const size_t zoneCount = size_t(zones.size());
    std::vector<char> decided(zoneCount <= 2048 ? zoneCount * zoneCount : 0, 0);
    int32_t ownerCell = 0;
    int32_t neighbourCell = 0;
    while (owner.next(&ownerCell) && neighbour.next(&neighbourCell)) {
        const int32_t a = zoneAt(ownerCell);
        const int32_t b = zoneAt(neighbourCell);
        if (a < 0 || b < 0 || a == b)
            continue;
        if (!decided.empty()) {
            char& done = decided[size_t(std::min(a, b)) * zoneCount + size_t(std::max(a, b))];
            if (done)
                continue;
            done = 1;
        }
        const QString roleA = roleOf(zones.at(a).name);
        const QString roleB = roleOf(zones.at(b).name);
        if (roleA.isEmpty() || roleA.toLower() != roleB.toLower())
            continue;
        QString first = zones.at(a).name;
        QString second = zones.at(b).name;
        QString firstRole = roleA;
        QString secondRole = roleB;
        if (first.compare(second, Qt::CaseInsensitive) > 0) {
            std::swap(first, second);
            std::swap(firstRole, secondRole);
        }
        const QString key = (first + QLatin1Char('|') + second).toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        lines << QStringLiteral("%1 (%2) <-> %3 (%4)").arg(first, firstRole, second, secondRole);
    }
    return lines;
}
