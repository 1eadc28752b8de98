#pragma once

#include <QRegularExpression>
#include <QString>

#include <array>

// What a checkMesh report says about a mesh.
struct MeshReport {
    bool failedChecks = false;  // "Failed N mesh checks" with N > 0
    bool meshOk = false;        // "Mesh OK." present
    // Node count, cell count, orthogonality % and skewness %; -1 for what the report lacks.
    std::array<int, 4> stat{-1, -1, -1, -1};
};

MeshReport parseCheckMeshReport(const QString& log);

// The compiled expression of the pattern and options, compiled once per process. GUI thread.
const QRegularExpression& cachedRegularExpression(const QString& pattern,
                                                  QRegularExpression::PatternOptions options);
