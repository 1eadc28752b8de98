#pragma once

#include <QString>

class QTextStream;
class Setup;

// The patch entries of the RAS turbulence fields. x is the field's internal value, the stand-in
// for values an outlet lacks. An empty region is the single-region case (interfaces included); a
// fluid region of a conjugate case gets the patches named for it and a wall-function entry for
// every wall left without one. The caller writes "boundaryField {" and "}".
void writeKBoundary(const Setup& setup, QTextStream& out, double x, const QString& region);
void writeEpsilonBoundary(const Setup& setup, QTextStream& out, double x, const QString& region);
void writeOmegaBoundary(const Setup& setup, QTextStream& out, double x, const QString& region);
void writeNutBoundary(const Setup& setup, QTextStream& out, const QString& region);
