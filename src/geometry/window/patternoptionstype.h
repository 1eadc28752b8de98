#pragma once

// The pattern request travels in the view's signals: Qt must know its type before any signal
// of the view names it.

#include "geometry/ops/records.h"

#include <QMetaType>

Q_DECLARE_METATYPE(vrix::geometry::SketchPatternOptions)
