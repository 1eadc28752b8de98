#pragma once

// A shown main window holding the DTC hull as its only body, for the benchmarks that time
// commands on it in the real window.

#include "guibench.h"

#include "app/mainwindow.h"
#include "geometry/model/geostore.h"

#include <QTemporaryDir>

namespace vrix::bench {

// A new shown window whose projects go to `projects`, with the hull stored as "Hull" and the
// event loop settled; nullptr when the sample is not installed. The window is never deleted:
// the benchmarks keep it to the end of the process.
inline MainWindow* newHullWindow(const QTemporaryDir& projects)
{
    const std::optional<vrix::geometry::Solid> hull = hullBody();
    if (!hull)
        return nullptr;
    qputenv("VRIX_PROJECTS_ROOT", projects.path().toLocal8Bit());
    auto* window = new MainWindow;
    showExposed(*window, 1400, 900);
    settle();
    geoStore* store = window->findChild<geoStore*>();
    if (!store)
        return nullptr;
    store->loadSolid(QStringLiteral("Hull"), *hull);
    settle();
    return window;
}

}  // namespace vrix::bench
