/*
 * Lets a test reach the result-stage state of a main window and set off its handlers. The
 * accessors hand out references into the window, so a change made through a non-const one stays
 * there, while the remaining methods pass their arguments straight to window methods. The probe
 * stores just a reference, so the window must outlive it.
 */
#pragma once

#include "app/mainwindow.h"

// The main window's Result stage, for tests.
struct ResultStageProbe {
    MainWindow& w;

    Ui::MainWindow& ui() { return *w.ui; }
    Post& post() { return *w.post; }
    postWindow& view() { return *w.postView; }
    PostDialog& panel() { return *w.ensurePostDialog(); }
    AnimDialog& animation() { return *w.ensureAnimDialog(); }
    QString& projectDir() { return w.projectDir; }
    bool& steady() { return w.steadyFlow; }
    bool& treeCheckClick() { return w.checkIndicatorPressed.post; }
    // A reference to the live list, not a snapshot: take a copy to compare the state before and
    // after a step.
    const QList<postPoint>& points() const { return w.postPoints; }
    const QList<postLine>& lines() const { return w.postLines; }
    const QList<postPlane>& planes() const { return w.postPlanes; }
    const QList<postPatch>& patches() const { return w.postPatches; }
    const QStringList& patchNames() const { return w.postPatchNames; }
    bool animationRunning() const { return w.animationRunning; }

    // Lists come in by value, so the caller's own lists are separate objects from those handed to
    // the window.
    void receive(QList<postPoint> points, QList<postLine> lines, QList<postPlane> planes,
                 QList<postPatch> patches)
    {
        w.receivePostData(points, lines, planes, patches);
    }
    void patchNamesReceived(const QStringList& names) { w.onPatchNamesReceived(names); }
    void setResultTimes(const QStringList& times, const QString& current)
    {
        w.setResultTimes(times, current);
    }
    void click(QTreeWidgetItem* item) { w.onPostTreeItemClicked(item); }
    void menu(const QPoint& pos) { w.postMenu(pos); }
    void switchUnits(int system) { w.switchUnitSystem(system); }
    void open(const QString& file) { w.openProjectFile(file); }
    void cleanAll() { w.cleanAll(); }
    void save() { w.on_action_Save_triggered(); }
    // The arguments are fixed here, so a test that checks their effect has to expect exactly these
    // values.
    void barSettings() { w.onPlaneContourBarSettingsChanged(3, "p", false, 1.0, 2.0, 7); }
    void createAnimation(const QString& start, const QString& end, int speed, int repeat)
    {
        w.createResultAnimation(start, end, speed, repeat, QString());
    }
};
