#pragma once

#include <QJsonObject>
#include <QString>

// The project's result report document, <project>/Result/report.json: one section per stage
// ("geometry", "mesh", "setup", "solution", "result"). Replaces the named section whole and keeps
// the others; a missing or unreadable document counts as empty. Written atomically; nothing is
// written (and nothing reported) when the Result folder is missing or cannot be written.
void mergeReportSection(const QString& projectFolder, const QString& section,
                        const QJsonObject& content);
// The same for a document that already holds the section: a section gone out of date is
// brought up to date; none is added, and a missing document is not made.
void refreshReportSection(const QString& projectFolder, const QString& section,
                          const QJsonObject& content);
