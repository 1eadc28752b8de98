#pragma once

#include <QHash>
#include <QString>

// Order of field names in the variable lists: names with a priority come first by priority
// (the map holds lower-cased names); then every other name without case, except "k",
// "epsilon" and "omega", which come last. Meant for a stable sort.
bool variableOrderLess(const QHash<QString, int>& priority, const QString& a, const QString& b);
