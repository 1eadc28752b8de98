#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Scalar-bar and vector display settings of one plotted quantity.
struct postBarSettings {
    bool autoRange = true;
    double min = 0.0;
    double max = 0.0;
    int ticks = 5;
    bool autoScale = true;
    double scaleFactor = 1.0;
    int density = 5;
    bool uniformLength = false;
    bool projected = false;

    friend bool operator==(const postBarSettings&, const postBarSettings&) = default;
};

// A probe point; ids count from 1 within the points, 0 means not numbered yet.
struct postPoint {
    int id = 0;
    QString label;  // "Pnt%1" at creation
    double x = 0.0, y = 0.0, z = 0.0;
    QString variable;
    QString value;  // text of the value last probed

    friend bool operator==(const postPoint&, const postPoint&) = default;
};

// A sample line from (x1, y1, z1) to (x2, y2, z2).
struct postLine {
    int id = 0;
    QString label;  // "Ln%1"
    double x1 = 0.0, y1 = 0.0, z1 = 0.0;
    double x2 = 0.0, y2 = 0.0, z2 = 0.0;
    QString variable;

    friend bool operator==(const postLine&, const postLine&) = default;
};

// A cutting plane with its contour and vector plots. Origin and normal are single precision.
struct postPlane {
    int id = 0;
    QString label;  // "Pln%1"
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    QStringList contourVars;
    bool hasVector = false;
    QMap<QString, postBarSettings> contourSettings;
    postBarSettings vectorSettings;

    friend bool operator==(const postPlane&, const postPlane&) = default;
};

// A boundary patch that carries contour or vector plots.
struct postPatch {
    QString name;
    QStringList contourVars;
    bool hasVector = false;
    QMap<QString, postBarSettings> contourSettings;
    postBarSettings vectorSettings;

    friend bool operator==(const postPatch&, const postPatch&) = default;
};

Q_DECLARE_METATYPE(postBarSettings)
Q_DECLARE_METATYPE(postPoint)
Q_DECLARE_METATYPE(postLine)
Q_DECLARE_METATYPE(postPlane)
Q_DECLARE_METATYPE(postPatch)

// Registers the records and their lists by name for queued signals. Safe to call repeatedly.
void registerPostRecordTypes();
