#pragma once

#include <QString>
#include <QStringList>

class Setup;

// The per-file work of the radiation writers (Setup::writeRadiationProperties,
// Setup::writeViewFactorsDict, Setup::writeRadiationField).

// One view-factor dictionary naming the wall patches (trimmed, each once) whose faces are
// agglomerated. Without a wall name the file is removed instead. Returns whether it was written.
bool writeViewFactorsFile(const QString& path, const QStringList& wallNames);

// The radiation field `G` or `qr` in the folder (the case's "0", or a region's folder inside
// it; `region` empty for the single-region case). `wallType` is the entry of the walls that
// radiate. Returns whether it was written; a failure is logged.
bool writeRadiationFieldFile(const Setup& setup, const QString& name, const QString& wallType,
                             const QString& folder, const QString& region);
