/*
 * Gives tests a direct way into a running main window: they read and set its state, call its
 * operations and emit the view's signals as if the user had acted. The accessors mostly return
 * references to the window's own members, so a value written through them takes effect in the
 * window and a value read later shows what has changed since. Operations are forwarded with their
 * arguments and answers unchanged. Work that the window puts off to the event loop is run by
 * settle, which a test calls before looking at the outcome.
 */
#pragma once

// The main window's Geometry stage, for tests: its objects, state and private operations.

#include "app/mainwindow.h"
#include "geometry/model/geo.h"
#include "geometry/model/geostore.h"
#include "geometry/stage/geometryhistorydialog.h"
#include "geometry/window/geowindow.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

// Holds only a reference, so the window must outlive the probe. With no constructor of its own, it
// is made by giving the window in braces.
struct GeometryStageProbe {
    MainWindow& w;

    // This and the next three accessors dereference the window's pointers, so the objects behind
    // them must already exist.
    Ui::MainWindow& ui() { return *w.ui; }
    Geo& geo() { return *w.geo; }
    geoStore& store() { return *w.store; }
    geoWindow& view() { return *w.geoView; }
    QLabel* extentLabel() { return w.extentLabel; }
    // Refers to the live counts; a test that compares before and after has to copy the array
    // first.
    const std::array<int, 4>& geometryCounts() { return w.geometryCounts; }

    int& activeTool() { return w.activeGeometryTool; }
    QString& transformEntityName() { return w.transformEntityName; }
    // Holds the first body or plane while the tool waits for the second. Picking the same body
    // again leaves it set; a completed pick of two empties it, even when the union fails.
    QString& firstBooleanPick() { return w.firstBooleanPick; }
    QString& pullFaceName() { return w.pullFaceName; }
    int& pullFaceIndex() { return w.pullFaceIndex; }
    bool& pullAxisSelected() { return w.pullAxisSelected; }
    QStringList& edgePickBodies() { return w.edgePickBodies; }
    QSet<int>& selectedPickEdges() { return w.selectedPickEdges; }
    // Runs parallel to the openings in edgePickWalls: one visible box gives 12 openings and 12
    // entries with its name.
    QStringList& edgePickOwners() { return w.edgePickOwners; }
    vrix::geometry::FillWalls& edgePickWalls() { return w.edgePickWalls; }
    // The index counts into the openings of edgePickWalls. Picking the same edge twice takes it
    // once.
    void pickBodyEdge(int index) { w.pickSurfaceBodyEdgeCandidate(index); }
    void selectRevolveOriginAxis(int axis) { w.selectRevolveOriginAxis(axis); }
    // Setting this makes commands such as Finish sketch do nothing, so a test has to set it back
    // itself.
    bool& projectLoading() { return w.projectLoading; }

    // The history.
    QList<GeometryHistoryStep>& undoStack() { return w.undoStack; }
    // Like undoStack, the live list: keep its size, not the reference, to show later that nothing
    // was recorded.
    QList<GeometryHistoryStep>& redoStack() { return w.redoStack; }
    bool& historyLocked() { return w.historyLocked; }
    bool& historyDirty() { return w.historyDirty; }
    GeometryHistoryDialog* historyDialog() { return w.historyDialog; }
    void clearGeometryHistory() { w.clearGeometryHistory(); }
    void restoreStep(int step) { w.restoreGeometryHistoryStep(step); }
    QJsonObject namingHistory() { return w.geometryNamingHistory(); }
    bool restoreNamingHistory(const QJsonObject& history, QString* error)
    {
        return w.restoreGeometryNamingHistory(history, error);
    }
    bool saveGeometryHistoryProject() { return w.saveGeometryHistoryProject(); }
    QString projectFolder() { return w.projectDir; }
    // Only assigns the folder; no project is opened, read or saved by it.
    void setProjectFolder(const QString& folder) { w.projectDir = folder; }
    int& simulationType() { return w.simulationType; }
    // Import, export and the hand-over to Mesh.
    bool importStl(const QString& file, double metresPerUnit, QString* error)
    {
        return w.importStlGeometry(file, metresPerUnit, error);
    }
    // Deleting and the tree's inputs.
    bool deleteGeometryEntity(const QString& name) { return w.deleteGeometryEntity(name); }
    bool deleteOperationTarget(const QString& name) { return w.deleteOperationTarget(name); }
    void clickItem(QTreeWidgetItem* item) { w.onGeoItemClicked(item, 0); }
    void contextMenu(QTreeWidgetItem* item)
    {
        // The handler takes a position, not an item, so the item must be shown in the tree: one
        // under a collapsed parent has no rectangle, and its centre would not point to it.
        QTreeWidget* tree = w.ui->treeWidget_geo;
        w.onGeoContextMenu(tree->visualItemRect(item).center());
    }

    // Empty once the message is cleared, which lets a test clear the bar and then show that a
    // command said nothing.
    QString status() { return w.ui->statusBar->currentMessage(); }
    QTreeWidgetItem* treeItem(const QString& name) { return w.findGeometryTreeItem(name); }
    QTreeWidgetItem* category(const QString& key) { return w.findGeometryCategoryItem(key); }

    void rebuildNamedFaceItems() { w.rebuildNamedFaceItems(); }
    void getGeo(const QString& name, const TopoDS_Shape& shape) { w.getGeo(name, shape); }
    void getFaceName(const QString& key, const QString& name) { w.getFaceName(key, name); }
    void displayGeometryShape(const QString& name, const TopoDS_Shape& shape)
    {
        w.displayGeometryShape(name, shape);
    }
    // What the view reports of its sketch tools, through the window's connections.
    void viewRoundRadiusEdited(double radius) { emit w.geoView->sketchRoundRadiusEdited(radius); }
    void viewRequestsRectangle(double x1, double y1, double z1, double x2, double y2, double z2)
    {
        // The six trailing arguments are fixed at 1, 0, 0 and 0, 1, 0; a test chooses only the two
        // corners.
        emit w.geoView->sketchRectangleRequested(x1, y1, z1, x2, y2, z2, 1, 0, 0, 0, 1, 0);
    }
    void viewRequestsPolygon(double radius, int sides)
    {
        emit w.geoView->sketchPolygonRequested(0, 0, 0, radius, 0, 0, 0, 0, 1, sides);
    }
    void viewRequestsLine(double x1, double y1, double x2, double y2)
    {
        // Both ends get z = 0, so the line lies in the XY plane.
        emit w.geoView->sketchLineRequested(x1, y1, 0, x2, y2, 0);
    }
    // The sketch-editing commands, with their answers.
    bool editSketch(const QString& name, const QMap<QString, vrix::geometry::Point3>& points,
                    const QMap<QString, vrix::geometry::Edge>& edges)
    {
        return w.editSketchGeometry(name, points, edges);
    }
    bool roundSketch(const QString& first, const QString& second, double radius)
    {
        return w.roundSketchGeometry(first, second, radius);
    }
    bool trimSketch(const QString& name, double first, double last)
    {
        return w.trimSketchGeometry(name, first, last);
    }
    bool patternSketch(const QStringList& names, const vrix::geometry::SketchPatternOptions& options)
    {
        return w.patternSketchGeometry(names, options);
    }
};

// Runs the zero-delay timers and what they post (the first-turn project, deferred renders).
inline void settle()
{
    // One pass is not enough, because a handler can start another zero-delay timer or post an
    // event that runs only in a later pass. Timers with a real delay are not waited for.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
