#pragma once

#include <QList>
#include <QString>
#include <QVector3D>

#include <utility>

class vtkDataSet;

// The value text of one field at one point of a data set, in its shortest exact digits: a number
// for one component, "(x, y, z)" for three, or one of "volumeGrid not initialised",
// "Field '<name>' not found", "Probe failed" and "N/A" (also for a value that is no finite
// number). Points outside every cell get the probe's fill value; `inside`, when given, tells
// whether the point lay in a cell of the data set.
QString probeFieldAtPoint(vtkDataSet* data, const QString& field, const QVector3D& point,
                          bool* inside = nullptr);

// Whether a probe text says the probe found nothing (so another region may be asked).
bool isFailedProbeText(const QString& text);

// The text kept for a probed value: numbers and three-component vectors in SI at full
// precision, in their shortest exact digits (magnitudes below 1e-10 as 0), for the panel and the
// report to convert and round as they show them; "N/A" for "nan", "inf" or a vector holding
// one, anything else unchanged.
QString probeDisplayText(const QString& valueText);

// n samples of the field from start to end: (distance along the line, value), the value being
// the magnitude of a vector field and NaN where the line lies outside the data. Empty when the
// data or the field is missing.
QList<std::pair<double, double>> sampleFieldAlongLine(vtkDataSet* data, const QString& field,
                                                       const QVector3D& start,
                                                       const QVector3D& end, int samples);
