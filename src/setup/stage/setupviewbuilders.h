#pragma once

#include "mesh/meshrecords.h"
#include "setup/model/boundaryrecords.h"

#include <QStringList>
#include <QVector3D>

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkPolyData;

// The region rule and the overlay geometry of the Setup view. Every builder works on plain
// polygon data and returns a finished actor, or null when its input is degenerate; none of them
// touches a renderer.

// Whether a patch belongs to a region by its name: equal to the region, or the region set off
// by "-" or "_" at the start, at the end or in the middle (case-insensitive, trimmed).
bool patchMatchesRegion(const QString& patchName, const QString& regionName);

// The unit sum of the surface's triangle normals (reversed on request); the zero vector for
// no surface, no cells or normals that cancel out.
QVector3D surfaceAreaNormal(vtkPolyData* surface, bool reverse);

// The area-weighted centre of the faces that look against the flow, with their bounds.
struct WindwardFaces {
    bool found = false;
    QVector3D centroid;
    std::array<double, 6> bounds{};
};
WindwardFaces windwardCentroid(vtkPolyData* surface, const QVector3D& flowDir);

// A green arrow whose tip touches the patch: along the flow direction when one is given, else
// into the domain along the patch normal. A free-stream arrow ends at the faces that the flow
// enters through, judged on `facesAsRead` when given: the patch's faces in the mesh's own order,
// whose normals point out of the domain (the actor's copy may have had its faces turned over).
vtkSmartPointer<vtkActor> buildInletArrow(vtkActor* patchActor, const QVector3D& sceneCentre,
                                          const QVector3D& flowDir, bool freeStream,
                                          vtkPolyData* facesAsRead = nullptr);
// A blue arrow leaving the patch away from the scene centre.
vtkSmartPointer<vtkActor> buildOutletArrow(vtkActor* patchActor, const QVector3D& sceneCentre);
// A black arrow through a fan's master patch, and the arc of its swirl.
vtkSmartPointer<vtkActor> buildFanDirectionArrow(vtkPolyData* surface, bool reverse);
vtkSmartPointer<vtkActor> buildFanSwirlArrow(vtkPolyData* surface, const strInterface& fan);
// An orange arc around a cylinder zone's axis, turning with the sign of `rpm`.
vtkSmartPointer<vtkActor> buildRotationArrow(const mshZone& zone, double rpm);
// A white wireframe of the zone's cylinder or box.
vtkSmartPointer<vtkActor> buildZoneOutline(const mshZone& zone);
