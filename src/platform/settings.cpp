/*
 * Reads and writes the program's settings through one QSettings object, created on first use and
 * shared by both functions.
 */
#include "platform/settings.h"

namespace vrix::platform {
namespace {
QSettings& store()
{
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vrix"),
                              QStringLiteral("Vrix"));
    return settings;
}
}  // namespace

QVariant setting(const QString& key, const QVariant& fallback)
{
    return store().value(key, fallback);
}

void setSetting(const QString& key, const QVariant& value)
{
    store().setValue(key, value);
    // Writes the change to the file at once.
    store().sync();
}

}  // namespace vrix::platform
