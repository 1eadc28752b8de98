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

    void init() { w.init(); }
    void applyStageUi(const QString& current, int allowed) { w.applyStageUi(current, allowed); }
    void manageTabs(const QString& changed) { w.manageTabs(changed); }
    void updateWindowTitle() { w.updateWindowTitle(); }
    void updateGeoUnitsUI() { w.updateGeoUnitsUI(); }
};

// Whether an icon shows the picture of a resource.
inline bool sameIcon(const QIcon& icon, const char* resource)
{
    return icon.pixmap(16).toImage() == QIcon(QString::fromLatin1(resource)).pixmap(16).toImage();
}
