#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// A point monitor: one field probed at a location (metres, single precision). Also used for a
// monitored patch handed to the monitor function objects, with zero coordinates: an entry is a
// point when its name begins with "Pnt".
struct solMonPoint {
    QString name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    QString variable;  // "Ux", "Uy", "Uz", "Umag" or a field name such as "p"
    bool enabled = true;

    friend bool operator==(const solMonPoint&, const solMonPoint&) = default;
};

Q_DECLARE_METATYPE(solMonPoint)
