/*
 * Decides from the mesh files alone whether flow forced in through an inlet can reach an exit.
 * Cells are first grouped into connected parts, across internal faces and then across coupled
 * patches. The parts that touch an exit are marked next, and the inlets with prescribed flow are
 * tested against those marks. Joining must be finished before marking, because the marks are part
 * numbers that a later join could change. The resulting names are then worded as a warning.
 */
#include "setup/model/flowpaths.h"

#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/regiontopology.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Cells joined into the parts of the mesh the flow can cross.
class CellParts {
public:
    // Each cell starts as its own part. A cell whose parent is itself stands for its part.
    explicit CellParts(size_t cells) : parent_(cells) { std::iota(parent_.begin(), parent_.end(), 0); }
    bool holds(int32_t cell) const { return cell >= 0 && size_t(cell) < parent_.size(); }
    // Follows parents to the cell that stands for the part, shortening the path on the way by
    // pointing cells at their grandparents. For a chain 3 -> 2 -> 1 -> 0, part(3) returns 0 and
    // leaves 3 pointing at 1. The cell must pass holds() first, as there is no range check here.
    int32_t part(int32_t cell)
    {
        while (parent_[size_t(cell)] != cell) {
            parent_[size_t(cell)] = parent_[size_t(parent_[size_t(cell)])];
            cell = parent_[size_t(cell)];
        }
        return cell;
    }
    // Hangs the part of a under the part of b; two cells already in one part stay as they are.
    // Labels out of range, such as the -1 from ownerOf, are ignored.
    void join(int32_t a, int32_t b)
    {
        if (holds(a) && holds(b))
            parent_[size_t(part(a))] = part(b);
    }

private:
    std::vector<int32_t> parent_;
};

bool kindIs(const QString& kind, const char* literal)
{
    return kind.trimmed().compare(QLatin1String(literal), Qt::CaseInsensitive) == 0;
}

// The neighbour patch each cyclic patch of a boundary file names.
QList<std::pair<QString, QString>> cyclicPairs(const QString& boundaryPath)
{
    QList<std::pair<QString, QString>> pairs;
    const QMap<QString, QString> types = readPatchTypes(boundaryPath);
    const QString text = readFileWithoutComments(boundaryPath);
    static const QRegularExpression neighbour(
        QStringLiteral("\\bneighbourPatch\\s+([^;\\s]+)\\s*;"));
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        // Other coupled types are not followed here; the comparison is exact.
        if (it.value() != QLatin1String("cyclic"))
            continue;
        // The name is escaped because it may contain characters with a meaning in patterns, such
        // as a dot. It must follow white space or the start of the text, so "wall" does not match
        // inside "sidewall". The body may not contain nested braces.
        const QRegularExpression block(
            QStringLiteral("(^|\\s)%1\\s*\\{([^{}]*)\\}").arg(QRegularExpression::escape(it.key())));
        const QRegularExpressionMatch body = block.match(text);
        const QRegularExpressionMatch other =
            body.hasMatch() ? neighbour.match(body.captured(2)) : QRegularExpressionMatch();
        // Two halves that name each other give the pair twice, which is harmless because a
        // repeated join changes nothing.
        if (other.hasMatch())
            pairs.append({it.key(), other.captured(1)});
    }
    return pairs;
}

}  // namespace

QStringList inletsWithoutOutflow(const QString& meshDir, const QList<strInlet>& inlets,
                                 const QList<strOutlet>& outlets,
                                 const QList<strInterface>& interfaces)
{
    const QString boundary = meshDir + QStringLiteral("/boundary");
    QHash<QString, PatchFaceRange> ranges;
    for (const PatchFaceRange& range : readPatchFaceRanges(boundary))
        ranges.insert(range.name, range);
    const QList<int32_t> owner = readLabelList(meshDir + QStringLiteral("/owner"));
    const QList<int32_t> neighbour = readLabelList(meshDir + QStringLiteral("/neighbour"));
    // An empty neighbour list is no reason to stop: a mesh of one cell has no internal faces.
    if (owner.isEmpty() || ranges.isEmpty())
        return {};
    // The number of cells is taken as the highest label in either list plus one.
    int32_t cells = 0;
    for (int32_t cell : owner)
        cells = std::max(cells, cell + 1);
    for (int32_t cell : neighbour)
        cells = std::max(cells, cell + 1);
    CellParts parts(size_t(std::max(cells, 0)));
    // A boundary face has an owner but no neighbour, so the owner is the cell next to a patch. A
    // face outside the list gives -1, which join() and holds() turn away.
    const auto ownerOf = [&](int32_t face) {
        return face >= 0 && face < owner.size() ? owner[face] : -1;
    };
    // Internal faces come first in a polyMesh, so the same index names the same face in both
    // lists.
    for (qsizetype f = 0; f < neighbour.size() && f < owner.size(); ++f)
        parts.join(owner[f], neighbour[f]);

    // The two halves of a coupled pair pass the flow face by face.
    QList<std::pair<QString, QString>> coupled = cyclicPairs(boundary);
    for (const strInterface& f : interfaces)
        if (isFanOrPorousInterface(f))
            coupled.append({interfaceMasterPatch(f), interfaceSlavePatch(f)});
    for (const auto& [a, b] : coupled) {
        const auto first = ranges.constFind(a);
        const auto second = ranges.constFind(b);
        // A pair with a patch the mesh does not have is passed over, and its cells stay unjoined.
        if (first == ranges.cend() || second == ranges.cend())
            continue;
        if (first->nFaces == second->nFaces) {
            for (int32_t k = 0; k < first->nFaces; ++k)
                parts.join(ownerOf(first->startFace + k), ownerOf(second->startFace + k));
            continue;
        }
        // Halves that do not pair up face by face are taken as one open passage.
        const int32_t anchor = ownerOf(first->startFace);
        // All cells along both halves end up in the anchor's part, so regions that each touch one
        // of the halves merge too.
        for (const PatchFaceRange* half : {&*first, &*second})
            for (int32_t k = 0; k < half->nFaces; ++k)
                parts.join(anchor, ownerOf(half->startFace + k));
    }

    // Holds part numbers, not cells, so no join may follow from here on.
    QSet<int32_t> open;
    const auto addExit = [&](const QString& name) {
        const auto range = ranges.constFind(name.trimmed());
        if (range == ranges.cend())
            return;
        for (int32_t k = 0; k < range->nFaces; ++k)
            if (const int32_t cell = ownerOf(range->startFace + k); parts.holds(cell))
                open.insert(parts.part(cell));
    };
    for (const strOutlet& outlet : outlets)
        addExit(outlet.geometryName);
    // Inlets that do not prescribe their flow, such as pressure or freestream ones, count as
    // exits. Velocity and mass-flow inlets push flow in whatever the pressure, so they cannot
    // serve as one.
    for (const strInlet& inlet : inlets)
        if (!kindIs(inlet.inletType, "Velocity") && !kindIs(inlet.inletType, "Mass flow"))
            addExit(inlet.geometryName);

    QStringList closed;
    for (const strInlet& inlet : inlets) {
        if (!kindIs(inlet.inletType, "Velocity") && !kindIs(inlet.inletType, "Mass flow"))
            continue;
        const QString name = inlet.geometryName.trimmed();
        const auto range = ranges.constFind(name);
        // The second test keeps a name from being listed twice when several inlet records share a
        // patch.
        if (range == ranges.cend() || closed.contains(name))
            continue;
        for (int32_t k = 0; k < range->nFaces; ++k) {
            const int32_t cell = ownerOf(range->startFace + k);
            // One face on a closed part is enough, even if the rest of the patch reaches an
            // outlet. With no exits at all, the open set is empty and the first face with a valid
            // cell reports the inlet.
            if (parts.holds(cell) && !open.contains(parts.part(cell))) {
                closed.append(name);
                break;
            }
        }
    }
    return closed;
}

QString closedPocketWarning(const QStringList& inlets)
{
    if (inlets.isEmpty())
        return {};
    const QString advice = QCoreApplication::translate(
        "Setup",
        "The flow brought in has no way out: the solver cannot conserve mass, and its result is "
        "no flow field. Give the flow a path to an outlet (an opening, or a porous baffle or fan "
        "in place of the thin wall), or put an outlet inside the pocket.");
    if (inlets.size() == 1)
        return QCoreApplication::translate(
                   "Setup",
                   "Inlet '%1' feeds a closed pocket: every face between it and the outlets is a "
                   "wall or a thin wall, so no outlet can be reached from it. ")
                   .arg(inlets.front()) +
               advice;
    // The separator closes one quotation and opens the next, so a and b read as 'a', 'b'.
    return QCoreApplication::translate(
               "Setup",
               "Inlets '%1' feed closed pockets: every face between them and the outlets is a "
               "wall or a thin wall, so no outlet can be reached from them. ")
               .arg(inlets.join(QStringLiteral("', '"))) +
           advice;
}
