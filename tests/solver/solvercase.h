#pragma once

#include "setup/model/foamcases.h"
#include "support/channelcase.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// A project folder "Proj" with a Solution case made of the given files (relative path to
// text) and, when `project` is not empty, the project file with that JSON text.
struct SolverCase {
    QTemporaryDir dir;
    QString project;
    QString solution;

    explicit SolverCase(const QMap<QString, QString>& files, const QString& projectJson = {});
    QByteArray bytes(const QString& relative) const;
    QString path(const QString& relative) const { return solution + "/" + relative; }
};

class Setup;

// The channel project under `project`: its mesh (of `layout`), the channel's records changed
// by `configure` (air as the fluid), the project file with the run settings, and the written
// Setup case.
bool writeChannelProject(
    const QString& project, Setup& setup, const std::function<void(Setup&)>& configure,
    const vrix::test::ChannelLayout& layout = vrix::test::projectChannelLayout());

// The project file text of a transient or steady setup with these run settings.
QString setupProjectJson(bool steady, double timeStep = 0, double saveEvery = 0);
