#pragma once

#include "setup/model/boundaryrecords.h"

#include <QString>

class QTextStream;
class Setup;

// The p entries of every patch. Absolute pressures add the gauge values to x, kinematic ones
// divide them by the density. An empty region is the single-region case; a fluid region of a
// conjugate case gets its own patches and an entry for every wall left without one. The caller
// writes "boundaryField {" and "}".
void writePBoundary(const Setup& setup, QTextStream& out, bool absolute, double x,
                    const QString& region);
// The p_rgh entries of every patch; x is the reference value of the outlets and walls.
void writePrghBoundary(const Setup& setup, QTextStream& out, double x, const QString& region);

// The fan's constant pressure jump (its rise times the scale s) on one half of its cyclic pair.
void writeFanJumpEntry(const Setup& setup, QTextStream& out, const QString& patch,
                       const strInterface& interface, double s);
// The porous baffle's Darcy-Forchheimer jump on one half of its cyclic pair.
void writePorousBaffleEntry(const Setup& setup, QTextStream& out, const QString& patch,
                            const strInterface& interface);
