#pragma once

#include "app/mainwindow.h"
#include "project/projectcontents.h"
#include "ui_MainWindow.h"

// The main window's Mesh stage, for tests.
struct MeshStageProbe {
    MainWindow& w;
    Ui::MainWindow& ui() { return *w.ui; }
    QString& projectDir() { return w.projectDir; }
    bool& running() { return w.meshGenerationRunning; }
    MeshQualityHistogram* histogram() { return w.qualityHistogram; }
    Mesh* mesh() { return w.mesh; }
    meshWindow* view() { return w.meshView; }
    geoStore& store() { return *w.store; }
    // The Mesh (native) button's road (the button itself is hidden).
    void startNative() { w.startMeshGeneration(true); }
    void updateCellSizeUnits() { w.updateCellSizeUnits(); }
    bool applyRefinement() { return w.applyAutomaticRefinementSettings(false); }
    void stats(int n, int c, int o, int s) { w.updateMeshStat(n, c, o, s); }
    // What opening a project restores into the Mesh stage.
    void restore(const projectContents& contents) { w.restoreMeshStage(contents, 1); }
    void switchUnits(int system) { w.switchUnitSystem(system); }
    void manageTabs(const QString& changed) { w.manageTabs(changed); }
};
