#include "geometry/model/facekeys.h"

#include "geometry/kernel/solid.h"
#include "geometry/model/nativejson.h"
#include "platform/jsonwriter.h"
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

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace vrix::geometry {

namespace {

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Text written into a hash through a small buffer.
class HashedText {
public:
    explicit HashedText(Sha256& hash) : hash_(hash), buffer_(1 << 16), cursor_(buffer_.data()) {}

    void put(std::string_view text)
    {
        room(text.size());
        std::memcpy(cursor_, text.data(), text.size());
        cursor_ += text.size();
    }
    void number(double value)
    {
        if (!std::isfinite(value))
            return put("null");
        room(24);
        cursor_ = writeShortestDouble(cursor_, value);
    }
    void wholeNumber(std::uint64_t value)
    {
        room(24);
        cursor_ = writeShortestWholeDouble(cursor_, value);
    }
    void integer(long long value)
    {
        room(24);
        cursor_ = std::to_chars(cursor_, cursor_ + 24, value).ptr;
    }
    // A JSON array of items, each written by write.
    template <class Items, class Write>
    void list(const Items& items, Write write)
    {
        put("[");
        bool first = true;
        for (const auto& item : items) {
            if (!first)
                put(",");
            first = false;
            write(item);
        }
        put("]");
    }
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
    void flush()
    {
        hash_.add(QByteArrayView(buffer_.data(), cursor_ - buffer_.data()));
        cursor_ = buffer_.data();
    }

private:
    void room(std::size_t size)
    {
        if (std::size_t(buffer_.data() + buffer_.size() - cursor_) < size)
            flush();
    }

    Sha256& hash_;
    std::vector<char> buffer_;
    char* cursor_;
};

// A mesh body without listed faces: its canonical JSON is solidToJson's as it stands.
bool plainMeshBody(const Solid& solid)
{
    return solid.kind == SolidKind::Mesh && solid.mesh_body && solid.faces.empty();
}

// The SHA-256 of a plain mesh body's canonical compact JSON, written straight from the solid:
// on a large body, building and walking the JSON document costs more than the Boolean that
// made it. The text is solidToJson's exactly: keys in the sorted order the document keeps
// them in, the frame, radii, deflection, point coordinates and corner indices as doubles, the
// kind and the regions as integers.
QString plainMeshDigest(const Solid& solid)
{
    const MeshBody& body = *solid.mesh_body;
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
    out.put(R"(,"regions":)");
    out.list(body.regions, [&out](auto region) { out.integer(region); });
    out.put(R"(,"triangles":)");
    out.list(body.triangles, [&out](const Triangle& t) {
        out.list(t, [&out](auto corner) { out.wholeNumber(corner); });
    });
    out.put(R"(,"vertices":)");
    out.list(body.vertices, [&out](const Point3& p) { out.point(p); });
    out.put(R"(},"origin":)");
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
