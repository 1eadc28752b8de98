/*
 * Receives the logger's lines from construction to destruction, after which the logger has no
 * sink, even if one was set before.
 */
#include "support/logcapture.h"

#include "base/logger.h"

namespace vrix::test {

LogCapture::LogCapture()
{
    Logger::instance().setSink(this);
}

LogCapture::~LogCapture()
{
    Logger::instance().setSink(nullptr);
}

void LogCapture::appendLine(const QString& line)
{
    lines.append(line);
}

}  // namespace vrix::test
