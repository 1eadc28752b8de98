/*
 * Picks single numbers and whole patch entries out of OpenFOAM dictionary text by pattern and by
 * brace counting, without a full parser. Both readers work on text already in memory and report a
 * missing item by their result, NaN or an empty map.
 */
#include "solver/casereaders.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

// An entry "nu [0 2 -1 0 0 0 0] 1.5e-05;" read with the key nu gives 1.5e-05. The pattern also
// lets through malformed numbers such as "1e-"; the conversion turns those into NaN.
double readDictScalar(const QString& text, const QString& key)
{
    const QRegularExpression pattern(QStringLiteral("\\b") + key +
                                     QStringLiteral("\\s+(?:\\[[^\\]]*\\]\\s*)?([-+0-9.eE]+)\\s*;"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nan("");
    bool ok = false;
    const double value = QLocale::c().toDouble(m.captured(1), &ok);
    return ok && std::isfinite(value) ? value : std::nan("");
}

// Works line by line, so the word boundaryField, each patch name and each opening brace of a patch
// must stand on lines of their own.
QMap<QString, QString> boundaryFieldEntries(const QString& text)
{
    QMap<QString, QString> entries;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int i = 0;
    while (i < lines.size() && lines.at(i).trimmed() != QLatin1String("boundaryField"))
        ++i;
    if (i >= lines.size())
        return entries;
    int depth = 0;
    QString pending, openName;
    QStringList openLines;
    bool open = false;
    int own = 0;
    for (++i; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const QString o = line.trimmed();
        const int opens = int(o.count(QLatin1Char('{')));
        const int closes = int(o.count(QLatin1Char('}')));
        if (!open && !pending.isEmpty() && o == QLatin1String("{")) {
            open = true;
            openName = pending.trimmed();
            pending.clear();
            openLines = {openName, line};
            own = 1;
            depth += opens;
            continue;
        }
        depth += opens - closes;
        // own counts the braces of the current patch alone, so a nested block inside it does not
        // end the entry; depth counts those of the whole boundaryField block.
        if (open) {
            openLines.append(line);
            own += opens - closes;
            if (own == 0) {
                entries.insert(openName, openLines.join(QLatin1Char('\n')));
                open = false;
                if (depth < 1)
                    break;
            }
            continue;
        }
        if (o != QLatin1String("{") && o != QLatin1String("}") && !o.isEmpty()) {
            if (pending.isEmpty())
                pending = o;
            else if (depth < 1)
                break;
        }
    }
    return entries;
}
