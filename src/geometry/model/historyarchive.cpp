/*
 * Converts the undo and redo stacks of geometry edits to a JSON envelope and back. Writing turns
 * each step into an object whose geometry snapshots are replaced by hash references into one
 * shared table; the whole text is then compressed and wrapped with its size and SHA-256. Reading
 * checks the envelope first, then rebuilds the steps and resolves references through a cache that
 * both stacks share. Malformed content is reported inside the reader by throwing InvalidArchive,
 * which readArchive turns into false. The caller's stacks are replaced after a complete read, so a
 * failed one leaves them as they were.
 */
#include "geometry/model/historyarchive.h"

#include "geometry/kernel/solid.h"
#include "geometry/model/nativejson.h"
#include "platform/sha256.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <sstream>
#include <stdexcept>
#include <variant>

namespace vrix::geometry {

namespace {

// The limit applies to the uncompressed JSON text, on writing as well as on reading, so an archive
// that was written is not refused for its size.
constexpr qint64 maxInnerBytes = 536870912;  // 512 MiB

const char* const invalidArchive = "Invalid geometry history archive.";

// Marks malformed content. It does not derive from std::exception, so the handler in readArchive
// can tell it from failures such as running out of memory, which go on to
// readGeometryHistoryArchive.
struct InvalidArchive {};

// The noreturn attribute lets the readers go on after a failed check as if it had held, without a
// dummy return value. It may be called only below the try block in readArchive if the failure is
// to end as a plain false.
[[noreturn]] void invalid()
{
    throw InvalidArchive{};
}

// Base64 in the standard alphabet; any other character, or padding anywhere but at the end of
// a text whose length is a multiple of 4, gives an empty result.
QByteArray strictBase64(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // toLatin1 may drop characters outside Latin-1 or replace them with a question mark. The size
    // test catches the first case and the alphabet test below the second.
    if (text.size() != bytes.size())
        return {};
    qsizetype padding = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            // The padding test also refuses text that goes on after an equals sign, such as AB=C.
            return {};
        }
    }
    // Unpadded text is accepted: QUJDRA has 6 characters and passes, as does QUJDRA== with 8.
    // QUJDRA= fails because 7 is not a multiple of 4, and QUJDR fails because a single left-over
    // character carries 6 bits, too few for a byte.
    if (padding > 2 || (padding > 0 && bytes.size() % 4 != 0) || bytes.size() % 4 == 1)
        return {};
    const auto decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

// Writing.

class ArchiveWriter {
public:
    // Maps the hash of an entry to its type and data. It grows while steps are converted, so it is
    // complete only when the last step of both stacks has been written.
    QJsonObject table;

    // An invalid edge is written as null instead of a reference, and resolve turns null back into
    // a default Edge. Surfaces, solids and null shapes follow the same pattern.
    QJsonValue edge(const Edge& e)
    {
        return isValid(e) ? store("edge", edgeToJson(e)) : QJsonValue(QJsonValue::Null);
    }
    QJsonValue surface(const Surface& s)
    {
        return isValidSurface(s) ? store("surface", surfaceToJson(s))
                                 : QJsonValue(QJsonValue::Null);
    }
    QJsonValue solid(const Solid& s)
    {
        return isValidSolid(s) ? store("solid", solidToJson(s)) : QJsonValue(QJsonValue::Null);
    }
    QJsonValue shape(const TopoDS_Shape& s)
    {
        if (s.IsNull())
            return QJsonValue(QJsonValue::Null);
        std::ostringstream stream;
        // The two flags keep the triangulation and leave out the normals. The format version is
        // fixed here, so the text, and with it the hash, does not follow the library's default
        // version.
        BRepTools::Write(s, stream, Standard_True, Standard_False,
                         TopTools_FormatVersion_VERSION_3);
        if (!stream)
            throw std::runtime_error(invalidArchive);
        const std::string text = stream.str();
        // The shape text is carried as Base64 so that its bytes pass through JSON unchanged;
        // decode reverses this with strictBase64.
        return store("brep", QString::fromLatin1(
                                 QByteArray(text.data(), qsizetype(text.size())).toBase64()));
    }

    // Writes a map as a JSON object with the same keys. The write callback may add entries to
    // table as a side effect, as the solid and shape callbacks do.
    template <typename Value, typename Write>
    QJsonObject map(const QMap<QString, Value>& values, Write write)
    {
        QJsonObject out;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            out.insert(it.key(), write(it.value()));
        return out;
    }

    QJsonObject split(const geoBoundarySplit& s)
    {
        auto shapeRef = [this](const TopoDS_Shape& v) {
            return shape(v);
        };
        auto solidRef = [this](const Solid& v) {
            return solid(v);
        };
        auto text = [](const QString& v) {
            return QJsonValue(v);
        };
        // These member names are part of the stored format and must match the ones in readSplit.
        // They use underscores, unlike the member names of a step.
        return QJsonObject{{"entity", s.entity},
                           {"before", map(s.before, shapeRef)},
                           {"after", map(s.after, shapeRef)},
                           {"native_before", map(s.nativeBefore, solidRef)},
                           {"native_after", map(s.nativeAfter, solidRef)},
                           {"names_before", map(s.namesBefore, text)},
                           {"names_after", map(s.namesAfter, text)},
                           {"internal_before", map(s.internalBefore, text)},
                           {"internal_after", map(s.internalAfter, text)}};
    }

private:
    // The entry is stored under the SHA-256 of its own compact text, so a snapshot that recurs
    // is stored once.
    QString store(const QString& kind, const QJsonValue& payload)
    {
        // The type is hashed together with the data, so equal data under two types gets two keys.
        // QJsonObject keeps its members sorted, so equal entries give the same compact text and
        // the same key, and a second insert changes nothing.
        const QJsonObject entry{{"type", kind}, {"data", payload}};
        const QString key = Sha256::hexOf(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        table.insert(key, entry);
        return key;
    }
};

// Kind 0 is written without a curve, and readEdgeParameters returns before asking for one. The
// other kinds carry a name and three points.
QJsonObject edgeParametersToJson(const geoEdgeParameters& p)
{
    QJsonObject o{{"type", p.kind}};
    if (p.kind != 0)
        o.insert("curve", QJsonObject{{"name", p.name},
                                      {"p1", pointToJson(p.p1)},
                                      {"p2", pointToJson(p.p2)},
                                      {"p3", pointToJson(p.p3)}});
    return o;
}

// Writes the full set of members even when they hold defaults, because the reader treats a missing
// member as an error. A new field therefore has to be added here and in
// geometryHistoryStepFromJson together, and archives written before that would then be refused.
// Geometry goes into the writer's table and the step keeps the keys, so the step object cannot be
// read without that table.
QJsonObject geometryHistoryStepToJson(ArchiveWriter& w, const GeometryHistoryStep& s)
{
    auto solidRef = [&w](const Solid& v) {
        return w.solid(v);
    };
    auto surfaceRef = [&w](const Surface& v) {
        return w.surface(v);
    };
    auto edgeRef = [&w](const Edge& v) {
        return w.edge(v);
    };
    auto shapeRef = [&w](const TopoDS_Shape& v) {
        return w.shape(v);
    };
    auto point = [](const Point3& v) {
        return QJsonValue(pointToJson(v));
    };
    auto strings = [](const QStringList& v) {
        return QJsonValue(QJsonArray::fromStringList(v));
    };
    auto text = [](const QString& v) {
        return QJsonValue(v);
    };
    auto boolean = [](bool v) {
        return QJsonValue(v);
    };
    // The splits go through the same writer, so a solid that also appears elsewhere in the history
    // shares its table entry.
    QJsonArray groupSplits;
    for (const geoBoundarySplit& split : s.edgeGroupSplits)
        groupSplits.append(w.split(split));

    QJsonObject o;
    o["operation"] = s.operation;
    o["description"] = s.description;
    o["name"] = s.name;
    o["renamedFrom"] = s.renamedFrom;
    o["renamedTo"] = s.renamedTo;
    o["renamed"] = s.renamed;
    o["faceNamesEdit"] = s.faceNamesEdit;
    o["nativeSolid"] = s.nativeSolid;
    o["solidHadBefore"] = s.solidHadBefore;
    o["nativeSurface"] = s.nativeSurface;
    o["surfaceHadBefore"] = s.surfaceHadBefore;
    o["sketchSurfaceBatch"] = s.sketchSurfaceBatch;
    o["nativeEdge"] = s.nativeEdge;
    o["edgeHadBefore"] = s.edgeHadBefore;
    o["nativePoint"] = s.nativePoint;
    o["pointHadBefore"] = s.pointHadBefore;
    o["transformed"] = s.transformed;
    o["convertedFromCad"] = s.convertedFromCad;
    o["deleted"] = s.deleted;
    o["metadataOnly"] = s.metadataOnly;
    o["booleanOperation"] = s.booleanOperation;
    o["enclosureOperation"] = s.enclosureOperation;
    o["importedBodies"] = s.importedBodies;
    o["wasVisible"] = s.wasVisible;
    o["shape"] = w.shape(s.shape);
    o["beforeShape"] = w.shape(s.beforeShape);
    o["solid"] = w.solid(s.solid);
    o["beforeSolid"] = w.solid(s.beforeSolid);
    o["surface"] = w.surface(s.surface);
    o["beforeSurface"] = w.surface(s.beforeSurface);
    o["edge"] = w.edge(s.edge);
    o["beforeEdge"] = w.edge(s.beforeEdge);
    o["point"] = pointToJson(s.point);
    o["beforePoint"] = pointToJson(s.beforePoint);
    o["nativeInputs"] = w.map(s.nativeInputs, solidRef);
    o["nativeResults"] = w.map(s.nativeResults, solidRef);
    o["createdSolids"] = w.map(s.createdSolids, solidRef);
    o["nativeSurfaceInputs"] = w.map(s.nativeSurfaceInputs, surfaceRef);
    o["createdSurfaces"] = w.map(s.createdSurfaces, surfaceRef);
    o["sketchSurfacesBefore"] = w.map(s.sketchSurfacesBefore, surfaceRef);
    o["sketchSurfacesAfter"] = w.map(s.sketchSurfacesAfter, surfaceRef);
    o["createdEdges"] = w.map(s.createdEdges, edgeRef);
    o["removedEdges"] = w.map(s.removedEdges, edgeRef);
    o["editedPointsBefore"] = w.map(s.editedPointsBefore, point);
    o["editedPointsAfter"] = w.map(s.editedPointsAfter, point);
    o["createdPoints"] = w.map(s.createdPoints, point);
    o["removedInputs"] = w.map(s.removedInputs, shapeRef);
    o["resultBodies"] = w.map(s.resultBodies, shapeRef);
    o["sketchSourcesBefore"] = w.map(s.sketchSourcesBefore, strings);
    o["sketchSourcesAfter"] = w.map(s.sketchSourcesAfter, strings);
    o["namesBefore"] = w.map(s.namesBefore, text);
    o["namesAfter"] = w.map(s.namesAfter, text);
    o["internalNamesBefore"] = w.map(s.internalNamesBefore, text);
    o["internalNamesAfter"] = w.map(s.internalNamesAfter, text);
    o["inputVisibility"] = w.map(s.inputVisibility, boolean);
    o["resultVisibility"] = w.map(s.resultVisibility, boolean);
    o["autoSurfaceEdges"] = QJsonArray::fromStringList(s.autoSurfaceEdges);
    o["boundarySplit"] = w.split(s.boundarySplit);
    o["edgeGroupSplits"] = groupSplits;
    o["edgeParameters"] = edgeParametersToJson(s.edgeParameters);
    o["beforeEdgeParameters"] = edgeParametersToJson(s.beforeEdgeParameters);
    return o;
}

// Reading.

using Snapshot = std::variant<TopoDS_Shape, Edge, Surface, Solid>;

// State shared by the reads of one archive: the raw table and the snapshots decoded from it so
// far, under the same keys. The lambdas of the readers hold it by reference, so it must outlive
// them.
struct ReaderContext {
    QJsonObject objects;
    QHash<QString, Snapshot> cache;
};

// Gives the type text that ArchiveWriter stores for a snapshot type. The general template has no
// body, so a type without a specialization fails at link time. The texts must stay equal to those
// passed to store.
template <typename T> const char* kindOf();
template <> const char* kindOf<TopoDS_Shape>()
{
    return "brep";
}
template <> const char* kindOf<Edge>()
{
    return "edge";
}
template <> const char* kindOf<Surface>()
{
    return "surface";
}
template <> const char* kindOf<Solid>()
{
    return "solid";
}

// Builds a snapshot from the data of a table entry. The kind comes from kindOf, so whatever is not
// brep, edge or surface is a solid, and the last branch needs no test.
Snapshot decode(const QString& kind, const QJsonValue& data)
{
    if (kind == QLatin1String("brep")) {
        if (!data.isString())
            invalid();
        const QByteArray bytes = strictBase64(data.toString());
        // strictBase64 returns empty for bad text as well as for empty text, and neither can hold
        // a shape.
        if (bytes.isEmpty())
            invalid();
        std::istringstream stream(std::string(bytes.constData(), std::size_t(bytes.size())));
        TopoDS_Shape shape;
        BRep_Builder builder;
        BRepTools::Read(shape, stream, builder);
        // Unreadable text can leave the shape null without an exception. An exception from the
        // library itself is not an InvalidArchive and passes through to the handlers of
        // readGeometryHistoryArchive.
        if (shape.IsNull())
            invalid();
        return shape;
    }
    if (!data.isObject())
        invalid();
    const QJsonObject object = data.toObject();
    if (kind == QLatin1String("edge")) {
        Edge edge;
        if (!edgeFromJson(object, edge))
            invalid();
        return edge;
    }
    if (kind == QLatin1String("surface")) {
        Surface surface;
        if (!surfaceFromJson(object, surface))
            invalid();
        return surface;
    }
    Solid solid;
    if (!solidFromJson(object, solid))
        invalid();
    return solid;
}

// Follows a reference from a step to its snapshot. Null gives a default T, a string must name an
// entry of the table, and anything else is malformed. The first use decodes the entry and caches
// it; later uses return a copy. For a TopoDS_Shape such copies share the same underlying geometry.
template <typename T> T resolve(ReaderContext& context, const QJsonValue& reference)
{
    if (reference.isNull())
        return T();
    if (!reference.isString())
        invalid();
    const QString key = reference.toString();
    const QJsonValue entryValue = context.objects.value(key);
    if (!entryValue.isObject())
        invalid();
    const auto cached = context.cache.constFind(key);
    if (cached != context.cache.cend()) {
        // One key can be referenced from fields of different types. The type text was compared
        // when the entry was first decoded, so here the held alternative is tested instead;
        // std::get would otherwise throw a different exception.
        if (!std::holds_alternative<T>(cached.value()))
            invalid();
        return std::get<T>(cached.value());
    }
    const QJsonObject entry = entryValue.toObject();
    const QString kind = QString::fromLatin1(kindOf<T>());
    if (entry.value("type").toString() != kind || !entry.value("type").isString())
        invalid();
    Snapshot value = decode(kind, entry.value("data"));
    context.cache.insert(key, value);
    return std::get<T>(value);
}

// Separates a missing member from one that is present but null. The first is malformed, while the
// second is passed on, since resolve accepts null as an absent snapshot.
QJsonValue member(const QJsonObject& o, const char* key)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd())
        invalid();
    return it.value();
}

QString stringMember(const QJsonObject& o, const char* key)
{
    const QJsonValue v = member(o, key);
    if (!v.isString())
        invalid();
    return v.toString();
}

bool boolMember(const QJsonObject& o, const char* key)
{
    const QJsonValue v = member(o, key);
    if (!v.isBool())
        invalid();
    return v.toBool();
}

Point3 readPoint(const QJsonValue& value)
{
    Point3 p;
    if (!pointFromJson(value, p))
        invalid();
    return p;
}

// Reads what ArchiveWriter::map writes. An empty key or one bad value rejects the whole archive,
// because read reports failure by throwing and no partial map is returned.
template <typename Value, typename Read>
QMap<QString, Value> readMap(const QJsonValue& value, Read read)
{
    if (!value.isObject())
        invalid();
    const QJsonObject object = value.toObject();
    QMap<QString, Value> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().isEmpty())
            invalid();
        out.insert(it.key(), read(it.value()));
    }
    return out;
}

QString readString(const QJsonValue& v)
{
    if (!v.isString())
        invalid();
    return v.toString();
}

// One element that is not a string rejects the whole list, so positions in the result match those
// in the archive.
QStringList readStrings(const QJsonValue& v)
{
    if (!v.isArray())
        invalid();
    QStringList out;
    for (const QJsonValue& element : v.toArray())
        out.append(readString(element));
    return out;
}

bool readBool(const QJsonValue& v)
{
    if (!v.isBool())
        invalid();
    return v.toBool();
}

// Null references are accepted here and become default values. For the solids this differs from
// the maps of a step, which go through validEntry; restoreBoundarySplit passes over solids that
// are not valid.
geoBoundarySplit readSplit(ReaderContext& c, const QJsonValue& value)
{
    if (!value.isObject())
        invalid();
    const QJsonObject o = value.toObject();
    auto shape = [&c](const QJsonValue& v) {
        return resolve<TopoDS_Shape>(c, v);
    };
    auto solid = [&c](const QJsonValue& v) {
        return resolve<Solid>(c, v);
    };
    geoBoundarySplit s;
    s.entity = stringMember(o, "entity");
    s.before = readMap<TopoDS_Shape>(member(o, "before"), shape);
    s.after = readMap<TopoDS_Shape>(member(o, "after"), shape);
    s.nativeBefore = readMap<Solid>(member(o, "native_before"), solid);
    s.nativeAfter = readMap<Solid>(member(o, "native_after"), solid);
    s.namesBefore = readMap<QString>(member(o, "names_before"), readString);
    s.namesAfter = readMap<QString>(member(o, "names_after"), readString);
    s.internalBefore = readMap<QString>(member(o, "internal_before"), readString);
    s.internalAfter = readMap<QString>(member(o, "internal_after"), readString);
    return s;
}

geoEdgeParameters readEdgeParameters(const QJsonValue& value)
{
    if (!value.isObject())
        invalid();
    const QJsonObject o = value.toObject();
    const QJsonValue type = member(o, "type");
    if (!type.isDouble())
        invalid();
    const double d = type.toDouble();
    // JSON numbers arrive as doubles. 4.0 becomes 4, while 4.5 becomes -1 and fails the range test
    // below. The bound is tested before the conversion because converting a double that does not
    // fit in an int is undefined.
    const int kind = d == std::floor(d) && std::abs(d) < 1e9 ? int(d) : -1;
    geoEdgeParameters p;
    if (kind == 0)
        return p;
    // The accepted kinds are 0, 3, 4 and 5. The writer stores whatever nonzero kind it is given,
    // so a new kind has to be admitted here before its archives can be read.
    if (kind < 3 || kind > 5)
        invalid();
    const QJsonValue curveValue = member(o, "curve");
    if (!curveValue.isObject())
        invalid();
    const QJsonObject curve = curveValue.toObject();
    p.kind = kind;
    p.name = stringMember(curve, "name");
    p.p1 = readPoint(member(curve, "p1"));
    p.p2 = readPoint(member(curve, "p2"));
    p.p3 = readPoint(member(curve, "p3"));
    return p;
}

// Makes a reader for readMap that also applies a validity test. A null reference gets no
// exemption: it becomes T() and has to pass the test like the rest. The lambda keeps a reference
// to the context and must not be used after it is gone.
template <typename T> auto validEntry(ReaderContext& c, bool (*valid)(const T&))
{
    return [&c, valid](const QJsonValue& v) {
        T value = resolve<T>(c, v);
        if (!valid(value))
            invalid();
        return value;
    };
}

// Rebuilds one step, throwing InvalidArchive at the first member that is missing or has the wrong
// type. The order of the reads does not affect the result, but the checks that relate fields to
// one another have to come last, once the flags and snapshots are in place.
GeometryHistoryStep geometryHistoryStepFromJson(ReaderContext& c, const QJsonValue& value)
{
    if (!value.isObject())
        invalid();
    const QJsonObject o = value.toObject();
    GeometryHistoryStep s;
    s.operation = stringMember(o, "operation");
    s.description = stringMember(o, "description");
    s.name = stringMember(o, "name");
    s.renamedFrom = stringMember(o, "renamedFrom");
    s.renamedTo = stringMember(o, "renamedTo");
    s.renamed = boolMember(o, "renamed");
    s.faceNamesEdit = boolMember(o, "faceNamesEdit");
    s.nativeSolid = boolMember(o, "nativeSolid");
    s.solidHadBefore = boolMember(o, "solidHadBefore");
    s.nativeSurface = boolMember(o, "nativeSurface");
    s.surfaceHadBefore = boolMember(o, "surfaceHadBefore");
    s.sketchSurfaceBatch = boolMember(o, "sketchSurfaceBatch");
    s.nativeEdge = boolMember(o, "nativeEdge");
    s.edgeHadBefore = boolMember(o, "edgeHadBefore");
    s.nativePoint = boolMember(o, "nativePoint");
    s.pointHadBefore = boolMember(o, "pointHadBefore");
    s.transformed = boolMember(o, "transformed");
    s.convertedFromCad = boolMember(o, "convertedFromCad");
    s.deleted = boolMember(o, "deleted");
    s.metadataOnly = boolMember(o, "metadataOnly");
    s.booleanOperation = boolMember(o, "booleanOperation");
    s.enclosureOperation = boolMember(o, "enclosureOperation");
    s.importedBodies = boolMember(o, "importedBodies");
    s.wasVisible = boolMember(o, "wasVisible");
    // A single snapshot may be null here, since a step need not carry them all. Whether it had to
    // be present is decided by the flags in the check at the end.
    s.shape = resolve<TopoDS_Shape>(c, member(o, "shape"));
    s.beforeShape = resolve<TopoDS_Shape>(c, member(o, "beforeShape"));
    s.solid = resolve<Solid>(c, member(o, "solid"));
    s.beforeSolid = resolve<Solid>(c, member(o, "beforeSolid"));
    s.surface = resolve<Surface>(c, member(o, "surface"));
    s.beforeSurface = resolve<Surface>(c, member(o, "beforeSurface"));
    s.edge = resolve<Edge>(c, member(o, "edge"));
    s.beforeEdge = resolve<Edge>(c, member(o, "beforeEdge"));
    s.point = readPoint(member(o, "point"));
    s.beforePoint = readPoint(member(o, "beforePoint"));

    const auto solids = validEntry<Solid>(c, isValidSolid);
    const auto surfaces = validEntry<Surface>(c, isValidSurface);
    const auto edges = validEntry<Edge>(c, isValid);
    // Shapes have no validity test here, so a null reference is kept as a null shape in these
    // maps.
    const auto shapes = [&c](const QJsonValue& v) {
        return resolve<TopoDS_Shape>(c, v);
    };
    s.nativeInputs = readMap<Solid>(member(o, "nativeInputs"), solids);
    s.nativeResults = readMap<Solid>(member(o, "nativeResults"), solids);
    s.createdSolids = readMap<Solid>(member(o, "createdSolids"), solids);
    s.nativeSurfaceInputs = readMap<Surface>(member(o, "nativeSurfaceInputs"), surfaces);
    s.createdSurfaces = readMap<Surface>(member(o, "createdSurfaces"), surfaces);
    s.sketchSurfacesBefore = readMap<Surface>(member(o, "sketchSurfacesBefore"), surfaces);
    s.sketchSurfacesAfter = readMap<Surface>(member(o, "sketchSurfacesAfter"), surfaces);
    s.createdEdges = readMap<Edge>(member(o, "createdEdges"), edges);
    s.removedEdges = readMap<Edge>(member(o, "removedEdges"), edges);
    s.editedPointsBefore = readMap<Point3>(member(o, "editedPointsBefore"), readPoint);
    s.editedPointsAfter = readMap<Point3>(member(o, "editedPointsAfter"), readPoint);
    s.createdPoints = readMap<Point3>(member(o, "createdPoints"), readPoint);
    s.removedInputs = readMap<TopoDS_Shape>(member(o, "removedInputs"), shapes);
    s.resultBodies = readMap<TopoDS_Shape>(member(o, "resultBodies"), shapes);
    s.sketchSourcesBefore = readMap<QStringList>(member(o, "sketchSourcesBefore"), readStrings);
    s.sketchSourcesAfter = readMap<QStringList>(member(o, "sketchSourcesAfter"), readStrings);
    s.namesBefore = readMap<QString>(member(o, "namesBefore"), readString);
    s.namesAfter = readMap<QString>(member(o, "namesAfter"), readString);
    s.internalNamesBefore = readMap<QString>(member(o, "internalNamesBefore"), readString);
    s.internalNamesAfter = readMap<QString>(member(o, "internalNamesAfter"), readString);
    s.inputVisibility = readMap<bool>(member(o, "inputVisibility"), readBool);
    s.resultVisibility = readMap<bool>(member(o, "resultVisibility"), readBool);
    s.autoSurfaceEdges = readStrings(member(o, "autoSurfaceEdges"));
    s.boundarySplit = readSplit(c, member(o, "boundarySplit"));
    const QJsonValue groupSplits = member(o, "edgeGroupSplits");
    if (!groupSplits.isArray())
        invalid();
    for (const QJsonValue& split : groupSplits.toArray())
        s.edgeGroupSplits.append(readSplit(c, split));
    s.edgeParameters = readEdgeParameters(member(o, "edgeParameters"));
    s.beforeEdgeParameters = readEdgeParameters(member(o, "beforeEdgeParameters"));

    // A flag that announces a snapshot requires a valid one: nativeSolid set with a null solid is
    // refused, while the same null passes when the flag is false. A rename needs two different,
    // non-empty names, so A to A is refused.
    if (s.operation.isEmpty() || (s.nativeSolid && !isValidSolid(s.solid)) ||
        (s.solidHadBefore && !isValidSolid(s.beforeSolid)) ||
        (s.nativeSurface && !isValidSurface(s.surface)) ||
        (s.surfaceHadBefore && !isValidSurface(s.beforeSurface)) ||
        (s.nativeEdge && !isValid(s.edge)) || (s.edgeHadBefore && !isValid(s.beforeEdge)) ||
        (s.renamed &&
         (s.renamedFrom.isEmpty() || s.renamedTo.isEmpty() || s.renamedFrom == s.renamedTo)) ||
        (s.convertedFromCad && s.beforeShape.IsNull()))
        invalid();
    return s;
}

// Checks run from the outside in: envelope fields, compressed size, hash, JSON, then steps. Each
// stage relies on the one before it. Returns false for malformed content and lets other exceptions
// through.
bool readArchive(const QJsonObject& envelope, GeometryHistoryStacks& out)
{
    const QJsonValue format = envelope.value("format");
    if (!format.isDouble() || format.toDouble() != 1.0)
        return false;
    if (envelope.value("encoding").toString() != QLatin1String("qcompress-json") ||
        !envelope.value("encoding").isString())
        return false;
    const double bytes = envelope.value("bytes").toDouble(-1.0);
    // The default of -1 makes a missing size fail the range. The negated form of the test also
    // refuses a NaN, for which both comparisons are false.
    if (!envelope.value("bytes").isDouble() || !(bytes >= 0.0 && bytes <= double(maxInnerBytes)))
        return false;
    if (!envelope.value("data").isString())
        return false;
    const QByteArray compressed = strictBase64(envelope.value("data").toString());
    if (compressed.size() < 4)
        return false;
    const auto* head = reinterpret_cast<const unsigned char*>(compressed.constData());
    // qCompress puts the uncompressed size in front of its data as four bytes, highest first: 0,
    // 0, 4, 0 gives 4 shifted by 8, which is 1024. The casts come before the shifts because a byte
    // of 128 or more shifted by 24 would overflow a signed int.
    const quint32 declared = (quint32(head[0]) << 24) | (quint32(head[1]) << 16) |
                             (quint32(head[2]) << 8) | quint32(head[3]);
    // qUncompress sizes its output from this header, so it has to agree with the bounded value
    // before the data is unpacked.
    if (double(declared) != bytes)
        return false;
    const QByteArray text = qUncompress(compressed);
    // qUncompress returns an empty array for corrupt data, which fails here unless the declared
    // size is 0; in that case the empty text fails as JSON below.
    if (double(text.size()) != bytes)
        return false;
    const QJsonValue sha = envelope.value("sha256");
    // The hash covers the uncompressed text and is compared as a string, so the case of its
    // letters matters.
    if (!sha.isString() || Sha256::hexOf(text) != sha.toString())
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject inner = document.object();
    if (!inner.value("objects").isObject() || !inner.value("undo").isArray() ||
        !inner.value("redo").isArray() || !inner.value("locked").isBool())
        return false;

    // One context serves both stacks, so a snapshot used by an undo and a redo step is decoded
    // once.
    ReaderContext context;
    context.objects = inner.value("objects").toObject();
    GeometryHistoryStacks stacks;
    stacks.locked = inner.value("locked").toBool();
    try {
        for (const QJsonValue& step : inner.value("undo").toArray())
            stacks.undo.append(geometryHistoryStepFromJson(context, step));
        for (const QJsonValue& step : inner.value("redo").toArray())
            stacks.redo.append(geometryHistoryStepFromJson(context, step));
    } catch (const InvalidArchive&) {
        return false;
    }
    out = std::move(stacks);
    return true;
}

}  // namespace

// Both stacks are converted before the inner object is built, because that object takes a copy of
// the table as it stands at that moment. Throws std::runtime_error when a shape cannot be written
// or the text exceeds the limit.
QJsonObject writeGeometryHistoryArchive(const GeometryHistoryStacks& stacks)
{
    ArchiveWriter writer;
    QJsonArray undo;
    QJsonArray redo;
    for (const GeometryHistoryStep& step : stacks.undo)
        undo.append(geometryHistoryStepToJson(writer, step));
    for (const GeometryHistoryStep& step : stacks.redo)
        redo.append(geometryHistoryStepToJson(writer, step));
    const QJsonObject inner{
        {"objects", writer.table}, {"undo", undo}, {"redo", redo}, {"locked", stacks.locked}};
    const QByteArray text = QJsonDocument(inner).toJson(QJsonDocument::Compact);
    if (text.size() > maxInnerBytes)
        throw std::runtime_error("Geometry history exceeds the supported archive size (512 MiB).");
    // The size is stored as a double, which is exact up to 2 to the power 53, far above the limit.
    // Size and hash describe the text before compression, so the reader can check its unpacked
    // result against them.
    return QJsonObject{{"format", 1},
                       {"encoding", "qcompress-json"},
                       {"bytes", double(text.size())},
                       {"sha256", Sha256::hexOf(text)},
                       {"data", QString::fromLatin1(qCompress(text, 6).toBase64())}};
}

// Reads into a local value and moves it to stacks on success, so neither a false result nor an
// exception changes what the caller holds. Exceptions do not leave this function: malformed
// content gives the fixed message, a std::exception its own text, and anything else a general
// message.
bool readGeometryHistoryArchive(const QJsonObject& envelope, GeometryHistoryStacks& stacks,
                                QString& error)
{
    error.clear();
    try {
        GeometryHistoryStacks read;
        if (!readArchive(envelope, read)) {
            error = QString::fromLatin1(invalidArchive);
            return false;
        }
        stacks = std::move(read);
        return true;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("Could not read geometry history snapshots.");
    }
    return false;
}

}  // namespace vrix::geometry
