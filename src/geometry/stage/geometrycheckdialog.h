#pragma once

#include "geometry/stage/geometrycheck.h"

class QDialog;

// The widgets of the non-modal "Geometry check" dialog (object name "Dialog_geometryCheck"):
// three count frames, the status, the result tree, the details box and the Zoom and Close
// buttons. The Geometry stage drives it; this only builds, colours and fills it.
namespace vrix::geostage {

void setupGeometryCheckDialog(QDialog* dialog);
void retranslateGeometryCheckDialog(QDialog* dialog);
// Dark frames for the "modern" and "translucent" looks, light ones for "classic".
void applyCheckDialogColours(QDialog* dialog);
// Replaces the result tree's rows with the three groups and their rows; sets the counts, the
// status and the current row.
void showCheckResultRows(QDialog* dialog, const CheckResults& results);

}  // namespace vrix::geostage
