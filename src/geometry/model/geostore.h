#pragma once

#include "geometry/kernel/edge.h"
#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"
#include "geometry/kernel/surface.h"
#include "geometry/model/georecords.h"
#include "geometry/model/simulationregions.h"
#include "geometry/ops/edgepolylines.h"
#include "geometry/ops/records.h"
#include "platform/claimedwork.h"

#include <TopoDS_Shape.hxx>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The native form of one stored entity: a point, an edge, a surface or a solid.
using NativeEntity = vrix::geometry::NativeGeometry;

// The named store of the Geometry stage. Every entity lives under a unique name (points, native
// edges, surfaces and solids, and CAD shapes), with cached CAD forms and face keys, the two
// face-name maps (face key to boundary name, face key to internal surface name), a visibility
// flag per name and the last record lists that Geo handed over. Every change of stored geometry
// or face names is reported by geometryMutated("geometry"). GUI thread only, but for the maker
// that solidsToJsonLater returns.
class geoStore : public QObject {
    Q_OBJECT
public:
    using Point3 = vrix::geometry::Point3;
    using Edge = vrix::geometry::Edge;
    using Surface = vrix::geometry::Surface;
    using Solid = vrix::geometry::Solid;

    explicit geoStore(QObject* parent = nullptr);

    const QMap<QString, TopoDS_Shape>& shapeMap() const { return storedShapes; }
    const QMap<QString, QString>& faceNameMap() const { return boundaryNameByKey; }
    const QMap<QString, QString>& internalFaceNameMap() const { return internalNameByKey; }
    const QMap<QString, Point3>& pointMap() const { return storedPoints; }
    const QMap<QString, Edge>& edgeMap() const { return storedEdges; }
    const QMap<QString, Surface>& surfaceMap() const { return storedSurfaces; }
    const QMap<QString, Solid>& solidMap() const { return storedSolids; }
    const QMap<QString, QStringList>& sketchSurfaceEdges() const { return surfaceSketchEdges; }

    bool isGeometryVisible(const QString& name) const;
    QStringList allNames() const;
    bool hasName(const QString& name) const;
    QStringList solidBodyNames() const;
    // A surface that can carry an internal surface name: a native surface that is no
    // construction plane, or a CAD face.
    bool isInternalSurfaceBody(const QString& name) const;
    QStringList faceKeys(const QString& name);
    QString faceKey(const QString& name, int index);
    bool nativeEdge(const QString& name, Edge& out) const;
    bool nativeSolid(const QString& name, Solid& out, double deflection) const;
    bool nativeFace(const QString& name, int index, Surface& out);
    bool nativeGeometry(const QString& name, NativeEntity& out) const;
    bool bodyFace(const QString& name, int index, vrix::geometry::BodyFace& out) const;
    TopoDS_Shape cadShape(const QString& name);
    TopoDS_Shape cadFace(const QString& name, int index);
    QMap<QString, TopoDS_Shape> cadShapes();
    void setSketchSurfaceEdges(const QMap<QString, QStringList>& edgesBySurface);

    // Face names.
    QMap<QString, QSet<int>> namedFaces(const QString& name, bool includeHidden);
    QStringList boundaryFaceMap(const QString& body);
    QMap<QString, QString> normaliseFaceNameKeys(const QMap<QString, QString>& names,
                                                 bool internal);
    void mergeRemovedDivider(const QString& edgeName);
    bool faceKeyMapFromResult(const QString& body, const QStringList& oldKeys,
                              const vrix::geometry::BooleanResult& result,
                              QMap<QString, QStringList>& keyMap) const;

    // Project arrays.
    QJsonArray pointsToJson() const;
    QJsonArray edgesToJson() const;
    QJsonArray surfacesToJson() const;
    QJsonArray solidsToJson() const;
    // The maker of solidsToJson's array as it is now, to be run on any thread (the background
    // writer of the project file): a solid's JSON that no one has made yet is made there.
    std::function<QJsonArray()> solidsToJsonLater() const;
    // The JSON of one stored solid, without its name and visibility (empty when none is stored).
    QJsonObject solidJson(const QString& name) const;
    // The edge polylines of one stored solid (solidEdgePolylines), made once for the tree's edge
    // items and the view's edge overlay; null when no such solid is stored.
    std::shared_ptr<const vrix::geometry::EdgePolylines> solidEdges(const QString& name) const;
    // The box around one stored solid (boundingBox), made once: the status bar asks for every
    // solid's after each change, and a large body's takes a pass over all its points. The empty
    // box when no such solid is stored.
    vrix::geometry::SolidBounds solidBounds(const QString& name) const;

    // Simulation.
    bool simulationRegions(std::vector<vrix::geometry::SimulationBody>& bodies,
                           QMap<QString, vrix::geometry::SurfaceMesh>& internalSurfaces,
                           QString* error = nullptr);
    QSet<QString> solidFaceKeys();

    // The CAD edge of an arc (3), circle (4) or curve (5) record, or a null shape.
    static TopoDS_Shape curveRecordEdge(const geoCurve& record, int kind);

signals:
    void pointUpdated(const QString& name);
    void edgeUpdated(const QString& name);
    void surfaceUpdated(const QString& name);
    void solidUpdated(const QString& name);
    void nativePointsChanged();
    void nativeEdgesChanged();
    void nativeSurfacesChanged();
    void nativeSolidsChanged();
    void bodyPicked(const QString& name);
    void geometryAdded(const QString& name, const TopoDS_Shape& shape);
    void geometryRemoved(const QString& name);
    void geometryRenamed(const QString& oldName, const QString& newName, const TopoDS_Shape& shape);
    void geometryAboutToRename(const QString& oldName, const QString& newName);
    void faceNamesEditStarted(const QString& operation, const QString& oldName,
                              const QString& newName);
    void faceNamesEditFinished();
    void geometryVisibilityChanged(const QString& name, bool visible);
    void namedFaceToGUI(const QString& signature, const QString& name);
    void geometryMutated(const QString& changedStep);
    void boundaryFaceSplit(const geoBoundarySplit& change);
    void storedShapeReplaced(const QString& name, const TopoDS_Shape& shape);
    void boundaryFacesMerged();
    void geometryReset();
    // A load or addGeometry put a different entity in place of a stored one under the same
    // name (the previous entity is gone). Emitted before the load's own signals.
    void geometryReplaced(const QString& name);

public slots:
    void nameFace(const QString& name, int faceIndex);
    void nameFaces(const QMap<QString, QSet<int>>& faces);
    void nameBody(const QString& name);
    void loadShape(const QString& name, const TopoDS_Shape& shape);
    void addGeometry(const QString& name, const TopoDS_Shape& shape);
    void loadPoint(const QString& name, const vrix::geometry::Point3& point);
    void loadEdge(const QString& name, const vrix::geometry::Edge& edge);
    void loadSurface(const QString& name, const vrix::geometry::Surface& surface);
    void loadSolid(const QString& name, const vrix::geometry::Solid& solid);
    void replaceNativeSolid(const QString& name, const vrix::geometry::Solid& solid);
    // The entities of a project file's array. Each returns the positions of the elements it
    // did not restore: an element without a name, with a name already held, or whose record
    // does not read as a valid entity.
    QList<qsizetype> loadPointJson(const QJsonArray& points);
    QList<qsizetype> loadEdgeJson(const QJsonArray& edges);
    QList<qsizetype> loadSurfaceJson(const QJsonArray& surfaces);
    QList<qsizetype> loadSolidJson(const QJsonArray& solids);
    void storePoints(const QList<geoPoint>& points);
    void storeLines(const QList<geoLine>& lines);
    void storeArcs(const QList<geoCurve>& arcs);
    void storeCircles(const QList<geoCurve>& circles);
    void storeCurves(const QList<geoCurve>& curves);
    void storeSurfaces(const QList<geoSurface>& surfaces);
    void storeBodies(const QList<geoBody>& bodies);
    void autoSplitConstructionEdge(const QString& name);
    void restoreBoundarySplit(const geoBoundarySplit& change, bool forward);
    void removeGeometry(const QString& name);
    void discardGeometry(const QString& name);
    bool renameGeometryKey(const QString& oldName, const QString& newName);
    bool renameFaceLabel(const QString& oldName, const QString& newName);
    void setFaceNameMap(const QMap<QString, QString>& names);
    void setInternalFaceNameMap(const QMap<QString, QString>& names);
    void restoreFaceNames(const QMap<QString, QString>& names,
                          const QMap<QString, QString>& internalNames);
    QMap<QString, bool> visibilitySnapshot() const;
    void setGeometryVisible(const QString& name, bool visible);
    void pruneFaceNameMapToExistingFaces();
    // Both name maps replaced without a change signal (the operation that writes them reports
    // its own change), then the names of faces that no longer exist dropped.
    void replaceFaceNames(const QMap<QString, QString>& names,
                          const QMap<QString, QString>& internalNames);
    void removePatchName(const QString& name);
    void resetProjectData();

private:
    bool isHidden(const QString& name) const;
    bool isSolidBody(const QString& name) const;
    // The internal-name dialog for faces of surface bodies (collected keys).
    void nameInternalSurfaces(const QStringList& keys);
    // A vertex, or an edge or face that converts, goes to its native load; true when it did.
    bool loadNativeForm(const QString& name, const TopoDS_Shape& shape);
    template <typename Record> void storeShapeRecords(const QList<Record>& records);
    void storeCurveRecords(QList<geoCurve>& records, const QList<geoCurve>& list, int kind);
    void finishLoad(const QString& name);
    void putNativeSolidInPlace(const QString& name, const Solid& solid);
    template <typename Read> QList<qsizetype> loadArray(const QJsonArray& array, Read read);

    QMap<QString, TopoDS_Shape> storedShapes;
    QMap<QString, Point3> storedPoints;
    QMap<QString, Edge> storedEdges;
    QMap<QString, Surface> storedSurfaces;
    QMap<QString, QStringList> surfaceSketchEdges;
    QMap<QString, Solid> storedSolids;
    QMap<QString, TopoDS_Shape> edgeShapeCache;
    QMap<QString, TopoDS_Shape> surfaceShapeCache;
    QMap<QString, TopoDS_Shape> solidShapeCache;
    // A solid's JSON (without name and visibility), made once by the first thread that needs
    // it: the background writer of the project file, or this one for the face keys of a body
    // that is no plain mesh or for a write made at once.
    struct SolidJson {
        const Solid solid;
        std::mutex mutex;
        std::optional<QJsonObject> json;
        QJsonObject get();
    };
    std::shared_ptr<SolidJson> solidJsonSlot(const QString& name) const;
    // What is derived from each solid, made once and kept until the solid changes: its JSON
    // (it goes into every write of the project file and into the face keys) and its edge
    // polylines. A large body takes long to make either.
    using SharedPolylines = std::shared_ptr<const vrix::geometry::EdgePolylines>;
    struct SolidDerived {
        std::shared_ptr<SolidJson> json;
        // Given to keyDigests when the solid is loaded, like the digest below: a new large
        // body's polylines take a sixth of a Boolean that made it, and the tree asks for them
        // at once.
        std::shared_ptr<vrix::platform::ClaimedWork<SharedPolylines>> edges;
        // The digest of its face keys (nativeSolidKeyDigest), given to keyDigests when the
        // solid is loaded: a large body's takes as long as building the view's display of it,
        // which goes on meanwhile.
        std::shared_ptr<vrix::platform::ClaimedWork<QString>> keyDigest;
        std::optional<vrix::geometry::SolidBounds> bounds;
    };
    QString solidKeyDigest(const QString& name) const;
    mutable QMap<QString, SolidDerived> solidDerivedCache;
    QMap<QString, QList<TopoDS_Shape>> solidFaceCache;
    QMap<QString, QStringList> faceKeyCache;
    QMap<QString, QString> boundaryNameByKey;
    QMap<QString, QString> internalNameByKey;
    QHash<QString, bool> visibilityFlags;
    QList<geoPoint> pointRecords;
    QList<geoLine> lineRecords;
    QList<geoCurve> arcRecords;
    QList<geoCurve> circleRecords;
    QList<geoCurve> curveRecords;
    QList<geoSurface> surfaceRecords;
    QList<geoBody> bodyRecords;
    // Last, so that it is destroyed first: it waits for the digests it is making.
    QThreadPool keyDigests;
};
