/*
 * Fills a result record for a project folder through projectParser. Problems the parser logs leave
 * the lists empty and `error` blank; only a std::exception thrown while reading sets its text.
 */
#include "project/projectmanager.h"
#include "project/projectparser.h"

#include <exception>

projectResultRecord projectManager::readResultSection(const QString& folder, QString* error) const
{
    projectResultRecord record;
    record.solutionFolder = folder + QStringLiteral("/Solution");
    if (error)
        error->clear();
    projectParser parser;
    parser.projectPath = folder;
    try {
        parser.readResults(record.points, record.lines, record.planes, record.patches);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLatin1(e.what());
    }
    return record;
}
