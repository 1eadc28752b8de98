#pragma once

#include <QStringList>

// The entries of `names` not in `reference` (exact comparison), in order, each once.
QStringList namesNotIn(const QStringList& names, const QStringList& reference);
