#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace vrix::test {

// The temporary home folder of this test process (HOME, XDG_CONFIG_HOME and the projects root
// all point inside it, so no test touches the real home or settings).
QString tempHome();

// Folder that holds the real sample files of a Debian package, or an empty string when the
// package is not installed (tests then skip).
QString occtDataDir();          // /usr/share/opencascade/data
QString openfoamExamplesDir();  // /usr/share/doc/openfoam-examples/examples

// Every file below `folder` (hidden ones too) with its bytes, by path relative to the folder:
// two calls compare equal when nothing in the folder changed.
QMap<QString, QByteArray> folderFiles(const QString& folder);

// Hook run before the application object exists (GUI tests set the OpenGL format here).
using BeforeApplication = void (*)();
void setBeforeApplication(BeforeApplication hook);
BeforeApplication beforeApplication();

}  // namespace vrix::test
