#pragma once

#include "setup/model/foamcases.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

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

// The project file text of a transient or steady setup with these run settings.
QString setupProjectJson(bool steady, double timeStep = 0, double saveEvery = 0);
