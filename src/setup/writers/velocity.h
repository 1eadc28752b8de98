#pragma once

#include "setup/model/boundaryrecords.h"

#include <QString>

class QTextStream;
class Setup;

// The U entries of every patch; rho is the density of the mass-flow conditions. An empty region
// is the single-region case (rotating walls and interfaces included); a fluid region of a
// conjugate case gets its own patches and a no-slip entry for every wall left without one. The
// caller writes "boundaryField {" and "}".
void writeUBoundary(const Setup& setup, QTextStream& out, double rho, const QString& region);

// The swirling fan's velocity jump on one half of the fan's cyclic pair.
void writeFanSwirlEntry(const Setup& setup, QTextStream& out, const QString& patch,
                        const strInterface& interface);
