/*
 * Gives tests a way into a main window's own form, fields and methods, so they can set a state or
 * run one step without clicking through the interface. Accessors returning a reference or pointer
 * reach the window's live members: a write through them changes the window itself. The probe holds
 * the window by reference, so it must not outlive it. A separate helper compares icons, for checks
 * on what a tab shows.
 */
#pragma once

#include "app/mainwindow.h"
#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>

// The main window's form and state, for tests.
struct MainWindowProbe {
    MainWindow& w;

    Ui::MainWindow& ui() { return *w.ui; }
    QLabel* extentLabel() { return w.extentLabel; }
    QLabel* updateLabel() { return w.updateLabel; }
    int& activeGeometryTool() { return w.activeGeometryTool; }
    bool& projectLoading() { return w.projectLoading; }
    QString& projectDir() { return w.projectDir; }
    QString& projectName() { return w.projectName; }
    const std::array<int, 4>& geometryCounts() { return w.geometryCounts; }

    geoStore& store() { return *w.store; }
    QList<GeometryHistoryStep>& undoStack() { return w.undoStack; }
    QList<GeometryHistoryStep>& redoStack() { return w.redoStack; }
    bool& historyLocked() { return w.historyLocked; }
    int& simulationType() { return w.simulationType; }
    void cleanAll() { w.cleanAll(); }
    void openProjectFile(const QString& file) { w.openProjectFile(file); }
    QTreeWidgetItem* geometryTreeItem(const QString& name) { return w.findGeometryTreeItem(name); }

    void init() { w.init(); }
    void applyStageUi(const QString& current, int allowed) { w.applyStageUi(current, allowed); }
    void manageTabs(const QString& changed) { w.manageTabs(changed); }
    void updateWindowTitle() { w.updateWindowTitle(); }
    void updateGeoUnitsUI() { w.updateGeoUnitsUI(); }
};

// Whether an icon shows the picture of a resource.
inline bool sameIcon(const QIcon& icon, const char* resource)
{
    // QIcon has no equality operator, so both icons are rendered at 16 and their pixels compared.
    // Two resources with the same picture therefore count as the same icon.
    return icon.pixmap(16).toImage() == QIcon(QString::fromLatin1(resource)).pixmap(16).toImage();
}
