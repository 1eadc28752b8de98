#pragma once

#include <QSet>
#include <QString>

#include <memory>

#include <vtkSmartPointer.h>

class vtkMultiBlockDataSet;

// The program's own reader of a solved case's result, for the cases most results are: one
// region, its mesh in constant/polyMesh, fields of cells as scalars and vectors, uncompressed,
// in either format. It builds the same data set VTK's reader builds with the result reader's
// settings ("internalMesh" with cell and point data, "boundary" with a data set per patch): the
// same points, cells, arrays and values, the point values averaged from the cells around them,
// and on wall and patch boundaries from the boundary faces. It reads the files straight from
// memory on all cores and keeps the mesh between times, where VTK's reader spends most of a
// large result's load building the cells one at a time.
//
// Anything else (regions, a mesh that moves, point or tensor fields, lagrangian clouds,
// directives in a file, text it does not parse strictly) gives null, and the caller reads the
// case with VTK's reader, which also tells what it could not read.
class FoamResultReader {
public:
    FoamResultReader();
    ~FoamResultReader();
    FoamResultReader(const FoamResultReader&) = delete;
    FoamResultReader& operator=(const FoamResultReader&) = delete;

    // The result of the time folder of the case, the fields named in `leftOut` left out; its
    // data time is `time`.
    vtkSmartPointer<vtkMultiBlockDataSet> read(const QString& caseDir, const QString& timeFolder,
                                               double time, const QSet<QString>& leftOut);

    struct Mesh;

private:
    std::shared_ptr<Mesh> meshOf(const QString& caseDir);

    std::shared_ptr<Mesh> mesh_;
};
