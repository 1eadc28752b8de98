#pragma once

// The section readers behind projectManager::readProjectFile. Each fills its members of the
// record from its section, with a default for every key: a missing key or a value of another
// JSON type reads as the default.

#include "project/projectcontents.h"

#include <QJsonObject>

class NumberReader;

// "02_Mesh": the statistics and the mesh settings. A zone the reader refuses is not restored,
// nor are the records of "03_Setup" / `setupSet` that go with it (its rotating and porous
// zone records): the warning names them. Returns the names of the refused zones, whose
// records leaveOutZoneRecords takes out once the setup section has been read.
QStringList readMeshSection(const QJsonObject& mesh, const QJsonObject& setupSet,
                            projectContents& contents);
void leaveOutZoneRecords(const QStringList& zones, projectContents& contents);

// One refinement zone of "02_Mesh" ("zones" or "refinement_regions"): points 1 and 2 fall
// back to the corner keys of older files; stored corners are kept, else the points' box.
// Numbers its fields cannot hold go through `numbers` (when given, else they read as 0).
mshZone meshZoneFromJson(const QJsonObject& zone, NumberReader* numbers = nullptr);
// "03_Setup": the settings with materials, regions and zones, and the environment. The file's
// folder locates the cases whose time step a transient high-speed file is converted with.
void readSetupSection(const QJsonObject& setup, const QString& fileFolder,
                      projectContents& contents);
// "03_Setup" / "boundary_cond", after the environment has been read.
void readBoundarySection(const QJsonObject& setup, projectContents& contents);
// "04_Solution": the point and face monitors.
void readMonitors(const QJsonObject& solution, projectContents& contents);

// The model digest of a project file's text: SHA-256 of the compact JSON of its geometry
// section without "history", taken from the text itself, whose white space the writer's
// indented form only adds. Empty when the text does not hold exactly one geometry section.
// Text laid out otherwise (keys out of order, numbers spelled differently) gives another
// digest; the reader then writes the parsed section out again to check it.
QString modelDigestOfText(const QByteArray& text);
