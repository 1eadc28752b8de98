#pragma once

#include <QString>

class QTextStream;
class Setup;

// The boundary entries of one mass-fraction field of a gas mixture: `field` is the species, or
// empty for "Ydefault"; `internal` is the field's internal value, which inlets that carry no
// mixture of their own take. A region name keeps the patches of that fluid region. The caller
// writes "boundaryField {" and "}".
void writeMixtureBoundary(const Setup& setup, QTextStream& out, const QString& field,
                          double internal, const QString& region);
