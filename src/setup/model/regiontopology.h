#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// The cells of the mesh's cell zones and which zones touch: read straight from the polyMesh
// text, for meshes of millions of cells.

// One cell zone of the mesh.
struct ZoneCells {
    QString name;
    QList<int32_t> cellLabels;

    friend bool operator==(const ZoneCells&, const ZoneCells&) = default;
};

// The zones of <project>/Mesh/constant/polyMesh/cellZones that carry a cellLabels list, in the
// order of readCellZoneNames.
QList<ZoneCells> readCellZoneCells(const QString& projectDir);
// The labels of a label-list file (owner, neighbour): the whole numbers between its first '('
// and its last ')'.
QList<int32_t> readLabelList(const QString& path);
// One line "a (fluid) <-> b (fluid)" per pair of zones that share an internal face and have the
// same role, in the order their first shared face is met. A cell in several zones belongs to
// the smallest of them; zones without a role are left alone.
QStringList touchingSameRoleRegionPairs(const QString& projectDir,
                                        const QMap<QString, QString>& roles);
