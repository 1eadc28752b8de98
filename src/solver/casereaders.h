#pragma once

#include "setup/model/casetext.h"  // readFileWithoutComments

#include <QMap>
#include <QString>

// Small read-only readers of OpenFOAM dictionary text for the run's preparation steps. They
// neither write nor log.

// The number of "key [dimensions] number;" (the first such entry; the key is a pattern, used
// unescaped); NaN when there is none or it is not a finite number.
double readDictScalar(const QString& text, const QString& key);

// The patch entries of a field file's boundaryField block by patch name. Each text starts with
// the patch name on a line of its own, then its "{" line through its closing "}" line, with the
// file's indentation.
QMap<QString, QString> boundaryFieldEntries(const QString& text);
