#pragma once

#include <QString>
#include <QStringList>

class Setup;

// What became of one case generation. When nothing (or not everything) could be written,
// `title` and `messages` are what the user is shown in a warning box.
struct CaseGeneration {
    bool written = false;
    QString title;
    QStringList messages;
};

// Writes the whole OpenFOAM case of the setup into its Setup folder: validation first (a
// refusal writes nothing), then the folder emptied and made again, then every writer the
// physics needs, in the order they rely on. Individual files that cannot be written are logged
// by their writers and do not stop the others.
CaseGeneration generateCase(Setup& setup);
