/*
 * Judges picks and renames in the geometry and shows a chosen name in the view. Polylines are
 * compared by taking sample points of one and measuring their distance to the segments of the
 * other, in both directions, so the two need not have the same vertices. A new name is tested for
 * its form first and then against the entity and boundary names in the store.
 */
#include "geometry/stage/geometryselection.h"

#include "geometry/model/geostore.h"
#include "geometry/stage/geometrytree.h"
#include "geometry/window/geowindow.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>

namespace vrix::geostage {

namespace {
// Both tolerances are absolute distances in the unit of the coordinates; they do not grow with the
// model.
constexpr double kOnPolyline = 2e-7;
constexpr double kClosed = 1e-7;

double distance(const geometry::Point3& a, const geometry::Point3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

bool nearSegment(const geometry::Point3& p, const geometry::Point3& a, const geometry::Point3& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double length2 = dx * dx + dy * dy + dz * dz;
    // A zero-length segment keeps t at 0, which avoids the division and measures the distance to
    // `a`. Otherwise t is clamped to the segment: with a = (0,0,0), b = (2,0,0) and p = (3,0,0) it
    // is 6 / 4 = 1.5, cut to 1, so the distance is 1 and p is not near.
    double t = 0;
    if (length2 > 0)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / length2, 0.0,
                       1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy, a.z + t * dz}) <= kOnPolyline;
}

// Needs at least one point, which samePolyline ensures by testing the sizes first.
bool isClosed(const Polyline& line)
{
    return distance(line.front(), line.back()) <= kClosed;
}
}  // namespace

bool pointsLieOnPolyline(const Polyline& a, const Polyline& b)
{
    if (b.size() < 2 || a.empty())
        return false;
    const std::size_t n = a.size();
    for (std::size_t i = 0; i <= 8; ++i) {
        // Samples are stored vertices picked by integer division. With n = 17 the indices are 0,
        // 2, 4 up to 16; with n = 5 they are 0, 0, 1, 1, 2, 2, 3, 3, 4, so short polylines repeat
        // some.
        const geometry::Point3& p = a[i * (n - 1) / 8];
        bool accepted = false;
        for (std::size_t j = 1; j < b.size() && !accepted; ++j)
            accepted = nearSegment(p, b[j - 1], b[j]);
        if (!accepted)
            return false;
    }
    return true;
}

bool samePolyline(const Polyline& a, const Polyline& b)
{
    if (a.size() < 2 || b.size() < 2 || isClosed(a) != isClosed(b))
        return false;
    // One direction is not enough: a short piece of an edge lies on the whole edge, but the whole
    // edge does not lie on the piece.
    return pointsLieOnPolyline(a, b) && pointsLieOnPolyline(b, a);
}

bool isVisibleSolidBody(const geoStore& store, const QString& name)
{
    if (!store.isGeometryVisible(name))
        return false;
    if (store.solidMap().contains(name))
        return true;
    // An unknown name gives a null shape, and asking that for its type would raise an exception,
    // hence the order of the test below. A compound is refused even if it holds a single solid.
    const TopoDS_Shape shape = store.shapeMap().value(name);
    return !shape.IsNull() && shape.ShapeType() == TopAbs_SOLID;
}

Polyline bodyEdgeItemPoints(const QTreeWidgetItem* item)
{
    Polyline points;
    if (!item)
        return points;
    const QVariant data = item->data(0, RoleEdgePolyline);
    const QList<double> flat = data.value<QList<double>>();
    points.reserve(std::size_t(flat.size() / 3));
    for (qsizetype i = 0; i + 2 < flat.size(); i += 3)
        points.push_back({flat[i], flat[i + 1], flat[i + 2]});
    return points;
}

bool nameTakenInFaceMap(const QString& newName, const QString& oldName,
                        const QMap<QString, QString>& faceNames)
{
    return std::any_of(faceNames.cbegin(), faceNames.cend(), [&](const QString& value) {
        const QString name = value.trimmed();
        // Skipping `oldName` lets a boundary change just the case of its own name, and ignores the
        // other faces that share it.
        return name.compare(oldName, Qt::CaseInsensitive) != 0 &&
               name.compare(newName, Qt::CaseInsensitive) == 0;
    });
}

QString renameRefusal(const QString& newName, const QString& oldName, const geoStore& store)
{
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("MainWindow", text);
    };
    if (newName.isEmpty())
        return tr("The name cannot be empty.");
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|\r\n\t");
    if (newName == QLatin1String(".") || newName == QLatin1String("..") ||
        std::any_of(newName.cbegin(), newName.cend(),
                    [](QChar c) { return forbidden.contains(c); }))
        return tr("The name contains characters that cannot be used in geometry files.");
    const auto takenBy = [&](const QString& other) {
        return other.compare(oldName, Qt::CaseInsensitive) != 0 &&
               other.compare(newName, Qt::CaseInsensitive) == 0;
    };
    // The lists are kept in locals because the begin and end iterators below must come from the
    // same container.
    const QStringList shapes = store.shapeMap().keys();
    const QStringList entities = store.allNames();
    if (std::any_of(shapes.cbegin(), shapes.cend(), takenBy) ||
        std::any_of(entities.cbegin(), entities.cend(), takenBy) ||
        nameTakenInFaceMap(newName, oldName, store.faceNameMap()) ||
        nameTakenInFaceMap(newName, oldName, store.internalFaceNameMap()))
        return tr("An entity with this name already exists.");
    return QString();
}

void highlightEntityInView(geoWindow& view, geoStore& store, const QString& name, bool facesOnly)
{
    if (!store.isGeometryVisible(name))
        view.clearSelection();
    else if (facesOnly || !store.hasName(name))
        view.highlightGeometryFaces(store.namedFaces(name, false), name);
    else
        view.highlightGeometry(name);
}

}  // namespace vrix::geostage
