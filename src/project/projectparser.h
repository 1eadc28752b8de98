#pragma once

#include "post/postrecords.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

// Reader of the result entities that a project file keeps in "05_Result". Problems go to the
// log as error lines; the lists then stay empty.
class projectParser : public QObject {
    Q_OBJECT
public:
    explicit projectParser(QObject* parent = nullptr);

    // The project folder, or the project file itself. Set before reading.
    QString projectPath;

    // Clears the four lists, then fills them from the project file. An entity without a usable
    // id, or with one an earlier entity of its kind holds, gets the least number from 1 up that
    // no entity of its kind holds; blank labels become "Pnt%1", "Ln%1" and "Pln%1".
    void readResults(QList<postPoint>& points, QList<postLine>& lines, QList<postPlane>& planes,
                     QList<postPatch>& patches);
};

// The result entities of a "05_Result" section already read, numbered and labelled as
// projectParser::readResults does; the lists are cleared first. Opening a project hands the
// section it read on to this, so the file is parsed once. A point, line or plane with a
// coordinate its fields cannot hold is left out; a plot setting out of its dialog's range reads
// as the default; each is told by one line in `warnings` (when given).
void readResultEntities(const QJsonObject& result, QList<postPoint>& points, QList<postLine>& lines,
                        QList<postPlane>& planes, QList<postPatch>& patches,
                        QStringList* warnings = nullptr);
