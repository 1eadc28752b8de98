#pragma once

// The section readers behind projectManager::readProjectFile. Each fills its members of the
// record from its section, with a default for every key: a missing key or a value of another
// JSON type reads as the default.

#include "project/projectcontents.h"

#include <QJsonObject>

// "02_Mesh": the statistics and the mesh settings.
void readMeshSection(const QJsonObject& mesh, projectContents& contents);
// "03_Setup": the settings with materials, regions and zones, and the environment. The file's
// folder locates the cases whose time step a transient high-speed file is converted with.
void readSetupSection(const QJsonObject& setup, const QString& fileFolder,
                      projectContents& contents);
// "03_Setup" / "boundary_cond", after the environment has been read.
void readBoundarySection(const QJsonObject& setup, projectContents& contents);
// "04_Solution": the point and face monitors.
void readMonitors(const QJsonObject& solution, projectContents& contents);
