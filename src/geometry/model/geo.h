/*
 * Gathers picked points, edges and faces through slots and reports the results through signals
 * that carry either one native shape or a whole list. Point picks for edges and for primitives
 * wait in two separate PickStore members, while surface points, surface edges and body faces have
 * pending fields of their own. Names link the parts: the slots for renaming, removal and syncing
 * take them, and the counters and the installed name test serve makeName. The lists can be read
 * from outside only through const references, so changes to them have to go through this class.
 */
#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"
#include "geometry/model/georecords.h"
#include "geometry/ops/records.h"

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Solid.hxx>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

// The creation controller of the Geometry stage: turns picks and typed sketch shapes into named
// native geometry and hands it on by signals. It keeps no native geometry of its own, only light
// named lists that mirror the store, and the name counters by which every entity is named.
class Geo : public QObject {
    Q_OBJECT
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;
    using Surface = vrix::geometry::Surface;
    using Solid = vrix::geometry::Solid;

    // With a null parent no QObject owns the controller, so whoever creates it must also delete
    // it.
    explicit Geo(QObject* parent = nullptr);

    // Names for which this answers true are never handed out by makeName (the main window
    // passes the store's name test), so a new entity never lands on a stored one.
    void setNameInUse(std::function<bool(const QString&)> inUse);

    geoEdgeParameters curveByName(const QString& name) const;
    void forgetName(const QString& name);
    void syncPoint(const QString& name, const Point3& point);

    // These accessors return the live member, so the reference shows later changes and must not
    // outlive the controller. Copy the QList to keep a snapshot; the copy is cheap because the
    // data is shared until one side writes.
    const QList<geoPoint>& points() const { return points_; }
    const QList<geoLine>& lines() const { return lines_; }
    const QList<geoCurve>& arcs() const { return arcs_; }
    const QList<geoCurve>& circles() const { return circles_; }
    const QList<geoCurve>& curves() const { return curves_; }
    const QList<geoSurface>& surfaces() const { return surfaces_; }
    const QList<geoBody>& bodies() const { return bodies_; }

signals:
    void bodyAssemblyProgress(const QString& message);
    void creationSelectionCleared();
    // Keep the argument types spelled with their namespace. String-based connects compare
    // signatures as text, so the alias Solid would not match vrix::geometry::Solid.
    void nativeSolidCreated(const QString& name, const vrix::geometry::Solid& solid);
    void nativeSurfaceCreated(const QString& name, const vrix::geometry::Surface& surface);
    void nativeEdgeCreated(const QString& name, const vrix::geometry::Edge& edge);
    // The list signals pass a whole list and not just a new entry, so a receiver that appends what
    // it gets would hold earlier entries twice.
    void PointToGeoWindow(const QList<geoPoint>& points);
    void LineToGeoWindow(const QList<geoLine>& lines);
    void constructionEdgeCompleted(const QString& name);
    void ArcToGeoWindow(const QList<geoCurve>& arcs);
    void CircleToGeoWindow(const QList<geoCurve>& circles);
    void CurveToGeoWindow(const QList<geoCurve>& curves);
    void SurfaceToGeoWindow(const QList<geoSurface>& surfaces);
    void BodyToGeoWindow(const QList<geoBody>& bodies);

public slots:
    void syncNameCounters(const QStringList& existingNames);
    QString makeName(const QString& prefix);
    void setPoint(double x, double y, double z);
    void setLine(double x, double y, double z, int idG, bool selectP);
    void setArc(double px, double py, double pz, int idG, bool selectP);
    void setCircle(double px, double py, double pz, int idG, bool selectP);
    void setSketchCircle(double cx, double cy, double cz, double px, double py, double pz,
                         double nx, double ny, double nz);
    void setSketchEllipse(double cx, double cy, double cz, double ax, double ay, double az,
                          double bx, double by, double bz, double nx, double ny, double nz);
    void setCurve(double px, double py, double pz, int idG, bool selectP);
    void setSurface(double px, double py, double pz, int idG, bool selectP);
    void setSketchRectangle(double x1, double y1, double z1, double x2, double y2, double z2,
                            double rx, double ry, double rz, double ux, double uy, double uz);
    void setSketchPolygon(double cx, double cy, double cz, double px, double py, double pz,
                          double nx, double ny, double nz, int sides);
    // Takes the edge as an OpenCASCADE shape, while setNativeESurface takes a native edge together
    // with its name.
    void setESurface(int idG, const TopoDS_Edge& selectedEdge);
    void setNativeESurface(int idG, const QString& name, const vrix::geometry::Edge& edge);
    void setBox(double px, double py, double pz, int idG, bool selectP);
    void setCylinder(double px, double py, double pz, int idG, bool selectP);
    void setCone(double px, double py, double pz, int idG, bool selectP);
    void setSphere(double px, double py, double pz, int idG, bool selectP);
    void setNativeBodyFace(int id, const QString& key, const vrix::geometry::Surface& face);
    void setBodyFace(int id, const QString& key, const vrix::geometry::BodyFace& face);
    void cancelAllCreation();
    void clearAllSelection();
    void clearAllGeometry();
    void selectPoint(int idG, bool selectP, const QString& selectedName);
    void selectEdge(int idG, bool selectE, const QString& selectedName);
    void selectSurface(int idG, bool selectF, const QString& selectedName);
    void selectSolid(int idG, const QString& selectedName, const TopoDS_Solid& solid);
    void importStep(const QString& fileName);
    void onGeometryRemoved(const QString& name);
    void renameGeometry(const QString& oldName, const QString& newName);
    void syncStoredShape(const QString& name, const TopoDS_Shape& shape);
    void restoreEdgeParameters(const geoEdgeParameters& parameters);

private:
    // Adds a tool number to the five parameters of the pick slots. Slots such as setLine and
    // setArc have identical signatures, so only this number can tell their picks apart.
    void collectEdgePoint(double x, double y, double z, int idG, bool selectP, int tool);
    void collectPrimitivePoint(double x, double y, double z, int idG, bool selectP, int tool);
    void buildEdge(int tool);
    void buildPrimitive(int tool);
    void dropEdgeSurfaceSelection();
    void dropBodyFaceSelection();
    void emitSketchEdges(const std::vector<Edge>& edges, const QString& prefix);
    bool nameInUse(const QString& name) const;
    // Bind the result to a reference. Storing it with plain auto copies the list, and edits to
    // that copy never reach the member.
    QList<geoCurve>& curveList(int kind);

    // Picked points of one tool; picks of another tool start it afresh.
    struct PickStore {
        // Room for four points, so the needed count given to collect must not exceed 4.
        std::array<Point3, 4> points{};
        int count = 0;
        // Zero is also the value forget leaves behind, so a tool numbered 0 could not be told from
        // an idle store.
        int tool = 0;
        // Resets only the two numbers and leaves the coordinates in place, which is why a
        // completed set can still be read. Points at or beyond count are leftovers, not pending
        // picks.
        void forget() { count = tool = 0; }
        // Adds a pick of the tool; true when it completes the needed number (the store is then
        // emptied and the points stay readable).
        bool collect(double x, double y, double z, int idG, bool selectP, int ownTool, int needed);
    };

    // Pending picks.
    PickStore primitivePicks_;
    // Keys and faces sit in separate containers whose types do not tie their lengths together, so
    // code that drops a pending selection has to clear both.
    QStringList bodyFaceKeys_;
    std::vector<vrix::geometry::BodyFace> bodyFaces_;
    std::array<Point3, 4> surfacePoints_{};
    // Says how many entries of surfacePoints_ are pending; the array itself always has four, so
    // its size tells nothing.
    int surfaceCount_ = 0;
    QStringList edgeSurfaceKeys_;
    std::vector<Edge> edgeSurfaceEdges_;
    PickStore edgePicks_;

    // Reading a missing key with the non-const operator[] inserts a 0 entry, whereas value() reads
    // without changing the hash.
    QHash<QString, int> counters_;
    // Empty until setNameInUse installs a test. Calling an empty std::function throws
    // std::bad_function_call, so check it before each call.
    std::function<bool(const QString&)> nameInUse_;

    QList<geoPoint> points_;
    QList<geoLine> lines_;
    QList<geoCurve> arcs_;
    QList<geoCurve> circles_;
    QList<geoCurve> curves_;
    QList<geoSurface> surfaces_;
    QList<geoBody> bodies_;
};
