/*
 * Turns tool picks into geometry and keeps lists of named points, lines, curves, surfaces and
 * bodies for display and selection. Picks gather in small stores until the tool has enough of
 * them; a builder then checks the shape, takes a name from makeName and hands the result out by
 * signal. Built edges, surfaces and solids are not added to the lists at that moment: records come
 * in through syncStoredShape, syncPoint and restoreEdgeParameters, while setPoint appends its own.
 * The pick stores, the name counters and the seven lists are shared state, so cancelling, removing
 * and clearing have to reset the parts that belong together.
 */
#include "geometry/model/geo.h"

#include "geometry/kernel/occtbridge.h"
#include "geometry/model/shapebuilders.h"
#include "geometry/ops/bodyassembly.h"
#include "platform/prompt.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>

using vrix::Prompt;
using namespace vrix::geometry;

namespace {

// Callers pass one of these ids as idG, and a pick whose id does not match the receiving tool is
// ignored. The numbers are also used outside this list: buildPrimitive writes 9, 10 and 11 into
// Solid::kind, and curveList and restoreEdgeParameters take 3, 4 and 5 as curve kinds, so
// renumbering a tool means changing those too.
constexpr int lineTool = 2;
constexpr int arcTool = 3;
constexpr int circleTool = 4;
constexpr int curveTool = 5;
constexpr int fourPointSurfaceTool = 6;
constexpr int edgeSurfaceTool = 7;
constexpr int boxTool = 8;
constexpr int cylinderTool = 9;
constexpr int coneTool = 10;
constexpr int sphereTool = 11;
constexpr int bodyFromFacesTool = 12;

bool finite3(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool isSelectionId(int idG)
{
    return idG == 20 || idG == 21;
}

// Takes out each record of that name, not just the first, and tells the caller whether the list
// changed, so that a signal is sent only when there is something to redraw.
template <typename Record> bool removeNamed(QList<Record>& list, const QString& name)
{
    return list.removeIf([&](const Record& r) { return r.name == name; }) > 0;
}

template <typename Record>
void renameAll(QList<Record>& list, const QString& from, const QString& to)
{
    for (Record& r : list)
        if (r.name == from)
            r.name = to;
}

// Sets each record's flag to what the predicate says, which selects the match and deselects the
// rest in one pass. The result is true only if some flag really flipped. Callers name Record
// explicitly because it cannot be deduced from a lambda passed as a std::function.
template <typename Record>
bool setSelected(QList<Record>& list, const std::function<bool(const Record&)>& selected)
{
    bool changed = false;
    for (Record& r : list) {
        const bool flag = selected(r);
        if (r.selected != flag) {
            r.selected = flag;
            changed = true;
        }
    }
    return changed;
}

template <typename Record> void clearSelected(QList<Record>& list)
{
    for (Record& r : list)
        r.selected = false;
}

}  // namespace

Geo::Geo(QObject* parent) : QObject(parent)
{
    registerGeometryMetaTypes();
}

// The callback lets makeName see names held outside these lists. It may be left unset, in which
// case only the lists are consulted.
void Geo::setNameInUse(std::function<bool(const QString&)> inUse)
{
    nameInUse_ = std::move(inUse);
}

bool Geo::nameInUse(const QString& name) const
{
    if (nameInUse_ && nameInUse_(name))
        return true;
    // A generic lambda, since the seven lists hold different record types that share only a name
    // member.
    auto holds = [&](const auto& list) {
        for (const auto& r : list)
            if (r.name == name)
                return true;
        return false;
    };
    return holds(points_) || holds(lines_) || holds(arcs_) || holds(circles_) || holds(curves_) ||
           holds(surfaces_) || holds(bodies_);
}

// Naming.

void Geo::syncNameCounters(const QStringList& existingNames)
{
    // Counters are rebuilt from nothing, so prefixes absent from the given names start again at 1.
    counters_.clear();
    for (const QString& name : existingNames) {
        if (name.isEmpty())
            continue;
        // Splits off the trailing digits: "Lin12" gives the prefix "Lin" and the number 12, so the
        // next line tried is "Lin13". A name without digits, or made of digits only, says nothing
        // about a counter and is passed over.
        qsizetype start = name.size();
        while (start > 0 && name.at(start - 1).isDigit())
            --start;
        const QString prefix = name.left(start);
        const QString digits = name.mid(start);
        if (prefix.isEmpty() || digits.isEmpty())
            continue;
        bool ok = false;
        const int number = digits.toInt(&ok, 10);
        // Digits too long for an int fail the conversion, and the largest int is left out because
        // number + 1 below would overflow.
        if (!ok || number == std::numeric_limits<int>::max())
            continue;
        // Keeps the highest number whatever the order of the names: after "Lin12" the counter is
        // 13, and a later "Lin3" leaves it there.
        if (counters_.value(prefix, 0) <= number)
            counters_.insert(prefix, number + 1);
    }
}

QString Geo::makeName(const QString& prefix)
{
    // The counters can lag behind the store (a name restored by undo, or a list synced before an
    // import), so a candidate that is taken is skipped: a new entity never replaces a stored one.
    for (;;) {
        int counter = counters_.value(prefix, 0);
        if (counter <= 0)
            counter = 1;
        // The counter moves on before the name is tested, so a taken candidate is not tried again,
        // and a name just returned is not handed out twice even though no list holds it yet.
        counters_.insert(prefix, counter + 1);
        const QString name = prefix + QString::number(counter);
        if (!nameInUse(name))
            return name;
    }
}

// Points.

void Geo::setPoint(double x, double y, double z)
{
    if (!finite3(x, y, z))
        return;
    const Point3 p{x, y, z};
    // A point within 1e-7 of a stored one is dropped silently, before makeName, so a repeated
    // click uses up no number.
    for (const geoPoint& existing : points_)
        if (magnitude(subtract(Point3{existing.x, existing.y, existing.z}, p)) <= 1e-7)
            return;
    geoPoint point;
    point.name = makeName("Pnt");
    point.x = x;
    point.y = y;
    point.z = z;
    points_.append(point);
    emit PointToGeoWindow(points_);
}

// Edge picks.

void Geo::setLine(double x, double y, double z, int idG, bool selectP)
{
    collectEdgePoint(x, y, z, idG, selectP, lineTool);
}

void Geo::setArc(double px, double py, double pz, int idG, bool selectP)
{
    collectEdgePoint(px, py, pz, idG, selectP, arcTool);
}

void Geo::setCircle(double px, double py, double pz, int idG, bool selectP)
{
    collectEdgePoint(px, py, pz, idG, selectP, circleTool);
}

void Geo::setCurve(double px, double py, double pz, int idG, bool selectP)
{
    collectEdgePoint(px, py, pz, idG, selectP, curveTool);
}

// Adds one pick and returns true only on the pick that completes the set. A deselecting pick
// abandons what was gathered, while a pick for another tool or with a non-finite coordinate leaves
// it as it was.
bool Geo::PickStore::collect(double x, double y, double z, int idG, bool selectP, int ownTool,
                             int needed)
{
    if (idG != ownTool)
        return false;
    if (!selectP) {
        forget();
        return false;
    }
    if (!finite3(x, y, z))
        return false;
    // Tools share one store, so points left by the previous tool must not count towards this one:
    // two arc picks followed by a line pick leave one point, not three.
    if (tool != ownTool) {
        count = 0;
        tool = ownTool;
    }
    points[std::size_t(count++)] = Point3{x, y, z};
    if (count < needed)
        return false;
    // The store is reset before the caller builds, so picks made while signals or a prompt are
    // handled start a new set. The builders read points after this call and rely on the
    // coordinates still being there.
    forget();
    return true;
}

void Geo::collectEdgePoint(double x, double y, double z, int idG, bool selectP, int tool)
{
    // A line needs two points; arcs, circles and curves need three.
    if (edgePicks_.collect(x, y, z, idG, selectP, tool, tool == lineTool ? 2 : 3))
        buildEdge(tool);
}

// Runs once edgePicks_ has a full set. Half-finished surface picks are dropped first, whether or
// not the edge turns out valid.
void Geo::buildEdge(int tool)
{
    emit creationSelectionCleared();
    surfaceCount_ = 0;
    dropEdgeSurfaceSelection();

    const Point3* p = edgePicks_.points.data();
    Edge edge;
    bool ok = false;
    QString prefix, title, text;
    switch (tool) {
    case lineTool:
        ok = lineEdge(p[0], p[1], edge);
        prefix = "Lin";
        title = tr("Invalid line");
        text = tr("Start and end points are the same.");
        break;
    // For arcs and circles the first pick is the centre and the other two lie on the radius; the
    // flag passed to circularArc tells a full circle from an arc.
    case arcTool:
        ok = circularArc(p[0], p[1], p[2], false, edge);
        prefix = "Arc";
        title = tr("Invalid arc");
        text = tr("Select a center and two non-collinear radius points equidistant from it.");
        break;
    case circleTool:
        ok = circularArc(p[0], p[1], p[2], true, edge);
        prefix = "Cir";
        title = tr("Invalid circle");
        text = tr("Select a center and two non-collinear radius points equidistant from it.");
        break;
    default:
        ok = curveThroughPoints(p[0], p[1], p[2], edge);
        prefix = "Cur";
        title = tr("Invalid curve");
        text = tr("Select three distinct points defining a valid curve.");
        break;
    }
    if (!ok) {
        Prompt::information(nullptr, title, text);
        return;
    }
    // The name is taken only after the shape has passed, so a failed attempt leaves no gap in the
    // numbering. The edge is announced before its completion, so a receiver of the second signal
    // can already know the name.
    const QString name = makeName(prefix);
    emit nativeEdgeCreated(name, edge);
    emit constructionEdgeCompleted(name);
}

// Primitive picks.

void Geo::setBox(double px, double py, double pz, int idG, bool selectP)
{
    collectPrimitivePoint(px, py, pz, idG, selectP, boxTool);
}

void Geo::setCylinder(double px, double py, double pz, int idG, bool selectP)
{
    collectPrimitivePoint(px, py, pz, idG, selectP, cylinderTool);
}

void Geo::setCone(double px, double py, double pz, int idG, bool selectP)
{
    collectPrimitivePoint(px, py, pz, idG, selectP, coneTool);
}

void Geo::setSphere(double px, double py, double pz, int idG, bool selectP)
{
    collectPrimitivePoint(px, py, pz, idG, selectP, sphereTool);
}

void Geo::collectPrimitivePoint(double x, double y, double z, int idG, bool selectP, int tool)
{
    // Cylinders take three points, cones a fourth for the top radius, and boxes and spheres two.
    const int needed = tool == cylinderTool ? 3 : tool == coneTool ? 4 : 2;
    if (!primitivePicks_.collect(x, y, z, idG, selectP, tool, needed))
        return;
    emit creationSelectionCleared();
    buildPrimitive(tool);
}

void Geo::buildPrimitive(int tool)
{
    const Point3* p = primitivePicks_.points.data();
    Solid solid;
    bool ok = true;
    switch (tool) {
    case boxTool:
        // The two picks may be any pair of opposite corners. Picks (5,0,2) and (1,3,0) give the
        // origin (1,0,0) and dimensions (4,3,2), so sizes are never negative; a flat box is left
        // for isValidSolid to judge.
        solid.origin =
            Point3{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::min(p[0].z, p[1].z)};
        solid.dimensions =
            Point3{std::abs(p[0].x - p[1].x), std::abs(p[0].y - p[1].y), std::abs(p[0].z - p[1].z)};
        break;
    case cylinderTool:
        solid.kind = 9;
        // Height times radius must reach 1e-6, which turns away slivers whose two sizes each look
        // acceptable: 0.001 by 0.0005 is 5e-7 and fails.
        ok = frameFromPoints(solid, p[0], p[1], p[2], 1e-6) &&
             solid.dimensions.z * solid.radius >= 1e-6;
        break;
    case coneTool: {
        solid.kind = 10;
        ok = isFinite(p[3]) && frameFromPoints(solid, p[0], p[1], p[2], 1e-7);
        if (!ok)
            break;
        // The fourth pick is measured from the third, and its distance is the top radius.
        const Point3 topDirection = subtract(p[3], p[2]);
        const double top = magnitude(topDirection);
        solid.top_radius = top;
        // The length test comes first because the next one divides by it. With a unit axis the
        // quotient is the cosine of the angle to the axis, so 0.01 allows about 0.6 degrees off
        // perpendicular. Nearly equal radii are refused relative to their size: 10 and 10.000005
        // differ by less than the 1e-5 allowed, which would be a cylinder.
        ok = top > 1e-7 && std::abs(dot(solid.axis_z, topDirection)) / top <= 0.01 &&
             std::abs(solid.radius - top) > 1e-6 * std::max(solid.radius, top);
        break;
    }
    default:
        solid.kind = 11;
        // The first pick is the centre and the second any point on the sphere.
        solid.origin = p[0];
        solid.radius = magnitude(subtract(p[1], p[0]));
        break;
    }
    if (!ok || !isValidSolid(solid)) {
        Prompt::information(nullptr, tr("Invalid primitive"),
                            tr("Select valid defining points with nonzero dimensions and "
                               "perpendicular radius/axis directions."));
        return;
    }
    emit nativeSolidCreated(makeName("Body"), solid);
}

// Surfaces.

void Geo::setSurface(double px, double py, double pz, int idG, bool selectP)
{
    if (idG != fourPointSurfaceTool)
        return;
    if (!selectP) {
        surfaceCount_ = 0;
        return;
    }
    if (!finite3(px, py, pz))
        return;
    // The count is the write index and goes back to 0 as soon as it reaches 4, so it stays within
    // the four slots. Old coordinates are left behind and simply overwritten.
    surfacePoints_[surfaceCount_++] = Point3{px, py, pz};
    if (surfaceCount_ < 4)
        return;
    surfaceCount_ = 0;
    emit creationSelectionCleared();
    const Point3* p = surfacePoints_.data();
    Surface surface;
    if (!surfaceFromFourPoints(p[0], p[1], p[2], p[3], surface)) {
        Prompt::information(nullptr, tr("Surface"),
                            tr("Select four distinct coplanar points forming a simple boundary."));
        return;
    }
    emit nativeSurfaceCreated(makeName("Sur"), surface);
}

void Geo::dropEdgeSurfaceSelection()
{
    edgeSurfaceKeys_.clear();
    edgeSurfaceEdges_.clear();
}

void Geo::dropBodyFaceSelection()
{
    bodyFaceKeys_.clear();
    bodyFaces_.clear();
}

// Converts a picked OCCT edge and passes it on. A null or unconvertible edge is sent as an empty
// name, which drops the edges gathered so far.
void Geo::setESurface(int idG, const TopoDS_Edge& selectedEdge)
{
    Edge edge;
    if (selectedEdge.IsNull() || !edgeFromOcct(selectedEdge, edge)) {
        setNativeESurface(idG, QString(), Edge());
        return;
    }
    // The address of the shared TShape serves as the key, so picking the same edge again, even
    // with the opposite orientation, is recognised as a repeat.
    const QString key = QString::number(quintptr(selectedEdge.TShape().get()), 16).toLower();
    setNativeESurface(idG, key, edge);
}

// Adds an edge and tries at once to close a planar surface from the edges gathered. There are
// three outcomes: a surface is made, the chain is still open and waits for more, or the selection
// is dropped with a message.
void Geo::setNativeESurface(int idG, const QString& name, const Edge& edge)
{
    if (idG != edgeSurfaceTool)
        return;
    if (name.isEmpty() || !isValid(edge)) {
        dropEdgeSurfaceSelection();
        return;
    }
    if (edgeSurfaceKeys_.contains(name))
        return;
    edgeSurfaceKeys_.append(name);
    edgeSurfaceEdges_.push_back(edge);
    Surface surface;
    if (planarSurfaceFromEdges(edgeSurfaceEdges_, surface)) {
        dropEdgeSurfaceSelection();
        emit creationSelectionCleared();
        emit nativeSurfaceCreated(makeName("Sur"), surface);
        return;
    }
    bool giveUp = edgeSurfaceEdges_.size() > 4096;
    if (!giveUp) {
        // Joints of the chain's end points: an open end waits for more edges, a joint of three
        // ends or a closed chain that makes no surface gives up.
        std::vector<Point3> joints;
        std::vector<int> ends;
        // Counts how many edge ends meet at each joint. Three sides of a square give 1, 2, 2, 1,
        // so the chain is open and waits; the fourth side makes each count 2. A closed edge such
        // as a full circle puts both its ends on one joint.
        for (const Edge& e : edgeSurfaceEdges_)
            for (double t : {0.0, 1.0}) {
                const Point3 p = e.valueAt(t);
                std::size_t j = 0;
                // Ends within 1e-7 share a joint. The negated comparison makes a NaN distance
                // count as no match.
                while (j < joints.size() && !(magnitude(subtract(joints[j], p)) <= 1e-7))
                    ++j;
                if (j == joints.size()) {
                    joints.push_back(p);
                    ends.push_back(0);
                }
                ++ends[j];
            }
        bool open = false;
        for (int count : ends) {
            if (count > 2)
                giveUp = true;
            if (count == 1)
                open = true;
        }
        if (!giveUp && open)
            return;
        // Reached when the chain is closed or branched: more edges could not turn it into a simple
        // boundary, so waiting is pointless.
        giveUp = true;
    }
    dropEdgeSurfaceSelection();
    emit creationSelectionCleared();
    Prompt::information(nullptr, tr("Edge Surface"),
                        tr("Select edges forming one simple, planar closed boundary."));
}

// Body from faces.

void Geo::setNativeBodyFace(int id, const QString& key, const Surface& face)
{
    // An empty key is the cancel request, so it is forwarded with an empty face instead of being
    // converted. A face that fails conversion is ignored and the selection stays.
    if (key.isEmpty()) {
        setBodyFace(id, key, BodyFace());
        return;
    }
    BodyFace bodyFace;
    if (surfaceBodyFace(face, bodyFace))
        setBodyFace(id, key, bodyFace);
}

void Geo::setBodyFace(int id, const QString& key, const BodyFace& face)
{
    if (id != bodyFromFacesTool)
        return;
    if (key.isEmpty()) {
        dropBodyFaceSelection();
        return;
    }
    if (bodyFaceKeys_.contains(key))
        return;
    bodyFaceKeys_.append(key);
    bodyFaces_.push_back(face);
    // The shell is assembled afresh from all picked faces each time. Status 0 means it is still
    // open and the selection is kept, 1 gives a finished body, and other values carry a message
    // for the user; both of the latter end the selection.
    const BodyAssemblyResult result = assembleBody(bodyFaces_);
    if (result.status == 0) {
        emit bodyAssemblyProgress(
            tr("%1 faces selected. Select more faces to close the shell. Esc cancels.")
                .arg(bodyFaceKeys_.size()));
        return;
    }
    dropBodyFaceSelection();
    emit creationSelectionCleared();
    if (result.status != 1) {
        Prompt::information(nullptr, tr("Body"), QString::fromStdString(result.message));
        return;
    }
    emit nativeSolidCreated(makeName("Body"), result.body);
    emit bodyAssemblyProgress(tr("Body created from the selected closed shell."));
}

// Sketch shapes.

void Geo::emitSketchEdges(const std::vector<Edge>& edges, const QString& prefix)
{
    cancelAllCreation();
    emit creationSelectionCleared();
    for (const Edge& edge : edges) {
        const QString name = makeName(prefix);
        emit nativeEdgeCreated(name, edge);
        emit constructionEdgeCompleted(name);
    }
}

void Geo::setSketchCircle(double cx, double cy, double cz, double px, double py, double pz,
                          double nx, double ny, double nz)
{
    Edge edge;
    if (circleEdge(Point3{cx, cy, cz}, Point3{px, py, pz}, Point3{nx, ny, nz}, edge))
        emitSketchEdges({edge}, "Cir");
}

void Geo::setSketchEllipse(double cx, double cy, double cz, double ax, double ay, double az,
                           double bx, double by, double bz, double nx, double ny, double nz)
{
    Edge edge;
    if (ellipseEdge(Point3{cx, cy, cz}, Point3{ax, ay, az}, Point3{bx, by, bz}, Point3{nx, ny, nz},
                    edge))
        emitSketchEdges({edge}, "Ell");
}

void Geo::setSketchPolygon(double cx, double cy, double cz, double px, double py, double pz,
                           double nx, double ny, double nz, int sides)
{
    std::vector<Edge> edges;
    if (regularPolygonEdges(Point3{cx, cy, cz}, Point3{px, py, pz}, Point3{nx, ny, nz}, sides,
                            edges))
        emitSketchEdges(edges, "Lin");
}

void Geo::setSketchRectangle(double x1, double y1, double z1, double x2, double y2, double z2,
                             double rx, double ry, double rz, double ux, double uy, double uz)
{
    Surface surface;
    if (!rectangleEdges(Point3{x1, y1, z1}, Point3{x2, y2, z2}, Point3{rx, ry, rz},
                        Point3{ux, uy, uz}, surface))
        return;
    std::vector<Edge> edges;
    for (const BoundaryEdge& entry : surface.loops.front()) {
        Edge edge = entry.curve;
        // A boundary entry may use its curve against the curve's own direction; swapping the ends
        // makes the sides follow one another around the loop.
        if (entry.backward)
            std::swap(edge.a, edge.b);
        edges.push_back(edge);
    }
    emitSketchEdges(edges, "Lin");
}

// Selection.

void Geo::selectPoint(int idG, bool selectP, const QString& selectedName)
{
    if (!isSelectionId(idG))
        return;
    if (setSelected<geoPoint>(points_,
                              [&](const geoPoint& r) { return selectP && r.name == selectedName; }))
        emit PointToGeoWindow(points_);
}

void Geo::selectEdge(int idG, bool selectE, const QString& selectedName)
{
    if (!isSelectionId(idG))
        return;
    // All four lists are updated before the first signal, so a receiver never sees a new selection
    // in one list beside an old one in another. Picking an arc also deselects a line this way.
    const bool lines = setSelected<geoLine>(
        lines_, [&](const geoLine& r) { return selectE && r.name == selectedName; });
    auto curveTest = [&](const geoCurve& r) {
        return selectE && r.name == selectedName;
    };
    const bool arcs = setSelected<geoCurve>(arcs_, curveTest);
    const bool circles = setSelected<geoCurve>(circles_, curveTest);
    const bool curves = setSelected<geoCurve>(curves_, curveTest);
    if (lines)
        emit LineToGeoWindow(lines_);
    if (arcs)
        emit ArcToGeoWindow(arcs_);
    if (circles)
        emit CircleToGeoWindow(circles_);
    if (curves)
        emit CurveToGeoWindow(curves_);
}

void Geo::selectSurface(int idG, bool selectF, const QString& selectedName)
{
    if (!isSelectionId(idG))
        return;
    // A blank name matches nothing, so it clears the selection even when selectF is set.
    const bool named = !selectedName.trimmed().isEmpty();
    if (setSelected<geoSurface>(surfaces_, [&](const geoSurface& r) {
            return selectF && named && r.name == selectedName;
        }))
        emit SurfaceToGeoWindow(surfaces_);
}

// There is no select flag here: a blank name is how bodies are deselected. Only the name decides,
// not the shape passed in.
void Geo::selectSolid(int idG, const QString& selectedName, const TopoDS_Solid&)
{
    if (!isSelectionId(idG))
        return;
    const bool named = !selectedName.trimmed().isEmpty();
    if (setSelected<geoBody>(bodies_,
                             [&](const geoBody& r) { return named && r.name == selectedName; }))
        emit BodyToGeoWindow(bodies_);
}

// Resets the flags without sending list signals, so a caller that needs a redraw has to ask for
// it.
void Geo::clearAllSelection()
{
    clearSelected(points_);
    clearSelected(lines_);
    clearSelected(arcs_);
    clearSelected(circles_);
    clearSelected(curves_);
    clearSelected(surfaces_);
    clearSelected(bodies_);
}

// Housekeeping.

void Geo::cancelAllCreation()
{
    primitivePicks_.forget();
    surfaceCount_ = 0;
    edgePicks_.forget();
    dropBodyFaceSelection();
    dropEdgeSurfaceSelection();
    emit creationSelectionCleared();
}

void Geo::clearAllGeometry()
{
    cancelAllCreation();
    points_.clear();
    lines_.clear();
    arcs_.clear();
    circles_.clear();
    curves_.clear();
    surfaces_.clear();
    bodies_.clear();
    // With the counters gone numbering starts at 1 again, though makeName still skips names the
    // callback reports as taken.
    counters_.clear();
}

// Keeping the lists in step with the store.

void Geo::onGeometryRemoved(const QString& name)
{
    const bool points = removeNamed(points_, name);
    const bool lines = removeNamed(lines_, name);
    const bool arcs = removeNamed(arcs_, name);
    const bool circles = removeNamed(circles_, name);
    const bool curves = removeNamed(curves_, name);
    const bool surfaces = removeNamed(surfaces_, name);
    const bool bodies = removeNamed(bodies_, name);
    // Faces gathered for a body may belong to the entity just removed, so that selection is
    // dropped whatever the name was. Signals follow only after the lists have been updated.
    dropBodyFaceSelection();
    if (points)
        emit PointToGeoWindow(points_);
    if (lines)
        emit LineToGeoWindow(lines_);
    if (arcs)
        emit ArcToGeoWindow(arcs_);
    if (circles)
        emit CircleToGeoWindow(circles_);
    if (curves)
        emit CurveToGeoWindow(curves_);
    if (surfaces)
        emit SurfaceToGeoWindow(surfaces_);
    if (bodies)
        emit BodyToGeoWindow(bodies_);
}

// Renames in place and sends no signal. The new name must be free, since records sharing a name
// are selected and removed together. Counters need no change: after a rename to "Lin5", makeName
// skips 5 when it gets there.
void Geo::renameGeometry(const QString& oldName, const QString& newName)
{
    const QString from = oldName.trimmed();
    const QString to = newName.trimmed();
    if (from.isEmpty() || to.isEmpty() || from == to)
        return;
    renameAll(points_, from, to);
    renameAll(lines_, from, to);
    renameAll(arcs_, from, to);
    renameAll(circles_, from, to);
    renameAll(curves_, from, to);
    renameAll(surfaces_, from, to);
    renameAll(bodies_, from, to);
}

// Brings one list in step with a stored shape: a record of that name is updated in place, which
// keeps its selected flag, and otherwise one is added. No signal is sent. Only vertices, faces,
// solids and straight edges are handled.
void Geo::syncStoredShape(const QString& name, const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return;
    switch (shape.ShapeType()) {
    case TopAbs_VERTEX: {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(shape));
        syncPoint(name, Point3{p.X(), p.Y(), p.Z()});
        break;
    }
    case TopAbs_FACE: {
        for (geoSurface& s : surfaces_)
            if (s.name == name) {
                s.shape = shape;
                return;
            }
        geoSurface record;
        record.name = name;
        record.shape = shape;
        surfaces_.append(record);
        break;
    }
    case TopAbs_SOLID: {
        for (geoBody& b : bodies_)
            if (b.name == name) {
                b.shape = shape;
                return;
            }
        geoBody record;
        record.name = name;
        record.shape = shape;
        bodies_.append(record);
        break;
    }
    case TopAbs_EDGE: {
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        // The curve adaptor below needs real geometry to evaluate, which a degenerated edge or one
        // without a curve cannot give.
        if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge))
            return;
        const BRepAdaptor_Curve curve(edge);
        // Curved edges are not recorded from their shape; their three defining points come through
        // restoreEdgeParameters.
        if (curve.GetType() != GeomAbs_Line)
            return;
        const gp_Pnt a = curve.Value(curve.FirstParameter());
        const gp_Pnt b = curve.Value(curve.LastParameter());
        geoLine* target = nullptr;
        for (geoLine& l : lines_)
            if (l.name == name) {
                target = &l;
                break;
            }
        if (!target) {
            lines_.append(geoLine{});
            // The pointer into the list stays good because nothing is appended after it is taken.
            target = &lines_.last();
            target->name = name;
        }
        target->x1 = a.X();
        target->y1 = a.Y();
        target->z1 = a.Z();
        target->x2 = b.X();
        target->y2 = b.Y();
        target->z2 = b.Z();
        break;
    }
    default: break;
    }
}

// Matches by name only. Unlike setPoint it accepts a point at an occupied position, since two
// stored names may share one place.
void Geo::syncPoint(const QString& name, const Point3& point)
{
    if (name.isEmpty() || !isFinite(point))
        return;
    for (geoPoint& p : points_)
        if (p.name == name) {
            p.x = point.x;
            p.y = point.y;
            p.z = point.z;
            return;
        }
    geoPoint record;
    record.name = name;
    record.x = point.x;
    record.y = point.y;
    record.z = point.z;
    points_.append(record);
}

// Any kind other than 3 or 4 falls through to curves_, so callers check the range first.
QList<geoCurve>& Geo::curveList(int kind)
{
    return kind == 3 ? arcs_ : kind == 4 ? circles_ : curves_;
}

// Writes the defining points and the selected flag into the list for that kind, replacing a record
// of the same name; this is the counterpart of curveByName.
void Geo::restoreEdgeParameters(const geoEdgeParameters& parameters)
{
    if (parameters.kind < 3 || parameters.kind > 5 || parameters.name.isEmpty())
        return;
    QList<geoCurve>& list = curveList(parameters.kind);
    for (geoCurve& c : list)
        if (c.name == parameters.name) {
            c.p1 = parameters.p1;
            c.p2 = parameters.p2;
            c.p3 = parameters.p3;
            c.selected = parameters.selected;
            return;
        }
    geoCurve record;
    record.name = parameters.name;
    record.p1 = parameters.p1;
    record.p2 = parameters.p2;
    record.p3 = parameters.p3;
    record.selected = parameters.selected;
    list.append(record);
}

geoEdgeParameters Geo::curveByName(const QString& name) const
{
    const QList<geoCurve>* lists[3] = {&arcs_, &circles_, &curves_};
    for (int i = 0; i < 3; ++i)
        for (const geoCurve& c : *lists[i])
            if (c.name == name) {
                geoEdgeParameters p;
                // The order of the lists array fixes the kind: index 1 is circles_, giving 4,
                // which is what curveList expects back.
                p.kind = 3 + i;
                p.name = c.name;
                p.p1 = c.p1;
                p.p2 = c.p2;
                p.p3 = c.p3;
                p.selected = c.selected;
                return p;
            }
    // An unknown name gives a default record, so callers have to check it before use.
    return geoEdgeParameters{};
}

// Drops only a body record, without a signal and without touching the faces being gathered, unlike
// onGeometryRemoved.
void Geo::forgetName(const QString& name)
{
    removeNamed(bodies_, name);
}
