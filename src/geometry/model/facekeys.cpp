#include "geometry/model/facekeys.h"

#include "geometry/kernel/solid.h"
#include "geometry/model/nativejson.h"
#include "platform/jsonwriter.h"
#include "platform/parts.h"
#include "platform/sha256.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Face.hxx>

#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <cstring>
#include <string_view>
#include <vector>

namespace vrix::geometry {

namespace {

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// JSON text written at a cursor, which must have room for what is written: a number takes at
// most 24 bytes.
struct TextCursor {
    char* at;

    void put(std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    void number(double value)
    {
        if (!std::isfinite(value))
            return put("null");
        at = writeShortestDouble(at, value);
    }
    // A whole number as the JSON document holds the double of it: an integer in full up to
    // 2^53, where 100000 is "100000" and not the double's "1e+05"; a double above.
    void wholeNumber(std::uint64_t value)
    {
        if (value <= (std::uint64_t(1) << 53))
            at = std::to_chars(at, at + 24, value).ptr;
        else
            number(double(value));
    }
    void integer(long long value) { at = std::to_chars(at, at + 24, value).ptr; }
    void point(const Point3& p)
    {
        put("[");
        number(p.x);
        put(",");
        number(p.y);
        put(",");
        number(p.z);
        put("]");
    }
};

// The most a point or a corner triple takes as text: three numbers, the brackets and commas.
constexpr std::size_t kTripleBytes = 3 * 24 + 4;

// Text written into a hash through a small buffer.
class HashedText {
public:
    explicit HashedText(Sha256& hash) : hash_(hash), buffer_(1 << 16), out_{buffer_.data()} {}

    void put(std::string_view text)
    {
        room(text.size());
        out_.put(text);
    }
    void number(double value)
    {
        room(24);
        out_.number(value);
    }
    void integer(long long value)
    {
        room(24);
        out_.integer(value);
    }
    void point(const Point3& p)
    {
        room(kTripleBytes);
        out_.point(p);
    }
    // Text made elsewhere, after what is buffered.
    void add(std::string_view text)
    {
        flush();
        hash_.add(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    void flush()
    {
        hash_.add(QByteArrayView(buffer_.data(), out_.at - buffer_.data()));
        out_.at = buffer_.data();
    }

private:
    void room(std::size_t size)
    {
        if (std::size_t(buffer_.data() + buffer_.size() - out_.at) < size)
            flush();
    }

    Sha256& hash_;
    std::vector<char> buffer_;
    TextCursor out_;
};

// The text of a run of a long JSON array's items, each but the array's first after a comma,
// in a buffer kept from run to run and sized for the most its items can take.
class ItemsText {
public:
    // Items [first, last) of an array, each at most itemBytes long, written by write(out, i).
    template <class Write>
    void make(std::size_t first, std::size_t last, std::size_t itemBytes, Write write)
    {
        reserve((last - first) * (itemBytes + 1));
        TextCursor out{data_.get()};
        for (std::size_t i = first; i < last; ++i) {
            if (i > 0)
                out.put(",");
            write(out, i);
        }
        size_ = std::size_t(out.at - data_.get());
    }
    std::string_view text() const { return {data_.get(), size_}; }

private:
    // A run is capped in items, so its buffer stays small; it is left unset, since every byte
    // read was written.
    void reserve(std::size_t bytes)
    {
        if (bytes <= capacity_)
            return;
        data_.reset();
        capacity_ = 0;
        data_.reset(new char[bytes]);
        capacity_ = bytes;
    }

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// A mesh body without listed faces: its canonical JSON is solidToJson's as it stands.
bool plainMeshBody(const Solid& solid)
{
    return solid.kind == SolidKind::Mesh && solid.mesh_body && solid.faces.empty();
}

// One run of one of a mesh body's long arrays: the regions (0), triangles (1) or vertices (2).
struct ArrayRun {
    int array;
    std::size_t first;
    std::size_t last;
};

// The runs of the three arrays in the order of the text. An array is split into runs of at
// least minItems where the pool has threads to write them at once, and never into runs of more
// than kMeshDigestRunItems; an empty array has one empty run.
std::vector<ArrayRun> arrayRuns(const MeshBody& body, std::size_t threads)
{
    const std::size_t sizes[] = {body.regions.size(), body.triangles.size(),
                                 body.vertices.size()};
    const std::size_t minItems[] = {131072, 32768, 8192};
    std::vector<ArrayRun> runs;
    for (int array = 0; array < 3; ++array) {
        const std::size_t items = sizes[array];
        const std::size_t count =
            std::max({std::size_t(1), std::min(items / minItems[array], threads),
                      (items + kMeshDigestRunItems - 1) / kMeshDigestRunItems});
        for (std::size_t run = 0; run < count; ++run) {
            const auto [first, last] = vrix::platform::partRange(items, count, run);
            runs.push_back({array, first, last});
        }
    }
    return runs;
}

// The SHA-256 of a plain mesh body's canonical compact JSON, written straight from the solid:
// on a large body, building and walking the JSON document costs more than the Boolean that
// made it. The text is solidToJson's exactly: keys in the sorted order the document keeps
// them in, the frame, radii, deflection, point coordinates and corner indices as doubles, the
// kind and the regions as integers. The long arrays are written in runs on threads free to
// take them, as the shortest digits of a large body's coordinates take most of the time, a
// wave of about as many runs as the pool has threads at a time, each wave hashed in order while
// the next is written and its buffers then reused: the text of a body of millions of triangles
// is never held whole.
QString plainMeshDigest(const Solid& solid)
{
    const MeshBody& body = *solid.mesh_body;
    const std::size_t threads =
        std::size_t(std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    const std::vector<ArrayRun> runs = arrayRuns(body, threads);
    const auto write = [&body](ItemsText& text, const ArrayRun& run) {
        if (run.array == 0) {
            text.make(run.first, run.last, 24, [&body](TextCursor& out, std::size_t i) {
                out.integer(body.regions[i]);
            });
        } else if (run.array == 1) {
            text.make(run.first, run.last, kTripleBytes, [&body](TextCursor& out, std::size_t i) {
                const Triangle& t = body.triangles[i];
                out.put("[");
                out.wholeNumber(t[0]);
                out.put(",");
                out.wholeNumber(t[1]);
                out.put(",");
                out.wholeNumber(t[2]);
                out.put("]");
            });
        } else {
            text.make(run.first, run.last, kTripleBytes, [&body](TextCursor& out, std::size_t i) {
                out.point(body.vertices[i]);
            });
        }
    };
    // What comes before each array's first item.
    const std::string_view arrayStarts[] = {R"(,"regions":[)", R"(],"triangles":[)",
                                            R"(],"vertices":[)"};

    Sha256 hash;
    HashedText out(hash);
    out.put(R"({"axis_x":)");
    out.point(solid.axis_x);
    out.put(R"(,"axis_y":)");
    out.point(solid.axis_y);
    out.put(R"(,"axis_z":)");
    out.point(solid.axis_z);
    out.put(R"(,"dimensions":)");
    out.point(solid.dimensions);
    out.put(R"(,"faces":[],"kind":)");
    out.integer(solid.kind);
    out.put(R"(,"mesh":{"deflection":)");
    out.number(body.deflection);
    // While a wave is written, the one before it is hashed: the waves' texts take turns in two
    // sets of buffers.
    const std::size_t waveRuns = std::min(std::max<std::size_t>(threads - 1, 1), runs.size());
    std::vector<ItemsText> texts(2 * waveRuns);
    const auto hashWave = [&](std::size_t first, std::size_t set) {
        for (std::size_t run = first; run < std::min(first + waveRuns, runs.size()); ++run) {
            if (runs[run].first == 0)
                out.put(arrayStarts[runs[run].array]);
            out.add(texts[set * waveRuns + run - first].text());
        }
    };
    bool written = false;  // a wave waits in the other set to be hashed
    for (std::size_t first = 0, set = 0; first < runs.size() || written;
         first += waveRuns, set ^= 1) {
        const std::size_t count = first < runs.size() ? std::min(waveRuns, runs.size() - first) : 0;
        const std::size_t hashing = written ? 1 : 0;
        vrix::platform::runInParts(count + hashing, [&](std::size_t part) {
            if (part < hashing)
                hashWave(first - waveRuns, set ^ 1);
            else
                write(texts[set * waveRuns + part - hashing], runs[first + part - hashing]);
        });
        written = count > 0;
    }
    out.put(R"(]},"origin":)");
    out.point(solid.origin);
    out.put(R"(,"radius":)");
    out.number(solid.radius);
    out.put(R"(,"top_radius":)");
    out.number(solid.top_radius);
    out.put("}");
    out.flush();
    return hash.hex();
}

QStringList keysOfStem(const QString& stem, int count)
{
    QStringList keys;
    keys.reserve(count);
    for (int i = 0; i < count; ++i)
        keys.append(stem + QString::number(i));
    return keys;
}

}  // namespace

QString faceKeyNamePrefix(const QString& bodyName)
{
    const QByteArray encoded =
        bodyName.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("NF1:") + QString::fromLatin1(encoded) + QLatin1Char(':');
}

QString faceKeyStem(const QString& bodyName, const QJsonObject& object)
{
    // The compact text goes straight into the hash: a large body's runs to megabytes.
    const QJsonObject canonical = canonicalGeometryJson(object).toObject();
    return faceKeyNamePrefix(bodyName) + compactJsonSha256(canonical) + QLatin1Char(':');
}

QStringList nativeSolidFaceKeys(const QString& bodyName, const Solid& solid)
{
    const int count = faceCount(solid);
    if (count <= 0)
        return {};
    return nativeSolidFaceKeys(
        bodyName, count, nativeSolidKeyDigest(solid, [&solid] { return solidToJson(solid); }));
}

QString nativeSolidKeyDigest(const Solid& solid, const std::function<QJsonObject()>& json)
{
    return plainMeshBody(solid) ? plainMeshDigest(solid)
                                : compactJsonSha256(canonicalGeometryJson(json()).toObject());
}

QStringList nativeSolidFaceKeys(const QString& bodyName, int count, const QString& digest)
{
    return keysOfStem(faceKeyNamePrefix(bodyName) + digest + QLatin1Char(':'), count);
}

QString nativeSurfaceFaceKey(const QString& bodyName, const Surface& surface)
{
    return faceKeyStem(bodyName, surfaceToJson(surface)) + QLatin1Char('0');
}

QString importedFaceKey(const QString& bodyName, const QString& signature, int index)
{
    return faceKeyStem(bodyName, QJsonObject{{"imported_face", signature}}) +
           QString::number(index);
}

QString cadSurfaceSignature(const TopoDS_Face& face)
{
    if (face.IsNull())
        return {};
    const QString orientation = QString::number(int(face.Orientation()));
    if (!BRep_Tool::Surface(face).IsNull()) {
        double umin = 0, umax = 0, vmin = 0, vmax = 0;
        BRepTools::UVBounds(face, umin, umax, vmin, vmax);
        const BRepAdaptor_Surface adaptor(face, Standard_True);
        const gp_Pnt p = adaptor.Value((umin + umax) / 2, (vmin + vmax) / 2);
        return QStringLiteral("P:%1_%2_%3|UV:%4_%5_%6_%7|O:%8")
            .arg(fixed(p.X(), 6), fixed(p.Y(), 6), fixed(p.Z(), 6), fixed(umin, 6), fixed(umax, 6),
                 fixed(vmin, 6), fixed(vmax, 6), orientation);
    }
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull())
        return {};
    const gp_Trsf transform = location.Transformation();
    QByteArray text;
    for (Standard_Integer i = 1; i <= triangulation->NbTriangles(); ++i) {
        Standard_Integer n[3];
        triangulation->Triangle(i).Get(n[0], n[1], n[2]);
        for (Standard_Integer node : n) {
            const gp_Pnt p = triangulation->Node(node).Transformed(transform);
            text += QStringLiteral("%1,%2,%3;")
                        .arg(QString::number(p.X(), 'g', 17), QString::number(p.Y(), 'g', 17),
                             QString::number(p.Z(), 'g', 17))
                        .toUtf8();
        }
    }
    return QStringLiteral("MESH:%1|O:%2").arg(Sha256::hexOf(text), orientation);
}

QString cadFaceSignature(const TopoDS_Face& face)
{
    const QString surface = cadSurfaceSignature(face);
    if (face.IsNull() || BRep_Tool::Surface(face).IsNull())
        return surface;
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties, Standard_False, Standard_False);
    const gp_Pnt centre = properties.CentreOfMass();
    return surface + QStringLiteral("|A:%1|C:%2_%3_%4")
                         .arg(QString::number(properties.Mass(), 'g', 12), fixed(centre.X(), 9),
                              fixed(centre.Y(), 9), fixed(centre.Z(), 9));
}

bool isNativeFaceKey(const QString& key)
{
    return key.startsWith(QLatin1String("NF1:"));
}

QString stripFaceKeyOrientation(const QString& key)
{
    const qsizetype at = key.indexOf(QLatin1String("|O:"));
    if (at < 0)
        return key;
    const qsizetype next = key.indexOf(QLatin1Char('|'), at + 1);
    if (next < 0)
        return key.left(at);
    return key.left(at) + key.mid(next);
}

QString renameFaceKey(const QString& key, const QString& oldName, const QString& newName)
{
    const QString oldPrefix = faceKeyNamePrefix(oldName);
    if (!key.startsWith(oldPrefix))
        return key;
    return faceKeyNamePrefix(newName) + key.mid(oldPrefix.size());
}

QMap<QString, QString> remapFaceNames(const QMap<QString, QString>& oldNames,
                                      const QMap<QString, QStringList>& newKeysByOldKey,
                                      bool keepOld)
{
    QMap<QString, QString> result = oldNames;
    QMap<QString, QSet<QString>> candidates;
    QSet<QString> named;
    for (auto it = newKeysByOldKey.cbegin(); it != newKeysByOldKey.cend(); ++it) {
        if (!keepOld)
            result.remove(it.key());
        const QString name = oldNames.value(it.key()).trimmed();
        for (const QString& newKey : it.value()) {
            candidates[newKey].insert(name.isEmpty() ? QStringLiteral("wall") : name);
            if (!name.isEmpty())
                named.insert(newKey);
        }
    }
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        result.remove(it.key());
        if (it.value().size() == 1 && named.contains(it.key()))
            result.insert(it.key(), *it.value().cbegin());
    }
    return result;
}

}  // namespace vrix::geometry
