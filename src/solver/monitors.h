#pragma once

#include <QString>

// The folder suffix of a face monitor's output: the trimmed name with every character that is
// no letter or digit replaced by "_", runs of "_" made single; "x" when nothing is left.
QString monitorFaceKey(const QString& name);
// The last line of a monitor output file that is neither empty nor a "#" header; empty when
// there is none. Only the file's tail is read.
QString lastDataLine(const QString& path);
// The data line of a monitor output file for the time `time`: the last one whose time (first
// column) is not after it. The solver writes these files ahead of the output the window has
// read, so the last line may belong to a later iteration than the one being shown. When no
// line is that early (or a time does not parse) it is the last data line. Times grow down the
// file, so the line is found by bisection without reading the file through.
QString dataLineAt(const QString& path, double time);
