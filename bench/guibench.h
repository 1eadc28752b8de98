#pragma once

// What the drawing benchmarks share: a shown widget, the event loop run until it is quiet, mouse
// events as the window system delivers them, and the DTC hull sample's STL text and body.

#include "geometry/model/stlimport.h"
#include "platform/openfoam.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace vrix::bench {

// Answers every box as the headless prompt does and keeps what they said, so that a benchmark
// can tell that its setup went wrong, and why.
class RecordingPrompt : public vrix::HeadlessPrompt {
public:
    QString last;          // "title: text" of the last box
    QStringList warnings;  // the same of every warning or error box
    int message(QWidget* parent, const Message& message) override
    {
        last = message.title + QStringLiteral(": ") + message.text;
        if (message.icon == Icon::Warning || message.icon == Icon::Critical)
            warnings << last;
        return HeadlessPrompt::message(parent, message);
    }
};

// The prompt that answers the boxes of the process, installed at the first call.
inline RecordingPrompt& recordingPrompt()
{
    static RecordingPrompt* recording = [] {
        auto owned = std::make_unique<RecordingPrompt>();
        RecordingPrompt* raw = owned.get();
        vrix::Prompt::install(std::move(owned));
        return raw;
    }();
    return *recording;
}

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

// Copies the folder with everything in it, as the standard library does, making the target's
// parent folders; false when anything could not be copied.
inline bool copyTree(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(to.toStdString()).parent_path(),
                                        error);
    std::filesystem::copy(from.toStdString(), to.toStdString(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          error);
    return !error;
}

// One patch of a rewritten cube boundary: its name, type and number of faces.
struct CubePatch {
    QString name;
    QString type;
    int faces = 0;
};

// The cube of `blockMeshCube` in the folder, its one boundary patch (60,000 faces: the sides
// x = 0, x = 1, y = 0, y = 1, z = 0 and z = 1, 10,000 faces each, in that order) rewritten as
// the given patches, which take the faces in turn. Made once per machine; empty when blockMesh
// did not run or the boundary could not be rewritten.
inline QString cubeWithPatches(const QString& dir, const QList<CubePatch>& patches)
{
    const QString boundary = dir + QStringLiteral("/constant/polyMesh/boundary");
    // Written as OpenFOAM lays the file out, one entry a line, which every reader takes.
    const QString rewritten = QStringLiteral("\n    %1\n    {\n").arg(patches.front().name);
    QFile file(boundary);
    if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(rewritten))
        return dir;
    file.close();
    if (blockMeshCube(dir).isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The first boundary face, also when an earlier layout of this file is rewritten.
    const QRegularExpressionMatch start =
        QRegularExpression(QStringLiteral("startFace\\s+(\\d+);")).match(text);
    if (!start.hasMatch())
        return {};
    qint64 next = start.captured(1).toLongLong();
    QString split = QStringLiteral(
        "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       "
        "polyBoundaryMesh;\n    location    \"constant/polyMesh\";\n    object      "
        "boundary;\n}\n\n%1\n(\n").arg(patches.size());
    for (const CubePatch& patch : patches) {
        const QString group = patch.type == QLatin1String("wall")
                                  ? QStringLiteral("        inGroups        1(wall);\n")
                                  : QString();
        split += QStringLiteral("    %1\n    {\n        type            %2;\n%3"
                                "        nFaces          %4;\n        startFace       %5;\n"
                                "    }\n")
                     .arg(patch.name, patch.type, group)
                     .arg(patch.faces)
                     .arg(next);
        next += patch.faces;
    }
    split += QStringLiteral(")\n");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(split.toUtf8()) != split.toUtf8().size())
        return {};
    return dir;
}

// The Setup view's large case: the cube's boundary as 1,000 wall patches of 60 faces.
inline QString wallPatchName(int i)
{
    return QStringLiteral("wall_%1").arg(i, 4, 10, QLatin1Char('0'));
}
inline QString thousandPatchCube()
{
    QList<CubePatch> patches;
    for (int i = 0; i < 1000; ++i)
        patches.append({wallPatchName(i), QStringLiteral("wall"), 60});
    return cubeWithPatches(QDir::tempPath() + QStringLiteral("/vrix-bench-setupview"), patches);
}

// The cube as a channel: inlet at x = 0, outlet at x = 1, the other four sides walls.
inline QString channelCube()
{
    return cubeWithPatches(QDir::tempPath() + QStringLiteral("/vrix-bench-channel"),
                           {{QStringLiteral("inlet"), QStringLiteral("patch"), 10000},
                            {QStringLiteral("outlet"), QStringLiteral("patch"), 10000},
                            {QStringLiteral("walls"), QStringLiteral("wall"), 40000}});
}

}  // namespace vrix::bench
