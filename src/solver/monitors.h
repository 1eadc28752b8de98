#pragma once

#include <QString>

// The folder suffix of a face monitor's output: the trimmed name with every character that is
// no letter or digit replaced by "_", runs of "_" made single; "x" when nothing is left.
QString monitorFaceKey(const QString& name);
// The last line of a monitor output file that is neither empty nor a "#" header; empty when
// there is none. Only the file's tail is read.
QString lastDataLine(const QString& path);
