#pragma once

#include <QString>

#include <functional>

namespace vrix::platform {

// Files written on one background thread, so that the window does not wait while a large file
// is serialized and written. Jobs run one after the other in the order given; a job that has not
// started yet is replaced by a newer one for the same file (the newer one writes everything the
// older would have). A job reports its own outcome: it runs off the main thread, so it touches
// nothing but the values it captured and the file.
void writeInBackground(const QString& path, std::function<void()> job);

// Waits until every job given so far has finished. Every reader and writer of a file that may
// be written in the background calls it first, so nothing in this process reads a file older
// than the last write asked for. Returns at once on the writing thread itself.
void waitForBackgroundWrites();

// Waits only for the jobs that write a file of the same name as `path` (in any folder, so that
// another spelling of the same file is waited for too): for readers of files the writer is seldom
// asked to write, which then go on while it writes others.
void waitForBackgroundWritesTo(const QString& path);

}  // namespace vrix::platform
