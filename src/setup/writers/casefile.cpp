/*
 * Builds the text pieces of OpenFOAM dictionaries and puts finished files on disk. A case writer
 * joins header(), its own text and patchEntry() blocks, often collected through streamed(), and
 * hands the whole string to write(). Nothing touches the disk before that last step, so a file is
 * replaced whole or not at all.
 */
#include "setup/writers/casefile.h"

#include "base/logger.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace vrix::casefile {

QString number(double value, int digits)
{
    // QString::number is locale-independent and gives the two-digit exponent of printf's %g.
    return QString::number(value, 'g', digits);
}

QString vector(double x, double y, double z)
{
    return QStringLiteral("(%1 %2 %3)").arg(number(x), number(y), number(z));
}

QString header(const QString& foamClass, const QString& location, const QString& object)
{
    QString text = QStringLiteral("FoamFile\n{\n    version     2.0;\n    format      ascii;\n");
    text += QStringLiteral("    class       ") + foamClass + QStringLiteral(";\n");
    if (!location.isEmpty())
        text += QStringLiteral("    location    \"") + location + QStringLiteral("\";\n");
    text += QStringLiteral("    object      ") + object + QStringLiteral(";\n}\n\n");
    return text;
}

QString patchEntry(const QString& patch, const EntryLines& lines)
{
    QString text = QStringLiteral("    ") + patch + QStringLiteral("\n    {\n");
    // Padding to 15 plus one blank puts the value in column 25. A longer keyword is not cut, and
    // the extra blank still separates it from its value.
    for (const auto& [keyword, value] : lines)
        text += QStringLiteral("        ") + keyword.leftJustified(15) + QLatin1Char(' ') + value +
                QStringLiteral(";\n");
    return text + QStringLiteral("    }\n");
}

QString streamed(const std::function<void(QTextStream&)>& writer)
{
    // The stream writes into this string through a pointer, so the string is declared first and
    // outlives it.
    QString text;
    QTextStream out(&text);
    writer(out);
    out.flush();
    return text;
}

bool write(const QString& folder, const QString& name, const QString& text, const QString& code,
           const QString& failureMessage, const QString& successMessage)
{
    // The result is not tested here: if the folder cannot be made, the write below fails and is
    // reported there.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    // A file the user made read-only stays as it is, although the rename would replace it.
    const bool locked = info.exists() && !info.isWritable();
    if (locked || !vrix::platform::writeFileAtomically(path, text.toUtf8())) {
        if (!failureMessage.isEmpty())
            Logger::instance().log(2, code, failureMessage);
        return false;
    }
    if (!successMessage.isEmpty())
        Logger::instance().log(0, QString(), successMessage);
    return true;
}

}  // namespace vrix::casefile
