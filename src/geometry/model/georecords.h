#pragma once

#include "geometry/kernel/point3.h"
#include "geometry/kernel/solid.h"

#include <TopoDS_Shape.hxx>

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// The named records of the Geometry stage that the controller hands to the store and the view.
// A default record has an empty name, every number 0 and every flag false.

struct geoPoint {
    QString name;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool selected = false;
};

struct geoLine {
    QString name;
    double x1 = 0.0;
    double y1 = 0.0;
    double z1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double z2 = 0.0;
    bool selected = false;
};

// An arc or circle (p1 the centre, then two points on it) or a curve through p1, p2, p3. Which
// of the three it is follows from the list that holds it.
struct geoCurve {
    QString name;
    vrix::geometry::Point3 p1;
    vrix::geometry::Point3 p2;
    vrix::geometry::Point3 p3;
    bool selected = false;
};

struct geoSurface {
    QString name;
    QString text;  // carried along, never read
    TopoDS_Shape shape;
    bool selected = false;
};

struct geoBody {
    QString name;
    TopoDS_Shape shape;
    bool selected = false;
};

// One arc (kind 3), circle (4) or curve (5) record together with its kind; kind 0 is none.
struct geoEdgeParameters {
    int kind = 0;
    QString name;
    vrix::geometry::Point3 p1;
    vrix::geometry::Point3 p2;
    vrix::geometry::Point3 p3;
    bool selected = false;
};

// One automatic split of body faces along a construction edge, with the face names before
// and after; undo applies the "before" side, redo the "after" side.
struct geoBoundarySplit {
    QString entity;
    QMap<QString, TopoDS_Shape> before;
    QMap<QString, TopoDS_Shape> after;
    QMap<QString, vrix::geometry::Solid> nativeBefore;
    QMap<QString, vrix::geometry::Solid> nativeAfter;
    QMap<QString, QString> namesBefore;
    QMap<QString, QString> namesAfter;
    QMap<QString, QString> internalBefore;
    QMap<QString, QString> internalAfter;
};

Q_DECLARE_METATYPE(geoLine)
Q_DECLARE_METATYPE(geoEdgeParameters)
Q_DECLARE_METATYPE(geoBoundarySplit)
Q_DECLARE_METATYPE(QList<geoPoint>)
Q_DECLARE_METATYPE(QList<geoLine>)
Q_DECLARE_METATYPE(QList<geoCurve>)
Q_DECLARE_METATYPE(QList<geoSurface>)
Q_DECLARE_METATYPE(QList<geoBody>)

// Registers the records above (and the native values that signals carry) with Qt's meta-type
// system, so queued connections and QVariant can hold them. Safe to call more than once.
void registerGeometryMetaTypes();
