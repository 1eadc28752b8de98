#pragma once

#include "mesh/stage/meshquality.h"
#include "mesh/stage/meshwindow.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class QPushButton;
class QWidget;

// One finding of the mesh check: severity 0 error, 1 warning, 2 information; region -1 for the
// whole mesh; the cells it concerns in that region.
struct MeshCheckFinding {
    int severity = 2;
    int region = -1;
    QString title;
    QString value;
    QString explanation;
    QString suggestion;
    QList<qint64> cells;
};

// One check: shared by the dialog and its worker thread, freed by the last owner.
struct MeshCheckJob {
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    QList<MeshRegionSnapshot> regions;
    QList<MeshInspectionStats> statistics;
    QList<MeshQualityDistribution> distributions;
    QList<MeshCheckFinding> findings;
    QString errorText;
    QString unitLabel;
    double metresPerUnit = 1.0;
};

// Rates every region of the job (worker thread); stops at cancellation, sets `done` last.
void runMeshCheckJob(std::shared_ptr<MeshCheckJob> job);
// The findings of one region, in the dialog's order.
QList<MeshCheckFinding> meshCheckFindings(int region, const MeshInspectionStats& stats,
                                          const MeshQualityDistribution& quality,
                                          const QString& unitLabel, double metresPerUnit);

// Opens the mesh check of the view's mesh, or re-runs it in the dialog already open.
void showMeshCheckDialog(meshWindow* view, QPushButton* checkButton, QWidget* parent);
