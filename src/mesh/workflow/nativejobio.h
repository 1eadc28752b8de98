#pragma once

// The native meshing job's input and output on its worker thread: the mesher surface read from
// the STL patches the geometry export left in the Mesh case, the fingerprint that lets a job
// reuse the last inspected surface, the surface preview and the staged OpenFOAM case. Every
// function throws std::runtime_error with the user's text on failure.

#include "meshing/native/records.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace vrix::meshing {
struct SurfaceResult;
}

// One patch per "*.stl" file of the triSurface folder, in name order; vertices are not merged.
vrix::meshing::Surface readExportedNativeSurface(const QString& triSurfaceDir,
                                                 const std::atomic<bool>& cancel);

// SHA-256 over the cell size and the whole input; empty for a surface with projection hooks and
// no source text (such a surface is never reused).
QByteArray nativeInputFingerprint(const vrix::meshing::Surface& surface, double cellSize);

// Writes the prepared surface into the staging folder and copies it to `previewPath` through a
// save file, so that a failed or cancelled copy leaves the earlier preview.
void writeNativeSurfacePreview(const QString& stagingDir, const QString& previewPath,
                               const vrix::meshing::SurfaceResult& surface,
                               const std::atomic<bool>& cancel);

// The polyMesh of `result` and the small system files checkMesh needs, in the staging folder.
void stageNativePolyMesh(const QString& stagingDir, const vrix::meshing::Result& result);

// Writes all of `bytes` to `path` or throws "Cannot write staged native mesh file: <path>".
void writeStagedFile(const QString& path, const QByteArray& bytes);

// The point budget of a job: the available memory, with a margin, over the bytes a mesher point
// needs at peak; 0 (none) when the memory cannot be queried.
std::uint64_t nativePointBudget(std::uint64_t availableBytes);
