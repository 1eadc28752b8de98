#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

#include <vtkSmartPointer.h>

class vtkDataSet;
class vtkUnstructuredGrid;

// Cell quality of one grid in ten bands per measure (band b holds qualities 10b <= q < 10(b+1),
// band 9 also q = 100). Copied by value; the per-cell lists share their data until written.
struct MeshQualityDistribution {
    std::array<qint64, 10> orthogonalityBins{};
    std::array<qint64, 10> skewnessBins{};
    QByteArray cellOrthogonalityBins;  // band of each cell, in cell-id order
    QByteArray cellSkewnessBins;
    qint64 cellCount = 0;
    qint64 invalidCellCount = 0;
    double maxNonOrthogonality = 0.0;   // degrees, internal faces
    double meanNonOrthogonality = 0.0;  // degrees: acos of the mean cosine
    double maxSkewness = 0.0;           // internal and boundary faces; may be +infinity
};
Q_DECLARE_METATYPE(MeshQualityDistribution)

// What the mesh check reports of one grid. Volumes and bounds in the grid's length unit.
struct MeshInspectionStats {
    QList<qint64> invalidCells;
    QList<qint64> nonManifoldCells;
    QList<qint64> highNonOrthogonalityCells;  // internal faces above 70 degrees
    QList<qint64> highSkewnessCells;          // above 4 (internal) or 20 (boundary)
    QList<qint64> volumeRatioCells;           // neighbour volume ratio above 100
    QList<qint64> disconnectedCells;          // outside the largest face-connected component
    qint64 pointCount = 0;
    quint64 unusedPointCount = 0;
    quint64 nonFinitePointCount = 0;
    quint64 internalFaceCount = 0;
    quint64 boundaryFaceCount = 0;
    quint64 componentCount = 0;
    double minCellVolume = std::numeric_limits<double>::infinity();
    double maxCellVolume = 0.0;
    double totalCellVolume = 0.0;
    double maxVolumeRatio = 1.0;
    double maxInternalSkewness = 0.0;
    double maxBoundarySkewness = 0.0;
    double xMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();
    double zMin = std::numeric_limits<double>::infinity();
    double zMax = -std::numeric_limits<double>::infinity();
};

// Registers MeshQualityDistribution for queued signals. Safe to call more than once.
void registerMeshQualityTypes();

// Rates every volume cell of the grid by its worst face orthogonality and skewness, with the
// finite-volume geometry of the solver (fan-triangulated faces, pyramid-weighted cell centres).
// Bad geometry makes cells invalid (band 0 of both measures) and never stops the run. With
// `stats` the check statistics are filled too. When `cancel` answers true the run throws
// std::runtime_error("Mesh check canceled.") and its partial results must not be used.
MeshQualityDistribution computeMeshQuality(vtkDataSet* grid, MeshInspectionStats* stats = nullptr,
                                           const std::function<bool()>& cancel = {});

// The cells of one band of one measure, in ascending id order; empty unless the distribution's
// per-cell list belongs to this grid and the bin is 0..9.
vtkSmartPointer<vtkUnstructuredGrid> extractQualityBinCells(vtkDataSet* grid,
                                                            const MeshQualityDistribution& distribution,
                                                            bool skewness, int bin);
