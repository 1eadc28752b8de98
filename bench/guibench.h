#pragma once

// What the drawing benchmarks share: a shown widget, the event loop run until it is quiet, mouse
// events as the window system delivers them, and the DTC hull sample's STL text and body.

#include "geometry/model/stlimport.h"
#include "platform/openfoam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// A blockMesh cube of 100 x 100 x 100 hexahedra (1 m, one patch "walls") in the folder, with
// its "case.foam", made by the real blockMesh unless the folder already holds its mesh; empty
// when blockMesh did not run.
inline QString blockMeshCube(const QString& dir)
{
    if (QFile::exists(dir + QStringLiteral("/constant/polyMesh/owner")))
        return dir;
    QDir().mkpath(dir + QStringLiteral("/system"));
    auto write = [&](const QString& name, const QByteArray& body) {
        QFile file(dir + name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("FoamFile { version 2.0; format ascii; class dictionary; object x; }\n" + body);
    };
    write(QStringLiteral("/system/controlDict"),
          "application none; startFrom startTime; startTime 0; stopAt endTime; endTime 1; "
          "deltaT 1; writeControl timeStep; writeInterval 1;\n");
    write(QStringLiteral("/system/blockMeshDict"),
          "convertToMeters 1;\nvertices ((0 0 0) (1 0 0) (1 1 0) (0 1 0) (0 0 1) (1 0 1) "
          "(1 1 1) (0 1 1));\nblocks (hex (0 1 2 3 4 5 6 7) (100 100 100) simpleGrading (1 1 "
          "1));\nedges ();\nboundary (walls { type wall; faces ((0 4 7 3) (1 2 6 5) (0 1 5 "
          "4) (3 7 6 2) (0 3 2 1) (4 5 6 7)); });\n");
    QFile(dir + QStringLiteral("/case.foam")).open(QIODevice::WriteOnly);
    const vrix::platform::OpenFoamInstall install = vrix::platform::openFoamInstall();
    QProcess process;
    process.setProcessEnvironment(install.environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(install.executable(QStringLiteral("blockMesh")), {QStringLiteral("-case"), dir});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return {};
    return dir;
}

}  // namespace vrix::bench
