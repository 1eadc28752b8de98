#pragma once

#include <QString>

class Setup;

// The fields of one fluid region of a conjugate heat-transfer case, each in 0/<region>. The
// patches that carry boundary records get the single-region entries (in region mode); the
// patches the region split creates (interfaces, the walls coupled to the solids, the rest) get
// entries of their own. Used by Setup::writeChtZeroFiles, which decides which fields apply.
void writeChtFluidU(const Setup& setup, const QString& region);
void writeChtFluidP(const Setup& setup, const QString& region);
void writeChtFluidPrgh(const Setup& setup, const QString& region);
void writeChtFluidT(const Setup& setup, const QString& region);
void writeChtFluidH(const Setup& setup, const QString& region);
// The turbulence fields and alphat return without touching any file when the setup does not
// solve them (laminar; epsilon only for k-epsilon).
void writeChtFluidK(const Setup& setup, const QString& region);
void writeChtFluidOmega(const Setup& setup, const QString& region);
void writeChtFluidEpsilon(const Setup& setup, const QString& region);
void writeChtFluidNut(const Setup& setup, const QString& region);
void writeChtFluidAlphat(const Setup& setup, const QString& region);
