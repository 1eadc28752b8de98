#pragma once

#include "platform/progress.h"

#include <QList>
#include <QUrl>

namespace vrix::test {

// A progress for tests: records every task and the values it was given, and cancels at the
// chosen step (the cancelAtStep-th call of setValue over all tasks, counted from 0; -1 never).
class ScriptedProgress : public Progress {
public:
    QList<Request> requests;
    QList<int> values;
    int cancelAtStep = -1;
    int openTasks = 0;

    std::unique_ptr<Task> begin(const Request& request) override;
};

// Installs a scripted progress for the lifetime of the object and restores the previous one.
class ScopedScriptedProgress {
public:
    ScopedScriptedProgress();
    ~ScopedScriptedProgress();
    ScriptedProgress& operator*() { return *progress_; }
    ScriptedProgress* operator->() { return progress_; }

private:
    ScriptedProgress* progress_;
    std::unique_ptr<Progress> previous_;
};

// Records the URLs the program asks the desktop to open, for the lifetime of the object.
class RecordedDesktop {
public:
    explicit RecordedDesktop(bool answer = true);
    ~RecordedDesktop();
    QList<QUrl> opened;

private:
    platform::DesktopOpener previous_;
};

}  // namespace vrix::test
