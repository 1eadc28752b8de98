#pragma once

#include "post/compute/acousticpower.h"

#include <QString>

// The Sound Power Level of a power in dB re 1e-12 W with two decimals, or "−∞ (zero power)".
QString soundPowerLevelText(double powerW);

// One plain line of the report: the total sound power and its level, or why there is none.
QString soundPowerSummaryLine(const AcousticPowerSummary& summary);

// The short HTML text of the sound power report for the result time `timeText`.
QString soundPowerReportHtml(const AcousticPowerSummary& summary, const QString& timeText);
