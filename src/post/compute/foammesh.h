#pragma once

#include "post/compute/foamresult.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>

class vtkPolyData;
class vtkUnstructuredGrid;

// A case's polyMesh as the result reader keeps it between times: the cells and patches built
// once, and what averaging cell and face values onto points needs.
struct FoamPatch {
    QByteArray name;
    // Walls and plain patches carry their values onto the volume's points; constraint patches
    // (empty, symmetry, cyclic, ...) do not.
    bool carriesPointValues = false;
    std::int64_t start = 0;
    std::int64_t size = 0;
    vtkSmartPointer<vtkPolyData> surface;
    // The mesh point of each of the surface's points, and how many of the patch's faces use it.
    std::vector<std::int32_t> meshPoints;
    std::vector<std::int32_t> facesOfPoint;
};

struct FoamResultReader::Mesh {
    // The polyMesh files' sizes and times: another mesh is read when they change.
    QString identity;
    std::int64_t points = 0;
    std::int64_t cells = 0;
    std::int64_t internalFaces = 0;
    // The owner cell of each boundary face, from the first boundary face on.
    std::vector<std::int32_t> boundaryOwner;
    vtkSmartPointer<vtkUnstructuredGrid> grid;
    // Cells around each point, and the faces of wall and plain patches around it (0: not on one).
    std::vector<std::int32_t> cellsOfPoint;
    std::vector<std::int32_t> boundaryFacesOfPoint;
    // The smallest and largest point of each run of kCellsPerMeanRun cells, when the runs keep
    // to narrow ranges of points (as the meshing tools number them): the cells' values are then
    // summed onto the points a run at a time on all cores. Empty otherwise.
    static constexpr std::int64_t kCellsPerMeanRun = 1 << 14;
    std::vector<std::array<std::int32_t, 2>> meanRunPoints;
    std::vector<FoamPatch> patches;
};

// The polyMesh folder's files as they stand, for telling whether a kept mesh is still theirs.
QString foamMeshIdentity(const QString& polyMeshDir);
// The mesh of the polyMesh folder; null when a file is missing or not read strictly.
std::shared_ptr<FoamResultReader::Mesh> readFoamMesh(const QString& polyMeshDir);
