// The store's face-name maps: naming dialogs, renaming and removing boundary names, pruning,
// legacy keys and the queries that map names back to faces.
#include "geometry/model/facekeys.h"
#include "geometry/model/geostore.h"
#include "geometry/model/simulationexport.h"
#include "platform/prompt.h"

#include <BRepAdaptor_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>

using namespace vrix::geometry;

namespace {

// Every geometryMutated signal sent from the functions below carries this value.
const QString geometryStep = QStringLiteral("geometry");

// An empty map also counts as current, so normaliseFaceNameKeys hands it back without looking at a
// single body.
bool allCurrent(const QMap<QString, QString>& names)
{
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (!isNativeFaceKey(it.key()))
            return false;
    return true;
}

// A legacy point key "P:x_y_z_O:o": the point and the orientation, when it reads.
bool readPointKey(const QString& key, Point3& point, int& orientation)
{
    // Takes the key apart from both ends. "P:1_2.5_0_O:1" has its marker at index 9, so mid(2, 7)
    // yields "1_2.5_0", which splits into the point (1, 2.5, 0), and the text from index 12 yields
    // orientation 1.
    if (!key.startsWith(QLatin1String("P:")))
        return false;
    const qsizetype at = key.lastIndexOf(QLatin1String("_O:"));
    if (at < 2)
        return false;
    // Empty parts are kept so that a gap is noticed: "1__0" gives three parts, and the empty
    // middle one then fails to convert to a number.
    const QStringList parts = key.mid(2, at - 2).split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return false;
    double values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return false;
    }
    bool ok = false;
    orientation = key.mid(at + 3).toInt(&ok, 10);
    if (!ok)
        return false;
    // The point is written only once everything has been read, but the orientation may already
    // have been overwritten on failure. Callers must use neither output unless the result is true.
    point = Point3{values[0], values[1], values[2]};
    return true;
}

// Measures the distance to the unbounded plane under the face, not to the trimmed face itself.
// Coplanar faces of the same orientation therefore all match one point, which is why the caller
// accepts a match only when it is the only one.
bool planarFaceNear(const TopoDS_Face& face, int orientation, const Point3& point)
{
    try {
        // The orientation is compared as the integer of the TopAbs enumeration, where 0 is forward
        // and 1 is reversed. It comes first because it is cheaper than building the surface
        // adaptor.
        if (int(face.Orientation()) != orientation)
            return false;
        const BRepAdaptor_Surface surface(face, Standard_True);
        if (surface.GetType() != GeomAbs_Plane)
            return false;
        return surface.Plane().Distance(gp_Pnt(point.x, point.y, point.z)) <= 1e-6;
    } catch (const Standard_Failure&) {
        // A face that the CAD kernel cannot evaluate counts as no match, so it does not stop the
        // conversion of the other keys.
        return false;
    }
}

// Whether a face other than those being named carries `name` in the map (trimmed, letter case
// ignored, as renames compare names).
bool nameCarriedElsewhere(const QMap<QString, QString>& names, const QString& name,
                          const QStringList& namedKeys)
{
    // Only the stored value is trimmed here; both callers pass a name they have already trimmed.
    // Keys in namedKeys are ignored because the caller is about to take them out of this map, so a
    // face may move from one map to the other and keep its name.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (it.value().trimmed().compare(name, Qt::CaseInsensitive) == 0 &&
            !namedKeys.contains(it.key()))
            return true;
    return false;
}

}  // namespace

// Converts legacy keys to the keys faceKeys gives today, in two passes: first by exact signature,
// then by point and plane. `names` stays unchanged as the reference while `result` is edited, and
// a legacy entry that finds no face is kept as it is.
QMap<QString, QString> geoStore::normaliseFaceNameKeys(const QMap<QString, QString>& names,
                                                       bool internal)
{
    QMap<QString, QString> result = names;
    if (allCurrent(names))
        return result;

    const QStringList bodies = allNames();
    for (const QString& body : bodies) {
        const QStringList keys = faceKeys(body);
        // The key at position i is paired with cadFace(body, i), so both must number the faces of
        // a body in the same order.
        for (int i = 0; i < keys.size(); ++i) {
            const TopoDS_Shape shape = cadFace(body, i);
            if (shape.IsNull())
                continue;
            const TopoDS_Face& face = TopoDS::Face(shape);
            for (const QString& candidate : {cadFaceSignature(face), cadSurfaceSignature(face)}) {
                const auto found = names.constFind(candidate);
                // The lookup reads `names`, not `result`. Two faces that share a signature thus
                // both receive its name, although the first of them has already removed the legacy
                // entry from the result.
                if (found == names.cend())
                    continue;
                // A name given under the current key has priority over the legacy one; the legacy
                // entry goes in either case.
                if (!names.contains(keys[i]))
                    result.insert(keys[i], found.value());
                result.remove(candidate);
            }
        }
    }

    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString& legacy = it.key();
        Point3 point;
        int orientation = 0;
        // Entries that the signature pass has already replaced are gone from the result and must
        // not be matched a second time.
        if (!result.contains(legacy) || !readPointKey(legacy, point, orientation))
            continue;
        QStringList candidates;
        for (const QString& body : bodies) {
            const TopoDS_Shape shape = storedShapes.value(body);
            // Boundary names are matched against solids only. Internal names are matched against
            // native surfaces and against shapes that consist of a single face, so a face of a
            // solid on the same plane cannot take an internal name.
            const bool wanted = internal ? storedSurfaces.contains(body) ||
                                               (!shape.IsNull() && shape.ShapeType() == TopAbs_FACE)
                                         : isSolidBody(body);
            if (!wanted)
                continue;
            const QStringList keys = faceKeys(body);
            for (int i = 0; i < keys.size(); ++i) {
                const TopoDS_Shape face = cadFace(body, i);
                if (!face.IsNull() && planarFaceNear(TopoDS::Face(face), orientation, point) &&
                    !candidates.contains(keys[i]))
                    candidates.append(keys[i]);
            }
        }
        // No match or several matches leave the name under its legacy key instead of picking a
        // face arbitrarily. With two coplanar faces of the same orientation there are two
        // candidates, and the entry stays.
        if (candidates.size() != 1)
            continue;
        // This test reads the result, so a name found by the first pass, or by an earlier point
        // key, is not overwritten.
        if (!result.contains(candidates.front()))
            result.insert(candidates.front(), it.value());
        result.remove(legacy);
    }
    return result;
}

// Replaces the whole boundary map and sends no signal; restoreFaceNames is the variant that
// reports a change.
void geoStore::setFaceNameMap(const QMap<QString, QString>& names)
{
    boundaryNameByKey = normaliseFaceNameKeys(names, false);
}

void geoStore::setInternalFaceNameMap(const QMap<QString, QString>& names)
{
    internalNameByKey = normaliseFaceNameKeys(names, true);
}

void geoStore::restoreFaceNames(const QMap<QString, QString>& names,
                                const QMap<QString, QString>& internalNames)
{
    // Both maps are converted before they are compared, so legacy keys that resolve to the names
    // already held do not count as a change. The signal follows both assignments, so a receiver
    // never sees one new map beside one old one.
    const QMap<QString, QString> boundary = normaliseFaceNameKeys(names, false);
    const QMap<QString, QString> internal = normaliseFaceNameKeys(internalNames, true);
    const bool changed = boundary != boundaryNameByKey || internal != internalNameByKey;
    boundaryNameByKey = boundary;
    internalNameByKey = internal;
    if (changed)
        emit geometryMutated(geometryStep);
}

void geoStore::replaceFaceNames(const QMap<QString, QString>& names,
                                const QMap<QString, QString>& internalNames)
{
    setFaceNameMap(names);
    setInternalFaceNameMap(internalNames);
    // Pruning comes last because it works on both maps: converted keys have to be in place, or
    // names under legacy keys would be dropped before they could be matched to a face.
    pruneFaceNameMapToExistingFaces();
}

void geoStore::pruneFaceNameMapToExistingFaces()
{
    if (boundaryNameByKey.isEmpty() && internalNameByKey.isEmpty())
        return;
    // Collects the keys of all bodies once, so each map entry needs just one lookup. Hidden bodies
    // are not filtered out here.
    QSet<QString> existing;
    for (const QString& name : allNames())
        for (const QString& key : faceKeys(name))
            if (!key.isEmpty())
                existing.insert(key);
    for (QMap<QString, QString>* map : {&boundaryNameByKey, &internalNameByKey})
        map->removeIf([&](const auto& entry) {
            // The key is trimmed for the test only; an entry that stays keeps its key as stored.
            const QString key = entry.key().trimmed();
            return key.isEmpty() || !existing.contains(key);
        });
}

void geoStore::removePatchName(const QString& name)
{
    emit geometryMutated(geometryStep);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The text is tried as a boundary key, an internal key, a body name and finally a face name,
    // and the first reading that fits ends the search. Text that is both a body and a face name
    // therefore clears that body's faces and leaves the same name on other bodies.
    if (boundaryNameByKey.remove(trimmed) > 0)
        return;
    if (internalNameByKey.remove(trimmed) > 0)
        return;
    if (hasName(trimmed)) {
        for (const QString& key : faceKeys(trimmed)) {
            boundaryNameByKey.remove(key);
            internalNameByKey.remove(key);
        }
        return;
    }
    // Reached when the text is neither a key nor a body. Every face carrying the name loses it, in
    // both maps, and letter case must match.
    for (QMap<QString, QString>* map : {&boundaryNameByKey, &internalNameByKey})
        map->removeIf([&](const auto& entry) { return entry.value().trimmed() == trimmed; });
}

// Gives every face called oldName the new name and returns whether there was one. Names are
// compared trimmed but with letter case, so "Inlet" can be renamed to "inlet". A false result
// means that nothing changed and no signal was sent.
bool geoStore::renameFaceLabel(const QString& oldName, const QString& newName)
{
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to)
        return false;
    auto carries = [&](const QMap<QString, QString>& map) {
        return std::any_of(map.cbegin(), map.cend(),
                           [&](const QString& value) { return value.trimmed() == from; });
    };
    if (!carries(boundaryNameByKey) && !carries(internalNameByKey))
        return false;
    // Sent while the maps still hold the old names; the matching finished signal follows once maps
    // and visibility are updated. Edits have to stay between the two.
    emit faceNamesEditStarted(tr("Rename boundary"), from, to);
    for (QMap<QString, QString>* map : {&boundaryNameByKey, &internalNameByKey})
        for (QString& value : *map)
            if (value.trimmed() == from)
                value = to;
    if (const auto flag = visibilityFlags.constFind(from); flag != visibilityFlags.cend()) {
        // The value is copied out first because removing the entry invalidates the iterator. The
        // moved flag replaces one already stored under the new name.
        const bool visible = flag.value();
        visibilityFlags.remove(from);
        visibilityFlags.insert(to, visible);
    }
    emit faceNamesEditFinished();
    emit geometryMutated(geometryStep);
    return true;
}

void geoStore::nameBody(const QString& name)
{
    if (isHidden(name) || !isSolidBody(name))
        return;
    vrix::Prompt::InputRequest request;
    request.title = tr("Name Body");
    request.label = tr("Enter a name for the body:");
    request.text = name;
    bool ok = false;
    const QString entered = vrix::Prompt::current().text(nullptr, request, &ok).trimmed();
    QString current = name;
    // The conditions run from left to right, so the rename is attempted only for a confirmed,
    // non-blank and different name. bodyPicked is sent after a cancel or a refused rename too, and
    // then carries the old name.
    if (ok && !entered.isEmpty() && entered != name && renameGeometryKey(name, entered))
        current = entered;
    emit bodyPicked(current);
}

void geoStore::nameFace(const QString& name, int faceIndex)
{
    QMap<QString, QSet<int>> faces;
    faces.insert(name, QSet<int>{faceIndex});
    // Goes through the selection path, so a single face gets the same checks for hidden bodies,
    // solids and name clashes.
    nameFaces(faces);
}

void geoStore::nameFaces(const QMap<QString, QSet<int>>& faces)
{
    // Faces of solids take boundary names; faces of surfaces inside the fluid take internal
    // surface names. A selection holding both names the solids' faces.
    QStringList keys;
    QStringList surfaceKeys;
    for (auto it = faces.cbegin(); it != faces.cend(); ++it) {
        if (isHidden(it.key()))
            continue;
        const bool solid = isSolidBody(it.key());
        if (!solid && !isInternalSurfaceBody(it.key()))
            continue;
        QList<int> indices = it.value().values();
        // A QSet has no defined order; sorting makes the order of the keys, and of the signals
        // sent for them, repeatable.
        std::sort(indices.begin(), indices.end());
        QStringList& target = solid ? keys : surfaceKeys;
        for (int index : indices) {
            const QString key = faceKey(it.key(), index);
            // Faces with the same key are taken once, so the count shown in the prompt is the
            // number of distinct keys.
            if (!key.isEmpty() && !target.contains(key))
                target.append(key);
        }
    }
    if (keys.isEmpty()) {
        if (!surfaceKeys.isEmpty())
            nameInternalSurfaces(surfaceKeys);
        return;
    }
    vrix::Prompt::InputRequest request;
    if (keys.size() == 1) {
        request.title = tr("Name Face");
        request.label = tr("Enter a name for the face:");
        request.text = boundaryNameByKey.value(keys.front()).trimmed();
    } else {
        request.title = tr("Name Selected Faces");
        request.label = tr("Enter a name for %1 selected faces:").arg(keys.size());
    }
    bool ok = false;
    const QString entered = vrix::Prompt::current().text(nullptr, request, &ok).trimmed();
    if (!ok || entered.isEmpty())
        return;
    // One name is either a boundary or an internal surface: the mesh makes a patch of the one
    // and a pair of baffle patches of the other, and the Setup stage lists both under the name.
    if (nameCarriedElsewhere(internalNameByKey, entered, keys)) {
        // The refusal comes before the edit signals, so a rejected name leaves both maps untouched
        // and opens no edit.
        vrix::Prompt::warning(nullptr, request.title,
                              tr("'%1' already names an internal surface. Give the boundary a "
                                 "name of its own.")
                                  .arg(entered));
        return;
    }
    emit faceNamesEditStarted(tr("Name faces"), QString(), QString());
    for (const QString& key : keys) {
        // Setting the key in one map and removing it from the other keeps a face from being a
        // boundary and an internal surface at once.
        boundaryNameByKey.insert(key, entered);
        internalNameByKey.remove(key);
        emit namedFaceToGUI(key, entered);
    }
    emit faceNamesEditFinished();
    emit geometryMutated(geometryStep);
}

// The counterpart of nameFaces for internal surfaces, which calls it only with a non-empty key
// list and only when no solid face was selected.
void geoStore::nameInternalSurfaces(const QStringList& keys)
{
    vrix::Prompt::InputRequest request;
    if (keys.size() == 1) {
        request.title = tr("Name Internal Surface");
        request.label = tr("Enter a name for the internal surface:");
        request.text = internalNameByKey.value(keys.front()).trimmed();
    } else {
        request.title = tr("Name Internal Surfaces");
        request.label = tr("Enter one internal surface name for %1 selected faces:").arg(keys.size());
    }
    bool ok = false;
    const QString entered = vrix::Prompt::current().text(nullptr, request, &ok).trimmed();
    if (!ok || entered.isEmpty())
        return;
    // Gathers the reason for a refusal, the file name rule first, so that one warning below serves
    // all cases. "Wall" is refused like "wall", even if no entry in the boundary map uses it.
    QString refusal;
    if (!isValidExportName(entered))
        refusal = tr("'%1' cannot name an internal surface: the mesher writes it to a file of that "
                     "name.")
                      .arg(entered);
    // Faces without a name form the boundary "wall".
    else if (nameCarriedElsewhere(boundaryNameByKey, entered, keys) ||
             entered.compare(QLatin1String("wall"), Qt::CaseInsensitive) == 0)
        refusal = tr("'%1' already names a boundary. Give the internal surface a name of its own.")
                      .arg(entered);
    if (!refusal.isEmpty()) {
        vrix::Prompt::warning(nullptr, request.title, refusal);
        return;
    }
    emit faceNamesEditStarted(tr("Name internal surface"), QString(), QString());
    for (const QString& key : keys) {
        internalNameByKey.insert(key, entered);
        boundaryNameByKey.remove(key);
        emit namedFaceToGUI(key, entered);
    }
    emit faceNamesEditFinished();
    emit geometryMutated(geometryStep);
}

// Finds the faces, by body and index, whose name or key equals the text exactly, without trimming.
// With includeHidden false, hidden bodies are left out, and a text that is itself hidden finds
// nothing.
QMap<QString, QSet<int>> geoStore::namedFaces(const QString& name, bool includeHidden)
{
    QMap<QString, QSet<int>> result;
    if (name.isEmpty() || (!includeHidden && isHidden(name)))
        return result;
    // Orientation is stripped from the keys on both sides, so a face is still found when its
    // stored key differs from the present one only in orientation.
    QSet<QString> wanted;
    for (const QMap<QString, QString>* map : {&boundaryNameByKey, &internalNameByKey})
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            if (it.value() == name || it.key() == name)
                wanted.insert(stripFaceKeyOrientation(it.key()));
    if (wanted.isEmpty())
        return result;
    for (const QString& body : allNames()) {
        if (!includeHidden && isHidden(body))
            continue;
        const QStringList keys = faceKeys(body);
        for (int i = 0; i < keys.size(); ++i)
            if (wanted.contains(stripFaceKeyOrientation(keys[i])))
                result[body].insert(i);
    }
    return result;
}

QStringList geoStore::boundaryFaceMap(const QString& body)
{
    // Collects the solids behind each boundary name, because only names that belong to a single
    // solid are returned. If "inlet" is on A alone and "outlet" on A and B, asking for "a" gives
    // just "inlet".
    QMap<QString, QSet<QString>> bodiesByName;
    for (const QString& name : allNames()) {
        if (!isSolidBody(name))
            continue;
        for (const QString& key : faceKeys(name)) {
            const QString boundary = boundaryNameByKey.value(key).trimmed();
            if (!boundary.isEmpty())
                bodiesByName[boundary].insert(name);
        }
    }
    const QString wanted = body.trimmed();
    QStringList result;
    for (auto it = bodiesByName.cbegin(); it != bodiesByName.cend(); ++it)
        if (it.value().size() == 1 &&
            it.value().cbegin()->compare(wanted, Qt::CaseInsensitive) == 0)
            result.append(it.key());
    return result;
}
