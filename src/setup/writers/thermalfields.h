#pragma once

#include <QString>

class QTextStream;
class Setup;

// Boundary entries of the temperature and compressible thermal-diffusivity fields, shared by the
// single-region writers (Setup::writeT, Setup::writeCompAlphaT) and the per-region fields of a
// conjugate case. An empty region means the single-region case: every record belongs to the
// file. A region name keeps the patches whose names match it (prefix "fluid-") and gives every
// wall left without an entry a fallback entry. The caller writes "boundaryField {" and "}".

// The T entries; T0 is the internal temperature and the fallback of every unset one.
void writeTBoundary(const Setup& setup, QTextStream& out, double T0, const QString& region);
// The compressible alphat entries.
void writeCompAlphaTBoundary(const Setup& setup, QTextStream& out, const QString& region);
