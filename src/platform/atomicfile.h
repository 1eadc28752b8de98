#pragma once

#include <QByteArray>
#include <QString>

namespace vrix::platform {

// Writes the whole content to a temporary file beside the target and renames it over the
// target. On any failure the target is left exactly as it was and the reason is returned in
// `error` (when given). The parent folder must exist. Only a regular file, named directly or
// through a symbolic link, is replaced: anything else under the path is refused.
bool writeFileAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);

}  // namespace vrix::platform
