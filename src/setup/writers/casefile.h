#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QTextStream;

// What every case writer shares: number forms, the dictionary header and the way a file is
// written and logged.
namespace vrix::casefile {

// A real number in the %g form with the given significant digits, "." as decimal point and no
// grouping whatever the locale ("1e-05", "0.001", "101325").
QString number(double value, int digits = 12);

// A vector as "(x y z)", each component a number().
QString vector(double x, double y, double z);

// The "FoamFile" header block, followed by a blank line. An empty location leaves its line out.
QString header(const QString& foamClass, const QString& location, const QString& object);

// The lines of one boundaryField entry: keyword and value, in order.
using EntryLines = QList<QPair<QString, QString>>;

// One boundaryField entry: the patch name indented by four blanks, "    {", each line as eight
// blanks, the keyword padded to 16 characters, the value and ";", then "    }".
QString patchEntry(const QString& patch, const EntryLines& lines);

// What a boundary writer appends to a stream, as text.
QString streamed(const std::function<void(QTextStream&)>& writer);

// Writes the text to folder/name (the folder is created first), replacing the file as a whole.
// A target that cannot be replaced (a read-only file, a folder in its place) is left as it is and
// logged as an Error with the code and failure message; success logs an Info line. Returns
// whether the file was written. An empty failure (success) message means the failure (success)
// is not logged.
bool write(const QString& folder, const QString& name, const QString& text, const QString& code,
           const QString& failureMessage, const QString& successMessage);

}  // namespace vrix::casefile
