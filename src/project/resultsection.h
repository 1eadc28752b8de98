#pragma once

#include "post/postrecords.h"

#include <QJsonObject>
#include <QList>

// The result entities of "05_Result": probe points, lines, planes and plotted patches with the
// scalar-bar and vector settings of every plotted quantity.

class NumberReader;
struct NumberRange;

// Reads one 3-D point given either as an array of three numbers under `arrayKey` or as three
// single numbers; true when one of the two forms was there, else the outputs keep their values.
// With `numbers` given, each coordinate is checked against `range` (an element that is no
// number in range reads as 0, as the reader says).
bool readPointField(const QJsonObject& object, const QString& arrayKey, const QString& xKey,
                    const QString& yKey, const QString& zKey, double& x, double& y, double& z,
                    NumberReader* numbers = nullptr, const NumberRange* range = nullptr);
// The settings of one plotted quantity; numbers out of the range of their dialog's fields read
// as the defaults, told through `numbers` (when given).
postBarSettings readBarSettings(const QJsonObject& object, NumberReader* numbers = nullptr);
QJsonObject barSettingsToJson(const postBarSettings& settings);

// The object with "points", "lines", "planes" and "patches" that saving the result stage merges
// into the section. Blank contour names are left out; a patch without a name, or without any
// plot, is not written.
QJsonObject resultEntitiesToJson(const QList<postPoint>& points, const QList<postLine>& lines,
                                 const QList<postPlane>& planes, const QList<postPatch>& patches);
