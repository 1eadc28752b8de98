#pragma once

#include <QString>

class Setup;

// The region folders of a conjugate heat-transfer case: regionProperties, the region copies of
// the system and constant files and the solid regions' own dictionaries.

// A conjugate case proper: two cell zones or more and heat transfer on. Otherwise the region
// writers do nothing.
bool chtActive(const Setup& setup);

// Copies every regular file of the source folder (no subfolders, no hidden files) into the
// target folder, replacing files of the same name; nothing when the source does not exist.
void copyFolderFiles(const QString& source, const QString& target);

// The heat source of a solid region (system/<region>/fvOptions), removed when the solid
// material has none.
void writeChtSolidFvOptions(const Setup& setup, const QString& region);
