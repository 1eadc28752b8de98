#pragma once

#include <QString>

namespace vrix::test {

// The verdict and main figures of one run of OpenFOAM's checkMesh on a case folder.
struct CheckMeshReport {
    bool ran = false;  // the tool started and finished
    int exitCode = -1;
    bool meshOk = false;  // it printed "Mesh OK." (it exits 0 even when checks fail)
    QString output;       // standard output and error
    qint64 cells = -1;
    double totalVolume = 0.0;
    double maxAspectRatio = 0.0;
    double maxNonOrthogonality = 0.0;
    double maxSkewness = 0.0;
};

// True when the platform layer finds checkMesh; tests skip otherwise.
bool checkMeshAvailable();

// Runs checkMesh on `caseDir` in the platform layer's OpenFOAM environment and parses its
// figures. The case needs system/controlDict, fvSchemes and fvSolution.
CheckMeshReport runCheckMesh(const QString& caseDir, int timeoutMs = 300000);

}  // namespace vrix::test
