#pragma once

// What the end-to-end tests read of a case's results and its report without the program: VTK's
// own reader and cutter, and pdftotext.

#include <QString>

namespace vrix::e2e {

// |U| over the cut of the case's last saved time by the plane z = z0, read and cut by VTK
// alone, with point values interpolated from the cells as the reader does.
bool velocityRangeOnPlane(const QString& caseFile, double z0, double range[2]);
// The text of a PDF file as pdftotext lays it out; empty when it could not be read.
QString pdfText(const QString& pdf);

}  // namespace vrix::e2e
