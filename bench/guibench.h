#pragma once

// What the drawing benchmarks share: a shown widget, the event loop run until it is quiet, mouse
// events as the window system delivers them, and the DTC hull sample's STL text and body.

#include "geometry/model/stlimport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <sstream>
#include <string>

namespace vrix::bench {

inline const char* const kHull = "/usr/share/doc/openfoam-examples/examples/resources/geometry/"
                                 "DTC-scaled.stl.gz";

// Runs the zero-delay timers and the deferred render they lead to.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Shows the widget at the given size and waits (at most 5 s) for the window system to expose it.
inline void showExposed(QWidget& widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
    QElapsedTimer waited;
    waited.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

inline void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The hull's STL text, decompressed once; empty when the sample is not installed.
inline const std::string& hullStlText()
{
    static const std::string text = [] {
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QString::fromLatin1(kHull)});
        if (!gzip.waitForFinished(60000) || gzip.exitCode() != 0)
            return std::string();
        return gzip.readAllStandardOutput().toStdString();
    }();
    return text;
}

// The hull read into one body; nothing when the sample is not installed or holds no body.
inline std::optional<vrix::geometry::Solid> hullBody()
{
    if (hullStlText().empty())
        return std::nullopt;
    std::istringstream text(hullStlText());
    auto imported = vrix::geometry::readStl(text, {});
    if (imported.bodies.empty())
        return std::nullopt;
    return imported.bodies.front();
}

}  // namespace vrix::bench
